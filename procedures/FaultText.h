// How a fault raised inside a handler or a procedure's step is worded: its text as the
// exception gives it, and the one line a card's log or a report shows of it.
#pragma once

#include <QString>

// Characters of a fault's text shown where the fault is told; the whole is kept for copying.
constexpr qsizetype ShownFaultLength = 240;

// The text of the exception being handled; call it only inside a catch block.
QString currentFaultText();

// `text` on one line, however it runs (its white space made single blanks), cut to
// ShownFaultLength with an ellipsis after it.
QString oneLineFaultText(const QString &text);

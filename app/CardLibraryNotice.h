// What the card library has to tell the person at the window: a refused scenario of the
// virtual card library at start-up, and problems with its trace file whenever they arise.
// Other card libraries have none.
#pragma once

#include <QString>

class QWidget;

// The start-up message (a refused scenario), or an empty string.
QString cardLibraryNotice();

// Shows cardLibraryNotice() and the trace problems so far in a box over `window`, without a
// nested event loop, and from then on every trace problem as it arises, each once. What
// arrives while the box is open is added to it.
void showCardLibraryNotice(QWidget *window);

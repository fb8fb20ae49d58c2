// Error lines in a card's log ("Error 1095 from DOSetPWM.") say what their status means: as the
// tooltip of the line under the pointer, and as the view's accessible description while the
// text cursor stands on one, so that a screen reader moving through the log hears it too.
#pragma once

class QPlainTextEdit;

void explainLogErrors(QPlainTextEdit *log);

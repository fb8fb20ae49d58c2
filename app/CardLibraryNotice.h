// A message the card library has for the user at start-up, such as a refused scenario of
// the virtual card library. Other card libraries have none.
#pragma once

#include <QString>

class QWidget;

QString cardLibraryNotice();

// Shows cardLibraryNotice(), if any, in a box over `window` without a nested event loop.
void showCardLibraryNotice(QWidget *window);

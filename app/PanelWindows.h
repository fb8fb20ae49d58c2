// The front panels' windows (wdg-virtual-card) on the screen, which the fault report keeps
// clear of: a panel shows the cards the report speaks of.
#pragma once

#include <vector>

#include <QRect>

// The frames of the panels' viewable windows on the X display, in global coordinates; none
// when the program does not run on X (elsewhere no program learns where another's windows are).
std::vector<QRect> panelWindowFrames();

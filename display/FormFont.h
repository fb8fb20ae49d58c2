// The window's font, 8 pt (11 px) in a face narrow enough for the fixed control sizes, and its
// fixed client size; the front panel takes both to look like the same tool.
#pragma once

#include <QFont>

QFont formFont();

inline constexpr int kFormClientWidth = 768;
inline constexpr int kFormClientHeight = 480;

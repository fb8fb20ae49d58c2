// The window's font: 8 pt (11 px) in a face narrow enough for the fixed control sizes.
#pragma once

#include <QFont>

QFont formFont();

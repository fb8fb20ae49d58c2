/*
 * Sizes the font in pixels, so screen DPI does not scale it.
 */
#include "display/FormFont.h"

QFont formFont() {
    QFont font(QStringLiteral("Liberation Sans Narrow"));
    font.setPixelSize(11);
    return font;
}

/*
 * Builds the workbench font: the default family at 9 points.
 */
#include "programfont.h"

QFont workbenchFont()
{
    QFont font;
    font.setFamily(font.defaultFamily());
    font.setPointSize(9);
    return font;
}

/*
 * Appends a zero-height spacer row across every column of a message box's grid, so the box is at
 * least as wide as its bold title plus the title bar's extras.
 */
#include "titleroom.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

void keepRoomForTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont bold = box.font();
    bold.setBold(true);
    const int side = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    // For example, a 200-pixel title with 30-pixel title bars asks for 320 pixels.
    const int needed = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 4 * side;
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

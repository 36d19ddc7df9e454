/*
 * Helpers that the table delegates call to paint cells: a focus-free copy of a view option, the
 * style to draw with, and check box drawing built from a button option derived from the cell's
 * option. The centred variant asks the style for its indicator size and places that size at the
 * cell's centre. Painting and editor placement both use centredCheckBoxRect, so they share one
 * rectangle. The plain variant lets the style lay the box out in the whole cell, and
 * checkBoxClickRect uses the same button option for hit testing.
 */
#include "cellpainting.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace CellPainting {

QStyleOptionViewItem withoutFocus(const QStyleOptionViewItem& option)
{
    QStyleOptionViewItem copy(option);
    copy.state &= ~QStyle::State_HasFocus;
    return copy;
}

QStyle* styleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

namespace {

// Copies direction, font metrics, palette and rectangle from the cell; the state is always
// enabled, ticked or not, whatever state the cell itself has.
QStyleOptionButton checkBoxOption(const QStyleOptionViewItem& option, bool checked)
{
    QStyleOptionButton button;
    button.direction = option.direction;
    button.fontMetrics = option.fontMetrics;
    button.palette = option.palette;
    button.rect = option.rect;
    button.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    return button;
}

}  // namespace

QRect centredCheckBoxRect(const QStyleOptionViewItem& option)
{
    const QStyleOptionButton button = checkBoxOption(option, false);
    const QRect indicator = styleOf(option)->subElementRect(QStyle::SE_CheckBoxIndicator, &button, option.widget);
    // Computed in floating point and truncated, so odd sizes lean the same
    // way in every cell.
    const QPointF centre = QRectF(option.rect).center();
    // For example, a cell at x 0 and 20 wide has its centre at 10, and a 13-wide indicator gives
    // 10 - 6.5 = 3.5, truncated to a left of 3.
    const int left = int(centre.x() - indicator.width() / 2.0);
    const int top = int(centre.y() - indicator.height() / 2.0);
    return QRect(left, top, indicator.width(), indicator.height());
}

void paintCentredCheckBox(QPainter* painter, const QStyleOptionViewItem& option, bool checked)
{
    QStyle* style = styleOf(option);
    // The panel goes first so that selection and hover backgrounds lie under the box.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
    QStyleOptionButton button = checkBoxOption(option, checked);
    button.rect = centredCheckBoxRect(option);
    style->drawControl(QStyle::CE_CheckBox, &button, painter, option.widget);
}

void paintCheckBox(QPainter* painter, const QStyleOptionViewItem& option, bool checked)
{
    QStyle* style = styleOf(option);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
    const QStyleOptionButton button = checkBoxOption(option, checked);
    style->drawControl(QStyle::CE_CheckBox, &button, painter, option.widget);
}

QRect checkBoxClickRect(const QStyleOptionViewItem& option)
{
    // The tick state does not change the click area, so false is passed.
    const QStyleOptionButton button = checkBoxOption(option, false);
    return styleOf(option)->subElementRect(QStyle::SE_CheckBoxClickRect, &button, option.widget);
}

}  // namespace CellPainting

#pragma once

#include <QRect>
#include <QStyleOptionViewItem>

class QPainter;
class QStyle;

// Painting shared by the delegates of the workbench's tables: cells are drawn
// without a focus frame, and tick-box columns draw a check box centred in the
// cell instead of text.
namespace CellPainting {

// A copy of the option without the has-focus state.
QStyleOptionViewItem withoutFocus(const QStyleOptionViewItem& option);

// The style that draws the option's view, or the application's.
QStyle* styleOf(const QStyleOptionViewItem& option);

// The style's check box indicator, centred in the cell.
QRect centredCheckBoxRect(const QStyleOptionViewItem& option);

// The cell's panel (background, selection, hover) and, over it, an enabled
// check box in the centre, ticked when `checked`.
void paintCentredCheckBox(QPainter* painter, const QStyleOptionViewItem& option, bool checked);

// The same with the check box laid out in the whole cell, as a check box
// widget of the cell's size would draw it.
void paintCheckBox(QPainter* painter, const QStyleOptionViewItem& option, bool checked);

// Where a click ticks the check box that paintCheckBox draws, as a check box
// widget of the cell's size takes its clicks.
QRect checkBoxClickRect(const QStyleOptionViewItem& option);

}  // namespace CellPainting

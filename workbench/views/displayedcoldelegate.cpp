/*
 * Shows column 0 as a centred check box and edits it with a QCheckBox placed on that same centred
 * rectangle, so the editor covers the painted box exactly; every other column goes to the base
 * delegate. The cell's value reaches the box through toInt and goes back into the model as a bool.
 */
#include "displayedcoldelegate.h"

#include "cellpainting.h"

#include <QCheckBox>

namespace {

constexpr int kVisibleColumn = 0;

}  // namespace

DisplayedColDelegate::DisplayedColDelegate(QObject* parent) : BasicTreeDelegate(parent) {}

void DisplayedColDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    if (index.column() == kVisibleColumn)
        CellPainting::paintCentredCheckBox(painter, option, index.data(Qt::DisplayRole).toBool());
    else
        BasicTreeDelegate::paint(painter, option, index);
}

QWidget* DisplayedColDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    if (index.column() != kVisibleColumn)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new QCheckBox(parent);
    // The tick set here is replaced by setEditorData with the cell's value before the editor is
    // used.
    box->setChecked(true);
    // A filled background keeps the painted box under the editor from showing through.
    box->setAutoFillBackground(true);
    return box;
}

// The cell starts as the text "false" and later holds a bool; read as a
// number, both say whether the box is ticked.
void DisplayedColDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<QCheckBox*>(editor);
    // An editor in column 0 that is not a QCheckBox is also left to the base handling.
    if (index.column() != kVisibleColumn || !box) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    box->setChecked(index.data(Qt::DisplayRole).toInt() != 0);
}

void DisplayedColDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QCheckBox*>(editor);
    if (index.column() != kVisibleColumn || !box) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Writes a bool, so after the first edit the cell no longer holds the text "false".
    model->setData(index, box->isChecked(), Qt::EditRole);
}

void DisplayedColDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const
{
    if (index.column() == kVisibleColumn)
        editor->setGeometry(CellPainting::centredCheckBoxRect(option));
    else
        BasicTreeDelegate::updateEditorGeometry(editor, option, index);
}

/*
 * Paints each cell of the frame trace table on the host's colour for its row's control code, and
 * draws the anchor column as a centred check box. The model makes no cell editable, so editorEvent
 * is what moves the anchor: a click on the box, or space, calls setData with Checked, and the
 * model takes that row's tick and relays out every row. For other columns, the editor methods hand
 * off to QStyledItemDelegate. The box is ticked from the cell's "true" or "false" text.
 */
#include "mainatdelegate.h"

#include "cellpainting.h"
#include "mainatmodel.h"
#include "traceviewhost.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

MainATDelegate::MainATDelegate(QObject* parent, TraceViewHost* host) : BasicTreeDelegate(parent), m_host(host)
{
}

void MainATDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_host) {
        // The background comes from the row's Control cell, whichever column is being painted.
        const QString control = index.sibling(index.row(), MainATModel::ControlColumn).data(Qt::DisplayRole).toString();
        painter->fillRect(option.rect, m_host->getControlColor(m_host->getControlCode(control)));
    }
    if (index.column() != MainATModel::AnchorColumn) {
        BasicTreeDelegate::paint(painter, option, index);
        return;
    }
    // QVariant turns the text "false" into false and "true" into true, so the box follows the
    // model's anchor text.
    CellPainting::paintCentredCheckBox(painter, option, index.data(Qt::DisplayRole).toBool());
}

QWidget* MainATDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    if (index.column() == MainATModel::AnchorColumn)
        return new QCheckBox(parent);
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void MainATDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (index.column() != MainATModel::AnchorColumn) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        box->setChecked(index.data(Qt::DisplayRole).toBool());
}

void MainATDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (index.column() != MainATModel::AnchorColumn) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        model->setData(index, box->isChecked(), Qt::EditRole);
}

void MainATDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    if (index.column() == MainATModel::AnchorColumn)
        editor->setGeometry(CellPainting::centredCheckBoxRect(option));
    else
        BasicTreeDelegate::updateEditorGeometry(editor, option, index);
}

// The cells are not editable, so the anchor is moved here: a click on the
// box or the space key ticks it. Nothing unticks it; another row is ticked.
bool MainATDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    const Qt::ItemFlags flags = model->flags(index);
    // An invalid display value means the index lies past the model's rows, so nothing is ticked
    // there.
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) || !index.data(Qt::DisplayRole).isValid())
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const QStyle* style = CellPainting::styleOf(option);
        // The hit area is the decoration-sized box centred in the cell once the focus-frame margin
        // is taken off each side, matching where it is drawn.
        const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1);
        const QRect checkArea = QStyle::alignedRect(option.direction, Qt::AlignCenter, option.decorationSize,
                                                    option.rect.adjusted(margin, 0, -margin, 0));
        // A release outside the box leaves the anchor where it was.
        if (!checkArea.contains(static_cast<QMouseEvent*>(event)->pos()))
            return false;
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
    } else {
        return false;
    }
    // Only a truthy value counts to the model, so ticking the current anchor row just sets the
    // same tick again.
    return model->setData(index, int(Qt::Checked), Qt::EditRole);
}

/*
 * Edits the binding column of the design tree with a combo box filled from the host, and leaves
 * every other column to QStyledItemDelegate. createEditor builds the combo only while the host
 * does not lock the bindings. setEditorData selects the cell's current text, and setModelData
 * writes the chosen text back under EditRole, again only while unlocked. The host pointer may be
 * null: then no board is offered and the bindings never count as locked.
 */
#include "maindtdelegate.h"

#include "devicebinding.h"
#include "maindthost.h"

#include <QComboBox>
#include <QIcon>
#include <QPixmap>

namespace {

constexpr int kBindingColumn = 107;
constexpr int kSwatchAlpha = 210;

// A 60 by 60 pixmap filled with the board's LED colour at kSwatchAlpha, used as the icon of a
// combo item.
QIcon swatch(quint32 colorCode)
{
    QPixmap pixmap(60, 60);
    pixmap.fill(DeviceBinding::ledColor(colorCode, kSwatchAlpha));
    return QIcon(pixmap);
}

}  // namespace

MainDTDelegate::MainDTDelegate(QObject* parent, MainDTHost* host) : BasicTreeDelegate(parent), m_host(host)
{
}

QWidget* MainDTDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    // Returning null while locked keeps the view from opening any editor on the binding cell.
    if (index.column() == kBindingColumn)
        return bindingsLocked() ? nullptr : createBindingEditor(parent, index);
    return QStyledItemDelegate::createEditor(parent, option, index);
}

bool MainDTDelegate::bindingsLocked() const
{
    // A null host counts as unlocked, so the editor still opens, offering only the unbound choice
    // and the current binding.
    return m_host && m_host->bindingsLocked();
}

// The boards offered are those at the network speed that no station is bound
// to, and last the board this station is bound to, so that it stays chosen.
QWidget* MainDTDelegate::createBindingEditor(QWidget* parent, const QModelIndex& index) const
{
    // The unbound choice is always the first item, so a bound station can be unbound from the
    // editor.
    auto* combo = new QComboBox(parent);
    combo->addItem(QIcon(QStringLiteral(":/images/images/icon_none_96x96.png")), DeviceBinding::unboundText());
    if (m_host) {
        const QMap<unsigned short, QString> subSysIds = m_host->getDeviceSubSysIdMap();
        const QMap<unsigned char, QString> speeds = m_host->getDeviceSpeedMap();
        for (const DesignBoard& board : m_host->getCadriloNotAttachedList())
            combo->addItem(swatch(board.ledColor), DeviceBinding::bindingText(board, subSysIds, speeds));
    }
    const QString current = index.data(Qt::DisplayRole).toString();
    // When the cell already shows the unbound text it is the first item, so it is not added a
    // second time.
    if (current != DeviceBinding::unboundText()) {
        const QMap<unsigned char, QString> colors = m_host ? m_host->getRgbColorMap() : QMap<unsigned char, QString>();
        // The swatch colour comes from the text of the sibling in column 78, looked up as a colour
        // name in the host's colour map; with no host that map is empty.
        const QString colorName = index.sibling(index.row(), 78).data(Qt::DisplayRole).toString();
        combo->addItem(swatch(DeviceBinding::colorCodeOfName(colors, colorName)), current);
    }
    combo->setAutoFillBackground(true);
    return combo;
}

void MainDTDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (index.column() == kBindingColumn && combo) {
        // The current binding was added as an item by createBindingEditor, so selecting by text
        // finds it.
        combo->setCurrentText(index.data(Qt::DisplayRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void MainDTDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (index.column() == kBindingColumn && combo) {
        // An editor opened before a connection commits nothing during it.
        if (!bindingsLocked())
            model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// The mnemonic table beside the byte grid of the variable and message pages:
// its fill from the design, and the edit of a value, which is written back
// into the grid's bytes and then goes the grid's own way (applied at once
// for an output variable, waiting for Send for an output message).
#include "FS.h"

#include "columnfit.h"
#include "mainctmodel.h"
#include "mnemoctmodel.h"
#include "mnemoencoder.h"
#include "mnemovalueitem.h"
#include "panelcolumns.h"
#include "panelvalues.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>

#include <algorithm>

namespace {

// The widgets of the table of one data page.
struct MnemoPanel {
    MnemoCTModel* model = nullptr;
    QTabWidget* tabs = nullptr;
    QStackedWidget* pages = nullptr;
    QComboBox* renderings = nullptr;
    QTreeView* view = nullptr;

    bool complete() const { return model && tabs && pages && renderings && view; }
};

MnemoPanel panelOf(Ui_FS* ui, MnemoCTModel* variables, MnemoCTModel* messages, int itemClass)
{
    switch (itemClass) {
    case MainDTModel::OutputVariable:
    case MainDTModel::InputVariable:
        return {variables, ui->dataVarTabWidget, ui->varMnemoStackedWidget, ui->variableDataRendering,
                ui->varMnemoCTView};
    case MainDTModel::OutputMessage:
    case MainDTModel::InputMessage:
        return {messages, ui->dataMsgTabWidget, ui->msgMnemoStackedWidget, ui->messageDataRendering,
                ui->msgMnemoCTView};
    default:
        return {};
    }
}

// The fill writes every row: none of it is an edit, nor a choice of rendering.
void connectTable(FS* fs, const MnemoPanel& panel, bool connected)
{
    if (connected) {
        QObject::connect(panel.model, &QStandardItemModel::itemChanged, fs, &FS::onMnemoCTViewItemChanged,
                         Qt::UniqueConnection);
        QObject::connect(panel.renderings, &QComboBox::currentTextChanged, fs, &FS::onDataRenderingChanged,
                         Qt::UniqueConnection);
    } else {
        QObject::disconnect(panel.model, &QStandardItemModel::itemChanged, fs, &FS::onMnemoCTViewItemChanged);
        QObject::disconnect(panel.renderings, &QComboBox::currentTextChanged, fs, &FS::onDataRenderingChanged);
    }
}

bool isChildOf(const QModelIndex& child, const QModelIndex& parent)
{
    return child.parent() == parent.sibling(parent.row(), 0);
}

QByteArray gridBytes(const QTableWidget* grid, int count)
{
    const int columns = grid->columnCount();
    count = std::min(count, grid->rowCount() * columns);
    QByteArray bytes(std::max(count, 0), '\0');
    for (int k = 0; k < bytes.size(); ++k) {
        const QTableWidgetItem* cell = grid->item(k / columns, k % columns);
        bytes[k] = char(cell ? PanelValues::cellByte(cell->text()) : 0);
    }
    return bytes;
}

// The text of an edited value: a check box writes a bool, the encoder reads
// a Bool as 0 or 1.
QString entryText(const QVariant& value)
{
    if (value.userType() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

MnemoField fieldOfRow(const QStandardItemModel* model, int row, bool* ok)
{
    const auto text = [&](int column) { return model->index(row, column).data().toString(); };
    bool startOk = false;
    bool stopOk = false;
    const uint start = text(MnemoCTModel::StartBitColumn).toUInt(&startOk);
    const uint stop = text(MnemoCTModel::StopBitColumn).toUInt(&stopOk);
    *ok = startOk && stopOk && start <= 0xFFFFu && stop <= 0xFFFFu;
    MnemoField field;
    field.type = MnemoCodec::typeFromName(text(MnemoCTModel::TypeColumn));
    field.bigEndian = MnemoCodec::isBigEndian(text(MnemoCTModel::EndiannessColumn));
    field.startBit = quint16(start);
    field.stopBit = quint16(stop);
    return field;
}

// The warning for a value the mnemonic cannot hold; an integer's names the
// range of its type, as the design's own editors do.
QString refusalText(const QStandardItemModel* model, int row, MnemoType type)
{
    const QString name = model->index(row, MnemoCTModel::NameColumn).data().toString();
    QString text = FS::tr("Invalid value entry for %1.").arg(name.toHtmlEscaped());
    qint64 minimum = 0;
    quint64 maximum = 0;
    if (MnemoEncoder::integerRange(type, &minimum, &maximum))
        text += FS::tr(" A <strong>%1</strong> value must be comprised between %2 and %3.")
                    .arg(model->index(row, MnemoCTModel::TypeColumn).data().toString().toHtmlEscaped())
                    .arg(minimum)
                    .arg(maximum);
    return text;
}

// A value the field cannot hold leaves the bytes as they are; the cell shows
// again what they hold. Rewriting it is no edit.
void restoreValue(FS* fs, MnemoCTModel* model, int row, const MnemoField& field, const QByteArray& bytes)
{
    const MnemoValue value = MnemoCodec::decode(field, bytes);
    auto* restored = new MnemoValueItem(MnemoCodec::text(value), MnemoCodec::variant(value));
    restored->setFlags(model->item(row, MnemoCTModel::ValueColumn)->flags());
    QObject::disconnect(model, &QStandardItemModel::itemChanged, fs, &FS::onMnemoCTViewItemChanged);
    model->setItem(row, MnemoCTModel::ValueColumn, restored);
    QObject::connect(model, &QStandardItemModel::itemChanged, fs, &FS::onMnemoCTViewItemChanged, Qt::UniqueConnection);
    fs->updateStatusBar(1, refusalText(model, row, field.type));
}

} // namespace

void FS::loadLinkedMnemos(const QModelIndex& item, MainDTModel::ClassT itemClass, const QByteArray& data)
{
    const MnemoPanel panel = panelOf(ui, varMnemoCTModel, msgMnemoCTModel, itemClass);
    if (!panel.complete())
        return;
    connectTable(this, panel, false);

    const QString chosen = panel.renderings->currentText();
    QString toSelect = QStringLiteral("All");
    panel.renderings->clear();
    // Without an item (an input without producer) the search would cover the whole design.
    const QList<QModelIndex> renderings =
        item.isValid() ? mainDTModel->getClassTypeIndexes(MainDTModel::DataRendering, item) : QList<QModelIndex>();
    if (!renderings.isEmpty())
        panel.renderings->addItem(QStringLiteral("All"));
    for (const QModelIndex& rendering : renderings) {
        if (!isChildOf(rendering, item))
            continue;
        const QString name = rendering.data().toString();
        const QPersistentModelIndex shown(mainCTModel->mapFromSource(rendering));
        panel.renderings->addItem(name, QVariant::fromValue(shown));
        if (name == chosen)
            toSelect = name;
    }
    const int page = panel.renderings->count() > 1 ? 1 : 0;
    panel.pages->setCurrentIndex(page);
    const QModelIndex shown = panelItem();
    if (!shown.isValid() || shown != dataTabItem) {
        dataTabItem = shown;
        panel.tabs->setCurrentIndex(page);
    }

    QList<QModelIndex> mnemonics =
        item.isValid() ? mainDTModel->getClassTypeIndexes(MainDTModel::Mnemonic, item) : QList<QModelIndex>();
    std::sort(mnemonics.begin(), mnemonics.end());
    panel.view->header()->setStretchLastSection(false);
    // Rows are removed rather than the model cleared: an edit's change signal
    // may still be on its way to the view when its apply refills the table,
    // and its index must stay one the model can answer for.
    panel.model->setRowCount(0);
    for (const QModelIndex& mnemonic : mnemonics)
        if (isChildOf(mnemonic.parent(), item))
            panel.model->appendMnemo(mnemonic, data, itemClass);
    panel.view->hideColumn(MnemoCTModel::PixmapColumn);
    panel.view->resizeColumnToContents(MnemoCTModel::NameColumn);
    // Units, byte orders and descriptions are wider than the form's columns.
    fitColumnTexts(panel.view, panel.view->header());
    panel.view->header()->setStretchLastSection(true);

    connectTable(this, panel, true);
    panel.renderings->setCurrentText(toSelect);
}

void FS::onMnemoCTViewItemChanged(QStandardItem* item)
{
    const int itemClass = panelClass();
    const bool variable = itemClass == MainDTModel::OutputVariable;
    MnemoCTModel* model = variable ? varMnemoCTModel : msgMnemoCTModel;
    if (!item || item->column() != MnemoCTModel::ValueColumn || item->model() != model ||
        (!variable && itemClass != MainDTModel::OutputMessage))
        return;

    const int row = item->row();
    QTableWidget* grid = variable ? ui->hexaVarTableWidget : ui->hexaMsgTableWidget;
    const QModelIndex current = panelItem();
    const int count = variable ? int(current.sibling(current.row(), PanelColumn::VarOutLength).data().toUInt() & 0xFFFF)
                               : ui->msgBytesToSend->currentData().toInt();
    if (count <= 0)
        return;
    QByteArray bytes = gridBytes(grid, count);
    bool fieldOk = false;
    const MnemoField field = fieldOfRow(model, row, &fieldOk);
    if (!fieldOk || !MnemoEncoder::write(field, entryText(item->data(Qt::EditRole)), bytes)) {
        restoreValue(this, model, row, field, bytes);
        return;
    }
    updateHexaTableWidget(grid, bytes, true, QByteArray(), nullptr);
    // A correct entry withdraws the warning about an earlier one.
    if (statusBarTextLabel->text() == refusalText(model, row, field.type))
        onStatusBarTimerTimeout();
    // From here on `item` may be gone: applying the variable refills the table.
    if (variable) {
        onSendDataButtonClicked();
    } else {
        ui->sendMsgDataButton->setText(tr("Send *"));
    }
    emit model->layoutChanged();
}

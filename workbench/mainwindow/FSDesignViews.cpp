// The design tree and the item editor: selection, focus, editing, the
// overview's network boxes refilled after design changes, and the design
// queries the property editors ask for.
#include "FS.h"

#include "designtreeexpansion.h"
#include "dialogprovider.h"
#include "maindtmodel.h"
#include "settingsdtmodel.h"
#include "ui_FS.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStandardItem>

namespace {

constexpr int kClassColumn = 2;
constexpr int kInstructionTypeColumn = 23;
constexpr int kMnemonicTypeColumn = 59;
constexpr int kLastDesignColumn = 66;
constexpr int kFirstLiveColumn = 67;
constexpr int kLastLiveColumn = 107;

// Top-level rows of the item editor that other rows depend on.
constexpr int kDirectionRow = 18;
constexpr int kOutputIdRow = 19;
constexpr int kInputIdRow = 25;
constexpr int kInstructionTypeRow = 13;
constexpr int kInstructionIdRow = 14;
constexpr int kInstructionTimeRow = 15;
constexpr int kEventNumberRow = 16;
constexpr int kDelayRow = 17;
constexpr int kDestinationRow = 31;

// Network cells the overview's network boxes show.
constexpr int kFrameTypeColumn = 3;
constexpr int kSpeedColumn = 4;
constexpr int kSilenceColumn = 8;
constexpr int kTurnAroundColumn = 9;

const char* const kFrameTypes[] = {QT_TRANSLATE_NOOP("FS", "FIP"), QT_TRANSLATE_NOOP("FS", "WorldFIP"),
                                   QT_TRANSLATE_NOOP("FS", "SlowFIP")};

bool oneOf(const QString& text, std::initializer_list<const char*> texts)
{
    for (const char* candidate : texts)
        if (text == QLatin1String(candidate))
            return true;
    return false;
}

}  // namespace

QModelIndex FS::designIndexOfView(const QModelIndex& viewIndex) const
{
    return mainDTProxyModel->mapToSource(viewIndex);
}

// --- Filling the item editor

void FS::setEditorCellShown(int designColumn, bool shown)
{
    const QModelIndex cell = settingsIndexMap.value(quint8(designColumn));
    if (!cell.isValid())
        return;
    if (cell.parent().isValid())
        ui->settingsDTView->setRowHidden(cell.parent().row(), QModelIndex(), !shown);
    ui->settingsDTView->setRowHidden(cell.row(), cell.parent(), !shown);
}

void FS::hideEveryEditorRow()
{
    for (int column = 0; column <= kLastDesignColumn; ++column)
        setEditorCellShown(column, false);
}

void FS::fillItemEditor(const QModelIndex& item)
{
    disconnect(settingsDTModel, &QStandardItemModel::itemChanged, this, &FS::onSettingsDTViewItemChanged);
    for (int column = 0; column <= kLastDesignColumn; ++column) {
        const QModelIndex cell = settingsIndexMap.value(quint8(column));
        if (cell.isValid())
            settingsDTModel->setData(cell, item.sibling(item.row(), column).data(Qt::DisplayRole), Qt::EditRole);
    }
    connect(settingsDTModel, &QStandardItemModel::itemChanged, this, &FS::onSettingsDTViewItemChanged);
}

void FS::showEditorRowsOfClass(const QModelIndex& item, quint8 itemClass)
{
    QString type;  // null: the class has no type argument
    if (itemClass == MainDTModel::Instruction)
        type = item.sibling(item.row(), kInstructionTypeColumn).data().toString();
    else if (itemClass == MainDTModel::Mnemonic)
        type = item.sibling(item.row(), kMnemonicTypeColumn).data().toString();
    for (quint8 column : MainDTModel::indexesRangeForClass(itemClass, type))
        setEditorCellShown(column, true);
}

void FS::onMainDTViewItemSelectionChanged(const QModelIndex& current, const QModelIndex&)
{
    const QModelIndex item = designIndexOfView(current);
    const quint8 itemClass = quint8(item.sibling(item.row(), kClassColumn).data().toUInt());
    hideEveryEditorRow();
    if (!item.isValid())
        return;
    fillItemEditor(item);
    showEditorRowsOfClass(item, itemClass);
    ui->settingsDTView->resizeColumnToContents(0);

    // The destination of a message is chosen on the sending side only.
    const Qt::ItemFlags flags = itemClass == MainDTModel::OutputMessage
                                    ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable
                                    : Qt::ItemIsSelectable;
    if (itemClass == MainDTModel::OutputMessage || itemClass == MainDTModel::InputMessage)
        for (int child : {0, 1})
            settingsDTModel->itemFromIndex(settingsDTModel->valueIndex({kDestinationRow, child}))->setFlags(flags);
}

// --- Writing an edit back

void FS::showDirectionRows()
{
    for (int row = kOutputIdRow; row <= kInputIdRow + 1; ++row)
        ui->settingsDTView->setRowHidden(row, QModelIndex(), true);
    const QString direction = settingsDTModel->valueIndex({kDirectionRow, -1}).data().toString();
    QPair<int, int> shown{0, -1};  // first and last row shown
    if (direction == QLatin1String("IN"))
        shown = {kInputIdRow, kInputIdRow + 1};
    else if (direction == QLatin1String("OUT"))
        shown = {kOutputIdRow, kInputIdRow - 1};
    for (int row = shown.first; row <= shown.second; ++row)
        ui->settingsDTView->setRowHidden(row, QModelIndex(), false);
}

void FS::showInstructionTypeRows()
{
    for (int row : {kInstructionIdRow, kInstructionTimeRow, kDelayRow, kEventNumberRow})
        ui->settingsDTView->setRowHidden(row, QModelIndex(), true);
    const QString type = settingsDTModel->valueIndex({kInstructionTypeRow, -1}).data().toString();
    QList<int> shown;
    if (oneOf(type, {"SEND_ID_DAT", "SEND_ID_MSG"}))
        shown = {kInstructionIdRow};
    else if (oneOf(type, {"SEND_MSG", "SEND_APER", "WAIT_TIME", "WAIT_SYNC"}))
        shown = {kInstructionTimeRow};
    else if (type == QLatin1String("SUSPEND"))
        shown = {kDelayRow, kEventNumberRow};
    for (int row : shown)
        ui->settingsDTView->setRowHidden(row, QModelIndex(), false);
}

void FS::onSettingsDTViewItemChanged(QStandardItem* item)
{
    // A cell that stands for no design column has nothing to write back: the
    // name cell must not receive the text of another row.
    const auto mapped = settingsColumnMap.constFind(item->index());
    if (mapped == settingsColumnMap.constEnd())
        return;
    const QModelIndex designIndex = designIndexOfView(ui->mainDTView->currentIndex());
    // The model ignores an unchanged value and reports a refused one. The
    // edit's rules may change thousands of cells (a renumbered segment's
    // messages, the times that follow the network's speed): the overview and
    // the item editor follow once, at its end.
    if (designIndex.isValid()) {
        const QModelIndex designCell = designIndex.sibling(designIndex.row(), mapped.value());
        const QVariant value = item->data(Qt::DisplayRole);
        runDesignChange([&] { writeDesignCell(designCell, value); }, 0);
    }

    const SettingsDTModel::Cell cell = SettingsDTModel::cellOf(item->index());
    if (cell.child < 0 && (cell.row == kDirectionRow || cell.row == kOutputIdRow || cell.row == kInputIdRow))
        showDirectionRows();
    if (cell.child < 0 && cell.row >= kInstructionTypeRow && cell.row <= kEventNumberRow)
        showInstructionTypeRows();
    ui->mainDTView->viewport()->update();
}

// --- Refreshing after a design change

void FS::connectOverviewNetworkCombos(bool on)
{
    for (QComboBox* box : {ui->overviewNetworkFrameType, ui->overviewNetworkSpeed, ui->overviewNetworkSilenceTime,
                           ui->overviewNetworkTurnAroundTime}) {
        if (on)
            connect(box, &QComboBox::currentTextChanged, this, &FS::onOverviewNetworkChanged);
        else
            disconnect(box, &QComboBox::currentTextChanged, this, &FS::onOverviewNetworkChanged);
    }
}

void FS::refillOverviewNetworkCombos(const QModelIndex& changed)
{
    const QModelIndex network = mainDTModel->index(0, 0);
    const auto text = [&](int column) { return network.sibling(0, column).data().toString(); };
    const QString speed = text(kSpeedColumn);
    const FipCalculator calculator;
    for (quint8 code = 0; code < 4; ++code)
        ui->overviewNetworkSpeed->addItem(deviceSpeedMap.value(code));
    for (const char* frameType : kFrameTypes)
        ui->overviewNetworkFrameType->addItem(tr(frameType));
    ui->overviewNetworkSilenceTime->addItems(calculator.getSilenceTimeList(speed));
    ui->overviewNetworkTurnAroundTime->addItems(calculator.getTurnAroundTimeList(speed));

    ui->overviewNetworkFrameType->setCurrentText(text(kFrameTypeColumn));
    ui->overviewNetworkSpeed->setCurrentText(speed);
    ui->overviewNetworkSilenceTime->setCurrentText(text(kSilenceColumn));
    ui->overviewNetworkTurnAroundTime->setCurrentText(text(kTurnAroundColumn));

    // The changed cell's own text wins; a changed time is chosen from the
    // list of the speed the box now shows.
    const QString changedText = changed.data().toString();
    const auto reselect = [&](QComboBox* box, const QStringList& list) {
        box->clear();
        box->addItems(list);
        box->setCurrentText(changedText);
    };
    const QString shownSpeed = ui->overviewNetworkSpeed->currentText();
    if (changed.column() == kFrameTypeColumn)
        ui->overviewNetworkFrameType->setCurrentText(changedText);
    else if (changed.column() == kSpeedColumn)
        ui->overviewNetworkSpeed->setCurrentText(changedText);
    else if (changed.column() == kSilenceColumn)
        reselect(ui->overviewNetworkSilenceTime, calculator.getSilenceTimeList(shownSpeed));
    else if (changed.column() == kTurnAroundColumn)
        reselect(ui->overviewNetworkTurnAroundTime, calculator.getTurnAroundTimeList(shownSpeed));
}

void FS::onMainDTViewDataChanged(const QModelIndex& topLeft, const QModelIndex&)
{
    // The runners' live writes, thousands a second, change nothing that the
    // overview boxes or the item editor show.
    if (topLeft.column() >= kFirstLiveColumn && topLeft.column() <= kLastLiveColumn)
        return;
    // Each refresh lays the whole design tree out again: a change of many
    // rows is followed once, at its end.
    if (designChangeDepth > 0) {
        designRefreshPending = true;
        holdTreeLayoutPastFewCells();
        return;
    }

    const QList<QComboBox*> boxes{ui->overviewNetworkFrameType, ui->overviewNetworkSpeed,
                                  ui->overviewNetworkSilenceTime, ui->overviewNetworkTurnAroundTime};
    if (mainDTModel->rowCount() > 0) {
        connectOverviewNetworkCombos(false);
        for (QComboBox* box : boxes)
            box->clear();
        refillOverviewNetworkCombos(topLeft);
        connectOverviewNetworkCombos(true);
        ui->overviewPanelWidget->setEnabled(true);
    } else {
        for (QComboBox* box : boxes)
            box->clear();
        ui->overviewPanelWidget->setEnabled(false);
    }

    QItemSelectionModel* selection = ui->mainDTView->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid())
        emit selection->currentChanged(current, current);
}

// The design tree sizes each changed row again as it changes, which across
// thousands of expanded rows (the times that follow the network's speed)
// costs seconds: past a few cells it lays itself out once, after the change,
// instead (a tree with a layout pending passes over changed cells).
void FS::holdTreeLayoutPastFewCells()
{
    if (++designCellsChanged == DesignTreeExpansionHold::kFewRows)
        ui->mainDTView->setRootIndex(ui->mainDTView->rootIndex());
}

void FS::runDesignChange(const std::function<void()>& change, int rows)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (designChangeDepth == 0)
        designCellsChanged = 0;
    ++designChangeDepth;
    {
        const DesignTreeExpansionHold held(ui->mainDTView, rows);
        change();
    }
    --designChangeDepth;
    QApplication::restoreOverrideCursor();
    if (designChangeDepth == 0 && designRefreshPending) {
        designRefreshPending = false;
        onMainDTViewDataChanged(QModelIndex(), QModelIndex());
    }
}

// --- Focus, device editing and the icon picker

void FS::onIndexFocused(const QModelIndex& index)
{
    const QModelIndex viewIndex = mainDTProxyModel->mapFromSource(index);
    if (viewIndex.parent().isValid())
        ui->mainDTView->expand(viewIndex.parent());
    ui->mainDTView->setCurrentIndex(viewIndex);
    ui->mainDTView->resizeColumnToContents(0);
}

void FS::mainDTViewOneClickEdit(const QModelIndex& index)
{
    constexpr int kDeviceColumn = 107;
    if (!index.isValid() || index.column() != kDeviceColumn)
        return;
    if (index.sibling(index.row(), kClassColumn).data().toUInt() == MainDTModel::Station)
        ui->mainDTView->edit(index);
}

void FS::onAddPixmapAction()
{
    const QString icon = dialogProvider->resourceIconName(this);
    if (!icon.isEmpty())
        settingsDTModel->setData(ui->settingsDTView->currentIndex(), icon, Qt::EditRole);
}

QModelIndex FS::getMainDTSelectedIndex()
{
    return ui->mainDTView->currentIndex();
}

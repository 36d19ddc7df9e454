// The item controller panels of the control page: the page of the control
// tree's current item, and the Network, Station and Aperiodic List pages.
// The variable and message pages are filled in FSDataPanels.cpp, kept up to
// date in FSPanelRefresh.cpp; their commands are in FSPanelCommands.cpp.
#include "FS.h"

#include "mainctmodel.h"
#include "panelcolumns.h"
#include "panelvalues.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>

namespace {

enum Page { NoInfoPage = 0, NetworkPage = 1, StationPage = 2, AperiodicListPage = 4, MnemonicPage = 6 };

QString text(const QModelIndex& item, int column)
{
    return item.sibling(item.row(), column).data().toString();
}

// The role under which an aperiodic list entry keeps its variable identifier.
constexpr int kIdentifierRole = Qt::UserRole + 1;

} // namespace

QModelIndex FS::panelItem() const
{
    const QModelIndex current = ui->mainCTView->currentIndex();
    return current.sibling(current.row(), 0);
}

int FS::panelClass() const
{
    const QModelIndex item = panelItem();
    bool ok = false;
    const uint value = item.sibling(item.row(), PanelColumn::ClassType).data().toUInt(&ok);
    return ok ? int(value & 0xFFu) : -1;
}

QModelIndex FS::panelStation(const QModelIndex& item, int itemClass) const
{
    const QModelIndex station = itemClass == MainDTModel::Station ? item : item.parent().parent();
    return mainCTModel->mapToSource(station.sibling(station.row(), 0));
}

void FS::writePanelCell(int column, const QVariant& value)
{
    const QModelIndex item = panelItem();
    mainCTModel->setData(item.sibling(item.row(), column), value, Qt::EditRole);
}

void FS::onMainCTViewItemSelectionChanged(const QModelIndex& current, const QModelIndex& previous)
{
    bool ok = false;
    const uint value = current.sibling(current.row(), PanelColumn::ClassType).data().toUInt(&ok);
    if (!ok)
        return;  // no item: the page stays as it is
    const QModelIndex item = current.sibling(current.row(), 0);
    const int itemClass = int(value & 0xFFu);
    // Another item chosen: its data page picks its tab again. The page's own
    // refills (an apply, fresh data) come with the same item as both indexes.
    if (item != previous.sibling(previous.row(), 0))
        dataTabItem = QPersistentModelIndex();
    switch (itemClass) {
    case MainDTModel::Network:
        fillNetworkPage(item);
        break;
    case MainDTModel::Station:
        fillStationPage(item);
        break;
    case MainDTModel::OutputVariable:
    case MainDTModel::InputVariable:
        fillVariablePage(item, itemClass);
        break;
    case MainDTModel::OutputMessage:
    case MainDTModel::InputMessage:
        fillMessagePage(item, itemClass);
        break;
    case MainDTModel::AperiodicList:
        fillAperiodicListPage(item);
        break;
    case MainDTModel::Mnemonic:
        ui->controlStackedWidget->setCurrentIndex(MnemonicPage);
        break;
    default:
        ui->controlStackedWidget->setCurrentIndex(NoInfoPage);
        break;
    }
    // A click on another column of the row still leaves the row's item current.
    ui->mainCTView->setCurrentIndex(item);
    ui->mainCTView->resizeColumnToContents(0);
}

void FS::fillNetworkPage(const QModelIndex& item)
{
    const QPair<QLabel*, int> labels[] = {
        {ui->networkName, PanelColumn::Object},
        {ui->networkFrameType, PanelColumn::NetworkFrameType},
        {ui->networkSpeed, PanelColumn::NetworkSpeed},
        {ui->networkSilenceTime, PanelColumn::NetworkSilenceTime},
        {ui->networkTurnAroundTime, PanelColumn::NetworkTurnAroundTime},
        {ui->networkOptimization, PanelColumn::NetworkOptimization},
        {ui->networkMaxStationAddress, PanelColumn::NetworkMaxStationAddress},
        {ui->networkMaxPriorityLevel, PanelColumn::NetworkMaxPriority}};
    for (const auto& label : labels)
        label.first->setText(text(item, label.second));
    ui->controlStackedWidget->setCurrentIndex(NetworkPage);
}

void FS::fillStationPage(const QModelIndex& item)
{
    showArbiterControls(item);
    const QPair<QLabel*, int> labels[] = {
        {ui->stationName, PanelColumn::Object},
        {ui->stationAddress, PanelColumn::StationAddress},
        {ui->stationTSlot, PanelColumn::StationTSlotTime},
        {ui->deviceTarget, PanelColumn::DeviceTarget},
        {ui->deviceType, PanelColumn::DeviceType},
        {ui->deviceIndex, PanelColumn::DeviceIndex},
        {ui->deviceProductNumber, PanelColumn::DeviceProductNumber},
        {ui->deviceVersion, PanelColumn::DeviceVersion},
        {ui->deviceSpeed, PanelColumn::DeviceSpeed},
        {ui->deviceImpedance, PanelColumn::DeviceImpedance}};
    for (const auto& label : labels)
        label.first->setText(text(item, label.second));
    {
        // Showing a station's colour is no request to change the LED.
        const QSignalBlocker blocker(ui->rgbColor);
        const int colour = ui->rgbColor->findText(text(item, PanelColumn::DeviceColor));
        if (colour >= 0)
            ui->rgbColor->setCurrentIndex(colour);
    }
    showBaStatus(item);
    fillStationFlagsAndCounters(item);
    ui->controlStackedWidget->setCurrentIndex(StationPage);
}

// The bus-arbiter controls need an enabled arbiter with a scan table; the
// toggle between macrocycles needs two.
void FS::showArbiterControls(const QModelIndex& item)
{
    const QModelIndex arbiter = mainDTModel->getArbiter(mainCTModel->mapToSource(item));
    int scanTables = 0;
    if (arbiter.isValid() && arbiter.sibling(arbiter.row(), PanelColumn::ArbiterEnabled).data().toBool())
        scanTables = mainDTModel->getScanTableIndexes(arbiter).size();
    for (QWidget* widget : {static_cast<QWidget*>(ui->busArbiterLabel), static_cast<QWidget*>(ui->baStatusIcon),
                            static_cast<QWidget*>(ui->baStatus), static_cast<QWidget*>(ui->baStartButton),
                            static_cast<QWidget*>(ui->baContinueButton), static_cast<QWidget*>(ui->baToggleButton),
                            static_cast<QWidget*>(ui->baStopButton)})
        widget->setVisible(scanTables > 0);
    ui->baToggleButton->setEnabled(scanTables >= 2);
}

// The status text always follows the code; a code without icon keeps the
// icon shown before.
void FS::showBaStatus(const QModelIndex& item)
{
    bool ok = false;
    quint16 code = quint16(text(item, PanelColumn::BaStatusCode).toUInt(&ok, 16));
    if (!ok)
        code = 0;
    ui->baStatus->setText(baStatusNameMap.value(code));
    const QString icon = baStatusIconMap.value(code);
    if (!icon.isEmpty())
        ui->baStatusIcon->setPixmap(QPixmap(icon).scaled(25, 25, Qt::KeepAspectRatio, Qt::FastTransformation));
}

void FS::fillStationFlagsAndCounters(const QModelIndex& item)
{
    for (int column = PanelColumn::Ch1Active; column <= PanelColumn::Ch2WatchdogError; ++column)
        showChannelFlag(item, column);
    showChannelCounters(item, 1);
    showChannelCounters(item, 2);
    const QPair<QLabel*, int> counters[] = {{ui->errorNoEcho, PanelColumn::NoEchoError},
                                            {ui->errorTestpChannel1, PanelColumn::Ch1TestpError},
                                            {ui->errorTestpChannel2, PanelColumn::Ch2TestpError}};
    for (const auto& counter : counters)
        counter.first->setText(PanelValues::frenchCount(PanelValues::readCount(text(item, counter.second))));
}

// A green flag is an active channel on the first row and a channel without
// error on the two error rows.
void FS::showChannelFlag(const QModelIndex& item, int column)
{
    static const int kFirst = PanelColumn::Ch1Active;
    QLabel* const labels[] = {ui->channel1ActiveIcon,        ui->channel2ActiveIcon,
                              ui->channel1TxErrorIcon,       ui->channel2TxErrorIcon,
                              ui->channel1WatchdogErrorIcon, ui->channel2WatchdogErrorIcon};
    const bool value = item.sibling(item.row(), column).data().toBool();
    const bool green = column <= PanelColumn::Ch2Active ? value : !value;
    QLabel* label = labels[column - kFirst];
    const QString path = flagIconMap.value(green);
    if (!path.isEmpty())
        label->setPixmap(QPixmap(path).scaled(25, 25, Qt::KeepAspectRatio, Qt::FastTransformation));
    if (column <= PanelColumn::Ch2Active)
        label->setEnabled(value);
}

// Good and bad frame counts of a channel, summed in 64 bits.
void FS::showChannelCounters(const QModelIndex& item, int channel)
{
    const quint64 good = PanelValues::readCount(text(item, channel == 1 ? PanelColumn::Ch1NoError : PanelColumn::Ch2NoError));
    const quint64 bad = PanelValues::readCount(text(item, channel == 1 ? PanelColumn::Ch1Error : PanelColumn::Ch2Error));
    (channel == 1 ? ui->errorChannel1 : ui->errorChannel2)->setText(PanelValues::frenchCount(bad));
    (channel == 1 ? ui->totalChannel1 : ui->totalChannel2)->setText(PanelValues::frenchCount(good + bad));
}

void FS::fillAperiodicListPage(const QModelIndex& item)
{
    const QModelIndex list = mainCTModel->mapToSource(item);
    ui->aperiodicListWidget->clear();
    for (int i = 0;; ++i) {
        const QModelIndex member = mainDTModel->index(i, 0, list);
        if (!member.isValid())
            break;
        auto* entry = new QListWidgetItem(member.data().toString());
        entry->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        entry->setFlags(Qt::ItemIsEnabled);
        entry->setData(kIdentifierRole, text(member, PanelColumn::VarRefId));
        ui->aperiodicListWidget->insertItem(i, entry);
    }
    ui->aperiodicListName->setText(text(item, PanelColumn::Object));
    ui->aperiodicListMode->setText(text(item, PanelColumn::AperListMode));
    ui->controlStackedWidget->setCurrentIndex(AperiodicListPage);
}

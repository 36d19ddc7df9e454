// The overview panel of the design page and the top tool bar's station
// mirror: the network's physical parameters written into the design, and
// one bound station's board, channels and bus arbiter at a glance.
#include "FS.h"

#include "maindtmodel.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kImages = QStringLiteral(":/images/images/");

// Network cells written from the overview's boxes.
constexpr int kFrameTypeColumn = 3;
constexpr int kSpeedColumn = 4;
constexpr int kSilenceTimeColumn = 8;
constexpr int kTurnAroundTimeColumn = 9;
constexpr int kSilenceColumn = 10;
constexpr int kTurnAroundColumn = 11;

// Live cells of a station shown here.
constexpr int kArbiterStatusColumn = 69;
constexpr int kDeviceTypeColumn = 72;
constexpr int kDeviceIndexColumn = 73;
constexpr int kProductNumberColumn = 74;
constexpr int kDeviceSpeedColumn = 76;
constexpr int kChannel1Column = 80;
constexpr int kChannel2Column = 81;
constexpr int kTemperatureColumn = 106;

constexpr quint16 kArbiterStopped = 0;
constexpr quint16 kArbiterElection = 7;

quint32 hexadecimal(const QVariant& cell)
{
    bool ok = false;
    const quint32 value = cell.toString().toUInt(&ok, 16);
    return ok ? value : 0;
}

QPixmap picture(const char* file)
{
    return QPixmap(kImages + QLatin1String(file));
}

}  // namespace

// --- Network choice

void FS::onOverviewNetworkChanged(const QString& text)
{
    // The sender's object name picks the box that changed; a direct call has no sender, so no
    // branch below matches, and the call only opens and closes an empty edit.
    const QString sender = QObject::sender() ? QObject::sender()->objectName() : QString();
    // The network's parameters live in row 0 of the design model.
    const QModelIndex network = mainDTModel->index(0, 0);
    // The speed is read from the design before any write, so the silence and turn-around branches
    // take their minimum from the speed already stored.
    const QString speed = network.sibling(network.row(), kSpeedColumn).data().toString();
    const auto write = [&](int column, const QVariant& value) {
        writeDesignCell(network.sibling(network.row(), column), value);
    };
    // The boxes are not refilled while one of them is in use.
    disconnect(mainDTModel, &QAbstractItemModel::dataChanged, this, &FS::onMainDTViewDataChanged);
    // A time and its code are one choice: one undo step, as in the panel.
    beginPropertyEdit();
    // An unknown speed text reads as code 0.
    const quint8 code = FipCalculator::getSpeedFromStr(nullptr, speed);
    // The minimum tables are indexed by the speed code; the box index is added to the minimum.
    const TParameters parameters;
    if (sender == QLatin1String("overviewNetworkFrameType")) {
        write(kFrameTypeColumn, text);
    } else if (sender == QLatin1String("overviewNetworkSpeed")) {
        write(kSpeedColumn, text);
    } else if (sender == QLatin1String("overviewNetworkSilenceTime")) {
        write(kSilenceTimeColumn, text);
        // If the minimum for this speed were 20 and the third entry (index 2) were picked, 22
        // would be written as "0x16".
        const int parameter = parameters.silenceMin[code] + ui->overviewNetworkSilenceTime->currentIndex();
        write(kSilenceColumn, QString::asprintf("0x%2.2x", parameter));
    } else if (sender == QLatin1String("overviewNetworkTurnAroundTime")) {
        write(kTurnAroundTimeColumn, text);
        const int parameter = parameters.turnAroundMin[code] + ui->overviewNetworkTurnAroundTime->currentIndex();
        write(kTurnAroundColumn, QString::asprintf("0x%2.2x", parameter));
    }
    // No branch returns early, so the edit is always closed and the refill handler always
    // reconnected; writes made before this point never refill the boxes.
    endPropertyEdit();
    connect(mainDTModel, &QAbstractItemModel::dataChanged, this, &FS::onMainDTViewDataChanged);
}

// --- Station choice

void FS::keepStationCombosInStep(const QString& name)
{
    // Only a change from one of the two station combos is mirrored into the other.
    QObject* from = sender();
    QComboBox* other = nullptr;
    if (from == ui->overviewStation)
        other = stationsTBComboBox;
    else if (from == stationsTBComboBox)
        other = ui->overviewStation;
    if (!other)
        return;  // a direct call
    // Both combos are unhooked so that setting the other one's text does not call
    // onOverviewStationChanged again and bounce back.
    for (QComboBox* box : {ui->overviewStation, stationsTBComboBox})
        disconnect(box, &QComboBox::currentTextChanged, this, &FS::onOverviewStationChanged);
    other->setCurrentText(name);
    for (QComboBox* box : {ui->overviewStation, stationsTBComboBox})
        connect(box, &QComboBox::currentTextChanged, this, &FS::onOverviewStationChanged);
}

// Any code other than the stopped and election codes is shown as Master with the green icon.
void FS::showOverviewArbiterState(quint16 code)
{
    QString text = QStringLiteral("Master");
    const char* file = "icon_tb_arbiter_green_96x96.png";
    if (code == kArbiterStopped) {
        text = QStringLiteral("Stopped");
        file = "icon_tb_arbiter_red_96x96.png";
    } else if (code == kArbiterElection) {
        text = QStringLiteral("Election");
        file = "icon_tb_arbiter_orange_96x96.png";
    }
    ui->overviewBusArbiterStatusIcon->setPixmap(picture(file));
    ui->baStatusTb->setPixmap(picture(file));
    ui->overviewBusArbiterStatusText->setText(text);
    baStatusTbLabel->setText(text);
    // Start is offered only while stopped; stop is offered for every other code, election
    // included.
    const bool stopped = code == kArbiterStopped;
    ui->overviewBaStartButton->setEnabled(stopped);
    actionStartBa->setEnabled(stopped);
    ui->overviewBaStopButton->setEnabled(!stopped);
    actionStopBa->setEnabled(!stopped);
}

void FS::showOverviewChannelState(int channel, bool active)
{
    const QPixmap image = picture(active ? "icon_on_200x200.png" : "icon_off_200x200.png");
    const QString text = active ? QStringLiteral("Active") : QStringLiteral("Not Active");
    // Channel 1 picks the first set of labels; any other number picks channel 2's.
    QLabel* icon = channel == 1 ? ui->overviewChannel1StatusIcon : ui->overviewChannel2StatusIcon;
    QLabel* label = channel == 1 ? ui->overviewChannel1StatusText : ui->overviewChannel2StatusText;
    QLabel* bar = channel == 1 ? ui->ch1Status : ui->ch2Status;
    icon->setPixmap(image);
    bar->setPixmap(image);
    label->setText(text);
    bar->setToolTip(text);
}

void FS::showOverviewOffline()
{
    // Offline and link lost differ only in their text and channel picture; both disable every bus
    // arbiter command.
    showOverviewUnreachable(QStringLiteral("Offline"), picture("icon_undefined_200x200.png"));
}

void FS::showOverviewLinkLost()
{
    showOverviewUnreachable(tr("Link lost"), picture("icon_link_lost_200x200.png"));
}

// Channels and bus arbiter that cannot be read, and no command to send.
void FS::showOverviewUnreachable(const QString& text, const QPixmap& channels)
{
    // The temperature is cleared along with the channels, since it is also a live cell.
    ui->overviewTemperature->setText(QStringLiteral("-"));
    for (QLabel* icon : {ui->overviewChannel1StatusIcon, ui->overviewChannel2StatusIcon, ui->ch1Status, ui->ch2Status})
        icon->setPixmap(channels);
    for (QLabel* label : {ui->overviewChannel1StatusText, ui->overviewChannel2StatusText})
        label->setText(text);
    ui->ch1Status->setToolTip(text);
    ui->ch2Status->setToolTip(text);
    const QPixmap arbiter = picture("icon_tb_arbiter_offline_96x96.png");
    ui->overviewBusArbiterStatusIcon->setPixmap(arbiter);
    ui->baStatusTb->setPixmap(arbiter);
    ui->overviewBusArbiterStatusText->setText(text);
    baStatusTbLabel->setText(text);
    ui->overviewBaStartButton->setEnabled(false);
    ui->overviewBaStopButton->setEnabled(false);
    actionStartBa->setEnabled(false);
    actionStopBa->setEnabled(false);
}

void FS::onOverviewStationChanged(const QString& name)
{
    keepStationCombosInStep(name);
    QModelIndex station;
    // The first bound station whose column 0 equals the name wins; a name shared by two stations
    // always shows the first.
    for (const QModelIndex& bound : getCadriloAttachedList()) {
        if (bound.sibling(bound.row(), 0).data().toString() == name) {
            station = bound;
            break;
        }
    }
    // An unknown or empty name blanks the board fields and shows the station as offline.
    if (!station.isValid()) {
        ui->overviewDeviceType->setText(QStringLiteral("-"));
        ui->overviewProductNumber->setText(QStringLiteral("-"));
        showOverviewOffline();
        return;
    }
    const auto cell = [&station](int column) { return station.sibling(station.row(), column).data(); };
    // With index 2, type "T" and speed "1 Mbits/s" this reads "2 - T - 1 Mbits/s".
    ui->overviewDeviceType->setText(QString::number(cell(kDeviceIndexColumn).toUInt()) + tr(" - ")
                                    + cell(kDeviceTypeColumn).toString() + tr(" - ")
                                    + cell(kDeviceSpeedColumn).toString());
    // Hexadecimal text "1a2b" is shown as "0x00001a2b"; unreadable text shows "0x00000000".
    ui->overviewProductNumber->setText(QString::asprintf("0x%08x", hexadecimal(cell(kProductNumberColumn))));
    // The board fields come from the design and are shown even offline; the live cells are read
    // only with the network connected and the link held.
    if (!networkConnected) {
        showOverviewOffline();
        return;
    }
    if (isLinkLost(station)) {
        showOverviewLinkLost();
        return;
    }
    ui->overviewTemperature->setText(cell(kTemperatureColumn).toString());
    showOverviewChannelState(1, cell(kChannel1Column).toBool());
    showOverviewChannelState(2, cell(kChannel2Column).toBool());
    // The arbiter cell is hexadecimal text; its value is cut to 16 bits before the state is
    // chosen.
    showOverviewArbiterState(quint16(hexadecimal(cell(kArbiterStatusColumn))));
}

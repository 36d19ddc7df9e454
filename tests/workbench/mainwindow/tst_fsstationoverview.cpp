// The overview panel and the tool bar's station mirror: one bound station's
// board, channels and bus arbiter, offline while disconnected, and followed
// live on two simulated boards of one bus while the arbiter starts and stops.
#include "FS.h"
#include "designfixture.h"
#include "fipbusarbitratordevice.h"
#include "maindtmodel.h"
#include "simboardswindow.h"
#include "windowtesthome.h"
#include "mainctmodel.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QTreeView>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Thirty seconds, in the milliseconds the QTRY macros take, for each wait on the simulated boards.
constexpr int kBound = 30000;

// The two stations, bound to the two boards.
struct Window : SimBoardsWindow {
    // Builds the two stations and binds them to the simulated boards before any test reads the
    // overview.
    Window()
    {
        twoStations();
        fs->onAutoBindDevicesClicked();
    }
    // Writes value into the model cell given by cell(station, column) through
    // setDataWithoutControl rather than setData. The tests use it to place the board and live
    // values that the overview reads.
    void raw(const QModelIndex& station, int column, const QVariant& value)
    {
        fs->mainDTModel->setDataWithoutControl(cell(station, column), value);
    }
};

// True only when the label holds a pixmap whose pixels equal those of the named file under
// :/images/images/; an empty label gives false.
bool showsPicture(const QLabel* label, const char* file)
{
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    return !shown.isNull() && shown.toImage() == QPixmap(QStringLiteral(":/images/images/") + QLatin1String(file)).toImage();
}

// Everything the overview and the tool bar show of a station's state.
struct Shown {
    // Texts of the overview's temperature, its two channels and its arbiter; start and stop are
    // the enabled states of the overview's arbiter buttons.
    QString temperature, channel1, channel2, arbiter;
    bool start, stop;
};

// First requires the tool bar to mirror the overview: both channel tool tips, the arbiter label,
// both enabled states, and the channel 1 and arbiter icons. Any difference returns "tool bar
// differs" as the temperature, so every comparison on the result fails with that text visible.
// Channel 2's icon is not compared here; connectedStatesFromTheLiveCells checks it on the tool bar
// directly.
Shown shown(FS& fs)
{
    const Ui_FS& ui = *fs.ui;
    // The tool bar repeats the overview.
    if (ui.ch1Status->toolTip() != ui.overviewChannel1StatusText->text()
        || ui.ch2Status->toolTip() != ui.overviewChannel2StatusText->text()
        || fs.baStatusTbLabel->text() != ui.overviewBusArbiterStatusText->text()
        || fs.actionStartBa->isEnabled() != ui.overviewBaStartButton->isEnabled()
        || fs.actionStopBa->isEnabled() != ui.overviewBaStopButton->isEnabled()
        || ui.ch1Status->pixmap(Qt::ReturnByValue).toImage() != ui.overviewChannel1StatusIcon->pixmap(Qt::ReturnByValue).toImage()
        || ui.baStatusTb->pixmap(Qt::ReturnByValue).toImage() != ui.overviewBusArbiterStatusIcon->pixmap(Qt::ReturnByValue).toImage())
        return {QStringLiteral("tool bar differs"), {}, {}, {}, false, false};
    return {ui.overviewTemperature->text(), ui.overviewChannel1StatusText->text(),
            ui.overviewChannel2StatusText->text(), ui.overviewBusArbiterStatusText->text(),
            ui.overviewBaStartButton->isEnabled(), ui.overviewBaStopButton->isEnabled()};
}

// Offline means a dash for the temperature, "Offline" for both channels and the arbiter, both
// arbiter buttons disabled, and the undefined and offline pictures.
bool offline(FS& fs)
{
    const Shown s = shown(fs);
    return s.temperature == QLatin1String("-") && s.channel1 == QLatin1String("Offline")
           && s.channel2 == QLatin1String("Offline") && s.arbiter == QLatin1String("Offline") && !s.start && !s.stop
           && showsPicture(fs.ui->overviewChannel1StatusIcon, "icon_undefined_200x200.png")
           && showsPicture(fs.ui->overviewChannel2StatusIcon, "icon_undefined_200x200.png")
           && showsPicture(fs.ui->overviewBusArbiterStatusIcon, "icon_tb_arbiter_offline_96x96.png");
}

} // namespace

class TestFSStationOverview : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test function, so the arbiter's meta types are registered before any
    // window is built.
    void initTestCase() { FipBusArbitratorDevice::registerMetaTypes(); }

    void boundStationWhileDisconnectedShowsItsBoardOnly();
    void unknownOrEmptyNameShowsDashes_data();
    void unknownOrEmptyNameShowsDashes();
    void connectedStatesFromTheLiveCells_data();
    void connectedStatesFromTheLiveCells();
    void eitherStationBoxSelectsInTheOther();
    void arbiterCommandsFollowTheSenderName();
    void arbiterStartsAndStopsOnTheSimulatedBus();
};

void TestFSStationOverview::boundStationWhileDisconnectedShowsItsBoardOnly()
{
    Window window;
    FS& fs = *window.fs;
    // Board values written into the row of design.a. The device type is expected to join three of
    // them as "0 - USB - 1 Mbits/s", and the product number gets a 0x prefix.
    window.raw(window.design.a, 72, QStringLiteral("USB"));
    window.raw(window.design.a, 73, 0);
    window.raw(window.design.a, 74, QStringLiteral("12ab34de"));
    window.raw(window.design.a, 76, QStringLiteral("1 Mbits/s"));
    // A status is written too, yet with no network the overview is expected to stay offline.
    window.raw(window.design.a, 69, QStringLiteral("8022"));
    fs.onOverviewStationChanged(window.name(window.design.a));
    QCOMPARE(fs.ui->overviewDeviceType->text(), QStringLiteral("0 - USB - 1 Mbits/s"));
    QCOMPARE(fs.ui->overviewProductNumber->text(), QStringLiteral("0x12ab34de"));
    QVERIFY(offline(fs));
    QCOMPARE(fs.ui->ch1Status->toolTip(), QStringLiteral("Offline"));

    // A product number that is not hexadecimal is expected to show as 0x00000000.
    window.raw(window.design.a, 74, QStringLiteral("not hex"));
    fs.onOverviewStationChanged(window.name(window.design.a));
    QCOMPARE(fs.ui->overviewProductNumber->text(), QStringLiteral("0x00000000"));
}

void TestFSStationOverview::unknownOrEmptyNameShowsDashes_data()
{
    QTest::addColumn<QString>("name");
    // A name bound to nothing, an empty name, and the lower-case form of a bound name; the last
    // row expects matching to respect case.
    QTest::newRow("unbound name") << "No Such Station";
    QTest::newRow("empty") << "";
    QTest::newRow("other case") << "lower";
}

void TestFSStationOverview::unknownOrEmptyNameShowsDashes()
{
    QFETCH(QString, name);
    Window window;
    FS& fs = *window.fs;
    fs.networkConnected = true;  // a name that matches nothing is offline even then
    const QString bound = window.name(window.design.a);
    fs.onOverviewStationChanged(name == QLatin1String("lower") ? bound.toLower() : name);
    QCOMPARE(fs.ui->overviewDeviceType->text(), QStringLiteral("-"));
    QCOMPARE(fs.ui->overviewProductNumber->text(), QStringLiteral("-"));
    QVERIFY(offline(fs));
    fs.networkConnected = false;
}

void TestFSStationOverview::connectedStatesFromTheLiveCells_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("channel1");
    QTest::addColumn<bool>("channel2");
    QTest::addColumn<QString>("arbiter");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("startEnabled");
    // Columns are the status text, the two channel flags, the expected arbiter text and picture,
    // and whether start is enabled; stop is expected to be its opposite. The row "zz" expects
    // Stopped.
    QTest::newRow("stopped") << "0" << true << false << "Stopped" << "icon_tb_arbiter_red_96x96.png" << true;
    QTest::newRow("election") << "7" << false << true << "Election" << "icon_tb_arbiter_orange_96x96.png" << false;
    QTest::newRow("macrocycle end") << "8022" << true << true << "Master" << "icon_tb_arbiter_green_96x96.png"
                                    << false;
    QTest::newRow("unreadable code") << "zz" << false << false << "Stopped" << "icon_tb_arbiter_red_96x96.png"
                                     << true;
}

void TestFSStationOverview::connectedStatesFromTheLiveCells()
{
    QFETCH(QString, status);
    QFETCH(bool, channel1);
    QFETCH(bool, channel2);
    QFETCH(QString, arbiter);
    QFETCH(QString, picture);
    QFETCH(bool, startEnabled);
    Window window;
    FS& fs = *window.fs;
    const QModelIndex b = window.design.b;
    window.raw(b, 69, status);
    window.raw(b, 80, channel1);
    window.raw(b, 81, channel2);
    // The temperature text is expected to be shown exactly as written.
    window.raw(b, 106, QStringLiteral("41.5 °C"));
    // Set only around the slot call and the read, and cleared before the comparisons, because a
    // failing QCOMPARE returns early and would otherwise leave it set.
    fs.networkConnected = true;
    fs.onOverviewStationChanged(window.name(b));
    const Shown s = shown(fs);
    fs.networkConnected = false;
    QCOMPARE(s.temperature, QStringLiteral("41.5 °C"));
    QCOMPARE(s.channel1, channel1 ? QStringLiteral("Active") : QStringLiteral("Not Active"));
    QCOMPARE(s.channel2, channel2 ? QStringLiteral("Active") : QStringLiteral("Not Active"));
    QVERIFY(showsPicture(fs.ui->overviewChannel1StatusIcon, channel1 ? "icon_on_200x200.png" : "icon_off_200x200.png"));
    // The tool bar's channel 2 icon, which shown() does not compare.
    QVERIFY(showsPicture(fs.ui->ch2Status, channel2 ? "icon_on_200x200.png" : "icon_off_200x200.png"));
    QCOMPARE(s.arbiter, arbiter);
    QVERIFY(showsPicture(fs.ui->overviewBusArbiterStatusIcon, picture.toLatin1().constData()));
    QCOMPARE(s.start, startEnabled);
    QCOMPARE(s.stop, !startEnabled);
}

void TestFSStationOverview::eitherStationBoxSelectsInTheOther()
{
    Window window;
    FS& fs = *window.fs;
    QComboBox* overview = fs.ui->overviewStation;
    QComboBox* toolBar = fs.stationsTBComboBox;
    // Two entries, and the overview starts on the name of design.a.
    QCOMPARE(overview->count(), 2);
    QCOMPARE(overview->currentText(), window.name(window.design.a));
    for (QComboBox* chosen : {toolBar, overview}) {
        QComboBox* other = chosen == toolBar ? overview : toolBar;
        // The target is the entry not currently selected, so setCurrentText makes a real change.
        // Index 0 is taken to hold design.a's name, as checked above.
        const QString target = chosen->currentIndex() == 0 ? window.name(window.design.b) : window.name(window.design.a);
        QSignalSpy chosenSpy(chosen, &QComboBox::currentTextChanged);
        QSignalSpy otherSpy(other, &QComboBox::currentTextChanged);
        chosen->setCurrentText(target);
        QCOMPARE(other->currentText(), target);
        // One signal from each box: the sync sets the other box once and does not echo back.
        QCOMPARE(chosenSpy.count(), 1);
        QCOMPARE(otherSpy.count(), 1);
        // Each box is connected to the slot exactly once again.
        for (QComboBox* box : {overview, toolBar}) {
            // The first disconnect must succeed and the second must fail, so each box had exactly
            // one connection; it is then made again for the next pass.
            QVERIFY(QObject::disconnect(box, &QComboBox::currentTextChanged, &fs, &FS::onOverviewStationChanged));
            QVERIFY(!QObject::disconnect(box, &QComboBox::currentTextChanged, &fs, &FS::onOverviewStationChanged));
            QObject::connect(box, &QComboBox::currentTextChanged, &fs, &FS::onOverviewStationChanged);
        }
    }
}

// The shared slots choose the arbiter command by the sender's name: the
// station panel's four buttons for the control tree's station, the overview's
// buttons and the tool bar's actions for the overview's station.
void TestFSStationOverview::arbiterCommandsFollowTheSenderName()
{
    Window window;
    FS& fs = *window.fs;
    // The overview's station and the control tree's current station are set to different rows, so
    // each expected index shows which one a sender used. The tree's index is mapped through
    // mainCTModel's mapFromSource.
    fs.ui->overviewStation->setCurrentText(window.name(window.design.a));
    fs.ui->mainCTView->setCurrentIndex(fs.mainCTModel->mapFromSource(window.design.b));
    QSignalSpy commands(&fs, &FS::baCmdClicked);
    // Each row gives a sender, the index expected as baCmdClicked's first argument and the code
    // expected as its second. The overview's buttons and the tool bar's actions share codes 0 and
    // 3 with the panel's start and stop buttons.
    const struct {
        QObject* sender;
        QPersistentModelIndex station;
        int code;
    } rows[] = {
        {fs.ui->baStartButton, window.design.b, 0},       {fs.ui->baContinueButton, window.design.b, 1},
        {fs.ui->baToggleButton, window.design.b, 2},      {fs.ui->baStopButton, window.design.b, 3},
        {fs.ui->overviewBaStartButton, window.design.a, 0}, {fs.ui->overviewBaStopButton, window.design.a, 3},
        {fs.actionStartBa, window.design.a, 0},           {fs.actionStopBa, window.design.a, 3},
    };
    for (const auto& row : rows) {
        // Cleared for each row, so a count of one means exactly one emission per press.
        commands.clear();
        // As each sender tells a press, whether or not it is enabled now.
        if (auto* action = qobject_cast<QAction*>(row.sender))
            emit action->triggered();
        else
            emit static_cast<QAbstractButton*>(row.sender)->clicked();
        QCOMPARE(commands.count(), 1);
        // The persistent index is turned back into a QModelIndex to compare it with the signal's
        // argument.
        QCOMPARE(commands.at(0).at(0).value<QModelIndex>(), QModelIndex(row.station));
        QCOMPARE(commands.at(0).at(1).toInt(), row.code);
    }
}

// A holds the bus arbiter: it starts with the network; the overview's stop
// and start commands reach A's runner, and the overview follows.
void TestFSStationOverview::arbiterStartsAndStopsOnTheSimulatedBus()
{
    Window window;
    FS& fs = *window.fs;
    const QString a = window.name(window.design.a);
    fs.ui->overviewStation->setCurrentText(a);
    // The same button connects here and disconnects at the end of the test.
    fs.ui->coDecoNetworkButton->click();
    QVERIFY(fs.networkConnected);
    // Until the first Master, the slot is called on every poll before reading. QTRY repeats the
    // lambda while processing events until it holds or kBound runs out.
    const auto arbiterShows = [&](const char* text) {
        fs.onOverviewStationChanged(a);
        return fs.ui->overviewBusArbiterStatusText->text() == QLatin1String(text);
    };
    QTRY_VERIFY_WITH_TIMEOUT(arbiterShows("Master"), kBound);
    // With the arbiter running, stop is expected enabled on the overview and start disabled on the
    // tool bar.
    QVERIFY(fs.ui->overviewBaStopButton->isEnabled());
    QVERIFY(!fs.actionStartBa->isEnabled());
    QCOMPARE(fs.ui->overviewChannel1StatusText->text(), QStringLiteral("Active"));
    // Shown at a fixed size and exposed before the grab, so the screenshot has a real layout.
    fs.resize(1400, 900);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(fs.grab().save(QStringLiteral(SCREENSHOT_DIR "/overview_station_master.png")));

    // From here the live refresh keeps the overview current.
    const auto shows = [&](const char* text) {
        return fs.ui->overviewBusArbiterStatusText->text() == QLatin1String(text)
               && fs.baStatusTbLabel->text() == QLatin1String(text);
    };
    // The commands alternate between the overview's buttons and the tool bar's actions; each waits
    // until both the overview and the tool bar label show the new state.
    fs.ui->overviewBaStopButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(shows("Stopped"), kBound);
    QVERIFY(fs.ui->overviewBaStartButton->isEnabled());
    QVERIFY(fs.actionStartBa->isEnabled());
    QVERIFY(!fs.actionStopBa->isEnabled());
    fs.actionStartBa->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(shows("Master"), kBound);
    fs.actionStopBa->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(shows("Stopped"), kBound);
    fs.ui->overviewBaStartButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(shows("Master"), kBound);

    fs.ui->coDecoNetworkButton->click();
    QVERIFY(!fs.networkConnected);
    // After the disconnect, the overview is expected to be offline without any call to the slot.
    QVERIFY(offline(fs));
    // The ternary keeps first() off an empty list, since QVERIFY2 builds its message even when the
    // check passes.
    QVERIFY2(window.dialogs.records.isEmpty(),
             qPrintable(window.dialogs.records.isEmpty() ? QString() : window.dialogs.records.first().text));
}

int main(int argc, char** argv)
{
    // Each line describes one simulated board by serial and speed. Both lines name the same bus,
    // so the two stations share it.
    return runInWindowTestHome<TestFSStationOverview>(
        argc, argv, "sim serial=OVW-A speed=1 bus=fsoverview\nsim serial=OVW-B speed=1 bus=fsoverview\n");
}

#include "tst_fsstationoverview.moc"

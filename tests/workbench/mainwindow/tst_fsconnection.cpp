// The window's side of the connection road, on two simulated boards of one
// bus: bind, connect, see B follow A, disconnect; what the window tells
// through its dialog provider when a connection cannot go on; the station
// file build; the queries the models and delegates ask of the window.
#include "SimboardProcess.h"
#include "boardfile.h"
#include "designdrop.h"
#include "designfixture.h"
#include "fipbusarbitratordevice.h"
#include "mainctmodel.h"
#include "maindtmodel.h"
#include "modalbox.h"
#include "networkconnection.h"
#include "simboardswindow.h"
#include "tovrenfile.h"
#include "windowtesthome.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int Bound = 30000;

using Window = SimBoardsWindow;

// The widget states of the two roads: object name, enabled while connected
// (the opposite while disconnected). The wizard action is hidden by the form,
// which also keeps it disabled.
struct StateRow {
    const char* widget;
    bool connected;
};
const StateRow kStateRows[] = {
    {"actionConnectToNetwork", false},   {"actionDisconnectFromNetwork", true},
    {"overviewNetworkConnect", false},   {"overviewNetworkDisconnect", true},
    {"overviewFipNetworkCoreWidget", false}, {"itemsDLView", false},
    {"savePath", false},                 {"savePathButton", false},
    {"fileReceptionDir", false},         {"fileReceptionDirButton", false},
    {"actionNewProject", false},
    {"actionOpenProject", false},        {"actionSave", false},
    {"actionSaveAs", false},             {"actionCloseProject", false},
    {"actionBuildStationsConf", false},  {"actionAutoBindDevices", false},
    {"actionUnbindAllDevices", false},
    // What the road takes from the design while connected and gives back:
    // the design tree, the item editor, the drop area, the open-project
    // button and the recent projects.
    {"mainDTView", false},               {"settingsDTView", false},
    {"dropAreaWidget", false},           {"openProjectButton", false},
    {"menuOpenRecent", false},
};

bool enabled(FS& fs, const char* name)
{
    if (auto* action = fs.findChild<QAction*>(QString::fromLatin1(name)))
        return action->isEnabled();
    auto* widget = fs.findChild<QWidget*>(QString::fromLatin1(name));
    return widget && widget->isEnabled();
}

template <typename W>
void checkState(W& window, bool connected)
{
    FS& fs = *window.fs;
    QCOMPARE(fs.networkConnected, connected);
    QCOMPARE(fs.ui->projectCentralStackedWidget->currentIndex(), connected ? 1 : 0);
    QCOMPARE(fs.ui->projectRightStackedWidget->currentIndex(), connected ? 1 : 0);
    QCOMPARE(fs.ui->coDecoNetworkButton->text(), connected ? QStringLiteral("Disconnect from Network")
                                                           : QStringLiteral("Connect to Network"));
    QCOMPARE(fs.networkStatus->text(), connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    QCOMPARE(fs.ui->overviewNetworkStatusText->text(), fs.networkStatus->text());
    for (const StateRow& row : kStateRows)
        QVERIFY2(enabled(fs, row.widget) == (connected ? row.connected : !row.connected), row.widget);
    QVERIFY(!fs.ui->actionUndo->isEnabled() || !connected);
}

// The states of the table's widgets, by name.
QMap<QString, bool> tableStates(FS& fs)
{
    QMap<QString, bool> states;
    for (const StateRow& row : kStateRows)
        states.insert(QLatin1String(row.widget), enabled(fs, row.widget));
    return states;
}

// A road that ended without a connection leaves every widget as it found it.
void checkUnconnected(FS& fs, const QMap<QString, bool>& before)
{
    QVERIFY(!fs.networkConnected);
    QCOMPARE(fs.networkStatus->text(), QStringLiteral("Disconnected"));
    QCOMPARE(fs.ui->overviewNetworkStatusText->text(), fs.networkStatus->text());
    QCOMPARE(fs.ui->coDecoNetworkButton->text(), QStringLiteral("Connect to Network"));
    QCOMPARE(tableStates(fs), before);
    for (const char* name : {"mainDTView", "settingsDTView", "dropAreaWidget", "openProjectButton"})
        QVERIFY2(enabled(fs, name), name);
}

bool boardsOpen()
{
    FIP_DEVICECONF devices[255] = {};
    quint8 count = 0;
    if (buskern_get_devices_list(devices, &count) != 0)
        return false;
    for (int i = 0; i < count; ++i) {
        QDX_ERROR_CODE error = 1;
        buskern_device_handle handle = buskern_device_open(devices[i].device_type, devices[i].device_index, &error);
        if (error != 0 || buskern_device_close(handle) != 0)
            return false;
    }
    return count == 2;
}

// Boxes that run their own event loop, as Qt's do: each stays open until
// `closeWhen` holds, serving whatever arrives meanwhile.
struct ModalBoxDialogs : RecordingDialogs {
    std::function<bool()> closeWhen = [] { return true; };
    bool closedInTime = true;
    QMessageBox::StandardButton ask(const Question& question) override
    {
        const QMessageBox::StandardButton answer = RecordingDialogs::ask(question);
        closedInTime &= runModalBox(question.text, closeWhen);
        return answer;
    }
};

// Qt's own boxes, recorded as they are asked for and retold: each shows
// with its own event loop until the test's poll closes it.
struct StandardBoxDialogs : RecordingDialogs {
    QMessageBox::StandardButton ask(const Question& question) override
    {
        RecordingDialogs::ask(question);
        return DialogProvider::standard()->ask(question);
    }
    void retell(const Question& question) override
    {
        RecordingDialogs::retell(question);
        DialogProvider::standard()->retell(question);
    }
};

// Closes every message box that shows, as a user would, once `closeWhen`
// holds for it, noting the text it shows then.
class BoxCloser : public QObject
{
public:
    std::function<bool()> closeWhen = [] { return true; };
    QStringList closedTexts;

    BoxCloser()
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !closeWhen())
                return;
            closedTexts << box->text() + QLatin1Char('\n') + box->informativeText();
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        });
        m_poll.start();
    }

private:
    QTimer m_poll;
};

// The text of the box as last told: the question, or its last retelling.
QString lastTold(const RecordingDialogs& dialogs, const QString& title)
{
    QString text;
    for (const RecordingDialogs::Record& record : dialogs.records)
        if (record.title == title && (record.kind == QLatin1String("ask") || record.kind == QLatin1String("retell")))
            text = record.text + QLatin1Char('\n') + record.informativeText;
    return text;
}

// Drags a handle of the splitter by `by` pixels as a mouse would.
void dragHandle(QSplitter* splitter, int handle, int by)
{
    QSplitterHandle* grip = splitter->handle(handle);
    const QPoint from = grip->rect().center();
    const QPoint to = from + QPoint(by, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, grip->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(grip, &press);
    QMouseEvent move(QEvent::MouseMove, to, grip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, grip->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(grip, &release);
}

// The panes' sizes once the design tree's pane (the middle one) is dragged
// as wide as it goes from the given sizes: both its handles pulled outwards.
QList<int> treeDraggedWide(QSplitter* splitter, const QList<int>& sizes)
{
    splitter->setSizes(sizes);
    dragHandle(splitter, 1, -4000);
    dragHandle(splitter, 2, 4000);
    return splitter->sizes();
}

}  // namespace

class TestFSConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FipBusArbitratorDevice::registerMetaTypes(); }

    // As a new user would: bind, connect, B follows A, disconnect.
    void bindConnectFollowDisconnect()
    {
        Window window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.show();
        QCOMPARE(fs.getCadriloList().size(), 2);
        fs.ui->actionAutoBindDevices->trigger();
        QCOMPARE(fs.getCadriloAttachedList(), (QList<QModelIndex>{window.design.a, window.design.b}));
        QVERIFY(fs.getCadriloNotAttachedList().isEmpty());
        QCOMPARE(window.comboTexts(fs.ui->overviewStation), (QStringList{window.name(window.design.a), window.name(window.design.b)}));
        QCOMPARE(window.comboTexts(fs.stationsTBComboBox), window.comboTexts(fs.ui->overviewStation));
        QCOMPARE(fs.ui->overviewStation->currentIndex(), 0);

        // The connection never cleans the working directory; it overwrites
        // the station files of its own names.
        const QString other = window.dir.path() + QStringLiteral("/other.xml");
        const QString station1 = window.dir.path() + QStringLiteral("/Station1.xml");
        for (const QString& path : {other, station1}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
        }

        window.click();
        checkState(window, true);
        QVERIFY(window.dialogs.records.isEmpty());  // the connection never asks about cleaning
        QVERIFY(QFile::exists(other));
        QFile written(station1);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("StationConfiguration"));
        QCOMPARE(fs.networkConnection->runnerCount(), 2);
        QCOMPARE(fs.networkConnection->runner(0)->thread(), &fs.networkConnection->thread(0));
        fs.mainDTModel->setData(cell(window.design.levelOut, 95), QStringLiteral("12 34 "));
        QTRY_COMPARE_WITH_TIMEOUT(cell(window.design.levelIn, 95).data().toString(), QStringLiteral("12 34 "), Bound);
        // Connected, the bind commands do nothing.
        fs.ui->actionUnbindAllDevices->activate(QAction::Trigger);
        fs.onUnbindAllDevicesClicked();
        QCOMPARE(fs.getCadriloAttachedList().size(), 2);

        window.click();
        checkState(window, false);
        QCOMPARE(fs.networkConnection->runnerCount(), 0);
        QVERIFY(boardsOpen());
        QVERIFY2(window.dialogs.records.isEmpty(),
                 qPrintable(window.dialogs.records.isEmpty() ? QString() : window.dialogs.records.first().text));

        // A new project after the connection can be edited.
        window.dialogs.answers << QMessageBox::No;
        fs.ui->actionNewProject->trigger();
        QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 1);
        for (const char* name : {"mainDTView", "settingsDTView", "dropAreaWidget", "openProjectButton"})
            QVERIFY2(enabled(fs, name), name);
    }

    // A connection shows the controller pages beside the control tree; once
    // disconnected, the item editor's column gives way to the design tree as
    // far as before (the controller pages' least widths left with them), and
    // the overview's column as far as its content lets it.
    void theDesignTreeWidensAsBeforeAfterAConnection()
    {
        Window window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.ui->designStackedWidget->setCurrentIndex(1);
        fs.resize(1280, 800);
        fs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fs));
        fs.ui->actionAutoBindDevices->trigger();
        QSplitter* splitter = fs.ui->designSplitter;
        const QList<int> start = splitter->sizes();
        const QList<int> before = treeDraggedWide(splitter, start);
        QVERIFY(before.at(1) > start.at(1));

        window.click();
        checkState(window, true);
        fs.ui->mainCTView->setCurrentIndex(fs.mainCTModel->mapFromSource(window.design.a));
        QCOMPARE(fs.ui->controlStackedWidget->currentIndex(), 2);
        // The station page takes more room than the item editor had.
        QTRY_VERIFY_WITH_TIMEOUT(splitter->sizes().at(2) > before.at(2), Bound);
        window.click();
        checkState(window, false);
        // The splitter takes the panes' least widths in when it is next laid out.
        QCoreApplication::processEvents();
        const QList<int> after = treeDraggedWide(splitter, start);
        QCOMPARE(after.at(2), before.at(2));
        QCOMPARE(after.at(0), splitter->widget(0)->minimumSizeHint().width());
    }

    void noBoundStationIsTold()
    {
        Window window;
        window.twoStations();
        window.click();
        QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("ask")});
        QCOMPARE(window.dialogs.records.at(0).title, QStringLiteral("Connection to Network"));
        QCOMPARE(window.dialogs.records.at(0).text, QStringLiteral("No station is linked to a device."));
        QCOMPARE(window.dialogs.records.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!window.fs->networkConnected);
    }

    // The working directory cannot be written: a message naming it, no runner.
    void unwritableDirectoryIsToldAndStartsNoRunner()
    {
        Window window;
        const QString blocked = blockedDirectory(window.dir.path());
        QVERIFY(!blocked.isEmpty());
        window.fs->ui->savePath->setText(blocked);
        window.twoStations();
        window.fs->onAutoBindDevicesClicked();
        window.click();
        QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("warning")});
        QVERIFY(window.dialogs.records.at(0).text.contains(blocked));
        QVERIFY(!window.fs->networkConnected);
        QCOMPARE(window.fs->networkConnection->runnerCount(), 0);
        QVERIFY(window.fs->ui->coDecoNetworkButton->isEnabled());
    }

    // A board that does not open while the other station starts: connected,
    // and one box names the station, its board and why, in words.
    void stationWhoseBoardDoesNotOpenIsNamed()
    {
        Window window;
        window.twoStations();
        window.fs->onAutoBindDevicesClicked();
        window.fs->mainDTModel->setDataWithoutControl(cell(window.design.b, 107),
                                                      QStringLiteral("9 - PCIe - 1 Mbits/s - 0x00000000"));
        window.click();
        checkState(window, true);
        QCOMPARE(window.dialogs.records.size(), 1);
        const RecordingDialogs::Record box = window.dialogs.records.at(0);
        QCOMPARE(box.kind, QStringLiteral("ask"));
        QCOMPARE(box.title, QStringLiteral("Connection to Network"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.text, QStringLiteral("These stations did not start; the others run."));
        QCOMPARE(box.informativeText, QLatin1Char('"') + window.name(window.design.b) + QStringLiteral("\" on board ") +
                                          QStringLiteral("9 - PCIe (") + cell(window.design.b, 74).data().toString() +
                                          QStringLiteral("): its PCI/PCIe board could not be opened (its driver is "
                                                         "not loaded, or another program holds the board)."));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        window.click();
        checkState(window, false);
        QCOMPARE(window.dialogs.records.size(), 1);  // the runner tells nothing more
    }

    // Boards gone after Auto-Bind: where no station starts the network is not
    // connected, and where some do it says which did not. One box, each
    // failed station with its board and the reason. A design whose station
    // files the network core would refuse gets no files: nothing starts and
    // the box says what the files could not carry.
    void stationsThatDoNotStartAreNamed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("aFails");
        QTest::addColumn<bool>("bFails");
        QTest::newRow("both boards stopped") << "stop" << true << true;
        QTest::newRow("both boards killed") << "kill" << true << true;
        QTest::newRow("B's board killed") << "killB" << false << true;
        QTest::newRow("station files refused") << "file" << true << true;
    }
    void stationsThatDoNotStartAreNamed()
    {
        QFETCH(QString, fault);
        QFETCH(bool, aFails);
        QFETCH(bool, bFails);
        testsupport::SimboardProcess boardOfA, boardOfB;
        QVERIFY(boardOfA.start(1));
        QVERIFY(boardOfB.start(1));
        const BoardFile boards(boardOfA.boardLines(1) + boardOfB.boardLines(1));
        SimBoardsWindowWith<ModalBoxDialogs> window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.onAutoBindDevicesClicked();
        QCOMPARE(fs.getCadriloAttachedList().size(), 2);
        if (fault == QLatin1String("stop")) {
            boardOfA.stop();
            boardOfB.stop();
        } else if (fault == QLatin1String("kill")) {
            boardOfA.kill_now();
            boardOfB.kill_now();
        } else if (fault == QLatin1String("killB")) {
            boardOfB.kill_now();
        } else {
            // A type name that no tag of the network core has, on a variable
            // of each station.
            DesignBuilder build(*fs.mainDTModel);
            for (const QPersistentModelIndex& variable : {window.design.levelOut, window.design.levelIn}) {
                const auto rendering = build.add(variable, MainDTModel::DataRendering, QStringLiteral("Rendering"));
                build.add(rendering, MainDTModel::Mnemonic, QStringLiteral("Odd"),
                          {{59, QStringLiteral("Quad")}, {60, QStringLiteral("Little-Endian")}, {63, 0}, {64, 7}});
            }
        }
        const bool noneStarts = aFails && bFails;
        const QMap<QString, bool> before = tableStates(fs);
        window.click();
        if (fault == QLatin1String("file")) {
            checkUnconnected(fs, before);
            QCOMPARE(fs.networkConnection->runnerCount(), 0);
            QCOMPARE(window.dialogs.records.size(), 1);
            const RecordingDialogs::Record box = window.dialogs.records.at(0);
            QCOMPARE(box.title, QStringLiteral("Station files"));
            QVERIFY2(box.text.startsWith(QStringLiteral("The station files were not written in:\n")),
                     qPrintable(box.text));
            QVERIFY2(box.text.endsWith(QStringLiteral(" is not written: Mnemonic \"Odd\", Type: \"Quad\" is not a "
                                                      "data type of a Mnemonic.")),
                     qPrintable(box.text));
            return;
        }
        if (noneStarts)
            checkUnconnected(fs, before);
        else
            checkState(window, true);
        QCOMPARE(fs.networkConnection->runnerCount(), noneStarts ? 0 : 2);
        QCOMPARE(window.dialogs.records.size(), 1);
        const RecordingDialogs::Record box = window.dialogs.records.at(0);
        QCOMPARE(box.title, QStringLiteral("Connection to Network"));
        QCOMPARE(box.icon, noneStarts ? QMessageBox::Critical : QMessageBox::Warning);
        QCOMPARE(box.text, noneStarts ? QStringLiteral("No station started: the network is not connected.")
                                      : QStringLiteral("These stations did not start; the others run."));
        const QStringList lines = box.informativeText.split(QLatin1Char('\n'));
        QStringList failed;
        for (const auto& [station, fails] : {std::pair<QPersistentModelIndex, bool>{window.design.a, aFails},
                                             std::pair<QPersistentModelIndex, bool>{window.design.b, bFails}})
            if (fails)
                failed << window.name(station);
        QCOMPARE(lines.size(), failed.size());
        for (int i = 0; i < lines.size(); ++i) {
            const QString named = lines.at(i).section(QLatin1Char('"'), 1, 1);
            QVERIFY2(failed.removeOne(named), qPrintable(lines.at(i)));
            const QPersistentModelIndex station = window.name(window.design.a) == named ? window.design.a
                                                                                         : window.design.b;
            const QString head = QLatin1Char('"') + named + QStringLiteral("\" on board ") +
                                 cell(station, 73).data().toString() + QStringLiteral(" - USB (");
            QVERIFY2(lines.at(i).startsWith(head), qPrintable(lines.at(i)));
            QVERIFY2(!lines.at(i).contains(QStringLiteral("driver")), qPrintable(lines.at(i)));
            QVERIFY2(lines.at(i).endsWith(QStringLiteral("its board does not answer (unplugged or switched off, "
                                                         "its server stopped, or another program holds it).")),
                     qPrintable(lines.at(i)));
        }
        if (!noneStarts) {
            window.click();
            checkState(window, false);
        }
        QCOMPARE(window.dialogs.records.size(), 1);
        // The road gave the design back: another connection can be tried.
        QCOMPARE(fs.networkConnection->runnerCount(), 0);
    }

    // Quit while a road waits for its stations: asked, as during a capture;
    // the window stays until the road has ended, then the network is
    // disconnected and the window closes, and no station's box comes after.
    // Cancel keeps the window and the road's outcome.
    void quitDuringTheRoadAsksThenClosesAfterIt_data()
    {
        QTest::addColumn<bool>("connecting");
        QTest::addColumn<int>("answer");
        QTest::newRow("connecting, yes") << true << int(QMessageBox::Yes);
        QTest::newRow("connecting, cancel") << true << int(QMessageBox::Cancel);
        QTest::newRow("disconnecting, yes") << false << int(QMessageBox::Yes);
    }
    void quitDuringTheRoadAsksThenClosesAfterIt()
    {
        QFETCH(bool, connecting);
        QFETCH(int, answer);
        Window window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.onAutoBindDevicesClicked();
        // B's board does not open: a box tells it after a connection.
        fs.mainDTModel->setDataWithoutControl(cell(window.design.b, 107),
                                              QStringLiteral("9 - PCIe - 1 Mbits/s - 0x00000000"));
        fs.projectModified = false;
        fs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fs));
        if (!connecting) {
            window.click();
            checkState(window, true);
            window.dialogs.records.clear();
        }
        bool servedOnTheRoad = false;
        bool visibleAfterQuit = false;
        QTimer::singleShot(0, &fs, [&] {
            servedOnTheRoad = fs.networkConnection->isBusy();
            window.dialogs.answers << QMessageBox::StandardButton(answer);
            fs.close();
            visibleAfterQuit = fs.isVisible();
        });
        window.click();
        QVERIFY(servedOnTheRoad);
        QVERIFY(visibleAfterQuit);
        QVERIFY(window.dialogs.records.size() >= 1);
        QCOMPARE(window.dialogs.records.at(0).kind, QStringLiteral("ask"));
        QCOMPARE(window.dialogs.records.at(0).title, QStringLiteral("Closing"));
        QCOMPARE(window.dialogs.records.at(0).buttons, QMessageBox::Yes | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            checkState(window, true);
            QVERIFY(fs.isVisible());
            QCOMPARE(window.dialogs.records.size(), 2);  // B's failure, told once
            window.click();
            checkState(window, false);
            return;
        }
        QVERIFY(!fs.isVisible());
        QVERIFY(!fs.networkConnected);
        QCOMPARE(fs.networkConnection->runnerCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(window.dialogs.records.size(), 1);
    }

    // The runners' report that a stop took too long is told.
    void lateStopsAreNamed()
    {
        Window window;
        emit window.fs->networkConnection->stationsNotStopped({QStringLiteral("C")});
        QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("warning")});
        QVERIFY(window.dialogs.records.at(0).text.endsWith(QStringLiteral(": C")));
    }

    // Stations whose start does not end within the connection's bound join
    // the one box of the stations that did not start, each with its board
    // and why. A bound of nothing: no start ends at once, each needs its
    // board's replies.
    void stationsLateAtTheirStartAreNamedInTheOneBox()
    {
        testsupport::SimboardProcess boardOfA, boardOfB;
        QVERIFY(boardOfA.start(1));
        QVERIFY(boardOfB.start(1));
        const BoardFile boards(boardOfA.boardLines(1) + boardOfB.boardLines(1));
        SimBoardsWindowWith<ModalBoxDialogs> window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.onAutoBindDevicesClicked();
        QCOMPARE(fs.getCadriloAttachedList().size(), 2);
        fs.networkConnection->setBounds(0, Bound, 0);
        const QMap<QString, bool> before = tableStates(fs);
        window.click();
        checkUnconnected(fs, before);
        QCOMPARE(fs.networkConnection->runnerCount(), 0);
        QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("ask")});
        const RecordingDialogs::Record box = window.dialogs.records.at(0);
        QCOMPARE(box.title, QStringLiteral("Connection to Network"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.text, QStringLiteral("No station started: the network is not connected."));
        QStringList expected;
        for (const QPersistentModelIndex& station : {window.design.a, window.design.b})
            expected << QLatin1Char('"') + window.name(station) + QStringLiteral("\" on board ") +
                            cell(station, 73).data().toString() + QStringLiteral(" - USB (") +
                            cell(station, 74).data().toString() +
                            QStringLiteral("): it did not finish its start in time (its board or its station file "
                                           "took longer than the connection waits) and was stopped.");
        QStringList lines = box.informativeText.split(QLatin1Char('\n'));
        lines.sort();  // in the design model's order, which the test does not fix
        QCOMPARE(lines, expected);
        QCoreApplication::processEvents();
        QCOMPARE(window.dialogs.records.size(), 1);  // the late runners told nothing of their own
    }

    // A click served while the road waits does nothing.
    void secondClickDuringTheRoadDoesNothing()
    {
        Window window;
        window.twoStations();
        window.fs->onAutoBindDevicesClicked();
        int clicks = 0;
        QTimer::singleShot(0, window.fs.get(), [&window, &clicks] {
            ++clicks;
            window.click();
            window.fs->ui->buildButton->click();
            window.fs->ui->actionUnbindAllDevices->trigger();
        });
        window.click();
        QCOMPARE(clicks, 1);
        checkState(window, true);
        QCOMPARE(window.fs->networkConnection->runnerCount(), 2);
        QCOMPARE(window.fs->getCadriloAttachedList().size(), 2);
        QVERIFY(window.dialogs.records.isEmpty());
        window.click();
        checkState(window, false);
    }

    // While the road waits for its stations, nothing changes the design the
    // runners hold: its commands and views are disabled, and the commands,
    // triggered anyway, do nothing.
    void designCommandsWaitForTheRoad()
    {
        Window window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.onAutoBindDevicesClicked();
        const QString saved = window.dir.path() + QStringLiteral("/saved.tovren");
        QVERIFY(fs.tovrenFile->save(saved));
        bool servedOnTheRoad = false;
        QStringList enabledOnTheRoad;
        QTimer::singleShot(0, &fs, [&] {
            servedOnTheRoad = fs.networkConnection->isBusy();
            for (const char* name : {"actionNewProject", "actionOpenProject", "actionCloseProject", "actionSave",
                                     "actionSaveAs", "actionUndo", "menuOpenRecent", "mainDTView", "itemsDLView"})
                if (enabled(fs, name))
                    enabledOnTheRoad << QLatin1String(name);
            window.dialogs.answers << QMessageBox::No << QMessageBox::No;
            window.dialogs.paths << saved;
            fs.ui->actionNewProject->trigger();
            fs.ui->actionCloseProject->trigger();
            fs.ui->actionOpenProject->trigger();
            fs.onTovrenFileDropped(saved);
        });
        window.click();
        QVERIFY(servedOnTheRoad);
        QCOMPARE(enabledOnTheRoad, QStringList());
        checkState(window, true);
        QCOMPARE(fs.networkConnection->runnerCount(), 2);
        QCOMPARE(fs.getCadriloAttachedList(), (QList<QModelIndex>{window.design.a, window.design.b}));
        fs.mainDTModel->setData(cell(window.design.levelOut, 95), QStringLiteral("56 78 "));
        QTRY_COMPARE_WITH_TIMEOUT(cell(window.design.levelIn, 95).data().toString(), QStringLiteral("56 78 "), Bound);
        window.click();
        checkState(window, false);
    }

    // With one recent project: Connect, Disconnect, then open another. The
    // entry that the open shows can be chosen, as can every other.
    void recentEntriesAfterAConnectionCanBeChosen()
    {
        Window window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.onAutoBindDevicesClicked();
        const QString first = window.dir.path() + QStringLiteral("/first.tovren");
        const QString second = window.dir.path() + QStringLiteral("/second.tovren");
        QVERIFY(fs.tovrenFile->save(first));
        QVERIFY(QFile::copy(first, second));
        SuiteSettings(SuiteSettings::Ferroscope)
            .setValue(QStringLiteral("FS/recentfileslist"), QStringList{first});
        fs.updateRecentFileActions();
        window.click();
        checkState(window, true);
        window.click();
        checkState(window, false);

        window.dialogs.answers << QMessageBox::No;
        window.dialogs.paths << second;
        fs.ui->actionOpenProject->trigger();
        QCOMPARE(fs.currentProjectFile, second);
        QVERIFY(fs.ui->menuOpenRecent->isEnabled());
        for (int i = 0; i < 2; ++i) {
            QVERIFY(fs.recentFileActions.at(i)->isVisible());
            QVERIFY2(fs.recentFileActions.at(i)->isEnabled(), qPrintable(fs.recentFileActions.at(i)->text()));
        }
        fs.recentFileActions.at(1)->trigger();
        QCOMPARE(fs.currentProjectFile, first);
    }

    // A new project leaves no station of the old one in the overview.
    void newProjectEmptiesTheOverview()
    {
        Window window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.onAutoBindDevicesClicked();
        QCOMPARE(window.comboTexts(fs.ui->overviewStation), (QStringList{window.name(window.design.a), window.name(window.design.b)}));
        QVERIFY(fs.ui->overviewDeviceType->text() != QStringLiteral("-"));
        window.dialogs.answers << QMessageBox::No;
        fs.ui->actionNewProject->trigger();
        QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 1);
        QCOMPARE(window.comboTexts(fs.ui->overviewStation), QStringList());
        QCOMPARE(window.comboTexts(fs.stationsTBComboBox), QStringList());
        QCOMPARE(fs.ui->overviewDeviceType->text(), QStringLiteral("-"));
        QCOMPARE(fs.ui->overviewProductNumber->text(), QStringLiteral("-"));
    }

    // The build command into a directory chosen by the user.
    void stationFileBuild()
    {
        Window window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.updateBuildXMLButton();
        QVERIFY(fs.ui->buildButton->isEnabled());
        QTemporaryDir target;
        const QString station1 = target.path() + QStringLiteral("/Station1.xml");

        // Cancelled in the chooser: nothing touched.
        fs.ui->buildButton->click();
        QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("directory")});
        QVERIFY(!QFile::exists(station1));
        QVERIFY(fs.ui->buildButton->isEnabled());

        // No ".xml" file there: no question.
        window.dialogs.records.clear();
        window.dialogs.paths = QStringList{target.path()};
        fs.ui->actionBuildStationsConf->trigger();
        QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("directory")});
        QVERIFY(QFile::exists(station1));

        // Files there, No: all kept, nothing written.
        const QString other = target.path() + QStringLiteral("/other.xml");
        QVERIFY(QFile(other).open(QIODevice::WriteOnly));
        QVERIFY(QFile::remove(station1));
        window.dialogs.records.clear();
        window.dialogs.answers = {QMessageBox::No};
        QVERIFY(!fs.buildAndSaveStationFiles(target.path(), true));
        QCOMPARE(window.dialogs.records.size(), 1);
        const auto& box = window.dialogs.records.at(0);
        QCOMPARE(box.title, QStringLiteral("Cleaning"));
        QCOMPARE(box.text, QStringLiteral("This action will delete all the previous XML files in:\n") + target.path() +
                               QStringLiteral(" ."));
        QCOMPARE(box.informativeText, QStringLiteral("Do you want to continue ?"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.defaultButton, QMessageBox::Yes);
        QVERIFY(QFile::exists(other));
        QVERIFY(!QFile::exists(station1));
        QVERIFY(fs.ui->buildButton->isEnabled());

        // Yes: every ".xml" file goes, the new ones are written.
        window.dialogs.answers = {QMessageBox::Yes};
        QVERIFY(fs.buildAndSaveStationFiles(target.path(), true));
        QVERIFY(!QFile::exists(other));
        QVERIFY(QFile::exists(station1));

        // A design emptied of its stations: the four controls go off at the
        // next refresh, and nothing is written.
        Window empty;
        empty.twoStations();
        empty.fs->updateBuildXMLButton();
        QVERIFY(enabled(*empty.fs, "actionAutoBindDevices"));
        const QModelIndex segment = empty.design.a.parent();
        QVERIFY(empty.fs->mainDTModel->removeRows(segment.row(), 1, segment.parent()));
        QVERIFY(!empty.design.a.isValid() && !empty.design.b.isValid());
        empty.fs->updateBuildXMLButton();
        for (const char* name : {"buildButton", "actionBuildStationsConf", "actionAutoBindDevices",
                                 "actionUnbindAllDevices"})
            QVERIFY2(!enabled(*empty.fs, name), name);
        QVERIFY(!empty.fs->buildAndSaveStationFiles(target.path(), true));
        QVERIFY(empty.dialogs.records.isEmpty());
    }

    // Files refused for what the design holds, in a folder that takes files:
    // the box gives the reason, not the folder alone.
    void refusedStationFilesAreToldWithTheirReason()
    {
        Window window;
        FS& fs = *window.fs;
        window.twoStations();
        const QModelIndex table = fs.mainDTModel->index(0, 0, fs.mainDTModel->index(0, 0, window.design.a));
        QVERIFY(fs.mainDTModel->setDataWithoutControl(cell(fs.mainDTModel->index(0, 0, table), 23), "JUMP"));
        QTemporaryDir target;
        QVERIFY(!fs.buildAndSaveStationFiles(target.path(), true));
        QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("warning")});
        QCOMPARE(window.dialogs.records.at(0).text,
                 QStringLiteral("The station files were not written in:\n") + target.path() +
                     QStringLiteral("\n\nStation1.xml is not written: \"JUMP\" in ") + table.data().toString() +
                     QStringLiteral(" is not an instruction of the bus arbiter."));
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList());
    }

    void queriesOfTheWindow()
    {
        Window window;
        FS& fs = *window.fs;
        QCOMPARE(int(fs.getControlCode(QStringLiteral("RP_FIN"))), 0x40);
        QCOMPARE(int(fs.getControlCode(QStringLiteral("NOT_A_FRAME"))), 0);
        QCOMPARE(fs.getControlColor(0x00), QColor(239, 58, 63, 100));
        // RP_FIN's colour: the default, then the one picked on the capture
        // parameters page.
        QCOMPARE(fs.getControlColor(0x40), QColor(100, 35, 100, 100));
        window.dialogs.colours = {QColor(12, 34, 56)};
        fs.ui->rpFinColor->click();
        QCOMPARE(fs.getControlColor(0x40), QColor(12, 34, 56));
        QCOMPARE(fs.getFileConfigurationSavePath(), window.dir.path());

        DesignBuilder build(*fs.mainDTModel);
        const QPersistentModelIndex segment = build.segment(build.network(), 0);
        const QPersistentModelIndex station = build.station(segment, 12);
        const QPersistentModelIndex output = build.outputVariable(station, QStringLiteral("0x0101"));
        const QPersistentModelIndex sent =
            build.message(output, true, 0, QStringLiteral("0x0101"), 0, QStringLiteral("0x0102"));
        const struct {
            QPersistentModelIndex item;
            bool ok;
            int address;
        } rows[] = {{station, false, 0}, {segment, false, 0}, {output, true, 12}, {sent, true, 12}};
        for (const auto& row : rows) {
            fs.ui->mainDTView->setCurrentIndex(fs.mainDTProxyModel->mapFromSource(row.item));
            bool ok = !row.ok;
            QCOMPARE(int(fs.getMainDTCurrentStationAddress(&ok)), row.address);
            QCOMPARE(ok, row.ok);
        }

        // A Ctrl press, then another window takes the focus.
        fs.show();
        QTest::keyPress(&fs, Qt::Key_Control);
        QVERIFY(fs.isCtrlPressed());
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&fs, &deactivate);
        QVERIFY(!fs.isCtrlPressed());
    }

    // A's board (served by a simboard of its own) goes while connected, B's
    // stays: one box names A and its board, the header and A's overview
    // show the loss, and neither A's end of run nor the disconnection adds
    // a box. Once the board is back, a new connection works.
    void lostBoardIsToldOnceAndShown()
    {
        testsupport::SimboardProcess boardOfA, boardOfB;
        QVERIFY(boardOfA.start(1));
        QVERIFY(boardOfB.start(1));
        const uint16_t portOfA = boardOfA.ports[0];
        const BoardFile boards(boardOfA.boardLines(1) + boardOfB.boardLines(1));
        SimBoardsWindowWith<ModalBoxDialogs> window;
        FS& fs = *window.fs;
        window.twoStations();
        const QPersistentModelIndex a = window.design.a;
        fs.onAutoBindDevicesClicked();
        QCOMPARE(fs.getCadriloAttachedList(), (QList<QModelIndex>{a, window.design.b}));
        QCOMPARE(cell(a, 73).data().toString(), QStringLiteral("0"));  // the first board listed
        window.click();
        checkState(window, true);
        const auto channel1OfA = [&a] { return cell(a, 80).data(); };
        QTRY_COMPARE_WITH_TIMEOUT(channel1OfA(), QVariant(true), Bound);

        // The box stays open until A's runner has ended its run (it clears
        // its channel cells last), so all it tells is served meanwhile.
        window.dialogs.closeWhen = [&] { return channel1OfA() == QVariant(false); };
        boardOfA.kill_now();
        QTRY_COMPARE_WITH_TIMEOUT(window.dialogs.records.size(), 1, Bound);
        QVERIFY(window.dialogs.closedInTime);
        const RecordingDialogs::Record box = window.dialogs.records.at(0);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.contains(QLatin1Char('"') + window.name(a) + QLatin1Char('"')), qPrintable(box.text));
        const QString board = cell(a, 73).data().toString() + QStringLiteral(" - ") + cell(a, 72).data().toString();
        QVERIFY2(box.text.contains(board), qPrintable(box.text + QStringLiteral(" / ") + board));
        // The card library's text of the failure, as detail: its coded text,
        // or the sentence for a last request that got no answer (the board
        // died while a request was out, which a loaded machine makes likely).
        QVERIFY2(box.informativeText.contains(QStringLiteral("0x3010")) ||
                     box.informativeText == QStringLiteral("The USB device did not respond to the last request."),
                 qPrintable(box.informativeText));
        QVERIFY(!box.text.contains(box.informativeText));

        QVERIFY(fs.networkConnected);
        QCOMPARE(fs.networkStatus->text(), QStringLiteral("Link lost"));
        QCOMPARE(fs.ui->overviewNetworkStatusText->text(), QStringLiteral("Link lost"));
        QVERIFY(fs.networkStatus->toolTip().contains(window.name(a)));
        QVERIFY(!fs.networkStatus->toolTip().contains(window.name(window.design.b)));
        // A is the overview's station through the loss, then again after B.
        QCOMPARE(fs.ui->overviewStation->currentText(), window.name(a));
        for (const QString& station : {window.name(a), window.name(window.design.b), window.name(a)}) {
            fs.ui->overviewStation->setCurrentText(station);
            const bool lost = station == window.name(a);
            QCOMPARE(fs.ui->overviewChannel1StatusText->text() == QStringLiteral("Link lost"), lost);
            QCOMPARE(fs.ui->overviewBusArbiterStatusText->text() == QStringLiteral("Link lost"), lost);
        }

        window.click();
        checkState(window, false);
        QCOMPARE(fs.networkConnection->runnerCount(), 0);
        QCOMPARE(window.dialogs.records.size(), 1);

        testsupport::SimboardProcess boardBack;
        QVERIFY(boardBack.start(1, 1, {portOfA}));
        window.click();
        checkState(window, true);
        QTRY_COMPARE_WITH_TIMEOUT(channel1OfA(), QVariant(true), Bound);
        window.click();
        checkState(window, false);
        QCOMPARE(window.dialogs.records.size(), 1);
    }

    // Both boards of one simboard go at once: one box, and the header names
    // both stations.
    void boardsGoneTogetherGiveOneBox()
    {
        testsupport::SimboardProcess simboard;
        QVERIFY(simboard.start(2));
        const BoardFile boards(simboard.boardLines(2));
        SimBoardsWindowWith<ModalBoxDialogs> window;
        FS& fs = *window.fs;
        window.twoStations();
        const QList<QPersistentModelIndex> stations{window.design.a, window.design.b};
        fs.onAutoBindDevicesClicked();
        window.click();
        checkState(window, true);
        const auto channelsUp = [&stations](bool up) {
            for (const QPersistentModelIndex& station : stations)
                if (cell(station, 80).data() != QVariant(up))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(channelsUp(true), Bound);

        window.dialogs.closeWhen = [&] { return channelsUp(false); };
        simboard.kill_now();
        QTRY_VERIFY_WITH_TIMEOUT(!window.dialogs.records.isEmpty() && channelsUp(false), Bound);
        QVERIFY(window.dialogs.closedInTime);
        QCOMPARE(window.dialogs.kinds().count(QStringLiteral("ask")), 1);
        QCOMPARE(fs.networkStatus->text(), QStringLiteral("Link lost"));
        // The box names both, each with its board, as it was last told.
        const QString told = lastTold(window.dialogs, QStringLiteral("Link to a board lost"));
        QVERIFY2(told.startsWith(QStringLiteral("2 stations lost the link to their boards:")), qPrintable(told));
        for (const QPersistentModelIndex& station : stations) {
            QVERIFY(fs.networkStatus->toolTip().contains(window.name(station)));
            const QString board = cell(station, 73).data().toString() + QStringLiteral(" - ") +
                                  cell(station, 72).data().toString();
            QVERIFY2(told.contains(QLatin1Char('"') + window.name(station) + QStringLiteral("\" on board ") + board),
                     qPrintable(told));
        }
        window.click();
        checkState(window, false);
        QCOMPARE(window.dialogs.kinds().count(QStringLiteral("ask")), 1);
    }

    // Four stations on the four boards of two simboards, Qt's own box: the
    // boards go, the losses reach the window one by one while the box is
    // open, and the box shows all four when it is closed.
    void fourBoardsLostAreNamedInTheOpenBox()
    {
        testsupport::SimboardProcess first, second;
        QVERIFY(first.start(2));
        QVERIFY(second.start(2));
        const BoardFile boards(first.boardLines(2) + second.boardLines(2));
        SimBoardsWindowWith<StandardBoxDialogs> window;
        FS& fs = *window.fs;
        window.twoStations();
        DesignBuilder build(*fs.mainDTModel);
        const QModelIndex segment = window.design.a.parent();
        QList<QPersistentModelIndex> stations{window.design.a, window.design.b};
        for (int address : {3, 4}) {
            stations << build.station(segment, address);
            build.inputVariable(stations.last(), QStringLiteral("0x0101"));
        }
        fs.onAutoBindDevicesClicked();
        QCOMPARE(fs.getCadriloAttachedList().size(), 4);
        const auto channelsUp = [&stations](bool up) {
            for (const QPersistentModelIndex& station : stations)
                if (cell(station, 80).data() != QVariant(up))
                    return false;
            return true;
        };
        BoxCloser closer;
        closer.closeWhen = [] { return true; };  // whatever shows before the losses
        window.click();
        checkState(window, true);
        QTRY_VERIFY_WITH_TIMEOUT(channelsUp(true), Bound);
        QVERIFY(window.dialogs.records.isEmpty());

        // Every runner has told its loss once its channel cells are down.
        closer.closeWhen = [&] { return channelsUp(false); };
        first.kill_now();
        second.kill_now();
        QTRY_COMPARE_WITH_TIMEOUT(closer.closedTexts.size(), 1, Bound);
        QCOMPARE(window.dialogs.kinds().count(QStringLiteral("ask")), 1);
        const QString shown = closer.closedTexts.first();
        QVERIFY2(shown.startsWith(QStringLiteral("4 stations lost the link to their boards:")), qPrintable(shown));
        for (const QPersistentModelIndex& station : stations)
            QVERIFY2(shown.contains(QLatin1Char('"') + window.name(station) + QStringLiteral("\" on board ")),
                     qPrintable(shown));
        window.click();
        checkState(window, false);
        QCOMPARE(window.dialogs.kinds().count(QStringLiteral("ask")), 1);
        QCOMPARE(closer.closedTexts.size(), 1);
    }

    // As a new user makes a design: File > New, the items dropped with
    // their defaults, two variables of A scanned and consumed by B, Connect
    // on simulated boards. The first variable of the design gets an
    // identifier the bus serves, and every variable arrives.
    void aNewDesignMadeTheDefaultWayCarriesEveryVariable()
    {
        Window window;
        FS& fs = *window.fs;
        MainDTModel& model = *fs.mainDTModel;
        fs.ui->actionNewProject->trigger();
        const QPersistentModelIndex network = model.index(0, 0);
        QVERIFY(dropItem(model, QStringLiteral("Segment"), network));
        const QPersistentModelIndex segment = model.index(0, 0, network);
        QVERIFY(dropItem(model, QStringLiteral("Station"), segment));
        QVERIFY(dropItem(model, QStringLiteral("Station"), segment));
        const QPersistentModelIndex a = model.index(0, 0, segment);
        const QPersistentModelIndex b = model.index(1, 0, segment);
        QVERIFY(dropItem(model, QStringLiteral("Variable"), a));
        QVERIFY(dropItem(model, QStringLiteral("Variable"), a));
        const QList<QPersistentModelIndex> produced{model.index(0, 0, a), model.index(1, 0, a)};
        QCOMPARE(cell(produced.at(0), 32).data().toString(), QStringLiteral("0x0001"));
        QCOMPARE(cell(produced.at(1), 32).data().toString(), QStringLiteral("0x0002"));
        QList<QPersistentModelIndex> consumed;
        for (const QPersistentModelIndex& producer : produced) {
            QVERIFY(dropItem(model, QStringLiteral("Variable"), b));
            consumed << model.index(model.rowCount(b) - 1, 0, b);
            QVERIFY(model.setData(cell(consumed.last(), 31), QStringLiteral("IN")));
            model.setData(cell(consumed.last(), 44), cell(producer, 32).data());
            QCOMPARE(cell(consumed.last(), 44).data(), cell(producer, 32).data());
        }
        QVERIFY(dropItem(model, QStringLiteral("Arbiter"), a));
        const QPersistentModelIndex arbiter = model.getArbiter(a);
        QVERIFY(arbiter.isValid());
        QVERIFY(dropItem(model, QStringLiteral("Scan Table"), arbiter));
        const QPersistentModelIndex table = model.index(0, 0, arbiter);
        for (const QPersistentModelIndex& producer : produced) {
            QVERIFY(dropItem(model, QStringLiteral("Instruction"), table));
            const QModelIndex instruction = model.index(model.rowCount(table) - 1, 0, table);
            QVERIFY(model.setData(cell(instruction, 23), QStringLiteral("SEND_ID_DAT")));
            model.setData(cell(instruction, 24), cell(producer, 32).data());
            QCOMPARE(cell(instruction, 24).data(), cell(producer, 32).data());
        }
        QVERIFY(dropItem(model, QStringLiteral("Instruction"), table));  // NEXT_MACRO

        fs.onAutoBindDevicesClicked();
        QCOMPARE(fs.getCadriloAttachedList().size(), 2);
        window.click();
        checkState(window, true);
        QVERIFY2(window.dialogs.records.isEmpty(), qPrintable(window.dialogs.records.value(0).informativeText));
        for (int i = 0; i < produced.size(); ++i) {
            const int length = cell(produced.at(i), 34).data().toInt();
            QVERIFY(length > 0);
            const QString value = QStringLiteral("%1 ").arg(0x21 + i, 2, 16, QLatin1Char('0')).repeated(length);
            fs.mainDTModel->setData(cell(produced.at(i), 95), value);
            QTRY_COMPARE_WITH_TIMEOUT(cell(consumed.at(i), 95).data().toString(), value, Bound);
        }
        window.click();
        checkState(window, false);
    }

    // A design that holds identifier 0x0000 (a project of an earlier
    // version, as it opens): Connect says which variable, and starts none.
    void identifierZeroIsToldByConnect()
    {
        Window window;
        FS& fs = *window.fs;
        window.twoStations();
        MainDTModel& model = *fs.mainDTModel;
        model.setDataWithoutControl(cell(window.design.levelOut, 32), QStringLiteral("0x0000"));
        model.setDataWithoutControl(cell(window.design.levelOut, 0), QStringLiteral("ID (0x0000)"));
        model.setDataWithoutControl(cell(window.design.levelIn, 44), QStringLiteral("0x0000"));
        fs.onAutoBindDevicesClicked();
        const QMap<QString, bool> before = tableStates(fs);
        window.click();
        checkUnconnected(fs, before);
        QCOMPARE(fs.networkConnection->runnerCount(), 0);
        QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("warning")});
        const QString text = window.dialogs.records.at(0).text;
        // The stations are built last first: B's consumer is named.
        const QString named = QStringLiteral("The station file of \"%1\" is not written: Input Variable \"%2\", Var. "
                                             "In. ID: identifier 0x0000 is reserved by the bus controller")
                                  .arg(window.name(window.design.b), cell(window.design.levelIn, 0).data().toString());
        QVERIFY2(text.contains(named), qPrintable(text + QStringLiteral(" / ") + named));
    }
};

int main(int argc, char** argv)
{
    // Settings, data folders and boards of the test only.
    return runInWindowTestHome<TestFSConnection>(argc, argv,
                                              "sim serial=CONN-A speed=1 bus=fsconn\nsim serial=CONN-B speed=1 bus=fsconn\n");
}

#include "tst_fsconnection.moc"

// The window's board lists and bindings on two simulated boards of one bus:
// the free local watcher boards, the station combo boxes after each binding
// change, a new working directory that unbinds every station, and what stays
// as it is while the network runs (bindings, their editor, the defaults).
#include "simboardswindow.h"
#include "fipbusarbitratordevice.h"
#include "networkconnection.h"
#include "windowtesthome.h"

#include "Ftd2xxDouble.h"
#include "HLInterface.h"
#include "suitesettings.h"

#include <QAbstractItemDelegate>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <functional>

namespace {

const QString kUnbound = QStringLiteral("<Bind a device>");
const char* const kStoredAddressKey = "FS/orvigil/parameters/lineedit/ovipaddress";

QStringList bindings(const SimBoardsWindow& window)
{
    return {cell(window.design.a, 107).data().toString(), cell(window.design.b, 107).data().toString()};
}

// The binding editor the design tree would open on a station.
std::unique_ptr<QWidget> bindingEditor(SimBoardsWindow& window, const QModelIndex& station, QWidget* parent)
{
    const QModelIndex shown = window.fs->mainDTProxyModel->mapFromSource(cell(station, 107));
    return std::unique_ptr<QWidget>(
        window.fs->ui->mainDTView->itemDelegate()->createEditor(parent, QStyleOptionViewItem(), shown));
}

}  // namespace

class TestFSBoards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FipBusArbitratorDevice::registerMetaTypes(); }

    // Ports of the card library's list: only the free FTDI ports named
    // exactly "Orvigil USB", keyed from 0 in list order.
    void watcherListHoldsTheFreeWatcherPorts()
    {
        SimBoardsWindow window;
        struct Port {
            const char* serial;
            const char* name;
            bool opened;
        };
        const Port ports[] = {
            {"OV000001", "Orvigil USB", false}, {"OV000002", "Orvigil USB", true},
            {"OV000003", "Other board", false}, {"OV000004", "orvigil usb", false},
            {"OV000005", "Orvigil USB 2", false}, {"OV000006", "Orvigil USB", false},
        };
        for (const Port& port : ports) {
            ftd2xx_double::DeviceEntry entry;
            entry.serial_number = port.serial;
            entry.description = port.name;
            entry.flags = port.opened ? uint32_t(FT_FLAGS_OPENED) : 0u;
            ftd2xx_double::add_device(entry);
        }
        const QMap<quint8, stComInfo> watchers = window.fs->updateOrvigilList();
        ftd2xx_double::reset();
        QCOMPARE(watchers.keys(), (QList<quint8>{0, 1}));
        QCOMPARE(QString::fromLatin1(watchers.value(0).SerialNumber), QStringLiteral("OV000001"));
        QCOMPARE(watchers.value(0).Index, 0u);
        QCOMPARE(QString::fromLatin1(watchers.value(1).SerialNumber), QStringLiteral("OV000006"));
        QCOMPARE(watchers.value(1).Index, 5u);
        QVERIFY(window.fs->updateOrvigilList().isEmpty());
    }

    // After every binding change the two station combo boxes hold the bound
    // stations, in design order, the first one current.
    void stationCombosFollowEveryBindingChange()
    {
        SimBoardsWindow window;
        FS& fs = *window.fs;
        window.twoStations();
        const QString a = window.name(window.design.a);
        const QString b = window.name(window.design.b);
        const struct {
            const char* change;
            std::function<void()> make;
            QStringList expected;
        } steps[] = {
            {"auto-bind", [&fs] { fs.ui->actionAutoBindDevices->trigger(); }, {a, b}},
            {"A unbound in the design",
             [&] { fs.mainDTModel->setData(cell(window.design.a, 107), kUnbound); }, {b}},
            {"unbind all", [&fs] { fs.ui->actionUnbindAllDevices->trigger(); }, {}},
            {"auto-bind again", [&fs] { fs.onAutoBindDevicesClicked(); }, {a, b}},
        };
        for (const auto& step : steps) {
            step.make();
            QVERIFY2(window.comboTexts(fs.ui->overviewStation) == step.expected, step.change);
            QVERIFY2(window.comboTexts(fs.stationsTBComboBox) == step.expected, step.change);
            const int current = step.expected.isEmpty() ? -1 : 0;
            QVERIFY2(fs.ui->overviewStation->currentIndex() == current, step.change);
            QVERIFY2(fs.stationsTBComboBox->currentIndex() == current, step.change);
        }
    }

    // A new working directory, picked or typed, unbinds every station and
    // frees the boards; a cancelled pick keeps the bindings.
    void newWorkingDirectoryUnbindsEveryStation_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("unbinds");
        QTest::newRow("picked") << "picked" << true;
        QTest::newRow("typed") << "typed" << true;
        QTest::newRow("pick cancelled") << "cancelled" << false;
    }
    void newWorkingDirectoryUnbindsEveryStation()
    {
        QFETCH(QString, how);
        QFETCH(bool, unbinds);
        SimBoardsWindow window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.onAutoBindDevicesClicked();
        QCOMPARE(fs.getCadriloAttachedList().size(), 2);
        QTemporaryDir other;
        if (how == QLatin1String("typed")) {
            fs.ui->savePath->setText(other.path());
        } else {
            if (how == QLatin1String("picked"))
                window.dialogs.paths = QStringList{other.path()};
            fs.ui->savePathButton->click();
        }
        const QStringList now = bindings(window);
        if (unbinds) {
            QCOMPARE(now, (QStringList{kUnbound, kUnbound}));
            QVERIFY(fs.getCadriloAttachedList().isEmpty());
            QVERIFY(fs.networkConnection->boundStations().isEmpty());
            QCOMPARE(fs.getCadriloNotAttachedList().size(), 2);
            QCOMPARE(fs.ui->overviewStation->count(), 0);
        } else {
            QVERIFY(!now.contains(kUnbound));
            QCOMPARE(fs.getCadriloAttachedList().size(), 2);
            QCOMPARE(fs.ui->savePath->text(), window.dir.path());
        }
    }

    // Connected, and during the road: the bind commands and the binding
    // editor change nothing; disconnected, the editor opens again.
    void bindingsStayWhileConnected()
    {
        SimBoardsWindow window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.onAutoBindDevicesClicked();
        const QStringList bound = bindings(window);
        QWidget parent;
        bool lockedOnTheRoad = false;
        bool editorOnTheRoad = true;
        QTimer::singleShot(0, &fs, [&] {
            lockedOnTheRoad = fs.bindingsLocked();
            editorOnTheRoad = bindingEditor(window, window.design.a, &parent) != nullptr;
        });
        window.click();
        QVERIFY(fs.networkConnected);
        QVERIFY(lockedOnTheRoad);
        QVERIFY(!editorOnTheRoad);

        QVERIFY(!bindingEditor(window, window.design.b, &parent));
        fs.onUnbindAllDevicesClicked();
        fs.onAutoBindDevicesClicked();
        fs.ui->actionUnbindAllDevices->trigger();
        QCOMPARE(bindings(window), bound);
        QCOMPARE(fs.networkConnection->runnerCount(), 2);

        window.click();
        QVERIFY(!fs.networkConnected);
        QVERIFY(!fs.bindingsLocked());
        QVERIFY(bindingEditor(window, window.design.b, &parent) != nullptr);
        QVERIFY(window.dialogs.records.isEmpty());
    }

    // Restoring the defaults would unbind every station through the working
    // directory: refused while connected, done once disconnected.
    void restoreOfTheDefaultsIsRefusedWhileConnected()
    {
        SuiteSettings(SuiteSettings::Ferroscope).setValue(kStoredAddressKey, "10.0.0.9");
        SimBoardsWindow window;
        FS& fs = *window.fs;
        window.twoStations();
        fs.onAutoBindDevicesClicked();
        window.click();
        QVERIFY(fs.networkConnected);

        fs.ui->restoreButton->click();
        QVERIFY(!fs.settingsRestored);
        QVERIFY(fs.statusBarTextLabel->text().contains(QStringLiteral("cannot be restored")));
        QCOMPARE(SuiteSettings(SuiteSettings::Ferroscope).value(kStoredAddressKey).toString(),
                 QStringLiteral("10.0.0.9"));
        QCOMPARE(fs.ui->savePath->text(), window.dir.path());
        QCOMPARE(fs.getCadriloAttachedList().size(), 2);
        QVERIFY(window.dialogs.records.isEmpty());

        window.click();
        QVERIFY(!fs.networkConnected);
        fs.ui->restoreButton->click();
        QVERIFY(fs.settingsRestored);
        QVERIFY(fs.ui->savePath->text() != window.dir.path());
        QVERIFY(fs.getCadriloAttachedList().isEmpty());
        QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("ask")});
    }
};

int main(int argc, char** argv)
{
    // Settings, data folders and boards of the test only.
    return runInWindowTestHome<TestFSBoards>(argc, argv,
                                              "sim serial=BRD-A speed=1 bus=fsboards\nsim serial=BRD-B speed=1 bus=fsboards\n");
}

#include "tst_fsboards.moc"

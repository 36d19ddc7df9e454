// The watcher selection dialog against simulated watcher boards: each board
// is a device of the D2XX double whose far end is the simulated card in
// watcher mode, so the dialog lists, connects and reads them through the card
// library as it would real USB boards.
#include <cstring>
#include <memory>
#include <vector>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "Ftd2xxDouble.h"
#include "HLInterface.h"
#include "SimCard.h"
#include "SimWatcher.h"
#include "ovselectiondialog.h"
#include "watcherboardinfo.h"
#include "watcherports.h"
#include "watcherportshost.h"

namespace {

const int kBound = 10000; // ms: generous bound of every wait
// Control code of the requests that speedReads counts; the tests treat each such request as one
// read of the board's speed register.
const uint8_t kCtlReadById = 0x11;
// Description the board gets on the D2XX double; freeWatcherPortsOfAList shows that only this
// exact text makes a port a watcher.
const char* const kWatcherName = "Orvigil USB";

// A simulated board on the D2XX double; a watcher when given a speed code.
struct Board {
    // Simulated card whose listening port is attached to the board's D2XX device, so library
    // traffic to that device reaches it and is recorded in its requests.
    simcard::SimCard sim;
    // Left empty for a negative speed code, which gives a listed board that is not in watcher
    // mode.
    std::unique_ptr<simcard::SimWatcher> watcher;

    // The card must be listening before its port is attached, and a failed start aborts the whole
    // run with qFatal. Each Board adds one device to the double, which init and cleanup reset.
    Board(const std::string& serialNumber, int speedCode, const char* name = kWatcherName)
    {
        if (!sim.start(0))
            qFatal("the simulated card cannot listen");
        if (speedCode >= 0)
            watcher.reset(new simcard::SimWatcher(sim, static_cast<uint8_t>(speedCode)));
        ftd2xx_double::DeviceEntry entry;
        entry.serial_number = serialNumber;
        entry.description = name;
        ftd2xx_double::attach_card(ftd2xx_double::add_device(entry), sim.port());
    }

    // Counts the card's recorded requests that carry the read control code, so a test can tell how
    // often the dialog read this board; the sum covers every request since the card started.
    int speedReads()
    {
        int reads = 0;
        for (const simcard::RequestRecord& request : sim.requests())
            reads += request.ctl == kCtlReadById ? 1 : 0;
        return reads;
    }
};

// The main window's part: the free watcher boards of the card library's port list.
class FakeHost : public WatcherPortsHost
{
public:
    // Asks the card library for its port list in a buffer of HL_COM_INFO_LIST_MAX records, then
    // keeps the free watcher boards keyed from 0, using the same WatcherPorts::freeWatchers that
    // freeWatcherPortsOfAList checks.
    QMap<quint8, stComInfo> updateOrvigilList() override
    {
        std::vector<stComInfo> list(HL_COM_INFO_LIST_MAX);
        uint8_t count = 0;
        HLGetComInfoList(list.data(), &count);
        return WatcherPorts::freeWatchers(list.data(), count);
    }
};

// Answers the next modal dialog from the event loop: picks a combo entry,
// then presses OK or Cancel. Counts the dialogs it saw.
class ModalAnswer : public QObject
{
public:
    // The timer starts here, so the answer must exist before the call that opens the modal dialog;
    // its 10 ms ticks then run inside that dialog's own event loop.
    ModalAnswer(int comboIndex, QDialogButtonBox::StandardButton button)
        : m_comboIndex(comboIndex), m_button(button)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswer::answer);
        m_timer.start();
    }
    // Stays 0 when the code answers without opening a dialog.
    int dialogsSeen = 0;
    // Read after the combo change, so it holds the speed of the board finally chosen.
    QString speedShown;

private:
    void answer()
    {
        // Until the dialog is shown there is no active modal widget, and the tick does nothing.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return;
        // A dialog that outlives its answer is rejected, so no test waits forever.
        if (dialogsSeen++ > 0) {
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        // A negative index keeps the dialog's own first choice.
        if (m_comboIndex >= 0)
            modal->findChild<QComboBox*>(QStringLiteral("device_choice"))->setCurrentIndex(m_comboIndex);
        speedShown = modal->findChild<QLabel*>(QStringLiteral("fip_speed"))->text();
        // The click closes the dialog, which lets the modal call under test return its result.
        modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(m_button)->click();
    }

    QTimer m_timer;
    int m_comboIndex;
    QDialogButtonBox::StandardButton m_button;
};

// A missing label yields "<missing>" instead of a null dereference, so the comparison fails with a
// message rather than a crash.
QString labelText(const QDialog& dialog, const char* name)
{
    const QLabel* label = dialog.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

class TestOvSelectionDialog : public QObject
{
    Q_OBJECT

private:
    FakeHost m_host;
    QWidget m_window; // stands for the main window, the dialog's parent

private slots:
    // The double is reset around each test, because the tests count on the boards they create
    // being the only devices listed.
    void init() { ftd2xx_double::reset(); }
    void cleanup() { ftd2xx_double::reset(); }

    // A listed board that is not a watcher counts as none: the static call returns -1 with no
    // dialog and no read, and a dialog built by hand shows the empty state with getIndex at 0.
    void withoutBoardTheAnswerIsMinusOneAndNothingIsShown()
    {
        Board other("FT000001", 1, "Another board"); // listed, but not a watcher
        ModalAnswer answer(-1, QDialogButtonBox::Ok);
        QCOMPARE(OvSelectionDialog::getOvSelectionIndex(&m_window, &m_host), -1);
        QCOMPARE(answer.dialogsSeen, 0);
        QCOMPARE(other.speedReads(), 0);

        OvSelectionDialog dialog(&m_window, &m_host);
        QCOMPARE(labelText(dialog, "label_nb_devices"), QStringLiteral("No device detected ..."));
        QVERIFY(!dialog.findChild<QComboBox*>(QStringLiteral("device_choice"))->isEnabled());
        QCOMPARE(labelText(dialog, "device_index"), QStringLiteral("-"));
        QCOMPARE(dialog.getIndex(), 0);
    }

    // The other board comes first in the port list, so the single watcher has port index 1; with
    // one watcher no dialog opens, and exactly one speed read is made.
    void oneBoardIsAnsweredWithoutDialogAfterOneSpeedRead()
    {
        Board other("FT000001", 1, "Another board");
        Board watcher("12AB-C34DE", 2);
        ModalAnswer answer(-1, QDialogButtonBox::Cancel);
        QCOMPARE(OvSelectionDialog::getOvSelectionIndex(&m_window, &m_host), 1); // its port index
        QCOMPARE(answer.dialogsSeen, 0);
        QCOMPARE(watcher.speedReads(), 1);
        // The board was let go again: the dialog can open it once more.
        OvSelectionDialog dialog(&m_window, &m_host);
        QCOMPARE(labelText(dialog, "label_nb_devices"), QStringLiteral("1 detected device"));
        QCOMPARE(labelText(dialog, "fip_speed"), QStringLiteral("2.5 Mbps"));
        QCOMPARE(watcher.speedReads(), 2);
    }

    // Each watcher is read once in all; switching the combo updates the labels without reading the
    // board again.
    void twoBoardsAreListedAndEachShowsItsDetails()
    {
        Board first("12AB-C34DE", 0);
        Board second("9XYZ-K0001", 3);
        OvSelectionDialog dialog(&m_window, &m_host);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Orvigil Selection"));
        QCOMPARE(labelText(dialog, "label_nb_devices"), QStringLiteral("2 detected devices"));
        QComboBox* choice = dialog.findChild<QComboBox*>(QStringLiteral("device_choice"));
        QCOMPARE(choice->count(), 2);
        // Entries are numbered from 1, while device_index shows the 0-based index.
        QCOMPARE(choice->itemText(0), QStringLiteral("Orvigil n° 1"));
        QCOMPARE(choice->itemText(1), QStringLiteral("Orvigil n° 2"));

        QCOMPARE(labelText(dialog, "device_type"), QStringLiteral("USB"));
        QCOMPARE(labelText(dialog, "device_index"), QStringLiteral("0"));
        // Built from serial "12AB-C34DE": the part before the dash, 12AB, then the part after it
        // without its first character, 34DE.
        QCOMPARE(labelText(dialog, "product_number"), QStringLiteral("0x12AB34DE"));
        QCOMPARE(labelText(dialog, "fip_speed"), QStringLiteral("31.25 Kbps"));

        choice->setCurrentIndex(1);
        QCOMPARE(labelText(dialog, "device_index"), QStringLiteral("1"));
        QCOMPARE(labelText(dialog, "product_number"), QStringLiteral("0x9XYZ0001"));
        QCOMPARE(labelText(dialog, "fip_speed"), QStringLiteral("5 Mbps"));
        QCOMPARE(dialog.getIndex(), 1);
        QCOMPARE(first.speedReads(), 1);
        QCOMPARE(second.speedReads(), 1);
    }

    // A non-watcher sits between the two watchers, so combo entry 1 is the board with port index 2
    // and the default entry is port 0; Cancel gives -1 even after a choice.
    void severalBoardsAskTheUser_data()
    {
        QTest::addColumn<int>("comboIndex");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("speedShown");
        QTest::newRow("OK on the second") << 1 << int(QDialogButtonBox::Ok) << 2 << "1 Mbps";
        QTest::newRow("OK on the first") << -1 << int(QDialogButtonBox::Ok) << 0 << "31.25 Kbps";
        QTest::newRow("Cancel") << 1 << int(QDialogButtonBox::Cancel) << -1 << "1 Mbps";
    }

    void severalBoardsAskTheUser()
    {
        QFETCH(int, comboIndex);
        QFETCH(int, button);
        QFETCH(int, expected);
        QFETCH(QString, speedShown);
        Board first("12AB-C34DE", 0);
        Board other("FT000001", 1, "Another board");
        Board second("5555-50000", 1);
        ModalAnswer answer(comboIndex, QDialogButtonBox::StandardButton(button));
        QCOMPARE(OvSelectionDialog::getOvSelectionIndex(&m_window, &m_host), expected);
        // Exactly one dialog, so the answer never had to reject a second.
        QCOMPARE(answer.dialogsSeen, 1);
        QCOMPARE(answer.speedShown, speedShown);
    }

    // The code given to SimWatcher and the label expected; -1 makes a board that is not a watcher,
    // whose speed read fails.
    void theSpeedLabelFollowsTheSpeedRegister_data()
    {
        QTest::addColumn<int>("speedCode");
        QTest::addColumn<QString>("label");
        QTest::newRow("31.25 kbit/s") << 0 << "31.25 Kbps";
        QTest::newRow("1 Mbit/s") << 1 << "1 Mbps";
        QTest::newRow("2.5 Mbit/s") << 2 << "2.5 Mbps";
        QTest::newRow("5 Mbit/s") << 3 << "5 Mbps";
        QTest::newRow("not a watcher: the read fails") << -1 << "-";
    }

    void theSpeedLabelFollowsTheSpeedRegister()
    {
        QFETCH(int, speedCode);
        QFETCH(QString, label);
        Board board("12AB-C34DE", speedCode);
        OvSelectionDialog dialog(&m_window, &m_host);
        QCOMPARE(labelText(dialog, "fip_speed"), label);
        QCOMPARE(labelText(dialog, "device_index"), QStringLiteral("0"));
        QCOMPARE(labelText(dialog, "product_number"), QStringLiteral("0x12AB34DE"));
    }

    // FT_Open fails once, so the board is listed with its index but never opened: no request
    // reaches the card and the speed shows "-".
    void aBoardThatCannotBeOpenedShowsNoSpeed()
    {
        Board board("12AB-C34DE", 1);
        ftd2xx_double::fail_next("FT_Open", FT_DEVICE_NOT_OPENED);
        OvSelectionDialog dialog(&m_window, &m_host);
        QCOMPARE(labelText(dialog, "device_index"), QStringLiteral("0"));
        QCOMPARE(labelText(dialog, "fip_speed"), QStringLiteral("-"));
        QCOMPARE(board.speedReads(), 0);
    }

    // Raw register values: 1 is 31.25 Kbps and 4 is 5 Mbps, while 0 and values above 4 show "-".
    // 0xFB has 3 in its low three bits and reads as 2.5 Mbps.
    void speedRegisterValues_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << 0 << "-";
        QTest::newRow("1") << 1 << "31.25 Kbps";
        QTest::newRow("4") << 4 << "5 Mbps";
        QTest::newRow("5") << 5 << "-";
        QTest::newRow("7") << 7 << "-";
        QTest::newRow("high bits ignored") << 0xFB << "2.5 Mbps";
    }

    void speedRegisterValues()
    {
        QFETCH(int, value);
        QFETCH(QString, label);
        QCOMPARE(WatcherBoardInfo::speedText(static_cast<quint8>(value)), label);
    }

    // A product number needs exactly ten characters, one dash and both parts non-empty.
    // "1-23456789" keeps 1, drops the 2 after the dash and keeps 3456789, giving 0x13456789.
    void productNumberFromTheSerialNumber_data()
    {
        QTest::addColumn<QString>("serialNumber");
        QTest::addColumn<QString>("productNumber");
        QTest::newRow("10 in two parts") << "12AB-C34DE" << "0x12AB34DE";
        QTest::newRow("short first part") << "1-23456789" << "0x13456789";
        QTest::newRow("9 characters") << "12AB-C34D" << "-";
        QTest::newRow("11 characters") << "12AB-C34DEF" << "-";
        QTest::newRow("without -") << "12ABCC34DE" << "-";
        QTest::newRow("empty first part") << "-12ABC34DE" << "-";
        QTest::newRow("empty second part") << "12ABC34DE-" << "-";
        QTest::newRow("three parts") << "12-AB-34DE" << "-";
    }

    void productNumberFromTheSerialNumber()
    {
        QFETCH(QString, serialNumber);
        QFETCH(QString, productNumber);
        QCOMPARE(WatcherBoardInfo::productNumber(serialNumber), productNumber);
    }

    // Which port records are free watcher boards: name exactly "Orvigil
    // USB", FTDI D2XX (type 0), in-use flag other than 1; keys from 0 in
    // list order.
    void freeWatcherPortsOfAList()
    {
        const struct {
            const char* name;
            quint8 type;
            quint8 inUse;
            bool listed;
        } rows[] = {
            {"Orvigil USB", 0, 0, true},  {"Orvigil USB", 0, 1, false}, {"Orvigil USB", 5, 0, false},
            {"Orvigil USB", 4, 0, false}, {"ORVIGIL USB", 0, 0, false}, {"Orvigil USB ", 0, 0, false},
            {"Orvigil", 0, 0, false},     {"Orvigil USB", 0, 2, true},  {"", 0, 0, false},
        };
        std::vector<stComInfo> ports;
        QList<quint32> expected;
        // Index is the row's position plus 10, so the returned records are told apart by Index and
        // never confused with the 0-based keys.
        for (const auto& row : rows) {
            stComInfo port{};
            qstrncpy(port.Name, row.name, sizeof port.Name);
            port.TypeCo = row.type;
            port.IsUsed = row.inUse;
            port.Index = static_cast<quint32>(ports.size()) + 10;
            if (row.listed)
                expected << port.Index;
            ports.push_back(port);
        }
        // A name that fills its field without a terminating zero.
        stComInfo unterminated{};
        // Filled to its last byte with 'O' and no terminating zero; the record must not be listed.
        std::memset(unterminated.Name, 'O', sizeof unterminated.Name);
        ports.push_back(unterminated);

        const QMap<quint8, stComInfo> watchers = WatcherPorts::freeWatchers(ports.data(), int(ports.size()));
        // Of the ten records, only the two rows with in-use 0 and 2 qualify, keyed 0 and 1 in list
        // order.
        QCOMPARE(watchers.keys(), (QList<quint8>{0, 1}));
        QList<quint32> indexes;
        for (const stComInfo& port : watchers)
            indexes << port.Index;
        QCOMPARE(indexes, expected);
        // A count of zero gives an empty map even though the buffer holds records.
        QVERIFY(WatcherPorts::freeWatchers(ports.data(), 0).isEmpty());
    }

    // Equal minimum and maximum sizes fix the dialog at 296 by 242.
    void theFormIsBuiltAsDrawn()
    {
        OvSelectionDialog dialog(&m_window, &m_host);
        QCOMPARE(dialog.minimumSize(), QSize(296, 242));
        QCOMPARE(dialog.maximumSize(), QSize(296, 242));
        QCOMPARE(dialog.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
        const QLabel* icon = dialog.findChild<QLabel*>(QStringLiteral("icon_device_info"));
        QVERIFY(icon != nullptr);
        QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(icon->size(), QSize(40, 40));
        QVERIFY(!dialog.windowIcon().isNull());
        QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("device_choice"))->maximumSize(), QSize(110, 22));
        const QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        for (const char* name : {"label_device_type", "label_device_index", "label_product_number",
                                 "label_fip_speed"})
            QCOMPARE(dialog.findChild<QLabel*>(QLatin1String(name))->maximumSize(), QSize(90, 20));
        QCOMPARE(labelText(dialog, "label_product_number"), QStringLiteral("Product Number"));
        QCOMPARE(labelText(dialog, "label_fip_speed"), QStringLiteral("FIP Speed"));
    }
};

QTEST_MAIN(TestOvSelectionDialog)
#include "tst_ovselectiondialog.moc"

// The watcher trigger box against a simulated watcher board: the board is a
// device of the D2XX double whose far end is the simulated card in watcher
// mode, so Set and Get reach its trigger register (id 4) through the card
// library as they would a USB board, with a temporary card or through the
// running capture's card.
#include "FreePort.h"
#include "BusKern.h"
#include "Ftd2xxDouble.h"
#include "SimCard.h"
#include "SimWatcher.h"
#include "orvigilcard.h"
#include "testwindow.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QUdpSocket>

#include <algorithm>
#include <memory>

namespace {

// Upper bound in milliseconds for every wait on the simulated watcher and for a capture to stop. A
// slow run fails only after this much time, not at the first miss.
const int kBound = 20000;  // ms
const quint8 kTriggerRegister = 4;

// Copies the simulator's bytes into a QByteArray so register contents compare directly with the
// QByteArray rows of the tables. The size is narrowed to int for QByteArray's constructor.
QByteArray qbytes(const simcard::Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// The reverse copy, used to preset the register from a QByteArray row.
simcard::Bytes bytesOf(const QByteArray& bytes)
{
    return simcard::Bytes(bytes.begin(), bytes.end());
}

// One watcher board on the D2XX double, its trigger register preset.
struct Watcher {
    // Declared before watcher, so it is destroyed after it: the watcher is built on this card and
    // must not outlive it.
    simcard::SimCard sim;
    std::unique_ptr<simcard::SimWatcher> watcher;

    // The steps run in a fixed order. The card must listen before its port() is attached to the
    // double, and the device must be added before the window is created so the window's listing
    // finds it. A card that cannot listen ends the whole test run with qFatal.
    Watcher()
    {
        if (!sim.start(0))
            qFatal("the simulated card cannot listen");
        watcher = std::make_unique<simcard::SimWatcher>(sim, 1);
        // Five 0x55 bytes mark an untouched register. The refused and failing cases compare
        // against this same value to prove nothing was written.
        sim.set_id_value(kTriggerRegister, bytesOf(QByteArray(5, '\x55')));
        ftd2xx_double::DeviceEntry entry;
        entry.serial_number = "OV-TRIGGER";
        entry.description = "Orvigil USB";
        // The entry returned by add_device is tied to the card's port, so FT_Open and the later
        // reads and writes on it reach this simulated card.
        ftd2xx_double::attach_card(ftd2xx_double::add_device(entry), sim.port());
    }
    // Reads the register straight from the simulated card rather than through the card library, so
    // what is compared is what actually arrived.
    QByteArray trigger()
    {
        simcard::Bytes value;
        sim.id_value(kTriggerRegister, value);
        return qbytes(value);
    }
};

// rfind(prefix, 0) == 0 is a starts-with test. Any call text beginning with the prefix counts, so
// "FT_Open" also counts a call whose text begins "FT_OpenEx".
int count(const std::vector<std::string>& calls, const std::string& prefix)
{
    return int(std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

quint16 freeUdpPort()
{
    return testsupport::freePort();
}

// The last box of the window: its text, checked against the box's fixed form.
QString lastBoxText(const RecordingDialogs& dialogs)
{
    // Only an "ask" record at the end counts. Otherwise the sentinel "<no box>" makes the
    // comparison fail with a readable value.
    if (dialogs.records.isEmpty() || dialogs.records.last().kind != QLatin1String("ask"))
        return QStringLiteral("<no box>");
    const RecordingDialogs::Record& box = dialogs.records.last();
    // Title, buttons, default button and icon must all match. Any difference yields "<box of
    // another form>", so each text check also checks the box's form.
    if (box.title != QLatin1String("Orvigil") || box.buttons != QMessageBox::Yes
        || box.defaultButton != QMessageBox::Yes || box.windowIcon != QLatin1String(":/images/images/icon_ferroscope.png"))
        return QStringLiteral("<box of another form>");
    return box.text;
}

// Expected when no watcher index is set, so the watcher choice gets no answer.
const QString kNoWatcherText =
    QStringLiteral("Cannot find a local Orvigil on this machine. Please check the connection.");
// Expected for an identifier that is not hexadecimal or lies above 16 bits.
const QString kRefusedIdentifierText = QStringLiteral("The identifier must be a hexadecimal number from 0 to FFFF.");

}  // namespace

class TestFSHardTrigger : public QObject
{
    Q_OBJECT

private slots:
    // The store and the double are reset before each test, so no device, recorded call or pending
    // failure is carried in. cleanup resets the double again after the test.
    void init()
    {
        testStore().clear();
        ftd2xx_double::reset();
    }
    void cleanup() { ftd2xx_double::reset(); }

    void controlChoiceEnablesTheIdentifier();
    void setWritesTheRegister_data();
    void setWritesTheRegister();
    void unreadableIdentifiersAreRefused_data();
    void unreadableIdentifiersAreRefused();
    void getFillsTheBox_data();
    void getFillsTheBox();
    void failedGetLeavesTheFields();
    void cardFailuresAreTold_data();
    void cardFailuresAreTold();
    void duringALocalCaptureItsCardIsUsed();
    void duringARemoteCaptureNothingOpens();
};

// No board is attached, since only the field's state is checked. Moving between ID_MSG and ID_RQ1
// keeps the typed "1a2". RP_DAT and "All Controls" disable the field and reset it to "0".
void TestFSHardTrigger::controlChoiceEnablesTheIdentifier()
{
    TestWindow window;
    FS& fs = *window.fs;
    ftd2xx_double::clear_calls();  // the window lists the watcher ports at start
    QLineEdit* identifier = fs.ui->oscilloIdentifier;
    fs.ui->oscilloCtrl->setCurrentText(QStringLiteral("ID_MSG"));
    identifier->setText(QStringLiteral("1a2"));
    fs.ui->oscilloCtrl->setCurrentText(QStringLiteral("ID_RQ1"));
    QVERIFY(identifier->isEnabled());
    QCOMPARE(identifier->text(), QStringLiteral("1a2"));
    fs.ui->oscilloCtrl->setCurrentText(QStringLiteral("RP_DAT"));
    QVERIFY(!identifier->isEnabled());
    QCOMPARE(identifier->text(), QStringLiteral("0"));
    fs.ui->oscilloCtrl->setCurrentText(QStringLiteral("ID_DAT"));
    identifier->setText(QStringLiteral("77"));
    fs.ui->oscilloCtrl->setCurrentText(QStringLiteral("All Controls"));
    QVERIFY(!identifier->isEnabled());
    QCOMPARE(identifier->text(), QStringLiteral("0"));
}

void TestFSHardTrigger::setWritesTheRegister_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QByteArray>("bytes");  // control, identifier and delay, big-endian
    // 1234 becomes bytes 12 34, and 500 = 0x01F4 becomes 01 F4, behind control byte 03.
    QTest::newRow("ID_DAT") << "ID_DAT" << "1234" << 500 << QByteArray("\x03\x12\x34\x01\xF4", 5);
    // Both 16-bit fields at their maximum: ffff and 65535 each fill two bytes with FF.
    QTest::newRow("ID_RQ2 highest") << "ID_RQ2" << "ffff" << 65535 << QByteArray("\x09\xFF\xFF\xFF\xFF", 5);
    // A control without an identifier writes zeros in bytes 1 and 2, even though the field is left
    // untouched.
    QTest::newRow("All Controls") << "All Controls" << "" << 7 << QByteArray("\x00\x00\x00\x00\x07", 5);
    QTest::newRow("RP_FIN") << "RP_FIN" << "" << 0 << QByteArray("\x40\x00\x00\x00\x00", 5);
    // 256 = 0x0100 gives 01 00, which shows the high byte comes first.
    QTest::newRow("RP_ACKmo") << "RP_ACKmo" << "" << 256 << QByteArray("\x90\x00\x00\x01\x00", 5);
}

void TestFSHardTrigger::setWritesTheRegister()
{
    QFETCH(QString, control);
    QFETCH(QString, identifier);
    QFETCH(int, delay);
    QFETCH(QByteArray, bytes);
    Watcher board;
    TestWindow window;
    FS& fs = *window.fs;
    // Calls made while the window starts are dropped, so the counts below see only the Set.
    ftd2xx_double::clear_calls();  // the window lists the watcher ports at start
    fs.ui->oscilloCtrl->setCurrentText(control);
    if (!identifier.isEmpty())
        fs.ui->oscilloIdentifier->setText(identifier);
    fs.ui->oscilloDelay->setValue(delay);
    // Answers the window's watcher choice with index 0, the single board added by Watcher.
    window.dialogs.watcherIndexes = {0};
    fs.ui->oscilloPlugSetButton->click();
    QCOMPARE(lastBoxText(window.dialogs), QStringLiteral("Success"));
    // The first record being the watcher choice shows the board was chosen before the success box.
    QCOMPARE(window.dialogs.records.first().kind, QStringLiteral("watcher"));
    QCOMPARE(board.trigger(), bytes);
    // The temporary card is gone again.
    const auto calls = ftd2xx_double::call_texts(false);
    // Exactly one open and one close, and no card left on the window: the Set used a temporary
    // card.
    QCOMPARE(count(calls, "FT_Open"), 1);
    QCOMPARE(count(calls, "FT_Close"), 1);
    QVERIFY(!fs.orvigilCard);
}

void TestFSHardTrigger::unreadableIdentifiersAreRefused_data()
{
    QTest::addColumn<QString>("identifier");
    // Five hex digits exceed 0xFFFF.
    QTest::newRow("above 16 bits") << "12345";
    QTest::newRow("not hexadecimal") << "xyz";
    QTest::newRow("empty") << "";
}

void TestFSHardTrigger::unreadableIdentifiersAreRefused()
{
    QFETCH(QString, identifier);
    Watcher board;
    TestWindow window;
    FS& fs = *window.fs;
    ftd2xx_double::clear_calls();  // the window lists the watcher ports at start
    fs.ui->oscilloCtrl->setCurrentText(QStringLiteral("ID_DAT"));
    fs.ui->oscilloIdentifier->setText(identifier);
    window.dialogs.watcherIndexes = {0};
    fs.ui->oscilloPlugSetButton->click();
    // The refusal comes before any watcher choice. The only record is the box, the register keeps
    // its 0x55 preset, and FT_Open is never called.
    QCOMPARE(lastBoxText(window.dialogs), kRefusedIdentifierText);
    QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("ask")});  // no watcher chosen
    QCOMPARE(board.trigger(), QByteArray(5, '\x55'));
    QCOMPARE(count(ftd2xx_double::call_texts(false), "FT_Open"), 0);
}

void TestFSHardTrigger::getFillsTheBox_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("delay");
    // The identifier read is shown even where the control disables its field.
    QTest::newRow("RP_DAT") << QByteArray("\x02\x12\x34\x01\xF4", 5) << "RP_DAT" << "1234" << false << 500;
    // 0x0ABC is shown as lowercase "abc" with no leading zero, and 0x0010 gives delay 16.
    QTest::newRow("ID_MSG") << QByteArray("\x05\x0A\xBC\x00\x10", 5) << "ID_MSG" << "abc" << true << 16;
    // Control byte 0x77 has no item of its own, so the box shows "All Controls"; 0x0005 shows as
    // "5".
    QTest::newRow("unnamed control") << QByteArray("\x77\x00\x05\x00\x00", 5) << "All Controls" << "5" << false << 0;
}

void TestFSHardTrigger::getFillsTheBox()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, control);
    QFETCH(QString, identifier);
    QFETCH(bool, editable);
    QFETCH(int, delay);
    Watcher board;
    board.sim.set_id_value(kTriggerRegister, bytesOf(bytes));
    TestWindow window;
    FS& fs = *window.fs;
    ftd2xx_double::clear_calls();  // the window lists the watcher ports at start
    // Starts from a control that none of the rows reads, so a match below proves the Get changed
    // the box.
    fs.ui->oscilloCtrl->setCurrentText(QStringLiteral("ID_RQ2"));  // another item than any read
    window.dialogs.watcherIndexes = {0};
    fs.ui->oscilloPlugGetButton->click();
    QCOMPARE(lastBoxText(window.dialogs), QStringLiteral("Success"));
    QCOMPARE(fs.ui->oscilloCtrl->currentText(), control);
    QCOMPARE(fs.ui->oscilloIdentifier->text(), identifier);
    QCOMPARE(fs.ui->oscilloIdentifier->isEnabled(), editable);
    QCOMPARE(fs.ui->oscilloDelay->value(), delay);
    QCOMPARE(count(ftd2xx_double::call_texts(false), "FT_Close"), 1);
    // One screenshot per row. Spaces in the tag become underscores, e.g.
    // trigger_box_after_get_unnamed_control.png.
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(fs.ui->oscilloPlugWidget->grab().save(QStringLiteral(SCREENSHOT_DIR "/trigger_box_after_get_")
                                                  + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')
                                                  + QStringLiteral(".png")));
}

void TestFSHardTrigger::failedGetLeavesTheFields()
{
    Watcher board;
    // Three bytes instead of five, so the reply has the wrong size.
    board.sim.set_id_value(kTriggerRegister, simcard::Bytes{1, 2, 3});
    TestWindow window;
    FS& fs = *window.fs;
    ftd2xx_double::clear_calls();  // the window lists the watcher ports at start
    fs.ui->oscilloCtrl->setCurrentText(QStringLiteral("ID_DAT"));
    fs.ui->oscilloIdentifier->setText(QStringLiteral("42"));
    fs.ui->oscilloDelay->setValue(9);
    window.dialogs.watcherIndexes = {0};
    fs.ui->oscilloPlugGetButton->click();
    // The box shows the card library's own text for the reply-size error, and all three fields
    // keep the values set before the Get.
    QCOMPARE(lastBoxText(window.dialogs), QString::fromLocal8Bit(buskern_get_error_str(OVC_ERR_REPLY_SIZE)));
    QCOMPARE(fs.ui->oscilloCtrl->currentText(), QStringLiteral("ID_DAT"));
    QCOMPARE(fs.ui->oscilloIdentifier->text(), QStringLiteral("42"));
    QCOMPARE(fs.ui->oscilloDelay->value(), 9);
}

void TestFSHardTrigger::cardFailuresAreTold_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("text");
    QTest::newRow("no watcher") << "no watcher" << kNoWatcherText;
    QTest::newRow("watcher in use") << "in use"
                                    << QStringLiteral("Cannot open the Orvigil device. It may be already in use.\n"
                                                      "Otherwise try to unplug and replug it.");
}

void TestFSHardTrigger::cardFailuresAreTold()
{
    QFETCH(QString, failure);
    QFETCH(QString, text);
    // Each button gets a fresh board and window. The reset at the end of each pass clears the
    // calls and any failure before the next pass.
    for (const char* button : {"oscilloPlugSetButton", "oscilloPlugGetButton"}) {
        Watcher board;
        TestWindow window;
        FS& fs = *window.fs;
        if (failure != QLatin1String("no watcher"))
            window.dialogs.watcherIndexes = {0};
        if (failure == QLatin1String("in use"))
            ftd2xx_double::fail_next("FT_Open", FT_DEVICE_NOT_OPENED);
        window.child<QPushButton>(button)->click();
        QCOMPARE(lastBoxText(window.dialogs), text);
        QCOMPARE(board.trigger(), QByteArray(5, '\x55'));
        QVERIFY(!fs.orvigilCard);
        const auto calls = ftd2xx_double::call_texts(false);
        // Every open is closed except a failed one. For "in use" that is 1 open and 0 closes; with
        // no watcher it is 0 and 0.
        QCOMPARE(count(calls, "FT_Open"), count(calls, "FT_Close") + (failure == QLatin1String("in use") ? 1 : 0));
        ftd2xx_double::reset();
    }
}

void TestFSHardTrigger::duringALocalCaptureItsCardIsUsed()
{
    Watcher board;
    TestWindow window;
    FS& fs = *window.fs;
    ftd2xx_double::clear_calls();  // the window lists the watcher ports at start
    fs.ui->localLocation->setChecked(true);
    fs.ui->backupNo->setChecked(true);
    window.dialogs.watcherIndexes = {0};
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    QVERIFY(fs.orvigilCard);
    // The capture's card must be scanning before the trigger operations run, so they act on a busy
    // card.
    QVERIFY(board.watcher->wait_for_scanning(true, std::chrono::milliseconds(kBound)));

    fs.ui->oscilloCtrl->setCurrentText(QStringLiteral("ID_DAT"));
    // Entered with a leading zero; the Get later reads it back as "105".
    fs.ui->oscilloIdentifier->setText(QStringLiteral("0105"));
    fs.ui->oscilloDelay->setValue(3);
    fs.ui->oscilloPlugSetButton->click();
    QCOMPARE(lastBoxText(window.dialogs), QStringLiteral("Success"));
    // 0x0105 gives bytes 01 05, and delay 3 gives 00 03.
    QCOMPARE(board.trigger(), QByteArray("\x03\x01\x05\x00\x03", 5));
    // Changing the control first makes the Get's restored ID_DAT visible.
    fs.ui->oscilloCtrl->setCurrentText(QStringLiteral("All Controls"));
    fs.ui->oscilloPlugGetButton->click();
    QCOMPARE(lastBoxText(window.dialogs), QStringLiteral("Success"));
    QCOMPARE(fs.ui->oscilloCtrl->currentText(), QStringLiteral("ID_DAT"));
    QCOMPARE(fs.ui->oscilloIdentifier->text(), QStringLiteral("105"));

    // A card that refuses the request.
    simcard::Fault refusal;
    refusal.kind = simcard::Fault::StatusWord;
    refusal.sw = simcard::SimCard::SW_BAD_P2;
    // The card answers the next request with the bad-P2 status word, which the window turns into
    // the firmware message. The register keeps the earlier write.
    board.sim.inject(refusal);
    fs.ui->oscilloPlugSetButton->click();
    QCOMPARE(lastBoxText(window.dialogs),
             QStringLiteral("The device doesn't accept this request.\nCheck the firmware version."));
    QCOMPARE(board.trigger(), QByteArray("\x03\x01\x05\x00\x03", 5));

    // The capture's card stayed open and scanning; no other was chosen or opened.
    QCOMPARE(window.dialogs.kinds().count(QStringLiteral("watcher")), 1);
    QCOMPARE(count(ftd2xx_double::call_texts(false), "FT_Open"), 1);
    QVERIFY(fs.capturing);
    QVERIFY(fs.orvigilCard->isScanning());
    const quint64 frames = board.watcher->frames_sent();
    // At least one new frame after the failed Set proves scanning went on, not just the scanning
    // flag.
    QVERIFY(board.watcher->wait_for_frames(frames + 1, std::chrono::milliseconds(kBound)));

    fs.ui->startStopCapturingButton->click();
    // Stopping may finish asynchronously, so the test waits up to kBound.
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
}

void TestFSHardTrigger::duringARemoteCaptureNothingOpens()
{
    TestWindow window;
    FS& fs = *window.fs;
    ftd2xx_double::clear_calls();  // the window lists the watcher ports at start
    fs.ui->serverLocation->setChecked(true);
    fs.ui->udpRemote->setChecked(true);
    fs.ui->ovIPAddress->setText(QStringLiteral("127.0.0.1"));
    // A port nothing else is bound to, so the remote capture can start without a live source.
    fs.ui->ovPortNumber->setValue(freeUdpPort());
    fs.ui->backupNo->setChecked(true);
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    // The box is off with a remote source; the operations answer for the
    // capture's card all the same.
    QVERIFY(!fs.ui->oscilloPlugWidget->isEnabled());
    // The operations are called directly because the widget is disabled. Both answer the remote
    // error without choosing or opening any watcher.
    QCOMPARE(fs.ovSetHardTrigger(), OVC_ERR_REMOTE_UNSUPPORTED);
    QCOMPARE(fs.ovGetHardTrigger(), OVC_ERR_REMOTE_UNSUPPORTED);
    QVERIFY(!window.dialogs.kinds().contains(QStringLiteral("watcher")));
    QCOMPARE(count(ftd2xx_double::call_texts(false), "FT_Open"), 0);
    fs.ui->startStopCapturingButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // The temporary directory is the run's home and is removed when main returns.
    return runWindowTest<TestFSHardTrigger>(argc, argv, home);
}

#include "tst_fshardtrigger.moc"

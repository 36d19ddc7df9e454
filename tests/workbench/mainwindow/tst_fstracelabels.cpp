// The label lines of a trace ("Labels (Only on change)"): frames of the
// simulated bus and of one message, captured from the main window over UDP
// with a design that has Mnemonics, give one line per Mnemonic whose value
// changed, with its frame's fields; the same frames kept as a raw backup and
// converted give the same file, and the stored trace opens with them. The
// expected lines are written field by field from the frames sent.
#include "SimBusFrames.h"
#include "capturebytes.h"
#include "designfixture.h"
#include "fscapturewindow.h"
#include "mainatmodel.h"
#include "maindtmodel.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QIcon>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include <functional>

using namespace capturebytes;

namespace {

const int kBound = 20000; // ms, for a loaded machine
const quint8 kSpeed = 1;  // 1 Mbit/s: a bit time of 1 µs, a tick of 0.1 µs
const quint64 kBusStartUs = Q_UINT64_C(1700000000000000); // the simulated bus's first frame
const int kBusFrames = 32;                                 // two scans of identifiers 0x0100 to 0x0107
const quint64 kMessageStartUs = kBusStartUs + 5000;        // after the bus's frames
const uint8_t kCommands[] = {42, 42, 43};                  // the message's first data byte, three times
const int kFrames = kBusFrames + 6;
const char kPixmap[] = ":/images/images/icon_ferroscope.png";

// RP_MSG_NOACK from 0x0A0B on segment 1 to 0x0C0D on segment 2, two data bytes.
Bytes messageBody(uint8_t command)
{
    return {0x04, 0x0C, 0x0D, 0x02, 0x0A, 0x0B, 0x01, command, 0x00};
}

Bytes withFcs(Bytes body)
{
    put(body, fipFcs(body), 2);
    return body;
}

// The simulated bus's frames, then three ID_MSG 0x0300 / RP_MSG_NOACK pairs
// (100 µs apart, the response 50 µs after its identifier), as the records of
// one watcher packet.
std::vector<Bytes> captureRecords()
{
    simcard::SimBusFrames bus(kSpeed, kBusStartUs);
    std::vector<Bytes> records;
    for (int i = 0; i < kBusFrames; ++i)
        records.push_back(simcard::packet_frame_record(bus.next(), kSpeed));
    for (int i = 0; i < 3; ++i) {
        PacketFields f;
        f.stampUs = kMessageStartUs + quint64(i) * 100;
        records.push_back(packetRecord(idDat(0x0300, 0x05), f));
        f.stampUs += 50;
        records.push_back(packetRecord(withFcs(messageBody(kCommands[i])), f));
    }
    return records;
}

// A raw backup of those frames as a UDP capture writes it: version 2, then
// the packet's records.
QByteArray rawBackup()
{
    QByteArray raw(1, char(2));
    for (const Bytes& record : captureRecords())
        raw += qbytes(record);
    return raw;
}

// The design: 0x0100 with three Mnemonics, 0x0101 with none, and a message of
// 0x0100 with one.
void buildDesign(MainDTModel& model)
{
    DesignBuilder build(model);
    const auto station = build.station(build.segment(build.network(), 0), 1);
    const auto pump = build.add(station, MainDTModel::OutputVariable, "ID (0100)",
                                {{31, "OUT"}, {32, "0x0100"}, {33, "MPS"}, {34, 8}, {35, false}, {37, "5"}});
    build.add(station, MainDTModel::OutputVariable, "ID (0101)",
              {{31, "OUT"}, {32, "0x0101"}, {33, "MPS"}, {34, 8}, {35, false}, {37, "5"}});
    const auto rendering = build.add(pump, MainDTModel::DataRendering, "Data Rendering");
    build.add(rendering, MainDTModel::Mnemonic, "Speed",
              {{59, "UInt8"}, {60, "Little-Endian"}, {61, "Pump speed"}, {62, kPixmap}, {63, 0}, {64, 7}});
    build.add(rendering, MainDTModel::Mnemonic, "Running",
              {{59, "Bool"}, {60, "Little-Endian"}, {61, "Pump\trunning"}, {62, ""}, {63, 8}, {64, 8}});
    build.add(rendering, MainDTModel::Mnemonic, "Pressure",
              {{59, "UInt16"}, {60, "Big-Endian"}, {61, "Line pressure"}, {62, kPixmap}, {63, 16}, {64, 31}});
    const auto message = build.message(pump, true, "01", "0A0B", "02", "0C0D");
    const auto messageRendering = build.add(message, MainDTModel::DataRendering, "Data Rendering");
    build.add(messageRendering, MainDTModel::Mnemonic, "Command",
              {{59, "UInt8"}, {60, "Little-Endian"}, {61, "Last command"}, {62, kPixmap}, {63, 0}, {64, 7}});
}

// The label line of a Mnemonic in a frame, 22 fields.
struct Label {
    int number;
    quint64 us;
    bool variable;
    Bytes body; // the frame without its FCS
    QString name, value, description, type, range, pixmap;
};

QStringList fieldsOf(const Label& l)
{
    QStringList f;
    for (int i = 0; i < 22; ++i)
        f << QString();
    f[1] = QString::number(l.number);
    f[4] = traceDateText(l.us);
    f[5] = QString::number(l.us);
    // Bus frames: 20 bit times of silence, (bytes + 6) x 8 bit times long;
    // the message frames carry no times.
    f[6] = l.variable ? QStringLiteral("20.00 us") : QStringLiteral("0.00 us");
    f[7] = l.variable ? QStringLiteral("152.00 us") : QStringLiteral("0.00 us"); // RP_DAT: 13 bytes
    f[8] = l.variable ? QStringLiteral("RP_DAT") : QStringLiteral("RP_MSG_NOACK");
    f[9] = l.variable ? QStringLiteral("0x0100") : QStringLiteral("0x0300");
    f[10] = l.variable ? QStringLiteral("MPS") : QString();
    f[11] = QStringLiteral("8"); // data bytes; of a message, all bytes after the control byte
    f[12] = l.name;
    f[13] = l.value;
    f[14] = l.description;
    f[15] = l.type;
    f[16] = l.range;
    f[17] = l.pixmap;
    if (l.variable) { // no status byte
        f[18] = QStringLiteral("false");
        f[19] = QStringLiteral("-");
        f[20] = QStringLiteral("-");
    }
    f[21] = QString::asprintf("0x%04x", fipFcs(l.body));
    return f;
}

// The response of 0x0100 in bus frame k (counting from 0): data bytes k to
// k + 7, at the bus's time of that frame (each ID_DAT/RP_DAT pair is 280 bit
// times, the response starts 108 after its identifier).
Bytes pumpBody(int k)
{
    Bytes body{0x02, 0x40, 8};
    for (int i = 0; i < 8; ++i)
        body.push_back(uint8_t(k + i));
    return body;
}
quint64 pumpUs(int k)
{
    return kBusStartUs + quint64(k / 2) * 280 + 108;
}

// Speed = data byte 0; Running = bit 0 of byte 1 (k + 1, even: 0, which only
// the first response changes); Pressure = bytes 2 and 3 big-endian.
QList<QStringList> expectedLabels()
{
    const QString pump = QString::fromLatin1(kPixmap);
    auto speed = [&](int k) {
        return Label{k + 1, pumpUs(k), true, pumpBody(k), "Speed", QString::number(k), "Pump speed", "UInt8",
                     "[0 ; 7]", pump};
    };
    auto pressure = [&](int k) {
        return Label{k + 1, pumpUs(k), true, pumpBody(k), "Pressure", QString::number((k + 2) * 256 + k + 3),
                     "Line pressure", "UInt16", "[16 ; 31]", pump};
    };
    auto command = [&](int pair, const char* value) {
        return Label{kBusFrames + 2 * pair + 2, kMessageStartUs + quint64(pair) * 100 + 50, false,
                     messageBody(kCommands[pair]), "Command", value, "Last command", "UInt8", "[0 ; 7]", pump};
    };
    // In the order of the variable's Mnemonic list: the design lists items
    // highest row first.
    const QList<Label> labels{
        pressure(1),
        {2, pumpUs(1), true, pumpBody(1), "Running", "0", "Pump running", "Bool", "[8 ; 8]", ""},
        speed(1),
        pressure(17),
        speed(17),
        command(0, "42"),
        // The second message repeats 42: no line.
        command(2, "43"),
    };
    QList<QStringList> lines;
    for (const Label& label : labels)
        lines << fieldsOf(label);
    return lines;
}

QByteArray textOf(const QList<QStringList>& lines)
{
    QByteArray text;
    for (const QStringList& fields : lines)
        text += fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    return text;
}

// A line that marks a silence of the UDP source (a loaded machine may take
// more than a second to stop the capture): not a frame of the bus.
QByteArray withoutTrailingInterruption(QByteArray text)
{
    static const QByteArray marker = "\tType: Traffic Interruption\t";
    while (text.endsWith('\n')) {
        const int start = text.lastIndexOf('\n', text.size() - 2) + 1;
        if (!text.mid(start).contains(marker))
            break;
        text.truncate(start);
    }
    return text;
}

// A window with the design, tracing at `depth` into a backup of `fileType`
// (0 raw, 1 trace) in its own folder.
struct LabelWindow : CaptureWindow {
    LabelWindow(int depth, int fileType)
    {
        buildDesign(*fs->mainDTModel);
        chooseBackup(*fs, fileType, depth);
    }
    QString file(const char* name) const { return backups.filePath(QLatin1String(name)); }
    // One datagram holds every frame: the source sees no silence between
    // them. With `edit`, the first `split` records come in a datagram of
    // their own, and the design is edited once they are decoded.
    bool capture(int split = 0, const std::function<void()>& edit = nullptr)
    {
        const quint16 port = freeUdpPort();
        chooseRemote(*fs, false, port);
        fs->ui->startStopCapturingButton->click();
        if (!fs->capturing)
            return false;
        QUdpSocket sender;
        auto decoded = [&](int frames) {
            return QTest::qWaitFor(
                [&] { return fs->captureAnalyzer.state().frameCount >= quint64(frames) || !fs->capturing; }, kBound);
        };
        const std::vector<Bytes> records = captureRecords();
        bool all = true;
        if (edit) {
            const std::vector<Bytes> first(records.begin(), records.begin() + split);
            sender.writeDatagram(qbytes(packet(1, first)), QHostAddress::LocalHost, port);
            all = decoded(split) && fs->capturing;
            edit();
        }
        const std::vector<Bytes> rest(records.begin() + (edit ? split : 0), records.end());
        sender.writeDatagram(qbytes(packet(edit ? 2 : 1, rest)), QHostAddress::LocalHost, port);
        all = decoded(kFrames) && all;
        fs->ui->startStopCapturingButton->click();
        return QTest::qWaitFor([&] { return !fs->capturing; }, kBound) && all;
    }
};

// The lines of a trace without the lines that mark a silence of the source.
QByteArray withoutInterruptions(const QByteArray& text)
{
    QByteArray kept;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty() && !line.contains("\tType: Traffic Interruption\t"))
            kept += line + '\n';
    return kept;
}

} // namespace

class TestFSTraceLabels : public QObject
{
    Q_OBJECT

private slots:
    void aLabelCaptureTracesEveryChangedMnemonic();
    void theRawBackupConvertsToTheSameLabelsAndOpensAgain();
    void anInsertionAboveTracedMnemonicsKeepsTheirLabels();
    void shallowerDepthsTraceNoLabel_data();
    void shallowerDepthsTraceNoLabel();
    void withoutMnemonicsOnProducedItemsNothingIsConverted();
};

void TestFSTraceLabels::aLabelCaptureTracesEveryChangedMnemonic()
{
    LabelWindow window(4, 1);
    QVERIFY(window.capture());
    QVERIFY(window.dialogs.records.isEmpty());
    QCOMPARE(window.fs->captureAnalyzer.state().frameCount, quint64(kFrames));
    // Only label lines: no frame line, nothing of 0x0101 (no Mnemonic) nor of
    // the identifiers outside the design.
    const QByteArray written = fileContents(window.file("fip.vtrc"));
    QCOMPARE(QString::fromUtf8(withoutTrailingInterruption(written)), QString::fromUtf8(textOf(expectedLabels())));
    QCOMPARE(window.fs->mainATModel->rowCount(), written.count('\n'));
}

void TestFSTraceLabels::theRawBackupConvertsToTheSameLabelsAndOpensAgain()
{
    LabelWindow window(2, 0);
    QVERIFY(window.capture());
    const QString raw = window.file("fip.praw");
    QCOMPARE(fileContents(raw), rawBackup());

    // The same window at depth 4, its analysis context not reset since the
    // capture: the design answers whether there are Mnemonics.
    const QString converted = window.file("labels.vtrc");
    window.fs->generateVtrcFile(raw, converted, 4);
    QVERIFY(window.dialogs.records.isEmpty());
    const QByteArray expected = textOf(expectedLabels());
    QCOMPARE(QString::fromUtf8(fileContents(converted)), QString::fromUtf8(expected));
    QCOMPARE(window.fs->mainATModel->rowCount(), expectedLabels().size());

    // Opened again in a window without a design, the rows read the lines.
    CaptureWindow reader;
    reader.dialogs.paths << converted;
    reader.fs->onOpenBackupButtonClicked();
    MainATModel& table = *reader.fs->mainATModel;
    QTRY_COMPARE_WITH_TIMEOUT(table.rowCount(), expectedLabels().size(), kBound);
    const QList<QStringList> lines = expectedLabels();
    for (int row = 0; row < lines.size(); ++row) {
        for (int column : {1, 4, 5, 8, 9, 11, 12, 13, 14, 15, 16, 17, 21})
            QCOMPARE(table.data(table.index(row, column)).toString(), lines[row][column]);
        const QVariant icon = table.data(table.index(row, MainATModel::MnemonicColumn), Qt::DecorationRole);
        QCOMPARE(icon.isValid(), !lines[row][17].isEmpty());
    }
}

void TestFSTraceLabels::anInsertionAboveTracedMnemonicsKeepsTheirLabels()
{
    LabelWindow window(4, 1);
    MainDTModel& model = *window.fs->mainDTModel;
    // Half the bus frames, then a variable inserted above the traced one and
    // a Mnemonic above its traced Mnemonics, then the rest.
    const auto edit = [&] {
        const QPersistentModelIndex pump = model.getVariableIndexes(0x0100, MainDTModel::OutputVariable).value(0);
        QVERIFY(pump.isValid());
        const QPersistentModelIndex rendering = model.index(0, 0, pump);
        const MainDTModel::RowValues variable{{0, "ID (0102)"}, {1, "Output Variable"},
                                              {2, int(MainDTModel::OutputVariable)}, {31, "OUT"}, {32, "0x0102"},
                                              {33, "MPS"}, {34, 8}, {35, false}, {37, "5"}};
        const MainDTModel::RowValues mnemonic{{0, "Inserted"}, {1, "Mnemonic"}, {2, int(MainDTModel::Mnemonic)},
                                              {59, "UInt8"}, {60, "Little-Endian"}, {63, 0}, {64, 7}};
        model.insertNewRows(pump.parent(), pump.row(), {variable});
        model.insertNewRows(rendering, 0, {mnemonic});
        QCOMPARE(model.index(0, 0, rendering).data().toString(), QStringLiteral("Inserted"));
    };
    QVERIFY(window.capture(kBusFrames / 2, edit));
    QVERIFY(window.dialogs.records.isEmpty());
    const QByteArray written = fileContents(window.file("fip.vtrc"));
    QCOMPARE(QString::fromUtf8(withoutInterruptions(written)), QString::fromUtf8(textOf(expectedLabels())));
}

void TestFSTraceLabels::shallowerDepthsTraceNoLabel_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("lines");
    QTest::newRow("1 no data") << 1 << 0;
    QTest::newRow("2 every frame") << 2 << kFrames;
    // The 16 responses (each brings new data), the 3 ID_MSG and the 3
    // message responses; the ID_DAT frames never.
    QTest::newRow("3 changed frames") << 3 << 22;
}

void TestFSTraceLabels::shallowerDepthsTraceNoLabel()
{
    QFETCH(int, depth);
    QFETCH(int, lines);
    CaptureWindow window;
    buildDesign(*window.fs->mainDTModel);
    const QString raw = window.backups.filePath(QStringLiteral("bus.praw"));
    const QString trace = window.backups.filePath(QStringLiteral("bus.vtrc"));
    QVERIFY(writeWholeFile(raw, rawBackup()));
    window.fs->generateVtrcFile(raw, trace, quint8(depth));
    QVERIFY(window.dialogs.records.isEmpty());
    const QByteArray text = fileContents(trace);
    QCOMPARE(text.count('\n'), lines);
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split('\t');
        QCOMPARE(f.size(), 22);
        for (int column : {12, 14, 15, 16, 17})
            QVERIFY2(f.at(column).isEmpty(), line.constData());
    }
}

void TestFSTraceLabels::withoutMnemonicsOnProducedItemsNothingIsConverted()
{
    // 0x0101 on the bus, in the design, with a rendering but no Mnemonic.
    CaptureWindow window;
    DesignBuilder build(*window.fs->mainDTModel);
    const auto station = build.station(build.segment(build.network(), 0), 1);
    const auto plain = build.add(station, MainDTModel::OutputVariable, "ID (0101)",
                                 {{31, "OUT"}, {32, "0x0101"}, {33, "MPS"}, {34, 8}, {35, false}, {37, "5"}});
    build.add(plain, MainDTModel::DataRendering, "Data Rendering");
    const QString raw = window.backups.filePath(QStringLiteral("bus.praw"));
    const QString trace = window.backups.filePath(QStringLiteral("bus.vtrc"));
    QVERIFY(writeWholeFile(raw, rawBackup()));
    window.fs->generateVtrcFile(raw, trace, 4);
    QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("ask")}); // an information box
    QCOMPARE(window.dialogs.records.at(0).text,
             QStringLiteral("No mnemonic found. Please open a valid tovren file to continue."));
    QVERIFY(!QFileInfo::exists(trace));
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    isolateCaptureTestHome(home);
    QApplication application(argc, argv);
    TestFSTraceLabels test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fstracelabels.moc"

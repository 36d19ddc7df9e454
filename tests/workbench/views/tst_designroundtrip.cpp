// Designs made through the editor's own roads (items-box drops and the
// property panel's editors) are designs a project file gives back and the
// station files carry: each road's last edit is either refused when it is
// typed, leaving the design as it was, or kept; in both cases the saved
// project reopens to the same design and its station files are written and
// read by the network core.
#include "designbench.h"
#include "tovrenfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>

namespace {

// Property panel rows (SettingsDTRows).
enum Row {
    SegmentNumber = 5,
    StationAddress = 6,
    PriorityLevel = 10,
    InstructionType = 13,
    InstructionId = 14,
    Direction = 18,
    VariableId = 19,
    Length = 21,
    Refreshment = 22,
    EmissionChannel = 24,
    MnemonicType = 35,
    StartBit = 39,
    Size = 41
};

// An edit road: the edits before the last one, the last one, and the words
// of its refusal (empty when it is kept), with what must hold afterwards.
struct Road {
    std::function<void(Bench&)> before;
    std::function<void(Bench&)> last;
    QString refusal;
    std::function<void(Bench&)> check;
};

const QString kLengthCut = QStringLiteral(
    "Invalid 'Length' entry. The definition of the <strong>Output Variable</strong> length is not compatible with the "
    "definition of its <strong>Mnemonic</strong> bits.");
const QString kPastBit65535 =
    QStringLiteral("Invalid 'Start Bit' entry. The bits of a <strong>Mnemonic</strong> cannot go past bit 65535.");
const QString kTypeTooLarge = QStringLiteral(
    "Cannot select this 'Type'. The 'Start Bit' of this <strong>Mnemonic</strong> doesn't allow to define such a "
    "large data.");

QString cellText(const QModelIndex& item, int column)
{
    return item.sibling(item.row(), column).data().toString();
}

// A UInt8 Mnemonic at bit 56 of an 8-byte Output Variable.
QPersistentModelIndex lastByteMnemonic(Bench& b)
{
    b.edit(b.output, Length, "8");
    const QPersistentModelIndex added = b.mnemonic(b.output, "UInt8");
    b.edit(added, StartBit, "56");
    return added;
}

// A Mnemonic of the type on a message of the first variable, which sends on
// its station's aperiodic channel.
QPersistentModelIndex messageMnemonic(Bench& b, const QString& type)
{
    b.edit(b.output, EmissionChannel, "true");
    return b.mnemonic(b.drop("Message", b.output), type);
}

const std::map<QString, Road>& roads()
{
    static QPersistentModelIndex held;  // an item the last edit of a road works on
    static const std::map<QString, Road> table{
        {"length cut under a Mnemonic",
         {[](Bench& b) { held = lastByteMnemonic(b); }, [](Bench& b) { b.edit(b.output, Length, "1"); }, kLengthCut,
          [](Bench& b) { QCOMPARE(cellText(b.output, 34), QStringLiteral("8")); }}},
        {"length that still holds the Mnemonic",
         {[](Bench& b) { held = lastByteMnemonic(b); }, [](Bench& b) { b.edit(b.output, Length, "9"); }, QString(),
          [](Bench& b) { QCOMPARE(cellText(b.output, 34), QStringLiteral("9")); }}},
        {"OUT, IN and OUT again",
         {[](Bench& b) { held = lastByteMnemonic(b); },
          [](Bench& b) {
              b.edit(b.output, Direction, "IN");
              b.edit(b.output, Direction, "OUT");
          },
          QString(),
          [](Bench& b) {
              QCOMPARE(b.design.classOf(b.output), quint8(MainDTModel::OutputVariable));
              QCOMPARE(cellText(b.output, 34), QStringLiteral("8"));
              QCOMPARE(cellText(held, 63), QStringLiteral("56"));
          }}},
        {"UInt64 at bit 65535 on a message",
         {[](Bench& b) { held = messageMnemonic(b, "UInt64"); }, [](Bench& b) { b.edit(held, StartBit, "65535"); },
          kPastBit65535, [](Bench&) { QCOMPARE(cellText(held, 64), QStringLiteral("63")); }}},
        {"UInt64 ending at bit 65535 on a message",
         {[](Bench& b) { held = messageMnemonic(b, "UInt64"); }, [](Bench& b) { b.edit(held, StartBit, "65472"); },
          QString(), [](Bench&) { QCOMPARE(cellText(held, 64), QStringLiteral("65535")); }}},
        {"UInt64 over a Bool at bit 65535 on a message",
         {[](Bench& b) {
              held = messageMnemonic(b, "Bool");
              b.edit(held, StartBit, "65535");
          },
          [](Bench& b) { b.edit(held, MnemonicType, "UInt64"); }, kTypeTooLarge,
          [](Bench&) { QCOMPARE(cellText(held, 59), QStringLiteral("Bool")); }}},
        {"start bit past an input's bit 65535",
         {[](Bench& b) {
              b.edit(b.output, Length, "2");
              held = b.mnemonic(b.output, "UInt16");
              b.edit(b.output, Direction, "IN");
          },
          [](Bench& b) { b.edit(held, StartBit, "65535"); }, kPastBit65535, nullptr}},
        {"output again with more bits than a variable holds",
         {[](Bench& b) {
              held = b.mnemonic(b.output, "Bool");
              b.edit(b.output, Direction, "IN");
              b.edit(held, StartBit, "1000");
          },
          [](Bench& b) { b.edit(b.output, Direction, "OUT"); },
          QStringLiteral("Cannot change the direction of this <strong>Variable</strong>. The bits of its "
                         "<strong>Mnemonic</strong> end past the longest length of an <strong>Output "
                         "Variable</strong>."),
          [](Bench& b) { QCOMPARE(b.design.classOf(b.output), quint8(MainDTModel::InputVariable)); }}},
        {"start bit past a variable's length",
         {[](Bench& b) { held = b.mnemonic(b.output, "Bool"); }, [](Bench& b) { b.edit(held, StartBit, "8"); },
          QStringLiteral("Invalid 'Start Bit' entry. The definition of the <strong>Mnemonic</strong> bits is not "
                         "compatible with the definition of the <strong>Output Variable</strong> length."),
          nullptr}},
        {"text Mnemonic of two bytes",
         {[](Bench& b) {
              b.edit(b.output, Length, "2");
              held = b.mnemonic(b.output, "Ascii");
          },
          [](Bench& b) { b.edit(held, Size, "2"); }, QString(),
          [](Bench&) { QCOMPARE(cellText(held, 64), QStringLiteral("15")); }}},
        {"dynamic refreshment of one byte",
         {nullptr, [](Bench& b) { b.edit(b.output, Refreshment, 0, "true"); },
          QStringLiteral("Cannot change the refreshment of this <strong>Variable</strong>. Error 0x30002001 - "
                         "FipCodeInstall Type - Variable length error during variable descriptors table creation."),
          nullptr}},
        {"identifier in decimal, then the same in hexadecimal",
         {[](Bench& b) { b.edit(b.output, VariableId, "18"); }, [](Bench& b) { b.edit(b.output2, VariableId, "0x12"); },
          QStringLiteral("Invalid ID entry. This Variable's ID is already used on <strong>Network</strong>."),
          nullptr}},
        {"identifier past 16 bits",
         {nullptr, [](Bench& b) { b.edit(b.output, VariableId, "65536"); },
          QStringLiteral("Invalid ID entry. Variable's ID must be comprised between 0 and 65535."), nullptr}},
        {"identifier 12 beside 0x0012",
         {[](Bench& b) { b.edit(b.output, VariableId, "0x0012"); }, [](Bench& b) { b.edit(b.output2, VariableId, "12"); },
          QString(), [](Bench& b) { QCOMPARE(cellText(b.output2, 32), QStringLiteral("12")); }}},
        {"instruction sending an identifier",
         {[](Bench& b) { b.edit(b.instruction, InstructionType, "SEND_ID_DAT"); },
          [](Bench& b) { b.edit(b.instruction, InstructionId, "0x0001"); }, QString(),
          [](Bench& b) { QCOMPARE(cellText(b.instruction, 24), QStringLiteral("0x0001")); }}},
        {"numbers that name items",
         {[](Bench& b) {
              b.edit(b.segment, SegmentNumber, "7");
              b.edit(b.station, StationAddress, "9");
          },
          [](Bench& b) { b.edit(b.design.getArbiter(b.station), PriorityLevel, "4"); }, QString(),
          [](Bench& b) { QCOMPARE(cellText(b.design.getArbiter(b.station), 17), QStringLiteral("4")); }}}};
    return table;
}

}  // namespace

class TestDesignRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void editRoads_data();
    void editRoads();
};

void TestDesignRoundTrip::editRoads_data()
{
    QTest::addColumn<QString>("road");
    for (const auto& road : roads())
        QTest::newRow(qPrintable(road.first)) << road.first;
}

void TestDesignRoundTrip::editRoads()
{
    QFETCH(QString, road);
    const Road& steps = roads().at(road);
    Bench bench;
    if (steps.before)
        steps.before(bench);
    // The road up to its last edit is the editor's to take.
    for (const auto& message : bench.window.messages)
        QVERIFY2(!message.second.startsWith("Invalid") && !message.second.startsWith("Cannot"),
                 qPrintable(message.second));
    const QString lastBefore = bench.lastMessage();
    const QStringList before = dumpDesign(bench.design);
    steps.last(bench);
    if (!steps.refusal.isEmpty()) {
        QCOMPARE(bench.lastMessage(), steps.refusal);
        QCOMPARE(dumpDesign(bench.design), before);
    } else {
        const QString message = bench.lastMessage() == lastBefore ? QString() : bench.lastMessage();
        QVERIFY2(!message.startsWith("Invalid") && !message.startsWith("Cannot"), qPrintable(message));
    }
    if (steps.check)
        steps.check(bench);

    // Saved, reopened: the same design.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("design.tovren");
    TovrenFile file(&bench.design);
    QVERIFY2(file.save(path), qPrintable(file.errorString()));
    FakeHost host;
    MainDTModel reopened(nullptr, &host);
    TovrenFile reader(&reopened);
    QVERIFY2(reader.load(path), qPrintable(reader.errorString()));
    QCOMPARE(designTexts(reopened), designTexts(bench.design));

    // Built: a station file per station, each one the network core reads.
    const QString stations = dir.filePath("stations");
    QVERIFY2(reopened.generateStationXML(stations), qPrintable(reopened.stationFilesError()));
    int written = 0;
    const QString refused = readStationFiles(stations, &written);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    QCOMPARE(written, 2);
}

QTEST_MAIN(TestDesignRoundTrip)
#include "tst_designroundtrip.moc"

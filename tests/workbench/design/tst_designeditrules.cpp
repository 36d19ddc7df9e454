// The rules that the edit frame runs per design column: what each item kind
// accepts, what it refuses with which message, and which other cells follow.
#include "designfixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

namespace {

const QString kLength = QStringLiteral(
    "Error 0x30002001 - FipCodeInstall Type - Variable length error during variable descriptors table creation.");

// Returns the text of the newest status-bar message the spy caught, or an empty string when none
// came. That empty string is how every check here spells "accepted". Argument 0 of the signal is
// the message level and argument 1 its text.
QString lastWarning(const QSignalSpy& warnings)
{
    return warnings.isEmpty() ? QString() : warnings.last().at(1).toString();
}

}  // namespace

// Each slot gets a fresh model from init() and loses it in cleanup(), so no row sees another's
// edits. The edits go through setData(), which runs the column rules, pushes undo steps and emits
// statusBarMessage. Fixtures are laid down with setDataWithoutControl(), which the checks treat as
// writing the cell without running the rules.
class TestDesignEditRules : public QObject
{
    Q_OBJECT

private slots:
    // Called by QtTest before every slot and every data row.
    void init();
    // Deletes the model before the host it was built with, the reverse of their creation in
    // init().
    void cleanup();

    // network, segment, station and bus arbiter
    void segmentNumberMovesOnlyTheNumbers();
    // A segment whose number cell was never filled still takes a new number, and no message moves.
    void segmentWithoutNumberMovesNoMessage();
    // Rows run from network to scan table; the itemClass column picks the item by its position in
    // a fixed array.
    void numbersThatNameAnItem_data();
    void numbersThatNameAnItem();
    void stationAddressFollowsDefaultNameAndNetworkMaximum();
    // The network keeps the smallest arbiter priority level, not the largest.
    void priorityLevelSetsNetworkMaximum();
    // Network columns with no rule of their own still record one undo step that undo fully
    // reverts.
    void timingColumnsWithoutRulesRecordOnly();
    void textsAProjectFileCannotHoldAreRefused_data();
    void textsAProjectFileCannotHoldAreRefused();

    // times held as slot multiples
    void slotMultiples_data();
    // Times are rounded to slot multiples, and a companion cell follows them.
    void slotMultiples();
    // Only some instruction types round their time; the others keep it as typed.
    void slotMultipleOfOtherInstructionTypesIsNotTouched();

    // scan tables and instructions
    void scanTableNumberRenamesDefaultName();
    void scanTableNumberInUseIsRefused();
    void instructionTypeSwitches_data();
    // Switching an instruction's type resets its parameters and rebuilds its name.
    void instructionTypeSwitches();
    void instructionParametersRename();
    void unknownInstructionTypeIsRefused();
    // A type switch and every reset it causes undo as a single step.
    void typeSwitchIsOneUndoStep();

    // variables
    void outputVariableNameReachesItsConsumers();
    // One identifier edit reaches consumers, references, messages and instructions.
    void identifierChangeMovesEveryReference();
    void identifierUsedElsewhereIsRefused();
    // Typing the identifier the cell already holds, in another base, is a no-op.
    void equalIdentifierIsRefusedSilently();
    void outputBecomesInput();
    void inputBecomesOutput();
    void refreshmentAndPromptnessPeriods();
    void dataLengthLimits_data();
    // Each length edit is held to limits that depend on the refreshment and dynamic flags.
    void dataLengthLimits();

    // message transfer and messages
    void transferSwitchesToAperiodic();
    void periodicTransferTakesFreeChannel();
    void channelChangeMovesMessages();
    void channelsBeyondEightAreRefused();
    void receptionOffRemovesInputMessages();
    void outputMessageRenamesItsMirrors();
    void destinationSegmentChoosesDestination();
    void messageChannelType();

    // mnemonic bit ranges
    void mnemonicBitRanges_data();
    // Mnemonic edits are checked against the length of their output variable.
    void mnemonicBitRanges();
    void mnemonicUnderAMessageIsNotChecked();
    void mnemonicFieldsEndByBit65535_data();
    // A Mnemonic's field never goes past bit 65535, whatever item owns it.
    void mnemonicFieldsEndByBit65535();
    void lengthHoldsTheMnemonics_data();
    void lengthHoldsTheMnemonics();
    void outputAgainHoldsItsMnemonics_data();
    void outputAgainHoldsItsMnemonics();
    void mnemonicDropNeedsADataBit();
    void limitedCellsAreRefusedWhenWritten_data();
    void limitedCellsAreRefusedWhenWritten();
    void derivedCellsTypedFollowTheirSources_data();
    // A derived cell typed directly is accepted only when it matches what its source gives.
    void derivedCellsTypedFollowTheirSources();

    // Runs the cascades under QAbstractItemModelTester.
    void modelTesterThroughEdits();

private:
    // Adds a Data Rendering under the owner and a Mnemonic under that, and returns the Mnemonic.
    // The Mnemonic starts as a little-endian Bool with start bit 0 and stop bit 0.
    QPersistentModelIndex mnemonicOn(const QModelIndex& owner);
    // Shared body of the Mnemonic data-driven slots; it reads type, start, byteSize, column,
    // value, warning and stopBit from the current data row.
    void checkMnemonicEdit(const QModelIndex& owner);
    // Adds an instruction of the given type to the scan table, with empty parameters and the name
    // "TYPE ()".
    QPersistentModelIndex instructionOf(const QString& type);

    // Owned here: made in init(), deleted in cleanup() after the model that uses it.
    FakeHost* m_host = nullptr;
    // Owned here and rebuilt for every row, so undo stacks and items never carry over.
    MainDTModel* m_model = nullptr;
    // The persistent indexes below stay valid while rows are inserted or removed around them,
    // which cascading edits do.
    QPersistentModelIndex m_network;
    QPersistentModelIndex m_segment;
    QPersistentModelIndex m_station;
    QPersistentModelIndex m_table;
    // Several rows build messages whose source identifier is "0x0010" so they line up with this
    // variable.
    QPersistentModelIndex m_variable;  // 0x0010 in station 1
};

// Builds network, segment 1, station 1 (slot text "62.5 us"), an arbiter of priority 3 with scan
// table 1, and one output variable. That is the base design every slot starts from.
void TestDesignEditRules::init()
{
    // The host is made first because the model takes it at construction.
    m_host = new FakeHost;
    m_model = new MainDTModel(nullptr, m_host);
    DesignBuilder build(*m_model);
    m_network = build.network();
    m_segment = build.segment(m_network, 1);
    m_station = build.station(m_segment, 1);
    // Set without rules so the slot warnings read "62.5 us" without a speed/code pair having to
    // produce it.
    m_model->setDataWithoutControl(cell(m_station, 14), "62.5 us");
    // The arbiter's index is not kept; slots reach it again through getArbiter(m_station) or
    // m_table.parent().
    m_table = build.scanTable(build.arbiter(m_station, 3), 1);
    m_variable = build.outputVariable(m_station, "0x0010");
}

void TestDesignEditRules::cleanup()
{
    // The model goes first, while the host it was given still exists.
    delete m_model;
    delete m_host;
}

QPersistentModelIndex TestDesignEditRules::mnemonicOn(const QModelIndex& owner)
{
    // A local builder is enough; it holds only a reference to the model.
    DesignBuilder build(*m_model);
    const auto rendering = build.add(owner, MainDTModel::DataRendering, "Data Rendering");
    // Cells 59, 60, 63 and 64 are set at creation. Rows that need another type, start or size
    // overwrite them afterwards with setDataWithoutControl().
    return build.add(rendering, MainDTModel::Mnemonic, "Mnemonic",
                     {{59, "Bool"}, {60, "Little-Endian"}, {63, 0}, {64, 0}});
}

// A new Mnemonic under `owner` set up from the row's type, start bit and size,
// then one cell typed: the row's warning (none: accepted), the cell kept or
// put back, and the stop bit that follows.
void TestDesignEditRules::checkMnemonicEdit(const QModelIndex& owner)
{
    // QFETCH reads the running row of whichever _data slot called in, so every caller must declare
    // all seven columns with these exact names and types.
    QFETCH(QString, type);
    QFETCH(int, start);
    QFETCH(int, byteSize);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QString, warning);
    QFETCH(int, stopBit);
    // The fixture cells below go in without rules so a fixture that would itself be refused can
    // still be laid down. The stop bit expected in refused rows is the one that setup leaves.
    const auto mnemonic = mnemonicOn(owner);
    m_model->setDataWithoutControl(cell(mnemonic, 59), type);
    m_model->setDataWithoutControl(cell(mnemonic, 63), start);
    m_model->setDataWithoutControl(cell(mnemonic, 65), byteSize);
    // Captured before the spy so that a refusal can be checked against the exact variant the cell
    // held, type included.
    const QVariant before = cell(mnemonic, column).data();
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);

    // setData() returns true for a refused edit too. Acceptance is read from the warning and the
    // cell, not from this result.
    QVERIFY(m_model->setData(cell(mnemonic, column), value));
    QCOMPARE(lastWarning(warnings), warning);
    // Accepted: the cell holds the value as typed. Refused: it still holds its old variant.
    QCOMPARE(cell(mnemonic, column).data(), warning.isEmpty() ? value : before);
    // Cell 64 is the stop bit the model derives. Example: "ascii 4 at 8 in 5 bytes" gives start 8
    // + 4×8 bits − 1 = 39.
    QCOMPARE(cell(mnemonic, 64).data().toInt(), stopBit);
}

QPersistentModelIndex TestDesignEditRules::instructionOf(const QString& type)
{
    DesignBuilder build(*m_model);
    // Column 23 holds the type; no parameter column is filled.
    return build.add(m_table, MainDTModel::Instruction, type + " ()", {{23, type}});
}

// --- network, segment, station and bus arbiter ---

namespace {

// A design dump with a segment's number changed and nothing else: its number,
// its default name and every message segment cell that held the number read
// the new one (the rule writes it as an integer).
QStringList renumbered(const QStringList& dump, const QString& segmentPath, int from, int to)
{
    // Works from the line format of dumpDesign(): path|column|type|value. Expected lines are
    // built, not read back from the model.
    QStringList lines;
    for (const QString& line : dump) {
        const QStringList parts = line.split('|');
        // Field 1 is the column; field 3 is the value, compared as text.
        const int column = parts.at(1).toInt();
        // Only segment-number cells equal to the old number change. A cell holding another
        // segment's number is copied unchanged, as is a cell equal to it in another column.
        if ((column == 12 || column == 50 || column == 52) && parts.at(3) == QString::number(from))
            lines << QStringLiteral("%1|%2|int|%3").arg(parts.at(0)).arg(column).arg(to);
        else if (column == 0 && parts.at(0) == segmentPath && parts.at(3) == QStringLiteral("Segment %1").arg(from))
            lines << QStringLiteral("%1|0|QString|Segment %2").arg(parts.at(0)).arg(to);
        else
            lines << line;
    }
    // Same order and count as the input, so the comparison with a fresh dump also catches rows
    // that moved or appeared.
    return lines;
}

}  // namespace

// Messages within segment 1, from it to segment 2 and back, and within segment
// 2, each received by another station (its mirror made by the model as the
// reception is switched on). A renumbered segment keeps its identifiers: every
// message keeps its destination and its mirrors, only the numbers follow.
void TestDesignEditRules::segmentNumberMovesOnlyTheNumbers()
{
    // The other segment and its stations give the messages somewhere to go. That lets the
    // renumbering be seen not to move any destination.
    DesignBuilder build(*m_model);
    // Number 2 is not 9, the target; otherwise the renumbering would be refused as taken.
    const auto other = build.segment(m_network, 2);
    m_model->setDataWithoutControl(other, "segment 2");  // not the default name: case differs
    const auto near = build.station(m_segment, 2);
    const auto far = build.station(other, 9);
    // Source 0x0010 in segment 1 to 0x0012 in segment 1. It is kept to be moved by hand at the
    // end.
    const auto within = build.message(m_variable, true, 1, "0x0010", 1, "0x0012");
    build.message(build.outputVariable(m_station, "0x0011"), true, 1, "0x0011", 2, "0x0010");
    build.outputVariable(m_station, "0x0012");
    const auto sender = build.outputVariable(far, "0x0020");
    build.message(sender, true, 2, "0x0020", 1, "0x0013");
    build.message(sender, true, 2, "0x0020", 2, "0x0011");
    // Four receivers, one per message destination. near and far get inputs; near also gets an
    // output 0x0013, since a receiver need not be an input.
    const QPersistentModelIndex receivers[] = {build.inputVariable(near, "0x0012"), build.outputVariable(near, "0x0013"),
                                               build.inputVariable(far, "0x0010"),
                                               build.inputVariable(build.station(other, 10), "0x0011")};
    // Turning reception on makes the model add the mirror input messages. Four messages lead to
    // four mirrors, checked just below.
    for (const QPersistentModelIndex& receiver : receivers)
        QVERIFY(m_model->setData(cell(receiver, 43), true));
    QCOMPARE(m_model->getClassTypeIndexes(MainDTModel::InputMessage, QModelIndex()).size(), 4);
    const QStringList before = dumpDesign(*m_model);
    // Path 0/0 is the first segment under the network, the one being renumbered from 1 to 9.
    const QStringList after = renumbered(before, QStringLiteral("0/0"), 1, 9);
    // Counted before the edit; the renumbering with all its cascades must add exactly one step.
    const int steps = m_model->undoStack()->count();

    // After this only numbers differ from the old dump: identifiers, destinations, mirrors and the
    // other segment's name are as they were.
    QVERIFY(m_model->setData(cell(m_segment, 12), 9));
    QCOMPARE(dumpDesign(*m_model), after);
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    // Asking for mirrors again must add no rows and no undo step. A renumber that left a message
    // looking unmirrored would show up here as new items.
    const int items = m_model->getAllIndexes().size();
    for (const QModelIndex& message : m_model->getClassTypeIndexes(MainDTModel::OutputMessage, QModelIndex()))
        m_model->addInputMessages(message);  // every receiver has its mirror already
    QCOMPARE(m_model->getAllIndexes().size(), items);
    QCOMPARE(m_model->undoStack()->count(), steps + 1);

    // Undo and redo both go back to exact dumps, so the single step holds every cascaded cell.
    m_model->undoStack()->undo();
    QCOMPARE(dumpDesign(*m_model), before);
    m_model->undoStack()->redo();
    QCOMPARE(dumpDesign(*m_model), after);

    // The user's own move of a message to another segment chooses its
    // destination there, with the mirrors of that destination.
    QVERIFY(m_model->setData(cell(within, 52), 2));
    QCOMPARE(cell(within, 53).data().toString(), QStringLiteral("0x0011"));
    QCOMPARE(m_model->getMirrorIndexes(within).size(), 1);
    QCOMPARE(m_model->getMirrorIndexes(within).first().parent(), QModelIndex(receivers[3]));
    // The mirror the message had under near's input is gone, not left behind.
    QCOMPARE(m_model->rowCount(receivers[0]), 0);

    // A renumber renames only a segment whose name is the default "Segment N". "segment 2" differs
    // in case, so it is left alone.
    QVERIFY(m_model->setData(cell(other, 12), 3));
    QCOMPARE(QModelIndex(other).data().toString(), QStringLiteral("segment 2"));
}

void TestDesignEditRules::segmentWithoutNumberMovesNoMessage()
{
    DesignBuilder build(*m_model);
    // Built with no cell 12, so the rule reads the empty number as 0 when it checks the default
    // name.
    const auto bare = build.add(m_network, MainDTModel::Segment, "Segment 0");
    // Its numbers are 0 and 0, equal to the empty number read as 0, yet the renumber leaves them,
    // since a segment with no number has no message to move.
    const auto sent = build.message(m_variable, true, 0, "0x0010", 0, "0x0011");
    QVERIFY(m_model->setData(cell(bare, 12), 7));
    QCOMPARE(QModelIndex(bare).data().toString(), QStringLiteral("Segment 7"));  // an empty number reads as 0
    QCOMPARE(cell(sent, 50).data().toInt(), 0);
    QCOMPARE(cell(sent, 52).data().toInt(), 0);
}

// Each row names an item class (0 network to 4 scan table), a column, a typed value and the
// expected refusal; an empty warning means accepted.
void TestDesignEditRules::numbersThatNameAnItem_data()
{
    QTest::addColumn<int>("itemClass");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("warning");  // empty: accepted
    const QString segmentRange = "Invalid 'Number' entry. A <strong>Segment</strong> number must be comprised "
                                 "between 0 and 255.";
    const QString segmentTaken = "Invalid 'Number' entry. This number is already used by another "
                                 "<strong>Segment</strong> on <strong>Network</strong>.";
    const QString stationRange = "Invalid 'Address' entry. A <strong>Station</strong> address must be comprised "
                                 "between 0 and 255.";
    const QString stationTaken = "Invalid 'Address' entry. This address is already used by another "
                                 "<strong>Station</strong> on <strong>Network</strong>.";
    const QString levelRange = "Invalid 'Priority Level' entry. An <strong>Arbiter</strong> priority level must "
                               "be comprised between 0 and 15.";
    const QString levelTaken = "Invalid 'Priority Level' entry. This level is already used by another "
                               "<strong>Arbiter</strong> on <strong>Network</strong>.";
    const QString tableNumber = "Invalid 'Number' entry. A <strong>Scan Table</strong> number is 1 or 2.";
    // 255 is the top of the range and nothing else holds it, so it is accepted.
    QTest::newRow("segment 255") << 1 << 12 << QVariant(255) << QString();
    QTest::newRow("segment 256") << 1 << 12 << QVariant(256) << segmentRange;
    // Text that is not a number fails the range check rather than the duplicate check.
    QTest::newRow("segment text") << 1 << 12 << QVariant("two") << segmentRange;
    QTest::newRow("segment of another") << 1 << 12 << QVariant(2) << segmentTaken;
    // "2" as text is read as a number before the duplicate check, so it meets segment 2.
    QTest::newRow("segment of another, as text") << 1 << 12 << QVariant("2") << segmentTaken;
    QTest::newRow("station 0") << 2 << 13 << QVariant(0) << QString();
    QTest::newRow("station 256") << 2 << 13 << QVariant(256) << stationRange;
    QTest::newRow("station -1") << 2 << 13 << QVariant(-1) << stationRange;
    // Station 9 sits on the other segment. Addresses are compared across the whole network, not
    // per segment.
    QTest::newRow("station of another segment") << 2 << 13 << QVariant(9) << stationTaken;
    QTest::newRow("level 15") << 3 << 17 << QVariant(15) << QString();
    QTest::newRow("level 16") << 3 << 17 << QVariant(16) << levelRange;
    // Level 4 belongs to the arbiter on station 9 of the other segment.
    QTest::newRow("level of another") << 3 << 17 << QVariant(4) << levelTaken;
    QTest::newRow("scan table 2") << 4 << 22 << QVariant(2) << QString();
    QTest::newRow("scan table 3") << 4 << 22 << QVariant(3) << tableNumber;
    // Scan table numbers are only 1 or 2, so 0 is refused like 3.
    QTest::newRow("scan table 0") << 4 << 22 << QVariant(0) << tableNumber;
}

void TestDesignEditRules::numbersThatNameAnItem()
{
    QFETCH(int, itemClass);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QString, warning);
    DesignBuilder build(*m_model);
    // The conflicting items are built in the slot, not in the data, so every row sees the same
    // design.
    const auto other = build.segment(m_network, 2);
    build.arbiter(build.station(other, 9), 4);
    // Index 0 is the network; no row uses it. itemClass 1 to 4 picks segment, station, arbiter and
    // scan table.
    const QModelIndex items[] = {m_network, m_segment, m_station, m_model->getArbiter(m_station), m_table};
    const QModelIndex target = cell(items[itemClass], column);
    const QVariant before = target.data();
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);

    QVERIFY(m_model->setData(target, value));
    if (warning.isEmpty()) {
        QCOMPARE(warnings.count(), 0);
        QCOMPARE(target.data(), value);
    } else {
        QCOMPARE(warnings.count(), 1);
        // Refusals are sent at level 1.
        QCOMPARE(warnings.at(0).at(0).value<quint8>(), quint8(1));
        QCOMPARE(lastWarning(warnings), warning);
        QCOMPARE(target.data(), before);
    }
}

// XML 1.0 holds tab, line feed, carriage return, every other character from
// U+0020 up except the surrogates and U+FFFE and U+FFFF, and the characters
// beyond U+FFFF (a surrogate pair in the text).
void TestDesignEditRules::textsAProjectFileCannotHoldAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("start of heading") << QString("Pump") + QChar(0x01) + "A" << false;
    QTest::newRow("unit separator") << QString("Pump") + QChar(0x1F) << false;
    QTest::newRow("null") << QString("Pump") + QChar(0x00) + "A" << false;
    QTest::newRow("U+FFFE") << QString("Pump") + QChar(0xFFFE) << false;
    QTest::newRow("U+FFFF") << QString("Pump") + QChar(0xFFFF) << false;
    QTest::newRow("lone high surrogate") << QString("Pump") + QChar(0xD83D) + "A" << false;
    QTest::newRow("lone low surrogate") << QString("Pump") + QChar(0xDE00) << false;
    QTest::newRow("tab, line feed, return") << QString("Pump\tA\nB\rC") << true;
    QTest::newRow("delete and U+FFFD") << QString("Pump") + QChar(0x7F) + QChar(0xFFFD) << true;
    QTest::newRow("surrogate pair") << QString("Pump ") + QChar(0xD83D) + QChar(0xDE00) << true;
}

void TestDesignEditRules::textsAProjectFileCannotHoldAreRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    // Column 0 is the station's display name.
    const QModelIndex target = cell(m_station, 0);
    const QVariant before = target.data();
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);

    // The return value is not checked; only the cell and the warning say whether the text got in.
    m_model->setData(target, name);
    if (accepted) {
        QCOMPARE(target.data().toString(), name);
        QCOMPARE(warnings.count(), 0);
        return;
    }
    // A refused text leaves the old name in full; it is not stripped down to the characters that
    // are allowed.
    QCOMPARE(target.data(), before);
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.at(0).at(0).value<quint8>(), quint8(1));
    QCOMPARE(lastWarning(warnings), QStringLiteral("Invalid entry. The text holds a character that a project file "
                                                   "cannot store, such as a control character."));
}

void TestDesignEditRules::stationAddressFollowsDefaultNameAndNetworkMaximum()
{
    DesignBuilder build(*m_model);
    // Station 4 sets the network's maximum address to 4 before any edit.
    const auto second = build.station(m_segment, 4);
    // A name other than "Station 4" is not default, so this station keeps its name through an
    // address change.
    m_model->setDataWithoutControl(second, "Pump");
    QCOMPARE(cell(m_network, 5).data(), QVariant(4));

    // Two things follow: the default name "Station 1" becomes "Station 20", and the network
    // maximum rises to 20.
    QVERIFY(m_model->setData(cell(m_station, 13), 20));
    QCOMPARE(m_station.data().toString(), QStringLiteral("Station 20"));
    QCOMPARE(cell(m_network, 5).data(), QVariant(20));

    // An address below the maximum records no change of the network.
    const int steps = m_model->undoStack()->count();
    QVERIFY(m_model->setData(cell(second, 13), 7));
    QCOMPARE(QModelIndex(second).data().toString(), QStringLiteral("Pump"));
    QCOMPARE(cell(m_network, 5).data(), QVariant(20));
    const QUndoCommand* step = m_model->undoStack()->command(steps);
    // The only child is the address write: no rename (the name isn't default) and no change to the
    // maximum.
    QCOMPARE(step->childCount(), 1);  // the address only

    // The first undo reverts address 7 and the second address 20. That brings back the default
    // name and the maximum of 4.
    m_model->undoStack()->undo();
    m_model->undoStack()->undo();
    QCOMPARE(m_station.data().toString(), QStringLiteral("Station 1"));
    QCOMPARE(cell(m_network, 5).data(), QVariant(4));
}

void TestDesignEditRules::priorityLevelSetsNetworkMaximum()
{
    DesignBuilder build(*m_model);
    // A second arbiter at level 6 keeps the network value from following a single arbiter.
    build.arbiter(build.station(m_segment, 2), 6);
    QVERIFY(m_model->setData(cell(m_model->getArbiter(m_station), 17), 9));
    // Levels 9 and 6 leave 6 as the smallest.
    QCOMPARE(cell(m_network, 6).data(), QVariant(6));  // the highest priority is the smallest level
    QVERIFY(m_model->setData(cell(m_model->getArbiter(m_station), 17), 2));
    QCOMPARE(cell(m_network, 6).data(), QVariant(2));
}

void TestDesignEditRules::timingColumnsWithoutRulesRecordOnly()
{
    // Each column is written with text; with no rule, nothing refuses it.
    for (int column : {8, 9, 11}) {
        const QStringList before = dumpDesign(*m_model);
        // index() is used, not count(), so the command read is the one pushed by this pass even
        // after an earlier undo.
        const int steps = m_model->undoStack()->index();
        QVERIFY(m_model->setData(cell(m_network, column), "x"));
        QCOMPARE(m_model->undoStack()->command(steps)->childCount(), 1);
        m_model->undoStack()->undo();
        QCOMPARE(dumpDesign(*m_model), before);
    }
}

// --- times held as slot multiples ---

void TestDesignEditRules::slotMultiples_data()
{
    QTest::addColumn<QString>("speed");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("slotText");
    // "out" edits the output variable's period, "in" a new input's period, and anything else is an
    // instruction of that type.
    QTest::addColumn<QString>("item");  // instruction type, "out" or "in"
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QVariant>("value");
    // The recorded value is compared as a variant, so the float type counts: 10 ms is stored as
    // float 10.0f, not as the typed double or text.
    QTest::addColumn<QVariant>("recorded");  // an invalid value: refused, the cell keeps 5
    // The slot count in hex, written by the rule into the cell just right of the time. Example:
    // 1.25 ms / 0.0625 = 20 = 0x0014.
    QTest::addColumn<QString>("companion");
    QTest::addColumn<QString>("warning");

    const QString fast = "1 Mbits/s";
    const QString slow = "31.25 kbits/s";
    const QString us62 = "62.5 us";
    const QString timeRefused = "Invalid Time entry. Station TSlot is 62.5 us. Therefore 'Time' parameter must be "
                                "comprised between 0 and 2047.94 ms.";
    const QString periodRefused = "Invalid Period entry. Station TSlot is 62.5 us. Therefore 'Period' parameter "
                                  "must be comprised between 62.5 us and 1023.94 ms.";
    // 1 Mbit/s, code 0: a slot of 0.0625 ms; 10.03 ms is 160.48 slots.
    QTest::newRow("10.03 ms") << fast << 0 << us62 << "WAIT_TIME" << false << QVariant("10.03") << QVariant(10.0f)
                              << "0x00a0"
                              << "Station TSlot is 62.5 us. The nearest time found as TSlot multiple is 10 ms.";
    // SUSPEND rounds its delay, not its time, and the message says "delay".
    QTest::newRow("suspend delay") << fast << 0 << us62 << "SUSPEND" << false << QVariant(10.03) << QVariant(10.0f)
                                   << "0x00a0"
                                   << "Station TSlot is 62.5 us. The nearest delay found as TSlot multiple is 10 ms.";
    QTest::newRow("exact multiple") << fast << 0 << us62 << "SEND_MSG" << false << QVariant(1.25)
                                    << QVariant(1.25f) << "0x0014" << QString();
    // 2047.9375 ms is 32767 slots of 0.0625 ms, 0x7fff, the largest time accepted at this slot.
    QTest::newRow("largest time") << fast << 0 << us62 << "WAIT_SYNC" << false << QVariant(2047.9375)
                                  << QVariant(2047.9375f) << "0x7fff" << QString();
    // 2047.94 ms would round to 32767 slots but is over the limit, so it is refused as typed
    // rather than rounded down.
    QTest::newRow("above largest time") << fast << 0 << us62 << "SEND_APER" << false << QVariant(2047.94)
                                        << QVariant() << "0x0050" << timeRefused;
    QTest::newRow("zero") << fast << 0 << us62 << "WAIT_TIME" << false << QVariant(0) << QVariant(0.0f) << "0x0000"
                          << QString();
    // A negative time is raised to 0 with a warning, not refused.
    QTest::newRow("negative") << fast << 0 << us62 << "WAIT_TIME" << false << QVariant(-3) << QVariant(0.0f)
                              << "0x0000"
                              << "Station TSlot is 62.5 us. The nearest time found as TSlot multiple is 0 ms.";
    // "nan" and "inf" are read as no number and become 0 with no warning.
    QTest::newRow("nan is no number") << fast << 0 << us62 << "WAIT_TIME" << false << QVariant("nan")
                                      << QVariant(0.0f) << "0x0000" << QString();
    QTest::newRow("inf is no number") << fast << 0 << us62 << "WAIT_TIME" << false << QVariant("inf")
                                      << QVariant(0.0f) << "0x0000" << QString();
    // Half a slot rounds up to one slot, so the period becomes 0.0625 ms.
    QTest::newRow("period half a slot") << fast << 0 << us62 << "out" << true << QVariant(0.03125)
                                        << QVariant(0.0625f) << "0x0001"
                                        << "Station TSlot is 62.5 us. The nearest period found as TSlot multiple "
                                           "is 0.0625 ms.";
    // A third of a slot rounds to 0 slots, below the one-slot minimum for periods, so it is
    // refused.
    QTest::newRow("period a third of a slot") << fast << 0 << us62 << "out" << true << QVariant(0.0208)
                                              << QVariant() << "0x0050" << periodRefused;
    // With refreshment on, text is refused. With it off, the same text silently gives 0, the
    // period of a variable that doesn't refresh.
    QTest::newRow("period not a number, enabled") << fast << 0 << us62 << "out" << true << QVariant("soon")
                                                  << QVariant() << "0x0050" << periodRefused;
    QTest::newRow("period not a number, disabled") << fast << 0 << us62 << "out" << false << QVariant("soon")
                                                   << QVariant(0.0f) << "0x0000" << QString();
    // 16383 slots of 0.0625 ms is 1023.9375 ms, 0x3fff.
    QTest::newRow("largest period") << fast << 0 << us62 << "in" << true << QVariant(1023.9375)
                                    << QVariant(1023.9375f) << "0x3fff" << QString();
    // 1024 ms is 16384 slots, one past 0x3fff.
    QTest::newRow("above largest period") << fast << 0 << us62 << "in" << true << QVariant(1024) << QVariant()
                                          << "0x0050" << periodRefused;
    // 31.25 kbit/s: slots of 0.1 ms (code 0) and 4 ms (code 3).
    QTest::newRow("31.25 kbit/s, code 0") << slow << 0 << "100 us" << "WAIT_TIME" << false << QVariant(10.03)
                                          << QVariant(10.0f) << "0x0064"
                                          << "Station TSlot is 100 us. The nearest time found as TSlot multiple is "
                                             "10 ms.";
    // 10.03 / 4 = 2.51 rounds to 3 slots, so 12 ms, 0x0003.
    QTest::newRow("31.25 kbit/s, code 3") << slow << 3 << "4 ms" << "WAIT_TIME" << false << QVariant(10.03)
                                          << QVariant(12.0f) << "0x0003"
                                          << "Station TSlot is 4 ms. The nearest time found as TSlot multiple is "
                                             "12 ms.";
    // 3300 ms is over 32767 × 0.1 = 3276.7 ms, so it is refused with that limit in the message.
    QTest::newRow("31.25 kbit/s, largest time") << slow << 0 << "100 us" << "WAIT_TIME" << false
                                                << QVariant(3300) << QVariant() << "0x0032"
                                                << "Invalid Time entry. Station TSlot is 100 us. Therefore 'Time' "
                                                   "parameter must be comprised between 0 and 3276.7 ms.";
    // 1 / 0.4 = 2.5 slots rounds up to 3, giving 1.2 ms, 0x0003.
    QTest::newRow("31.25 kbit/s, period") << slow << 1 << "400 us" << "out" << true << QVariant(1)
                                          << QVariant(1.2f) << "0x0003"
                                          << "Station TSlot is 400 us. The nearest period found as TSlot multiple "
                                             "is 1.2 ms.";
    // A speed text the rules don't know gives 1 ms slots: 2.4 rounds to 2 slots, 0x0002, and the
    // slot text passes through as "?".
    QTest::newRow("unknown speed: 1 ms slots") << "fast" << 0 << "?" << "WAIT_TIME" << false << QVariant(2.4)
                                               << QVariant(2.0f) << "0x0002"
                                               << "Station TSlot is ?. The nearest time found as TSlot multiple is "
                                                  "2 ms.";
}

void TestDesignEditRules::slotMultiples()
{
    QFETCH(QString, speed);
    QFETCH(int, code);
    QFETCH(QString, slotText);
    QFETCH(QString, item);
    QFETCH(bool, enabled);
    QFETCH(QVariant, value);
    QFETCH(QVariant, recorded);
    QFETCH(QString, companion);
    QFETCH(QString, warning);
    // Network speed, station slot code and slot text all come from the row, replacing what init()
    // set.
    m_model->setDataWithoutControl(cell(m_network, 4), speed);
    m_model->setDataWithoutControl(cell(m_station, 15), code);
    m_model->setDataWithoutControl(cell(m_station, 14), slotText);

    // Every item starts at 5 ms with the companion of 5 ms at 1 Mbit/s.
    DesignBuilder build(*m_model);
    QPersistentModelIndex target;
    int column = 0;
    if (item == "out") {
        target = m_variable;
        column = 37;
        // Column 35 is the refreshment flag that decides whether a text period is refused or read
        // as 0.
        m_model->setDataWithoutControl(cell(target, 35), enabled);
    } else if (item == "in") {
        // The input is built from scratch with its period enable flag in 45 and a period of 5 in
        // 46.
        target = build.add(m_station, MainDTModel::InputVariable, "ID (0x0010)",
                           {{31, "IN"}, {44, "0x0010"}, {45, enabled}, {46, 5}});
        column = 46;
    } else {
        // The instruction gets both time (25) and delay (27) at 5. The rule reads column 27 only
        // for SUSPEND.
        target = build.add(m_table, MainDTModel::Instruction, item, {{23, item}, {25, 5}, {27, 5}});
        column = item == "SUSPEND" ? 27 : 25;
    }
    // "0x0050" is preset in the companion, so a refusal can be seen to leave it and an acceptance
    // to overwrite it.
    m_model->setDataWithoutControl(cell(target, column + 1), "0x0050");
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    const int steps = m_model->undoStack()->count();

    QVERIFY(m_model->setData(cell(target, column), value));
    // Accepted or refused, every edit leaves exactly one undo step.
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    if (recorded.isValid())
        QCOMPARE(cell(target, column).data(), recorded);
    else
        QCOMPARE(cell(target, column).data().toInt(), 5);
    QCOMPARE(cell(target, column + 1).data().toString(), recorded.isValid() ? companion : QString("0x0050"));
    QCOMPARE(lastWarning(warnings), warning);
    // At most one warning comes, and only when the row expects it.
    QCOMPARE(warnings.count(), warning.isEmpty() ? 0 : 1);
}

void TestDesignEditRules::slotMultipleOfOtherInstructionTypesIsNotTouched()
{
    const auto send = instructionOf("SEND_ID_DAT");
    // SEND_ID_DAT has no slot rule on column 25: 10.03 is kept as a double and nothing is written
    // to 26.
    QVERIFY(m_model->setData(cell(send, 25), 10.03));
    QCOMPARE(cell(send, 25).data(), QVariant(10.03));
    QVERIFY(!cell(send, 26).data().isValid());
    const auto wait = instructionOf("WAIT_TIME");
    // A non-SUSPEND instruction keeps its delay as typed and writes no companion.
    QVERIFY(m_model->setData(cell(wait, 27), 10.03));  // a delay only counts for SUSPEND
    QCOMPARE(cell(wait, 27).data(), QVariant(10.03));
    QVERIFY(!cell(wait, 28).data().isValid());
}

// --- scan tables and instructions ---

void TestDesignEditRules::scanTableNumberInUseIsRefused()
{
    DesignBuilder build(*m_model);
    // The second table sits under the same arbiter, so the two numbers are compared.
    const auto second = build.scanTable(m_table.parent(), 2);
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    QVERIFY(m_model->setData(cell(second, 22), 1));
    QCOMPARE(lastWarning(warnings), QStringLiteral("Invalid 'Number' entry. Another <strong>Scan Table</strong> of "
                                                   "this <strong>Arbiter</strong> has the number 1."));
    // The refused edit leaves number 2.
    QCOMPARE(cell(second, 22).data(), QVariant(2));
    // Its own number is no conflict; the other way round is refused too.
    m_model->setData(cell(second, 22), 2);
    QCOMPARE(warnings.count(), 1);
    m_model->setData(cell(m_table, 22), 2);
    QCOMPARE(warnings.count(), 2);
    // The first table is refused the number 2 the same way.
    QCOMPARE(cell(m_table, 22).data(), QVariant(1));
}

void TestDesignEditRules::scanTableNumberRenamesDefaultName()
{
    // The default name "Scan Table 1" follows the number.
    QVERIFY(m_model->setData(cell(m_table, 22), 2));
    QCOMPARE(m_table.data().toString(), QStringLiteral("Scan Table 2"));
    m_model->setDataWithoutControl(m_table, "Main");
    // "Main" is not default, so it stays when the number changes.
    QVERIFY(m_model->setData(cell(m_table, 22), 1));
    QCOMPARE(m_table.data().toString(), QStringLiteral("Main"));
}

void TestDesignEditRules::instructionTypeSwitches_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("outputs");
    QTest::addColumn<QString>("name");
    // Columns 24 to 30 as text; an empty string is a cleared cell.
    QTest::addColumn<QStringList>("parameters");  // columns 24 to 30 as text
    const QString degree = QString::fromUtf8("\u00b0");
    // The outputs of the station are m_variable (0x0010) and 0x0003, built later, yet SEND_ID_DAT
    // takes 0x0003.
    QTest::newRow("to SEND_ID_DAT") << "NEXT_MACRO" << "SEND_ID_DAT" << true << "SEND_ID_DAT (0x0003)"
                                    << QStringList{"0x0003", "", "", "", "", "", ""};
    // The no-output row first removes m_variable, leaving no output, so SEND_ID_MSG is left
    // without an identifier.
    QTest::newRow("to SEND_ID_MSG, no output") << "NEXT_MACRO" << "SEND_ID_MSG" << false << "SEND_ID_MSG ()"
                                               << QStringList{"", "", "", "", "", "", ""};
    // WAIT_TIME takes a default time of 5 and its slot count 0x0050; the old SEND_ID_DAT
    // identifier is cleared.
    QTest::newRow("to WAIT_TIME") << "SEND_ID_DAT" << "WAIT_TIME" << true << "WAIT_TIME (5 ms)"
                                  << QStringList{"", "5", "0x0050", "", "", "", ""};
    // SUSPEND takes a delay of 10 ms (0x00a0) and number 0 in both its hex (29) and decimal (30)
    // forms; WAIT_TIME's time is cleared.
    QTest::newRow("WAIT_TIME to SUSPEND") << "WAIT_TIME" << "SUSPEND" << true
                                          << "SUSPEND (n" + degree + " 0, 10 ms)"
                                          << QStringList{"", "", "", "10", "0x00a0", "0x0000", "0"};
    // TESTP clears everything SUSPEND held.
    QTest::newRow("SUSPEND to TESTP") << "SUSPEND" << "TESTP" << true << "TESTP ()"
                                      << QStringList{"", "", "", "", "", "", ""};
}

void TestDesignEditRules::instructionTypeSwitches()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, outputs);
    QFETCH(QString, name);
    QFETCH(QStringList, parameters);
    // The outputs flag decides whether the station holds an output the new type can use.
    if (outputs)
        DesignBuilder(*m_model).outputVariable(m_station, "0x0003");
    else
        QVERIFY(m_model->removeRows(m_variable.row(), 1, m_station));
    const auto instruction = instructionOf("NEXT_MACRO");
    // The starting type is reached by one switch from NEXT_MACRO, so the switch under test starts
    // from the cells that switch leaves.
    if (from != "NEXT_MACRO")
        QVERIFY(m_model->setData(cell(instruction, 23), from));

    QVERIFY(m_model->setData(cell(instruction, 23), to));
    // The name is read in EditRole.
    QCOMPARE(cell(instruction, 0).data(Qt::EditRole).toString(), name);
    QStringList held;
    for (int column = 24; column <= 30; ++column)
        held << cell(instruction, column).data().toString();
    QCOMPARE(held, parameters);
}

void TestDesignEditRules::instructionParametersRename()
{
    const auto send = instructionOf("SEND_MSG");
    // Writing the same type again returns false and changes nothing.
    QVERIFY(m_model->setData(cell(send, 23), "SEND_MSG") == false);  // unchanged
    // SEND_MSG's identifier doesn't appear in its name, only its time.
    QVERIFY(m_model->setData(cell(send, 24), "0x0010"));
    QCOMPARE(cell(send, 0).data(Qt::EditRole).toString(), QStringLiteral("SEND_MSG ()"));
    QVERIFY(m_model->setData(cell(send, 25), 2.5));
    QCOMPARE(cell(send, 0).data(Qt::EditRole).toString(), QStringLiteral("SEND_MSG (2.5 ms)"));
    // 5000 ms is over the time limit. setData returns true, but the name is rebuilt from the 2.5
    // still held.
    QVERIFY(m_model->setData(cell(send, 25), 5000));  // refused: the name is made again from 2.5
    QCOMPARE(cell(send, 0).data(Qt::EditRole).toString(), QStringLiteral("SEND_MSG (2.5 ms)"));

    const auto dat = instructionOf("SEND_ID_DAT");
    QVERIFY(m_model->setData(cell(dat, 24), "0x0010"));
    QCOMPARE(cell(dat, 0).data(Qt::EditRole).toString(), QStringLiteral("SEND_ID_DAT (0x0010)"));

    const auto suspend = instructionOf("NEXT_MACRO");
    QVERIFY(m_model->setData(cell(suspend, 23), "SUSPEND"));
    // Column 30 is the SUSPEND number, and the rule writes its hex form into 29.
    QVERIFY(m_model->setData(cell(suspend, 30), 7));
    QCOMPARE(cell(suspend, 29).data().toString(), QStringLiteral("0x0007"));
    QVERIFY(m_model->setData(cell(suspend, 27), 3));
    // The SUSPEND name holds number and delay: n° 7, 3 ms.
    QCOMPARE(cell(suspend, 0).data(Qt::EditRole).toString(), QString::fromUtf8("SUSPEND (n\u00b0 7, 3 ms)"));
}

void TestDesignEditRules::unknownInstructionTypeIsRefused()
{
    const auto instruction = instructionOf("TESTP");
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    // Types match case-sensitively: "testp" is refused and TESTP stays.
    QVERIFY(m_model->setData(cell(instruction, 23), "testp"));
    QCOMPARE(cell(instruction, 23).data().toString(), QStringLiteral("TESTP"));
    QCOMPARE(lastWarning(warnings),
             QStringLiteral("Invalid 'Type' entry. Error 0x30002006 - FipCodeInstall Type - Unknown bus arbitrator "
                            "instruction."));
}

void TestDesignEditRules::typeSwitchIsOneUndoStep()
{
    const auto instruction = instructionOf("NEXT_MACRO");
    // SUSPEND with number 4 gives the switch several cells to clear.
    QVERIFY(m_model->setData(cell(instruction, 23), "SUSPEND"));
    QVERIFY(m_model->setData(cell(instruction, 30), 4));
    const QStringList before = dumpDesign(*m_model);
    const int steps = m_model->undoStack()->count();
    // SEND_ID_MSG clears SUSPEND's parameters and renames, all under one command.
    QVERIFY(m_model->setData(cell(instruction, 23), "SEND_ID_MSG"));
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    m_model->undoStack()->undo();
    QCOMPARE(dumpDesign(*m_model), before);
}

// --- variables ---

void TestDesignEditRules::outputVariableNameReachesItsConsumers()
{
    DesignBuilder build(*m_model);
    // An input on another station with the same identifier consumes this output.
    const auto consumer = build.inputVariable(build.station(m_segment, 2), "0x0010");
    // An input with another identifier must not follow.
    const auto stranger = build.inputVariable(m_station, "0x0011");
    const auto list = build.add(m_variable, MainDTModel::AperiodicList, "Aperiodic List");
    // Column 48 is the referenced identifier; the reference takes the output's name.
    const auto reference = build.add(list, MainDTModel::ReferenceVariable, "ID (0x0010)", {{48, "0x0010"}});
    QVERIFY(m_model->setData(m_variable, "Pressure"));
    QCOMPARE(QModelIndex(consumer).data().toString(), QStringLiteral("Pressure"));
    QCOMPARE(QModelIndex(reference).data().toString(), QStringLiteral("Pressure"));
    QCOMPARE(QModelIndex(stranger).data().toString(), QStringLiteral("ID (0x0011)"));

    // An output with an empty identifier renamed must leave the 0x0011 input alone.
    const auto anonymous = build.outputVariable(m_station, "");
    QVERIFY(m_model->setData(anonymous, "Nothing"));
    QCOMPARE(QModelIndex(stranger).data().toString(), QStringLiteral("ID (0x0011)"));
}

void TestDesignEditRules::identifierChangeMovesEveryReference()
{
    DesignBuilder build(*m_model);
    const auto far = build.station(m_segment, 2);
    const auto consumer = build.inputVariable(far, "0x0010");
    const auto list = build.add(m_variable, MainDTModel::AperiodicList, "Aperiodic List");
    const auto reference = build.add(list, MainDTModel::ReferenceVariable, "ID (0x0010)", {{48, "0x0010"}});
    const auto other = build.outputVariable(far, "0x0030");
    // Its source is this variable; the destination identifier 0x0030 belongs to "other".
    const auto sent = build.message(m_variable, true, 1, "0x0010", 1, "0x0030");
    // A message from "other" addressed to 0x0010.
    const auto addressed = build.message(other, true, 1, "0x0030", 1, "0x0010");
    // An input message on the consumer whose destination (53) is 0x0010.
    const auto mirrorIn = build.message(consumer, false, 1, "0x0031", 1, "0x0010");
    // A SEND_ID_DAT whose identifier (24) names this variable.
    const auto dat = build.instruction(m_table, "SEND_ID_DAT", "0x0010");
    const QStringList before = dumpDesign(*m_model);
    const int steps = m_model->undoStack()->count();

    // All references below move within one undo step.
    QVERIFY(m_model->setData(cell(m_variable, 32), "0x0020"));
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    // The default name "ID (0x0010)" follows to "ID (0x0020)". So does the consumer's, and the
    // reference's.
    QCOMPARE(m_variable.data().toString(), QStringLiteral("ID (0x0020)"));
    QCOMPARE(cell(consumer, 44).data().toString(), QStringLiteral("0x0020"));
    QCOMPARE(QModelIndex(consumer).data().toString(), QStringLiteral("ID (0x0020)"));
    QCOMPARE(cell(reference, 48).data().toString(), QStringLiteral("0x0020"));
    QCOMPARE(QModelIndex(reference).data().toString(), QStringLiteral("ID (0x0020)"));
    QCOMPARE(cell(sent, 51).data().toString(), QStringLiteral("0x0020"));
    QCOMPARE(QModelIndex(sent).data().toString(), QStringLiteral("0x0010 to 0x0030"));  // a source has no rule
    QCOMPARE(cell(addressed, 53).data().toString(), QStringLiteral("0x0020"));
    // A message's name follows its destination identifier.
    QCOMPARE(QModelIndex(addressed).data().toString(), QStringLiteral("0x0030 to 0x0020"));
    QCOMPARE(cell(mirrorIn, 53).data().toString(), QStringLiteral("0x0020"));
    QCOMPARE(cell(dat, 24).data().toString(), QStringLiteral("0x0020"));
    QCOMPARE(cell(dat, 0).data(Qt::EditRole).toString(), QStringLiteral("SEND_ID_DAT (0x0020)"));

    m_model->undoStack()->undo();
    QCOMPARE(dumpDesign(*m_model), before);
    m_model->undoStack()->redo();
    // Redo rewrites the instruction's identifier as well, not only the variable's.
    QCOMPARE(cell(dat, 24).data().toString(), QStringLiteral("0x0020"));
}

void TestDesignEditRules::identifierUsedElsewhereIsRefused()
{
    DesignBuilder build(*m_model);
    // 0x0020 is an output on another station; identifiers are unique across the network.
    build.outputVariable(build.station(m_segment, 2), "0x0020");
    // A custom name makes it visible that the refused edit leaves the name too.
    QVERIFY(m_model->setData(m_variable, "Pressure"));
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    // The identifier is read in decimal, 32 = 0x20, before the duplicate check.
    QVERIFY(m_model->setData(cell(m_variable, 32), "32"));  // 0x0020 written in decimal
    QCOMPARE(lastWarning(warnings),
             QStringLiteral("Invalid ID entry. This Variable's ID is already used on <strong>Network</strong>."));
    QCOMPARE(cell(m_variable, 32).data().toString(), QStringLiteral("0x0010"));
    QCOMPARE(m_variable.data().toString(), QStringLiteral("ID (0x0010)"));
}

void TestDesignEditRules::equalIdentifierIsRefusedSilently()
{
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    QSignalSpy changes(m_model, &QAbstractItemModel::dataChanged);
    // "16" is 0x0010, the identifier held. setData returns false and emits neither a warning nor
    // dataChanged.
    QVERIFY(!m_model->setData(cell(m_variable, 32), "16"));
    QCOMPARE(warnings.count(), 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(cell(m_variable, 32).data().toString(), QStringLiteral("0x0010"));
}

void TestDesignEditRules::outputBecomesInput()
{
    DesignBuilder build(*m_model);
    // The one output elsewhere, 0x0004, named "Level".
    const auto producer = build.outputVariable(build.station(m_segment, 2), "0x0004");
    QVERIFY(m_model->setData(producer, "Level"));
    const QStringList before = dumpDesign(*m_model);
    const int steps = m_model->undoStack()->count();

    // IN changes the item class, clears the output-only cells, and takes the identifier and name
    // of an output it can consume.
    QVERIFY(m_model->setData(cell(m_variable, 31), "IN"));
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    QCOMPARE(cell(m_variable, 1).data().toString(), QStringLiteral("Input Variable"));
    QCOMPARE(m_model->classOf(m_variable), quint8(MainDTModel::InputVariable));
    // Input-only cells come in as defaults: period off (45), period 0 (46), its slot count 0x0000
    // (47).
    QCOMPARE(cell(m_variable, 45).data(), QVariant(false));
    QCOMPARE(cell(m_variable, 46).data().toFloat(), 0.0f);
    QCOMPARE(cell(m_variable, 47).data().toString(), QStringLiteral("0x0000"));
    QCOMPARE(cell(m_variable, 43).data(), QVariant(false));
    QCOMPARE(cell(m_variable, 44).data().toString(), QStringLiteral("0x0004"));
    QCOMPARE(m_variable.data().toString(), QStringLiteral("Level"));
    // Output-only cells are cleared, except 37, which the slot rule turns into 0 and 38.
    for (int column : {32, 33, 34, 35, 36, 39, 40, 42})
        QVERIFY2(!cell(m_variable, column).data().isValid(), qPrintable(QString::number(column)));
    QCOMPARE(cell(m_variable, 37).data().toFloat(), 0.0f);  // the slot rule turns the cleared period into 0

    m_model->undoStack()->undo();
    // The class switch with every reset undoes as one step.
    QCOMPARE(dumpDesign(*m_model), before);
}

void TestDesignEditRules::inputBecomesOutput()
{
    DesignBuilder build(*m_model);
    const auto input = build.inputVariable(m_station, "0x0010");
    // OUT refills every output cell with defaults and takes identifier 0x0001.
    QVERIFY(m_model->setData(cell(input, 31), "OUT"));
    QCOMPARE(m_model->classOf(input), quint8(MainDTModel::OutputVariable));
    QCOMPARE(cell(input, 32).data().toString(), QStringLiteral("0x0001"));
    QCOMPARE(QModelIndex(input).data().toString(), QStringLiteral("ID (0x0001)"));
    QCOMPARE(cell(input, 33).data().toString(), QStringLiteral("MPS"));
    QCOMPARE(cell(input, 34).data(), QVariant(1));
    QCOMPARE(cell(input, 35).data(), QVariant(true));
    QCOMPARE(cell(input, 36).data(), QVariant(false));
    QCOMPARE(cell(input, 37).data().toFloat(), 5.0f);
    QCOMPARE(cell(input, 38).data().toString(), QStringLiteral("0x0050"));
    QCOMPARE(cell(input, 39).data(), QVariant(false));
    QCOMPARE(cell(input, 40).data(), QVariant(false));
    QCOMPARE(cell(input, 41).data().toString(), QStringLiteral("Aperiodic"));
    // Channel "0" and transfer Aperiodic go together.
    QCOMPARE(cell(input, 42).data().toString(), QStringLiteral("0"));
    QCOMPARE(cell(input, 43).data(), QVariant(false));
    // Input-only cells 44 and 45 are cleared.
    QVERIFY(!cell(input, 44).data().isValid());
    QVERIFY(!cell(input, 45).data().isValid());
}

void TestDesignEditRules::refreshmentAndPromptnessPeriods()
{
    // Refreshment is set on along with dynamic and length 8 before switching it off.
    m_model->setDataWithoutControl(cell(m_variable, 36), true);
    m_model->setDataWithoutControl(cell(m_variable, 34), 8);
    // Refreshment off turns dynamic off and zeroes the period and its slot count.
    QVERIFY(m_model->setData(cell(m_variable, 35), false));
    QCOMPARE(cell(m_variable, 36).data(), QVariant(false));
    QCOMPARE(cell(m_variable, 37).data().toFloat(), 0.0f);
    QCOMPARE(cell(m_variable, 38).data().toString(), QStringLiteral("0x0000"));
    // Back on, the period returns to 5 ms and 0x0050.
    QVERIFY(m_model->setData(cell(m_variable, 35), true));
    QCOMPARE(cell(m_variable, 37).data().toFloat(), 5.0f);
    QCOMPARE(cell(m_variable, 38).data().toString(), QStringLiteral("0x0050"));

    const auto input = DesignBuilder(*m_model).inputVariable(m_station, "0x0010");
    // For an input, enabling the period gives 5 ms and 0x0050, and disabling gives 0.
    QVERIFY(m_model->setData(cell(input, 45), true));
    QCOMPARE(cell(input, 46).data().toFloat(), 5.0f);
    QCOMPARE(cell(input, 47).data().toString(), QStringLiteral("0x0050"));
    QVERIFY(m_model->setData(cell(input, 45), false));
    QCOMPARE(cell(input, 46).data().toFloat(), 0.0f);
}

void TestDesignEditRules::dataLengthLimits_data()
{
    QTest::addColumn<bool>("refreshment");
    QTest::addColumn<bool>("dynamic");
    // The length is set before the edit, so the edit in 35 or 36 is checked against it.
    QTest::addColumn<int>("length");     // held before the edit
    QTest::addColumn<int>("column");     // 34, 35 or 36
    QTest::addColumn<QVariant>("value");
    // Refusals begin with this prefix and end with kLength.
    QTest::addColumn<QString>("prefix");  // empty: accepted
    const QString length = "Invalid 'Length' entry. ";
    const QString refreshment = "Cannot change the refreshment of this <strong>Variable</strong>. ";
    // No refreshment allows 126; refreshment lowers the cap to 125.
    QTest::newRow("no refreshment, 126") << false << false << 1 << 34 << QVariant(126) << QString();
    QTest::newRow("no refreshment, 127") << false << false << 1 << 34 << QVariant(127) << length;
    QTest::newRow("refreshment, 125") << true << false << 1 << 34 << QVariant(125) << QString();
    QTest::newRow("refreshment, 126") << true << false << 1 << 34 << QVariant(126) << length;
    // Dynamic lengths must be even and between 6 and 120 in these rows: 4, 7 and 122 are refused.
    QTest::newRow("dynamic, 6") << true << true << 8 << 34 << QVariant(6) << QString();
    QTest::newRow("dynamic, 120") << true << true << 8 << 34 << QVariant(120) << QString();
    QTest::newRow("dynamic, 122") << true << true << 8 << 34 << QVariant(122) << length;
    QTest::newRow("dynamic, odd") << true << true << 8 << 34 << QVariant(7) << length;
    QTest::newRow("dynamic, 4") << true << true << 8 << 34 << QVariant(4) << length;
    QTest::newRow("not a number") << true << false << 1 << 34 << QVariant("long") << length;
    // Dynamic needs a length dynamic accepts; 1 is not one, 8 is.
    QTest::newRow("dynamic on, length 1") << true << false << 1 << 36 << QVariant(true) << refreshment;
    QTest::newRow("dynamic on, length 8") << true << false << 8 << 36 << QVariant(true) << QString();
    // Refreshment on at 126 would exceed 125.
    QTest::newRow("refreshment on, length 126") << false << false << 126 << 35 << QVariant(true) << refreshment;
    // Turning refreshment off at 120 with dynamic on is accepted.
    QTest::newRow("refreshment off, length 126") << true << true << 120 << 35 << QVariant(false) << QString();
}

void TestDesignEditRules::dataLengthLimits()
{
    QFETCH(bool, refreshment);
    QFETCH(bool, dynamic);
    QFETCH(int, length);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QString, prefix);
    // Order matters: flags first, then length, all without rules, so a fixture outside the limits
    // can still be set.
    m_model->setDataWithoutControl(cell(m_variable, 35), refreshment);
    m_model->setDataWithoutControl(cell(m_variable, 36), dynamic);
    m_model->setDataWithoutControl(cell(m_variable, 34), length);
    const QVariant before = cell(m_variable, column).data();
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    QVERIFY(m_model->setData(cell(m_variable, column), value));
    if (prefix.isEmpty()) {
        QCOMPARE(cell(m_variable, column).data(), value);
        // An accepted edit may still send a note, but never one with an error code.
        QVERIFY(!lastWarning(warnings).contains("Error 0x"));
    } else {
        QCOMPARE(cell(m_variable, column).data(), before);
        QCOMPARE(lastWarning(warnings), prefix + kLength);
    }
}

// --- message transfer and messages ---

void TestDesignEditRules::transferSwitchesToAperiodic()
{
    // Periodic on channel 3, set without rules so the switch has something to reset.
    m_model->setDataWithoutControl(cell(m_variable, 41), "Periodic");
    m_model->setDataWithoutControl(cell(m_variable, 42), "3");
    // Column 40 switches transfer to Aperiodic and channel back to "0".
    QVERIFY(m_model->setData(cell(m_variable, 40), true));
    QCOMPARE(cell(m_variable, 41).data().toString(), QStringLiteral("Aperiodic"));
    QCOMPARE(cell(m_variable, 42).data().toString(), QStringLiteral("0"));
}

void TestDesignEditRules::periodicTransferTakesFreeChannel()
{
    DesignBuilder build(*m_model);
    for (const char* channel : {"1", "2", "4"})
        build.outputVariable(m_station, QStringLiteral("0x010%1").arg(channel), channel, true);
    QVERIFY(m_model->setData(cell(m_variable, 41), "Periodic"));
    // The lowest free channel, 3, is taken.
    QCOMPARE(cell(m_variable, 42).data().toString(), QStringLiteral("3"));

    // These fill channels 5 to 8; with 3 taken by m_variable, all eight are in use.
    for (const char* channel : {"5", "6", "7", "8"})
        build.outputVariable(m_station, QStringLiteral("0x020%1").arg(channel), channel, true);
    // This variable is on channel "0", periodic, built last.
    const auto last = build.outputVariable(m_station, "0x0099", "0", true);
    QVERIFY(m_model->setData(cell(last, 41), "Periodic"));
    QCOMPARE(cell(last, 42).data().toString(), QStringLiteral("0"));  // all eight in use: unchanged
    // Back to Aperiodic keeps channel "0".
    QVERIFY(m_model->setData(cell(last, 41), "Aperiodic"));
    QCOMPARE(cell(last, 42).data().toString(), QStringLiteral("0"));
}

void TestDesignEditRules::channelChangeMovesMessages()
{
    DesignBuilder build(*m_model);
    // Set periodic transfer (40 true) on channel 2 without rules.
    m_model->setDataWithoutControl(cell(m_variable, 40), true);
    m_model->setDataWithoutControl(cell(m_variable, 42), "2");
    // The last argument is the message channel (57); onTwo is on the variable's channel, onFour on
    // another.
    const auto onTwo = build.message(m_variable, true, 1, "0x0010", 1, "0x0030", 2);
    const auto onFour = build.message(m_variable, true, 1, "0x0010", 1, "0x0030", 4);
    // Only messages on the old channel 2 follow to 5.
    QVERIFY(m_model->setData(cell(m_variable, 42), "5"));
    QCOMPARE(cell(onTwo, 57).data(), QVariant(5));
    QCOMPARE(cell(onFour, 57).data(), QVariant(4));
    QVERIFY(m_model->setData(cell(m_variable, 42), "0"));  // to the aperiodic channel: no message moves
    QCOMPARE(cell(onTwo, 57).data(), QVariant(5));
    QVERIFY(m_model->setData(cell(m_variable, 42), "4"));  // from it: none either
    QCOMPARE(cell(onTwo, 57).data(), QVariant(5));
}

void TestDesignEditRules::channelsBeyondEightAreRefused()
{
    // A message on channel 0, for the second half.
    const auto message = DesignBuilder(*m_model).message(m_variable, true, 1, "0x0010", 1, "0x0030", 0);
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    // 9 is above the top channel 8 and is refused, keeping "0".
    QVERIFY(m_model->setData(cell(m_variable, 42), "9"));
    QCOMPARE(cell(m_variable, 42).data().toString(), QStringLiteral("0"));
    QCOMPARE(lastWarning(warnings),
             QStringLiteral("Invalid 'Channel' entry. Error 0x30004005 - FipCodeAccess Type - Invalid channel number."));
    QVERIFY(m_model->setData(cell(m_variable, 42), "8"));
    QCOMPARE(cell(m_variable, 42).data().toString(), QStringLiteral("8"));

    // A message channel over 8 is refused with another error; the cell keeps 0.
    QVERIFY(m_model->setData(cell(message, 57), 12));
    QCOMPARE(cell(message, 57).data(), QVariant(0));
    QCOMPARE(lastWarning(warnings),
             QStringLiteral("Invalid 'Channel' entry. Error 0x30002000 - FipCodeInstall Type - Periodic channel "
                            "unknown during frame descriptors table creation."));
    // Text is refused too and keeps 0.
    QVERIFY(m_model->setData(cell(message, 57), "x"));
    QCOMPARE(cell(message, 57).data(), QVariant(0));
    QVERIFY(m_model->setData(cell(message, 57), 8));
    QCOMPARE(cell(message, 57).data(), QVariant(8));
}

void TestDesignEditRules::receptionOffRemovesInputMessages()
{
    DesignBuilder build(*m_model);
    m_model->setDataWithoutControl(cell(m_variable, 43), true);
    // Two input messages (false) and one output message under the variable, kept in the middle
    // position.
    build.message(m_variable, false, 2, "0x0030", 1, "0x0010");
    const auto kept = build.message(m_variable, true, 1, "0x0010", 2, "0x0030");
    build.message(m_variable, false, 2, "0x0031", 1, "0x0010");
    const QStringList before = dumpDesign(*m_model);
    // Reception off removes both input messages; the output moves to row 0.
    QVERIFY(m_model->setData(cell(m_variable, 43), false));
    QCOMPARE(m_model->rowCount(m_variable), 1);
    QCOMPARE(kept.row(), 0);
    // One undo brings back both messages in their places.
    m_model->undoStack()->undo();
    QCOMPARE(dumpDesign(*m_model), before);
}

void TestDesignEditRules::outputMessageRenamesItsMirrors()
{
    DesignBuilder build(*m_model);
    const auto far = build.inputVariable(build.station(m_segment, 2), "0x0030");
    const auto message = build.message(m_variable, true, 1, "0x0010", 1, "0x0030");
    // The mirror has the same source (0x0010) and destination (0x0030) as the message.
    const auto mirror = build.message(far, false, 1, "0x0010", 1, "0x0030");
    // Another input message with a different source must not follow.
    const auto stranger = build.message(far, false, 1, "0x0011", 1, "0x0030");
    // Column 66 is set false without rules so the copy can be seen.
    m_model->setDataWithoutControl(cell(mirror, 66), false);
    QVERIFY(m_model->setData(message, "Alarm"));
    QCOMPARE(QModelIndex(mirror).data().toString(), QStringLiteral("Alarm"));
    QCOMPARE(QModelIndex(stranger).data().toString(), QStringLiteral("0x0011 to 0x0030"));
    // The output message's column 66 is copied to its mirror only.
    QVERIFY(m_model->setData(cell(message, 66), true));
    QCOMPARE(cell(mirror, 66).data(), QVariant(true));
    QVERIFY(!cell(stranger, 66).data().isValid());
}

void TestDesignEditRules::destinationSegmentChoosesDestination()
{
    DesignBuilder build(*m_model);
    const auto other = build.segment(m_network, 2);
    // Station 5 on segment 2 holds outputs 0x0005 and 0x0001 and input 0x0010.
    const auto far = build.station(other, 5);
    build.outputVariable(far, "0x0005");
    build.outputVariable(far, "0x0001");
    build.inputVariable(far, "0x0010");
    const auto lonely = build.segment(m_network, 3);
    // Segment 3 holds only an input with the source's own identifier.
    build.inputVariable(build.station(lonely, 6), "0x0001");
    // Without rules the source identifier becomes 0x0001, matching what the message is built with.
    m_model->setDataWithoutControl(cell(m_variable, 32), "0x0001");
    const auto message = build.message(m_variable, true, 1, "0x0001", 1, "0x0030");

    // Segment 2 gives 0x0005: neither the source's own identifier 0x0001 nor the input 0x0010,
    // though the user can type it later.
    QVERIFY(m_model->setData(cell(message, 52), 2));
    QCOMPARE(cell(message, 53).data().toString(), QStringLiteral("0x0005"));
    QCOMPARE(QModelIndex(message).data().toString(), QStringLiteral("0x0001 to 0x0005"));

    // Segment 3 has no destination other than the source's own identifier, so the segment changes
    // and the destination stays.
    QVERIFY(m_model->setData(cell(message, 52), 3));  // only the source's own identifier there
    QCOMPARE(cell(message, 53).data().toString(), QStringLiteral("0x0005"));
    QCOMPARE(cell(message, 52).data(), QVariant(3));

    // A typed destination is accepted and renames the message.
    QVERIFY(m_model->setData(cell(message, 53), "0x0010"));
    QCOMPARE(QModelIndex(message).data().toString(), QStringLiteral("0x0001 to 0x0010"));
}

void TestDesignEditRules::messageChannelType()
{
    DesignBuilder build(*m_model);
    // Channel 7 on a message from a station with no periodic output.
    const auto message = build.message(m_variable, true, 1, "0x0010", 1, "0x0030", 7);
    // Periodic with no periodic channel in the station leaves channel 7.
    QVERIFY(m_model->setData(cell(message, 56), "Periodic"));  // no periodic channel in the station
    QCOMPARE(cell(message, 57).data(), QVariant(7));
    QVERIFY(m_model->setData(cell(message, 56), "Aperiodic"));
    QCOMPARE(cell(message, 57).data().toString(), QStringLiteral("0"));
    build.outputVariable(m_station, "0x0040", "6", true);
    build.outputVariable(m_station, "0x0041", "3", true);
    // Outputs on 6 and 3, built in that order; the message takes 3, the lower.
    QVERIFY(m_model->setData(cell(message, 56), "Periodic"));
    QCOMPARE(cell(message, 57).data().toString(), QStringLiteral("3"));
}

// --- mnemonic bit ranges ---

void TestDesignEditRules::mnemonicBitRanges_data()
{
    QTest::addColumn<int>("length");  // of the Output Variable, in bytes
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("warning");  // empty: accepted
    QTest::addColumn<int>("stopBit");
    const QString start = "Invalid 'Start Bit' entry. The definition of the <strong>Mnemonic</strong> bits is "
                          "not compatible with the definition of the <strong>Output Variable</strong> length.";
    const QString type = "Cannot select this 'Type'. The 'Start Bit' of this <strong>Mnemonic</strong> doesn't "
                         "allow to define such a large data.";
    const QString size = "Invalid 'Size' entry. Impossible to define such a large data for this "
                         "<strong>Mnemonic</strong>.";
    // Length 1 byte holds bits 0 to 7, so a Bool at 7 fits and one at 8 is refused.
    QTest::newRow("bool at 7") << 1 << "Bool" << 0 << 0 << 63 << QVariant(7) << QString() << 7;
    QTest::newRow("bool at 8") << 1 << "Bool" << 0 << 0 << 63 << QVariant(8) << start << 0;
    // Int16 needs two bytes, more than the one held.
    QTest::newRow("int16 on a byte") << 1 << "Bool" << 0 << 0 << 59 << QVariant("Int16") << type << 0;
    QTest::newRow("uint8 on a byte") << 1 << "Bool" << 0 << 0 << 59 << QVariant("UInt8") << QString() << 7;
    // Double on eight bytes ends at bit 63.
    QTest::newRow("double on eight bytes") << 8 << "Bool" << 0 << 0 << 59 << QVariant("Double") << QString() << 63;
    // A type the rules don't know counts as one bit, so at start 7 it ends at 7.
    QTest::newRow("unknown type counts one bit") << 1 << "Bool" << 7 << 0 << 59 << QVariant("Word") << QString()
                                                 << 7;
    // Ascii size 4 from bit 8 needs bits 8 to 39, i.e. 5 bytes. Four are refused, and the stop bit
    // stays 15 from the one-byte setup.
    QTest::newRow("ascii 4 at 8 in 4 bytes") << 4 << "Ascii" << 8 << 1 << 65 << QVariant(4) << size << 15;
    QTest::newRow("ascii 4 at 8 in 5 bytes") << 5 << "Ascii" << 8 << 1 << 65 << QVariant(4) << QString() << 39;
    // Hexa of 2 bytes from 0 ends at 15.
    QTest::newRow("hexa 2 at 0") << 2 << "Bool" << 0 << 2 << 59 << QVariant("Hexa") << QString() << 15;
    // No bytes from bit 0: the stop bit becomes 0 − 1 in 16 bits, 65535.
    QTest::newRow("ascii of no byte at 0") << 1 << "Ascii" << 0 << 1 << 65 << QVariant(0) << QString() << 65535;
    // Sums that wrap round in 16 bits stay out of range.
    QTest::newRow("start 65535") << 1 << "Bool" << 0 << 0 << 63 << QVariant(65535) << start << 0;
    // 8192 bytes is 65536 bits, which wraps; refused, stop stays 7.
    QTest::newRow("ascii 8192 bytes") << 1 << "Ascii" << 0 << 1 << 65 << QVariant(8192) << size << 7;
    // A text is no start bit a project file takes back: refused, the stop bit
    // stays that of bit 3.
    QTest::newRow("start bit text") << 1 << "Bool" << 3 << 0 << 63 << QVariant("x")
                                    << "Invalid 'Start Bit' entry. \"x\" is not a number from 0 to 65535." << 3;
}

void TestDesignEditRules::mnemonicBitRanges()
{
    QFETCH(int, length);
    // The output's length is set before the shared Mnemonic checks run on it.
    m_model->setDataWithoutControl(cell(m_variable, 34), length);
    checkMnemonicEdit(m_variable);
}

void TestDesignEditRules::mnemonicUnderAMessageIsNotChecked()
{
    const auto message = DesignBuilder(*m_model).message(m_variable, true, 1, "0x0010", 1, "0x0030");
    const auto mnemonic = mnemonicOn(message);
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    // Under a message no length applies: start 300 and Int64 are accepted, stop 300 + 64 − 1 =
    // 363.
    QVERIFY(m_model->setData(cell(mnemonic, 63), 300));
    QVERIFY(m_model->setData(cell(mnemonic, 59), "Int64"));
    QCOMPARE(warnings.count(), 0);
    QCOMPARE(cell(mnemonic, 64).data(), QVariant(363));
    // The description and the endianness have no rule.
    const int steps = m_model->undoStack()->count();
    QVERIFY(m_model->setData(cell(mnemonic, 61), "Level in tank"));
    QVERIFY(m_model->setData(cell(mnemonic, 60), "Big-Endian"));
    QCOMPARE(m_model->undoStack()->command(steps)->childCount(), 1);
    QCOMPARE(m_model->undoStack()->command(steps + 1)->childCount(), 1);
}

// Wherever a Mnemonic hangs, its field lies within bits 0 to 65535, the bits
// a station file can name: on a message and on an Input Variable (which
// keeps its Mnemonics from when it was an output) too.
void TestDesignEditRules::mnemonicFieldsEndByBit65535_data()
{
    QTest::addColumn<bool>("onMessage");  // else on an Input Variable
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("warning");  // empty: accepted
    QTest::addColumn<int>("stopBit");
    const QString start = "Invalid 'Start Bit' entry. The bits of a <strong>Mnemonic</strong> cannot go past bit "
                          "65535.";
    const QString type = "Cannot select this 'Type'. The 'Start Bit' of this <strong>Mnemonic</strong> doesn't "
                         "allow to define such a large data.";
    const QString size = "Invalid 'Size' entry. Impossible to define such a large data for this "
                         "<strong>Mnemonic</strong>.";
    // 65472 + 64 = 65536: the last bit is 65535.
    QTest::newRow("UInt64 ending at 65535") << true << "UInt64" << 0 << 0 << 63 << QVariant(65472) << QString()
                                            << 65535;
    // 65535 + 64 goes past; the stop bit stays 63 from the UInt64-at-0 setup.
    QTest::newRow("UInt64 at 65535") << true << "UInt64" << 0 << 0 << 63 << QVariant(65535) << start << 63;
    QTest::newRow("UInt64 at 65473") << true << "UInt64" << 0 << 0 << 63 << QVariant(65473) << start << 63;
    // A one-bit Bool at 65535 fits exactly.
    QTest::newRow("Bool at 65535") << true << "Bool" << 0 << 0 << 63 << QVariant(65535) << QString() << 65535;
    // Switching that Bool to UInt64 would end past 65535; refused, stop 65535.
    QTest::newRow("UInt64 over a Bool at 65535") << true << "Bool" << 65535 << 0 << 59 << QVariant("UInt64") << type
                                                 << 65535;
    // 8192 Ascii bytes from 0 end at 65535 exactly; 8193 go past.
    QTest::newRow("8192 Ascii bytes") << true << "Ascii" << 0 << 1 << 65 << QVariant(8192) << QString() << 65535;
    QTest::newRow("8193 Ascii bytes") << true << "Ascii" << 0 << 1 << 65 << QVariant(8193) << size << 7;
    // Start 65536 is itself over the bit range, so even a field of no byte is refused.
    QTest::newRow("Ascii of no byte at 65536") << true << "Ascii" << 0 << 0 << 63 << QVariant(65536) << start
                                               << 65535;
    // On an input: UInt16 at 65534 goes past 65535, at 65520 ends at it.
    QTest::newRow("input, UInt16 at 65534") << false << "UInt16" << 0 << 0 << 63 << QVariant(65534) << start << 15;
    QTest::newRow("input, UInt16 at 65520") << false << "UInt16" << 0 << 0 << 63 << QVariant(65520) << QString()
                                            << 65535;
}

void TestDesignEditRules::mnemonicFieldsEndByBit65535()
{
    QFETCH(bool, onMessage);
    DesignBuilder build(*m_model);
    // Owner built per row: a message under m_variable, or a new input on the same station.
    const QModelIndex owner = onMessage ? QModelIndex(build.message(m_variable, true, 1, "0x0010", 1, "0x0030"))
                                        : QModelIndex(build.inputVariable(m_station, "0x0010"));
    checkMnemonicEdit(owner);
}

// A length that would cut off a Mnemonic's field is refused, as the
// Mnemonic's own edits are.
void TestDesignEditRules::lengthHoldsTheMnemonics_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<int>("length");  // typed over 8
    QTest::addColumn<bool>("accepted");
    // UInt8 at 56 ends at 63, which needs 8 bytes: 1 and 7 are refused, 9 is accepted.
    QTest::newRow("UInt8 at 56, length 1") << "UInt8" << 56 << 0 << 1 << false;
    QTest::newRow("UInt8 at 56, length 7") << "UInt8" << 56 << 0 << 7 << false;
    QTest::newRow("UInt8 at 56, length 9") << "UInt8" << 56 << 0 << 9 << true;
    // A Bool at 55 fits in 7 bytes (bits 0 to 55), at 56 it does not.
    QTest::newRow("Bool at 55, length 7") << "Bool" << 55 << 0 << 7 << true;
    QTest::newRow("Bool at 56, length 7") << "Bool" << 56 << 0 << 7 << false;
    // 3 Ascii bytes from 0 need 24 bits: 3 bytes fit, 2 don't.
    QTest::newRow("3 Ascii bytes, length 3") << "Ascii" << 0 << 3 << 3 << true;
    QTest::newRow("3 Ascii bytes, length 2") << "Ascii" << 0 << 3 << 2 << false;
}

void TestDesignEditRules::lengthHoldsTheMnemonics()
{
    QFETCH(QString, type);
    QFETCH(int, start);
    QFETCH(int, byteSize);
    QFETCH(int, length);
    QFETCH(bool, accepted);
    // Length 8 holds every Mnemonic in the rows before the edit.
    m_model->setDataWithoutControl(cell(m_variable, 34), 8);
    // The Bool at bit 0 makes the check cover every Mnemonic, not only the first.
    mnemonicOn(m_variable);  // a Bool at bit 0 beside the one under test
    const auto mnemonic = mnemonicOn(m_variable);
    m_model->setDataWithoutControl(cell(mnemonic, 59), type);
    m_model->setDataWithoutControl(cell(mnemonic, 63), start);
    m_model->setDataWithoutControl(cell(mnemonic, 65), byteSize);
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);

    QVERIFY(m_model->setData(cell(m_variable, 34), length));
    // Refused keeps 8; accepted holds the typed length.
    QCOMPARE(cell(m_variable, 34).data(), QVariant(accepted ? length : 8));
    QCOMPARE(lastWarning(warnings),
             accepted ? QString()
                      : QStringLiteral("Invalid 'Length' entry. The definition of the <strong>Output Variable</strong> "
                                       "length is not compatible with the definition of its <strong>Mnemonic</strong> "
                                       "bits."));
}

// Back to an output, a variable gets the length its Mnemonics need (one
// byte at least); one whose Mnemonics need more than 125 bytes stays an input.
void TestDesignEditRules::outputAgainHoldsItsMnemonics_data()
{
    QTest::addColumn<QString>("type");  // empty: no Mnemonic
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("byteSize");
    // The length expected afterwards; 0 means OUT is refused.
    QTest::addColumn<int>("length");  // 0: the switch is refused
    QTest::newRow("no Mnemonic") << QString() << 0 << 0 << 1;
    // A Bool at 0 needs 1 byte, the same as no Mnemonic.
    QTest::newRow("Bool at 0") << "Bool" << 0 << 0 << 1;
    QTest::newRow("UInt8 at 56") << "UInt8" << 56 << 0 << 8;
    QTest::newRow("Bool at 56") << "Bool" << 56 << 0 << 8;
    // A Bool at 57 still fits in 8 bytes; one at 64 needs 9.
    QTest::newRow("Bool at 57") << "Bool" << 57 << 0 << 8;
    QTest::newRow("Bool at 64") << "Bool" << 64 << 0 << 9;
    QTest::newRow("125 Ascii bytes") << "Ascii" << 0 << 125 << 125;
    // 125 Ascii bytes from bit 1 end at bit 1000, which needs 126 bytes, more than 125.
    QTest::newRow("125 Ascii bytes from bit 1") << "Ascii" << 1 << 125 << 0;
    // UInt16 at 65520 is far beyond any output length.
    QTest::newRow("UInt16 at 65520") << "UInt16" << 65520 << 0 << 0;
}

void TestDesignEditRules::outputAgainHoldsItsMnemonics()
{
    QFETCH(QString, type);
    QFETCH(int, start);
    QFETCH(int, byteSize);
    QFETCH(int, length);
    DesignBuilder build(*m_model);
    // The input needs an output elsewhere to take an identifier from.
    build.outputVariable(build.station(m_segment, 2), "0x0004");  // the identifier the input takes
    QVERIFY(m_model->setData(cell(m_variable, 31), "IN"));
    QCOMPARE(m_model->classOf(m_variable), quint8(MainDTModel::InputVariable));
    if (!type.isEmpty()) {
        // The Mnemonic is added after the switch to IN, so it hangs on the input.
        const auto mnemonic = mnemonicOn(m_variable);
        m_model->setDataWithoutControl(cell(mnemonic, 59), type);
        m_model->setDataWithoutControl(cell(mnemonic, 63), start);
        m_model->setDataWithoutControl(cell(mnemonic, 65), byteSize);
    }
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    const QStringList before = dumpDesign(*m_model);

    QVERIFY(m_model->setData(cell(m_variable, 31), "OUT"));
    if (length == 0) {
        // A refused switch leaves the whole design unchanged.
        QCOMPARE(dumpDesign(*m_model), before);  // an input as it was, its cells untouched
        QCOMPARE(lastWarning(warnings),
                 QStringLiteral("Cannot change the direction of this <strong>Variable</strong>. The bits of its "
                                "<strong>Mnemonic</strong> end past the longest length of an <strong>Output "
                                "Variable</strong>."));
        return;
    }
    QCOMPARE(m_model->classOf(m_variable), quint8(MainDTModel::OutputVariable));
    // The length is exactly what the Mnemonics need, at least 1.
    QCOMPARE(cell(m_variable, 34).data(), QVariant(length));
    QCOMPARE(cell(m_variable, 35).data(), QVariant(true));
    // A note may come, but no refusal.
    QVERIFY2(!lastWarning(warnings).startsWith("Invalid") && !lastWarning(warnings).startsWith("Cannot"),
             qPrintable(lastWarning(warnings)));
}

// A new Mnemonic is a Bool at bit 0: an Output Variable of length 0 (a
// length a project file may hold) has no bit for it.
void TestDesignEditRules::mnemonicDropNeedsADataBit()
{
    // Length 0 is set without rules; no Mnemonic would fit in it.
    m_model->setDataWithoutControl(cell(m_variable, 34), 0);
    // dropItem is the same path a drag from the palette takes; the Data Rendering needs no data
    // bit.
    QVERIFY(dropItem(*m_model, "Data Rendering", m_variable));
    const QModelIndex rendering = m_model->index(0, 0, m_variable);
    QCOMPARE(m_model->classOf(rendering), quint8(MainDTModel::DataRendering));
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    // The drop is refused with a warning and adds no row.
    QVERIFY(!dropItem(*m_model, "Mnemonic", rendering));
    QCOMPARE(m_model->rowCount(rendering), 0);
    QCOMPARE(lastWarning(warnings),
             QStringLiteral("Cannot create <strong>Mnemonic</strong> into an <strong>Output Variable</strong> without "
                            "data bits. Set its 'Length' first."));
    // One byte is enough for the default Bool at bit 0.
    m_model->setDataWithoutControl(cell(m_variable, 34), 1);
    QVERIFY(dropItem(*m_model, "Mnemonic", rendering));
    QCOMPARE(m_model->rowCount(rendering), 1);
}

// The cells a project file holds to a range are held to it when written,
// also those no rule of their own words (here written as a rule or a
// program might write them).
void TestDesignEditRules::limitedCellsAreRefusedWhenWritten_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("warning");  // empty: accepted
    // Identifiers above 0xffff are refused, whatever base they are written in.
    QTest::newRow("instruction identifier 0x10000")
        << "instruction" << 24 << QVariant("0x10000")
        << "Invalid 'Instruction ID' entry. \"0x10000\" is not an identifier from 0 to 65535 (0xffff).";
    QTest::newRow("instruction identifier 65535") << "instruction" << 24 << QVariant("65535") << QString();
    QTest::newRow("output identifier 65536")
        << "variable" << 32 << QVariant("65536")
        << "Invalid 'Var. Out. ID' entry. \"65536\" is not an identifier from 0 to 65535 (0xffff).";
    QTest::newRow("output identifier 0xffff") << "variable" << 32 << QVariant("0xffff") << QString();
    // The bus controller's own identifier, however written.
    const QString reserved = "Invalid ID entry. Error 0x30002012 - FipCodeInstall Type - Identifier 0x0000 is "
                             "reserved by the controller: a variable or message cannot use it.";
    // Identifier 0 is refused in both spellings, 0x0000 and 0.
    QTest::newRow("output identifier 0x0000") << "variable" << 32 << QVariant("0x0000") << reserved;
    QTest::newRow("output identifier 0") << "variable" << 32 << QVariant("0") << reserved;
    QTest::newRow("output identifier 1") << "variable" << 32 << QVariant("1") << QString();
    QTest::newRow("destination identifier text")
        << "message" << 53 << QVariant("zz")
        << "Invalid 'Destination ID' entry. \"zz\" is not an identifier from 0 to 65535 (0xffff).";
    QTest::newRow("stop bit 70000") << "mnemonic" << 64 << QVariant(70000)
                                    << "Invalid 'Stop Bit' entry. \"70000\" is not a number from 0 to 65535.";
    // Network column 10 caps at 0xff.
    QTest::newRow("network silence 0x100")
        << "network" << 10 << QVariant("0x100")
        << "Invalid 'Network Silence' entry. \"0x100\" is not a number from 0 to 255 (0xff).";
    QTest::newRow("network silence 0xff") << "network" << 10 << QVariant("0xff") << QString();
    // Column 38 caps at 16383 slots, 0x3fff.
    QTest::newRow("production period 16384 slots")
        << "variable" << 38 << QVariant("0x4000")
        << "Invalid 'Var. Out Refreshment Production Period Par.' entry. \"0x4000\" is not a number from 0 to "
           "16383 (0x3fff).";
}

void TestDesignEditRules::limitedCellsAreRefusedWhenWritten()
{
    QFETCH(QString, item);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QString, warning);
    // The network is the default target and the one for network rows.
    QModelIndex target = m_network;
    if (item == "instruction")
        target = DesignBuilder(*m_model).instruction(m_table, "SEND_ID_DAT", "0x0010");
    else if (item == "variable")
        target = m_variable;
    else if (item == "message")
        target = DesignBuilder(*m_model).message(m_variable, true, 1, "0x0010", 1, "0x0030");
    else if (item == "mnemonic")
        target = mnemonicOn(DesignBuilder(*m_model).message(m_variable, true, 1, "0x0010", 1, "0x0030"));
    const QVariant before = cell(target, column).data();
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    QVERIFY(m_model->setData(cell(target, column), value));
    QCOMPARE(lastWarning(warnings), warning);
    // Accepted keeps the value as typed, variant included; refused keeps the old cell.
    QCOMPARE(cell(target, column).data(), warning.isEmpty() ? value : before);
}

// A multiple of the slot time and a Mnemonic's stop bit follow the cells
// they are derived from (a project file gives back only those): typed, the
// derived value is kept in the design's form, another is refused. At
// 1 Mbit/s with TSlot 0 a slot is 62.5 us, so 5 ms is 80 slots (0x0050) and
// 10 ms 160 (0x00a0); a UInt16 from bit 8 ends at bit 23 (the Mnemonic's
// stop bit is left at 7, as an earlier version could leave it).
void TestDesignEditRules::derivedCellsTypedFollowTheirSources_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("kept");     // the cell after the edit
    QTest::addColumn<QString>("warning");  // empty: accepted
    const QString period = QStringLiteral("Invalid entry. The multiple of the slot time follows the time: it is "
                                          "0x0050 for 5 ms. Type the time instead.");
    // 0x0010 is not the count for 5 ms, 0x0050 is, so it is refused with that count in the
    // message.
    QTest::newRow("period multiple of another time") << "variable" << 38 << QVariant("0x0010") << "0x0050" << period;
    // 80 in decimal is 0x0050 and is stored in hex form.
    QTest::newRow("period multiple in decimal") << "variable" << 38 << QVariant("80") << "0x0050" << QString();
    QTest::newRow("instruction multiple of another time")
        << "instruction" << 26 << QVariant("200") << "0x00a0"
        << "Invalid entry. The multiple of the slot time follows the time: it is 0x00a0 for 10 ms. Type the time "
           "instead.";
    // 0xa0 is 160, the count for 10 ms, and is stored with four digits.
    QTest::newRow("instruction multiple of its time") << "instruction" << 26 << QVariant("0xa0") << "0x00a0"
                                                      << QString();
    // 99 is not the field's last bit, 23; refused, keeping the 7 set below.
    QTest::newRow("stop bit past the field")
        << "mnemonic" << 64 << QVariant("99") << "7"
        << "Invalid 'Stop Bit' entry. The stop bit is the last bit of the field: 23. Change the 'Start Bit', the "
           "'Type' or the 'Size' instead.";
    // Typing the true stop bit 23 replaces the 7.
    QTest::newRow("stop bit of the field") << "mnemonic" << 64 << QVariant("23") << "23" << QString();
}

void TestDesignEditRules::derivedCellsTypedFollowTheirSources()
{
    QFETCH(QString, item);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QString, kept);
    QFETCH(QString, warning);
    // Speed and code are set so that 62.5 us slots give the counts in the row comments.
    m_model->setDataWithoutControl(cell(m_network, 4), "1 Mbits/s");
    m_model->setDataWithoutControl(cell(m_station, 15), "0");
    QModelIndex target = m_variable;
    if (item == "variable") {
        m_model->setDataWithoutControl(cell(target, 37), "5");
        m_model->setDataWithoutControl(cell(target, 38), "0x0050");
    } else if (item == "instruction") {
        target = DesignBuilder(*m_model).instruction(m_table, "WAIT_TIME");
        m_model->setDataWithoutControl(cell(target, 25), "10");
        m_model->setDataWithoutControl(cell(target, 26), "0x00a0");
    } else {
        target = mnemonicOn(DesignBuilder(*m_model).message(m_variable, true, 1, "0x0010", 1, "0x0030"));
        m_model->setDataWithoutControl(cell(target, 59), "UInt16");
        m_model->setDataWithoutControl(cell(target, 63), "8");
        // The stop bit is left at 7, not the 23 the field gives, so the refused row keeps 7.
        m_model->setDataWithoutControl(cell(target, 64), "7");
    }
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    QVERIFY(m_model->setData(cell(target, column), value));
    QCOMPARE(lastWarning(warnings), warning);
    // Compared as text: accepted rows hold the design's form, not the typed one.
    QCOMPARE(cell(target, column).data().toString(), kept);
}

// Every kind of cascade above, under the model checks of Qt.
void TestDesignEditRules::modelTesterThroughEdits()
{
    // The tester checks every signal and index through the cascades that follow, failing the test
    // on any breach.
    QAbstractItemModelTester tester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    DesignBuilder build(*m_model);
    // Twelve instructions, so row 10 sits among others and inserts and removes happen mid-list.
    for (int i = 0; i < 12; ++i)
        build.add(m_table, MainDTModel::Instruction, "NEXT_MACRO ()", {{23, "NEXT_MACRO"}});
    const auto instruction = m_model->index(10, 0, m_table);
    QVERIFY(m_model->setData(cell(instruction, 23), "SUSPEND"));
    QVERIFY(m_model->setData(cell(instruction, 30), 3));
    QVERIFY(m_model->setData(cell(m_segment, 12), 5));
    // A new identifier with no conflict, so the rename and its cascades run.
    QVERIFY(m_model->setData(cell(m_variable, 32), "0x0044"));
    m_model->setDataWithoutControl(cell(m_variable, 43), true);
    // An input message, so the reception switch off has a row to remove.
    build.message(m_variable, false, 2, "0x0030", 5, "0x0044");
    QVERIFY(m_model->setData(cell(m_variable, 43), false));
    QVERIFY(m_model->setData(cell(m_variable, 31), "IN"));
    QVERIFY(m_model->setData(cell(m_variable, 31), "OUT"));
    // Unwinding every step and replaying it tests that undo and redo restore rows in order.
    while (m_model->undoStack()->canUndo())
        m_model->undoStack()->undo();
    while (m_model->undoStack()->canRedo())
        m_model->undoStack()->redo();
    // Root row 0 is the network; four index() calls down reach the scan table.
    QModelIndex table = m_model->index(0, 0);
    for (int depth = 0; depth < 4; ++depth)  // segment, station, arbiter, scan table
        table = m_model->index(0, 0, table);
    // After full undo and redo, all 12 instructions are back under the table.
    QCOMPARE(m_model->rowCount(table), 12);
}

QTEST_MAIN(TestDesignEditRules)
#include "tst_designeditrules.moc"

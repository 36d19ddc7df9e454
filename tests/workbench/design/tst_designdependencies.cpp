// What goes with a removed item, the times that follow from the network and
// station settings, and the input messages that mirror an output message.
#include "designfixture.h"

#include "FipCalculator.h"

#include <QUndoStack>
#include <QtTest>

#include <cmath>

// Each test gets a fresh fixture. It covers three duties of the model: removing what refers to a
// removed item within the same undo step, recomputing timing cells from the network speed and
// station settings, and adding input-message mirrors under receiving variables.
class TestDesignDependencies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // dependency removal
    void outputVariableTakesItsDependants();
    void stationTakesTheDependantsOfItsVariables();
    void inputVariableAndAddressedMessages_data();
    void inputVariableAndAddressedMessages();
    void channelEmission();
    void otherItemsHaveNoDependants();

    // derived timing
    void speedChangeRecomputesEverything();
    void electionAndStartOfModeZero();
    void slotMultiplesAreRoundedAndClamped_data();
    void slotMultiplesAreRoundedAndClamped();
    void otherStationsAndTypesAreNotTouched();
    void emptyDesignHasNothingToUpdate();

    // input-message mirrors
    void mirrorsGoToEveryReceiverOnce();
    void receiversThatGetNoMirror();
    void identicalMessagesShareTheirMirrors();
    void removedMessageAndMirrorsComeBackInOneStep();

private:
    // Counts only the direct children of the variable whose class is InputMessage; each comparison
    // adds 1 or 0, so other children are skipped.
    int inputMessagesUnder(const QModelIndex& variable) const;
    // Sets column 43 to true without an undo step; the tests show that a variable gets mirrors
    // only after this, since the one left without it receives none.
    void receive(const QModelIndex& variable);

    // Created in init and handed to the model; cleanup deletes it after the model.
    FakeHost* m_host = nullptr;
    MainDTModel* m_model = nullptr;
    QPersistentModelIndex m_network;
    QPersistentModelIndex m_segment;   // number 1
    QPersistentModelIndex m_station;   // address 1, with an arbiter and two scan tables
    QPersistentModelIndex m_table1;
    QPersistentModelIndex m_table2;
    QPersistentModelIndex m_variable;  // 0x0012 in station 1
};

// Every test starts from a new model, so persistent indexes and undo counts never carry over from
// one test to the next.
void TestDesignDependencies::init()
{
    m_host = new FakeHost;
    m_model = new MainDTModel(nullptr, m_host);
    DesignBuilder build(*m_model);
    m_network = build.network();
    m_segment = build.segment(m_network, 1);
    m_station = build.station(m_segment, 1);
    const auto arbiter = build.arbiter(m_station, 0);
    m_table1 = build.scanTable(arbiter, 1);
    m_table2 = build.scanTable(arbiter, 2);
    // Most removal tests delete this variable; the instructions, input variables, references and
    // messages built below point at its ID, 0x0012.
    m_variable = build.outputVariable(m_station, "0x0012");
}

void TestDesignDependencies::cleanup()
{
    // The model is deleted first because it was built with m_host, so the host still exists while
    // the model is torn down.
    delete m_model;
    delete m_host;
}

int TestDesignDependencies::inputMessagesUnder(const QModelIndex& variable) const
{
    int count = 0;
    for (int row = 0; row < m_model->rowCount(variable); ++row)
        count += m_model->classOf(m_model->index(row, 0, variable)) == MainDTModel::InputMessage;
    return count;
}

void TestDesignDependencies::receive(const QModelIndex& variable)
{
    m_model->setDataWithoutControl(cell(variable, 43), true);
}

// --- dependency removal ---

void TestDesignDependencies::outputVariableTakesItsDependants()
{
    // Builds one dependant of each kind on 0x0012: two of the three table 1 instructions, table
    // 2's instruction written in decimal as 18, station 2's input variable, the reference in
    // column 48 of the aperiodic list, and the message addressed to 0x0012. The instruction and
    // the message for 0x0013 must stay.
    DesignBuilder build(*m_model);
    build.instruction(m_table1, "SEND_ID_DAT", "0x0012");
    build.instruction(m_table1, "SEND_ID_DAT", "0x0013");
    build.instruction(m_table1, "SEND_ID_DAT", "0x0012");
    build.instruction(m_table2, "SEND_ID_DAT", "18");
    const auto station2 = build.station(m_segment, 2);
    const auto consumer = build.inputVariable(station2, "0x0012");
    const auto list = build.add(station2, MainDTModel::AperiodicList, "Aperiodic List");
    build.add(list, MainDTModel::ReferenceVariable, "Reference", {{48, "0x0012"}});
    const auto sender = build.outputVariable(station2, "0x0020");
    build.message(sender, true, 1, "0x0020", 1, "0x0012");
    const auto kept = build.message(sender, true, 1, "0x0020", 1, "0x0013");

    const QStringList before = dumpDesign(*m_model);
    const int steps = m_model->undoStack()->count();
    // A single removal takes every one of those dependants, all in one undo step named after the
    // removed ID.
    QVERIFY(m_model->removeRows(m_variable.row(), 1, m_station));
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    QCOMPARE(m_model->undoStack()->text(steps), QStringLiteral("Remove - ID (0x0012)"));
    QCOMPARE(m_model->rowCount(m_table1), 1);
    QCOMPARE(m_model->rowCount(m_table2), 0);
    QVERIFY(!consumer.isValid());
    QCOMPARE(m_model->rowCount(list), 0);
    QCOMPARE(m_model->rowCount(sender), 1);
    // The kept message moves from row 1 to row 0 once its sibling addressed to 0x0012 is gone.
    QCOMPARE(kept.row(), 0);

    // Undo has to bring back the whole design exactly as dumped, dependants included; redo removes
    // them again.
    m_model->undoStack()->undo();
    QCOMPARE(dumpDesign(*m_model), before);
    m_model->undoStack()->redo();
    QCOMPARE(m_model->rowCount(m_table1), 1);
    QVERIFY(!consumer.isValid());
}

void TestDesignDependencies::stationTakesTheDependantsOfItsVariables()
{
    DesignBuilder build(*m_model);
    const auto station2 = build.station(m_segment, 2);
    build.outputVariable(station2, "0x0030");
    const auto table = build.scanTable(build.arbiter(station2, 1), 1);
    build.instruction(table, "SEND_ID_DAT", "0x0012");
    build.instruction(table, "SEND_ID_DAT", "0x0030");
    const auto consumer = build.inputVariable(m_station, "0x0030");
    const QStringList before = dumpDesign(*m_model);
    const int steps = m_model->undoStack()->count();

    // Removing the station also removes what depends on the variables under it, here the 0x0012
    // instruction in station 2's table, all in one step. The consumer goes because it sits in
    // station 1 itself.
    QVERIFY(m_model->removeRows(m_station.row(), 1, m_segment));
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    QCOMPARE(m_model->rowCount(table), 1);  // 0x0012 goes with its producer; 0x0030 is not station 1's
    QCOMPARE(m_model->rowCount(m_segment), 1);
    QVERIFY(!consumer.isValid());
    m_model->undoStack()->undo();
    QCOMPARE(dumpDesign(*m_model), before);
}

void TestDesignDependencies::inputVariableAndAddressedMessages_data()
{
    QTest::addColumn<QString>("producerText");  // an output variable of the consumer's segment; empty: none
    QTest::addColumn<QString>("consumerText");
    QTest::addColumn<bool>("addressedGo");

    // With no producer in segment 2, the message addressed there goes; a producer with the same
    // text keeps it. A producer with the same number written differently (0x0040 against 64) does
    // not keep it, so the producer check compares the text.
    QTest::newRow("only user") << QString() << "0x0040" << true;
    QTest::newRow("also produced") << "0x0040" << "0x0040" << false;
    QTest::newRow("same number, other text") << "0x0040" << "64" << true;
}

void TestDesignDependencies::inputVariableAndAddressedMessages()
{
    QFETCH(QString, producerText);
    QFETCH(QString, consumerText);
    QFETCH(bool, addressedGo);
    DesignBuilder build(*m_model);
    const auto segment2 = build.segment(m_network, 2);
    const auto station3 = build.station(segment2, 3);
    const auto consumer = build.inputVariable(station3, consumerText);
    if (!producerText.isEmpty())
        build.outputVariable(build.station(segment2, 4), producerText);
    // Both messages name 0x0040. One is addressed to segment 2, where the consumer lives; the
    // other is addressed to segment 1, which removing the consumer never touches.
    const auto here = build.message(m_variable, true, 1, "0x0012", 2, "0x0040");
    const auto elsewhere = build.message(m_variable, true, 1, "0x0012", 1, "0x0040");

    QVERIFY(m_model->removeRows(consumer.row(), 1, station3));
    QCOMPARE(!here.isValid(), addressedGo);
    QVERIFY(elsewhere.isValid());
}

void TestDesignDependencies::channelEmission()
{
    DesignBuilder build(*m_model);
    // The fourth argument puts the two variables on channels "0" and "3". Each message's last
    // argument is its own channel, and alsoThree sits under the channel-0 variable.
    const auto aperiodic = build.outputVariable(m_station, "0x0050", QStringLiteral("0"), true);
    const auto periodic = build.outputVariable(m_station, "0x0051", QStringLiteral("3"), true);
    const auto onZero = build.message(aperiodic, true, 1, "0x0050", 1, "0x0060", 0);
    const auto onThree = build.message(periodic, true, 1, "0x0051", 1, "0x0061", 3);
    const auto alsoThree = build.message(aperiodic, true, 1, "0x0050", 1, "0x0062", 3);

    const QStringList before = dumpDesign(*m_model);
    // Channel 0 returns false and leaves the dump unchanged. Channel 3 removes every message on
    // that channel in the station, whichever variable holds it, and returns true.
    QVERIFY(!m_model->removeChannelEmissionDependancies(m_station, 0));
    QCOMPARE(dumpDesign(*m_model), before);
    QVERIFY(m_model->removeChannelEmissionDependancies(m_station, 3));
    QVERIFY(!onThree.isValid());
    QVERIFY(!alsoThree.isValid());
    QVERIFY(onZero.isValid());
    // Given a variable instead of a station, the call returns false.
    QVERIFY(!m_model->removeChannelEmissionDependancies(m_variable, 0));
}

void TestDesignDependencies::otherItemsHaveNoDependants()
{
    DesignBuilder build(*m_model);
    // The station, a mnemonic under the data rendering, and an output variable whose ID "zz"
    // cannot be read each make removeVariableIdxDependancies return false with the dump unchanged.
    // This holds even though an instruction on 0x0012 exists, because m_variable itself is never
    // passed.
    const auto rendering = build.add(m_variable, MainDTModel::DataRendering, "Data Rendering");
    const auto mnemonic = build.add(rendering, MainDTModel::Mnemonic, "Mnemonic");
    build.instruction(m_table1, "SEND_ID_DAT", "0x0012");
    const auto unreadable = build.outputVariable(m_station, "zz");
    const QStringList before = dumpDesign(*m_model);
    QVERIFY(!m_model->removeVariableIdxDependancies(m_station));
    QVERIFY(!m_model->removeVariableIdxDependancies(mnemonic));
    QVERIFY(!m_model->removeVariableIdxDependancies(unreadable));
    QCOMPARE(dumpDesign(*m_model), before);
}

// --- derived timing ---

void TestDesignDependencies::speedChangeRecomputesEverything()
{
    // Puts a value in station column 14 that the speed change must overwrite, so the later "100
    // us" shows it was recomputed.
    m_model->setDataWithoutControl(cell(m_station, 14), "62.5 us");
    const int steps = m_model->undoStack()->count();
    // One setData on the network speed refreshes network cells 8 to 11 and station column 14, all
    // within one undo step.
    QVERIFY(m_model->setData(cell(m_network, 4), "31.25 kbits/s"));
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    QCOMPARE(cell(m_network, 10).data().toString(), QStringLiteral("0x04"));
    QCOMPARE(cell(m_network, 11).data().toString(), QStringLiteral("0x03"));
    QCOMPARE(cell(m_network, 8).data().toString(), QStringLiteral("4.096 ms"));
    QCOMPARE(cell(m_network, 9).data().toString(), QStringLiteral("424 us"));
    QCOMPARE(cell(m_station, 14).data().toString(), QStringLiteral("100 us"));
    // Mode 0, priority 0 on station 0 with both maxima 0: 518 and 8712
    // silences, now of 4096 us each.
    m_model->setDataWithoutControl(cell(m_station, 13), 0);
    m_model->updateAllStartElectionTimes();
    const QModelIndex arbiter = m_model->getArbiter(m_station);
    // The silence counts stay as they are at the fixture's speed; only each silence's length
    // changes. The strings keep six significant digits, so 2121.728 ms reads as 2.12173 s.
    QCOMPARE(cell(arbiter, 20).data().toInt(), 518);
    QCOMPARE(cell(arbiter, 21).data().toInt(), 8712);
    QCOMPARE(cell(arbiter, 18).data().toString(), QStringLiteral("2.12173 s"));  // 518 x 4.096 ms
    QCOMPARE(cell(arbiter, 19).data().toString(), QStringLiteral("35.6844 s"));  // 8712 x 4.096 ms

}

void TestDesignDependencies::electionAndStartOfModeZero()
{
    // At the fixture's speed the same counts give 77.7 ms and 1.3068 s, that is 518 x 0.15 ms and
    // 8712 x 0.15 ms, so each silence lasts 150 us there.
    m_model->setDataWithoutControl(cell(m_station, 13), 0);
    m_model->updateAllStartElectionTimes();
    const QModelIndex arbiter = m_model->getArbiter(m_station);
    QCOMPARE(cell(arbiter, 20).data().toInt(), 518);
    QCOMPARE(cell(arbiter, 21).data().toInt(), 8712);
    QCOMPARE(cell(arbiter, 18).data().toString(), QStringLiteral("77.7 ms"));
    QCOMPARE(cell(arbiter, 19).data().toString(), QStringLiteral("1.3068 s"));
}

void TestDesignDependencies::slotMultiplesAreRoundedAndClamped_data()
{
    QTest::addColumn<bool>("instruction");
    QTest::addColumn<bool>("enabled");  // refreshment of an output variable
    QTest::addColumn<QString>("time");
    QTest::addColumn<float>("expectedTime");
    QTest::addColumn<QString>("expectedMultiple");

    // Slot 0.0625 ms (1 Mbit/s, code 0).
    QTest::newRow("zero raised to one slot") << false << true << "0" << 0.0625f << "0x0001";
    QTest::newRow("zero without refreshment") << false << false << "0" << 0.0f << "0x0000";
    // 0.1 / 0.0625 = 1.6 slots, which rounds to 2, so 0.125 ms and 0x0002.
    QTest::newRow("rounded to nearest") << false << false << "0.1" << 0.125f << "0x0002";
    // 0.09375 / 0.0625 is exactly 1.5, which rounds up to 2.
    QTest::newRow("half rounds away") << false << false << "0.09375" << 0.125f << "0x0002";
    // 5000 ms is 80000 slots, clamped to 16383 (0x3fff) for a variable; an instruction is clamped
    // to 32767 (0x7fff) instead.
    QTest::newRow("period clamped") << false << true << "5000" << 16383 * 0.0625f << "0x3fff";
    // Text that is not a number reads as zero and, with refreshment off, stays zero.
    QTest::newRow("not a number") << false << false << "abc" << 0.0f << "0x0000";
    QTest::newRow("instruction clamped") << true << false << "5000" << 32767 * 0.0625f << "0x7fff";
    // 1.03 / 0.0625 = 16.48 slots, which rounds to 16 and is written back as 1.0 ms and 0x0010.
    QTest::newRow("instruction rounded") << true << false << "1.03" << 1.0f << "0x0010";
}

void TestDesignDependencies::slotMultiplesAreRoundedAndClamped()
{
    QFETCH(bool, instruction);
    QFETCH(bool, enabled);
    QFETCH(QString, time);
    QFETCH(float, expectedTime);
    QFETCH(QString, expectedMultiple);
    DesignBuilder build(*m_model);
    QPersistentModelIndex item;
    int column = 0;
    // An instruction keeps its time in column 25 and its multiple in 26; the variable keeps them
    // in 37 and 38, with the refreshment flag in 35.
    if (instruction) {
        item = build.instruction(m_table1, "SEND_MSG", "");
        column = 25;
    } else {
        item = m_variable;
        column = 37;
        m_model->setDataWithoutControl(cell(item, 35), enabled);
    }
    m_model->setDataWithoutControl(cell(item, column), time);
    // The update writes the rounded time back into the time column and the hex multiple into the
    // column after it.
    m_model->updateAllTSlotMultipleForStation(m_station);
    QCOMPARE(cell(item, column).data().toFloat(), expectedTime);
    QCOMPARE(cell(item, column + 1).data().toString(), expectedMultiple);
}

void TestDesignDependencies::otherStationsAndTypesAreNotTouched()
{
    DesignBuilder build(*m_model);
    const auto idDat = build.instruction(m_table1, "SEND_ID_DAT", "0x0012");
    // The ID-data instruction and another station's output variable each get 0.1 in their time
    // column. Neither may change when station 1's column 15 is edited, while the SUSPEND
    // instruction's multiple in column 28 is refreshed.
    m_model->setDataWithoutControl(cell(idDat, 25), "0.1");
    const auto suspend = build.instruction(m_table1, "SUSPEND", "");
    m_model->setDataWithoutControl(cell(suspend, 27), "0.1");
    const auto station2 = build.station(m_segment, 2);
    const auto other = build.outputVariable(station2, "0x0030");
    m_model->setDataWithoutControl(cell(other, 37), "0.1");

    QVERIFY(m_model->setData(cell(m_station, 15), 1));
    QCOMPARE(cell(idDat, 25).data().toString(), QStringLiteral("0.1"));
    QCOMPARE(cell(other, 37).data().toString(), QStringLiteral("0.1"));
    // The expected multiple takes the calculator's slot for the same speed with code 1, rounded
    // and written as four hex digits, so the slot length is not written into the test.
    const float slot = FipCalculator().getFloatMsTSlotTime("1 Mbits/s", 1);
    QCOMPARE(cell(suspend, 28).data().toString(), QString::asprintf("0x%4.4x", unsigned(std::round(0.1 / slot))));
}

void TestDesignDependencies::emptyDesignHasNothingToUpdate()
{
    // A model with no rows: every update, including the station update given an invalid index,
    // must push no undo step and add no rows.
    MainDTModel empty(nullptr, m_host);
    empty.updateSilenceTurnAroundTimes();
    empty.updateAllTSlotTimes();
    empty.updateAllTSlotMultipleForNetwork();
    empty.updateAllTSlotMultipleForStation(QModelIndex());
    empty.updateAllStartElectionTimes();
    QCOMPARE(empty.undoStack()->count(), 0);
    QCOMPARE(empty.rowCount(), 0);
}

// --- input-message mirrors ---

void TestDesignDependencies::mirrorsGoToEveryReceiverOnce()
{
    DesignBuilder build(*m_model);
    const auto output = build.outputVariable(build.station(m_segment, 2), "0x0030");
    const auto input = build.inputVariable(build.station(m_segment, 3), "48");
    // Both variables are marked as receivers; the input one names its ID as 48, the decimal form
    // of 0x0030.
    receive(output);
    receive(input);
    const auto message = build.message(m_variable, true, 1, "0x0012", 1, "0x0030");
    // Called twice on the same message, yet each receiver still holds a single mirror.
    m_model->addInputMessages(message);
    m_model->addInputMessages(message);
    QCOMPARE(inputMessagesUnder(output), 1);
    QCOMPARE(inputMessagesUnder(input), 1);
    // The mirror is read in the edit role: its name joins both IDs, and columns 50 to 53 copy the
    // message's addressing.
    const QModelIndex mirror = m_model->index(0, 0, input);
    const QList<QPair<int, QString>> expected = {{0, "0x0012 to 0x0030"}, {1, "Input Message"}, {2, "10"},
                                                 {50, "1"}, {51, "0x0012"}, {52, "1"}, {53, "0x0030"},
                                                 {54, "IN"}};
    for (const auto& want : expected)
        QCOMPARE(cell(mirror, want.first).data(Qt::EditRole).toString(), want.second);
}

void TestDesignDependencies::receiversThatGetNoMirror()
{
    DesignBuilder build(*m_model);
    // Three receivers of 0x0030 must get no mirror: one in the sender's own station, one in
    // another segment, and one in segment 1 that never had receive().
    const auto own = build.inputVariable(m_station, "0x0030");
    const auto segment2 = build.segment(m_network, 2);
    const auto otherSegment = build.inputVariable(build.station(segment2, 5), "0x0030");
    const auto deaf = build.inputVariable(build.station(m_segment, 6), "0x0030");
    receive(own);
    receive(otherSegment);
    const auto message = build.message(m_variable, true, 1, "0x0012", "01", "0x0030");
    // A message whose destination ID "zz" cannot be read adds no mirror anywhere.
    const auto unreadable = build.message(m_variable, true, 1, "0x0012", 1, "zz");
    m_model->addInputMessages(message);
    m_model->addInputMessages(unreadable);
    QCOMPARE(inputMessagesUnder(own), 0);
    QCOMPARE(inputMessagesUnder(otherSegment), 0);
    QCOMPARE(inputMessagesUnder(deaf), 0);
}

void TestDesignDependencies::identicalMessagesShareTheirMirrors()
{
    DesignBuilder build(*m_model);
    const auto input = build.inputVariable(build.station(m_segment, 3), "0x0030");
    receive(input);
    // Two messages with the same source and destination share one mirror; it stays while either
    // exists and goes with the last one.
    const auto first = build.message(m_variable, true, 1, "0x0012", 1, "0x0030");
    const auto second = build.message(m_variable, true, 1, "0x0012", 1, "0x0030");
    m_model->addInputMessages(first);
    m_model->addInputMessages(second);
    QCOMPARE(inputMessagesUnder(input), 1);
    QVERIFY(m_model->removeRows(first.row(), 1, m_variable));
    QCOMPARE(inputMessagesUnder(input), 1);
    QVERIFY(m_model->removeRows(second.row(), 1, m_variable));
    QCOMPARE(inputMessagesUnder(input), 0);
}

void TestDesignDependencies::removedMessageAndMirrorsComeBackInOneStep()
{
    DesignBuilder build(*m_model);
    const auto input = build.inputVariable(build.station(m_segment, 3), "0x0030");
    const auto output = build.outputVariable(build.station(m_segment, 4), "0x0030");
    receive(input);
    receive(output);
    const auto message = build.message(m_variable, true, 1, "0x0012", 1, "0x0030");
    m_model->addInputMessages(message);
    const QStringList before = dumpDesign(*m_model);
    const int steps = m_model->undoStack()->count();
    // Removing the message also removes its mirrors under both receivers, within the same undo
    // step, and undo brings all of it back.
    QVERIFY(m_model->removeRows(message.row(), 1, m_variable));
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    QCOMPARE(inputMessagesUnder(input) + inputMessagesUnder(output), 0);
    m_model->undoStack()->undo();
    QCOMPARE(dumpDesign(*m_model), before);
}

QTEST_MAIN(TestDesignDependencies)
#include "tst_designdependencies.moc"

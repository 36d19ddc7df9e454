/*
 * Checks the read-only queries of MainDTModel against a small design that DesignBuilder builds
 * afresh before each test and that is deleted after it. init assembles a network of three segments
 * holding stations, arbiters, a scan table, variables and messages, and keeps persistent indexes
 * to the items the tests query. Each slot calls one group of lookups and compares the returned
 * indexes, numbers or texts. names() turns index lists into texts so that both content and order
 * are compared. A few slots add items or rewrite cells first, so their expectations hold only
 * against the fresh fixture.
 */
#include "designfixture.h"

#include <QtTest>

using Names = QStringList;

namespace {

// Reads each index's EditRole text in list order, so comparing the result also checks the order
// the query returned. An empty list gives an empty list.
QStringList names(const QList<QModelIndex>& indexes)
{
    QStringList result;
    for (const QModelIndex& index : indexes)
        result << index.data(Qt::EditRole).toString();
    return result;
}

}  // namespace

class TestDesignQueries : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void emptyDesign();
    void argumentsOfAnotherClassOrColumn();
    void singleItems();
    void listsAreInDescendingOrder();
    void identifierLookups_data();
    void identifierLookups();
    void messagesBySegment();
    void numbersUsed();
    void channels();
    void identifiersInSegment();
    void classTypeIndexes();
    void firstFreeIdentifier();
    void maxima();
    void statusTexts();
    void outIds_data();
    void outIds();
    void compareIds_data();
    void compareIds();
    void identifierUse();

private:
    // Created in init and deleted in cleanup, so every slot starts from the same design.
    MainDTModel* m_model = nullptr;
    // Persistent indexes keep pointing at their items when a slot inserts rows under the same
    // parents.
    QPersistentModelIndex m_network;
    QPersistentModelIndex m_segment3;
    QPersistentModelIndex m_segment1;
    QPersistentModelIndex m_station5;
    QPersistentModelIndex m_station12;
    QPersistentModelIndex m_arbiter;
};

// Network
//   Segment 3 / Station 5: Bus Arbiter (priority 3) with a scan table of two
//     instructions; output variables 0x0012 (channel 3, message to 0x00a5 on
//     segment 1), 0x0001 (channel 0) and 165 (channel 3, transfer off);
//     input variable 1f
//   Segment 1 / Station 12: Bus Arbiter (priority 7); input variable 0x0012
//     (message back to 0x0012 on segment 3); output variables zz and 0x00ff
//   Segment 2 / Station 300 (used as 44)
void TestDesignQueries::init()
{
    // QtTest calls init before and cleanup after every slot, so each slot gets a new model.
    m_model = new MainDTModel;
    DesignBuilder build(*m_model);
    m_network = build.network("2.5 Mbits/s");
    m_segment3 = build.segment(m_network, 3);
    m_station5 = build.station(m_segment3, 5);
    m_arbiter = build.arbiter(m_station5, 3);
    const auto table = build.scanTable(m_arbiter, 1);
    build.instruction(table, "SEND_ID_DAT", "0x0012");
    build.instruction(table, "SEND_ID_MSG", "18");
    const auto out12 = build.outputVariable(m_station5, "0x0012", "3", true);
    build.message(out12, true, 3, "0x0012", 1, "0x00a5", 3);
    build.outputVariable(m_station5, "0x0001", "0", true);
    build.outputVariable(m_station5, "165", "3", false);
    build.inputVariable(m_station5, "1f");
    m_segment1 = build.segment(m_network, 1);
    m_station12 = build.station(m_segment1, 12);
    build.arbiter(m_station12, 7);
    const auto in12 = build.inputVariable(m_station12, "0x0012");
    build.message(in12, false, "1", "0x00a5", "3", "0x0012");
    build.outputVariable(m_station12, "zz");
    build.outputVariable(m_station12, "0x00ff");
    // Station addresses come back as 8-bit values: 300 − 256 = 44. getStationIdx(44) and
    // getStationAddressesUsed see this station under that address.
    build.station(build.segment(m_network, 2), 300);
}

void TestDesignQueries::cleanup()
{
    delete m_model;
}

// A model with no items answers every list query with an empty list and every numeric query with
// 0. The exceptions are the first free output identifier, which starts at 1, and
// getFirstFreeSegmentNumber, which reports found because 0 itself is free.
void TestDesignQueries::emptyDesign()
{
    MainDTModel model;
    QVERIFY(model.getAllIndexes().isEmpty());
    QVERIFY(model.getStationIndexes().isEmpty());
    QVERIFY(model.getClassTypeIndexes(MainDTModel::Station, QModelIndex()).isEmpty());
    QVERIFY(model.getVariableIndexes(0x12, MainDTModel::OutputVariable).isEmpty());
    QVERIFY(model.getMessageIndexes(quint8(1), true).isEmpty());
    QVERIFY(model.getSegmentNumbersUsed().isEmpty());
    QVERIFY(model.getVariableOutIDsUsed().isEmpty());
    QVERIFY(model.getVariableIDsUsedInSegment(0, true).isEmpty());
    QVERIFY(model.getPeriodicChannelsUsedInStation(0).isEmpty());
    QVERIFY(!model.getSegmentIdx(0).isValid());
    QVERIFY(!model.getStationIdx(0).isValid());
    QVERIFY(!model.hasArbiter(QModelIndex()));
    QCOMPARE(model.getNetworkSpeed(), QString());
    QCOMPARE(model.getMaxStationAddress(), quint8(0));
    QCOMPARE(model.getMaxPriorityLevel(), quint8(0));
    bool found = false;
    QCOMPARE(model.getFirstFreeSegmentNumber(&found), quint8(0));
    QVERIFY(found);
    QCOMPARE(model.getFirstFreeStationAddress(), quint8(0));
    QCOMPARE(model.getFirstFreePriorityLevel(), quint8(0));
    QCOMPARE(model.getFirstFreeVariableOutID(), quint16(1));  // 0x0000 is the bus controller's own
    QVERIFY(!model.aperiodicChannelIsUsedInStation(0));
}

// An index of the wrong class, an invalid index or a cell outside column 0 makes each query return
// nothing rather than search from a related item.
void TestDesignQueries::argumentsOfAnotherClassOrColumn()
{
    QVERIFY(m_model->getVariableIndexes(QModelIndex(m_segment3)).isEmpty());
    QVERIFY(m_model->getVariableIndexes(QModelIndex()).isEmpty());
    QVERIFY(m_model->getVariableIndexes(cell(m_station5, 5)).isEmpty());
    QVERIFY(!m_model->getArbiter(cell(m_station5, 5)).isValid());
    QVERIFY(!m_model->getArbiter(m_segment3).isValid());
    QVERIFY(m_model->getStationIndexes(QModelIndex(m_station5)).isEmpty());
    QVERIFY(m_model->getScanTableIndexes(QModelIndex(m_station5)).isEmpty());
    QVERIFY(m_model->getMessageIndexes(QModelIndex(m_segment3)).isEmpty());
    QVERIFY(m_model->getVariableIndexes(0x12, MainDTModel::Station).isEmpty());
    QVERIFY(m_model->getMessageIndexes(0x12, true, MainDTModel::OutputVariable).isEmpty());
}

void TestDesignQueries::singleItems()
{
    // The arbiter is row 0 under station 5 because init adds it before any variable.
    QCOMPARE(m_model->getArbiter(m_station5), m_model->index(0, 0, m_station5));
    QVERIFY(m_model->hasArbiter(m_station5));
    QCOMPARE(m_model->getSegmentIdx(1), QModelIndex(m_segment1));
    QCOMPARE(m_model->getStationIdx(12), QModelIndex(m_station12));
    QCOMPARE(m_model->getStationIdx(44).data().toString(), QStringLiteral("Station 300"));
    QVERIFY(!m_model->getStationIdx(7).isValid());

    DesignBuilder build(*m_model);
    const auto bare = build.station(m_segment1, 13);
    QVERIFY(!m_model->hasArbiter(bare));
    // A second segment numbered 1 now exists. The lookup still returns the one met first.
    build.segment(m_network, 1);
    QCOMPARE(m_model->getSegmentIdx(1), QModelIndex(m_segment1));  // the first in walk order
}

void TestDesignQueries::listsAreInDescendingOrder()
{
    // init adds 0x0012, 0x0001, 165 and 1f in that order, so the list comes back last-added first.
    QCOMPARE(names(m_model->getVariableIndexes(QModelIndex(m_station5))),
             (Names{"ID (1f)", "ID (165)", "ID (0x0001)", "ID (0x0012)"}));
    // Rows shared by items under different parents keep the design's order.
    QCOMPARE(names(m_model->getStationIndexes()), (Names{"Station 5", "Station 12", "Station 300"}));
    QCOMPARE(names(m_model->getStationIndexes(m_segment1)), Names{"Station 12"});
    QCOMPARE(names(m_model->getScanTableIndexes(m_arbiter)), Names{"Scan Table 1"});
    QCOMPARE(names(m_model->getMessageIndexes(QModelIndex(m_station5))), Names{"0x0012 to 0x00a5"});
    QCOMPARE(names(m_model->getOutputMessageIndexes(m_station5, 3)), Names{"0x0012 to 0x00a5"});
    QVERIFY(m_model->getOutputMessageIndexes(m_station5, 4).isEmpty());

    // 1 network + 11 items in segment 3's subtree (segment, station, arbiter, table, 2
    // instructions, 4 variables, 1 message) + 7 in segment 1's + segment 2 with its station = 21.
    // The first four show a parent-before-children walk.
    const QList<QModelIndex> all = m_model->getAllIndexes();
    QCOMPARE(all.size(), 21);
    QCOMPARE(all.at(0), QModelIndex(m_network));
    QCOMPARE(all.at(1), QModelIndex(m_segment3));
    QCOMPARE(all.at(2), QModelIndex(m_station5));
    QCOMPARE(all.at(3), QModelIndex(m_arbiter));
}

// Texts are read by value. "12" is twelve, not 0x12, and "1f" without a prefix reads as hex 31.
// Instructions holding "18" and "0x0012" both match 0x12. The held text "zz" is not found by
// identifier 0.
void TestDesignQueries::identifierLookups_data()
{
    QTest::addColumn<int>("identifier");
    QTest::addColumn<int>("query");
    QTest::addColumn<Names>("expected");
    // query: the class for getVariableIndexes, or 100 + class for destination
    // messages, 200 + class for source messages, 300 for instructions.
    QTest::newRow("hex output id") << 0x12 << 6 << Names{"ID (0x0012)"};
    QTest::newRow("decimal output id") << 165 << 6 << Names{"ID (165)"};
    QTest::newRow("12 is twelve") << 12 << 6 << Names{};
    QTest::newRow("1f is 31") << 31 << 7 << Names{"ID (1f)"};
    QTest::newRow("unreadable matches nothing") << 0 << 6 << Names{};
    QTest::newRow("input id") << 0x12 << 7 << Names{"ID (0x0012)"};
    QTest::newRow("destination out") << 165 << 109 << Names{"0x0012 to 0x00a5"};
    QTest::newRow("destination in") << 0x12 << 110 << Names{"0x00a5 to 0x0012"};
    QTest::newRow("destination direction differs") << 0x12 << 109 << Names{};
    QTest::newRow("source out") << 0x12 << 209 << Names{"0x0012 to 0x00a5"};
    QTest::newRow("instructions, hex and decimal") << 0x12 << 300
                                                  << Names{"SEND_ID_MSG (18)", "SEND_ID_DAT (0x0012)"};
}

void TestDesignQueries::identifierLookups()
{
    QFETCH(int, identifier);
    QFETCH(int, query);
    QFETCH(Names, expected);
    QList<QModelIndex> found;
    // Splits the query code by hundreds into the lookup to call and the class to pass it.
    if (query < 100)
        found = m_model->getVariableIndexes(quint16(identifier), MainDTModel::ClassT(query));
    else if (query < 200)
        found = m_model->getMessageIndexes(quint16(identifier), true, MainDTModel::ClassT(query - 100));
    else if (query < 300)
        found = m_model->getMessageIndexes(quint16(identifier), false, MainDTModel::ClassT(query - 200));
    else
        found = m_model->getInstructionIndexes(quint16(identifier));
    QCOMPARE(names(found), expected);
}

// The message sent from station 5 goes to segment 1 and the one sent back goes to segment 3. The
// flag chooses which end's segment is matched.
void TestDesignQueries::messagesBySegment()
{
    QCOMPARE(names(m_model->getMessageIndexes(quint8(1), true)), Names{"0x0012 to 0x00a5"});
    QCOMPARE(names(m_model->getMessageIndexes(quint8(3), true)), Names{"0x00a5 to 0x0012"});
    QCOMPARE(names(m_model->getMessageIndexes(quint8(3), false)), Names{"0x0012 to 0x00a5"});
    QVERIFY(m_model->getMessageIndexes(quint8(2), false).isEmpty());
}

void TestDesignQueries::numbersUsed()
{
    // Numbers come back ascending, with duplicates kept, as the second segment 2 shows after it is
    // added.
    QCOMPARE(m_model->getSegmentNumbersUsed(), (QList<unsigned char>{1, 2, 3}));
    QCOMPARE(m_model->getStationAddressesUsed(), (QList<unsigned char>{5, 12, 44}));
    QCOMPARE(m_model->getPriorityLevelsUsed(), (QList<unsigned char>{3, 7}));
    DesignBuilder(*m_model).segment(m_network, 2);
    QCOMPARE(m_model->getSegmentNumbersUsed(), (QList<unsigned char>{1, 2, 2, 3}));
    // Segment 1's number becomes the text "one", and the segment drops out of the list instead of
    // counting as some number.
    m_model->setDataWithoutControl(cell(m_segment1, 12), "one");
    QCOMPARE(m_model->getSegmentNumbersUsed(), (QList<unsigned char>{2, 2, 3}));
}

void TestDesignQueries::channels()
{
    DesignBuilder build(*m_model);
    build.outputVariable(m_station5, "0x0100", "5", false);
    // Station 5 now has periodic channels 3 (0x0012), 3 (165) and 5 (the new variable), listed
    // with repeats. The variable on channel 0 is reported on the aperiodic channel instead.
    QCOMPARE(m_model->getPeriodicChannelsUsedInStation(5), (QList<unsigned char>{3, 3, 5}));
    QVERIFY(m_model->getPeriodicChannelsUsedInStation(6).isEmpty());
    QCOMPARE(names(m_model->getVariableIndexesUsingAperiodicChannel(m_station5)), Names{"ID (0x0001)"});
    QVERIFY(m_model->aperiodicChannelIsUsedInStation(5));

    const QModelIndex aperiodic = m_model->getVariableIndexes(0x0001, MainDTModel::OutputVariable).first();
    // Clearing this cell of 0x0001 removes it from the aperiodic users. The channel number alone
    // does not decide aperiodic use.
    m_model->setDataWithoutControl(cell(aperiodic, 40), false);
    QVERIFY(m_model->getVariableIndexesUsingAperiodicChannel(m_station5).isEmpty());
    QVERIFY(!m_model->aperiodicChannelIsUsedInStation(5));
    QVERIFY(!m_model->aperiodicChannelIsUsedInStation(77));
    QVERIFY(!m_model->aperiodicChannelIsUsedInStation(12));
}

void TestDesignQueries::identifiersInSegment()
{
    // The raw texts are sorted as strings, not by value: "0x00ff" comes before "165", and the
    // unreadable "zz" is listed last.
    QCOMPARE(m_model->getVariableOutIDsUsed(), (Names{"0x0001", "0x0012", "0x00ff", "165", "zz"}));
    QCOMPARE(m_model->getVariableOutIDsUsedInSegment(3), (Names{"0x0001", "0x0012", "165"}));
    QVERIFY(m_model->getVariableOutIDsUsedInSegment(9).isEmpty());
    // Unlike getVariableOutIDsUsedInSegment, this call also lists the input variable 1f.
    QCOMPARE(m_model->getVariableIDsUsedInSegment(3, false), (Names{"0x0001", "0x0012", "165", "1f"}));

    DesignBuilder(*m_model).inputVariable(m_station5, "0x0012");
    // After a second 0x0012 is added, the true flag lists it once and false keeps both.
    QCOMPARE(m_model->getVariableIDsUsedInSegment(3, true), (Names{"0x0001", "0x0012", "165", "1f"}));
    QCOMPARE(m_model->getVariableIDsUsedInSegment(3, false), (Names{"0x0001", "0x0012", "0x0012", "165", "1f"}));
}

void TestDesignQueries::classTypeIndexes()
{
    // The search includes the given index itself, so a segment query on Segment 1 returns it. An
    // invalid index searches the whole design.
    QCOMPARE(names(m_model->getClassTypeIndexes(MainDTModel::Station, m_segment1)), Names{"Station 12"});
    QCOMPARE(names(m_model->getClassTypeIndexes(MainDTModel::Segment, m_segment1)), Names{"Segment 1"});
    QCOMPARE(m_model->getClassTypeIndexes(MainDTModel::Station, QModelIndex()).size(), 3);
    QCOMPARE(m_model->getClassTypeIndexes(MainDTModel::BusArbiter, QModelIndex()).size(), 2);
}

// With 0x0000 and 1 held, 2 is the first free output identifier. Once every key below 0xFFFF is
// marked, none is left: the result is 0 and found is false.
void TestDesignQueries::firstFreeIdentifier()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto station = build.station(build.segment(build.network(), 0), 0);
    build.outputVariable(station, "0x0000");
    build.outputVariable(station, "1");
    QCOMPARE(model.getFirstFreeVariableOutID(), quint16(2));
    for (uint key = 0; key < 0xFFFF; ++key)
        model.identifierCache().markUsed(key);
    bool found = true;
    QCOMPARE(model.getFirstFreeVariableOutID(&found), quint16(0));
    QVERIFY(!found);
    QVERIFY(!model.identifierCache().isFree(0xFFFF));  // never offered

    // 0x0000, the bus controller's own, is never offered either, even free.
    MainDTModel fresh;
    for (uint key = 1; key < 0xFFFF; ++key)
        fresh.identifierCache().markUsed(key);
    QVERIFY(fresh.identifierCache().isFree(0));
    found = true;
    QCOMPARE(fresh.getFirstFreeVariableOutID(&found), quint16(0));
    QVERIFY(!found);
}

void TestDesignQueries::maxima()
{
    QCOMPARE(m_model->getMaxPriorityLevel(), quint8(3));
    // 44 is the largest of the addresses 5, 12 and 44.
    QCOMPARE(m_model->getMaxStationAddress(), quint8(44));
    QCOMPARE(m_model->getNetworkSpeed(), QStringLiteral("2.5 Mbits/s"));
}

void TestDesignQueries::statusTexts()
{
    // Known status codes map to fixed texts, and an unknown code gives an empty string.
    QCOMPARE(m_model->getBaStatusCodeToStr(0x8022), QStringLiteral("MACRO END"));
    QCOMPARE(m_model->getBaStatusCodeToStr(0x8032), QStringLiteral("WAITING SYNC. SILENT"));
    QCOMPARE(m_model->getBaStatusCodeToStr(0x0001), QString());
}

void TestDesignQueries::outIds_data()
{
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<int>("identifier");
    QTest::addColumn<bool>("read");
    // Hex with prefix and plain decimal both read. 70000 is kept to its low 16 bits, 70000 − 65536
    // = 4464, and still counts as read. A non-number or an empty value gives 0 and not read.
    QTest::newRow("hex") << QVariant("0x1A2B") << 0x1A2B << true;
    QTest::newRow("decimal") << QVariant("42") << 42 << true;
    QTest::newRow("beyond 16 bits") << QVariant("70000") << (70000 & 0xFFFF) << true;
    QTest::newRow("not a number") << QVariant("zz") << 0 << false;
    QTest::newRow("empty") << QVariant() << 0 << false;
}

void TestDesignQueries::outIds()
{
    QFETCH(QVariant, text);
    QFETCH(int, identifier);
    QFETCH(bool, read);
    // The text is written to one column of station 5's row, and getOutId is handed another cell of
    // that same row.
    m_model->setDataWithoutControl(cell(m_station5, 32), text);
    // ok starts as the opposite of the expected value, so the comparison proves getOutId set it.
    bool ok = !read;
    QCOMPARE(m_model->getOutId(cell(m_station5, 13), &ok), quint16(identifier));
    QCOMPARE(ok, read);
    // An invalid index gives 0 and clears ok.
    QCOMPARE(m_model->getOutId(QModelIndex(), &ok), quint16(0));
    QVERIFY(!ok);
}

void TestDesignQueries::compareIds_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    // IDs are compared by value: "10" is ten, not sixteen. Empty or unreadable texts never equal
    // anything, not even an identical text.
    QTest::newRow("hex and decimal") << "0x0010" << "16" << true;
    QTest::newRow("ten and sixteen") << "10" << "0x10" << false;
    QTest::newRow("empty and 0") << "" << "0" << false;
    QTest::newRow("unreadable") << "zz" << "zz" << false;
    QTest::newRow("hex without prefix") << "1f" << "31" << true;
}

void TestDesignQueries::compareIds()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(MainDTModel::compareIDs(a, b), same);
}

void TestDesignQueries::identifierUse()
{
    // The text lookup compares values, so "0x00a5" finds 165 and "255" finds 0x00ff. The held "zz"
    // is not matched as a number, and it does not make identifier 0 used.
    QVERIFY(m_model->variableOutIDIsUsed(QStringLiteral("0x00a5")));  // held as 165
    QVERIFY(m_model->variableOutIDIsUsed(QStringLiteral("255")));      // held as 0x00ff
    QVERIFY(!m_model->variableOutIDIsUsed(QStringLiteral("zz")));      // held, but not a number
    QVERIFY(m_model->variableOutIDIsUsed(quint16(0x12)));
    QVERIFY(!m_model->variableOutIDIsUsed(quint16(0)));  // zz is no identifier
    QVERIFY(!m_model->variableOutIDIsUsed(quint16(0x13)));
}

QTEST_MAIN(TestDesignQueries)
#include "tst_designqueries.moc"

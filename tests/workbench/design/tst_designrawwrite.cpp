/*
 * Checks raw cell writes through setDataWithoutControl, the device binding they start, and the
 * free-number caches kept beside the item tree. Each slot gets a new FakeHost, which supplies
 * detected boards, and a model on that host holding segment 1, station 5, an arbiter and output
 * variable 0x0010. Writing a binding text to the station fills its device columns from the
 * matching board and emits devicesBindingChanged once. The cache slots build their own models and
 * show that setData, removeRows and undo keep the caches in step with the tree. The last slot
 * checks the DeviceBinding and StationFile text helpers.
 */
#include "designfixture.h"
#include "devicebinding.h"
#include "stationfile.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

using Cells = QList<QPair<int, QVariant>>;

class TestDesignRawWrite : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sameValueTwiceWritesOnce();
    void bindingFillsDeviceColumns_data();
    void bindingFillsDeviceColumns();
    void bindingWithoutDetectedBoardKeepsBoardColumns();
    void lastMatchingBoardWins();
    void shortBindingTextWritesNothing();
    void unbindingClearsDeviceColumns();
    void bindingColumnOfOtherClassesHasNoSideEffect();
    void freeNumbersFollowTheTree();
    void freeNumbersFollowEdits();
    void numbersHeldTwiceStayTakenUntilBothGo();
    void markedNumbersStayTakenUntilTheTreeChanges();
    void defaultNames_data();
    void defaultNames();
    void bindingTextsAndFileNames();

private:
    // The model is built with this host, and cleanup deletes the model first.
    FakeHost* m_host = nullptr;
    MainDTModel* m_model = nullptr;
    QPersistentModelIndex m_station;
    QPersistentModelIndex m_arbiter;
    QPersistentModelIndex m_variable;
};

void TestDesignRawWrite::init()
{
    m_host = new FakeHost;
    m_model = new MainDTModel(nullptr, m_host);
    DesignBuilder build(*m_model);
    m_station = build.station(build.segment(build.network(), 1), 5);
    m_arbiter = build.arbiter(m_station, 0);
    m_variable = build.outputVariable(m_station, "0x0010");
}

void TestDesignRawWrite::cleanup()
{
    delete m_model;
    delete m_host;
}

// A raw write returns true only when the stored value changes. The text "3" equals the stored 3
// after conversion, and no dataChanged is emitted by the write itself.
void TestDesignRawWrite::sameValueTwiceWritesOnce()
{
    QSignalSpy bindings(m_model, &MainDTModel::devicesBindingChanged);
    QSignalSpy changes(m_model, &QAbstractItemModel::dataChanged);
    QVERIFY(m_model->setDataWithoutControl(cell(m_station, 15), 3));
    QVERIFY(!m_model->setDataWithoutControl(cell(m_station, 15), 3));
    QVERIFY(!m_model->setDataWithoutControl(cell(m_station, 15), "3"));  // equal after conversion
    QCOMPARE(changes.count(), 0);  // a raw write announces nothing itself

    const QString text = QStringLiteral("3 - PCIe - 1 Mbits/s - 0x00000042");
    QVERIFY(m_model->setDataWithoutControl(cell(m_station, 107), text));
    // The binding write may announce the columns it fills. The count is kept so the repeat write
    // can be shown to add none.
    const int announced = changes.count();
    QVERIFY(!m_model->setDataWithoutControl(cell(m_station, 107), text));
    QCOMPARE(bindings.count(), 1);
    QCOMPARE(changes.count(), announced);
    // A column beyond the row and an invalid index are both refused.
    QVERIFY(!m_model->setDataWithoutControl(cell(m_station, 200), 1));
    QVERIFY(!m_model->setDataWithoutControl(QModelIndex(), 1));
}

void TestDesignRawWrite::bindingFillsDeviceColumns_data()
{
    QTest::addColumn<QString>("binding");
    QTest::addColumn<bool>("arbiterEnabled");
    QTest::addColumn<Cells>("expected");
    // An invalid QVariant marks a column that must stay unset, as the disabled arbiter leaves two
    // of them.
    const QVariant none;
    QTest::newRow("PCIe board, enabled arbiter")
        << "3 - PCIe - 2.5 Mbits/s - 0x00000042" << true
        << Cells{{67, true},          {68, "STOPPED"},     {69, "0x0000"},     {70, true},
                 {71, "Local"},       {72, "PCIe"},        {73, "3"},          {74, "0x00000042"},
                 {75, "v 2.10.7"},    {76, "2.5 Mbits/s"}, {77, "120 ohms"},   {78, " Green"},
                 {79, "/tmp/stations/Station5.xml"},       {80, false},        {85, false},
                 {86, "0"},           {92, "0"}};
    QTest::newRow("USB board, disabled arbiter")
        << "1 - USB - 1 Mbits/s - 0x00000007" << false
        << Cells{{67, false}, {68, none}, {69, none}, {70, true}, {72, "USB"}, {73, "1"}, {74, "0x00000007"},
                 {76, "1 Mbits/s"}, {78, " Red"}};
}

void TestDesignRawWrite::bindingFillsDeviceColumns()
{
    QFETCH(QString, binding);
    QFETCH(bool, arbiterEnabled);
    QFETCH(Cells, expected);
    m_host->boards = {makeBoard(1, 3, 0x42, 2, 2), makeBoard(2, 1, 0x7, 1, 4), makeBoard(2, 3, 0x99, 3, 7)};
    // The arbiter's cell is set before binding because the station's filled columns depend on it,
    // as the two rows show.
    m_model->setDataWithoutControl(cell(m_arbiter, 16), arbiterEnabled);
    QSignalSpy bindings(m_model, &MainDTModel::devicesBindingChanged);

    QVERIFY(m_model->setDataWithoutControl(cell(m_station, 107), binding));
    QCOMPARE(bindings.count(), 1);
    for (const auto& expectation : expected) {
        const QVariant actual = cell(m_station, expectation.first).data();
        // Validity is compared too, so an expected unset value cannot pass against a stored empty
        // one.
        QVERIFY2(actual == expectation.second && actual.isValid() == expectation.second.isValid(),
                 qPrintable(QStringLiteral("column %1: %2").arg(expectation.first).arg(actual.toString())));
    }
    // Binding changes the station's row only: the variable's cells stay unset or keep their
    // placeholder.
    QVERIFY(!cell(m_variable, 93).data().isValid());
    QVERIFY(!cell(m_variable, 94).data().isValid());
    QCOMPARE(cell(m_variable, 96).data().toString(), QStringLiteral("  -  "));
}

void TestDesignRawWrite::bindingWithoutDetectedBoardKeepsBoardColumns()
{
    // No board in the host matches, so columns taken from a board keep their old values. Fields
    // parsed from the text itself are still written.
    m_model->setDataWithoutControl(cell(m_station, 76), "old speed");
    QVERIFY(m_model->setDataWithoutControl(cell(m_station, 107), "4 - PCI - 1 Mbits/s - 0x00000001"));
    QCOMPARE(cell(m_station, 76).data().toString(), QStringLiteral("old speed"));
    QCOMPARE(cell(m_station, 73).data().toString(), QStringLiteral("4"));
    QCOMPARE(cell(m_station, 71).data().toString(), QStringLiteral("Local"));
}

void TestDesignRawWrite::lastMatchingBoardWins()
{
    // Both boards match the text. The later one in the list supplies the written values.
    m_host->boards = {makeBoard(2, 0, 0x1, 1, 1), makeBoard(2, 0, 0x2, 1, 6)};
    QVERIFY(m_model->setDataWithoutControl(cell(m_station, 107), "0 - USB - 1 Mbits/s - 0x00000001"));
    QCOMPARE(cell(m_station, 74).data().toString(), QStringLiteral("0x00000002"));
    QCOMPARE(cell(m_station, 78).data().toString(), QStringLiteral(" Yellow"));
}

void TestDesignRawWrite::shortBindingTextWritesNothing()
{
    QSignalSpy bindings(m_model, &MainDTModel::devicesBindingChanged);
    // A text with empty fields is stored and announced, but no device column is filled.
    QVERIFY(m_model->setDataWithoutControl(cell(m_station, 107), "3 - PCIe -  - "));
    QCOMPARE(bindings.count(), 1);
    QVERIFY(!cell(m_station, 70).data().toBool());
    QCOMPARE(cell(m_station, 107).data().toString(), QStringLiteral("3 - PCIe -  - "));
}

void TestDesignRawWrite::unbindingClearsDeviceColumns()
{
    m_host->boards = {makeBoard(1, 3, 0x42)};
    QVERIFY(m_model->setDataWithoutControl(cell(m_station, 107), "3 - PCIe - 1 Mbits/s - 0x00000042"));
    QVERIFY(cell(m_station, 67).data().toBool());
    QSignalSpy bindings(m_model, &MainDTModel::devicesBindingChanged);

    // The placeholder text clears columns 70 to 92 to false or empty strings. Column 67 follows
    // the arbiter, not the binding.
    QVERIFY(m_model->setDataWithoutControl(cell(m_station, 107), "<Bind a device>"));
    QCOMPARE(bindings.count(), 1);
    QCOMPARE(cell(m_station, 70).data(), QVariant(false));
    for (int column = 71; column <= 79; ++column)
        QCOMPARE(cell(m_station, column).data(), QVariant(QString()));
    for (int column = 80; column <= 85; ++column)
        QCOMPARE(cell(m_station, column).data(), QVariant(false));
    for (int column = 86; column <= 92; ++column)
        QCOMPARE(cell(m_station, column).data(), QVariant(QString()));
    QVERIFY(cell(m_station, 67).data().toBool());  // the arbiter's presence stays
    QCOMPARE(cell(m_variable, 96).data().toString(), QStringLiteral("  -  "));
}

void TestDesignRawWrite::bindingColumnOfOtherClassesHasNoSideEffect()
{
    QSignalSpy bindings(m_model, &MainDTModel::devicesBindingChanged);
    const QModelIndex segment = m_station.parent();
    // The same column on a segment is stored like any cell, with no binding side effect.
    QVERIFY(m_model->setDataWithoutControl(cell(segment, 107), "3 - PCIe - 1 Mbits/s - 0x00000042"));
    QCOMPARE(bindings.count(), 0);
    QVERIFY(!cell(segment, 70).data().isValid());
}

void TestDesignRawWrite::freeNumbersFollowTheTree()
{
    MainDTModel model;
    // Identifier 0x0000 is the bus controller's own: never offered.
    QCOMPARE(model.getFirstFreeVariableOutID(), quint16(1));
    DesignBuilder build(model);
    const auto station = build.station(build.segment(build.network(), 0), 0);
    // An output variable may hold 0x0000, yet 1 is still the first identifier offered.
    const auto variable = build.outputVariable(station, "0x0000");  // as a file may hold it
    bool found = false;
    QCOMPARE(model.getFirstFreeVariableOutID(&found), quint16(1));
    QVERIFY(found);
    QCOMPARE(model.getFirstFreeSegmentNumber(), quint8(1));
    QCOMPARE(model.getFirstFreeStationAddress(), quint8(1));
    build.outputVariable(station, "0x0001");
    QCOMPARE(model.getFirstFreeVariableOutID(), quint16(2));

    // A raw write does not touch the caches, so updateInternalData rebuilds them from the tree.
    // The unreadable text then holds 0, and 2 stays first free.
    model.setDataWithoutControl(cell(variable, 32), "zz");  // unreadable counts as 0
    model.updateInternalData();
    QCOMPARE(model.getFirstFreeVariableOutID(), quint16(2));

    // Emptying the caches offers segment number 0 again, even though a segment 0 still exists in
    // the tree.
    model.clearInternalData();
    QCOMPARE(model.getFirstFreeSegmentNumber(), quint8(0));
}

void TestDesignRawWrite::freeNumbersFollowEdits()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto segment = build.segment(build.network(), 0);
    QCOMPARE(model.getFirstFreeSegmentNumber(), quint8(1));
    // setData goes through the undo stack and moves the number in the cache, so undo gives number
    // 1 back to the segment.
    QVERIFY(model.setData(cell(segment, 12), 1));
    // Number 0 is free again and number 1 is not offered twice.
    QCOMPARE(model.getFirstFreeSegmentNumber(), quint8(0));
    QVERIFY(!model.segmentNumberCache().isFree(1));
    model.undoStack()->undo();
    QCOMPARE(model.getFirstFreeSegmentNumber(), quint8(1));
}

void TestDesignRawWrite::numbersHeldTwiceStayTakenUntilBothGo()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto network = build.network();
    const auto first = build.segment(network, 0);
    // Two segments hold number 0. It is freed only after both are removed, and removing a segment
    // also frees its station's address and its arbiter's priority.
    const auto second = build.segment(network, 0);  // a loaded design may hold a number twice
    const auto station = build.station(second, 3);
    build.arbiter(station, 0);
    QCOMPARE(model.getFirstFreeSegmentNumber(), quint8(1));
    QVERIFY(model.removeRows(second.row(), 1, network));  // with its station and arbiter
    QCOMPARE(model.getFirstFreeSegmentNumber(), quint8(1));
    QVERIFY(model.stationAddressCache().isFree(3));
    QVERIFY(model.priorityLevelCache().isFree(0));
    QVERIFY(model.removeRows(first.row(), 1, network));
    QCOMPARE(model.getFirstFreeSegmentNumber(), quint8(0));
    // Two undos restore both segments in their rows, together with the numbers they held.
    model.undoStack()->undo();
    model.undoStack()->undo();
    QCOMPARE(model.getFirstFreeSegmentNumber(), quint8(1));
    QVERIFY(!model.stationAddressCache().isFree(3));
    QVERIFY(!model.priorityLevelCache().isFree(0));

    // A class switch gives the number back, and takes it again on undo.
    const auto variable = build.outputVariable(model.index(0, 0, model.index(1, 0, network)), "0x0001");
    QVERIFY(variable.isValid());
    QCOMPARE(model.getFirstFreeVariableOutID(), quint16(2));
    // Changing the item's class through setData gives 0x0001 back, and undo takes it again.
    QVERIFY(model.setData(cell(variable, 2), 7));
    QCOMPARE(model.getFirstFreeVariableOutID(), quint16(1));
    model.undoStack()->undo();
    QCOMPARE(model.getFirstFreeVariableOutID(), quint16(2));
}

void TestDesignRawWrite::markedNumbersStayTakenUntilTheTreeChanges()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto network = build.network();
    // Numbers marked directly count as taken until the tree changes. Adding a segment rebuilds the
    // cache from the tree and drops the marks.
    model.stationAddressCache().markUsed(0);
    model.stationAddressCache().markUsed(1);
    QCOMPARE(model.getFirstFreeStationAddress(), quint8(2));
    build.segment(network, 0);
    QCOMPARE(model.getFirstFreeStationAddress(), quint8(0));

    // With levels 0 to 15 marked, no priority level is free: the result is 0 and found is false.
    for (uint key = 0; key < 16; ++key)
        model.priorityLevelCache().markUsed(key);
    bool found = true;
    QCOMPARE(model.getFirstFreePriorityLevel(&found), quint8(0));
    QVERIFY(!found);
}

void TestDesignRawWrite::defaultNames_data()
{
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("name");
    // The base name is kept when no child or taken name equals it. Otherwise the first suffix from
    // 2 that is used by neither list is added. Names are matched case-sensitively.
    QTest::newRow("no clash") << QStringList{"Other"} << QStringList{} << "Station" << "Station";
    QTest::newRow("two children") << QStringList{"Station", "Station 2"} << QStringList{} << "Station"
                                  << "Station 3";
    QTest::newRow("taken names") << QStringList{} << QStringList{"Aperiodic List", "Aperiodic List 2"}
                                 << "Aperiodic List" << "Aperiodic List 3";
    QTest::newRow("child then taken") << QStringList{"Mnemonic", "Mnemonic 2"} << QStringList{"Mnemonic 3"}
                                      << "Mnemonic" << "Mnemonic 4";
    QTest::newRow("case differs") << QStringList{"station"} << QStringList{} << "Station" << "Station";
}

void TestDesignRawWrite::defaultNames()
{
    QFETCH(QStringList, children);
    QFETCH(QStringList, taken);
    QFETCH(QString, base);
    QFETCH(QString, name);
    MainDTModel model;
    DesignBuilder build(model);
    const auto network = build.network();
    for (const QString& child : children)
        build.add(network, MainDTModel::Segment, child);
    QCOMPARE(model.createDefaultName(base, base, 0, model.getItem(network), taken), name);
}

void TestDesignRawWrite::bindingTextsAndFileNames()
{
    const FakeHost host;
    // The binding text joins four fields with " - ", and the last is the value in 8-digit hex with
    // a 0x prefix. An unmapped board kind reads "Unknown".
    QCOMPARE(DeviceBinding::bindingText(makeBoard(2, 4, 0xab, 3), host.getDeviceSubSysIdMap(),
                                        host.getDeviceSpeedMap()),
             QStringLiteral("4 - USB - 5 Mbits/s - 0x000000ab"));
    QCOMPARE(DeviceBinding::bindingText(makeBoard(1, 0, 1, 0x101, 0, 0x1234), host.getDeviceSubSysIdMap(),
                                        host.getDeviceSpeedMap()),
             QStringLiteral("0 - Unknown - 1 Mbits/s - 0x00000001"));
    QCOMPARE(DeviceBinding::kindText(makeBoard(3, 0, 0), host.getDeviceSubSysIdMap()), QStringLiteral("Unknown"));
    // Station files are named "Station<address>.xml", and filePath joins the directory and the
    // name with "/".
    QCOMPARE(StationFile::fileName(5), QStringLiteral("Station5.xml"));
    QCOMPARE(StationFile::filePath("/x", 255), QStringLiteral("/x/Station255.xml"));
}

QTEST_MAIN(TestDesignRawWrite)
#include "tst_designrawwrite.moc"

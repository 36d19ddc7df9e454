/*
 * Tests MainCTModel as a filter over a MainDTModel. init() gives every test a fresh host and a
 * design of one network, segment 1 and station 1. The cases either overwrite the station's class
 * and column 70 and ask filterAcceptsRow directly, or bind the station through column 107 and
 * count the rows the proxy shows. QAbstractItemModelTester watches the proxy through insertions,
 * removals, undo and redo.
 */
#include "designfixture.h"
#include "mainctmodel.h"

#include <QAbstractItemModelTester>
#include <QUndoStack>
#include <QtTest>

namespace {

// Republishes the protected filterAcceptsRow so a test can ask about a single row directly.
class FilterProbe : public MainCTModel
{
public:
    using MainCTModel::filterAcceptsRow;
};

}  // namespace

class TestDesignControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filterRules_data();
    void filterRules();
    void filterWithoutSourceRejects();
    void filterFollowsTheBinding();
    void labelsAppearAfterRefilter();
    void modelTesterOnTheFilter();
    void filterShowsRowsAddedAndRestored();

private:
    FakeHost* m_host = nullptr;
    MainDTModel* m_model = nullptr;
    QPersistentModelIndex m_segment;
    QPersistentModelIndex m_station;
};

void TestDesignControl::init()
{
    m_host = new FakeHost;
    m_model = new MainDTModel(nullptr, m_host);
    DesignBuilder build(*m_model);
    m_segment = build.segment(build.network(), 1);
    m_station = build.station(m_segment, 1);
}

void TestDesignControl::cleanup()
{
    // The model is deleted before the host because it was built with a pointer to the host.
    delete m_model;
    delete m_host;
}

void TestDesignControl::filterRules_data()
{
    QTest::addColumn<QVariant>("itemClass");
    QTest::addColumn<QVariant>("presence");
    QTest::addColumn<bool>("labels");
    QTest::addColumn<bool>("accepted");
    // The columns are the class, column 70, labels and the expected result. A station is accepted
    // only when column 70 reads true, including the texts "2" and "true"; a data rendering only
    // when labels are shown; an empty or non-numeric class never.
    QTest::newRow("segment") << QVariant(1) << QVariant() << false << true;
    QTest::newRow("station, presence empty") << QVariant(2) << QVariant() << false << false;
    QTest::newRow("station, presence false") << QVariant(2) << QVariant(false) << false << false;
    QTest::newRow("station, presence true") << QVariant(2) << QVariant(true) << false << true;
    QTest::newRow("station, presence text true") << QVariant("2") << QVariant("true") << false << true;
    QTest::newRow("bus arbiter") << QVariant(3) << QVariant(true) << true << false;
    QTest::newRow("reference variable") << QVariant(8) << QVariant() << true << false;
    QTest::newRow("data rendering, labels hidden") << QVariant(12) << QVariant() << false << false;
    QTest::newRow("data rendering, labels shown") << QVariant(12) << QVariant() << true << true;
    QTest::newRow("class empty") << QVariant() << QVariant() << true << false;
    QTest::newRow("class not a number") << QVariant("Station") << QVariant(true) << true << false;
}

void TestDesignControl::filterRules()
{
    QFETCH(QVariant, itemClass);
    QFETCH(QVariant, presence);
    QFETCH(bool, labels);
    QFETCH(bool, accepted);
    // The station's class (column 2) and column 70 are overwritten with this row's values before
    // the filter is attached.
    m_model->setDataWithoutControl(cell(m_station, 2), itemClass);
    m_model->setDataWithoutControl(cell(m_station, 70), presence);
    FilterProbe filter;
    filter.setLabelsVisible(labels);
    filter.setSourceModel(m_model);
    QCOMPARE(filter.filterAcceptsRow(m_station.row(), m_segment), accepted);
    // The segment has one station, so row 5 does not exist and must be rejected.
    QVERIFY(!filter.filterAcceptsRow(5, m_segment));
}

void TestDesignControl::filterWithoutSourceRejects()
{
    FilterProbe filter;
    // By default labels are visible and dynamic filtering is on. With no source model, any row is
    // rejected.
    QVERIFY(filter.labelsVisible());
    QVERIFY(filter.dynamicSortFilter());
    QVERIFY(!filter.filterAcceptsRow(0, QModelIndex()));
}

void TestDesignControl::filterFollowsTheBinding()
{
    // One board in the host's list, so the binding text below has a board to match.
    m_host->boards = {makeBoard(2, 0, 1)};
    MainCTModel filter;
    filter.setLabelsVisible(false);
    filter.setSourceModel(m_model);
    const QModelIndex segment = filter.mapFromSource(m_segment);
    QVERIFY(segment.isValid());
    QCOMPARE(filter.rowCount(segment), 0);

    // Binding the station makes it pass the filter, and writing "<Bind a device>" hides it again:
    // the segment shows 0, then 1, then 0 rows.
    QVERIFY(m_model->setData(cell(m_station, 107), "0 - USB - 1 Mbits/s - 0x00000001"));
    QCOMPARE(filter.rowCount(segment), 1);
    QVERIFY(m_model->setData(cell(m_station, 107), "<Bind a device>"));
    QCOMPARE(filter.rowCount(segment), 0);
}

void TestDesignControl::labelsAppearAfterRefilter()
{
    DesignBuilder build(*m_model);
    const auto variable = build.outputVariable(m_station, "0x0001");
    build.add(variable, MainDTModel::DataRendering, "Data Rendering");
    // Column 70 set to true lets the unbound station pass, so the variable under it can be mapped.
    m_model->setDataWithoutControl(cell(m_station, 70), true);
    MainCTModel filter;
    filter.setLabelsVisible(false);
    filter.setSourceModel(m_model);
    const QModelIndex shown = filter.mapFromSource(variable);
    QVERIFY(shown.isValid());
    QCOMPARE(filter.rowCount(shown), 0);
    filter.setLabelsVisible(true);
    QCOMPARE(filter.rowCount(filter.mapFromSource(variable)), 0);  // not until the caller re-filters
    // invalidate() re-runs the filter, and only then does the data rendering appear.
    filter.invalidate();
    QCOMPARE(filter.rowCount(filter.mapFromSource(variable)), 1);
}

void TestDesignControl::modelTesterOnTheFilter()
{
    MainCTModel filter;
    filter.setLabelsVisible(false);
    filter.setSourceModel(m_model);
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    DesignBuilder build(*m_model);
    // The board list is set before the binding write at the end of the setup.
    m_host->boards = {makeBoard(2, 0, 1)};
    const auto second = build.station(m_segment, 2);
    build.arbiter(second, 0);
    const auto variable = build.outputVariable(second, "0x0002");
    build.add(variable, MainDTModel::DataRendering, "Data Rendering");
    QVERIFY(m_model->setData(cell(second, 107), "0 - USB - 1 Mbits/s - 0x00000001"));
    // Removes station 2, undoes, redoes and undoes again, then removes and restores the whole
    // network; the tester checks every signal on the way.
    QVERIFY(m_model->removeRows(second.row(), 1, m_segment));
    m_model->undoStack()->undo();
    m_model->undoStack()->redo();
    m_model->undoStack()->undo();
    QVERIFY(m_model->removeRows(0, 1, QModelIndex()));
    m_model->undoStack()->undo();
    // The indexes are read again because the restored network is a new item; m_segment went with
    // the removal.
    const QModelIndex segment = m_model->index(0, 0, m_model->index(0, 0));
    QCOMPARE(m_model->rowCount(segment), 2);
    QCOMPARE(filter.rowCount(filter.mapFromSource(segment)), 0);  // restored stations come back unbound
}

// Rows come in empty and are filled afterwards (a drop, the undo of a
// removal); the filter must see them once they are filled.
void TestDesignControl::filterShowsRowsAddedAndRestored()
{
    // The station is bound before the filter is attached, so it is shown from the start.
    m_host->boards = {makeBoard(2, 0, 1)};
    QVERIFY(m_model->setData(cell(m_station, 107), "0 - USB - 1 Mbits/s - 0x00000001"));
    MainCTModel filter;
    filter.setLabelsVisible(false);
    filter.setSourceModel(m_model);
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex network = m_model->index(0, 0);
    const auto shown = [&](const QModelIndex& sourceParent) {
        return filter.rowCount(filter.mapFromSource(sourceParent));
    };
    // The station has no children yet.
    QCOMPARE(shown(m_station), 0);

    DesignBuilder build(*m_model);
    const auto variable = build.outputVariable(m_station, "0x0001");
    build.inputVariable(m_station, "0x0002");  // not a consumer: it stays when the output goes
    build.segment(network, 2);
    // Both variables are shown under the station, and the network shows both segments.
    QCOMPARE(shown(m_station), 2);
    QCOMPARE(shown(network), 2);
    QVERIFY(filter.mapFromSource(variable).isValid());

    QUndoStack* stack = m_model->undoStack();
    // Removes row 0 under the station, the output variable; the input variable stays.
    QVERIFY(m_model->removeRows(0, 1, m_station));
    QCOMPARE(shown(m_station), 1);
    stack->undo();
    QCOMPARE(shown(m_station), 2);
    // A redo removes the variable again, and the following undo brings it back.
    stack->redo();
    stack->undo();
    QCOMPARE(shown(m_station), 2);

    // The whole segment with its bound station goes and comes back unbound.
    QVERIFY(m_model->removeRows(0, 1, network));
    // One segment is left; the undo restores the first one, but its station comes back unbound, so
    // nothing is shown under it.
    QCOMPARE(shown(network), 1);
    stack->undo();
    QCOMPARE(shown(network), 2);
    QCOMPARE(shown(m_model->index(0, 0, network)), 0);

    // Undo every step back to the empty design, then redo them all (the
    // removal of the first segment included).
    while (stack->canUndo())
        stack->undo();
    // With every step undone, the network itself is gone.
    QCOMPARE(filter.rowCount(), 0);
    // The network's addition is the first step, and no later step removes it, so exactly one
    // top-level row is shown after each redo.
    while (stack->canRedo()) {
        stack->redo();
        QCOMPARE(filter.rowCount(), 1);
    }
    const QModelIndex redone = m_model->index(0, 0);  // a new item: the first one went with the undo
    // Redoing the removal of the first segment leaves only segment 2 under the network.
    QCOMPARE(shown(redone), 1);
    QCOMPARE(m_model->rowCount(redone), 1);
}

QTEST_MAIN(TestDesignControl)
#include "tst_designcontrol.moc"

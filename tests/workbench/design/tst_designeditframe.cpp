/*
 * Tests the path every setData on MainDTModel takes. Values equal to what the cell holds, and
 * invalid targets, are refused with no step. A design edit becomes one undo macro named after its
 * item, holding an "Edit Item" command plus whatever the rules added by addEditRule for that
 * column do. Each MainDTEditRule has a class bit mask, a beforeRecording hook that may change the
 * value or refuse it, and an afterRecording hook whose own edits nest inside the same macro. Live
 * columns skip the undo stack, and live writes sent from another thread are applied later, in the
 * order they were sent, and only if their item is still there.
 */
#include "designfixture.h"

#include <QSignalSpy>
#include <QThread>
#include <QUndoStack>
#include <QtTest>

namespace {

// Applies to stations only. Above the limit it warns at level 1 and records the current value
// instead; because the verdict stays Record, the edit still makes a step that changes nothing.
// toInt reads text that is not a number as 0.
MainDTEditRule refuseAbove(int limit)
{
    MainDTEditRule rule;
    rule.classes = 1u << MainDTModel::Station;
    rule.beforeRecording = [limit](MainDTModel& model, MainDTEdit& edit) {
        if (edit.valueToRecord.toInt() > limit) {
            emit model.statusBarMessage(1, QStringLiteral("too high"));
            edit.valueToRecord = edit.currentValue;
        }
        return MainDTEditRule::Verdict::Record;
    };
    return rule;
}

// A segment named after its number follows the number, as its default name does.
MainDTEditRule renameAfterNumber()
{
    MainDTEditRule rule;
    rule.classes = 1u << MainDTModel::Segment;
    // Runs after the number is recorded, so edit.index already holds the new value. Its setData on
    // column 0 is a second edit, nested inside the first one's macro.
    rule.afterRecording = [](MainDTModel& model, const MainDTEdit& edit) {
        const QVariant recorded = edit.index.data();
        model.setData(cell(edit.item, 0), QStringLiteral("Segment ") + recorded.toString(), Qt::EditRole);
    };
    return rule;
}

}  // namespace

class TestDesignEditFrame : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unchangedValueRecordsNothing();
    void designColumnWithoutRulesIsOneStep();
    void instructionMacroCarriesItsNumber();
    void liveColumnsBypassTheUndoStack();
    void refusalRecordsAnEmptyStep();
    void silentRefusalLeavesNoOpenMacro();
    void cascadeIsOneUndoStep();
    void rulesApplyToTheirClassesOnly();
    void rulesThatRemoveEarlierRowsKeepTheEdit();
    void liveWritesFromAnotherThreadArriveInOrder();
    void liveWriteForAGoneItemIsDropped();

private:
    MainDTModel* m_model = nullptr;
    QPersistentModelIndex m_segment;
    QPersistentModelIndex m_station;
    QPersistentModelIndex m_variable;
};

// Each test gets a fresh network with segment 1, station 1 and output variable 0x0010.
void TestDesignEditFrame::init()
{
    m_model = new MainDTModel;
    DesignBuilder build(*m_model);
    m_segment = build.segment(build.network(), 1);
    m_station = build.station(m_segment, 1);
    m_variable = build.outputVariable(m_station, "0x0010");
}

void TestDesignEditFrame::cleanup()
{
    delete m_model;
}

void TestDesignEditFrame::unchangedValueRecordsNothing()
{
    QSignalSpy changes(m_model, &QAbstractItemModel::dataChanged);
    const int steps = m_model->undoStack()->count();
    // Station column 13 already holds 1, so both the int and the string "1" count as unchanged.
    // The invalid index and the empty value on live column 94 are refused as well, with no step
    // and no dataChanged.
    QVERIFY(!m_model->setData(cell(m_station, 13), 1));
    QVERIFY(!m_model->setData(cell(m_station, 13), QStringLiteral("1")));  // equal after conversion
    QVERIFY(!m_model->setData(QModelIndex(), 1));
    QVERIFY(!m_model->setData(cell(m_variable, 94), QVariant()));
    QCOMPARE(m_model->undoStack()->count(), steps);
    QCOMPARE(changes.count(), 0);
}

void TestDesignEditFrame::designColumnWithoutRulesIsOneStep()
{
    const auto message = DesignBuilder(*m_model).message(m_variable, true, 1, "0x0010", 1, "0x0011");
    const int steps = m_model->undoStack()->count();
    QSignalSpy changes(m_model, &QAbstractItemModel::dataChanged);
    // One macro named after the message holds one "Edit Item" command; dataChanged fires twice,
    // the last time for the edited cell.
    QVERIFY(m_model->setData(cell(message, 58), false));
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    const QUndoCommand* step = m_model->undoStack()->command(steps);
    QCOMPARE(step->text(), QStringLiteral("Edit - 0x0010 to 0x0011"));
    QCOMPARE(step->childCount(), 1);
    QCOMPARE(step->child(0)->text(), QStringLiteral("Edit Item"));
    QCOMPARE(changes.count(), 2);  // the command's own, then the frame's
    QCOMPARE(changes.last().at(0).value<QModelIndex>(), cell(message, 58));
    QCOMPARE(cell(message, 58).data(), QVariant(false));
}

void TestDesignEditFrame::instructionMacroCarriesItsNumber()
{
    DesignBuilder build(*m_model);
    const auto table = build.scanTable(build.arbiter(m_station, 0), 1);
    for (int i = 0; i < 12; ++i)
        build.instruction(table, "WAIT_TIME");
    // Row 2 of the twelve instructions shows in the macro text as "03", its one-based number in
    // two digits, followed by its type and empty argument.
    QVERIFY(m_model->setData(m_model->index(2, 25, table), 7));
    QCOMPARE(m_model->undoStack()->text(m_model->undoStack()->count() - 1),
             QStringLiteral("Edit - 03 - WAIT_TIME ()"));
}

void TestDesignEditFrame::liveColumnsBypassTheUndoStack()
{
    const int steps = m_model->undoStack()->count();
    QSignalSpy changes(m_model, &QAbstractItemModel::dataChanged);
    // A live column takes a DisplayRole write with one dataChanged and no undo step. Writing the
    // same value again returns false, and column 108 is past the last column.
    QVERIFY(m_model->setData(cell(m_variable, 94), true, Qt::DisplayRole));
    QCOMPARE(changes.count(), 1);
    QVERIFY(!m_model->setData(cell(m_variable, 94), true));
    QCOMPARE(changes.count(), 1);
    QVERIFY(!m_model->setData(cell(m_variable, 108), true));  // no such column
    QCOMPARE(m_model->undoStack()->count(), steps);
    QCOMPARE(cell(m_variable, 94).data(), QVariant(true));
}

void TestDesignEditFrame::refusalRecordsAnEmptyStep()
{
    m_model->addEditRule(15, refuseAbove(10));
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    QSignalSpy changes(m_model, &QAbstractItemModel::dataChanged);
    const int steps = m_model->undoStack()->count();
    // 11 is above 10, yet setData returns true: one warning goes out, the cell keeps 0, and one
    // undo step is pushed. The later 9 passes with no new warning.
    QVERIFY(m_model->setData(cell(m_station, 15), 11));
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.at(0).at(0).value<quint8>(), quint8(1));
    QCOMPARE(cell(m_station, 15).data().toInt(), 0);
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    QCOMPARE(changes.last().at(0).value<QModelIndex>(), cell(m_station, 15));

    QVERIFY(m_model->setData(cell(m_station, 15), 9));
    QCOMPARE(cell(m_station, 15).data().toInt(), 9);
    QCOMPARE(warnings.count(), 1);
}

void TestDesignEditFrame::silentRefusalLeavesNoOpenMacro()
{
    MainDTEditRule sameNumber;
    sameNumber.classes = 1u << MainDTModel::OutputVariable;
    // Refuses silently when the new ID is the same number as the current one, as "16" is for
    // 0x0010.
    sameNumber.beforeRecording = [](MainDTModel&, MainDTEdit& edit) {
        return MainDTModel::compareIDs(edit.currentValue.toString(), edit.valueToRecord.toString())
                   ? MainDTEditRule::Verdict::RefuseSilently
                   : MainDTEditRule::Verdict::Record;
    };
    m_model->addEditRule(32, sameNumber);
    QSignalSpy changes(m_model, &QAbstractItemModel::dataChanged);
    const int steps = m_model->undoStack()->count();

    // RefuseSilently makes setData return false with no dataChanged, yet leaves one empty macro on
    // the stack. The next edit gets a step of its own, which shows that macro was closed.
    QVERIFY(!m_model->setData(cell(m_variable, 32), QStringLiteral("16")));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(cell(m_variable, 32).data().toString(), QStringLiteral("0x0010"));
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    QCOMPARE(m_model->undoStack()->command(steps)->childCount(), 0);

    QVERIFY(m_model->setData(cell(m_variable, 32), QStringLiteral("0x0011")));
    QCOMPARE(m_model->undoStack()->count(), steps + 2);
}

void TestDesignEditFrame::cascadeIsOneUndoStep()
{
    m_model->addEditRule(12, renameAfterNumber());
    const int steps = m_model->undoStack()->count();
    // Changing the number to 4 renames the segment within the same step. The outer macro holds the
    // edit and, as child 1, the rule's nested macro, both named from the name before the edit.
    QVERIFY(m_model->setData(cell(m_segment, 12), 4));
    QCOMPARE(m_segment.data().toString(), QStringLiteral("Segment 4"));
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    const QUndoCommand* step = m_model->undoStack()->command(steps);
    QCOMPARE(step->text(), QStringLiteral("Edit - Segment 1"));
    QCOMPARE(step->childCount(), 2);
    QCOMPARE(step->child(1)->text(), QStringLiteral("Edit - Segment 1"));  // the nested macro

    // One undo restores name and number together, and one redo brings both back.
    m_model->undoStack()->undo();
    QCOMPARE(m_segment.data().toString(), QStringLiteral("Segment 1"));
    QCOMPARE(cell(m_segment, 12).data().toInt(), 1);
    m_model->undoStack()->redo();
    QCOMPARE(m_segment.data().toString(), QStringLiteral("Segment 4"));
    QCOMPARE(cell(m_segment, 12).data().toInt(), 4);
}

void TestDesignEditFrame::rulesApplyToTheirClassesOnly()
{
    m_model->addEditRule(12, renameAfterNumber());
    m_model->addEditRule(15, refuseAbove(10));
    // A station's column 12 and a segment's column 15 fall outside the class masks of both rules,
    // so the name stays and 99 is kept.
    QVERIFY(m_model->setData(cell(m_station, 12), 9));  // a station carries no segment rule
    QCOMPARE(m_station.data().toString(), QStringLiteral("Station 1"));
    QVERIFY(m_model->setData(cell(m_segment, 15), 99));
    QCOMPARE(cell(m_segment, 15).data().toInt(), 99);
}

// A rule may remove rows above the edited one, before or after recording; the
// edit still lands on its own row and is announced there.
void TestDesignEditFrame::rulesThatRemoveEarlierRowsKeepTheEdit()
{
    DesignBuilder build(*m_model);
    const auto second = build.outputVariable(m_station, "0x0020");
    const auto third = build.outputVariable(m_station, "0x0030");
    const QStringList before = dumpDesign(*m_model);
    // Removes row 0 under the edited item's parent both before and after recording, then edits
    // column 36. edit.item has to follow the edited row through both removals.
    MainDTEditRule removeFirst;
    removeFirst.classes = 1u << MainDTModel::OutputVariable;
    removeFirst.beforeRecording = [](MainDTModel& model, MainDTEdit& edit) {
        model.removeRows(0, 1, edit.item.parent());
        return MainDTEditRule::Verdict::Record;
    };
    removeFirst.afterRecording = [](MainDTModel& model, const MainDTEdit& edit) {
        model.removeRows(0, 1, edit.item.parent());
        model.setData(cell(edit.item, 36), true);
    };
    m_model->addEditRule(34, removeFirst);
    QSignalSpy changes(m_model, &QAbstractItemModel::dataChanged);

    // Editing the third variable first removes m_variable and then second, leaving the third at
    // row 0 with both values and the last dataChanged on its column 34.
    QVERIFY(m_model->setData(cell(third, 34), 8));
    QCOMPARE(m_model->rowCount(m_station), 1);
    QCOMPARE(third.row(), 0);
    QCOMPARE(cell(third, 34).data().toInt(), 8);
    QCOMPARE(cell(third, 36).data(), QVariant(true));
    QCOMPARE(changes.last().at(0).value<QModelIndex>(), cell(third, 34));
    QVERIFY(!second.isValid());

    // Undo restores both removed variables and the edit exactly as dumped; redo replays it onto
    // the variable at row 0.
    m_model->undoStack()->undo();
    QCOMPARE(dumpDesign(*m_model), before);
    m_model->undoStack()->redo();
    QCOMPARE(cell(m_model->index(0, 0, m_station), 34).data().toInt(), 8);
}

void TestDesignEditFrame::liveWritesFromAnotherThreadArriveInOrder()
{
    QList<int> seen;
    connect(m_model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == 97)
            seen << index.data().toInt();
    });
    const int steps = m_model->undoStack()->count();
    const QModelIndex target = cell(m_variable, 97);
    const QModelIndex design = cell(m_variable, 34);
    bool designAccepted = true;
    // On a worker thread: one design-column edit, then 300 writes to live column 97, the odd ones
    // by setData and the even ones by postLiveData.
    QThread* runner = QThread::create([&]() {
        designAccepted = m_model->setData(design, 9);
        for (int i = 1; i <= 300; ++i) {
            if (i % 2)
                m_model->setData(target, i);
            else
                m_model->postLiveData(target, i);
        }
    });
    runner->start();
    QVERIFY(runner->wait(10000));
    delete runner;
    // The live writes land later on the test's thread; the wait polls until the last value
    // arrives, after which seen must hold 1 to 300 in order.
    QTRY_COMPARE_WITH_TIMEOUT(target.data().toInt(), 300, 10000);
    QCOMPARE(seen.size(), 300);
    for (int i = 0; i < seen.size(); ++i)
        QCOMPARE(seen.at(i), i + 1);
    // The design edit made from the worker thread is refused: it returns false, the value stays 1
    // and no undo step is pushed.
    QVERIFY(!designAccepted);
    QCOMPARE(design.data().toInt(), 1);
    QCOMPARE(m_model->undoStack()->count(), steps);
}

void TestDesignEditFrame::liveWriteForAGoneItemIsDropped()
{
    DesignBuilder build(*m_model);
    const auto second = build.outputVariable(m_station, "0x0020");
    const QModelIndex target = cell(m_variable, 95);
    // The write is sent from another thread and applied here only when events are processed.
    QThread* runner = QThread::create([&]() { m_model->setData(target, QStringLiteral("01 ")); });
    runner->start();
    QVERIFY(runner->wait(10000));
    delete runner;
    // The first variable goes before the write is applied; the second one
    // moves into its row and must not receive the write.
    QVERIFY(m_model->removeRows(0, 1, m_station));
    QCoreApplication::processEvents();
    QVERIFY(!cell(second, 95).data().isValid());
}

QTEST_MAIN(TestDesignEditFrame)
#include "tst_designeditframe.moc"

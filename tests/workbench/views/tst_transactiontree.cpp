/*
 * Tests TransactionATModel, a tree model whose top rows are categories, with identifier rows under
 * them and reply rows under those, all created on demand by the model's set... methods from a key
 * of identifier and control code. Each test builds a fresh model, writes counters or texts through
 * those setters, and reads cells back with find, which walks rows by their column 0 text. The
 * tests check cell values and "-" placeholders, decoration icons, signals, the five totals of
 * getTransactionCounters, and row removal. Some tests wrap the model in QAbstractItemModelTester,
 * and one paints it in a QTreeView with TransactionATDelegate. initTestCase has to register the
 * icon resources before any icon comparison can load its reference image.
 */
#include "designfixture.h"
#include "transactionatdelegate.h"
#include "transactionatmodel.h"
#include "viewsfixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <functional>

using Key = TransactionATModel::Key;

class TestTransactionTree : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this slot before every other slot, so the icon resources are loaded once for the
    // whole run.
    void initTestCase()
    {
        initViewsTestResources();
    }
    void firstRequestCreatesCategoryAndIdentifier();
    void variableRepliesAddUp();
    void acknowledgementsNestUnderTheirMessageReply();
    void messageRepliesCountOnlyTheEndOfTransfer();
    void aperiodicCategoriesHaveAGroupEach();
    void writersFillOnlyTheirRowKinds_data();
    void writersFillOnlyTheirRowKinds();
    void unknownControlCodeCreatesNothing();
    void glitchesOfZeroShowADash();
    void unchangedValueIsNotAnnounced();
    void stateIcons_data();
    void stateIcons();
    void titleAndFlagIcons();
    void totals_data();
    void totals();
    void totalsAreSixtyFourBit();
    void emptyTreeLeavesTotalsAlone();
    void removedRowsAreForgottenByTheKeys();
    void clearKeepsThePadding();
    void headersFlagsAndIndexes();
    void refreshColumnsOfDataRowsAreGrey();
    void modelTesterStaysCleanThroughChanges();

private:
    // Returns an invalid index as soon as one step of the path has no matching row, so a test that
    // reads its data compares against an empty QVariant instead of crashing.
    static QModelIndex find(const QAbstractItemModel& model, const QStringList& path, int column = 0);
};

// The row reached by following column 0 texts from the top.
QModelIndex TestTransactionTree::find(const QAbstractItemModel& model, const QStringList& path, int column)
{
    QModelIndex current;
    for (const QString& text : path) {
        QModelIndex next;
        // The loop stops at the first match, so when two rows carry the same text, the earlier row
        // wins.
        for (int row = 0; row < model.rowCount(current) && !next.isValid(); ++row) {
            if (model.index(row, 0, current).data().toString() == text)
                next = model.index(row, 0, current);
        }
        if (!next.isValid())
            return QModelIndex();
        current = next;
    }
    // Every step matches on column 0, and the requested column is applied only at the end. With an
    // empty path, current stays invalid, and its sibling is invalid too.
    return current.sibling(current.row(), column);
}

// Checks that a first write creates both the category row and the identifier row, and that each
// signal fires only the first time.
void TestTransactionTree::firstRequestCreatesCategoryAndIdentifier()
{
    TransactionATModel model;
    QSignalSpy categories(&model, &TransactionATModel::newCategoryCreated);
    QSignalSpy firstChildren(&model, &TransactionATModel::firstCategoryChildCreated);
    QVERIFY(model.setRequestReplyCounter({0x1234, 0x03}, 1));
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex category = model.index(0, 0);
    QCOMPARE(category.data().toString(), QStringLiteral("IdDat - Variable Transfer"));
    // A category row carries no value in the counter column, not even a dash.
    QVERIFY(!model.index(0, 1).data().isValid());
    QCOMPARE(model.rowCount(category), 1);
    QCOMPARE(model.index(0, 0, category).data().toString(), QStringLiteral("0x1234"));
    QCOMPARE(model.index(0, 1, category).data().toULongLong(), 1ull);
    // A new identifier row shows "-" in every column from 2 to 14 until something writes there.
    for (int column = 2; column < 15; ++column)
        QCOMPARE(model.index(0, column, category).data().toString(), QStringLiteral("-"));
    QCOMPARE(categories.count(), 1);
    QCOMPARE(firstChildren.count(), 1);
    // firstCategoryChildCreated passes the category's index, which a view can use, for example, to
    // expand the category.
    QCOMPARE(firstChildren.at(0).at(0).value<QModelIndex>(), category);

    // A second identifier under the same category is appended as row 1 even though 0x0042 <
    // 0x1234, so rows keep creation order. Neither signal fires again.
    QVERIFY(model.setRequestReplyCounter({0x0042, 0x03}, 3));
    QCOMPARE(model.index(1, 0, category).data().toString(), QStringLiteral("0x0042"));
    QCOMPARE(categories.count(), 1);
    QCOMPARE(firstChildren.count(), 1);
}

// Two reply codes under one identifier get their own child rows, and the identifier's column 2 is
// their sum: 5 + 3 = 8.
void TestTransactionTree::variableRepliesAddUp()
{
    TransactionATModel model;
    QVERIFY(model.setRequestReplyCounter({0x1234, 0x02}, 5));
    QVERIFY(model.setRequestReplyCounter({0x1234, 0x06}, 3));
    const QStringList id{"IdDat - Variable Transfer", "0x1234"};
    QCOMPARE(find(model, id + QStringList{"RpDat"}, 2).data().toULongLong(), 5ull);
    QCOMPARE(find(model, id + QStringList{"RpDatMsg"}, 2).data().toULongLong(), 3ull);
    QCOMPARE(find(model, id + QStringList{"RpDat"}, 1).data().toString(), QStringLiteral("-"));
    QCOMPARE(find(model, id, 2).data().toULongLong(), 8ull);
    QCOMPARE(find(model, id, 1).data().toString(), QStringLiteral("-"));  // no request written yet
}

// The acknowledgement codes 0x30 and 0x10 become RpAckEven+ and RpAckEven- under one RpMsgAckEven
// row. That row sums them, 4 + 2 = 6, and both codes share the single message category.
void TestTransactionTree::acknowledgementsNestUnderTheirMessageReply()
{
    TransactionATModel model;
    QVERIFY(model.setRequestReplyCounter({0x0010, 0x30}, 4));
    QVERIFY(model.setRequestReplyCounter({0x0010, 0x10}, 2));
    const QStringList reply{"IdMsg - Message Transfer", "0x0010", "RpMsgAckEven"};
    QCOMPARE(find(model, reply + QStringList{"RpAckEven+"}, 2).data().toULongLong(), 4ull);
    QCOMPARE(find(model, reply + QStringList{"RpAckEven-"}, 2).data().toULongLong(), 2ull);
    QCOMPARE(find(model, reply, 2).data().toULongLong(), 6ull);
    QCOMPARE(model.rowCount(), 1);
}

// The identifier shows 14, the 0x40 counter alone, not 10 + 4 + 14 = 28. So the 0x14 and 0x04
// counters are left out of its reply sum.
void TestTransactionTree::messageRepliesCountOnlyTheEndOfTransfer()
{
    TransactionATModel model;
    model.setRequestReplyCounter({0x0020, 0x14}, 10);
    model.setRequestReplyCounter({0x0020, 0x04}, 4);
    model.setRequestReplyCounter({0x0020, 0x40}, 14);
    QCOMPARE(find(model, {"IdMsg - Message Transfer", "0x0020"}, 2).data().toULongLong(), 14ull);
}

// Urgent and normal identifiers each get their own top-level row with the same "IdRqx" text,
// created in write order. find on that text therefore reaches row 0, the urgent group.
void TestTransactionTree::aperiodicCategoriesHaveAGroupEach()
{
    TransactionATModel model;
    QSignalSpy categories(&model, &TransactionATModel::newCategoryCreated);
    model.setRequestReplyCounter({0x0100, 0x29}, 1);
    model.setRequestReplyCounter({0x0200, 0x09}, 1);
    model.setRequestReplyCounter({0x0100, 0x28}, 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(categories.count(), 2);
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(model.index(row, 0).data().toString(), QStringLiteral("IdRqx - Aperiodic List Transfer"));
        QCOMPARE(model.rowCount(model.index(row, 0)), 1);
    }
    QCOMPARE(model.index(0, 0, model.index(0, 0)).data().toString(), QStringLiteral("IdRq1 - Urgent"));
    QCOMPARE(model.index(0, 0, model.index(1, 0)).data().toString(), QStringLiteral("IdRq2 - Normal"));
    QCOMPARE(find(model, {"IdRqx - Aperiodic List Transfer", "IdRq1 - Urgent", "0x0100", "RpRq1"}, 2)
                 .data()
                 .toULongLong(),
             1ull);
}

using Writer = std::function<bool(TransactionATModel&, const Key&)>;
// Registers the std::function type so that it can be stored in a QTest data column.
Q_DECLARE_METATYPE(Writer)

void TestTransactionTree::writersFillOnlyTheirRowKinds_data()
{
    // expected holds the value that the column must show after the write, or "-" where the kind of
    // row created by that code does not take the value.
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("expected");  // "-" where the row kind does not take the value

    // Turns a counter setter into a Writer that always writes 7. The text lambda below does the
    // same for text setters with "t".
    const auto counter = [](bool (TransactionATModel::*set)(const Key&, quint64)) {
        return Writer([set](TransactionATModel& m, const Key& k) { return (m.*set)(k, 7); });
    };
    const auto text = [](bool (TransactionATModel::*set)(const Key&, const QString&)) {
        return Writer([set](TransactionATModel& m, const Key& k) { return (m.*set)(k, QStringLiteral("t")); });
    };
    const QVariant seven = quint64(7), t = QStringLiteral("t"), dash = QStringLiteral("-");
    using M = TransactionATModel;
    // Each row pairs a setter with a control code and the column it fills. Pairs of rows show the
    // same setter on a code that takes the value and on one that does not.
    QTest::newRow("no-reply on variable") << counter(&M::setNoReplyCounter) << 0x03 << 3 << seven;
    QTest::newRow("no-reply on reply") << counter(&M::setNoReplyCounter) << 0x02 << 3 << dash;
    QTest::newRow("no-ack on message") << counter(&M::setNoAckCounter) << 0x05 << 4 << seven;
    QTest::newRow("no-ack on variable") << counter(&M::setNoAckCounter) << 0x03 << 4 << dash;
    QTest::newRow("glitches on reply") << counter(&M::setGlitchesCounter) << 0x02 << 5 << seven;
    QTest::newRow("jitter on acknowledgement") << text(&M::setJitterMaxDurationStr) << 0x30 << 6 << t;
    QTest::newRow("duration on urgent") << text(&M::setTransactionDurationStr) << 0x29 << 7 << t;
    QTest::newRow("duration on reply") << text(&M::setTransactionDurationStr) << 0x28 << 7 << dash;
    QTest::newRow("refresh state on variable") << text(&M::setRefreshStateStr) << 0x03 << 8 << t;
    QTest::newRow("refresh state on message") << text(&M::setRefreshStateStr) << 0x05 << 8 << dash;
    QTest::newRow("no-refresh on variable") << counter(&M::setNoRefreshCounter) << 0x03 << 9 << seven;
    QTest::newRow("no-refresh on normal") << counter(&M::setNoRefreshCounter) << 0x09 << 9 << dash;
    QTest::newRow("no-refresh date on variable") << text(&M::setNoRefreshDateStr) << 0x03 << 10 << t;
    QTest::newRow("data changes on message") << counter(&M::setDataChangesCounter) << 0x05 << 11 << seven;
    QTest::newRow("data length on variable") << counter(&M::setDataLength) << 0x03 << 12 << seven;
    QTest::newRow("data value on variable") << text(&M::setDataValueStr) << 0x03 << 13 << t;
    QTest::newRow("data value on reply") << text(&M::setDataValueStr) << 0x06 << 13 << dash;
    // setIdState is not a plain counter or text setter, so it gets its own lambda. Column 14 shows
    // the state byte that was written.
    QTest::newRow("state on variable")
        << Writer([](M& m, const Key& k) { return m.setIdState(k, 0x83); }) << 0x03 << 14 << QVariant(0x83);
}

void TestTransactionTree::writersFillOnlyTheirRowKinds()
{
    QFETCH(Writer, writer);
    QFETCH(int, code);
    QFETCH(int, column);
    QFETCH(QVariant, expected);
    TransactionATModel model;
    // The identifier is fixed, so only the control code decides which row kind is created.
    const Key key{0x0abc, quint8(code)};
    QVERIFY(writer(model, key));
    // The key's row is the last row created, wherever it hangs.
    QModelIndex row = model.index(model.rowCount() - 1, 0);
    while (model.rowCount(row) > 0)
        row = model.index(model.rowCount(row) - 1, 0, row);
    QCOMPARE(row.sibling(row.row(), column).data(), expected);
}

void TestTransactionTree::unknownControlCodeCreatesNothing()
{
    TransactionATModel model;
    // Codes the model does not know make every setter return false and leave the tree empty.
    QVERIFY(!model.setRequestReplyCounter({0x1234, 0x01}, 1));
    QVERIFY(!model.setIdState({0x1234, 0xFF}, 0x80));
    QVERIFY(!model.setDataValueStr({0x1234, 0x00}, QStringLiteral("x")));
    QCOMPARE(model.rowCount(), 0);
    // A known code that the row kind does not take still makes the rows.
    QVERIFY(model.setNoAckCounter({0x1234, 0x03}, 5));
    QCOMPARE(find(model, {"IdDat - Variable Transfer", "0x1234"}, 4).data().toString(), QStringLiteral("-"));
}

void TestTransactionTree::glitchesOfZeroShowADash()
{
    TransactionATModel model;
    model.setGlitchesCounter({0x0001, 0x03}, 3);
    // The index stays valid after the second write because no rows are added in between.
    const QModelIndex cell = find(model, {"IdDat - Variable Transfer", "0x0001"}, 5);
    QCOMPARE(cell.data().toULongLong(), 3ull);
    model.setGlitchesCounter({0x0001, 0x03}, 0);
    // A zero glitch counter is shown as "-", not as 0.
    QCOMPARE(cell.data().toString(), QStringLiteral("-"));
}

void TestTransactionTree::unchangedValueIsNotAnnounced()
{
    TransactionATModel model;
    model.setRequestReplyCounter({0x0001, 0x03}, 9);
    // The spy is connected after the first write, so the signals from creating the rows are not
    // counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setDataLength({0x0001, 0x03}, 4);
    QCOMPARE(changed.count(), 1);
    // Writing the same value again emits nothing, whether the value is a length or a request
    // counter.
    model.setDataLength({0x0001, 0x03}, 4);
    model.setRequestReplyCounter({0x0001, 0x03}, 9);
    QCOMPARE(changed.count(), 1);
    // The state byte also repaints the row's icon.
    model.setIdState({0x0001, 0x03}, 0x81);
    // One state write emits two dataChanged signals: first for column 0, where the icon is, then
    // for column 14.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.at(1).at(0).value<QModelIndex>().column(), 0);
    QCOMPARE(changed.at(2).at(0).value<QModelIndex>().column(), 14);
}

void TestTransactionTree::stateIcons_data()
{
    QTest::addColumn<int>("state");
    // Several state bytes map to the same icon, for example 0x80 and 0x82. An empty name means the
    // row must have no decoration at all.
    QTest::addColumn<QString>("icon");  // empty for none
    QTest::newRow("answered") << 0x83 << "icon_id_with_rp_52x52.png";
    QTest::newRow("answered once unanswered") << 0x87 << "icon_id_with_rp_warning_52x52.png";
    QTest::newRow("seen, no reply") << 0x81 << "icon_id_without_rp_52x52.png";
    QTest::newRow("absent") << 0x80 << "icon_id_absence_52x52.png";
    QTest::newRow("reply without sighting") << 0x82 << "icon_id_absence_52x52.png";
    QTest::newRow("not evaluated") << 0x03 << "";
}

void TestTransactionTree::stateIcons()
{
    QFETCH(int, state);
    QFETCH(QString, icon);
    TransactionATModel model;
    model.setIdState({0x0001, 0x03}, quint8(state));
    // The reply write adds an RpDat child row, whose missing icon is checked at the end.
    model.setRequestReplyCounter({0x0001, 0x02}, 1);
    const QModelIndex row = find(model, {"IdDat - Variable Transfer", "0x0001"});
    const QVariant decoration = row.data(Qt::DecorationRole);
    if (icon.isEmpty())
        QVERIFY(!decoration.isValid());
    else
        QCOMPARE(iconColor(decoration), resourceColor(QStringLiteral(":/images/images/") + icon));
    // Reply rows have a dash for a state, so no icon.
    QVERIFY(!model.index(0, 0, row).data(Qt::DecorationRole).isValid());
}

// Category rows carry type icons, and the urgent group reuses the aperiodic list icon. Column 8
// carries a flag icon only for the texts "true" and "false".
void TestTransactionTree::titleAndFlagIcons()
{
    TransactionATModel model;
    model.setRefreshStateStr({0x0001, 0x03}, QStringLiteral("true"));
    model.setRefreshStateStr({0x0002, 0x03}, QStringLiteral("maybe"));
    model.setRequestReplyCounter({0x0003, 0x05}, 1);
    model.setRequestReplyCounter({0x0004, 0x29}, 1);
    const QString images = QStringLiteral(":/images/images/");
    QCOMPARE(iconColor(find(model, {"IdDat - Variable Transfer"}).data(Qt::DecorationRole)),
             resourceColor(images + "icon_variable_out_48x48.png"));
    QCOMPARE(iconColor(find(model, {"IdMsg - Message Transfer"}).data(Qt::DecorationRole)),
             resourceColor(images + "icon_message_out_48x48.png"));
    QCOMPARE(iconColor(find(model, {"IdRqx - Aperiodic List Transfer"}).data(Qt::DecorationRole)),
             resourceColor(images + "icon_aperiodic_list_48x48.png"));
    QCOMPARE(iconColor(find(model, {"IdRqx - Aperiodic List Transfer", "IdRq1 - Urgent"}).data(Qt::DecorationRole)),
             resourceColor(images + "icon_aperiodic_list_48x48.png"));
    QCOMPARE(iconColor(find(model, {"IdDat - Variable Transfer", "0x0001"}, 8).data(Qt::DecorationRole)),
             resourceColor(images + "icon_true_flag_green_48x48.png"));
    // Any other refresh text, such as "maybe", shows no flag. Rewriting it to "false" makes the
    // red flag appear on the same cell.
    QVERIFY(!find(model, {"IdDat - Variable Transfer", "0x0002"}, 8).data(Qt::DecorationRole).isValid());
    model.setRefreshStateStr({0x0002, 0x03}, QStringLiteral("false"));
    QCOMPARE(iconColor(find(model, {"IdDat - Variable Transfer", "0x0002"}, 8).data(Qt::DecorationRole)),
             resourceColor(images + "icon_false_flag_red_48x48.png"));
    // Counter columns such as 3 have neither an icon nor a tooltip.
    QVERIFY(!find(model, {"IdDat - Variable Transfer", "0x0002"}, 3).data(Qt::DecorationRole).isValid());
    QVERIFY(!find(model, {"IdDat - Variable Transfer", "0x0002"}, 3).data(Qt::ToolTipRole).isValid());
}

// Each row: identifier, code, request, reply or -1 for none, no-reply, and
// the five totals (answered variables, lost replies, never answered,
// answered messages, unanswered messages), worked out by hand.
struct TotalsRow
{
    quint16 id;
    quint8 code;
    // A request or reply of -1 means that setter is skipped. noReply is always written, even when
    // it is 0.
    qint64 request, reply, noReply;
};
// Registers the list type so that it can be stored in a QTest data column.
Q_DECLARE_METATYPE(QList<TotalsRow>)
using Totals = QList<quint64>;

void TestTransactionTree::totals_data()
{
    QTest::addColumn<QList<TotalsRow>>("rows");
    QTest::addColumn<int>("padding");
    QTest::addColumn<Totals>("totals");
    // In "lost replies", 100 requests with 98 replies and 2 no-replies give 98 answered and 2
    // lost. In "never answered" there is no reply row, so the 2 no-replies count as never
    // answered.
    QTest::newRow("answered variable") << QList<TotalsRow>{{0x10, 0x03, 100, 100, 0}} << 0 << Totals{100, 0, 0, 0, 0};
    QTest::newRow("lost replies") << QList<TotalsRow>{{0x10, 0x03, 100, 98, 2}} << 0 << Totals{98, 2, 0, 0, 0};
    QTest::newRow("never answered") << QList<TotalsRow>{{0x10, 0x03, 100, -1, 2}} << 0 << Totals{0, 0, 2, 0, 0};
    // Replies alone, with no request counter written, count for nothing.
    QTest::newRow("no request written") << QList<TotalsRow>{{0x10, 0x03, -1, 5, 0}} << 0 << Totals{0, 0, 0, 0, 0};
    // The answered messages are 7 + 5 = 12. The unanswered total comes from the no-reply counters,
    // 0 + 3 = 3.
    QTest::newRow("messages") << QList<TotalsRow>{{0x20, 0x05, 10, 7, 0}, {0x21, 0x05, 8, 5, 3}} << 0
                              << Totals{0, 0, 0, 12, 3};
    // The identifier set as padding is left out of the totals, so only 9 remains. Without padding
    // the total is 50 + 9 = 59.
    QTest::newRow("padding left out")
        << QList<TotalsRow>{{0x1234, 0x03, 50, 50, 0}, {0x0010, 0x03, 9, 9, 0}} << 0x1234 << Totals{9, 0, 0, 0, 0};
    QTest::newRow("no padding") << QList<TotalsRow>{{0x1234, 0x03, 50, 50, 0}, {0x0010, 0x03, 9, 9, 0}} << 0
                                << Totals{59, 0, 0, 0, 0};
    QTest::newRow("aperiodic not counted") << QList<TotalsRow>{{0x10, 0x29, 5, 5, 0}} << 0 << Totals{0, 0, 0, 0, 0};
}

void TestTransactionTree::totals()
{
    QFETCH(QList<TotalsRow>, rows);
    QFETCH(int, padding);
    QFETCH(Totals, totals);
    TransactionATModel model;
    model.setPadding(quint16(padding));
    for (const TotalsRow& row : rows) {
        // Picks the reply code for each request code: 0x05 gets 0x40, 0x29 gets 0x28, and anything
        // else gets 0x02.
        const quint8 reply = row.code == 0x05 ? 0x40 : row.code == 0x29 ? 0x28 : 0x02;
        if (row.request >= 0)
            model.setRequestReplyCounter({row.id, row.code}, quint64(row.request));
        if (row.reply >= 0)
            model.setRequestReplyCounter({row.id, reply}, quint64(row.reply));
        model.setNoReplyCounter({row.id, row.code}, quint64(row.noReply));
    }
    // Filling every output with 999 first proves that getTransactionCounters overwrites all five.
    Totals got{999, 999, 999, 999, 999};
    QVERIFY(model.getTransactionCounters(&got[0], &got[1], &got[2], &got[3], &got[4]));
    QCOMPARE(got, totals);
}

// 5000000000 is above 2^32 = 4294967296, so a 32-bit total would wrap. Two answered identifiers
// must give exactly 10000000000.
void TestTransactionTree::totalsAreSixtyFourBit()
{
    TransactionATModel model;
    const quint64 big = 5000000000ull;  // more than 32 bits hold
    model.setRequestReplyCounter({0x0001, 0x03}, big);
    model.setRequestReplyCounter({0x0001, 0x02}, big);
    model.setRequestReplyCounter({0x0002, 0x03}, big);
    model.setRequestReplyCounter({0x0002, 0x0A}, big);
    quint64 answered = 0;
    // Passing nullptr for unwanted outputs is accepted.
    QVERIFY(model.getTransactionCounters(&answered, nullptr, nullptr, nullptr, nullptr));
    QCOMPARE(answered, 2 * big);
}

void TestTransactionTree::emptyTreeLeavesTotalsAlone()
{
    TransactionATModel model;
    Totals got{1, 2, 3, 4, 5};
    // With no rows the call returns false and writes none of the outputs.
    QVERIFY(!model.getTransactionCounters(&got[0], &got[1], &got[2], &got[3], &got[4]));
    QCOMPARE(got, (Totals{1, 2, 3, 4, 5}));
}

void TestTransactionTree::removedRowsAreForgottenByTheKeys()
{
    TransactionATModel model;
    // The tester checks the model's consistency at every removal below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRequestReplyCounter({0x0001, 0x02}, 1);
    model.setRequestReplyCounter({0x0002, 0x02}, 2);
    model.setRequestReplyCounter({0x0003, 0x03}, 3);
    // Category row 0 survives the first removal, so this index stays usable.
    const QModelIndex category = model.index(0, 0);

    // Removing the first identifier moves the others up; their keys still
    // find them, and the removed key gets a new row.
    QVERIFY(model.removeRows(0, 1, category));
    QCOMPARE(model.rowCount(category), 2);
    model.setDataLength({0x0002, 0x03}, 20);
    QCOMPARE(find(model, {"IdDat - Variable Transfer", "0x0002"}, 12).data().toULongLong(), 20ull);
    model.setRequestReplyCounter({0x0001, 0x02}, 4);
    QCOMPARE(model.rowCount(category), 3);
    QCOMPARE(find(model, {"IdDat - Variable Transfer", "0x0001", "RpDat"}, 2).data().toULongLong(), 4ull);

    // Emptying an identifier forgets its reply rows.
    QVERIFY(model.removeIdxChilds(find(model, {"IdDat - Variable Transfer", "0x0002"})));
    model.setRequestReplyCounter({0x0002, 0x02}, 6);
    QCOMPARE(find(model, {"IdDat - Variable Transfer", "0x0002", "RpDat"}, 2).data().toULongLong(), 6ull);

    // Removing the category forgets everything under it.
    QSignalSpy categories(&model, &TransactionATModel::newCategoryCreated);
    QSignalSpy firstChildren(&model, &TransactionATModel::firstCategoryChildCreated);
    QVERIFY(model.removeRows(0, 1));
    model.setRequestReplyCounter({0x0003, 0x03}, 9);
    QCOMPARE(categories.count(), 1);
    QCOMPARE(firstChildren.count(), 1);
    QCOMPARE(model.rowCount(model.index(0, 0)), 1);
    // Rows past the end and negative rows are refused.
    QVERIFY(!model.removeRows(1, 1));
    QVERIFY(!model.removeRows(-1, 1));
}

void TestTransactionTree::clearKeepsThePadding()
{
    TransactionATModel model;
    // Padding is set before clear and still applies afterwards. Of the two answered identifiers,
    // only 0x0002 counts, giving 1.
    model.setPadding(0x0001);
    model.setRequestReplyCounter({0x0001, 0x03}, 3);
    model.setRequestReplyCounter({0x0001, 0x02}, 3);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    model.setRequestReplyCounter({0x0001, 0x03}, 3);
    model.setRequestReplyCounter({0x0001, 0x02}, 3);
    model.setRequestReplyCounter({0x0002, 0x03}, 1);
    model.setRequestReplyCounter({0x0002, 0x02}, 1);
    quint64 answered = 0;
    QVERIFY(model.getTransactionCounters(&answered, nullptr, nullptr, nullptr, nullptr));
    QCOMPARE(answered, 1ull);
}

void TestTransactionTree::headersFlagsAndIndexes()
{
    TransactionATModel model;
    QCOMPARE(model.columnCount(), 15);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Transaction"));
    QCOMPARE(model.headerData(14, Qt::Horizontal).toString(), QStringLiteral("Transaction State"));
    QCOMPARE(model.headerData(3, Qt::Vertical).toString(), QStringLiteral("Value"));
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    // Only horizontal sections 0 to 14 in the default edit role accept a new header. A vertical
    // section, the display role, or section 15 returns false.
    QVERIFY(!model.setHeaderData(1, Qt::Vertical, "x"));
    QVERIFY(!model.setHeaderData(1, Qt::Horizontal, "x", Qt::DisplayRole));
    QVERIFY(!model.setHeaderData(15, Qt::Horizontal, "x"));
    QVERIFY(model.setHeaderData(1, Qt::Horizontal, "Asked"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Asked"));
    // The one accepted change emits exactly one headerDataChanged.
    QCOMPARE(headers.count(), 1);

    model.setRequestReplyCounter({0x0001, 0x02}, 1);
    const QModelIndex category = model.index(0, 0);
    // Rows are selectable and enabled but not editable.
    QCOMPARE(model.flags(category), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // Only column 0 indexes have children. An index in column 3 reports none.
    QVERIFY(!model.index(0, 0, model.index(0, 3)).isValid());
    QCOMPARE(model.rowCount(model.index(0, 3)), 0);
    QVERIFY(!model.index(1, 0).isValid());
    QVERIFY(!model.index(0, 15).isValid());
    QVERIFY(!model.parent(category).isValid());
    QCOMPARE(model.parent(model.index(0, 5, category)), category);
    // The invalid index maps to the root item, which holds all 15 columns.
    QCOMPARE(model.getItem(QModelIndex())->columnCount(), 15);
    // Two blank rows are inserted in front of the identifier. Inserting at 5, past the end of the
    // now three rows, is refused.
    QVERIFY(model.insertRows(0, 2, category));
    QCOMPARE(model.rowCount(category), 3);
    QVERIFY(!model.index(0, 0, category).data().isValid());
    QVERIFY(!model.insertRows(5, 1, category));
}

void TestTransactionTree::refreshColumnsOfDataRowsAreGrey()
{
    TransactionATModel model;
    model.setRequestReplyCounter({0x0001, 0x03}, 1);
    QTreeView view;
    TransactionATDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    // At 90 px each, the 15 columns take 1350 px, so every sampled cell fits inside the 1600 px
    // view.
    view.resize(1600, 300);
    view.expandAll();
    for (int column = 0; column < model.columnCount(); ++column)
        view.setColumnWidth(column, 90);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.viewport()->grab().toImage();
    const auto corner = [&](const QModelIndex& index) {
        // Samples one pixel inside the cell's top-left corner, where the delegate's background
        // shows.
        return image.pixelColor(view.visualRect(index).topLeft() + QPoint(1, 1));
    };
    const QModelIndex category = model.index(0, 0);
    const QModelIndex identifier = model.index(0, 0, category);
    const QColor grey(240, 240, 240);
    // Columns 8 to 10 of an identifier row are filled grey. The same columns on the category row
    // are not.
    for (int column : {8, 9, 10}) {
        QCOMPARE(corner(identifier.sibling(0, column)), grey);
        QVERIFY(corner(category.sibling(0, column)) != grey);
    }
    // The neighbouring columns 7 and 11 keep the normal background, so the grey is limited to
    // those three.
    QVERIFY(corner(identifier.sibling(0, 7)) != grey);
    QVERIFY(corner(identifier.sibling(0, 11)) != grey);
    QTest::qWait(0);
}

void TestTransactionTree::modelTesterStaysCleanThroughChanges()
{
    TransactionATModel model;
    // The tester checks the model's invariants through every creation, removal and reset below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The list includes reply and acknowledgement codes, so the state and glitch writes also reach
    // row kinds that show "-" for them.
    const QList<quint8> codes{0x03, 0x05, 0x29, 0x09, 0x02, 0x06, 0x2A, 0x0A, 0x2E, 0x0E,
                              0x28, 0x08, 0x04, 0x14, 0x94, 0x40, 0x30, 0x10, 0xB0, 0x90};
    for (quint16 id : {0x0001, 0x0002, 0x0100}) {
        for (quint8 code : codes) {
            model.setRequestReplyCounter({id, code}, id + code);
            model.setIdState({id, code}, 0x83);
            model.setGlitchesCounter({id, code}, code);
        }
    }
    model.removeIdxChilds(model.index(0, 0));
    model.removeRows(0, 1);
    model.setRequestReplyCounter({0x0001, 0x30}, 1);
    // Writing after clear checks that the tree builds again from empty after a model reset.
    model.clear();
    model.setRequestReplyCounter({0x0001, 0x30}, 1);
}

QTEST_MAIN(TestTransactionTree)
#include "tst_transactiontree.moc"

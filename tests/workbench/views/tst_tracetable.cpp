/*
 * Tests MainATModel, the table model that shows a trace file one line per row, together with its
 * helpers. TraceFileIndexer counts lines and reports progress, TraceLineIndex gives checkpoint
 * offsets every kStride rows, TraceLineReader reads bounded lines, and LiveTracePlace keeps a
 * view's place. Files are written to a temporary directory through the viewsfixture helpers.
 * setFilePath indexes a file and emits generateProgress before it returns, and later lines arrive
 * through addRows and incRow with their byte offsets, as during a live capture. Several tests
 * reenter the model from its progress signal to check that it survives a new file or its own
 * deletion.
 */
#include "livetraceplace.h"
#include "mainatmodel.h"
#include "tracefileindexer.h"
#include "tracelineindex.h"
#include "tracelinereader.h"
#include "viewsfixture.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QIcon>
#include <QRegularExpression>
#include <QScrollBar>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// The one QTemporaryDir is shared by all tests, so files such as t.vtrc are rewritten by each test
// that uses them.
class TestTraceTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initViewsTestResources(); }
    void init() { QVERIFY(m_dir.isValid()); }
    void fileShapes_data();
    void fileShapes();
    void emptyFileReportsDoneOnceAndHasNoAnchor();
    void firstRowIsTheAnchor();
    void relativeColumnsAgainstTheAnchor();
    void relativeDateText_data();
    void relativeDateText();
    void unknownSpeedShowsTheStoredRelativeDate();
    void tickingARowMovesTheAnchor();
    void rolesRangesHeadersAndFlags();
    void mnemonicIconComesFromThePixmapColumn();
    void rowsAddedWhileTheFileGrowsKeepTheView();
    void aLastLineThatGrowsIsReadAgain();
    void addRowsTakesAtMostCountOffsets();
    void aRowLimitKeepsTheLastLines_data();
    void aRowLimitKeepsTheLastLines();
    void aViewKeepsItsRowsWhileTheLimitPushesRowsOut();
    void fileThatCannotBeOpenedLeavesTheTableEmpty();
    void showingAnotherFileFromAProgressSlotWins();
    void deletingTheModelFromAProgressSlotIsSafe();
    void rowsAddedWhileIndexingAreKeptOnce();
    void indexerCountsLinesAcrossChunksAndCanBeAbandoned();
    void progressPercentRoundsHalfAwayFromZero();
    void lineReaderBoundsLongLines();
    void skipToRowChecksTheRow();
    void indexCostsLessThanEightBytesALine();
    void modelTesterStaysCleanThroughChanges();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Reads the display text of a cell; an index outside the table gives an invalid value and so
    // an empty string.
    QString cell(const MainATModel& model, int row, int column) const
    {
        return model.data(model.index(row, column)).toString();
    }

    QTemporaryDir m_dir;
};

void TestTraceTable::fileShapes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("numbers");  // column 1 of each row
    QTest::addColumn<QStringList>("fcs");      // column 21 of each row

    // Each expected row has the line's number in column 1 and "FCS" followed by that number in
    // column 21.
    const QByteArray a = traceLine(1, 100), b = traceLine(2, 200), c = traceLine(3, 300);
    QTest::newRow("empty") << QByteArray() << QStringList() << QStringList();
    QTest::newRow("one line") << a + "\n" << QStringList{"1"} << QStringList{"FCS1"};
    QTest::newRow("no final line feed") << a + "\n" + b << QStringList{"1", "2"} << QStringList{"FCS1", "FCS2"};
    QTest::newRow("CRLF") << a + "\r\n" + b + "\r\n" << QStringList{"1", "2"} << QStringList{"FCS1", "FCS2"};
    // Empty lines still count as rows, with blank cells.
    QTest::newRow("empty lines") << QByteArray("\n\n") << QStringList{"", ""} << QStringList{"", ""};
    // A line with only two fields fills what it has: "y" lands in column 1 and column 21 stays
    // blank.
    QTest::newRow("short line") << QByteArray("x\ty\n") + c + "\n" << QStringList{"y", "3"}
                                << QStringList{"", "FCS3"};

    QByteArray many;
    QStringList numbers, fcs;
    // 40 lines span several strides, so rows are reached from more than one checkpoint.
    for (int i = 1; i <= 40; ++i) {
        many += traceLine(i, 1000 + i) + "\n";
        numbers << QString::number(i);
        fcs << QStringLiteral("FCS%1").arg(i);
    }
    QTest::newRow("several strides") << many << numbers << fcs;

    // Longer than the read bound: the rows around it stay right.
    const QByteArray longLine =
        traceLine(2, 200, QStringLiteral("RP_DAT"), {{13, QString(3 * TraceLineReader::kLineBound, QLatin1Char('d'))}});
    QTest::newRow("line longer than the read bound")
        << a + "\n" + longLine + "\n" + c + "\n" << QStringList{"1", "2", "3"} << QStringList{"FCS1", "", "FCS3"};
}

void TestTraceTable::fileShapes()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, fcs);
    QVERIFY(writeFile(path("t.vtrc"), content));
    MainATModel model;
    model.setFilePath(path("t.vtrc"));
    // Every shape gives one row per line, including a final line without a line feed.
    QCOMPARE(model.rowCount(), numbers.size());
    // Read backwards and forwards so that cached and fresh strides are both used.
    for (int row = numbers.size() - 1; row >= 0; --row)
        QCOMPARE(cell(model, row, 1), numbers.at(row));
    for (int row = 0; row < numbers.size(); ++row)
        QCOMPARE(cell(model, row, 21), fcs.at(row));
}

void TestTraceTable::emptyFileReportsDoneOnceAndHasNoAnchor()
{
    QVERIFY(writeFile(path("empty.vtrc"), QByteArray()));
    MainATModel model;
    QSignalSpy progress(&model, &MainATModel::generateProgress);
    model.setFilePath(path("empty.vtrc"));
    // Even an empty file reports 100 exactly once, so a listener waiting for the end of indexing
    // hears it.
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0).at(0).toInt(), 100);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.anchorTick(), quint64(0));
    // 4 is the unknown speed that each newly opened file starts with.
    QCOMPARE(model.orvigilSpeed(), quint8(4));
}

void TestTraceTable::firstRowIsTheAnchor()
{
    QVERIFY(writeFile(path("t.vtrc"), traceLine(1, 5000) + "\n" + traceLine(2, 6000) + "\n"));
    MainATModel model;
    // A speed set before a file is opened does not survive setFilePath.
    model.setOrvigilSpeed(2);
    model.setFilePath(path("t.vtrc"));
    QCOMPARE(model.orvigilSpeed(), quint8(4));  // every file starts with an unknown speed
    model.setOrvigilSpeed(1);
    QCOMPARE(model.anchorTick(), quint64(5000));
    // Column 0 holds the anchor check as text: only the first row is the anchor.
    QCOMPARE(cell(model, 0, 0), QStringLiteral("true"));
    QCOMPARE(cell(model, 1, 0), QStringLiteral("false"));
    QCOMPARE(cell(model, 0, 3), QStringLiteral("0"));
    QCOMPARE(cell(model, 0, 2), QStringLiteral("  00:00:00.000 000 s"));
    // Row 2's tick difference is 6000 − 5000 = 1000.
    QCOMPARE(cell(model, 1, 3), QStringLiteral("1000"));
}

void TestTraceTable::relativeColumnsAgainstTheAnchor()
{
    const quint64 anchor = 10000000;
    // Row 2 lies 1500 ticks before the anchor, row 3 lies 90061000001 after it, row 4 has tick 0
    // and the fifth line's tick field is not a number.
    QVERIFY(writeFile(path("t.vtrc"), traceLine(1, anchor) + "\n" + traceLine(2, anchor - 1500) + "\n" +
                                          traceLine(3, anchor + 90061000001ull) + "\n" + traceLine(4, 0) + "\n" +
                                          "\t5\t\t\t\tnot a number\n"));
    MainATModel model;
    model.setFilePath(path("t.vtrc"));
    model.setOrvigilSpeed(3);
    QCOMPARE(cell(model, 1, 3), QStringLiteral("-1500"));
    // At speed 3 a difference of 1500 shows as 0.001 500 s, so one tick reads as one microsecond.
    QCOMPARE(cell(model, 1, 2), QStringLiteral("- 00:00:00.001 500 s"));
    QCOMPARE(cell(model, 2, 3), QStringLiteral("90061000001"));
    // 90061000001 µs is 86400 s for one day, plus 3661 s (01:01:01), plus 1 µs.
    QCOMPARE(cell(model, 2, 2), QStringLiteral("+ [1 days] 01:01:01.000 001 s"));
    // A tick that is not a number counts as 0.
    QCOMPARE(cell(model, 3, 3), QStringLiteral("-10000000"));
    // The fifth line, whose tick counts as 0, therefore shows the same difference as row 4.
    QCOMPARE(cell(model, 4, 3), QStringLiteral("-10000000"));
}

void TestTraceTable::relativeDateText_data()
{
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<QString>("text");
    // Zero gets two spaces where the sign goes, so every text keeps the same width.
    QTest::newRow("zero") << qint64(0) << "  00:00:00.000 000 s";
    QTest::newRow("one microsecond") << qint64(1) << "+ 00:00:00.000 001 s";
    QTest::newRow("just under a day") << qint64(86399999999) << "+ 23:59:59.999 999 s";
    // Days appear in brackets only from one full day up.
    QTest::newRow("one day") << qint64(86400000000) << "+ [1 days] 00:00:00.000 000 s";
    QTest::newRow("minus 3 days 2 h") << -qint64(3 * 86400000000ll + 7200000000ll) << "- [3 days] 02:00:00.000 000 s";
    // 2^63 us = 106751991 days and 14454775808 us (4 h 0 min 54.775808 s).
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min()
                                   << "- [106751991 days] 04:00:54.775 808 s";
    // The most positive value is one microsecond less than the magnitude of the most negative, so
    // the two texts differ only in sign and last digit.
    QTest::newRow("most positive") << std::numeric_limits<qint64>::max()
                                   << "+ [106751991 days] 04:00:54.775 807 s";
}

void TestTraceTable::relativeDateText()
{
    QFETCH(qint64, microseconds);
    QFETCH(QString, text);
    QCOMPARE(MainATModel::relativeDateText(microseconds), text);
}

void TestTraceTable::unknownSpeedShowsTheStoredRelativeDate()
{
    QVERIFY(writeFile(path("t.vtrc"), traceLine(1, 10, "ID_DAT", {{2, "stored"}}) + "\n" + traceLine(2, 20) + "\n"));
    MainATModel model;
    model.setFilePath(path("t.vtrc"));
    // With no speed known, column 2 shows the text stored in the line itself, and a line without
    // one shows blank.
    QCOMPARE(cell(model, 0, 2), QStringLiteral("stored"));
    QCOMPARE(cell(model, 1, 2), QString());
    model.setOrvigilSpeed(0);
    // Once a speed is set, the date is worked out from the ticks instead: 20 − 10 = 10 µs.
    QCOMPARE(cell(model, 1, 2), QStringLiteral("+ 00:00:00.000 010 s"));
}

void TestTraceTable::tickingARowMovesTheAnchor()
{
    QVERIFY(writeFile(path("t.vtrc"), traceLine(1, 100) + "\n" + traceLine(2, 250) + "\n" + traceLine(3, 250) +
                                          "\n" + traceLine(4, 400) + "\n"));
    MainATModel model;
    model.setFilePath(path("t.vtrc"));
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    // Ticking row 1 moves the anchor to its tick, 250, yet setData returns false; the change
    // reaches views as one layoutChanged.
    QVERIFY(!model.setData(model.index(1, 0), true));
    QCOMPARE(model.anchorTick(), quint64(250));
    QCOMPARE(layout.count(), 1);
    const QStringList anchors{cell(model, 0, 0), cell(model, 1, 0), cell(model, 2, 0), cell(model, 3, 0)};
    // Rows 1 and 2 share tick 250, so both show as anchors: the check compares ticks, not rows.
    QCOMPARE(anchors, (QStringList{"false", "true", "true", "false"}));
    QCOMPARE(cell(model, 0, 3), QStringLiteral("-150"));
    // 100 − 250 = −150 and 400 − 250 = 150.
    QCOMPARE(cell(model, 3, 3), QStringLiteral("150"));

    // A false value, another column or a row outside the table change nothing.
    QVERIFY(!model.setData(model.index(3, 0), false));
    QVERIFY(!model.setData(model.index(3, 5), true));
    QVERIFY(!model.setData(model.index(9, 0), true));
    QCOMPARE(model.anchorTick(), quint64(250));
    QCOMPARE(layout.count(), 1);

    // The anchor can also be set by tick directly; row 3 carries tick 400.
    model.setAbsoluteCounterAnchor(400);
    QCOMPARE(cell(model, 3, 0), QStringLiteral("true"));
}

void TestTraceTable::rolesRangesHeadersAndFlags()
{
    QVERIFY(writeFile(path("t.vtrc"), traceLine(1, 100) + "\n"));
    MainATModel model;
    model.setFilePath(path("t.vtrc"));
    QCOMPARE(model.columnCount(), 22);
    QVERIFY(!model.data(QModelIndex()).isValid());
    QVERIFY(!model.data(model.index(1, 1)).isValid());
    // Ordinary cells carry only the display role.
    QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
    QVERIFY(!model.data(model.index(0, 1), Qt::EditRole).isValid());
    QVERIFY(!model.data(model.index(0, 1), Qt::DecorationRole).isValid());

    const QVector<QVariant> headers = MainATModel::getColumnPropertyData();
    QCOMPARE(headers.size(), 22);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Anchor"));
    QCOMPARE(model.headerData(12, Qt::Horizontal).toString(), QStringLiteral("Mnemonic"));
    QCOMPARE(model.headerData(21, Qt::Horizontal).toString(), QStringLiteral("FCS"));
    // Only horizontal display headers exist.
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // Column 0 is checkable while no column is editable, so the anchor is ticked through setData
    // without an editor.
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    for (int column = 0; column < 22; ++column)
        QVERIFY(!(model.flags(model.index(0, column)) & Qt::ItemIsEditable));
    QVERIFY(!(model.flags(model.index(0, 3)) & Qt::ItemIsUserCheckable));
}

void TestTraceTable::mnemonicIconComesFromThePixmapColumn()
{
    const QString icon = QStringLiteral(":/images/images/icon_id_with_rp_52x52.png");
    // Column 17 of the second line names an image resource; column 12 shows that image as its
    // icon.
    QVERIFY(writeFile(path("t.vtrc"), traceLine(1, 100) + "\n" + traceLine(2, 200, "ID_DAT", {{17, icon}}) + "\n"));
    MainATModel model;
    model.setFilePath(path("t.vtrc"));
    QVERIFY(!model.data(model.index(0, 12), Qt::DecorationRole).isValid());
    const QVariant decoration = model.data(model.index(1, 12), Qt::DecorationRole);
    QVERIFY(decoration.canConvert<QIcon>());
    // The icon's top-left pixel must have a fixed colour, so a blank or default icon fails.
    QCOMPARE(decoration.value<QIcon>().pixmap(1, 1).toImage().pixelColor(0, 0), QColor(10, 10, 200));
    // The column naming the image has no decoration itself.
    QVERIFY(!model.data(model.index(1, 17), Qt::DecorationRole).isValid());
}

void TestTraceTable::rowsAddedWhileTheFileGrowsKeepTheView()
{
    const QString file = path("capture.vtrc");
    QVERIFY(writeFile(file, QByteArray()));
    MainATModel model;
    model.setFilePath(file);
    // The anchor is set by tick before any row exists; row 2 then shows 1100 − 1000 = 100.
    model.setAbsoluteCounterAnchor(1000);
    QList<qint64> offsets = appendLines(file, {traceLine(1, 1000) + "\n", traceLine(2, 1100) + "\n"});
    // appendLines returns the byte offset of each line it appended: 0, then the first line's
    // length plus its line feed.
    QCOMPARE(offsets, (QList<qint64>{0, traceLine(1, 1000).size() + 1}));
    model.addRows(offsets.size(), offsets);
    const QPersistentModelIndex kept(model.index(1, 1));
    QCOMPARE(cell(model, 1, 3), QStringLiteral("100"));

    // Growth must be signalled as layout changes, not insertions or resets, and a persistent index
    // on row 1 keeps its row.
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QList<QByteArray> lines;
    for (int i = 3; i <= 20; ++i)
        lines << traceLine(i, 1000 + 100 * quint64(i - 1)) + "\n";
    offsets = appendLines(file, lines);
    model.addRows(3, offsets.mid(0, 3));
    QCOMPARE(model.rowCount(), 5);
    model.addRows(offsets.size() - 3, offsets.mid(3));
    QCOMPARE(model.rowCount(), 20);
    // Two addRows calls give exactly two layoutChanged signals.
    QCOMPARE(layout.count(), 2);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(reset.count(), 0);
    QVERIFY(kept.isValid());
    QCOMPARE(kept.row(), 1);
    for (int row = 0; row < 20; ++row)
        QCOMPARE(cell(model, row, 1), QString::number(row + 1));
    QCOMPARE(cell(model, 19, 3), QStringLiteral("1900"));
}

void TestTraceTable::aLastLineThatGrowsIsReadAgain()
{
    const QString file = path("capture.vtrc");
    QVERIFY(writeFile(file, traceLine(1, 10) + "\n"));
    MainATModel model;
    model.setFilePath(file);
    // The writer has put out half a line.
    const QByteArray line = traceLine(2, 20, "RP_DAT");
    QList<qint64> offsets = appendLines(file, {line.left(8)});
    model.incRow(offsets.first());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(cell(model, 1, 8), QString());
    appendLines(file, {line.mid(8) + "\n"});
    offsets = appendLines(file, {traceLine(3, 30) + "\n"});
    // When the next line arrives, the earlier partial row is read again and now shows RP_DAT.
    model.incRow(offsets.first());
    QCOMPARE(cell(model, 1, 8), QStringLiteral("RP_DAT"));
    QCOMPARE(cell(model, 2, 1), QStringLiteral("3"));
}

void TestTraceTable::addRowsTakesAtMostCountOffsets()
{
    const QString file = path("t.vtrc");
    QVERIFY(writeFile(file, QByteArray()));
    MainATModel model;
    model.setFilePath(file);
    const QList<qint64> offsets =
        appendLines(file, {traceLine(1, 1) + "\n", traceLine(2, 2) + "\n", traceLine(3, 3) + "\n"});
    // A negative count adds nothing.
    model.addRows(-1, offsets);
    QCOMPARE(model.rowCount(), 0);
    // count caps how many offsets are taken: 2 of the 3.
    model.addRows(2, offsets);
    QCOMPARE(model.rowCount(), 2);
    // A count larger than the list takes only what the list holds.
    model.addRows(5, offsets.mid(2));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(cell(model, 2, 1), QStringLiteral("3"));
}

void TestTraceTable::aRowLimitKeepsTheLastLines_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("batches");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("firstLine");
    // Whole strides of 16 rows go: 100 lines over a limit of 32 drop 5 strides.
    QTest::newRow("one batch far over") << 32 << QList<int>{100} << 20 << 81;
    // 40 lines drop one stride (24 left); 50 drop a second one (18 left).
    QTest::newRow("batches over by a few") << 32 << QList<int>{10, 10, 10, 10, 10} << 18 << 33;
    // At exactly the limit nothing is dropped.
    QTest::newRow("exactly at the limit") << 48 << QList<int>{48} << 48 << 1;
    // A limit of 0 means no limit.
    QTest::newRow("no limit") << 0 << QList<int>{40, 40} << 80 << 1;
}

// The view on the table is told of the kept rows only: it spends memory on
// every row it knows.
void TestTraceTable::aRowLimitKeepsTheLastLines()
{
    QFETCH(int, limit);
    QFETCH(QList<int>, batches);
    QFETCH(int, rows);
    QFETCH(int, firstLine);
    const QString file = path("live.vtrc");
    QVERIFY(writeFile(file, QByteArray()));
    MainATModel model;
    QTableView view;
    view.setModel(&model);
    model.setFilePath(file);
    // The limit is set after setFilePath because opening a file clears it, as the end of this test
    // shows.
    model.setRowLimit(limit);
    int written = 0;
    for (int count : batches) {
        QList<QByteArray> lines;
        for (int i = 0; i < count; ++i, ++written)
            lines << traceLine(written + 1, 1000 + 10 * quint64(written)) + "\n";
        model.addRows(count, appendLines(file, lines));
    }
    // The second-to-last row is kept, whatever moved before it.
    const QPersistentModelIndex current(model.index(rows - 2, 1));
    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(view.verticalHeader()->count(), rows);
    QCOMPARE(cell(model, 0, 1), QString::number(firstLine));
    QCOMPARE(cell(model, rows - 1, 1), QString::number(written));
    // Column 5 holds the tick; line n carries 1000 + 10·(n − 1).
    QCOMPARE(cell(model, rows - 1, 5), QString::number(1000 + 10 * quint64(written - 1)));

    // One more stride pushes one stride out; the current row follows its line.
    QList<QByteArray> more;
    for (int i = 0; i < TraceLineIndex::kStride; ++i, ++written)
        more << traceLine(written + 1, 1000 + 10 * quint64(written)) + "\n";
    model.addRows(more.size(), appendLines(file, more));
    // One more stride drops one only when a limit is set and rows + 16 exceeds it; for exactly at
    // the limit, 48 + 16 > 48, so 16 rows go and 48 remain.
    const int pushed = limit > 0 && rows + TraceLineIndex::kStride > limit ? TraceLineIndex::kStride : 0;
    QCOMPARE(model.rowCount(), rows + TraceLineIndex::kStride - pushed);
    QCOMPARE(current.row(), rows - 2 - pushed);
    // The persistent index still points at the line it held before the stride was added.
    QCOMPARE(cell(model, current.row(), 1), QString::number(written - TraceLineIndex::kStride - 1));
    QCOMPARE(cell(model, model.rowCount() - 1, 1), QString::number(written));

    // A file opened afterwards shows every line again.
    model.setFilePath(file);
    QCOMPARE(model.rowLimit(), 0);
    QCOMPARE(model.rowCount(), written);
}

// A live table at its row limit (32) loses 16 rows at the top for every 16
// lines added: a view keeps the line at its top, one at the end stays at
// the end, and one whose top line went shows the oldest line kept.
void TestTraceTable::aViewKeepsItsRowsWhileTheLimitPushesRowsOut()
{
    const QString file = path("live.vtrc");
    QVERIFY(writeFile(file, QByteArray()));
    MainATModel model;
    model.setFilePath(file);
    model.setRowLimit(32);
    QTableView view;
    view.setModel(&model);
    new LiveTracePlace(&view, &model);
    // The viewport shows about eight rows, far fewer than the 32 kept, so scrolling has room.
    view.resize(400, 8 * view.verticalHeader()->defaultSectionSize());
    view.show();
    quint64 next = 1;
    const auto addLines = [&](int count) {
        QList<QByteArray> lines;
        for (int i = 0; i < count; ++i, ++next)
            lines << traceLine(int(next), 1000 + next) + "\n";
        const QList<qint64> offsets = appendLines(file, lines);
        model.addRows(offsets.size(), offsets);
        // Lets the view handle pending events before the next check reads its place.
        QCoreApplication::processEvents();
    };
    // The line number, column 1, of the row at the top of the viewport.
    const auto topLine = [&] { return view.indexAt(QPoint(0, 0)).siblingAtColumn(1).data().toString(); };
    addLines(32);
    view.scrollTo(model.index(20, 1), QAbstractItemView::PositionAtTop);
    QCOMPARE(topLine(), QStringLiteral("21"));
    addLines(16); // lines 1 to 16 go
    QCOMPARE(cell(model, 0, 1), QStringLiteral("17"));
    QCOMPARE(topLine(), QStringLiteral("21"));

    view.scrollTo(model.index(2, 1), QAbstractItemView::PositionAtTop);
    QCOMPARE(topLine(), QStringLiteral("19"));
    addLines(16); // lines 17 to 32 go, 19 with them
    QCOMPARE(topLine(), QStringLiteral("33"));

    view.scrollToBottom();
    addLines(16);
    QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    const QModelIndex last = view.indexAt(QPoint(0, view.viewport()->height() - 2));
    QCOMPARE(last.siblingAtColumn(1).data().toString(), QStringLiteral("80"));
}

void TestTraceTable::fileThatCannotBeOpenedLeavesTheTableEmpty()
{
    QVERIFY(writeFile(path("t.vtrc"), traceLine(1, 100) + "\n"));
    MainATModel model;
    model.setFilePath(path("t.vtrc"));
    model.setOrvigilSpeed(1);
    const QString missing = path("missing.vtrc");
    // The model logs the failure as a debug message naming the file.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^MainATModel - Couldn't open %1: .+")
                                                            .arg(QRegularExpression::escape(missing))));
    // After the failed open, rows, anchor and speed return to their empty values rather than
    // keeping the previous file's.
    model.setFilePath(missing);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.anchorTick(), quint64(0));
    QCOMPARE(model.orvigilSpeed(), quint8(4));
    QVERIFY(!model.data(model.index(0, 1)).isValid());
}

void TestTraceTable::showingAnotherFileFromAProgressSlotWins()
{
    QVERIFY(writeFile(path("a.vtrc"), traceLine(1, 100) + "\n" + traceLine(2, 200) + "\n" + traceLine(3, 300) + "\n"));
    QVERIFY(writeFile(path("b.vtrc"), traceLine(7, 7000) + "\n"));
    MainATModel model;
    bool switched = false;
    // The slot opens b.vtrc while a.vtrc's 100% report is still being delivered.
    connect(&model, &MainATModel::generateProgress, this, [&](int percent) {
        if (percent == 100 && !switched) {
            switched = true;
            model.setFilePath(path("b.vtrc"));
        }
    });
    model.setFilePath(path("a.vtrc"));
    QVERIFY(switched);
    // Once setFilePath(a) returns, the model shows b's single row and anchor; a's indexing result
    // does not overwrite them.
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.anchorTick(), quint64(7000));
    QCOMPARE(cell(model, 0, 1), QStringLiteral("7"));
}

void TestTraceTable::deletingTheModelFromAProgressSlotIsSafe()
{
    QVERIFY(writeFile(path("a.vtrc"), traceLine(1, 100) + "\n"));
    auto* model = new MainATModel;
    QPointer<MainATModel> watch(model);
    // The slot deletes the model during its first progress report; setFilePath must return without
    // touching it again, and QPointer confirms the deletion.
    connect(model, &MainATModel::generateProgress, this, [&](int) { delete model; });
    model->setFilePath(path("a.vtrc"));
    QVERIFY(watch.isNull());
}

// A capture may hand over rows while the file is still being indexed: rows
// past the indexed bytes are added once the index is done, rows inside them
// are not counted twice.
void TestTraceTable::rowsAddedWhileIndexingAreKeptOnce()
{
    const QString file = path("a.vtrc");
    QVERIFY(writeFile(file, traceLine(1, 100) + "\n" + traceLine(2, 200) + "\n"));
    MainATModel model;
    bool added = false;
    connect(&model, &MainATModel::generateProgress, this, [&](int percent) {
        if (percent != 100 || added)
            return;
        added = true;
        const QList<qint64> offsets = appendLines(file, {traceLine(3, 300) + "\n", traceLine(4, 400) + "\n"});
        // The offsets are 0, already indexed, and the two new lines; count 3 takes all three, yet
        // the model ends with 4 rows, so offset 0 is not counted twice.
        model.addRows(3, QList<qint64>{0} + offsets);
    });
    model.setFilePath(file);
    QVERIFY(added);
    QCOMPARE(model.rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(cell(model, row, 1), QString::number(row + 1));
}

void TestTraceTable::indexerCountsLinesAcrossChunksAndCanBeAbandoned()
{
    // Lines of 100 bytes over three and a half megabytes: line feeds fall on
    // both sides of every chunk boundary.
    QByteArray content;
    const QByteArray line = QByteArray(99, 'x') + "\n";
    // 36700 lines of 100 bytes make 3670000 bytes, about 3.5 MiB, followed by a 4-byte tail with
    // no line feed.
    const int lines = 36700;
    for (int i = 0; i < lines; ++i)
        content += line;
    content += "tail";
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));

    TraceLineIndex index;
    QList<int> percents;
    const auto record = [&](int percent) {
        percents << percent;
        return true;
    };
    QCOMPARE(TraceFileIndexer::index(buffer, content.size(), index, record, -1), TraceFileIndexer::Result::Done);
    // The unterminated tail counts as a line, giving lines + 1.
    QCOMPARE(index.lineCount(), lines + 1);
    // With 100-byte lines a checkpoint row r starts at byte r·100; row 17's checkpoint is row 16,
    // at byte 1600.
    QCOMPARE(index.checkpointOffset(lines), qint64(TraceLineIndex::checkpointRow(lines)) * 100);
    QCOMPARE(index.checkpointOffset(17), qint64(16) * 100);
    QCOMPARE(percents.size(), 4);  // one report a chunk
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));

    int calls = 0;
    // The callback returns false on its second call, which abandons the indexing; it is not called
    // again after that.
    const auto giveUp = [&](int) { return ++calls < 2; };
    QCOMPARE(TraceFileIndexer::index(buffer, content.size(), index, giveUp, -1), TraceFileIndexer::Result::Abandoned);
    QCOMPARE(calls, 2);
}

void TestTraceTable::progressPercentRoundsHalfAwayFromZero()
{
    QCOMPARE(TraceFileIndexer::percent(0, 1000), 0);
    QCOMPARE(TraceFileIndexer::percent(5, 1000), 1);    // 0.5 rounds up
    QCOMPARE(TraceFileIndexer::percent(4, 1000), 0);
    // 99.5% rounds up to 100.
    QCOMPARE(TraceFileIndexer::percent(995, 1000), 100);
    // 33.3% rounds down to 33.
    QCOMPARE(TraceFileIndexer::percent(1, 3), 33);
    // An empty total counts as complete instead of being divided by.
    QCOMPARE(TraceFileIndexer::percent(0, 0), 100);
}

void TestTraceTable::lineReaderBoundsLongLines()
{
    QByteArray content = "short\r\n" + QByteArray(100000, 'y') + "\nlast";
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // Reads up to 5 lines from offset 0, each capped at 1000 bytes; only 3 exist.
    const QVector<TraceLineReader::Line> lines = TraceLineReader::readLines(buffer, 0, 5, 1000);
    QCOMPARE(lines.size(), 3);
    // The CR of a CRLF ending is dropped.
    QCOMPARE(lines.at(0).text, QByteArray("short"));
    QVERIFY(lines.at(0).complete);
    // The 100000-byte line is cut to 1000 bytes but is still complete, since its line feed was
    // found.
    QCOMPARE(lines.at(1).text, QByteArray(1000, 'y'));
    QVERIFY(lines.at(1).complete);
    QCOMPARE(lines.at(2).text, QByteArray("last"));
    // The last line has no line feed and is marked incomplete.
    QVERIFY(!lines.at(2).complete);
    // Skipping two lines passes the 7 bytes of "short\r\n" and the whole long line with its line
    // feed, 100001 bytes, even though reads of it are bounded.
    QCOMPARE(TraceLineReader::lineStartAfter(buffer, 0, 2), qint64(7 + 100001));
    // Skipping three lines runs past the unterminated last one, so no start exists and the result
    // is −1.
    QCOMPARE(TraceLineReader::lineStartAfter(buffer, 0, 3), qint64(-1));
    // An offset past the end of the data gives no lines.
    QCOMPARE(TraceLineReader::readLines(buffer, content.size() + 5, 1).size(), 0);
}

void TestTraceTable::skipToRowChecksTheRow()
{
    QVERIFY(writeFile(path("t.vtrc"), traceLine(1, 1) + "\n" + traceLine(2, 2) + "\n"));
    MainATModel model;
    // Without a file even row 0 is refused.
    QVERIFY(!model.skipToRow(0));
    model.setFilePath(path("t.vtrc"));
    QVERIFY(model.skipToRow(0));
    QVERIFY(model.skipToRow(1));
    // Valid rows are 0 to rowCount − 1.
    QVERIFY(!model.skipToRow(2));
    QVERIFY(!model.skipToRow(-1));
}

void TestTraceTable::indexCostsLessThanEightBytesALine()
{
    QByteArray content;
    for (int i = 0; i < 10000; ++i)
        content += traceLine(i, quint64(i)) + "\n";
    QVERIFY(writeFile(path("t.vtrc"), content));
    MainATModel model;
    model.setFilePath(path("t.vtrc"));
    QCOMPARE(model.rowCount(), 10000);
    // 10000 bytes for 10000 rows allows one byte a row, tighter than the test name; the message
    // prints the real figure when it fails.
    QVERIFY2(model.indexMemoryBytes() <= 10000, qPrintable(QString::number(model.indexMemoryBytes())));
    QCOMPARE(cell(model, 9999, 1), QStringLiteral("9999"));
    // Row r carries number r and tick r here, so row 4321 is read from a checkpoint in the middle
    // of the file.
    QCOMPARE(cell(model, 4321, 5), QStringLiteral("4321"));
}

void TestTraceTable::modelTesterStaysCleanThroughChanges()
{
    QVERIFY(writeFile(path("a.vtrc"), traceLine(1, 100) + "\n" + traceLine(2, 200) + "\n"));
    QVERIFY(writeFile(path("b.vtrc"), QByteArray()));
    MainATModel model;
    // The tester checks the model after each signal it emits and reports through QtTest, so any
    // inconsistency during the calls below fails this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setFilePath(path("a.vtrc"));
    model.setData(model.index(1, 0), true);
    model.setFilePath(path("b.vtrc"));
    const QList<qint64> offsets = appendLines(path("b.vtrc"), {traceLine(1, 5) + "\n", traceLine(2, 6) + "\n"});
    model.addRows(2, offsets);
    // incRow is given the last offset, which addRows has already taken.
    model.incRow(offsets.last());
    model.setFilePath(path("a.vtrc"));
}

QTEST_MAIN(TestTraceTable)
#include "tst_tracetable.moc"

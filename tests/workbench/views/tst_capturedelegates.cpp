/*
 * Tests the trace table's delegate and the displayed-columns model and delegate in real, shown
 * views. Each trace test writes a four-row trace file into a temporary folder and loads it into a
 * MainATModel. It then shows the model in a table with 60-pixel columns and checks painted cell
 * colours, mouse and key handling of the anchor in column 0, and the anchor's check-box editor.
 * Data-driven rows check the names, headers and flags that DisplayedColModel gives for a table
 * name and column range. The last test ticks a row through DisplayedColDelegate while a model
 * tester watches.
 */
#include "displayedcoldelegate.h"
#include "displayedcolmodel.h"
#include "mainatdelegate.h"
#include "mainatmodel.h"
#include "maindtmodel.h"
#include "viewsfixture.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// The trace table's delegate and the displayed-columns list, in real views.
class TestCaptureDelegates : public QObject
{
    Q_OBJECT

private slots:
    // show() writes its trace file into this folder, so the folder must exist before any test
    // runs.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void rowsAreFilledWithTheirFrameTypeColour();
    void clickOnTheAnchorBoxMovesTheAnchor();
    void clickBesideTheAnchorBoxDoesNothing();
    void spaceOnTheAnchorCellMovesTheAnchor();
    void anchorEditorIsACentredCheckBox();
    void displayedColumnsDescribeTheNamedTable_data();
    void displayedColumnsDescribeTheNamedTable();
    void displayedColumnsAreTickedThroughTheDelegate();

private:
    struct TraceView
    {
        MainATModel model;
        FakeTraceHost host;
        // The host is declared before the delegate, so it is built first and destroyed after the
        // delegate that holds its address.
        MainATDelegate delegate{nullptr, &host};
        // The view is declared last, so it is destroyed first, before the delegate and model it
        // still uses.
        QTableView view;
    };
    void show(TraceView& trace);

    QTemporaryDir m_dir;
};

void TestCaptureDelegates::show(TraceView& trace)
{
    const QString file = m_dir.filePath("t.vtrc");
    // Row r carries tick 100 * (r + 1). Rows 1 and 3 share the RP_DAT type, and row 2 has ERROR.
    QVERIFY(writeFile(file, traceLine(1, 100, "ID_DAT") + "\n" + traceLine(2, 200, "RP_DAT") + "\n" +
                                traceLine(3, 300, "ERROR") + "\n" + traceLine(4, 400, "RP_DAT") + "\n"));
    trace.model.setFilePath(file);
    trace.view.setModel(&trace.model);
    trace.view.setItemDelegate(&trace.delegate);
    trace.view.resize(900, 300);
    // Fixed widths make each cell's visualRect predictable for the pixel and click checks.
    for (int column = 0; column < trace.model.columnCount(); ++column)
        trace.view.setColumnWidth(column, 60);
    trace.view.show();
    // Grabs and clicks only hit painted geometry once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&trace.view));
}

void TestCaptureDelegates::rowsAreFilledWithTheirFrameTypeColour()
{
    TraceView trace;
    show(trace);
    const QImage image = trace.view.viewport()->grab().toImage();
    // Samples one pixel in from the cell's top-left corner, clear of its edge, so the colour read
    // is the cell's fill.
    const auto corner = [&](int row, int column) {
        return image.pixelColor(trace.view.visualRect(trace.model.index(row, column)).topLeft() + QPoint(1, 1));
    };
    QCOMPARE(corner(0, 5), QColor(20, 120, 220));
    QCOMPARE(corner(1, 5), QColor(230, 160, 20));
    // Rows 1 and 3 share a frame type, so different columns of those rows still show the same
    // fill.
    QCOMPARE(corner(3, 9), QColor(230, 160, 20));
    QCOMPARE(corner(1, 0), QColor(230, 160, 20));  // the anchor column too
    // A type without a colour gets the host's default, blended over the view.
    QVERIFY(corner(2, 5) != QColor(Qt::white));
    QVERIFY(corner(2, 5) != corner(1, 5));
}

void TestCaptureDelegates::clickOnTheAnchorBoxMovesTheAnchor()
{
    TraceView trace;
    show(trace);
    const QRect cell = trace.view.visualRect(trace.model.index(2, 0));
    // The click at the cell's centre lands on the box in row 2 and moves the anchor to that row's
    // tick, 300. Only that row then reads "true", and row 0 turns "false".
    QTest::mouseClick(trace.view.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(trace.model.anchorTick(), quint64(300));
    QCOMPARE(trace.model.index(2, 0).data().toString(), QStringLiteral("true"));
    QCOMPARE(trace.model.index(0, 0).data().toString(), QStringLiteral("false"));
}

void TestCaptureDelegates::clickBesideTheAnchorBoxDoesNothing()
{
    TraceView trace;
    show(trace);
    const QRect cell = trace.view.visualRect(trace.model.index(2, 0));
    // This point is 2 pixels in from the left edge at mid height, outside the centred box. The
    // anchor stays at 100, row 0's tick, which is where it starts.
    QTest::mouseClick(trace.view.viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(2, cell.height() / 2));
    QCOMPARE(trace.model.anchorTick(), quint64(100));
    // Other columns are not boxes.
    const QRect other = trace.view.visualRect(trace.model.index(2, 4));
    QTest::mouseClick(trace.view.viewport(), Qt::LeftButton, {}, other.center());
    QCOMPARE(trace.model.anchorTick(), quint64(100));
}

void TestCaptureDelegates::spaceOnTheAnchorCellMovesTheAnchor()
{
    TraceView trace;
    show(trace);
    trace.view.setCurrentIndex(trace.model.index(3, 0));
    // A key other than Space must leave the anchor where it is.
    QTest::keyClick(&trace.view, Qt::Key_A);
    QCOMPARE(trace.model.anchorTick(), quint64(100));
    QTest::keyClick(&trace.view, Qt::Key_Space);
    QCOMPARE(trace.model.anchorTick(), quint64(400));
    QCOMPARE(trace.model.index(3, 0).data().toString(), QStringLiteral("true"));
}

void TestCaptureDelegates::anchorEditorIsACentredCheckBox()
{
    TraceView trace;
    show(trace);
    QStyleOptionViewItem option;
    // A 61 by 31 rect has its centre at (30, 15). The one-pixel tolerance below allows for
    // rounding when the box is centred.
    option.rect = QRect(0, 0, 61, 31);
    const QModelIndex anchor = trace.model.index(0, 0);
    QWidget parent;
    QWidget* editor = trace.delegate.createEditor(&parent, option, anchor);
    auto* box = qobject_cast<QCheckBox*>(editor);
    QVERIFY(box);
    // A new box starts unticked and only shows the anchor state of row 0 once setEditorData loads
    // it.
    QVERIFY(!box->isChecked());
    trace.delegate.setEditorData(editor, anchor);
    QVERIFY(box->isChecked());
    trace.delegate.updateEditorGeometry(editor, option, anchor);
    const QPoint centre = editor->geometry().center();
    QVERIFY(qAbs(centre.x() - 30) <= 1 && qAbs(centre.y() - 15) <= 1);
    // Ticking the box in an editor moves the anchor as a click does.
    trace.delegate.setModelData(editor, &trace.model, trace.model.index(1, 0));
    QCOMPARE(trace.model.anchorTick(), quint64(200));
}

void TestCaptureDelegates::displayedColumnsDescribeTheNamedTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("end");
    QTest::addColumn<QStringList>("names");
    // The header names of the trace table and of the design, as their
    // tables name them.
    QTest::newRow("trace 2 to 5") << "MainATModel" << 2 << 5
                                  << QStringList{"Relative Date", "Relative Date Tick", "Absolute Date"};
    QTest::newRow("trace 20 on") << "MainATModel" << 20 << 30 << QStringList{"Refresh Status", "FCS"};
    QTest::newRow("trailing blank is the design") << "MainATModel " << 0 << 2 << QStringList{"Object", "Class"};
    QTest::newRow("design tail") << "MainDTModel" << 106 << 200
                                 << QStringList{"Device Temperature", "FIP Device"};
    // When first equals end the range is empty, so the model has no rows.
    QTest::newRow("empty range") << "MainATModel" << 5 << 5 << QStringList{};
}

void TestCaptureDelegates::displayedColumnsDescribeTheNamedTable()
{
    QFETCH(QString, table);
    QFETCH(int, first);
    QFETCH(int, end);
    QFETCH(QStringList, names);
    DisplayedColModel model(table, first, end, names.size(), 2);
    QCOMPARE(model.rowCount(), names.size());
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Visible"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Class"));
    for (int row = 0; row < names.size(); ++row) {
        QCOMPARE(model.index(row, 1).data().toString(), names.at(row));
        // Every row starts unticked, and the model reads it as the text "false".
        QCOMPARE(model.index(row, 0).data().toString(), QStringLiteral("false"));
        // Only the Visible column can be edited; the name column can be selected but not edited.
        QVERIFY(model.flags(model.index(row, 0)) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(model.index(row, 1)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(row, 1)) & Qt::ItemIsSelectable);
    }
}

void TestCaptureDelegates::displayedColumnsAreTickedThroughTheDelegate()
{
    DisplayedColModel model(QStringLiteral("MainATModel"), 0, 22, 22, 2);
    // The tester checks the model's consistency through the edit below and reports any breach as a
    // QtTest failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    DisplayedColDelegate delegate;
    QTableView view;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QModelIndex visible = model.index(3, 0);
    QStyleOptionViewItem option;
    option.rect = view.visualRect(visible);
    // The editor is made on the viewport with the cell's rect, as the view would make it.
    QWidget* editor = delegate.createEditor(view.viewport(), option, visible);
    auto* box = qobject_cast<QCheckBox*>(editor);
    QVERIFY(box);
    QVERIFY(box->autoFillBackground());
    delegate.setEditorData(editor, visible);
    QVERIFY(!box->isChecked());  // "false" reads as 0
    box->setChecked(true);
    delegate.setModelData(editor, &model, visible);
    // After the write the value reads as a bool true, no longer as the text "false".
    QCOMPARE(model.data(visible), QVariant(true));
    delegate.setEditorData(editor, visible);
    QVERIFY(box->isChecked());
    delegate.updateEditorGeometry(editor, option, visible);
    // The box is centred horizontally in the cell, within one pixel.
    QVERIFY(qAbs(editor->geometry().center().x() - option.rect.center().x()) <= 1);
    delete editor;

    // The name column is edited the base way.
    QWidget* nameEditor = delegate.createEditor(view.viewport(), option, model.index(3, 1));
    // Column 1 falls back to the base delegate's editor, so no check box is made.
    QVERIFY(!qobject_cast<QCheckBox*>(nameEditor));
    delete nameEditor;
    view.viewport()->grab();  // paints both columns
}

QTEST_MAIN(TestCaptureDelegates)
#include "tst_capturedelegates.moc"

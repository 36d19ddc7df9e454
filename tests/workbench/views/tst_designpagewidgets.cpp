// The drop area of the empty design page, the pasting hex grid, the hex cell
// editor and the tree delegate without focus frame.
#include "basictreedelegate.h"
#include "designdropareawidget.h"
#include "hexatabdelegate.h"
#include "tablewidgetwithpaste.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QUrl>
#include <QValidator>

#include <memory>

namespace {

// Mime data carrying the given URLs as "text/uri-list", or plain text when
// `urls` is empty.
std::unique_ptr<QMimeData> dragData(const QStringList &urls)
{
    auto data = std::make_unique<QMimeData>();
    if (urls.isEmpty()) {
        // The text is a project file path, yet the rows with no URLs expect a refusal, so a drag
        // is judged only by its URL list and never by its plain text.
        data->setText(QStringLiteral("/home/u/net.tovren"));
        return data;
    }
    QList<QUrl> list;
    for (const QString &url : urls)
        list << QUrl(url);
    data->setUrls(list);
    return data;
}

// A 16 x 16 grid whose cell (r, c) holds "r.c", every item editable.
void fillGrid(QTableWidget &grid)
{
    // The grid is 16 by 16, which fixes the arithmetic used elsewhere: the flat index row * 16 +
    // column, the mid(12, 4) slice for the first row's last four cells, and the blocks cut off at
    // column 15 or row 15.
    grid.setRowCount(16);
    grid.setColumnCount(16);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            grid.setItem(r, c, new QTableWidgetItem(QStringLiteral("%1.%2").arg(r).arg(c)));
}

QStringList gridTexts(const QTableWidget &grid)
{
    QStringList texts;
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            texts << (grid.item(r, c) ? grid.item(r, c)->text() : QStringLiteral("<none>"));
    return texts;
}

// The drop area with its drop handler in reach: a drop event sent through
// the application needs a drag in progress.
class DropArea : public DesignDropAreaWidget
{
public:
    DropArea() : DesignDropAreaWidget(nullptr) {}
    using DesignDropAreaWidget::dropEvent;
};

// Dereferences the item without a check, so it is used only on cells known to hold one; the
// removed cell in the paste test is checked with item() instead.
QString cellText(const QTableWidget &grid, int r, int c) { return grid.item(r, c)->text(); }

}  // namespace

// Each test builds its own widget, but the clipboard is shared by the whole application, so every
// test that reads it first sets it or overwrites it through copy().
class TestDesignPageWidgets : public QObject
{
    Q_OBJECT

private slots:
    void dragIsAcceptedForProjectFilesOnly_data();
    void dragIsAcceptedForProjectFilesOnly();
    void dropReportsTheFirstProjectFile_data();
    void dropReportsTheFirstProjectFile();

    void copyJoinsSelectedCellsByRowAndColumn_data();
    void copyJoinsSelectedCellsByRowAndColumn();
    void copyWithoutSelectionLeavesTheClipboard();
    void copyAndPasteKeysReachTheGrid();
    void pastePlacesTheBlockFromTheCurrentCell_data();
    void pastePlacesTheBlockFromTheCurrentCell();
    void pasteWithoutCurrentItemChangesNothing();
    void pasteSkipsItemsThatCannotBeEdited();
    void pasteIsValidatedLikeTypedText_data();
    void pasteIsValidatedLikeTypedText();
    void pasteTakesWindowsLinesAndNamesTheRefusedCell();

    void hexEditorTakesTwoHexDigits_data();
    void hexEditorTakesTwoHexDigits();
    void hexEditorTypingStopsAtTwoDigits();

    void treeDelegatePaintsNoFocusFrame();
};

void TestDesignPageWidgets::dragIsAcceptedForProjectFilesOnly_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("accepted");
    // Only an exact, case-sensitive "tovren" suffix on a local file is taken: upper case, a
    // further ".bak" suffix and an http URL are all refused.
    QTest::newRow("project file") << QStringList{"file:///home/u/net.tovren"} << true;
    QTest::newRow("upper-case suffix") << QStringList{"file:///home/u/net.TOVREN"} << false;
    QTest::newRow("backup of a project") << QStringList{"file:///home/u/net.tovren.bak"} << false;
    QTest::newRow("no suffix") << QStringList{"file:///home/u/tovren"} << false;
    // One matching URL anywhere in the list is enough for the whole drag to be accepted.
    QTest::newRow("second of two files") << QStringList{"file:///home/u/a.txt", "file:///home/u/net.tovren"}
                                         << true;
    QTest::newRow("plain text") << QStringList{} << false;
    QTest::newRow("remote file") << QStringList{"http://example.com/net.tovren"} << false;
}

void TestDesignPageWidgets::dragIsAcceptedForProjectFilesOnly()
{
    QFETCH(QStringList, urls);
    QFETCH(bool, accepted);
    DesignDropAreaWidget area(nullptr);
    QVERIFY(area.acceptDrops());
    const auto data = dragData(urls);
    // Both copy and move are offered; the check at the end requires the widget to pick copy.
    QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&area, &event);
    QCOMPARE(event.isAccepted(), accepted);
    if (accepted)
        QCOMPARE(event.dropAction(), Qt::CopyAction);
}

void TestDesignPageWidgets::dropReportsTheFirstProjectFile_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("reported");
    QTest::newRow("one project") << QStringList{"file:///home/u/net.tovren"} << QStringList{"/home/u/net.tovren"};
    QTest::newRow("second of two files") << QStringList{"file:///home/u/a.txt", "file:///home/u/net.tovren"}
                                         << QStringList{"/home/u/net.tovren"};
    // The first project file in list order is reported, not the first by name, and at most one
    // path is reported per drop.
    QTest::newRow("first of two projects")
        << QStringList{"file:///home/u/b.tovren", "file:///home/u/a.tovren"} << QStringList{"/home/u/b.tovren"};
    // The reported path is the decoded local path, so %20 becomes a space and %23 becomes '#'.
    QTest::newRow("decoded path") << QStringList{"file:///home/u/my%20net%2325.tovren"}
                                  << QStringList{"/home/u/my net#25.tovren"};
    QTest::newRow("no project") << QStringList{"file:///home/u/a.txt"} << QStringList{};
    QTest::newRow("plain text") << QStringList{} << QStringList{};
}

void TestDesignPageWidgets::dropReportsTheFirstProjectFile()
{
    QFETCH(QStringList, urls);
    QFETCH(QStringList, reported);
    DropArea area;
    QSignalSpy spy(&area, &DesignDropAreaWidget::tovrenFileDropped);
    const auto data = dragData(urls);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    area.dropEvent(&event);
    QStringList paths;
    for (const QList<QVariant> &call : spy)
        paths << call.at(0).toString();
    QCOMPARE(paths, reported);
    // The event counts as accepted even in the rows that report nothing, so an unusable drop is
    // still consumed.
    QVERIFY(event.isAccepted());
}

void TestDesignPageWidgets::copyJoinsSelectedCellsByRowAndColumn_data()
{
    QTest::addColumn<QVector<QPoint>>("cells");  // (column, row), selected in this order
    QTest::addColumn<QString>("text");
    // Cells come out in row order, then column order, whatever the selection order. Columns are
    // joined by a tab and rows by a line feed. Gaps are not padded: in "with holes", (0,0) and
    // (2,0) give "0.0\t0.2", and row 3 follows on the next line with no blank lines for rows 1 and
    // 2.
    QTest::newRow("two rows") << QVector<QPoint>{{0, 0}, {1, 0}, {0, 1}} << QStringLiteral("0.0\t0.1\n1.0");
    QTest::newRow("selected out of order") << QVector<QPoint>{{0, 1}, {1, 0}, {0, 0}}
                                           << QStringLiteral("0.0\t0.1\n1.0");
    QTest::newRow("with holes") << QVector<QPoint>{{0, 0}, {2, 0}, {5, 3}} << QStringLiteral("0.0\t0.2\n3.5");
    QTest::newRow("one cell") << QVector<QPoint>{{15, 15}} << QStringLiteral("15.15");
}

void TestDesignPageWidgets::copyJoinsSelectedCellsByRowAndColumn()
{
    QFETCH(QVector<QPoint>, cells);
    QFETCH(QString, text);
    TableWidgetWithPaste grid(nullptr);
    fillGrid(grid);
    for (const QPoint &cell : cells)
        grid.selectionModel()->select(grid.model()->index(cell.y(), cell.x()), QItemSelectionModel::Select);
    grid.copy();
    QCOMPARE(QApplication::clipboard()->text(), text);
}

void TestDesignPageWidgets::copyWithoutSelectionLeavesTheClipboard()
{
    TableWidgetWithPaste grid(nullptr);
    fillGrid(grid);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    grid.copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestDesignPageWidgets::copyAndPasteKeysReachTheGrid()
{
    TableWidgetWithPaste grid(nullptr);
    fillGrid(grid);
    // Setting the current cell also selects it, so the copy shortcut copies just "2.3".
    grid.setCurrentCell(2, 3);
    QTest::keySequence(&grid, QKeySequence(QKeySequence::Copy));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("2.3"));

    QApplication::clipboard()->setText(QStringLiteral("AB"));
    grid.setCurrentCell(4, 4);
    // With the current cell at (4, 4), a one-cell clipboard replaces only that cell's text.
    QTest::keySequence(&grid, QKeySequence(QKeySequence::Paste));
    QCOMPARE(cellText(grid, 4, 4), QStringLiteral("AB"));
}

void TestDesignPageWidgets::pastePlacesTheBlockFromTheCurrentCell_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QPoint>("current");  // (column, row)
    // Changed cells as (column, row) -> text; all others keep their text.
    QTest::addColumn<QVector<QPoint>>("changedCells");
    QTest::addColumn<QStringList>("changedTexts");
    // A 2 x 3 block pasted at column 14, row 15 keeps only what fits: row 15, columns 14 and 15
    // get "a" and "b". Nothing wraps and no rows or columns are added.
    QTest::newRow("block at the corner")
        << QStringLiteral("a\tb\tc\nd\te\tf") << QPoint(14, 15) << QVector<QPoint>{{14, 15}, {15, 15}}
        << QStringList{"a", "b"};
    QTest::newRow("block inside")
        << QStringLiteral("a\tb\nc\td") << QPoint(1, 2) << QVector<QPoint>{{1, 2}, {2, 2}, {1, 3}, {2, 3}}
        << QStringList{"a", "b", "c", "d"};
    // A trailing tab adds no empty cell and trailing line feeds add no rows, so only a, b and c
    // are written.
    QTest::newRow("trailing line feed and tab")
        << QStringLiteral("a\tb\t\nc\n\n") << QPoint(0, 0) << QVector<QPoint>{{0, 0}, {1, 0}, {0, 1}}
        << QStringList{"a", "b", "c"};
    // An empty cell inside a line is written as "", so (0,0) is cleared. The empty middle line
    // writes nothing, leaving (0,1) as "1.0", yet it still moves "b" down to row 2.
    QTest::newRow("empty cells inside are written")
        << QStringLiteral("\ta\n\nb") << QPoint(0, 0) << QVector<QPoint>{{0, 0}, {1, 0}, {0, 2}}
        << QStringList{"", "a", "b"};
    QTest::newRow("empty clipboard") << QString() << QPoint(0, 0) << QVector<QPoint>{} << QStringList{};
    QTest::newRow("only line feeds") << QStringLiteral("\n\n") << QPoint(0, 0) << QVector<QPoint>{}
                                     << QStringList{};
}

void TestDesignPageWidgets::pastePlacesTheBlockFromTheCurrentCell()
{
    QFETCH(QString, clipboard);
    QFETCH(QPoint, current);
    QFETCH(QVector<QPoint>, changedCells);
    QFETCH(QStringList, changedTexts);
    TableWidgetWithPaste grid(nullptr);
    fillGrid(grid);
    QStringList expected = gridTexts(grid);
    for (int i = 0; i < changedCells.size(); ++i)
        expected[changedCells.at(i).y() * 16 + changedCells.at(i).x()] = changedTexts.at(i);

    grid.setCurrentCell(current.y(), current.x());
    QApplication::clipboard()->setText(clipboard);
    grid.paste();
    QCOMPARE(gridTexts(grid), expected);
}

void TestDesignPageWidgets::pasteWithoutCurrentItemChangesNothing()
{
    TableWidgetWithPaste grid(nullptr);
    fillGrid(grid);
    // With no current item, paste has no anchor and must leave every cell unchanged.
    grid.setCurrentItem(nullptr);
    const QStringList before = gridTexts(grid);
    QApplication::clipboard()->setText(QStringLiteral("a\tb"));
    grid.paste();
    QCOMPARE(gridTexts(grid), before);
}

void TestDesignPageWidgets::pasteSkipsItemsThatCannotBeEdited()
{
    TableWidgetWithPaste grid(nullptr);
    fillGrid(grid);
    // Cell (0,1) lacks the editable flag, cell (0,2) lacks the enabled flag, and cell (0,3) has no
    // item at all. The paste skips each one but keeps counting columns, so "e" still lands in
    // column 4 and no item is created at (0,3).
    grid.item(0, 1)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid.item(0, 2)->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable);
    delete grid.takeItem(0, 3);
    grid.setCurrentCell(0, 0);
    QApplication::clipboard()->setText(QStringLiteral("a\tb\tc\td\te"));
    grid.paste();
    QCOMPARE(cellText(grid, 0, 0), QStringLiteral("a"));
    QCOMPARE(cellText(grid, 0, 1), QStringLiteral("0.1"));
    QCOMPARE(cellText(grid, 0, 2), QStringLiteral("0.2"));
    QVERIFY(!grid.item(0, 3));
    QCOMPARE(cellText(grid, 0, 4), QStringLiteral("e"));
}

void TestDesignPageWidgets::pasteIsValidatedLikeTypedText_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("firstRow");  // columns 12 to 15 after the paste at (0, 12)
    const QStringList unchanged{"0.12", "0.13", "0.14", "0.15"};
    // With the hex delegate set, each pasted cell must pass the editor's validator. An empty cell
    // is accepted and written as "".
    QTest::newRow("valid bytes") << QStringLiteral("0a\tF\t\tff") << QStringList{"0a", "F", "", "ff"};
    // A single refused cell ("G1") leaves the whole row unchanged, including the valid "0A" before
    // it.
    QTest::newRow("not hexadecimal") << QStringLiteral("0A\tG1\t00") << unchanged;
    QTest::newRow("three digits") << QStringLiteral("0A\t123") << unchanged;
    QTest::newRow("bad cell on the next line") << QStringLiteral("01\n0x") << unchanged;
    // "ZZ" would fall in column 16, outside the grid, so it is dropped before validation and does
    // not block the four cells that fit.
    QTest::newRow("bad cell outside the grid") << QStringLiteral("01\t02\t03\t04\tZZ")
                                               << QStringList{"01", "02", "03", "04"};
    // A carriage return not followed by a line feed is not a line break. It stays in the cell text
    // "01\r", which fails validation, so nothing is pasted.
    QTest::newRow("lone carriage return") << QStringLiteral("01\r\t02") << unchanged;
}

// Lines ended by CR LF paste as lines; a refusal names the first cell that
// refused its text, in the grid's rows and columns.
void TestDesignPageWidgets::pasteTakesWindowsLinesAndNamesTheRefusedCell()
{
    TableWidgetWithPaste grid(nullptr);
    fillGrid(grid);
    HexaTabDelegate delegate(nullptr);
    grid.setItemDelegate(&delegate);
    QSignalSpy refused(&grid, &TableWidgetWithPaste::pasteRefused);
    grid.setCurrentCell(0, 12);
    // The trailing CR LF adds no third row; the block fills rows 0 and 1 at columns 12 and 13.
    QApplication::clipboard()->setText(QStringLiteral("01\t02\r\n03\t04\r\n"));
    grid.paste();
    QCOMPARE((QStringList{cellText(grid, 0, 12), cellText(grid, 0, 13), cellText(grid, 1, 12), cellText(grid, 1, 13)}),
             (QStringList{"01", "02", "03", "04"}));
    QCOMPARE(refused.count(), 0);

    QApplication::clipboard()->setText(QStringLiteral("05\r\n06\tZZ"));
    grid.paste();
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0), (QVariantList{1, 13, QStringLiteral("ZZ")}));
    // The refused paste also drops "05", so (0,12) keeps "01" from the first paste.
    QCOMPARE(cellText(grid, 0, 12), QStringLiteral("01"));
    QCOMPARE(cellText(grid, 1, 12), QStringLiteral("03"));
    // Detaches the stack delegate, which is destroyed before the grid because it was declared
    // after it.
    grid.setItemDelegate(nullptr);
}

void TestDesignPageWidgets::pasteIsValidatedLikeTypedText()
{
    QFETCH(QString, clipboard);
    QFETCH(QStringList, firstRow);
    TableWidgetWithPaste grid(nullptr);
    fillGrid(grid);
    HexaTabDelegate delegate(nullptr);
    grid.setItemDelegate(&delegate);
    const QStringList before = gridTexts(grid);
    grid.setCurrentCell(0, 12);
    QApplication::clipboard()->setText(clipboard);
    grid.paste();
    const QStringList after = gridTexts(grid);
    QCOMPARE(after.mid(12, 4), firstRow);
    // Nothing but the first row's last four cells may change: the grid is
    // either pasted as a whole or left as it was.
    QCOMPARE(after.mid(16), before.mid(16));
    QCOMPARE(after.mid(0, 12), before.mid(0, 12));
    grid.setItemDelegate(nullptr);
}

void TestDesignPageWidgets::hexEditorTakesTwoHexDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("two digits") << QStringLiteral("0A") << true;
    QTest::newRow("lower case") << QStringLiteral("ff") << true;
    QTest::newRow("one digit") << QStringLiteral("f") << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("not a digit") << QStringLiteral("G1") << false;
    QTest::newRow("three digits") << QStringLiteral("0A1") << false;
    QTest::newRow("prefix") << QStringLiteral("0x") << false;
    QTest::newRow("blank") << QStringLiteral(" 1") << false;
}

void TestDesignPageWidgets::hexEditorTakesTwoHexDigits()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    HexaTabDelegate delegate(nullptr);
    QWidget parent;
    QStandardItemModel model(1, 1);
    // The editor must be a QLineEdit owned by the given parent, limited to two characters and
    // carrying a validator.
    QWidget *editor = delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0));
    auto *line = qobject_cast<QLineEdit *>(editor);
    QVERIFY(line);
    QCOMPARE(line->parent(), &parent);
    QCOMPARE(line->maxLength(), 2);
    QVERIFY(line->validator());
    // validate() takes the text and cursor position by non-const reference, so a variable is
    // needed even though the position is unused here.
    int position = 0;
    // Only the Acceptable state counts as accepted. The empty string and a single digit are
    // accepted, so a partly typed byte is already valid.
    QCOMPARE(line->validator()->validate(text, position) == QValidator::Acceptable, accepted);
}

void TestDesignPageWidgets::hexEditorTypingStopsAtTwoDigits()
{
    HexaTabDelegate delegate(nullptr);
    QWidget parent;
    QStandardItemModel model(1, 1);
    auto *line = qobject_cast<QLineEdit *>(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
    QVERIFY(line);
    // Trace: 'g' and 'z' are refused by the validator, '0' and 'A' are kept, and '1' is stopped by
    // the two-character limit, leaving "0A".
    QTest::keyClicks(line, QStringLiteral("g0zA1"));
    QCOMPARE(line->text(), QStringLiteral("0A"));
}

void TestDesignPageWidgets::treeDelegatePaintsNoFocusFrame()
{
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Segment 0")));
    const QModelIndex index = model.index(0, 0);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 120, 24);
    option.state = QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_Active;
    option.palette = QApplication::palette();
    QStyleOptionViewItem focused(option);
    // Keyboard focus change is added as well, so a style that draws the focus frame only after
    // keyboard navigation would draw it here.
    focused.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;

    auto render = [&](const QStyledItemDelegate &delegate, const QStyleOptionViewItem &opt) {
        // Both images are filled with white first, so pixels that neither delegate paints still
        // compare equal.
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, opt, index);
        return image;
    };
    BasicTreeDelegate basic(nullptr);
    QStyledItemDelegate plain(nullptr);
    // Comparing whole images means any extra pixel, such as a focus frame, fails the test.
    QCOMPARE(render(basic, focused), render(plain, option));
    QCOMPARE(basic.sizeHint(focused, index), plain.sizeHint(focused, index));

    QWidget editor;
    basic.updateEditorGeometry(&editor, option, index);
    // The editor is placed exactly over the item's rectangle.
    QCOMPARE(editor.geometry(), option.rect);
}

// Creates the QApplication that the widgets, the clipboard and the key events need, then runs
// every private slot.
QTEST_MAIN(TestDesignPageWidgets)
#include "tst_designpagewidgets.moc"

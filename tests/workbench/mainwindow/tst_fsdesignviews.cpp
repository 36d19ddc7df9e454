// The design page's views in step with the design: the item editor's rows per
// class and its edits written back, the overview's network boxes, the design
// tree's context menu, and the column menu of the trace table.
#include "designdrop.h"
#include "designfixture.h"
#include "maindtmodel.h"
#include "settingsdtmodel.h"
#include "testwindow.h"
#include "ui_FS.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QThread>
#include <QUndoStack>

#include <memory>

namespace {

using Items = QMap<QString, QPersistentModelIndex>;

// A design with an item of every class, named by class (and by type for
// instructions and mnemonics).
Items everyClass(MainDTModel& model)
{
    // The builder writes straight into the model the window shows, so every item made here is what
    // the design tree, the item editor and the overview see.
    DesignBuilder build(model);
    // The map holds persistent indexes because later insertions shift rows; a plain QModelIndex
    // taken here would point at the wrong item once siblings were added in front of it.
    Items items;
    items["network"] = build.network();
    items["segment"] = build.segment(items["network"], 0);
    items["station"] = build.station(items["segment"], 1);
    items["arbiter"] = build.arbiter(items["station"], 0);
    items["scan table"] = build.scanTable(items["arbiter"], 1);
    // The three instructions go in at rows 0, 1 and 2 of the scan table in this order, which
    // insertInstructionGoesInFrontOfTheClickedOne checks through its "first", "middle" and "last"
    // rows.
    items["SEND_ID_DAT"] = build.instruction(items["scan table"], QStringLiteral("SEND_ID_DAT"), "0x0101");
    items["SEND_MSG"] = build.instruction(items["scan table"], QStringLiteral("SEND_MSG"));
    items["SUSPEND"] = build.instruction(items["scan table"], QStringLiteral("SUSPEND"));
    items["output variable"] = build.outputVariable(items["station"], QStringLiteral("0x0101"));
    items["output message"] =
        build.message(items["output variable"], true, 0, QStringLiteral("0x0101"), 0, QStringLiteral("0x0102"));
    // A second station under the same segment carries the receiving side, so the first station
    // ends with exactly two children, the arbiter and the output variable, as the undo check in
    // aChangeOfManyRowsLeavesTheTreeExpandedAsItWas expects.
    const QPersistentModelIndex other = build.station(items["segment"], 2);
    items["input variable"] = build.inputVariable(other, QStringLiteral("0x0101"));
    // Built with outputVariable like the first station's variable, but kept under the key
    // "mailbox"; the input message goes beneath it, and removeRefusesAnInputMessage counts its
    // children.
    items["mailbox"] = build.outputVariable(other, QStringLiteral("0x0102"));
    items["input message"] =
        build.message(items["mailbox"], false, 0, QStringLiteral("0x0101"), 0, QStringLiteral("0x0102"));
    // Takes the newest child as the last row under the parent, so the drops below rely on dropItem
    // appending at the end.
    const auto last = [&model](const QModelIndex& parent) {
        return QPersistentModelIndex(model.index(model.rowCount(parent) - 1, 0, parent));
    };
    // These items are made through the same drop path as dragging a class by its name onto a
    // parent, not through the builder.
    dropItem(model, QStringLiteral("Aperiodic List"), items["output variable"]);
    items["aperiodic list"] = last(items["output variable"]);
    dropItem(model, QStringLiteral("Variable"), items["aperiodic list"]);
    items["reference variable"] = last(items["aperiodic list"]);
    dropItem(model, QStringLiteral("Data Rendering"), items["output variable"]);
    items["data rendering"] = last(items["output variable"]);
    // Each mnemonic is keyed by its type name, so items["Bool"] and items["Ascii"] are ready for
    // the editor and menu tests.
    for (const char* type : {"Bool", "Ascii"}) {
        dropItem(model, QStringLiteral("Mnemonic"), items["data rendering"]);
        items[type] = last(items["data rendering"]);
        // A raw write into column 59, which the tests read back as the mnemonic type; being raw,
        // it announces nothing, which is why select() later forces a refill.
        model.setDataWithoutControl(cell(items[type], 59), QString::fromLatin1(type));
    }
    return items;
}

// The editor rows shown: "r" for top-level row r, "r.c" for child c of a
// shown group r.
QStringList shownEditorRows(FS& fs)
{
    // Rows are listed by model row number, not by where they appear on screen.
    QStringList rows;
    const QAbstractItemModel* model = fs.ui->settingsDTView->model();
    // Only one level is walked: the children of a hidden group are never listed, even if they are
    // not hidden themselves. For example, a shown group 3 with both children shown gives "3 3.0
    // 3.1".
    for (int row = 0; row < model->rowCount(); ++row) {
        if (fs.ui->settingsDTView->isRowHidden(row, QModelIndex()))
            continue;
        rows << QString::number(row);
        const QModelIndex group = model->index(row, 0);
        for (int child = 0; child < model->rowCount(group); ++child)
            if (!fs.ui->settingsDTView->isRowHidden(child, group))
                rows << QStringLiteral("%1.%2").arg(row).arg(child);
    }
    return rows;
}

// Makes the item current afresh: the design's insertions leave the last new
// item current, and the raw writes of the set-up announce nothing.
void select(FS& fs, const QModelIndex& item)
{
    // Clearing first makes the next call a real change; setting the index that is already current
    // emits no currentChanged, so the editor would not refill.
    fs.ui->mainDTView->setCurrentIndex(QModelIndex());
    // The tree shows the design through a proxy, so a source index must be mapped before the view
    // can take it.
    fs.ui->mainDTView->setCurrentIndex(fs.mainDTProxyModel->mapFromSource(item));
}

// A child of -1 addresses the top-level row itself. Returning the QStandardItem lets tests call
// setText, which emits the model's itemChanged just as a typed edit would.
QStandardItem* editorCell(FS& fs, int row, int child = -1)
{
    return fs.settingsDTModel->itemFromIndex(fs.settingsDTModel->valueIndex({row, child}));
}

// The texts of a menu, "-" for separators, runs of separators shown as one.
QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        // Separators have no text of their own, so they are given "-" to keep their place in the
        // list.
        const QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
        // A separator is dropped only when the previous entry was one too; a leading or trailing
        // separator stays. For example, [Add, sep, sep, Remove] gives "Add - Remove".
        if (text != QLatin1String("-") || texts.isEmpty() || texts.last() != text)
            texts << text;
    }
    return texts;
}

// Lists every entry of the box in index order, whatever the current choice is.
QStringList comboTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

class TestFSDesignViews : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each of its data rows, so stored values from one case
    // never reach the next.
    void init() { testStore().clear(); }

    // Item editor.
    void editorShowsTheRowsOfTheSelectedClass_data();
    void editorShowsTheRowsOfTheSelectedClass();
    void noCurrentItemHidesEveryRow();
    void instructionTypeEditSwapsItsRows();
    void directionTextChoosesTheVariableRows_data();
    void directionTextChoosesTheVariableRows();
    void destinationIsEditableOnTheSendingSideOnly();
    void sameValueTypedAgainPushesNoUndoStep();
    void anEditOfManyCellsRefillsOnceAtItsEnd();
    void oneClickOpensTheBindingEditorOnAStationOnly();
    void iconPickerWritesThePixmapOrNothing();
    // Overview network boxes.
    void emptyDesignDisablesTheOverview();
    void networkBoxesWriteTextAndParameter_data();
    void networkBoxesWriteTextAndParameter();
    void liveWritesRefillNothing();
    // Design tree menu.
    void menuOffersTheInsertionsOfTheClickedClass_data();
    void menuOffersTheInsertionsOfTheClickedClass();
    void pluralEntryAsksForACount();
    void insertInstructionGoesInFrontOfTheClickedOne_data();
    void insertInstructionGoesInFrontOfTheClickedOne();
    void referenceVariableGoesUnderTheAperiodicList();
    void expandAndCollapseWholeSubtrees();
    void removeRefusesAnInputMessage();
    void removeAndItsUndoRunUnderTheBusyCursor();
    void aChangeOfManyRowsLeavesTheTreeExpandedAsItWas();
    // Column menus.
    void traceColumnMenuHidesAndShowsIdentifier();
};

// --- Item editor

void TestFSDesignViews::editorShowsTheRowsOfTheSelectedClass_data()
{
    // The item column names a key of everyClass(); rows is the expected output of
    // shownEditorRows().
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("rows");
    // Splits on single spaces, so each expected list is written as one space-separated string.
    const auto rows = [](const char* list) { return QString::fromLatin1(list).split(' '); };
    // A network shows its name row 0, rows 1 and 2, and the groups 3 and 4 with all their
    // children.
    QTest::newRow("network") << "network" << rows("0 1 2 3 3.0 3.1 4 4.0 4.1 4.2");
    QTest::newRow("segment") << "segment" << rows("0 5");
    QTest::newRow("station") << "station" << rows("0 6 7");
    QTest::newRow("arbiter") << "arbiter" << rows("0 9 10 11 11.0 11.1");
    QTest::newRow("scan table") << "scan table" << rows("0 12");
    // Instructions have no row 0, so the name check in the test below is skipped for them.
    QTest::newRow("SEND_ID_DAT") << "SEND_ID_DAT" << rows("13 14");
    QTest::newRow("SEND_MSG") << "SEND_MSG" << rows("13 15");
    QTest::newRow("SUSPEND") << "SUSPEND" << rows("13 16 17");
    QTest::newRow("output variable") << "output variable"
                                     << rows("0 18 19 20 21 22 22.0 22.1 23 24 24.0 24.1 27");
    QTest::newRow("input variable") << "input variable" << rows("18 25 26 26.0 27");
    QTest::newRow("reference variable") << "reference variable" << rows("28");
    QTest::newRow("output message") << "output message"
                                    << rows("0 30 30.0 30.1 31 31.0 31.1 32 32.0 32.1 33 34");
    QTest::newRow("input message") << "input message" << rows("30 30.0 30.1 31 31.0 31.1");
    QTest::newRow("aperiodic list") << "aperiodic list" << rows("0 29");
    QTest::newRow("data rendering") << "data rendering" << rows("0");
    QTest::newRow("Bool mnemonic") << "Bool" << rows("0 35 37 38 39 40");
    // Ascii shows two rows Bool does not, 36 and 41; the type in column 59 alone selects the set.
    QTest::newRow("Ascii mnemonic") << "Ascii" << rows("0 35 36 37 38 39 40 41");
}

void TestFSDesignViews::editorShowsTheRowsOfTheSelectedClass()
{
    QFETCH(QString, item);
    QFETCH(QStringList, rows);
    TestWindow window;
    FS& fs = *window.fs;
    // Each data row builds a fresh window and design, so earlier cases leave no selection or edits
    // behind.
    const Items items = everyClass(*fs.mainDTModel);
    QVERIFY(items.value(item).isValid());
    // Confirms the raw type write landed, so the row set compared below truly belongs to that
    // mnemonic type.
    if (item == QLatin1String("Ascii") || item == QLatin1String("Bool"))
        QCOMPARE(cell(items.value(item), 59).data().toString(), item);
    select(fs, items.value(item));
    QCOMPARE(shownEditorRows(fs).join(' '), rows.join(' '));
    // The cells hold the item's design cells.
    const QModelIndex name = fs.settingsDTModel->valueIndex({0, -1});
    // Row 0 is only checked when it is expected to show; instructions, the input variable and the
    // input message have none.
    if (rows.contains(QStringLiteral("0")))
        QCOMPARE(name.data().toString(), cell(items.value(item), 0).data().toString());
}

void TestFSDesignViews::noCurrentItemHidesEveryRow()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    select(fs, items["network"]);
    QVERIFY(!shownEditorRows(fs).isEmpty());
    // An empty current index goes straight to the view, not through select(); every row, groups
    // included, must then be hidden.
    fs.ui->mainDTView->setCurrentIndex(QModelIndex());
    QCOMPARE(shownEditorRows(fs), QStringList());
}

void TestFSDesignViews::instructionTypeEditSwapsItsRows()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    select(fs, items["SUSPEND"]);
    QCOMPARE(shownEditorRows(fs), (QStringList{"13", "16", "17"}));
    // Editing the editor's type row writes the design's column 23 and switches the rows to the
    // SEND_ID_DAT set "13 14", the same set the SEND_ID_DAT data row expects.
    editorCell(fs, 13)->setText(QStringLiteral("SEND_ID_DAT"));
    QCOMPARE(cell(items["SUSPEND"], 23).data().toString(), QStringLiteral("SEND_ID_DAT"));
    QCOMPARE(shownEditorRows(fs), (QStringList{"13", "14"}));
}

void TestFSDesignViews::directionTextChoosesTheVariableRows_data()
{
    QTest::addColumn<QString>("direction");
    // Rows 18 and 27 are shown for either direction, so only the block from 19 to 26 depends on
    // the text.
    QTest::addColumn<QStringList>("variableRows");  // of rows 19 to 26
    QTest::newRow("IN") << "IN" << QStringList{"25", "26"};
    QTest::newRow("OUT") << "OUT" << QStringList{"19", "20", "21", "22", "23", "24"};
    // A text that is neither IN nor OUT shows none of rows 19 to 26.
    QTest::newRow("other") << "SIDEWAYS" << QStringList();
}

void TestFSDesignViews::directionTextChoosesTheVariableRows()
{
    QFETCH(QString, direction);
    QFETCH(QStringList, variableRows);
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    select(fs, items["output variable"]);
    // The editor's own cell, as the row logic reads it, whatever the design
    // accepts of it.
    fs.settingsDTModel->blockSignals(true);
    editorCell(fs, 18)->setText(direction);
    fs.settingsDTModel->blockSignals(false);
    emit fs.settingsDTModel->itemChanged(editorCell(fs, 18));
    QStringList shown;
    // Only this band is collected, because 18 and 27 show in every case and would hide the
    // difference.
    for (int row = 19; row <= 26; ++row)
        if (!fs.ui->settingsDTView->isRowHidden(row, QModelIndex()))
            shown << QString::number(row);
    QCOMPARE(shown, variableRows);
}

void TestFSDesignViews::destinationIsEditableOnTheSendingSideOnly()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    // The sending side gets the usual three flags. The receiving side gets only Selectable: such a
    // cell is neither enabled nor editable.
    const Qt::ItemFlags editable = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
    select(fs, items["input message"]);
    // Both cells of group 31 are checked, as each child carries its own flags.
    QCOMPARE(editorCell(fs, 31, 0)->flags(), Qt::ItemFlags(Qt::ItemIsSelectable));
    QCOMPARE(editorCell(fs, 31, 1)->flags(), Qt::ItemFlags(Qt::ItemIsSelectable));
    select(fs, items["output message"]);
    QCOMPARE(editorCell(fs, 31, 0)->flags(), editable);
    QCOMPARE(editorCell(fs, 31, 1)->flags(), editable);
}

void TestFSDesignViews::sameValueTypedAgainPushesNoUndoStep()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    select(fs, items["segment"]);
    QUndoStack* undo = fs.mainDTModel->undoStack();
    // The step count is taken after the whole set-up, so only the edits below can change it.
    const int steps = undo->count();
    const QString name = cell(items["segment"], 0).data().toString();
    // Delivers a change notice for text that already matches the design; no undo step may come of
    // it.
    emit fs.settingsDTModel->itemChanged(editorCell(fs, 0));  // the value it has
    QCOMPARE(undo->count(), steps);
    // A real change pushes exactly one step and writes the design's column 0.
    editorCell(fs, 0)->setText(QStringLiteral("Field Bus"));
    QCOMPARE(cell(items["segment"], 0).data().toString(), QStringLiteral("Field Bus"));
    QCOMPARE(undo->count(), steps + 1);
    // Checked last, it proves the new text differs from the old, so the extra step comes from a
    // real change and not from a same-text write.
    QVERIFY(name != QLatin1String("Field Bus"));
}

// A segment number typed in the item editor renumbers the segment's messages
// too: the overview boxes and the item editor follow once, after every cell
// changed, not after each one.
void TestFSDesignViews::anEditOfManyCellsRefillsOnceAtItsEnd()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    select(fs, items["segment"]);
    int speedsListed = 0;
    // Each refill of the speed box inserts its four speeds, so 4 means one refill and two refills
    // would give 8.
    QObject::connect(fs.ui->overviewNetworkSpeed->model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { speedsListed += last - first + 1; });
    // The segment number cell is reached through settingsIndexMap under key 12, not through
    // valueIndex.
    fs.settingsDTModel->itemFromIndex(fs.settingsIndexMap.value(12))->setText(QStringLiteral("9"));
    // Column 52 of the input message, under the other station, follows the new number, so the edit
    // reached cells outside the segment row.
    QCOMPARE(cell(items["input message"], 52).data().toInt(), 9);
    QCOMPARE(speedsListed, 4);  // the four network speeds, listed once
    // The editor's name row reads "Segment 9" only if it was refilled after the design changed.
    QCOMPARE(fs.settingsDTModel->valueIndex({0, -1}).data().toString(), QStringLiteral("Segment 9"));
}

void TestFSDesignViews::oneClickOpensTheBindingEditorOnAStationOnly()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    // The window must be shown and exposed before the delegate can open an editor in the viewport.
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(fs.ui->mainDTView));
    fs.ui->mainDTView->expandAll();
    // The delegate's editor is a child of the view's port while it is open.
    QWidget* port = fs.ui->mainDTView->viewport();
    // Counts only direct children of the viewport, which is where an open editor lives; scroll
    // bars and other widgets are outside it.
    const auto editors = [port] { return port->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(); };
    // The baseline covers any children the viewport already has.
    const int none = editors();
    // Another column of a station, the device column of other classes: no editor.
    fs.mainDTViewOneClickEdit(fs.mainDTProxyModel->mapFromSource(cell(items["station"], 1)));
    // Each pass first checks that the previous click opened nothing. The network and segment
    // clicks on column 107 are checked this way; the station click, made last, is checked after
    // the loop.
    for (const char* name : {"network", "segment", "station"}) {
        QCOMPARE(editors(), none);
        fs.mainDTViewOneClickEdit(fs.mainDTProxyModel->mapFromSource(cell(items[name], 107)));
    }
    // Exactly one more child: only the station's column 107 opened an editor.
    QCOMPARE(editors(), none + 1);
}

void TestFSDesignViews::iconPickerWritesThePixmapOrNothing()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    select(fs, items["Bool"]);
    // The picker acts on the editor row that is current; Bool shows row 38 (see its data row).
    fs.ui->settingsDTView->setCurrentIndex(fs.settingsDTModel->valueIndex({38, -1}));
    const QVariant before = cell(items["Bool"], 62).data();
    // window.dialogs records the kind of each dialog asked for. With no path queued the pick ends
    // cancelled, and column 62 keeps its value.
    fs.onAddPixmapAction();  // cancelled
    QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("icon")});
    QCOMPARE(cell(items["Bool"], 62).data(), before);
    const QString chosen = QStringLiteral(":/images/images/icon_mnemo_48x48.png");
    // Queues a path for the next dialog; the next pick returns it and column 62 holds that path as
    // text.
    window.dialogs.paths = QStringList{chosen};
    fs.onAddPixmapAction();
    QCOMPARE(cell(items["Bool"], 62).data().toString(), chosen);
}

// --- Overview network boxes

void TestFSDesignViews::emptyDesignDisablesTheOverview()
{
    TestWindow window;
    FS& fs = *window.fs;
    // A bare network is enough to enable the overview and fill its boxes.
    DesignBuilder(*fs.mainDTModel).network();
    QVERIFY(fs.ui->overviewPanelWidget->isEnabled());
    QCOMPARE(comboTexts(fs.ui->overviewNetworkSpeed),
             (QStringList{"31.25 kbits/s", "1 Mbits/s", "2.5 Mbits/s", "5 Mbits/s"}));
    QCOMPARE(comboTexts(fs.ui->overviewNetworkFrameType), (QStringList{"FIP", "WorldFIP", "SlowFIP"}));
    // A network built without a speed shows "1 Mbits/s".
    QCOMPARE(fs.ui->overviewNetworkSpeed->currentText(), QStringLiteral("1 Mbits/s"));
    fs.mainDTModel->clear();
    // The slot is called by hand with invalid indexes, so the test does not depend on any signal
    // that clear emits.
    fs.onMainDTViewDataChanged(QModelIndex(), QModelIndex());
    QVERIFY(!fs.ui->overviewPanelWidget->isEnabled());
    // All four boxes are emptied, not only the speed and frame boxes that were listed above.
    for (QComboBox* box : {fs.ui->overviewNetworkFrameType, fs.ui->overviewNetworkSpeed,
                           fs.ui->overviewNetworkSilenceTime, fs.ui->overviewNetworkTurnAroundTime})
        QCOMPARE(box->count(), 0);
}

void TestFSDesignViews::networkBoxesWriteTextAndParameter_data()
{
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("textColumn");
    QTest::addColumn<int>("parameterColumn");
    QTest::addColumn<QString>("parameter");
    // Entry index plus the speed's minimum: 27 + 6 = 33, and 63 + 0.
    QTest::newRow("silence 6 at 1 Mbit/s") << "1 Mbits/s" << "overviewNetworkSilenceTime" << 6 << 8 << 10 << "0x21";
    QTest::newRow("turnaround 0 at 5 Mbit/s")
        << "5 Mbits/s" << "overviewNetworkTurnAroundTime" << 0 << 9 << 11 << "0x3f";
}

void TestFSDesignViews::networkBoxesWriteTextAndParameter()
{
    QFETCH(QString, speed);
    QFETCH(QString, box);
    QFETCH(int, entry);
    QFETCH(int, textColumn);
    QFETCH(int, parameterColumn);
    QFETCH(QString, parameter);
    TestWindow window;
    FS& fs = *window.fs;
    // The network is built at the data row's speed, which decides the entries and the minimum the
    // boxes use.
    const QPersistentModelIndex network = DesignBuilder(*fs.mainDTModel).network(speed);
    // Finds the box by the object name given in the data row.
    auto* combo = window.child<QComboBox>(box.toLatin1().constData());
    QVERIFY(combo->count() > entry);
    const QString text = combo->itemText(entry);
    // As the box tells its choice, also when the entry is the current one.
    combo->blockSignals(true);
    combo->setCurrentIndex(entry);
    combo->blockSignals(false);
    emit combo->currentTextChanged(text);
    // Both the shown text and the parameter land on the same network row.
    QCOMPARE(cell(network, textColumn).data().toString(), text);
    QCOMPARE(cell(network, parameterColumn).data().toString(), parameter);
    // The overview's design-change slot is connected again.
    QVERIFY(QObject::disconnect(fs.mainDTModel, &QAbstractItemModel::dataChanged, &fs, &FS::onMainDTViewDataChanged));
}

void TestFSDesignViews::liveWritesRefillNothing()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    select(fs, items["station"]);
    int refills = 0;
    int editorWrites = 0;
    // Counts insertions into the speed box, each one a sign of an overview refill.
    QObject::connect(fs.ui->overviewNetworkSpeed->model(), &QAbstractItemModel::rowsInserted, [&] { ++refills; });
    QObject::connect(fs.settingsDTModel, &QAbstractItemModel::dataChanged, [&] { ++editorWrites; });

    // Live cells written on the window's thread and, queued, from a runner's.
    for (int column : {67, 69, 95, 106, 107})
        fs.mainDTModel->setDataWithoutControl(cell(items["station"], column), QStringLiteral("1"));
    // QThread::create runs the lambda on a new thread. Its 200 posts cycle over columns 69 to 98
    // (i % 30).
    std::unique_ptr<QThread> runner(QThread::create([&] {
        for (int i = 0; i < 200; ++i)
            fs.mainDTModel->postLiveData(cell(items["station"], 69 + i % 30), QString::number(i));
    }));
    runner->start();
    // wait returns false if the thread has not finished within ten seconds.
    QVERIFY(runner->wait(10000));
    // The last post, i = 199, goes to column 69 + 19 = 88. Column 88 also got 19, 49 and so on up
    // to 169, so "199" there means every queued write has been applied in order.
    QTRY_COMPARE(cell(items["station"], 69 + 199 % 30).data().toString(), QStringLiteral("199"));
    // Lets any refill queued behind the live writes run before the counters are read.
    QCoreApplication::processEvents();
    QCOMPARE(refills, 0);
    QCOMPARE(editorWrites, 0);

    // A design cell refills both: the counters see refills.
    fs.mainDTModel->setData(cell(items["station"], 0), QStringLiteral("Renamed"));
    QVERIFY(refills > 0);
    QVERIFY(editorWrites > 0);
}

// --- Design tree menu

void TestFSDesignViews::menuOffersTheInsertionsOfTheClickedClass_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("texts");
    // menuTexts merges runs of separators, so each expected list holds a single "-" between
    // groups.
    const QStringList tail{"-", "Remove"};
    const QStringList parentTail{"-", "Expand All", "Collapse All", "-", "Remove"};
    // Each parent class offers its additions, then their counted "(s)" forms, then tree entries
    // and Remove.
    QTest::newRow("network") << "network" << QStringList{"Add Segment", "Add Segment(s)"} + parentTail;
    QTest::newRow("segment") << "segment" << QStringList{"Add Station", "Add Station(s)"} + parentTail;
    QTest::newRow("station") << "station"
                             << QStringList{"Add Arbiter", "Add Variable", "Add Variable(s)"} + parentTail;
    QTest::newRow("arbiter") << "arbiter" << QStringList{"Add Scan Table", "Add Scan Table(s)"} + parentTail;
    QTest::newRow("scan table") << "scan table" << QStringList{"Add Instruction", "Add Instruction(s)"} + parentTail;
    QTest::newRow("instruction") << "SEND_MSG" << QStringList{"Insert Instruction", "Insert Instruction(s)"} + tail;
    QTest::newRow("output variable") << "output variable"
                                     << QStringList{"Add Aperiodic List", "Add Data Rendering", "Add Message",
                                                    "Add Aperiodic List(s)", "Add Data Rendering(s)",
                                                    "Add Message(s)"}
                                            + parentTail;
    QTest::newRow("input variable") << "input variable" << QStringList{"Add Message", "Add Message(s)"} + tail;
    QTest::newRow("output message") << "output message"
                                    << QStringList{"Add Data Rendering", "Add Data Rendering(s)"} + tail;
    QTest::newRow("aperiodic list") << "aperiodic list"
                                    << QStringList{"Add Reference Variable", "Add Reference Variable(s)"} + parentTail;
    QTest::newRow("data rendering") << "data rendering" << QStringList{"Add Mnemonic", "Add Mnemonic(s)"} + parentTail;
    // Items that offer no insertion show only the separator and Remove.
    QTest::newRow("reference variable") << "reference variable" << tail;
    QTest::newRow("input message") << "input message" << tail;
    QTest::newRow("mnemonic") << "Bool" << tail;
}

void TestFSDesignViews::menuOffersTheInsertionsOfTheClickedClass()
{
    QFETCH(QString, item);
    QFETCH(QStringList, texts);
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    // A large, shown window gives every expanded item a real rectangle; visualRect is empty for
    // rows not laid out.
    fs.resize(1400, 1000);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    fs.ui->mainDTView->expandAll();
    select(fs, items.value(item));
    const QModelIndex viewIndex = fs.mainDTProxyModel->mapFromSource(items.value(item));
    fs.ui->mainDTView->scrollTo(viewIndex);
    // The slot takes a point in viewport coordinates, which is what visualRect returns.
    fs.onCustomContextDTMenu(fs.ui->mainDTView->visualRect(viewIndex).center());
    QCOMPARE(menuTexts(fs.dtContextMenu).join('|'), texts.join('|'));
    if (item == QLatin1String("output variable")) {
        // SCREENSHOT_DIR is a compile-time path; images are saved only for the output variable
        // row.
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        QVERIFY(fs.dtContextMenu->grab().save(QStringLiteral(SCREENSHOT_DIR "/design_tree_menu.png")));
        QVERIFY(fs.grab().save(QStringLiteral(SCREENSHOT_DIR "/design_page_item_editor.png")));
    }
    // The insertions and the tree entries carry pictures, the counted forms none.
    for (const QAction* action : fs.dtContextMenu->actions())
        if (!action->isSeparator())
            QVERIFY2(action->icon().pixmap(16).isNull() == action->text().endsWith(QLatin1String("(s)")),
                     qPrintable(action->text()));
    // Hidden before the next request, so the final comparison reads the same menu object, not a
    // newly shown one.
    fs.dtContextMenu->hide();

    // A request on no item opens no menu and leaves the last one as it was.
    fs.ui->mainDTView->collapseAll();
    // With the tree collapsed, a point 2 pixels above the viewport's bottom edge falls below the
    // last row.
    const QPoint empty(2, fs.ui->mainDTView->viewport()->height() - 2);
    // Guards the premise: if the point hit an item, the check below would prove nothing.
    QVERIFY(!fs.ui->mainDTView->indexAt(empty).isValid());
    fs.onCustomContextDTMenu(empty);
    QCOMPARE(menuTexts(fs.dtContextMenu).join('|'), texts.join('|'));
}

namespace {
// The slot acts on the current tree item and dispatches by the action's text, so a free-standing
// action with only that text stands for a menu click.
void trigger(FS& fs, const QModelIndex& item, const QString& text)
{
    select(fs, item);
    // It lives on the stack, has no parent, and is destroyed when trigger() returns.
    QAction action(text, nullptr);
    fs.onContextDTMenuTriggered(&action);
}
} // namespace

void TestFSDesignViews::pluralEntryAsksForACount()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    const int stations = fs.mainDTModel->rowCount(items["segment"]);
    // The count is queued before the trigger; an answer of 0 must add no station.
    answerCountDialog(0);
    trigger(fs, items["segment"], QStringLiteral("Add Station(s)"));
    QCOMPARE(fs.mainDTModel->rowCount(items["segment"]), stations);
    QVERIFY(!fs.isCtrlPressed());
    answerCountDialog(5);
    trigger(fs, items["segment"], QStringLiteral("Add Station(s)"));
    QCOMPARE(fs.mainDTModel->rowCount(items["segment"]), stations + 5);
    // The new stations are appended after the existing ones, so rows from stations to stations + 4
    // are all of class Station.
    for (int row = stations; row < stations + 5; ++row)
        QCOMPARE(fs.mainDTModel->classOf(fs.mainDTModel->index(row, 0, items["segment"])),
                 quint8(MainDTModel::Station));
    // The plain entry asks nothing and adds one.
    QVERIFY(!fs.isCtrlPressed());
    // The singular entry adds exactly one without asking for a count: 5 + 1 gives stations + 6.
    trigger(fs, items["segment"], QStringLiteral("Add Station"));
    QCOMPARE(fs.mainDTModel->rowCount(items["segment"]), stations + 6);
}

void TestFSDesignViews::insertInstructionGoesInFrontOfTheClickedOne_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("row");
    QTest::newRow("first") << "SEND_ID_DAT" << 0;
    QTest::newRow("middle") << "SEND_MSG" << 1;
    QTest::newRow("last") << "SUSPEND" << 2;
}

// The new instruction takes the clicked one's place; the clicked one and
// those after it move down by one.
void TestFSDesignViews::insertInstructionGoesInFrontOfTheClickedOne()
{
    QFETCH(QString, clicked);
    QFETCH(int, row);
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    const QModelIndex table = items["scan table"];
    const QStringList before{"SEND_ID_DAT", "SEND_MSG", "SUSPEND"};
    // Reads column 23 of each instruction row, which the tests compare as the instruction type.
    const auto types = [&] {
        QStringList list;
        for (int r = 0; r < fs.mainDTModel->rowCount(table); ++r)
            list << cell(fs.mainDTModel->index(r, 0, table), 23).data().toString();
        return list;
    };
    QCOMPARE(types(), before);
    const QPersistentModelIndex target = items[clicked];
    // Ties the data row to the clicked item's actual place in the table.
    QCOMPARE(target.row(), row);
    trigger(fs, target, QStringLiteral("Insert Instruction"));
    QStringList after = before;
    // The inserted instruction is expected with type NEXT_MACRO at the clicked item's old row.
    after.insert(row, QStringLiteral("NEXT_MACRO"));
    QCOMPARE(types(), after);
    // The persistent index follows the clicked item down by one row.
    QCOMPARE(target.row(), row + 1);
}

void TestFSDesignViews::referenceVariableGoesUnderTheAperiodicList()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    const QModelIndex list = items["aperiodic list"];
    const int before = fs.mainDTModel->rowCount(list);
    trigger(fs, list, QStringLiteral("Add Reference Variable"));
    QCOMPARE(fs.mainDTModel->rowCount(list), before + 1);
    // Row `before` is the new last child, so the reference variable is appended under the list.
    QCOMPARE(fs.mainDTModel->classOf(fs.mainDTModel->index(before, 0, list)), quint8(MainDTModel::ReferenceVariable));
}

void TestFSDesignViews::expandAndCollapseWholeSubtrees()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    QTreeView* view = fs.ui->mainDTView;
    view->collapseAll();
    // Only items with children can expand. The check needs every such item to match and more than
    // five of them, so a nearly empty design cannot pass by chance.
    const auto expandedParents = [&](bool expanded) {
        int count = 0, parents = 0;
        for (const QModelIndex& item : fs.mainDTModel->getAllIndexes()) {
            if (fs.mainDTModel->rowCount(item) == 0)
                continue;
            ++parents;
            count += view->isExpanded(fs.mainDTProxyModel->mapFromSource(item)) == expanded ? 1 : 0;
        }
        return count == parents && parents > 5;
    };
    trigger(fs, items["network"], QStringLiteral("Expand All"));
    QVERIFY(expandedParents(true));
    // Collapse All works downward from the clicked item only: the station and its output variable
    // fold, while the segment above stays expanded.
    trigger(fs, items["station"], QStringLiteral("Collapse All"));
    QVERIFY(!view->isExpanded(fs.mainDTProxyModel->mapFromSource(items["station"])));
    QVERIFY(!view->isExpanded(fs.mainDTProxyModel->mapFromSource(items["output variable"])));
    QVERIFY(view->isExpanded(fs.mainDTProxyModel->mapFromSource(items["segment"])));
    trigger(fs, items["network"], QStringLiteral("Collapse All"));
    QVERIFY(expandedParents(false));
}

void TestFSDesignViews::removeRefusesAnInputMessage()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    const QModelIndex mailbox = items["mailbox"];
    const int messages = fs.mainDTModel->rowCount(mailbox);
    // Remove on an input message changes no rows and reports in the status bar instead.
    trigger(fs, items["input message"], QStringLiteral("Remove"));
    QCOMPARE(fs.mainDTModel->rowCount(mailbox), messages);
    QCOMPARE(fs.statusBarTextLabel->text(), QStringLiteral("<strong>Input Message</strong> can not be manually removed."));

    const QPersistentModelIndex segment = items["segment"];
    const int stations = fs.mainDTModel->rowCount(segment);
    // The same path removes a station, which proves the refusal above was particular to the class.
    trigger(fs, items["station"], QStringLiteral("Remove"));
    QCOMPARE(fs.mainDTModel->rowCount(segment), stations - 1);
    // Undo puts the station back, so removal goes through the undo stack.
    fs.mainDTModel->undoStack()->undo();
    QCOMPARE(fs.mainDTModel->rowCount(segment), stations);
}

// A removal may take thousands of rows: the rows go, and come back on Undo
// and Redo, while the busy cursor shows; it is gone once they are done, and
// the item editor follows the design again.
void TestFSDesignViews::removeAndItsUndoRunUnderTheBusyCursor()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    QVector<int> shapes;
    // Records the override cursor at each row signal, or -1 if none is set, so a signal outside
    // the busy span would show in the list.
    const auto recordCursor = [&shapes] {
        const QCursor* cursor = QApplication::overrideCursor();
        shapes << (cursor ? int(cursor->shape()) : -1);
    };
    // Connected with fs as context, so the connections end when the window does.
    connect(fs.mainDTModel, &QAbstractItemModel::rowsAboutToBeRemoved, &fs, recordCursor);
    connect(fs.mainDTModel, &QAbstractItemModel::rowsAboutToBeInserted, &fs, recordCursor);

    const QPersistentModelIndex segment = items["segment"];
    const int stations = fs.mainDTModel->rowCount(segment);
    trigger(fs, items["station"], QStringLiteral("Remove"));
    QCOMPARE(fs.mainDTModel->rowCount(segment), stations - 1);
    QVERIFY(shapes.size() > 1);  // the station and what it holds
    // Every signal saw the wait cursor, not only the first.
    QCOMPARE(shapes, QVector<int>(shapes.size(), int(Qt::WaitCursor)));
    // The override is popped once the work ends; a stacked cursor left behind would still be
    // reported here.
    QVERIFY(!QApplication::overrideCursor());

    // Undo, Redo, Undo: each run moves more than one row and must show the same cursor pattern;
    // the net result puts the station back.
    for (QAction* action : {fs.ui->actionUndo, fs.ui->actionRedo, fs.ui->actionUndo}) {
        shapes.clear();
        action->trigger();
        QVERIFY(shapes.size() > 1);
        QCOMPARE(shapes, QVector<int>(shapes.size(), int(Qt::WaitCursor)));
        QVERIFY(!QApplication::overrideCursor());
    }
    QCOMPARE(fs.mainDTModel->rowCount(segment), stations);

    // The editor was refilled at the end: it shows the current item's name.
    const QModelIndex current = fs.mainDTProxyModel->mapToSource(fs.ui->mainDTView->currentIndex());
    QVERIFY(current.isValid());
    QCOMPARE(fs.settingsDTModel->valueIndex({0, -1}).data().toString(),
             current.sibling(current.row(), 0).data(Qt::EditRole).toString());
}

// A Remove, Undo or Redo of many rows shows the tree collapsed while it
// runs; afterwards every item left shows expanded or collapsed as before.
void TestFSDesignViews::aChangeOfManyRowsLeavesTheTreeExpandedAsItWas()
{
    TestWindow window;
    FS& fs = *window.fs;
    const Items items = everyClass(*fs.mainDTModel);
    DesignBuilder build(*fs.mainDTModel);
    // 60 more instructions make the arbiter's subtree large enough to take the many-rows path on
    // removal.
    for (int i = 0; i < 60; ++i)
        build.instruction(items["scan table"], QStringLiteral("SEND_ID_DAT"), QStringLiteral("0x0102"));
    QTreeView* view = fs.ui->mainDTView;
    trigger(fs, items["network"], QStringLiteral("Expand All"));
    // Collapsing the output variable gives the record exactly one collapsed item, so a restore
    // that expanded everything would be caught.
    view->collapse(fs.mainDTProxyModel->mapFromSource(items["output variable"]));
    QMap<QPersistentModelIndex, bool> shown;
    for (const QModelIndex& item : fs.mainDTModel->getAllIndexes()) {
        // The arbiter and the scan table are left out: removal invalidates their persistent
        // indexes, and rows restored by Undo are new items the old keys never reach.
        if (fs.mainDTModel->rowCount(item) > 0 && item != items["arbiter"] && item != items["scan table"])
            shown[item] = view->isExpanded(fs.mainDTProxyModel->mapFromSource(item));
    }
    QCOMPARE(shown.values().count(false), 1);
    int collapsed = 0;
    // Any collapse signal while rows change marks the folding of the tree during the change.
    connect(view, &QTreeView::collapsed, &fs, [&collapsed] { ++collapsed; });
    const auto stillShown = [&] {
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            if (view->isExpanded(fs.mainDTProxyModel->mapFromSource(it.key())) != it.value())
                return false;
        }
        return true;
    };

    trigger(fs, items["arbiter"], QStringLiteral("Remove"));
    // A persistent index turns invalid once its row is removed.
    QVERIFY(!items["arbiter"].isValid());
    QVERIFY(collapsed > 0);  // the rows were many: the tree was collapsed meanwhile
    QVERIFY(stillShown());
    for (QAction* action : {fs.ui->actionUndo, fs.ui->actionRedo, fs.ui->actionUndo}) {
        collapsed = 0;
        action->trigger();
        QVERIFY(collapsed > 0);
        QVERIFY(stillShown());
    }
    // The station again holds two children, the arbiter and the output variable.
    QCOMPARE(fs.mainDTModel->rowCount(items["station"]), 2);  // the arbiter is back

    // A change of a few rows leaves the tree to follow it.
    collapsed = 0;
    trigger(fs, items["SUSPEND"], QStringLiteral("Remove"));
    QVERIFY(!items["SUSPEND"].isValid());
    QCOMPARE(collapsed, 0);
    QVERIFY(stillShown());
}

// --- Column menus

void TestFSDesignViews::traceColumnMenuHidesAndShowsIdentifier()
{
    TestWindow window;
    FS& fs = *window.fs;
    QAction* identifier = nullptr;
    // Looks the action up by its text; if several matched, the last one would be kept.
    for (QAction* action : fs.headerATMenu->actions())
        if (action->text() == QLatin1String("Identifier"))
            identifier = action;
    QVERIFY(identifier);
    // The column number is carried in the action's data, not derived from its place in the menu.
    const int column = identifier->data().toInt();
    QCOMPARE(column, 9);
    QVERIFY(identifier->isChecked());
    // Each trigger flips the checked state and hides or shows the column to match.
    identifier->trigger();
    QVERIFY(fs.ui->mainATView->isColumnHidden(column));
    QVERIFY(!identifier->isChecked());  // as the menu shows it next time
    identifier->trigger();
    QVERIFY(!fs.ui->mainATView->isColumnHidden(column));
    QVERIFY(identifier->isChecked());
}

int main(int argc, char** argv)
{
    // The temporary directory lives for the whole run, since it is a local of main, and is deleted
    // when main returns.
    QTemporaryDir home;
    return runWindowTest<TestFSDesignViews>(argc, argv, home);
}

#include "tst_fsdesignviews.moc"

/*
 * Checks that the design model's undo stack reverses and replays additions, removals and edits
 * exactly. Each test builds a design through DesignBuilder on a MainDTModel, takes a snapshot with
 * dumpDesign or reads single cells by column, then drives undoStack() undo and redo and compares
 * the results. Signal spies check which indexes the model focuses or inserts and how many binding
 * or data changes it announces. The stack's command texts are checked too, both the top-level
 * commands and their children.
 */
#include "designfixture.h"
#include "maindteditcommand.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

class TestDesignUndo : public QObject
{
    Q_OBJECT

private slots:
    void addedRowsUndoAndRedo();
    void removalUndoRestoresTheWholeTree();
    void restoredStationComesBackUnbound();
    void instructionKeepsItsBareName();
    void editUndoRestoresTheExactValue();
    void commandTexts();
};

void TestDesignUndo::addedRowsUndoAndRedo()
{
    FakeHost host;
    MainDTModel model(nullptr, &host);
    DesignBuilder build(model);
    const auto segment = build.segment(build.network(), 1);
    // The spy is created before the station is built, so it catches the single focus the addition
    // emits, which points at the new row 0 under the segment.
    QSignalSpy focused(&model, &MainDTModel::indexFocused);
    build.station(segment, 4);
    QCOMPARE(focused.count(), 1);
    QCOMPARE(focused.takeFirst().at(0).value<QModelIndex>(), model.index(0, 0, segment));
    const QStringList withStation = dumpDesign(model);

    model.undoStack()->undo();
    QCOMPARE(model.rowCount(segment), 0);
    QCOMPARE(focused.count(), 1);
    // Undoing moves the focus back to the segment that held the station.
    QCOMPARE(focused.takeFirst().at(0).value<QModelIndex>(), QModelIndex(segment));
    // With station 4 removed, no address is taken, so the first free address is back to 0.
    QCOMPARE(model.getFirstFreeStationAddress(), quint8(0));

    model.undoStack()->redo();
    QCOMPARE(dumpDesign(model), withStation);
    // After redo the station is in the design again, but column 107 shows the unbound prompt and
    // the address cache again marks 4 as used.
    QCOMPARE(model.index(0, 107, segment).data().toString(), QStringLiteral("<Bind a device>"));
    QVERIFY(!model.stationAddressCache().isFree(4));
}

void TestDesignUndo::removalUndoRestoresTheWholeTree()
{
    FakeHost host;
    MainDTModel model(nullptr, &host);
    DesignBuilder build(model);
    const auto network = build.network();
    const auto segment = build.segment(network, 1);
    build.station(segment, 1);
    const auto station = build.station(segment, 2);
    const auto arbiter = build.arbiter(station, 2);
    const auto table = build.scanTable(arbiter, 1);
    // Twelve instructions make the removed subtree deep and wide enough that undo has to rebuild
    // many rows, not just one.
    for (int i = 0; i < 12; ++i)
        build.instruction(table, "SEND_ID_DAT", QString::asprintf("0x%04x", i));
    build.scanTable(arbiter, 2);
    const auto output = build.outputVariable(station, "0x0010", "3", true);
    build.message(output, true, 1, "0x0010", 2, "0x0020", 3);
    build.inputVariable(station, "0x0020");
    build.station(build.segment(network, 2), 3);
    const QStringList before = dumpDesign(model);
    // The removal below must add exactly one command on top of this count.
    const int steps = model.undoStack()->count();

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(model.removeRows(station.row(), 1, segment));
    QCOMPARE(model.undoStack()->count(), steps + 1);
    const QStringList after = dumpDesign(model);
    QCOMPARE(model.rowCount(segment), 1);

    model.undoStack()->undo();
    QCOMPARE(dumpDesign(model), before);
    // The station comes back first, then its children under it.
    QVERIFY(inserted.count() > 3);
    QCOMPARE(inserted.at(0).at(0).value<QModelIndex>(), QModelIndex(segment));
    // The removed station sits at row 1 because the station with address 1 was built first, at row
    // 0. Its own children are inserted after it, under its new index.
    QCOMPARE(inserted.at(1).at(0).value<QModelIndex>(), model.index(1, 0, segment));

    // Redo and a second undo must land on the same two snapshots again.
    model.undoStack()->redo();
    QCOMPARE(dumpDesign(model), after);
    model.undoStack()->undo();
    QCOMPARE(dumpDesign(model), before);
}

void TestDesignUndo::restoredStationComesBackUnbound()
{
    FakeHost host;
    host.boards = {makeBoard(2, 0, 1)};
    MainDTModel model(nullptr, &host);
    DesignBuilder build(model);
    const auto segment = build.segment(build.network(), 1);
    const auto station = build.station(segment, 1);
    build.arbiter(station, 0);
    // This binds the station to the board given to the host and fills the temperature column 106;
    // column 70 then reads true.
    model.setDataWithoutControl(cell(station, 107), "0 - USB - 1 Mbits/s - 0x00000001");
    model.setDataWithoutControl(cell(station, 106), "41.5 C");
    QVERIFY(cell(station, 70).data().toBool());

    QSignalSpy bindings(&model, &MainDTModel::devicesBindingChanged);
    QVERIFY(model.removeRows(0, 1, segment));
    model.undoStack()->undo();
    // Restoring the station unbinds it, which emits exactly one binding change.
    QCOMPARE(bindings.count(), 1);
    const QModelIndex restored = model.index(0, 0, segment);
    QCOMPARE(cell(restored, 107).data().toString(), QStringLiteral("<Bind a device>"));
    QCOMPARE(cell(restored, 70).data(), QVariant(false));
    QCOMPARE(cell(restored, 72).data(), QVariant(QString()));
    // Live columns that the unbinding does not write stay empty.
    QVERIFY(!cell(restored, 67).data().isValid());
    QVERIFY(!cell(restored, 106).data().isValid());
    // The arbiter under the station comes back with it.
    QCOMPARE(model.rowCount(restored), 1);
}

void TestDesignUndo::instructionKeepsItsBareName()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto table = build.scanTable(build.arbiter(build.station(build.segment(build.network(), 1), 1), 0), 1);
    build.instruction(table, "NEXT_MACRO");
    build.instruction(table, "SEND_APER");
    // The display role puts the row number in front of the stored name.
    QCOMPARE(model.index(1, 0, table).data().toString(), QStringLiteral("2 - SEND_APER ()"));

    QVERIFY(model.removeRows(1, 1, table));
    // The undo text is built from the display text, so it carries the row prefix.
    QCOMPARE(model.undoStack()->text(model.undoStack()->count() - 1), QStringLiteral("Remove - 2 - SEND_APER ()"));
    model.undoStack()->undo();
    // The edit role still holds the bare name after undo, so the row prefix is not stored twice.
    QCOMPARE(model.index(1, 0, table).data(Qt::EditRole).toString(), QStringLiteral("SEND_APER ()"));
    QCOMPARE(model.index(1, 0, table).data().toString(), QStringLiteral("2 - SEND_APER ()"));
}

void TestDesignUndo::editUndoRestoresTheExactValue()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto station = build.station(build.segment(build.network(), 1), 1);
    const QModelIndex slot = cell(station, 15);
    // Column 15 starts as the integer 0.
    QCOMPARE(slot.data().type(), QVariant::Int);

    // The edit stores the string "7", not an integer.
    QVERIFY(model.setData(slot, QStringLiteral("7")));
    QCOMPARE(slot.data(), QVariant(QStringLiteral("7")));
    // The spy starts after the edit so that it counts only the signal sent by undo.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.undoStack()->undo();
    QCOMPARE(slot.data().type(), QVariant::Int);
    QCOMPARE(slot.data().toInt(), 0);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>(), slot);
}

void TestDesignUndo::commandTexts()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto network = build.network();
    // This command is built but never pushed, so the stack keeps only the commands the builder
    // pushed.
    MainDTEditCommand edit(cell(network, 3), "FIP", Qt::EditRole, &model);
    QCOMPARE(edit.text(), QStringLiteral("Edit Item"));
    const QUndoCommand* add = model.undoStack()->command(0);
    QCOMPARE(add->text(), QStringLiteral("Add - Network"));
    // Adding the network is one command with two child steps: adding the rows, then setting their
    // first values.
    QCOMPARE(add->childCount(), 2);
    QCOMPARE(add->child(0)->text(), QStringLiteral("Add Item(s)"));
    QCOMPARE(add->child(1)->text(), QStringLiteral("Init item(s) value"));
    QVERIFY(model.removeRows(0, 1));
    QCOMPARE(model.undoStack()->command(1)->child(0)->text(), QStringLiteral("Remove Item"));
}

QTEST_MAIN(TestDesignUndo)
#include "tst_designundo.moc"

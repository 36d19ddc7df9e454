// The property panel over a design: the model filled from every item class,
// edits made with the editors written back through the design model with one
// undo entry each, and the editors' lists built from the design.
#include "propertypanelfixture.h"
#include "settingsdtdelegate.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QUndoStack>

#include <map>
#include <memory>

namespace {

using Cell = SettingsDTModel::Cell;

// A design with an item of every class.
struct FullDesign {
    // Builds a 1 Mbits/s network with segment 0. Station 1 holds the bus arbiter, its scan table
    // with a WAIT_TIME instruction, and output 0x0100; station 2 holds input 0x0100 and output
    // 0x0200. Each variable carries one message, and under the output sit an aperiodic list
    // referencing 0x0200 and a data rendering with mnemonic T1.
    FullDesign()
    {
        initDesignTestResources();
        network = build.network(QStringLiteral("1 Mbits/s"));
        segment = build.segment(network, 0);
        station = build.station(segment, 1);
        arbiter = build.arbiter(station, 3);
        scanTable = build.scanTable(arbiter, 0);
        waitTime = build.instruction(scanTable, QStringLiteral("WAIT_TIME"));
        output = build.outputVariable(station, QStringLiteral("0x0100"));
        station2 = build.station(segment, 2);
        input = build.inputVariable(station2, QStringLiteral("0x0100"));
        build.outputVariable(station2, QStringLiteral("0x0200"));
        outMessage = build.message(output, true, 0, QStringLiteral("0x0100"), 0, QStringLiteral("0x0200"));
        inMessage = build.message(input, false, 0, QStringLiteral("0x0100"), 0, QStringLiteral("0x0200"));
        // The pairs set design columns at creation; column 49 is the list mode and 48 the
        // referenced identifier, as the edit rows show.
        apList = build.add(output, MainDTModel::AperiodicList, QStringLiteral("Aperiodic List"), {{49, "Normal"}});
        reference = build.add(apList, MainDTModel::ReferenceVariable, QStringLiteral("ID (0x0200)"),
                              {{48, "0x0200"}});
        rendering = build.add(output, MainDTModel::DataRendering, QStringLiteral("Temperatures"));
        // Column 59 holds the mnemonic type and 61 its description, both read or edited below.
        mnemonic = build.add(rendering, MainDTModel::Mnemonic, QStringLiteral("T1"),
                             {{59, "UInt16"}, {60, "Big-Endian"}, {61, "deg C"}, {62, ""}, {63, 0}, {64, 15},
                              {65, "2"}});
        // Building pushes undo entries, and clearing them lets each test count only the entries
        // its own edits add.
        design.undoStack()->clear();
    }

    // Maps a row's item name to its index; map::at throws for a name not in the table, so a
    // mistyped row fails instead of selecting nothing.
    QPersistentModelIndex named(const QString& name) const
    {
        const std::map<QString, QPersistentModelIndex> items = {
            {"network", network},       {"segment", segment},     {"station", station},     {"arbiter", arbiter},
            {"scanTable", scanTable},   {"waitTime", waitTime},   {"output", output},       {"input", input},
            {"reference", reference},   {"outMessage", outMessage}, {"inMessage", inMessage}, {"apList", apList},
            {"rendering", rendering},   {"mnemonic", mnemonic}};
        return items.at(name);
    }

    FakeHost host;
    // Members initialise in declaration order: host before the design that takes its address, and
    // the design before the builder that takes it.
    MainDTModel design{nullptr, &host};
    DesignBuilder build{design};
    // Persistent indexes follow their rows while the builder and the tests insert more items.
    QPersistentModelIndex network, segment, station, arbiter, scanTable, waitTime, output, station2, input,
        outMessage, inMessage, apList, reference, rendering, mnemonic;
};

// Every entry text in combo order, enabled or not.
QStringList entries(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// A QComboBox's own model is a QStandardItemModel, and an entry is disabled by clearing
// Qt::ItemIsEnabled on its item, which is what this reads.
QStringList enabledEntries(const QComboBox* list)
{
    QStringList texts;
    const auto* items = qobject_cast<const QStandardItemModel*>(list->model());
    for (int i = 0; i < list->count(); ++i) {
        if (items->item(i)->flags() & Qt::ItemIsEnabled)
            texts << list->itemText(i);
    }
    return texts;
}

// Decimal texts from first to last inclusive, e.g. numbers(1, 4) gives "1" to "4"; empty when
// first exceeds last.
QStringList numbers(int first, int last)
{
    QStringList texts;
    for (int n = first; n <= last; ++n)
        texts << QString::number(n);
    return texts;
}

}  // namespace

class TestPropertyPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyClassShowsItsRows_data();
    void everyClassShowsItsRows();
    void loadedValuesAreTheDesigns();
    void maxStationAddressFollowsDroppedStations();
    void editsReachTheDesignWithOneUndoEntryEach_data();
    void editsReachTheDesignWithOneUndoEntryEach();
    void refusedEditLeavesDesignAndUndoAlone();
    void modelTesterStaysCleanThroughSelections();

    void silenceListSelectsTheStoredParameter_data();
    void silenceListSelectsTheStoredParameter();
    void silenceAndTSlotWriteTheirParameterFirst();
    void checkBoxesFollowTheCellsTruth_data();
    void checkBoxesFollowTheCellsTruth();
    void emissionChannelExcludesUsedChannels();
    void destinationLeavesOutTheSourceIdentifier();
    void attachedChannelOffersTheStationsChannels();
    void mnemonicSizesFollowTheOwner();
    void textMnemonicTypeResetsStartAndSize();
    void instructionAndDirectionNeedOutputIdentifiers();
    void usedNumbersAreDisabled();
    void pixmapEditorAsksForAnIconAndClears();
    void plainCellsGetTheStandardEditor();

private:
    // Held through unique_ptr so cleanup can destroy them in a chosen order.
    std::unique_ptr<FullDesign> m_design;
    std::unique_ptr<PropertyWindow> m_window;
    std::unique_ptr<SettingsDTDelegate> m_delegate;
    // Parent object handed to the delegate and to the stand-alone panel models, outliving both.
    QObject m_owner;
};

// Rebuilt for each test, so no edit or undo entry carries over; the window is built on the design
// and the delegate on the window.
void TestPropertyPanel::init()
{
    m_design = std::make_unique<FullDesign>();
    m_window = std::make_unique<PropertyWindow>(m_design->design);
    m_delegate = std::make_unique<SettingsDTDelegate>(&m_owner, m_window.get());
}

// Torn down in reverse, because the delegate refers to the window and the window to the design.
void TestPropertyPanel::cleanup()
{
    m_delegate.reset();
    m_window.reset();
    m_design.reset();
}

// The rows column lists the panel cells the class shows, as row, or as row.child for a child of a
// group row.
void TestPropertyPanel::everyClassShowsItsRows_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("rows");  // typed from the class table: row or row.child
    QTest::newRow("network") << "network" << "0 1 2 3.0 3.1 4.0 4.1 4.2";
    QTest::newRow("segment") << "segment" << "0 5";
    QTest::newRow("station") << "station" << "0 6 7";
    QTest::newRow("bus arbiter") << "arbiter" << "0 9 10 11.0 11.1";
    QTest::newRow("scan table") << "scanTable" << "0 12";
    QTest::newRow("instruction WAIT_TIME") << "waitTime" << "13 15";
    QTest::newRow("output variable") << "output" << "0 18 19 20 21 22 22.0 22.1 23 24 24.0 24.1 27";
    QTest::newRow("input variable") << "input" << "18 25 26 26.0 27";
    QTest::newRow("reference variable") << "reference" << "28";
    QTest::newRow("output message") << "outMessage" << "0 30.0 30.1 31.0 31.1 32.0 32.1 33 34";
    QTest::newRow("input message") << "inMessage" << "30.0 30.1 31.0 31.1";
    QTest::newRow("aperiodic list") << "apList" << "0 29";
    QTest::newRow("data rendering") << "rendering" << "0";
    QTest::newRow("mnemonic UInt16") << "mnemonic" << "0 35 36 37 38 39 40";
}

void TestPropertyPanel::everyClassShowsItsRows()
{
    QFETCH(QString, item);
    QFETCH(QString, rows);
    m_window->select(m_design->named(item));
    // A group row shows with its shown children; only the cells count here.
    QSet<QString> shown;
    for (const Cell& cell : m_window->shownCells())
        shown.insert(cell.child < 0 ? QString::number(cell.row) : QStringLiteral("%1.%2").arg(cell.row).arg(cell.child));
    const QStringList expected = rows.split(' ');
    // Compared as sets, so neither the order of the cells nor a repeated cell matters.
    QCOMPARE(shown, QSet<QString>(expected.begin(), expected.end()));
}

// The panel's values come from the selected item's design data; the output variable, for example,
// shows OUT, 0x0100 and MPS.
void TestPropertyPanel::loadedValuesAreTheDesigns()
{
    m_window->select(m_design->output);
    QCOMPARE(m_window->value(18).data().toString(), QStringLiteral("OUT"));
    QCOMPARE(m_window->value(19).data().toString(), QStringLiteral("0x0100"));
    QCOMPARE(m_window->value(20).data().toString(), QStringLiteral("MPS"));
    QCOMPARE(m_window->value(21).data().toString(), QStringLiteral("1"));
    QCOMPARE(m_window->value(22, 1).data().toString(), QStringLiteral("5"));
    // Refreshment on, emission channel off: the children follow their boxes.
    QVERIFY(m_window->properties.flags(m_window->value(22, 1)) & Qt::ItemIsEditable);
    QVERIFY(!(m_window->properties.flags(m_window->value(24, 0)) & Qt::ItemIsEnabled));

    m_window->select(m_design->outMessage);
    QCOMPARE(m_window->value(30, 1).data().toString(), QStringLiteral("0x0100"));
    QCOMPARE(m_window->value(31, 1).data().toString(), QStringLiteral("0x0200"));
    m_window->select(m_design->mnemonic);
    QCOMPARE(m_window->value(35).data().toString(), QStringLiteral("UInt16"));
    QCOMPARE(m_window->value(0).data().toString(), QStringLiteral("T1"));
}

// Stations 1 and 2 hold the addresses; three dropped take 0, 3 and 4. The
// network's read-only row shows the highest, and the undo of the drop takes
// it back.
void TestPropertyPanel::maxStationAddressFollowsDroppedStations()
{
    // Before the drop the highest address is 2, from station 2.
    m_window->select(m_design->network);
    QCOMPARE(m_window->value(4, 1).data().toString(), QStringLiteral("2"));
    // With Ctrl held, the drop asks how many stations to add; answerCountDialog(3) answers 3, so
    // the segment goes from 2 stations to 5.
    m_design->host.ctrlPressed = true;
    answerCountDialog(3);
    QVERIFY(dropItem(m_design->design, QStringLiteral("Station"), m_design->segment));
    m_design->host.ctrlPressed = false;
    QCOMPARE(m_design->design.rowCount(m_design->segment), 5);
    m_window->select(m_design->network);
    QCOMPARE(m_window->value(4, 1).data().toString(), QStringLiteral("4"));
    // The row is derived from the design and cannot be edited.
    QVERIFY(!(m_window->properties.flags(m_window->value(4, 1)) & Qt::ItemIsEditable));
    // One undo takes back all three stations, so the multi-drop was a single undo entry.
    m_design->design.undoStack()->undo();
    m_window->select(m_design->network);
    QCOMPARE(m_window->value(4, 1).data().toString(), QStringLiteral("2"));
}

// Each row gives the item and panel cell edited, the input, the design column it must reach and
// the text stored there; "2.50" is stored as 2.5 and "40.0" as 40.
void TestPropertyPanel::editsReachTheDesignWithOneUndoEntryEach_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("child");
    QTest::addColumn<QString>("input");  // typed, chosen or ticked ("true") in the cell's editor
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("stored");
    QTest::newRow("network name") << "network" << 0 << -1 << "Net A" << 0 << "Net A";
    QTest::newRow("segment name") << "segment" << 0 << -1 << "Field" << 0 << "Field";
    QTest::newRow("station address") << "station" << 6 << -1 << "7" << 13 << "7";
    QTest::newRow("arbiter priority") << "arbiter" << 10 << -1 << "5" << 17 << "5";
    QTest::newRow("scan table name") << "scanTable" << 0 << -1 << "Main" << 0 << "Main";
    QTest::newRow("instruction time") << "waitTime" << 15 << -1 << "2.50" << 25 << "2.5";
    QTest::newRow("production period") << "output" << 22 << 1 << "40.0" << 37 << "40";
    QTest::newRow("variable length") << "output" << 21 << -1 << "4" << 34 << "4";
    QTest::newRow("input identifier") << "input" << 25 << -1 << "0x0200" << 44 << "0x0200";
    QTest::newRow("reference identifier") << "reference" << 28 << -1 << "0x0100" << 48 << "0x0100";
    QTest::newRow("acknowledgment") << "outMessage" << 33 << -1 << "true" << 58 << "true";
    QTest::newRow("aperiodic list mode") << "apList" << 29 << -1 << "Urgent" << 49 << "Urgent";
    QTest::newRow("rendering name") << "rendering" << 0 << -1 << "Pressures" << 0 << "Pressures";
    QTest::newRow("mnemonic description") << "mnemonic" << 37 << -1 << "bar" << 61 << "bar";
}

void TestPropertyPanel::editsReachTheDesignWithOneUndoEntryEach()
{
    QFETCH(QString, item);
    QFETCH(int, row);
    QFETCH(int, child);
    QFETCH(QString, input);
    QFETCH(int, column);
    QFETCH(QString, stored);
    const QPersistentModelIndex target = m_design->named(item);
    m_window->select(target);
    // Undo entries before the edit; exactly one more must follow it.
    const int entries = m_design->design.undoStack()->count();

    // The input goes through the delegate's editor and its commit, the same path a user's edit
    // takes.
    OpenEditor editor(*m_delegate, m_window->value(row, child));
    QVERIFY(editor.widget);
    QVERIFY2(editor.enter(input), qPrintable(input));
    editor.commit();

    // sibling on the item's row with the design column reads the stored value straight from the
    // design.
    QCOMPARE(target.sibling(target.row(), column).data().toString(), stored);
    QCOMPARE(m_design->design.undoStack()->count(), entries + 1);
    // The panel was filled again from the design.
    QCOMPARE(m_window->value(row, child).data().toString(), stored);
}

// A valid "3" first gives the cell a known value. "2,5", with a comma, is then refused: setData
// returns false, the design dump and the undo count stay as they were, and the panel records a
// level-1 message.
void TestPropertyPanel::refusedEditLeavesDesignAndUndoAlone()
{
    m_window->select(m_design->waitTime);
    QVERIFY(m_window->properties.setData(m_window->value(15), QStringLiteral("3")));
    const int entries = m_design->design.undoStack()->count();
    const QStringList before = dumpDesign(m_design->design);
    QVERIFY(!m_window->properties.setData(m_window->value(15), QStringLiteral("2,5")));
    QCOMPARE(dumpDesign(m_design->design), before);
    QCOMPARE(m_design->design.undoStack()->count(), entries);
    QCOMPARE(m_window->messages.last(),
             qMakePair(quint8(1), QStringLiteral("Invalid Time entry. Time Instruction must be a float value.")));
}

// The tester checks the panel model's structure and signals on every change, while the panel is
// refilled for each item of the design in turn and then through two edits of the output variable.
void TestPropertyPanel::modelTesterStaysCleanThroughSelections()
{
    QAbstractItemModelTester tester(&m_window->properties, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const QModelIndex& item : m_design->design.getAllIndexes())
        m_window->select(item);
    m_window->select(m_design->output);
    QVERIFY(m_window->properties.setData(m_window->value(22), false));
    QVERIFY(m_window->properties.setData(m_window->value(19), QStringLiteral("0x0300")));
}

// At 1 Mbit/s the silence list holds parameters 27 to 63, and the entry is the value minus 27:
// 0x1e is 30, entry 3; 0x3f is 63, entry 36; decimal 40 is entry 13. Values out of range or not
// numbers fall back to the default 30, entry 3.
void TestPropertyPanel::silenceListSelectsTheStoredParameter_data()
{
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<int>("entry");
    // 1 Mbit/s: silence parameters 27 to 63, default 30.
    QTest::newRow("0x1e") << "0x1e" << 3;
    QTest::newRow("lowest") << "0x1b" << 0;
    QTest::newRow("highest") << "0x3f" << 36;
    QTest::newRow("decimal") << "40" << 13;
    QTest::newRow("below the range") << "0x1a" << 3;
    QTest::newRow("above the range") << "0x40" << 3;
    QTest::newRow("not a number") << "abc" << 3;
}

void TestPropertyPanel::silenceListSelectsTheStoredParameter()
{
    QFETCH(QString, parameter);
    QFETCH(int, entry);
    FakeStatusBar bar;
    // A stand-alone panel model, not tied to the design, so cells can be set directly; the speed
    // is set first because the silence list is built from it.
    SettingsDTModel panel(42, 2, &m_owner, &bar);
    QVERIFY(panel.setData(panel.valueIndex({2, -1}), QStringLiteral("1 Mbits/s")));
    QVERIFY(panel.setData(panel.valueIndex({3, 2}), parameter));
    OpenEditor editor(*m_delegate, panel.valueIndex({3, 0}));
    QVERIFY(editor.list());
    QCOMPARE(editor.list()->count(), 63 - 27 + 1);
    QCOMPARE(editor.list()->currentIndex(), entry);
}

// Choosing a list entry writes the hidden parameter cell before the shown text. Silence entry 5 is
// 27 + 5 = 32, stored as 0x20 in child 2; turnaround entry 0 is 45, stored as 0x2d in child 3.
void TestPropertyPanel::silenceAndTSlotWriteTheirParameterFirst()
{
    FakeStatusBar bar;
    SettingsDTModel panel(42, 2, &m_owner, &bar);
    QVERIFY(panel.setData(panel.valueIndex({2, -1}), QStringLiteral("1 Mbits/s")));
    QList<Cell> order;
    // itemChanged fires once per cell written, so order records the sequence of writes.
    connect(&panel, &QStandardItemModel::itemChanged, this,
            [&](QStandardItem* item) { order << SettingsDTModel::cellOf(item->index()); });

    OpenEditor silence(*m_delegate, panel.valueIndex({3, 0}));
    silence.list()->setCurrentIndex(5);
    silence.commit();
    QCOMPARE(panel.valueIndex({3, 2}).data().toString(), QStringLiteral("0x20"));
    QCOMPARE(panel.valueIndex({3, 0}).data().toString(), silence.list()->itemText(5));
    QCOMPARE(order, (QList<Cell>{{3, 2}, {3, 0}}));

    order.clear();
    OpenEditor turnAround(*m_delegate, panel.valueIndex({3, 1}));
    QCOMPARE(turnAround.list()->count(), 63 - 45 + 1);
    turnAround.list()->setCurrentIndex(0);
    turnAround.commit();
    QCOMPARE(panel.valueIndex({3, 3}).data().toString(), QStringLiteral("0x2d"));
    QCOMPARE(order, (QList<Cell>{{3, 3}, {3, 1}}));

    // The T-slot list is the network's (the design's speed), chosen by index.
    order.clear();
    OpenEditor tslot(*m_delegate, panel.valueIndex({7, -1}));
    // The network's four T-slot entries; the chosen index, not its text, goes into row 8, and
    // reopening the editor selects from that index.
    QCOMPARE(tslot.list()->count(), 4);
    tslot.list()->setCurrentIndex(2);
    tslot.commit();
    QCOMPARE(panel.valueIndex({8, -1}).data(), QVariant(2));
    QCOMPARE(panel.valueIndex({7, -1}).data().toString(), tslot.list()->itemText(2));
    QCOMPARE(order, (QList<Cell>{{8, -1}, {7, -1}}));
    OpenEditor again(*m_delegate, panel.valueIndex({7, -1}));
    QCOMPARE(again.list()->currentIndex(), 2);
}

// Stored values of any form map onto the box: texts "true" or "false" in any case, a bool, a
// number with 0 as false, and an empty text as false.
void TestPropertyPanel::checkBoxesFollowTheCellsTruth_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("child");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("checked");
    QTest::newRow("enabled text true") << 9 << -1 << QVariant("true") << true;
    QTest::newRow("enabled text false") << 9 << -1 << QVariant("false") << false;
    QTest::newRow("refreshment bool") << 22 << -1 << QVariant(true) << true;
    QTest::newRow("transfer request zero") << 23 << -1 << QVariant(0) << false;
    QTest::newRow("acknowledgment empty") << 33 << -1 << QVariant("") << false;
    QTest::newRow("dynamic text true") << 22 << 0 << QVariant("true") << true;
    QTest::newRow("reception channel upper case") << 27 << -1 << QVariant("FALSE") << false;
}

void TestPropertyPanel::checkBoxesFollowTheCellsTruth()
{
    QFETCH(int, row);
    QFETCH(int, child);
    QFETCH(QVariant, stored);
    QFETCH(bool, checked);
    FakeStatusBar bar;
    SettingsDTModel panel(42, 2, &m_owner, &bar);
    const QModelIndex cell = panel.valueIndex({row, child});
    QVERIFY(panel.setData(cell, stored));
    OpenEditor editor(*m_delegate, cell);
    auto* box = qobject_cast<QCheckBox*>(editor.widget.get());
    QVERIFY(box);
    // The box paints its own background over the cell.
    QVERIFY(box->autoFillBackground());
    QCOMPARE(box->isChecked(), checked);
    box->setChecked(!checked);
    // Committing writes a bool, not a text, whatever form the cell held before.
    editor.commit();
    QCOMPARE(cell.data(), QVariant(!checked));
}

// Channels 1 to 8 of station 2 are all taken, so for the last variable Periodic is disabled and
// only Aperiodic can be chosen.
void TestPropertyPanel::emissionChannelExcludesUsedChannels()
{
    DesignBuilder& build = m_design->build;
    QPersistentModelIndex last;
    for (int channel = 1; channel <= 8; ++channel)
        last = build.outputVariable(m_design->station2, QStringLiteral("0x%1").arg(0x300 + channel, 4, 16, QChar('0')),
                                    channel);
    m_window->select(last);
    OpenEditor type(*m_delegate, m_window->value(24, 0));
    QCOMPARE(entries(type.list()), (QStringList{"Aperiodic", "Periodic"}));
    QCOMPARE(enabledEntries(type.list()), QStringList{"Aperiodic"});

    FakeStatusBar bar;
    SettingsDTModel panel(42, 2, &m_owner, &bar);
    QVERIFY(panel.setData(panel.valueIndex({24, 0}), QStringLiteral("Aperiodic")));
    OpenEditor aperiodic(*m_delegate, panel.valueIndex({24, 1}));
    // The aperiodic type offers the single channel 0.
    QCOMPARE(entries(aperiodic.list()), QStringList{"0"});

    // Station 1 uses channels 2 and 5.
    build.outputVariable(m_design->station, QStringLiteral("0x0500"), 2);
    const QPersistentModelIndex five = build.outputVariable(m_design->station, QStringLiteral("0x0501"), 5);
    m_window->select(five);
    // The type comes from the stand-alone panel's cell, while the exclusions come from the item
    // selected in the window, here station 1's variable on channel 5.
    QVERIFY(panel.setData(panel.valueIndex({24, 0}), QStringLiteral("Periodic")));
    OpenEditor periodic(*m_delegate, panel.valueIndex({24, 1}));
    QCOMPARE(entries(periodic.list()), numbers(1, 8));
    // Channels 2 and 5 of station 1 are disabled, 5 included although it is the selected
    // variable's own channel.
    QCOMPARE(enabledEntries(periodic.list()), (QStringList{"1", "3", "4", "6", "7", "8"}));
    OpenEditor bothTypes(*m_delegate, panel.valueIndex({24, 0}));
    QCOMPARE(enabledEntries(bothTypes.list()), (QStringList{"Aperiodic", "Periodic"}));
}

// A second segment with station 3 and output 0x0300, and a message from it to segment 0's 0x0100.
void TestPropertyPanel::destinationLeavesOutTheSourceIdentifier()
{
    DesignBuilder& build = m_design->build;
    const QPersistentModelIndex segment1 = build.segment(m_design->network, 1);
    const QPersistentModelIndex station3 = build.station(segment1, 3);
    const QPersistentModelIndex variable = build.outputVariable(station3, QStringLiteral("0x0300"));
    const QPersistentModelIndex message =
        build.message(variable, true, 1, QStringLiteral("0x0300"), 0, QStringLiteral("0x0100"));
    m_window->select(message);
    QCOMPARE(m_window->value(30, 1).data().toString(), QStringLiteral("0x0300"));

    // Segment 1's only identifier is the message's own source.
    OpenEditor segments(*m_delegate, m_window->value(31, 0));
    QCOMPARE(entries(segments.list()), QStringList{"0"});
    OpenEditor ids(*m_delegate, m_window->value(31, 1));
    // Segment 0's identifiers, 0x0100 and 0x0200, with the stored destination selected.
    QCOMPARE(entries(ids.list()), (QStringList{"0x0100", "0x0200"}));
    QCOMPARE(ids.list()->currentText(), QStringLiteral("0x0100"));

    m_window->select(m_design->outMessage);
    OpenEditor fromSegment0(*m_delegate, m_window->value(31, 0));
    // From segment 0 both segments are offered, but 0x0100, the message's own source, is left out
    // of segment 0's identifiers.
    QCOMPARE(entries(fromSegment0.list()), (QStringList{"0", "1"}));
    OpenEditor idsOfSegment0(*m_delegate, m_window->value(31, 1));
    QCOMPARE(entries(idsOfSegment0.list()), QStringList{"0x0200"});
}

// Station 1 starts with no output on a channel, so neither attached-channel type is enabled.
void TestPropertyPanel::attachedChannelOffersTheStationsChannels()
{
    m_window->select(m_design->outMessage);
    OpenEditor none(*m_delegate, m_window->value(32, 0));
    QCOMPARE(entries(none.list()), (QStringList{"Aperiodic", "Periodic"}));
    QCOMPARE(enabledEntries(none.list()), QStringList{});

    DesignBuilder& build = m_design->build;
    build.outputVariable(m_design->station, QStringLiteral("0x0150"), 3);
    build.outputVariable(m_design->station, QStringLiteral("0x0160"), 0, true);
    m_window->select(m_design->outMessage);
    OpenEditor both(*m_delegate, m_window->value(32, 0));
    QCOMPARE(enabledEntries(both.list()), (QStringList{"Aperiodic", "Periodic"}));

    FakeStatusBar bar;
    SettingsDTModel panel(42, 2, &m_owner, &bar);
    QVERIFY(panel.setData(panel.valueIndex({32, 0}), QStringLiteral("Periodic")));
    OpenEditor periodic(*m_delegate, panel.valueIndex({32, 1}));
    // Periodic offers only the station's periodic channel 3, and aperiodic offers 0.
    QCOMPARE(entries(periodic.list()), QStringList{"3"});
    QVERIFY(panel.setData(panel.valueIndex({32, 0}), QStringLiteral("Aperiodic")));
    OpenEditor aperiodic(*m_delegate, panel.valueIndex({32, 1}));
    QCOMPARE(entries(aperiodic.list()), QStringList{"0"});

    // Without a station, no exclusion and no periodic channel.
    m_window->select(m_design->segment);
    QVERIFY(panel.setData(panel.valueIndex({32, 0}), QStringLiteral("Periodic")));
    OpenEditor unknown(*m_delegate, panel.valueIndex({32, 0}));
    QCOMPARE(enabledEntries(unknown.list()), (QStringList{"Aperiodic", "Periodic"}));
    OpenEditor noChannels(*m_delegate, panel.valueIndex({32, 1}));
    QCOMPARE(entries(noChannels.list()), QStringList{});
}

// Column 34, the variable length, is set to 4 without the design's checks; a mnemonic under that
// variable lists sizes 1 to 125 with only 1 to 4 enabled.
void TestPropertyPanel::mnemonicSizesFollowTheOwner()
{
    QVERIFY(m_design->design.setDataWithoutControl(cell(m_design->output, 34), 4));
    m_window->select(m_design->mnemonic);
    OpenEditor ofVariable(*m_delegate, m_window->value(41));
    QCOMPARE(entries(ofVariable.list()), numbers(1, 125));
    QCOMPARE(enabledEntries(ofVariable.list()), numbers(1, 4));

    DesignBuilder& build = m_design->build;
    const QPersistentModelIndex rendering =
        build.add(m_design->outMessage, MainDTModel::DataRendering, QStringLiteral("Text"));
    const QPersistentModelIndex text = build.add(rendering, MainDTModel::Mnemonic, QStringLiteral("Label"),
                                                 {{59, "Ascii"}, {60, "Big-Endian"}, {63, 0}, {64, 7}, {65, "1"}});
    m_window->select(text);
    OpenEditor ofMessage(*m_delegate, m_window->value(41));
    // Under a message the sizes run from 1 to 256, all enabled.
    QCOMPARE(entries(ofMessage.list()), numbers(1, 256));
    QCOMPARE(enabledEntries(ofMessage.list()), numbers(1, 256));

    m_window->select(m_design->station);
    OpenEditor ofNothing(*m_delegate, m_window->value(41));
    // A station owns no mnemonic, so the list is empty.
    QCOMPARE(entries(ofNothing.list()), QStringList{});
}

// Start bit 7 and size 3 are set before each type change. UInt16 leaves them and writes only the
// type; Hexa and Ascii reset the start to 0 and the size to 1, written in the order type, start,
// size.
void TestPropertyPanel::textMnemonicTypeResetsStartAndSize()
{
    FakeStatusBar bar;
    SettingsDTModel panel(42, 2, &m_owner, &bar);
    for (const QString& type : {QStringLiteral("UInt16"), QStringLiteral("Hexa"), QStringLiteral("Ascii")}) {
        QVERIFY(panel.setData(panel.valueIndex({39, -1}), 7));
        QVERIFY(panel.setData(panel.valueIndex({41, -1}), QStringLiteral("3")));
        QList<Cell> order;
        const auto connection = connect(&panel, &QStandardItemModel::itemChanged, this,
                                        [&](QStandardItem* item) { order << SettingsDTModel::cellOf(item->index()); });
        OpenEditor editor(*m_delegate, panel.valueIndex({35, -1}));
        editor.list()->setCurrentIndex(editor.list()->findText(type));
        editor.commit();
        // Disconnected before the loop body ends, because the lambda holds a reference to this
        // iteration's order list.
        disconnect(connection);
        QCOMPARE(panel.valueIndex({35, -1}).data().toString(), type);
        if (type == QLatin1String("UInt16")) {
            QCOMPARE(panel.valueIndex({39, -1}).data(), QVariant(7));
            QCOMPARE(order, (QList<Cell>{{35, -1}}));
        } else {
            QCOMPARE(panel.valueIndex({39, -1}).data(), QVariant(0));
            QCOMPARE(panel.valueIndex({41, -1}).data(), QVariant(1));
            QCOMPARE(order, (QList<Cell>{{35, -1}, {39, -1}, {41, -1}}));
        }
    }
}

// A design of its own with one station and no variables, and a window with nothing selected.
void TestPropertyPanel::instructionAndDirectionNeedOutputIdentifiers()
{
    FakeHost host;
    MainDTModel design(nullptr, &host);
    DesignBuilder build(design);
    const QPersistentModelIndex network = build.network();
    const QPersistentModelIndex station = build.station(build.segment(network, 0), 1);
    PropertyWindow window(design);
    SettingsDTDelegate delegate(&m_owner, &window);

    OpenEditor types(delegate, window.value(13));
    QCOMPARE(entries(types.list()), (QStringList{"SEND_ID_DAT", "SEND_ID_MSG", "SEND_MSG", "SEND_APER", "NEXT_MACRO",
                                                 "SUSPEND", "WAIT_TIME", "WAIT_SYNC", "TESTP"}));
    // With no output identifier, SEND_ID_DAT and SEND_ID_MSG are disabled, leaving 7 of the 9
    // types.
    QCOMPARE(enabledEntries(types.list()).first(), QStringLiteral("SEND_MSG"));
    QCOMPARE(enabledEntries(types.list()).size(), 7);

    build.outputVariable(station, QStringLiteral("0x0100"));
    OpenEditor oneOutput(delegate, window.value(18));
    QCOMPARE(entries(oneOutput.list()), (QStringList{"IN", "OUT"}));
    // With one output only OUT is enabled; IN is enabled once there are two.
    QCOMPARE(enabledEntries(oneOutput.list()), QStringList{"OUT"});
    OpenEditor typesNow(delegate, window.value(13));
    QCOMPARE(enabledEntries(typesNow.list()).size(), 9);

    build.outputVariable(station, QStringLiteral("0x0020"));
    OpenEditor twoOutputs(delegate, window.value(18));
    QCOMPARE(enabledEntries(twoOutputs.list()), (QStringList{"IN", "OUT"}));
    OpenEditor ids(delegate, window.value(14));
    // Identifiers are listed in ascending order, not in the order they were added.
    QCOMPARE(entries(ids.list()), (QStringList{"0x0020", "0x0100"}));
}

// Used numbers stay listed but are disabled; stations 1 and 2 hold addresses 1 and 2, and the
// current address is still selected.
void TestPropertyPanel::usedNumbersAreDisabled()
{
    m_window->select(m_design->station);
    OpenEditor addresses(*m_delegate, m_window->value(6));
    QCOMPARE(entries(addresses.list()), numbers(0, 255));
    QCOMPARE(addresses.list()->currentText(), QStringLiteral("1"));
    QStringList free = numbers(0, 255);
    free.removeAll("1");
    free.removeAll("2");
    QCOMPARE(enabledEntries(addresses.list()), free);

    m_window->select(m_design->segment);
    OpenEditor segments(*m_delegate, m_window->value(5));
    // Segment 0 exists, so 0 is disabled.
    QCOMPARE(enabledEntries(segments.list()), numbers(1, 255));

    m_window->select(m_design->arbiter);
    OpenEditor levels(*m_delegate, m_window->value(10));
    // Sixteen priority levels with both ends labelled; the arbiter's own level 3 is selected but
    // disabled, leaving 15 enabled.
    QCOMPARE(entries(levels.list()), QStringList{"0  (Highest)"} + numbers(1, 14) + QStringList{"15  (Lowest)"});
    QCOMPARE(levels.list()->currentIndex(), 3);
    QVERIFY(!enabledEntries(levels.list()).contains("3"));
    QCOMPARE(enabledEntries(levels.list()).size(), 15);

    FakeStatusBar bar;
    SettingsDTModel panel(42, 2, &m_owner, &bar);
    QVERIFY(panel.setData(panel.valueIndex({16, -1}), QStringLiteral("7")));
    OpenEditor events(*m_delegate, panel.valueIndex({16, -1}));
    QCOMPARE(entries(events.list()), numbers(0, 255));
    // Stored "7" selects entry 7, and choosing entry 200 stores the integer 200.
    QCOMPARE(events.list()->currentIndex(), 7);
    events.list()->setCurrentIndex(200);
    events.commit();
    QCOMPARE(panel.valueIndex({16, -1}).data(), QVariant(200));

    OpenEditor pdu(*m_delegate, panel.valueIndex({20, -1}));
    QCOMPARE(entries(pdu.list()), (QStringList{"MPS", "SM_MPS"}));
    // The entries carry item data besides their text; SM_MPS carries 80.
    QCOMPARE(pdu.list()->itemData(1), QVariant(80));
}

// The pixmap cell shows its icon as decoration. Its editor is a read-only line with pick and clear
// actions, and picking asks the window rather than editing the text.
void TestPropertyPanel::pixmapEditorAsksForAnIconAndClears()
{
    FakeStatusBar bar;
    SettingsDTModel panel(42, 2, &m_owner, &bar);
    const QModelIndex pixmap = panel.valueIndex({38, -1});
    QVERIFY(panel.setData(pixmap, mnemoIconPath()));
    QVERIFY(panel.data(pixmap, Qt::DecorationRole).isValid());

    OpenEditor editor(*m_delegate, pixmap);
    auto* line = qobject_cast<QLineEdit*>(editor.widget.get());
    QVERIFY(line);
    QVERIFY(line->isReadOnly());
    QCOMPARE(line->text(), mnemoIconPath());
    auto* pick = line->findChild<QAction*>(QStringLiteral("pixmapPickAction"));
    auto* clear = line->findChild<QAction*>(QStringLiteral("pixmapClearAction"));
    QVERIFY(pick && clear);
    QVERIFY(!pick->icon().isNull() && !clear->icon().isNull());
    pick->trigger();
    QCOMPARE(m_window->pixmapRequests, 1);
    clear->trigger();
    editor.commit();
    // Clearing empties the text and removes the decoration.
    QCOMPARE(pixmap.data().toString(), QString());
    QVERIFY(!panel.data(pixmap, Qt::DecorationRole).isValid());
}

void TestPropertyPanel::plainCellsGetTheStandardEditor()
{
    FakeStatusBar bar;
    SettingsDTModel panel(42, 2, &m_owner, &bar);
    // These cells get a writable line edit: the text shown is the stored one, and the typed text
    // is committed unchanged.
    for (const Cell& cell : {Cell{0, -1}, Cell{15, -1}, Cell{17, -1}, Cell{37, -1}, Cell{22, 1}, Cell{19, -1}}) {
        QVERIFY(panel.setData(panel.valueIndex(cell), QStringLiteral("12")));
        OpenEditor editor(*m_delegate, panel.valueIndex(cell));
        auto* line = qobject_cast<QLineEdit*>(editor.widget.get());
        QVERIFY(line);
        QVERIFY(!line->isReadOnly());
        QCOMPARE(line->text(), QStringLiteral("12"));
        line->setText(QStringLiteral("13"));
        editor.commit();
        QCOMPARE(panel.valueIndex(cell).data().toString(), QStringLiteral("13"));
    }
    OpenEditor bits(*m_delegate, panel.valueIndex({39, -1}));
    auto* spin = qobject_cast<QSpinBox*>(bits.widget.get());
    QVERIFY(spin);
    // The start bit cell spins up to 65535; the variable length spins from 1 to 125.
    QCOMPARE(spin->maximum(), 65535);
    OpenEditor length(*m_delegate, panel.valueIndex({21, -1}));
    spin = qobject_cast<QSpinBox*>(length.widget.get());
    QVERIFY(spin);
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), 125);
}

QTEST_MAIN(TestPropertyPanel)
#include "tst_propertypanel.moc"

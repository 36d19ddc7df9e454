/*
 * Exercises the design tree model, MainDTModel, and its TreeItem nodes through Qt Test slots. Most
 * slots build a fresh model with DesignBuilder from the shared fixture, then check counts, paths,
 * display text, decorations, flags, headers and per-class column lists. The removal and insertion
 * slots watch model signals with QSignalSpy and read the undo stack's count, index and texts, so
 * they pin down both what changes and what gets announced. Several slots attach
 * QAbstractItemModelTester, which fails the test on any breach of the item-model contract while
 * rows come and go through undo and redo. Column numbers refer to the 108 headers listed in
 * headerTexts.
 */
#include "designfixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// Qt Test runs these private slots one after another in declaration order; each slot makes its own
// MainDTModel, so no model state carries from one slot to the next.
class TestDesignModel : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots; registering Qt::Orientation lets QSignalSpy record
    // headerDataChanged, whose first argument has that type.
    void initTestCase()
    {
        // The icon slots compare decorations against images under the :/images/images/ resource
        // prefix, so the resources are set up here, before any of them runs.
        initDesignTestResources();
        qRegisterMetaType<Qt::Orientation>();
    }
    void treeItemBounds();
    void indexPaths();
    void rowAndColumnCounts();
    void instructionNumbering_data();
    void instructionNumbering();
    void rolesOtherThanDisplayEditDecoration();
    void classAndMnemonicIcons();
    void stationDecorations();
    void variableFlagDecorations();
    void flags_data();
    void flags();
    void headerTexts();
    void headerDataAndSetHeaderData();
    void classNames();
    void columnsForClass_data();
    void columnsForClass();
    void removeRowsRefusesMissingRows();
    void removeRowsRemovesOneItemWithChildren();
    void rowsUnderAParentOfAnotherColumnAreAnnouncedUnderItsRow();
    void removalRepairsNetworkMaxima();
    void removingFirstScanTableRenumbersTheNext();
    void clearAnnouncesOnlyExistingRows();
    void modelTesterStaysCleanThroughChanges();
    void instructionNumbersFollowRowChanges();
};

// A bare root with three data columns: insertChildren takes a position from 0 to childCount, so -1
// and 1 fail on an empty root while 0 succeeds, and child, setData, data and removeChildren reject
// out-of-range arguments instead of clamping them.
void TestDesignModel::treeItemBounds()
{
    TreeItem root(QVector<QVariant>(3));
    QCOMPARE(root.row(), 0);
    QVERIFY(!root.insertChildren(-1, 1, 3));
    QVERIFY(!root.insertChildren(1, 1, 3));
    // Two children of four columns, then one more at position 1, gives three children; the last
    // reports row 2, and a fresh child's data starts invalid.
    QVERIFY(root.insertChildren(0, 2, 4));
    QVERIFY(root.insertChildren(1, 1, 4));
    QCOMPARE(root.childCount(), 3);
    QCOMPARE(root.child(2)->row(), 2);
    QCOMPARE(root.child(0)->columnCount(), 4);
    QVERIFY(!root.child(0)->data(0).isValid());
    QVERIFY(root.child(3) == nullptr);
    QVERIFY(root.child(-1) == nullptr);
    // setData is bounded by the root's own three columns, so 3 and -1 fail and 2 succeeds; data on
    // column 9 just returns an invalid QVariant.
    QVERIFY(!root.setData(3, 1));
    QVERIFY(!root.setData(-1, 1));
    QVERIFY(root.setData(2, 7));
    QCOMPARE(root.data(2), QVariant(7));
    QVERIFY(!root.data(9).isValid());
    // removeChildren(2, 2) would need rows 2 and 3 of only three, so it fails whole; removing rows
    // 1 and 2 then leaves the first child alone.
    QVERIFY(!root.removeChildren(2, 2));
    QVERIFY(!root.removeChildren(-1, 1));
    QVERIFY(root.removeChildren(1, 2));
    QCOMPARE(root.childCount(), 1);
}

void TestDesignModel::indexPaths()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto network = build.network();
    build.segment(network, 1);
    const auto segment = build.segment(network, 2);
    const auto station = build.station(segment, 5);

    // A path holds one (row, column) pair per level from the top: the network at row 0, the second
    // segment at row 1, then the station's row with the asked cell's column, 13 (Station Address);
    // the ancestors appear with column 0.
    const QModelIndex target = cell(station, 13);
    const TreeItem::Path path = TreeItem::pathFromIndex(target);
    QCOMPARE(path, (TreeItem::Path{{0, 0}, {1, 0}, {0, 13}}));
    QCOMPARE(TreeItem::pathToIndex(path, &model), target);
    // An empty index gives an empty path, an empty path gives an invalid index, and a path through
    // a row that does not exist (the network has two segments, not six) also gives an invalid
    // index.
    QVERIFY(TreeItem::pathFromIndex(QModelIndex()).isEmpty());
    QVERIFY(!TreeItem::pathToIndex({}, &model).isValid());
    QVERIFY(!TreeItem::pathToIndex({{0, 0}, {5, 0}}, &model).isValid());
}

void TestDesignModel::rowAndColumnCounts()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto network = build.network();
    build.segment(network, 1);
    // Every row has 108 columns, the header count, whatever its parent; children hang only off
    // column 0, so column 3 of the network reports no rows even though the network has a segment.
    QCOMPARE(model.columnCount(), 108);
    QCOMPARE(model.columnCount(network), 108);
    QCOMPARE(model.rowCount(network), 1);
    QCOMPARE(model.rowCount(cell(network, 3)), 0);
    QVERIFY(model.index(0, 200).isValid());  // any column of an existing row
    // Only one top-level row exists, so row 1 is invalid; the network has no parent, and a child
    // at column 12 names its parent by the network's column-0 index.
    QVERIFY(!model.index(1, 0).isValid());
    QVERIFY(!model.parent(network).isValid());
    QCOMPARE(model.parent(model.index(0, 12, network)), QModelIndex(network));
}

// The shown number is the row plus one, zero-padded to as many digits as the sibling count has: 12
// siblings make row 2 show 03, 1000 siblings make row 41 show 0042, and 9 siblings get no padding.
void TestDesignModel::instructionNumbering_data()
{
    QTest::addColumn<int>("siblings");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("shown");
    QTest::newRow("9 siblings") << 9 << 2 << "3 - SUSPEND ()";
    QTest::newRow("10 siblings") << 10 << 0 << "01 - SUSPEND ()";
    QTest::newRow("12 siblings") << 12 << 2 << "03 - SUSPEND ()";
    QTest::newRow("99 siblings") << 99 << 98 << "99 - SUSPEND ()";
    QTest::newRow("100 siblings") << 100 << 0 << "001 - SUSPEND ()";
    QTest::newRow("1000 siblings") << 1000 << 41 << "0042 - SUSPEND ()";
    QTest::newRow("10000 siblings") << 10000 << 0 << "00001 - SUSPEND ()";
}

void TestDesignModel::instructionNumbering()
{
    QFETCH(int, siblings);
    QFETCH(int, row);
    QFETCH(QString, shown);
    MainDTModel model;
    DesignBuilder build(model);
    const auto network = build.network();
    // Instructions sit under a scan table, which needs an arbiter, a station, a segment and a
    // network above it.
    const auto table = build.scanTable(build.arbiter(build.station(build.segment(network, 0), 0), 0), 1);
    // Each RowValues maps a column to a value: 0 the name, 1 the class text, 2 the class type 5
    // (instruction, as in flags_data) and 23 the instruction type.
    QList<MainDTModel::RowValues> rows;
    for (int i = 0; i < siblings; ++i)
        rows << MainDTModel::RowValues{{0, "SUSPEND ()"}, {1, "Instruction"}, {2, 5}, {23, "SUSPEND"}};
    // All siblings go in with one insertNewRows call from row 0, so the padding width comes from
    // the final count.
    model.insertNewRows(table, 0, rows);

    const QModelIndex instruction = model.index(row, 0, table);
    // DisplayRole adds the number prefix, while EditRole returns the stored name without it.
    QCOMPARE(instruction.data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(instruction.data(Qt::EditRole).toString(), QStringLiteral("SUSPEND ()"));
}

void TestDesignModel::rolesOtherThanDisplayEditDecoration()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto network = build.network();
    // Only display, edit and decoration roles carry data here; tooltip and user roles, and any
    // role on the invalid index, give an invalid QVariant, while column 4 (Network Speed) of a new
    // network already holds a value.
    QVERIFY(!model.data(network, Qt::ToolTipRole).isValid());
    QVERIFY(!model.data(network, Qt::UserRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    QCOMPARE(model.data(cell(network, 4)).toString(), QStringLiteral("1 Mbits/s"));
}

void TestDesignModel::classAndMnemonicIcons()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto network = build.network();
    const auto station = build.station(build.segment(network, 1), 1);
    const auto variable = build.outputVariable(station, "0x0001");
    const auto rendering = build.add(variable, MainDTModel::DataRendering, "Data Rendering");
    // The mnemonic starts with a Pixmap (column 62) path to no file, so its decoration falls back
    // to the mnemonic class icon.
    const auto mnemonic = build.add(rendering, MainDTModel::Mnemonic, "Mnemonic", {{62, "/no/such/file.png"}});

    const QString images = QStringLiteral(":/images/images/");
    // Icons are compared by the fixture's iconColor and resourceColor helpers rather than by QIcon
    // identity.
    QCOMPARE(iconColor(network.data(Qt::DecorationRole)), resourceColor(images + "icon_network_48x48.png"));
    QCOMPARE(iconColor(station.data(Qt::DecorationRole)), resourceColor(images + "icon_station_48x48.png"));
    QCOMPARE(iconColor(variable.data(Qt::DecorationRole)), resourceColor(images + "icon_variable_out_48x48.png"));
    QCOMPARE(iconColor(mnemonic.data(Qt::DecorationRole)), resourceColor(images + "icon_mnemo_48x48.png"));

    // A one-pixel image of a single colour goes into a temporary file; once Pixmap points at it,
    // the mnemonic is decorated with that picture, so its colour reads back as (1, 2, 3).
    QTemporaryDir dir;
    const QString picture = dir.filePath("gauge.png");
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    QVERIFY(image.save(picture));
    QVERIFY(model.setDataWithoutControl(cell(mnemonic, 62), picture));
    QCOMPARE(iconColor(mnemonic.data(Qt::DecorationRole)), QColor(1, 2, 3));

    // A class without an icon decorates nothing.
    QVERIFY(model.setDataWithoutControl(cell(mnemonic, 2), 14));
    QVERIFY(!mnemonic.data(Qt::DecorationRole).isValid());
    // Column 1 (Class) of the network has no decoration either.
    QVERIFY(!cell(network, 1).data(Qt::DecorationRole).isValid());
}

void TestDesignModel::stationDecorations()
{
    FakeHost host;
    MainDTModel model(nullptr, &host);
    DesignBuilder build(model);
    const auto station = build.station(build.segment(build.network(), 1), 1);
    const QString images = QStringLiteral(":/images/images/");

    // Column 107 (FIP Device) of a station shows the none icon by default, and an empty string
    // there removes the decoration.
    QCOMPARE(iconColor(cell(station, 107).data(Qt::DecorationRole)), resourceColor(images + "icon_none_96x96.png"));
    QVERIFY(model.setDataWithoutControl(cell(station, 107), QString()));
    QVERIFY(!cell(station, 107).data(Qt::DecorationRole).isValid());

    // Column 78 (Device Color) takes a colour name with a leading space; its decoration is that
    // colour at alpha 145, and a non-empty FIP Device cell is painted with the same colour.
    QVERIFY(model.setDataWithoutControl(cell(station, 78), " Yellow"));
    QCOMPARE(cell(station, 78).data(Qt::DecorationRole).value<QColor>(), QColor(255, 255, 0, 145));
    QVERIFY(model.setDataWithoutControl(cell(station, 107), "1 - USB - 1 Mbits/s - 0x00000001"));
    QCOMPARE(cell(station, 107).data(Qt::DecorationRole).value<QColor>(), QColor(255, 255, 0, 145));
    QVERIFY(model.setDataWithoutControl(cell(station, 78), " Mauve"));  // no such colour: code 0
    QCOMPARE(cell(station, 78).data(Qt::DecorationRole).value<QColor>(), QColor(0, 0, 0, 145));

    // Writing column 69 (BA Status Code) changes the icon of column 68 (BA Status); a code is read
    // with or without the 0x prefix, as 0003 shows.
    const struct {
        const char* code;
        const char* icon;
    } statuses[] = {{"0x8022", "icon_arbiter_green_48x48.png"},
                    {"0003", "icon_arbiter_yellow_48x48.png"},
                    {"0x0000", "icon_arbiter_red_48x48.png"}};
    for (const auto& status : statuses) {
        model.setDataWithoutControl(cell(station, 69), status.code);
        QCOMPARE(iconColor(cell(station, 68).data(Qt::DecorationRole)), resourceColor(images + status.icon));
    }
    // A code outside the three listed ones, or text that is no number, leaves BA Status
    // undecorated.
    model.setDataWithoutControl(cell(station, 69), "0x0001");
    QVERIFY(!cell(station, 68).data(Qt::DecorationRole).isValid());
    model.setDataWithoutControl(cell(station, 69), "zz");
    QVERIFY(!cell(station, 68).data(Qt::DecorationRole).isValid());

    model.setDataWithoutControl(cell(station, 70), QVariant());  // empty counts as false
    QCOMPARE(iconColor(cell(station, 70).data(Qt::DecorationRole)),
             resourceColor(images + "icon_false_flag_red_48x48.png"));
    // Column 67 (BA Presence) set to true shows the green true flag, the counterpart of the red
    // false flag on Device Presence.
    model.setDataWithoutControl(cell(station, 67), true);
    QCOMPARE(iconColor(cell(station, 67).data(Qt::DecorationRole)),
             resourceColor(images + "icon_true_flag_green_48x48.png"));
}

void TestDesignModel::variableFlagDecorations()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto station = build.station(build.segment(build.network(), 1), 1);
    const auto variable = build.inputVariable(station, "0x0001");
    const QString images = QStringLiteral(":/images/images/");

    // On a variable, columns 93 (Promptness) and 94 (Refreshment) show flag icons, and both the
    // string true and the bool false are read as booleans.
    model.setDataWithoutControl(cell(variable, 93), "true");
    QCOMPARE(iconColor(cell(variable, 93).data(Qt::DecorationRole)),
             resourceColor(images + "icon_true_flag_green_48x48.png"));
    model.setDataWithoutControl(cell(variable, 94), false);
    QCOMPARE(iconColor(cell(variable, 94).data(Qt::DecorationRole)),
             resourceColor(images + "icon_false_flag_red_48x48.png"));
    // The upper-case string TRUE gives no decoration, and the same column on a station gives none,
    // so these flags depend on both the value and the class.
    model.setDataWithoutControl(cell(variable, 94), "TRUE");
    QVERIFY(!cell(variable, 94).data(Qt::DecorationRole).isValid());
    model.setDataWithoutControl(cell(station, 93), "true");
    QVERIFY(!cell(station, 93).data(Qt::DecorationRole).isValid());
}

void TestDesignModel::flags_data()
{
    QTest::addColumn<int>("itemClass");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("selectable");
    // Name editability depends on the class: segments and output messages can be renamed in place,
    // while instructions, input and reference variables and input messages cannot; column 107 is
    // editable for a station but not for a segment, and column 13 never is.
    QTest::newRow("segment name") << 1 << 0 << true << true;
    QTest::newRow("instruction name") << 5 << 0 << false << true;
    QTest::newRow("input variable name") << 7 << 0 << false << true;
    QTest::newRow("reference variable name") << 8 << 0 << false << true;
    QTest::newRow("input message name") << 10 << 0 << false << true;
    QTest::newRow("output message name") << 9 << 0 << true << true;
    QTest::newRow("station binding") << 2 << 107 << true << true;
    QTest::newRow("segment binding") << 1 << 107 << false << true;
    QTest::newRow("station address") << 2 << 13 << false << true;
}

void TestDesignModel::flags()
{
    QFETCH(int, itemClass);
    QFETCH(int, column);
    QFETCH(bool, editable);
    QFETCH(bool, selectable);
    MainDTModel model;
    DesignBuilder build(model);
    // Adding under the invalid index makes the item top-level, so each class can be checked
    // without building its usual ancestors.
    const auto item = build.add(QModelIndex(), MainDTModel::ClassT(itemClass), "item");
    const Qt::ItemFlags flags = model.flags(cell(item, column));
    QCOMPARE(bool(flags & Qt::ItemIsEditable), editable);
    QCOMPARE(bool(flags & Qt::ItemIsSelectable), selectable);
    QVERIFY(flags & Qt::ItemIsEnabled);
    // Drops are enabled only on columns 0 and 107 and dragging on no column, while the invalid
    // root index accepts drops and nothing else.
    QCOMPARE(bool(flags & Qt::ItemIsDropEnabled), column == 0 || column == 107);
    QVERIFY(!(flags & Qt::ItemIsDragEnabled));
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags(Qt::ItemIsDropEnabled));
}

void TestDesignModel::headerTexts()
{
    const QStringList expected = {
        "Object", "Class", "Class Type", "Network Frame Type", "Network Speed", "Network BA Max Station Address",
        "Network BA Max Priority", "Network BA Optimization", "Network Silence Time", "Network Turn Around Time",
        "Network Silence", "Network Turn Around", "Segment Number", "Station Address", "Station TSlotTime",
        "Station TSlot", "Arbiter Enabled", "Arbiter Priority Level", "Arbiter Election Time", "Arbiter Start Time",
        "Arbiter Election", "Arbiter Start", "Scan Table Number", "Instruction Type", "Instruction ID",
        "Instruction Time", "Instruction Time Par.", "Instruction Suspend Delay", "Instruction Suspend Delay Par.",
        "Instruction Suspend Event", "Instruction Suspend Event Number", "Variable Direction", "Var. Out. ID",
        "Var. Out. PDU", "Var. Out. Length", "Var. Out. Refreshment Enabled",
        "Var. Out. Dynamic Refreshment Enabled", "Var. Out Refreshment Production Period",
        "Var. Out Refreshment Production Period Par.", "Var. Out. Aperiodic Request Enabled",
        "Var. Out. Message Transfert Request Enabled", "Var. Out. Message Transfert Type",
        "Var. Out. Message Transfert Channel", "Var. Message Reception Enabled", "Var. In. ID",
        "Var. In. Promptness Enabled", "Var. In. Promptness Consumption Period",
        "Var. In. Promptness Consumption Period Par.", "Var. Ref. ID", "Aper. List Mode", "Source Segment",
        "Source ID", "Destination Segment", "Destination ID", "Direction", "Mode", "Channel Type",
        "Channel Number", "Acknowledgment Enabled", "Type", "Endianness", "Description", "Pixmap", "Start Bit",
        "Stop Bit", "Byte Size", "File Transfer Enabled", "BA Presence", "BA Status", "BA Status Code",
        "Device Presence", "Device Target", "Device Type", "Device Index", "Device Product Number",
        "Device Version", "Device Speed", "Device Impedance", "Device Color", "File Path", "Ch.1 Active",
        "Ch.2 Active", "Ch.1 Tx Error", "Ch.2 Tx Error", "Ch.1 Watchdog Error", "Ch.2 Watchdog Error",
        "Ch.1 No Error", "Ch.2 No Error", "Ch.1 Error", "Ch.2 Error", "No Echo Error", "Ch.1 TestP Error",
        "Ch.2 TestP Error", "Promptness", "Refreshment", "Data", "Report Code", "Messages Sent",
        "Message Position", "Messages Received", "Message Length", "Transfer Path", "Transfer State",
        "Transfer Time", "Current Packet", "Total Packets", "Device Temperature", "FIP Device"};
    // Both the static list and headerData must match this list in order; the column numbers used
    // across these slots index into it.
    QCOMPARE(expected.size(), 108);
    const QVector<QVariant> names = MainDTModel::getColumnPropertyData();
    QCOMPARE(names.size(), 108);
    MainDTModel model;
    for (int column = 0; column < 108; ++column) {
        QCOMPARE(names.at(column).toString(), expected.at(column));
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), expected.at(column));
    }
}

void TestDesignModel::headerDataAndSetHeaderData()
{
    MainDTModel model;
    QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
    QCOMPARE(model.headerData(62, Qt::Horizontal).toString(), QStringLiteral("Pixmap"));
    // Every vertical header reads Value, and roles other than display give nothing.
    QCOMPARE(model.headerData(3, Qt::Vertical).toString(), QStringLiteral("Value"));
    QVERIFY(!model.headerData(3, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // setHeaderData accepts only EditRole, only the horizontal orientation and only a column below
    // 108; refusals emit nothing, and one accepted change emits headerDataChanged once and
    // replaces the display text.
    QVERIFY(!model.setHeaderData(3, Qt::Horizontal, "X", Qt::DisplayRole));
    QVERIFY(!model.setHeaderData(3, Qt::Vertical, "X", Qt::EditRole));
    QVERIFY(!model.setHeaderData(108, Qt::Horizontal, "X", Qt::EditRole));
    QCOMPARE(changed.count(), 0);
    QVERIFY(model.setHeaderData(3, Qt::Horizontal, "Frame", Qt::EditRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Frame"));
}

void TestDesignModel::classNames()
{
    // The class-name map has 14 entries; 3 and 13 are the class numbers of arbiters and mnemonics.
    const QMap<quint8, QString> names = MainDTModel::getClassTypeToStr();
    QCOMPARE(names.size(), 14);
    QCOMPARE(names.value(3), QStringLiteral("Bus Arbiter"));
    QCOMPARE(names.value(13), QStringLiteral("Mnemonic"));
}

void TestDesignModel::columnsForClass_data()
{
    QTest::addColumn<int>("itemClass");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QList<quint8>>("columns");
    // indexesRangeForClass lists the columns that apply to a class; for instructions (class 5) the
    // list depends on the instruction type, matched case-sensitively, so lower-case suspend gets
    // only column 23 (Instruction Type).
    QTest::newRow("network") << 0 << "" << QList<quint8>{0, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("station") << 2 << "" << QList<quint8>{0, 13, 14};
    QTest::newRow("suspend") << 5 << "SUSPEND" << QList<quint8>{23, 27, 30};
    QTest::newRow("testp") << 5 << "TESTP" << QList<quint8>{23};
    QTest::newRow("suspend lower case") << 5 << "suspend" << QList<quint8>{23};
    QTest::newRow("send id dat") << 5 << "SEND_ID_DAT" << QList<quint8>{23, 24};
    QTest::newRow("wait sync") << 5 << "WAIT_SYNC" << QList<quint8>{23, 25};
    QTest::newRow("output variable")
        << 6 << "" << QList<quint8>{0, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43};
    // The order is part of the result: the input variable's list ends with 43 after 46, and
    // QCOMPARE on lists checks order.
    QTest::newRow("input variable") << 7 << "" << QList<quint8>{31, 44, 45, 46, 43};
    QTest::newRow("output message") << 9 << "" << QList<quint8>{0, 50, 51, 52, 53, 54, 55, 56, 57, 58, 66};
    QTest::newRow("input message") << 10 << "" << QList<quint8>{50, 51, 52, 53};
    // Mnemonic columns depend on the data type: Hexa adds 65 (Byte Size) and UInt8 drops 60
    // (Endianness), while an unknown class gives an empty list.
    QTest::newRow("mnemonic int16") << 13 << "Int16" << QList<quint8>{0, 59, 60, 61, 62, 63, 64};
    QTest::newRow("mnemonic hexa") << 13 << "Hexa" << QList<quint8>{0, 59, 60, 61, 62, 63, 64, 65};
    QTest::newRow("mnemonic uint8") << 13 << "UInt8" << QList<quint8>{0, 59, 61, 62, 63, 64};
    QTest::newRow("unknown class") << 14 << "anything" << QList<quint8>{};
}

void TestDesignModel::columnsForClass()
{
    QFETCH(int, itemClass);
    QFETCH(QString, argument);
    QFETCH(QList<quint8>, columns);
    QCOMPARE(MainDTModel::indexesRangeForClass(quint8(itemClass), argument), columns);
}

void TestDesignModel::removeRowsRefusesMissingRows()
{
    MainDTModel model;
    QSignalSpy removing(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    // An empty model has no row 0 under the root, and the network below has no row 3; both calls
    // fail before announcing anything or pushing an undo step.
    QVERIFY(!model.removeRows(0, 1, QModelIndex()));
    DesignBuilder build(model);
    const auto network = build.network();
    const int steps = model.undoStack()->count();
    QVERIFY(!model.removeRows(3, 1, network));
    QCOMPARE(removing.count(), 0);
    QCOMPARE(model.undoStack()->count(), steps);
}

void TestDesignModel::removeRowsRemovesOneItemWithChildren()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto network = build.network();
    const auto segment = build.segment(network, 1);
    const auto first = build.station(segment, 1);
    build.arbiter(first, 0);
    build.outputVariable(first, "0x0001");
    build.station(segment, 2);
    build.station(segment, 3);
    const int steps = model.undoStack()->count();

    // Asking for five rows removes only the first: the count drops from three to two, in a single
    // undo step named after the removed station.
    QVERIFY(model.removeRows(0, 5, segment));
    QCOMPARE(model.rowCount(segment), 2);
    QCOMPARE(model.index(0, 0, segment).data().toString(), QStringLiteral("Station 2"));
    QCOMPARE(model.undoStack()->count(), steps + 1);
    QCOMPARE(model.undoStack()->text(steps), QStringLiteral("Remove - Station 1"));
    // Station 1 takes its arbiter and output variable with it, leaving four items: network,
    // segment and stations 2 and 3.
    QCOMPARE(model.getAllIndexes().size(), 4);
}

void TestDesignModel::rowsUnderAParentOfAnotherColumnAreAnnouncedUnderItsRow()
{
    // A parent named by another cell of its row stands for that row: the
    // views, the proxies and the persistent indexes hear of the change under
    // its column-0 index.
    MainDTModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    DesignBuilder build(model);
    const auto segment = build.segment(build.network(), 1);
    const QPersistentModelIndex first = build.station(segment, 1);
    build.station(segment, 2);
    QSignalSpy removing(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy inserting(&model, &QAbstractItemModel::rowsAboutToBeInserted);

    // The parent is column 12 (Segment Number) of the segment, yet the signal carries the
    // segment's column-0 index, and the removed station's persistent index goes invalid.
    QVERIFY(model.removeRows(0, 1, cell(segment, 12)));
    QCOMPARE(removing.count(), 1);
    QCOMPARE(removing.at(0).at(0).value<QModelIndex>(), QModelIndex(segment));
    QVERIFY(!first.isValid());

    // Undo puts the station back at row 0 and announces the insertion under the same column-0
    // parent.
    model.undoStack()->undo();
    QCOMPARE(inserting.count(), 1);
    QCOMPARE(inserting.at(0).at(0).value<QModelIndex>(), QModelIndex(segment));
    QCOMPARE(model.index(0, 0, segment).data().toString(), QStringLiteral("Station 1"));

    // insertRows through column 3 of the segment's row appends one row after the two stations,
    // again announced under column 0.
    QVERIFY(model.insertRows(2, 1, cell(segment, 3)));
    QCOMPARE(inserting.count(), 2);
    QCOMPARE(inserting.at(1).at(0).value<QModelIndex>(), QModelIndex(segment));
    QCOMPARE(model.rowCount(segment), 3);
}

void TestDesignModel::removalRepairsNetworkMaxima()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto network = build.network();
    const auto segment = build.segment(network, 1);
    build.station(segment, 5);
    const auto high = build.station(segment, 12);
    const auto arbiter3 = build.arbiter(high, 3);
    const auto low = build.station(segment, 7);
    build.arbiter(low, 7);
    // Column 5 (Network BA Max Station Address) is set to 12, the highest station address, and
    // column 6 (Network BA Max Priority) to 3, the arbiter under that station.
    model.setDataWithoutControl(cell(network, 5), 12);
    model.setDataWithoutControl(cell(network, 6), 3);

    // Removing arbiter 3 recomputes the priority maximum from the arbiter left, 7; removing
    // station 12 leaves stations 5 and 7, so the address maximum becomes 7, and undo brings back
    // 12.
    QVERIFY(model.removeRows(arbiter3.row(), 1, high));
    QCOMPARE(cell(network, 6).data().toInt(), 7);
    QVERIFY(model.removeRows(high.row(), 1, segment));
    QCOMPARE(cell(network, 5).data().toInt(), 7);
    model.undoStack()->undo();
    QCOMPARE(cell(network, 5).data().toInt(), 12);
}

void TestDesignModel::removingFirstScanTableRenumbersTheNext()
{
    MainDTModel model;
    DesignBuilder build(model);
    const auto arbiter = build.arbiter(build.station(build.segment(build.network(), 1), 1), 0);
    build.scanTable(arbiter, 1);
    build.scanTable(arbiter, 2);
    // Removing scan table 1 moves table 2 to row 0 and rewrites its column 22 (Scan Table Number)
    // to 1.
    QVERIFY(model.removeRows(0, 1, arbiter));
    QCOMPARE(model.rowCount(arbiter), 1);
    QCOMPARE(model.index(0, 22, arbiter).data().toInt(), 1);
}

void TestDesignModel::clearAnnouncesOnlyExistingRows()
{
    MainDTModel model;
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // clear on an empty model emits no rowsRemoved; with one network it emits exactly one.
    model.clear();
    QCOMPARE(removed.count(), 0);
    DesignBuilder build(model);
    build.segment(build.network(), 4);
    const int steps = model.undoStack()->count();
    model.clear();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    // clear pushes no undo step, and afterwards the first free segment number is back to 0.
    QCOMPARE(model.undoStack()->count(), steps);
    QCOMPARE(model.getFirstFreeSegmentNumber(), quint8(0));
}

void TestDesignModel::modelTesterStaysCleanThroughChanges()
{
    FakeHost host;
    MainDTModel model(nullptr, &host);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    DesignBuilder build(model);
    const auto network = build.network();
    const auto segment = build.segment(network, 1);
    const auto station = build.station(segment, 1);
    build.scanTable(build.arbiter(station, 0), 1);
    build.inputVariable(station, "0x0002");
    // The tree now holds nine items: network, segment, station 1 with an arbiter and its scan
    // table, an input variable, an output variable carrying a message, and station 2 below.
    build.message(build.outputVariable(station, "0x0001"), true, 1, "0x0001", 1, "0x0002");
    build.station(segment, 2);

    // Remove, undo, redo and undo again, then a rename through setData and its undo; the tester
    // attached above checks every signal along the way.
    QVERIFY(model.removeRows(0, 1, segment));
    model.undoStack()->undo();
    model.undoStack()->redo();
    model.undoStack()->undo();
    QVERIFY(model.setData(cell(segment, 0), "Renamed"));
    model.undoStack()->undo();
    // index() is the number of steps that can be undone, so this loop walks all the way back to
    // the empty model.
    for (int i = model.undoStack()->index(); i > 0; --i)
        model.undoStack()->undo();
    QCOMPARE(model.rowCount(), 0);
    while (model.undoStack()->canRedo())
        model.undoStack()->redo();
    // Redoing every step rebuilds all nine items; removing the network and clearing the emptied
    // model must keep the tester quiet as well.
    QCOMPARE(model.getAllIndexes().size(), 9);
    QVERIFY(model.removeRows(0, 1, QModelIndex()));
    QCOMPARE(model.rowCount(), 0);
    model.clear();
}

// Instructions show their position, padded to the width of the table's count:
// a row coming or going renumbers the instructions after it, and all of them
// when the width changes. Both are announced, and the model checks hold.
void TestDesignModel::instructionNumbersFollowRowChanges()
{
    MainDTModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    DesignBuilder build(model);
    // Nine TESTP instructions get one-digit numbers, so row 0 shows 1.
    const auto table = build.scanTable(build.arbiter(build.station(build.segment(build.network(), 0), 0), 0), 1);
    for (int i = 0; i < 9; ++i)
        build.instruction(table, "TESTP");
    QCOMPARE(model.index(0, 0, table).data().toString(), QStringLiteral("1 - TESTP ()"));

    // Rows of column 0 announced as changed since the spy started.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Says whether any dataChanged range the spy recorded covers the row in column 0 under the
    // table; only the first index's column is checked.
    const auto announced = [&](int row) {
        for (const QList<QVariant>& change : changes) {
            const QModelIndex from = change.at(0).value<QModelIndex>();
            const QModelIndex to = change.at(1).value<QModelIndex>();
            if (from.parent() == table && from.column() == 0 && from.row() <= row && row <= to.row())
                return true;
        }
        return false;
    };

    build.instruction(table, "TESTP");  // the tenth: every number gets a leading zero
    QCOMPARE(model.index(0, 0, table).data().toString(), QStringLiteral("01 - TESTP ()"));
    // Rows 0 and 8 already existed, so their new texts 01 and 09 must have been announced, not
    // just produced when read.
    QVERIFY(announced(0));
    QVERIFY(announced(8));

    for (int i = 0; i < 4; ++i)
        build.instruction(table, "NEXT_MACRO");
    changes.clear();
    // Fourteen rows before, fifteen after: the width stays at two, so only rows from the insertion
    // point on change text; row 1 keeps 02 unannounced, row 3 becomes 04, and the last, row 14,
    // shifts too.
    model.insertNewRows(table, 2, {{{0, "WAIT_TIME ()"}, {1, "Instruction"}, {2, 5}, {23, "WAIT_TIME"}}});
    QCOMPARE(model.index(2, 0, table).data().toString(), QStringLiteral("03 - WAIT_TIME ()"));
    QCOMPARE(model.index(3, 0, table).data().toString(), QStringLiteral("04 - TESTP ()"));
    QVERIFY(!announced(1));
    QVERIFY(announced(3));
    QVERIFY(announced(14));

    changes.clear();
    // Removing row 0 renumbers every remaining row, 0 to 13, and each is announced; undo restores
    // the removed TESTP at row 0.
    QVERIFY(model.removeRows(0, 1, table));
    QCOMPARE(model.index(1, 0, table).data().toString(), QStringLiteral("02 - WAIT_TIME ()"));
    QVERIFY(announced(0));
    QVERIFY(announced(13));
    model.undoStack()->undo();
    QCOMPARE(model.index(0, 0, table).data().toString(), QStringLiteral("01 - TESTP ()"));

    // Back under ten: the zeros go from every row.
    for (int i = 0; i < 5; ++i)
        QVERIFY(model.removeRows(0, 1, table));
    // Five removals from fifteen leave ten rows, still two digits wide.
    QCOMPARE(model.rowCount(table), 10);
    changes.clear();
    // Going from ten rows to nine drops the padding, so even row 0, above the removed row, changes
    // text and must be announced.
    QVERIFY(model.removeRows(8, 1, table));
    QCOMPARE(model.index(0, 0, table).data().toString(), QStringLiteral("1 - TESTP ()"));
    QVERIFY(announced(0));
    // Undo returns to ten rows and two digits; then all steps are undone and redone, the last of
    // them being the removal of row 8 again.
    model.undoStack()->undo();
    QCOMPARE(model.index(0, 0, table).data().toString(), QStringLiteral("01 - TESTP ()"));
    while (model.undoStack()->canUndo())
        model.undoStack()->undo();
    while (model.undoStack()->canRedo())
        model.undoStack()->redo();
    // After the full redo the table, four levels below the network, holds nine single-digit
    // instructions.
    QModelIndex redone = model.index(0, 0);
    for (int depth = 0; depth < 4; ++depth)  // segment, station, arbiter, scan table
        redone = model.index(0, 0, redone);
    QCOMPARE(model.rowCount(redone), 9);
    QCOMPARE(model.index(0, 0, redone).data().toString(), QStringLiteral("1 - TESTP ()"));
}

QTEST_MAIN(TestDesignModel)
#include "tst_designmodel.moc"

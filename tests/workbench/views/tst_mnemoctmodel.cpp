/*
 * Tests the mnemonic table model: each appended mnemonic becomes one row of nine columns decoded
 * from the given bytes. It covers the headers, an icon only on the Name cell, and flags that
 * depend on the owner class and on having enough bytes. It also checks that setData stores only
 * real changes and checks hexa entries, sending each reject to the status bar. Rows are built with
 * MnemoDesign::mnemonic and appendMnemo, and writes are observed through itemChanged. The last
 * test runs QAbstractItemModelTester over appends, edits, a sort and a clear.
 */
#include "mnemoctmodel.h"
#include "mnemotestrows.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

class TestMnemoCTModel : public QObject
{
    Q_OBJECT

private slots:
    void aRowShowsTheMnemonicDecodedFromTheBytes();
    void headersNameTheNineColumns();
    void onlyTheNameShowsTheMnemonicsIcon();
    void flagsFollowTheBitsAndTheOwner_data();
    void flagsFollowTheBitsAndTheOwner();
    void anUnchangedValueIsNotStored();
    void hexaEntriesAreChecked_data();
    void hexaEntriesAreChecked();
    void floatingValuesCompareBeyondTheirText();
    void passesTheModelTester();
};

void TestMnemoCTModel::aRowShowsTheMnemonicDecodedFromTheBytes()
{
    MnemoDesign design;
    const QPersistentModelIndex t1 =
        design.mnemonic("T1", "UInt16", "Big-Endian", 0, 15, mnemoIconPath());
    MnemoCTModel model;
    // Read Big-Endian, the bytes 34 12 give 0x3412 = 13330.
    model.appendMnemo(t1, QByteArray::fromHex("3412"), MainDTModel::OutputVariable);

    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(rowTexts(model, 0), QStringList({"T1", "13330", "deg C", "UInt16", "Big-Endian", "0", "15",
                                              "Temperatures", mnemoIconPath()}));
    // The Value cell keeps the typed value besides its text.
    const QVariant exact = model.index(0, MnemoCTModel::ValueColumn).data(MnemoCTModel::ExactValueRole);
    // A UInt16 keeps its exact value as an int.
    QCOMPARE(exact.userType(), int(QMetaType::Int));
    QCOMPARE(exact.toInt(), 13330);
}

void TestMnemoCTModel::headersNameTheNineColumns()
{
    MnemoDesign design;
    MnemoCTModel model;
    model.appendMnemo(design.mnemonic("T1", "Bool", "Little-Endian", 0, 0), QByteArray("\1"),
                      MainDTModel::OutputVariable);
    QStringList headers;
    for (int section = 0; section < model.columnCount(); ++section)
        headers << model.headerData(section, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"Name", "Value", "Unit", "Type", "Endianness", "Start Bit", "Stop Bit",
                                   "Data Rendering", "Pixmap"}));
    // Only horizontal DisplayRole headers for sections 0 to 8 have data. The vertical header,
    // tooltips and section 9 have none.
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!model.headerData(9, Qt::Horizontal).isValid());
}

void TestMnemoCTModel::onlyTheNameShowsTheMnemonicsIcon()
{
    MnemoDesign design;
    MnemoCTModel model;
    model.appendMnemo(design.mnemonic("With", "UInt8", "Little-Endian", 0, 7, mnemoIconPath()), QByteArray("\7"),
                      MainDTModel::InputVariable);
    model.appendMnemo(design.mnemonic("Without", "UInt8", "Little-Endian", 0, 7), QByteArray("\7"),
                      MainDTModel::InputVariable);

    // The icon appears only on the Name cell, and only when the mnemonic has an icon path.
    QCOMPARE(iconColor(model.index(0, 0).data(Qt::DecorationRole)), resourceColor(mnemoIconPath()));
    QVERIFY(!model.index(0, MnemoCTModel::PixmapColumn).data(Qt::DecorationRole).isValid());
    QVERIFY(!model.index(1, 0).data(Qt::DecorationRole).isValid());
    QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());
}

void TestMnemoCTModel::flagsFollowTheBitsAndTheOwner_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("owner");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("editable");

    const QByteArray two = QByteArray::fromHex("3412");
    QTest::newRow("output variable") << two << int(MainDTModel::OutputVariable) << true << true;
    QTest::newRow("output message") << two << int(MainDTModel::OutputMessage) << true << true;
    QTest::newRow("input variable") << two << int(MainDTModel::InputVariable) << true << false;
    QTest::newRow("input message") << two << int(MainDTModel::InputMessage) << true << false;
    // A single byte cannot hold 16 bits, so the row is disabled and not editable even for an
    // output owner.
    QTest::newRow("too few bytes, output") << QByteArray("\1") << int(MainDTModel::OutputVariable) << false << false;
}

void TestMnemoCTModel::flagsFollowTheBitsAndTheOwner()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, owner);
    QFETCH(bool, enabled);
    QFETCH(bool, editable);

    MnemoDesign design;
    MnemoCTModel model;
    model.appendMnemo(design.mnemonic("T1", "Int16", "Little-Endian", 0, 15), bytes, MainDTModel::ClassT(owner));
    for (int column = 0; column < MnemoCTModel::ColumnCount; ++column) {
        const Qt::ItemFlags flags = model.flags(model.index(0, column));
        QVERIFY(flags & Qt::ItemIsSelectable);
        QCOMPARE(bool(flags & Qt::ItemIsEnabled), enabled);
        // Only the Value column is ever editable, and only for output owners.
        QCOMPARE(bool(flags & Qt::ItemIsEditable), editable && column == MnemoCTModel::ValueColumn);
    }
}

void TestMnemoCTModel::anUnchangedValueIsNotStored()
{
    MnemoDesign design;
    MnemoCTModel model;
    model.appendMnemo(design.mnemonic("T1", "UInt16", "Little-Endian", 0, 15), QByteArray::fromHex("3412"),
                      MainDTModel::OutputVariable);
    QSignalSpy changed(&model, &QStandardItemModel::itemChanged);
    const QModelIndex value = model.index(0, MnemoCTModel::ValueColumn);

    // The bytes 34 12 read as Little-Endian give 0x1234 = 4660. Writing 4660 as text or as a
    // double is no change, so setData returns false and emits nothing. Writing to the Unit cell
    // does the same.
    QVERIFY(!model.setData(value, QString("4660")));
    QVERIFY(!model.setData(value, 4660.0));
    QVERIFY(!model.setData(model.index(0, MnemoCTModel::UnitColumn), QString("deg C")));
    QCOMPARE(changed.count(), 0);

    QVERIFY(model.setData(value, 4661.0));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(value.data().toDouble(), 4661.0);
}

void TestMnemoCTModel::hexaEntriesAreChecked_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("accepted");

    // A rejected entry leaves the cell at 0x1234 and posts one status message at level 1. Only a
    // lowercase "0x" counts as a prefix.
    QTest::newRow("not a digit") << "0x1G" << "0x1234" << false;
    QTest::newRow("nothing but 0x") << "0x" << "0x1234" << false;
    QTest::newRow("upper-case 0X is no prefix") << "0X1f" << "0x1234" << false;
    // Accepted entries are shown as typed, prefix and letter case included.
    QTest::newRow("lower case with 0x") << "0x1f" << "0x1f" << true;
    QTest::newRow("upper case without 0x") << "1F" << "1F" << true;
}

void TestMnemoCTModel::hexaEntriesAreChecked()
{
    QFETCH(QString, entry);
    QFETCH(QString, shown);
    QFETCH(bool, accepted);

    MnemoDesign design;
    FakeStatusBar statusBar;
    MnemoCTModel model(nullptr, &statusBar);
    model.appendMnemo(design.mnemonic("H", "Hexa", "Little-Endian", 0, 15), QByteArray::fromHex("3412"),
                      MainDTModel::OutputVariable);
    QSignalSpy changed(&model, &QStandardItemModel::itemChanged);

    model.setData(model.index(0, MnemoCTModel::ValueColumn), entry);
    QCOMPARE(model.index(0, MnemoCTModel::ValueColumn).data().toString(), shown);
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    if (accepted)
        QVERIFY(statusBar.messages.isEmpty());
    else
        QCOMPARE(statusBar.messages, (QList<QPair<quint8, QString>>{{1, "Invalid hexa value entry."}}));
}

// A Float's text shows 6 digits; an edit that differs only beyond them is
// still a change, and rewriting the shown text is not.
void TestMnemoCTModel::floatingValuesCompareBeyondTheirText()
{
    MnemoDesign design;
    MnemoCTModel model;
    const float pi = 3.14159265f;
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &pi, 4);
    model.appendMnemo(design.mnemonic("Pi", "Float", "Little-Endian", 0, 31), bytes, MainDTModel::OutputVariable);
    const QModelIndex value = model.index(0, MnemoCTModel::ValueColumn);
    // The text shows 6 digits, 3.14159, while the float keeps more.
    QCOMPARE(value.data().toString(), QString("3.14159"));
    QSignalSpy changed(&model, &QStandardItemModel::itemChanged);

    // The same float is no change. 3.14159f is a different float from pi, so it is stored even
    // though the shown text is the same.
    QVERIFY(!model.setData(value, QVariant(pi)));
    QVERIFY(model.setData(value, QVariant(3.14159f)));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(value.data(MnemoCTModel::ExactValueRole), QVariant(3.14159f));
    QVERIFY(!model.setData(value, QVariant(3.14159f)));
    // -0 and 0 count as different values, so both writes go through, for three changes in all.
    QVERIFY(model.setData(value, QVariant(-0.0f)));
    QVERIFY(model.setData(value, QVariant(0.0f)));
    QCOMPARE(changed.count(), 3);
}

void TestMnemoCTModel::passesTheModelTester()
{
    MnemoDesign design;
    FakeStatusBar statusBar;
    MnemoCTModel model(nullptr, &statusBar);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Four bytes: enough for the Hexa and Bool rows, but fewer than the 64 bits the Double row
    // asks for.
    const QByteArray bytes = QByteArray::fromHex("3412abcd");
    model.appendMnemo(design.mnemonic("A", "Hexa", "Big-Endian", 0, 15, mnemoIconPath()), bytes,
                      MainDTModel::OutputVariable);
    model.appendMnemo(design.mnemonic("B", "Bool", "Little-Endian", 3, 3), bytes, MainDTModel::OutputVariable);
    model.appendMnemo(design.mnemonic("C", "Double", "Little-Endian", 0, 63), bytes, MainDTModel::OutputVariable);
    // An invalid hexa entry followed by a valid one, so the tester sees both a rejected write and
    // an accepted one.
    model.setData(model.index(0, MnemoCTModel::ValueColumn), QString("0xzz"));
    model.setData(model.index(0, MnemoCTModel::ValueColumn), QString("0xbeef"));
    model.setData(model.index(1, MnemoCTModel::ValueColumn), true);
    // Sorted by name in descending order, C comes first.
    model.sort(MnemoCTModel::NameColumn, Qt::DescendingOrder);
    QCOMPARE(model.index(0, 0).data().toString(), QString("C"));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(TestMnemoCTModel)
#include "tst_mnemoctmodel.moc"

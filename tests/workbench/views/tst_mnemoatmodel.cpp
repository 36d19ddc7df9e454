/*
 * Checks MnemoATModel, a twelve-column table built from a list of design Mnemonic indexes, with
 * one row per index in list order. setMainDTMnemoIdxes fills the rows once and refuses a second
 * list until clear is called. setValueStr and setDataChangesCounter then update the live Value and
 * Data Changes cells of the row whose design index matches exactly. The tests cover row texts,
 * headers, icon and flags, and the change signals. QAbstractItemModelTester, placed behind a sort
 * proxy, checks that row changes emit consistent signals.
 */
#include "mnemoatmodel.h"
#include "mnemotestrows.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QtTest>

namespace {

// Two variables with a Data Rendering each and three Mnemonics between them.
struct AnalysedDesign
{
    // MnemoDesign gives the first variable, ID 0x0100 with its Temperatures rendering, which T1
    // and Label land under.
    MnemoDesign design;
    QList<QModelIndex> mnemos;

    AnalysedDesign()
    {
        const QPersistentModelIndex second = design.builder.outputVariable(design.station, "0x0200");
        const QPersistentModelIndex flags = design.builder.add(second, MainDTModel::DataRendering, "Flags");
        // Rows keep this order: T1 is a Big-Endian UInt16 over bits 0..15 with an icon, Running is
        // a one-bit Bool under Flags, and Label is an Ascii over bits 16..47, which is four bytes.
        mnemos << design.mnemonic("T1", "UInt16", "Big-Endian", 0, 15, mnemoIconPath())
               << design.mnemonic("Running", "Bool", "Little-Endian", 3, 3, QString(), flags)
               << design.mnemonic("Label", "Ascii", "Little-Endian", 16, 47);
    }
};

}  // namespace

class TestMnemoATModel : public QObject
{
    Q_OBJECT

private slots:
    void buildsOneRowPerMnemonic();
    void headersAndColumnNamesAgree();
    void aSecondListWaitsForClear();
    void anEmptyListBuildsNothing();
    void liveColumnsFollowTheCapture();
    void onlyTheMnemonicColumnShowsTheIcon();
    void rowsAreSelectableButNotEditable();
    void passesTheModelTesterBehindASortProxy();
};

void TestMnemoATModel::buildsOneRowPerMnemonic()
{
    AnalysedDesign design;
    MnemoATModel model;
    QVERIFY(model.setMainDTMnemoIdxes(design.mnemos));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 12);
    // Byte Size comes from the bit range: 0..15 is 16 bits, so 2 bytes, while Running's single bit
    // 3..3 still counts as 1 byte.
    QCOMPARE(rowTexts(model, 0), QStringList({"T1", "ID (0x0100)", "Temperatures", "Big-Endian", "deg C", "0",
                                              "15", "2", "UInt16", "0", "-", mnemoIconPath()}));
    QCOMPARE(rowTexts(model, 1), QStringList({"Running", "ID (0x0200)", "Flags", "Little-Endian", "deg C", "3",
                                              "3", "1", "Bool", "0", "-", ""}));
    QCOMPARE(rowTexts(model, 2).mid(0, 3), QStringList({"Label", "ID (0x0100)", "Temperatures"}));
    // Data Changes is 0 before any capture.
    QCOMPARE(model.index(0, MnemoATModel::ChangesColumn).data(), QVariant(0));
}

void TestMnemoATModel::headersAndColumnNamesAgree()
{
    const QStringList names{"Mnemonic",  "ID",       "Data Rendering", "Endianness",   "Description", "Start Bit",
                            "Stop Bit",  "Byte Size", "Data Type",     "Data Changes", "Data Value",  "Pixmap"};
    QStringList listed;
    // The static column list and the header must give the same names in the same order.
    for (const QVariant& name : MnemoATModel::getColumnPropertyData())
        listed << name.toString();
    QCOMPARE(listed, names);

    MnemoATModel model;
    QStringList headers;
    for (int section = 0; section < model.columnCount(); ++section)
        headers << model.headerData(section, Qt::Horizontal).toString();
    QCOMPARE(headers, names);
    // Only horizontal display headers exist; a vertical header or a header decoration gives an
    // invalid variant.
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid());
}

void TestMnemoATModel::aSecondListWaitsForClear()
{
    AnalysedDesign design;
    MnemoATModel model;
    QVERIFY(model.setMainDTMnemoIdxes(design.mnemos.mid(0, 1)));
    // The second list is refused and the one row already built stays as it is.
    QVERIFY(!model.setMainDTMnemoIdxes(design.mnemos));
    QCOMPARE(model.rowCount(), 1);
    // Running is not in the model, so its value update fails.
    QVERIFY(!model.setValueStr(design.mnemos.at(1), "1"));

    model.clear();
    QCOMPARE(model.rowCount(), 0);
    // After clear the earlier Mnemonic is gone too, so updates fail until a new list is set.
    QVERIFY(!model.setValueStr(design.mnemos.at(0), "1"));
    QVERIFY(model.setMainDTMnemoIdxes(design.mnemos));
    QCOMPARE(model.rowCount(), 3);
}

void TestMnemoATModel::anEmptyListBuildsNothing()
{
    AnalysedDesign design;
    MnemoATModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // An empty list is accepted, builds no rows, emits no insert and does not block the next list.
    QVERIFY(model.setMainDTMnemoIdxes({}));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(inserted.count(), 0);
    QVERIFY(model.setMainDTMnemoIdxes(design.mnemos));
    QCOMPARE(model.rowCount(), 3);
}

void TestMnemoATModel::liveColumnsFollowTheCapture()
{
    AnalysedDesign design;
    MnemoATModel model;
    model.setMainDTMnemoIdxes(design.mnemos);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(model.setValueStr(design.mnemos.at(1), "1"));
    // Writing the same value again emits nothing, so two calls give one dataChanged.
    QVERIFY(model.setValueStr(design.mnemos.at(1), "1"));
    QCOMPARE(changed.count(), 1);
    const QModelIndex value = model.index(1, MnemoATModel::ValueColumn);
    // The signal covers just the Value cell of row 1, as both its top-left and bottom-right
    // corner.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), value);
    QCOMPARE(changed.at(0).at(1).toModelIndex(), value);
    QCOMPARE(value.data().toString(), QString("1"));

    // 2^40 + 3 does not fit in 32 bits, so the column must keep a 64-bit count.
    const quint64 count = (quint64(1) << 40) + 3;
    QVERIFY(model.setDataChangesCounter(design.mnemos.at(2), count));
    QCOMPARE(model.index(2, MnemoATModel::ChangesColumn).data().toULongLong(), count);
    QCOMPARE(changed.count(), 2);

    // Found by the index exactly as given: another column of the same
    // design row is another index.
    const QModelIndex otherColumn = design.mnemos.at(0).sibling(design.mnemos.at(0).row(), 59);
    QVERIFY(!model.setValueStr(otherColumn, "7"));
    // The variable itself is not one of the listed Mnemonics.
    QVERIFY(!model.setDataChangesCounter(design.design.variable, 7));
    QCOMPARE(changed.count(), 2);
    // setData with an invalid index is refused and leaves the header text alone.
    QVERIFY(!model.setData(QModelIndex(), "header"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Mnemonic"));
}

void TestMnemoATModel::onlyTheMnemonicColumnShowsTheIcon()
{
    AnalysedDesign design;
    MnemoATModel model;
    model.setMainDTMnemoIdxes(design.mnemos);
    // The row's own pixmap path is drawn as the icon, in the Mnemonic column only.
    QCOMPARE(iconColor(model.index(0, 0).data(Qt::DecorationRole)), resourceColor(mnemoIconPath()));
    QVERIFY(!model.index(0, MnemoATModel::PixmapColumn).data(Qt::DecorationRole).isValid());
    // Running has an empty path, so it shows no icon.
    QVERIFY(!model.index(1, 0).data(Qt::DecorationRole).isValid());
    QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());
}

void TestMnemoATModel::rowsAreSelectableButNotEditable()
{
    AnalysedDesign design;
    MnemoATModel model;
    model.setMainDTMnemoIdxes(design.mnemos);
    for (int column = 0; column < model.columnCount(); ++column)
        QCOMPARE(model.flags(model.index(0, column)), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // All three are refused: row 5 is past the 3 rows, a zero count inserts nothing, and rows 2
    // and 3 reach past the end.
    QVERIFY(!model.insertRows(5, 1));
    QVERIFY(!model.insertRows(0, 0));
    QVERIFY(!model.removeRows(2, 2));
    QCOMPARE(model.rowCount(), 3);
}

void TestMnemoATModel::passesTheModelTesterBehindASortProxy()
{
    AnalysedDesign design;
    MnemoATModel model;
    QSortFilterProxyModel proxy;
    // With static sorting the proxy reorders only when sort is called, so the tester follows a
    // fixed order.
    proxy.setDynamicSortFilter(false);
    proxy.setSourceModel(&model);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);

    model.setMainDTMnemoIdxes(design.mnemos);
    proxy.sort(MnemoATModel::MnemonicColumn);
    // Label sorts before Running and T1.
    QCOMPARE(proxy.index(0, 0).data().toString(), QString("Label"));
    model.setValueStr(design.mnemos.at(0), "13330");
    model.setDataChangesCounter(design.mnemos.at(0), 4);
    // In range, these row changes succeed, and both testers check every signal they emit.
    QVERIFY(model.removeRows(1, 1));
    QVERIFY(model.insertRows(1, 2));
    model.clear();
    QCOMPARE(proxy.rowCount(), 0);
    QVERIFY(model.setMainDTMnemoIdxes(design.mnemos));
    QCOMPARE(proxy.rowCount(), 3);
}

QTEST_MAIN(TestMnemoATModel)
#include "tst_mnemoatmodel.moc"

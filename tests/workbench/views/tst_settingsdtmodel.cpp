// The property model alone: its fixed rows, the checks and normalisation of
// the time, delay and identifier cells, and the cells that follow a box.
#include "settingsdtmodel.h"
#include "mnemotestrows.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QIcon>
#include <QSignalSpy>
#include <QTest>

namespace {

using Cell = SettingsDTModel::Cell;

// The value cells in one of three states, as the table of rows names them.
enum Access { E, F, D };

// E gives selectable, enabled and editable; F gives selectable and enabled; D gives selectable
// only.
Qt::ItemFlags flagsOf(Access access)
{
    if (access == E)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
    if (access == F)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable;
}

// column is the child's design column as designColumnOf reports it; access gives its value cell's
// flags through flagsOf.
struct ChildRow {
    const char* label;
    int column;
    Access access;
};

// Rows with no design column are all F and only group their children; children is empty for a
// plain row.
struct PropertyRow {
    const char* label;
    int column;  // -1: none
    Access access;
    QVector<ChildRow> children;
};

// Typed from the row table of the property panel.
const QVector<PropertyRow>& expectedRows()
{
    // Forty-two rows, in model order: a row's position here is its model row. For example, index
    // 15 is "Time (ms)", 19 is the checked "ID", 22 is "Refreshment" and 38 is "Pixmap".
    static const QVector<PropertyRow> rows = {
        {"Name", 0, E, {}},
        {"Frame Type", 3, E, {}},
        {"Speed", 4, E, {}},
        {"Time Settings", -1, F,
         {{"Silence", 8, E}, {"Turn Around", 9, E}, {"Silence Parameter", 10, D}, {"Turn Around Parameter", 11, D}}},
        {"Global BA Settings", -1, F,
         {{"Optimization", 7, E}, {"Max Station Address", 5, D}, {"Max Priority Level", 6, D}}},
        {"Number", 12, E, {}},
        {"Address", 13, E, {}},
        {"TSlot", 14, E, {}},
        {"TSlot Par", 15, E, {}},
        {"Enabled", 16, E, {}},
        {"Priority Level", 17, E, {}},
        {"Time Settings", -1, F,
         {{"Election Time", 18, D}, {"Start Time", 19, D}, {"Election Parameter", 20, D}, {"Start Parameter", 21, D}}},
        {"Number", 22, D, {}},
        {"Type", 23, E, {}},
        {"ID", 24, E, {}},
        {"Time (ms)", 25, E, {}},
        {"Event Number", 30, E, {}},
        {"Delay (ms)", 27, E, {}},
        {"Direction", 31, E, {}},
        {"ID", 32, E, {}},
        {"PDU", 33, E, {}},
        {"Length", 34, E, {}},
        {"Refreshment", 35, E, {{"Dynamic", 36, E}, {"Production Period (ms)", 37, E}}},
        {"Aperiodic's List Transfer Request", 39, E, {}},
        {"Message Emission Channel", 40, E, {{"Type", 41, E}, {"Number", 42, E}}},
        {"ID", 44, E, {}},
        {"Promptness", 45, E, {{"Consumption Period (ms)", 46, E}}},
        {"Message Reception Channel", 43, E, {}},
        {"ID", 48, E, {}},
        {"Mode", 49, E, {}},
        {"Source Address", -1, F, {{"Segment", 50, D}, {"ID", 51, D}}},
        {"Destination Address", -1, F, {{"Segment", 52, E}, {"ID", 53, E}}},
        {"Channel Emission Attached", -1, F, {{"Type", 56, E}, {"Number", 57, E}}},
        {"Acknowledgment", 58, E, {}},
        {"File Transfer", 66, E, {}},
        {"Type", 59, E, {}},
        {"Endianness", 60, E, {}},
        {"Description", 61, E, {}},
        {"Pixmap", 62, E, {}},
        {"Start Bit", 63, E, {}},
        {"Stop Bit", 64, D, {}},
        {"Size (bytes)", 65, E, {}},
    };
    return rows;
}

}  // namespace

class TestSettingsDTModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsLabelsAndFlagsFollowTheTable();
    void designColumnsMapBothWays();
    void passesTheItemModelTester();
    void numberCellsAreCheckedAndNormalised_data();
    void numberCellsAreCheckedAndNormalised();
    void identifierIsCheckedAndNormalised_data();
    void identifierIsCheckedAndNormalised();
    void otherChildCellsAreStoredUnchanged();
    void boxesGovernTheirChildren_data();
    void boxesGovernTheirChildren();
    void fileTransferTicksAndLocksAcknowledgment();
    void pixmapCellShowsItsIcon();
    void withoutHostEveryValueIsRefused();

private:
    // child -1 addresses a top-level row's value cell, and otherwise the value cell of that child
    // under the row.
    QModelIndex value(int row, int child = -1) const { return m_model->valueIndex({row, child}); }

    // Collects the messages the model reports, as pairs of a level and a text.
    FakeStatusBar m_bar;
    // Passed to the model as its third constructor argument.
    QObject m_window;
    SettingsDTModel* m_model = nullptr;
};

// A fresh model for every test slot, so a value set in one test never reaches another; the message
// list is emptied first for the same reason.
void TestSettingsDTModel::init()
{
    m_bar.messages.clear();
    m_model = new SettingsDTModel(42, 2, &m_window, &m_bar);
}

void TestSettingsDTModel::cleanup()
{
    delete m_model;
    m_model = nullptr;
}

void TestSettingsDTModel::rowsLabelsAndFlagsFollowTheTable()
{
    // The model is built with 42 rows and 2 columns, the same count as the expected table.
    QCOMPARE(m_model->rowCount(), 42);
    QCOMPARE(m_model->columnCount(), 2);
    QCOMPARE(m_model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Property"));
    QCOMPARE(m_model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    const Qt::ItemFlags labelFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    for (int r = 0; r < expectedRows().size(); ++r) {
        const PropertyRow& row = expectedRows().at(r);
        const QModelIndex label = m_model->index(r, 0);
        QCOMPARE(label.data().toString(), QString::fromLatin1(row.label));
        // Label cells are selectable and enabled but never editable, at both levels.
        QCOMPARE(m_model->flags(label), labelFlags);
        QCOMPARE(m_model->flags(value(r)), flagsOf(row.access));
        // Every value cell starts empty.
        QCOMPARE(value(r).data().toString(), QString());
        QCOMPARE(m_model->rowCount(label), row.children.size());
        for (int c = 0; c < row.children.size(); ++c) {
            const QModelIndex childLabel = m_model->index(c, 0, label);
            QCOMPARE(childLabel.data().toString(), QString::fromLatin1(row.children.at(c).label));
            QCOMPARE(m_model->flags(childLabel), labelFlags);
            QCOMPARE(m_model->flags(value(r, c)), flagsOf(row.children.at(c).access));
        }
    }
}

void TestSettingsDTModel::designColumnsMapBothWays()
{
    QSet<int> seen;
    for (int r = 0; r < expectedRows().size(); ++r) {
        const PropertyRow& row = expectedRows().at(r);
        // Rows marked -1 report -1 here and are skipped in the reverse mapping.
        QCOMPARE(SettingsDTModel::designColumnOf({r, -1}), row.column);
        if (row.column >= 0) {
            QCOMPARE(SettingsDTModel::cellOfDesignColumn(row.column), Cell({r, -1}));
            seen.insert(row.column);
        }
        for (int c = 0; c < row.children.size(); ++c) {
            QCOMPARE(SettingsDTModel::designColumnOf({r, c}), row.children.at(c).column);
            QCOMPARE(SettingsDTModel::cellOfDesignColumn(row.children.at(c).column), Cell({r, c}));
            seen.insert(row.children.at(c).column);
        }
    }
    // Columns 0 to 66 make 67 values. Nine of them (1, 2, 26, 28, 29, 38, 47, 54 and 55) map to no
    // cell, and 67 and 107 lie beyond the range; unmapped columns answer row -1.
    for (int column : {1, 2, 26, 28, 29, 38, 47, 54, 55, 67, 107}) {
        QCOMPARE(SettingsDTModel::cellOfDesignColumn(column).row, -1);
        QVERIFY(!seen.contains(column));
    }
    // 36 top-level columns plus 22 child columns make 58, which equals 67 minus the nine gaps, so
    // no column maps to two cells.
    QCOMPARE(seen.size(), 67 - 9);
    QCOMPARE(SettingsDTModel::mappedCells().size(), 67 - 9);
    QCOMPARE(SettingsDTModel::cellOf(value(24, 1)), Cell({24, 1}));
    // Both columns of a row map to the same cell: the label index (7, 0) gives {7, -1}.
    QCOMPARE(SettingsDTModel::cellOf(m_model->index(7, 0)), Cell({7, -1}));
}

void TestSettingsDTModel::passesTheItemModelTester()
{
    // The tester watches every signal the edits below emit and fails the test on any inconsistency
    // in the model.
    QAbstractItemModelTester tester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Turns the Refreshment box off; the edit of its child below is still accepted while that
    // child is disabled.
    QVERIFY(m_model->setData(value(22), false));
    QVERIFY(m_model->setData(value(34), true));
    QVERIFY(m_model->setData(value(19), QStringLiteral("ff")));
    QVERIFY(m_model->setData(value(22, 1), QStringLiteral("2.50")));
    QVERIFY(m_model->setData(value(38), QStringLiteral(":/none.png")));
}

void TestSettingsDTModel::numberCellsAreCheckedAndNormalised_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("child");
    QTest::addColumn<QString>("typed");
    // "Refused" here includes an empty entry: the "time empty" row expects a refusal with no
    // message.
    QTest::addColumn<QString>("stored");  // empty: refused
    QTest::addColumn<QString>("message");
    const QString time = QStringLiteral("Invalid Time entry. Time Instruction must be a float value.");
    const QString delay = QStringLiteral("Invalid Delay entry. Suspend Delay Instruction must be a float value.");
    const QString production = QStringLiteral("Invalid time entry. Production Period must be a float value.");
    const QString consumption = QStringLiteral("Invalid time entry. Consumption Period must be a float value.");
    QTest::newRow("time 2.50") << 15 << -1 << "2.50" << "2.5" << QString();
    QTest::newRow("time empty") << 15 << -1 << "" << "" << QString();
    QTest::newRow("time comma") << 15 << -1 << "2,5" << "" << time;
    QTest::newRow("time grouped") << 15 << -1 << "1,000" << "" << time;
    QTest::newRow("time infinite") << 15 << -1 << "inf" << "" << time;
    QTest::newRow("time not a number") << 15 << -1 << "nan" << "" << time;
    QTest::newRow("delay negative") << 17 << -1 << "-3" << "-3" << QString();
    QTest::newRow("delay exponent") << 17 << -1 << "1e3" << "1000" << QString();
    // The expected results match general format at six significant digits: 1.5e7 becomes 1.5e+07,
    // and 3.14159265 becomes 3.14159.
    QTest::newRow("delay six digits") << 17 << -1 << "1.5e7" << "1.5e+07" << QString();
    QTest::newRow("delay rounded") << 17 << -1 << "3.14159265" << "3.14159" << QString();
    QTest::newRow("delay text") << 17 << -1 << "abc" << "" << delay;
    QTest::newRow("production") << 22 << 1 << "40.0" << "40" << QString();
    QTest::newRow("production text") << 22 << 1 << "abc" << "" << production;
    QTest::newRow("consumption") << 26 << 0 << "0.5" << "0.5" << QString();
    QTest::newRow("consumption text") << 26 << 0 << "abc" << "" << consumption;
}

void TestSettingsDTModel::numberCellsAreCheckedAndNormalised()
{
    QFETCH(int, row);
    QFETCH(int, child);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    // The baseline "7" makes a refusal visible as an unchanged cell. The spy is created after it,
    // so it counts only the typed edit.
    QVERIFY(m_model->setData(value(row, child), QStringLiteral("7")));
    QSignalSpy changed(m_model, &QStandardItemModel::itemChanged);
    const bool accepted = m_model->setData(value(row, child), typed);
    QCOMPARE(accepted, !stored.isEmpty());
    QCOMPARE(value(row, child).data().toString(), accepted ? stored : QStringLiteral("7"));
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    if (message.isEmpty()) {
        QVERIFY(m_bar.messages.isEmpty());
    } else {
        QCOMPARE(m_bar.messages.size(), 1);
        // Every refusal is reported once, at level 1.
        QCOMPARE(m_bar.messages.first().first, quint8(1));
        QCOMPARE(m_bar.messages.first().second, message);
    }
}

void TestSettingsDTModel::identifierIsCheckedAndNormalised_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // empty: refused
    QTest::addColumn<QString>("message");
    const QString prefix = QStringLiteral("Invalid ID entry. Variable's ID must be comprised between ");
    QTest::newRow("decimal") << "255" << "255" << QString();
    // Hexadecimal is stored as 0x and four lower-case digits, while decimal is stored as typed.
    // Digits alone ("12") are read as decimal.
    QTest::newRow("hexadecimal") << "ff" << "0x00ff" << QString();
    QTest::newRow("with prefix") << "0xFF" << "0x00ff" << QString();
    QTest::newRow("decimal digits only") << "12" << "12" << QString();
    QTest::newRow("largest") << "0xffff" << "0xffff" << QString();
    QTest::newRow("empty") << "" << "" << QString();
    // The range is 0 to 65535. The message states the bounds in the same base as the entry, so a
    // decimal entry gets decimal bounds even when it is far out of range.
    QTest::newRow("decimal too large") << "65536" << "" << prefix + "0 and 65535.";
    QTest::newRow("hexadecimal too large") << "0x10000" << "" << prefix + "0x0000 and 0xffff.";
    QTest::newRow("far too large") << "99999999999" << "" << prefix + "0 and 65535.";
    QTest::newRow("neither") << "g1" << ""
                             << "Invalid ID entry. Variable's ID must be a decimal or hexadecimal value.";
    // A minus sign makes the entry neither form, not an out-of-range number.
    QTest::newRow("negative") << "-1" << ""
                              << "Invalid ID entry. Variable's ID must be a decimal or hexadecimal value.";
}

void TestSettingsDTModel::identifierIsCheckedAndNormalised()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    const bool accepted = m_model->setData(value(19), typed);
    QCOMPARE(accepted, !stored.isEmpty());
    // Each slot starts from a fresh model, so a refused entry leaves the cell empty.
    QCOMPARE(value(19).data().toString(), stored);
    const QList<QPair<quint8, QString>> expected =
        message.isEmpty() ? QList<QPair<quint8, QString>>() : QList<QPair<quint8, QString>>{{1, message}};
    QCOMPARE(m_bar.messages, expected);
}

void TestSettingsDTModel::otherChildCellsAreStoredUnchanged()
{
    // The same text refused in a period cell is any other cell's own business.
    for (const Cell& cell : {Cell{30, 1}, Cell{31, 0}, Cell{24, 1}, Cell{3, 0}, Cell{22, 0}})
        QVERIFY(m_model->setData(value(cell.row, cell.child), QStringLiteral("abc")));
    // Rows 14 and 25 are also "ID" rows, yet they keep "2,50" unchecked, so the identifier rule
    // applies to row 19 alone.
    for (int row : {0, 14, 25, 37})
        QVERIFY(m_model->setData(value(row), QStringLiteral("2,50")));
    QCOMPARE(value(31, 0).data().toString(), QStringLiteral("abc"));
    QCOMPARE(value(14).data().toString(), QStringLiteral("2,50"));
    QVERIFY(m_bar.messages.isEmpty());
}

void TestSettingsDTModel::boxesGovernTheirChildren_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("children");
    QTest::addColumn<QVariant>("off");
    QTest::addColumn<QVariant>("on");
    // A row, the number of its children, and one value each that turns the box off and on. Off is
    // given as false, "false", "FALSE", "0", 0 or ""; on as true, "true", "True", "1", 2 or "yes".
    QTest::newRow("refreshment") << 22 << 2 << QVariant(false) << QVariant(true);
    QTest::newRow("refreshment as text") << 22 << 2 << QVariant("false") << QVariant("true");
    QTest::newRow("refreshment as upper-case text") << 22 << 2 << QVariant("FALSE") << QVariant("True");
    QTest::newRow("emission channel") << 24 << 2 << QVariant(false) << QVariant(true);
    QTest::newRow("emission channel as text") << 24 << 2 << QVariant("0") << QVariant("1");
    QTest::newRow("promptness") << 26 << 1 << QVariant(0) << QVariant(2);
    QTest::newRow("promptness empty text") << 26 << 1 << QVariant("") << QVariant("yes");
}

void TestSettingsDTModel::boxesGovernTheirChildren()
{
    QFETCH(int, row);
    QFETCH(int, children);
    QFETCH(QVariant, off);
    QFETCH(QVariant, on);
    for (int c = 0; c < children; ++c)
        QVERIFY(m_model->setData(value(row, c), QStringLiteral("%1").arg(c + 5)));
    const Qt::ItemFlags editable = flagsOf(E);
    const Qt::ItemFlags disabled = flagsOf(D);

    QVERIFY(m_model->setData(value(row), off));
    // The box keeps the variant exactly as given, type included, while its children follow its
    // truth value.
    QCOMPARE(value(row).data(), off);
    for (int c = 0; c < children; ++c) {
        QCOMPARE(m_model->flags(value(row, c)), disabled);
        QCOMPARE(value(row, c).data().toString(), QStringLiteral("%1").arg(c + 5));
    }
    QVERIFY(m_model->setData(value(row), on));
    for (int c = 0; c < children; ++c)
        QCOMPARE(m_model->flags(value(row, c)), editable);
}

void TestSettingsDTModel::fileTransferTicksAndLocksAcknowledgment()
{
    // Acknowledgment starts off, so its being ticked afterwards is visible.
    QVERIFY(m_model->setData(value(33), false));
    QList<int> changedRows;
    connect(m_model, &QStandardItemModel::itemChanged, this, [&](QStandardItem* item) {
        // Records only top-level value cells, and each row only the first time it changes, so the
        // list gives the order of first changes.
        if (!item->parent() && item->column() == 1 && !changedRows.contains(item->row()))
            changedRows.append(item->row());
    });
    QVERIFY(m_model->setData(value(34), QStringLiteral("true")));
    QCOMPARE(value(33).data(), QVariant(true));
    QCOMPARE(m_model->flags(value(33)), flagsOf(D));
    // The Acknowledgment change is signalled before the File Transfer row's own.
    QCOMPARE(changedRows, (QList<int>{33, 34}));

    // Turning File Transfer off unlocks Acknowledgment, but leaves it ticked.
    QVERIFY(m_model->setData(value(34), false));
    QCOMPARE(value(33).data(), QVariant(true));
    QCOMPARE(m_model->flags(value(33)), flagsOf(E));
}

void TestSettingsDTModel::pixmapCellShowsItsIcon()
{
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The process id in the name keeps concurrent runs from sharing the file.
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("settingsdt_pixmap_%1.png")
                                                              .arg(QCoreApplication::applicationPid()));
    QVERIFY(red.save(path));
    QVERIFY(!value(38).data(Qt::DecorationRole).isValid());
    QVERIFY(m_model->setData(value(38), path));
    const QIcon icon = value(38).data(Qt::DecorationRole).value<QIcon>();
    QVERIFY(!icon.isNull());
    // The icon is built from the file the cell names: the pixel read back is the red that was
    // saved.
    QCOMPARE(icon.pixmap(4, 4).toImage().pixelColor(1, 1), QColor(Qt::red));
    // No other cell shows it, whatever it holds.
    QVERIFY(m_model->setData(value(37), path));
    QVERIFY(!value(37).data(Qt::DecorationRole).isValid());
    QVERIFY(!m_model->index(38, 0).data(Qt::DecorationRole).isValid());
    // Clearing the path removes the icon again.
    QVERIFY(m_model->setData(value(38), QString()));
    QVERIFY(!value(38).data(Qt::DecorationRole).isValid());
    QFile::remove(path);
    // The invalid root index has no display data.
    QVERIFY(!m_model->data(QModelIndex(), Qt::DisplayRole).isValid());
}

void TestSettingsDTModel::withoutHostEveryValueIsRefused()
{
    // Built with no status bar as the fourth argument; every edit, valid ones included, is
    // refused, and the cells stay empty.
    SettingsDTModel lone(42, 2, &m_window, nullptr);
    QCOMPARE(lone.rowCount(), 42);
    QVERIFY(!lone.setData(lone.valueIndex({0, -1}), QStringLiteral("Network")));
    QVERIFY(!lone.setData(lone.valueIndex({34, -1}), true));
    QVERIFY(!lone.setData(lone.valueIndex({19, -1}), QStringLiteral("g1")));
    QCOMPARE(lone.valueIndex({0, -1}).data().toString(), QString());
    // m_bar was never given to this model, so this checks that nothing reaches the shared bar from
    // it.
    QVERIFY(m_bar.messages.isEmpty());
}

QTEST_MAIN(TestSettingsDTModel)
#include "tst_settingsdtmodel.moc"

// Random edit roads through the editor's own paths: items-box drops through
// the model's drop path, property-panel edits through the panel's editors,
// Remove through the design view's proxy, Undo and Redo. After every step:
// one user action is at most one undo step; Undo gives back the design as it
// was before the step and Redo the design after it; a Remove takes the item
// and never an item that cannot depend on it. After every road: the design
// saves, reopens to the same design and saves again to the same bytes; the
// edited and the reopened design build the same station files, which the
// network core's reader reads; undoing every step gives back the start.
// Roads save and reopen their project file on the way, and go on from a
// reopened file: whenever the undo stack says the design is the saved one,
// Save would write the file's bytes again, and the saved state is reachable
// exactly until an edit discards the steps that led to it. After every step,
// and after every load, the model's lookup index holds what the cells hold.
// The roads that broke a rule once are kept as named roads.
#include "roadseeds.h"
#include "designbench.h"
#include "designdrop.h"
#include "lookupindexcheck.h"
#include "testparts.h"
#include "tovrenfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// One step of a road, as text so that a failing road can be kept as it is:
//   drop <item> <kind>            drop <item> @<row> <kind>
//   edit <item> <row>[.<child>] <input>
//   remove <item>                 undo                 redo
//   save                          reopen (the file last saved)
// An item is its rows from the Network down ("0/0/1"), "-" for none.
struct Step {
    QString verb;
    QString item;
    int row = -1;
    int child = -1;
    QString text;  // the kind dropped or the input entered

    QString toString() const
    {
        if (verb == QLatin1String("drop"))
            return QStringLiteral("drop %1 %2%3").arg(item, row >= 0 ? QStringLiteral("@%1 ").arg(row) : QString(), text);
        if (verb == QLatin1String("edit"))
            return QStringLiteral("edit %1 %2%3 %4")
                .arg(item)
                .arg(row)
                .arg(child >= 0 ? QStringLiteral(".%1").arg(child) : QString(), text);
        if (verb == QLatin1String("remove"))
            return QStringLiteral("remove ") + item;
        return verb;
    }

    static Step parse(const QString& line)
    {
        Step step;
        step.verb = line.section(' ', 0, 0);
        step.item = line.section(' ', 1, 1);
        QString rest = line.section(' ', 2);
        if (step.verb == QLatin1String("drop") && rest.startsWith('@')) {
            step.row = rest.section(' ', 0, 0).mid(1).toInt();
            rest = rest.section(' ', 1);
        } else if (step.verb == QLatin1String("edit")) {
            const QString cell = rest.section(' ', 0, 0);
            step.row = cell.section('.', 0, 0).toInt();
            step.child = cell.contains('.') ? cell.section('.', 1, 1).toInt() : -1;
            rest = rest.section(' ', 1);
        }
        step.text = rest;
        return step;
    }
};

// The classes an items-box kind is dropped on.
bool takes(quint8 itemClass, const QString& kind)
{
    using C = MainDTModel::ClassT;
    static const QMap<QString, QList<quint8>> targets{{"Segment", {C::Network}},
                                                      {"Station", {C::Segment}},
                                                      {"Arbiter", {C::Station}},
                                                      {"Scan Table", {C::BusArbiter}},
                                                      {"Instruction", {C::ScanTable, C::Instruction}},
                                                      {"Variable", {C::Station}},
                                                      {"Aperiodic List", {C::OutputVariable}},
                                                      {"Message", {C::OutputVariable}},
                                                      {"Data Rendering", {C::OutputVariable, C::OutputMessage}},
                                                      {"Mnemonic", {C::DataRendering}}};
    return targets.value(kind).contains(itemClass);
}

const QStringList kKinds = {"Network",        "Segment",        "Station", "Arbiter",  "Scan Table", "Instruction",
                            "Variable",       "Aperiodic List", "Message", "Mnemonic", "Data Rendering"};

// Texts typed into the line edits: identifiers in both bases and out of
// range, times and periods with and without exact TSlot multiples, names.
const QStringList kTyped = {"0x0002", "0x0003", "3",    "18",  "0x12", "65535", "65536", "", "abc",
                            "5",      "0.5",    "7.3",  "1000", "-1",  "Item <&> \"A\"", "Variable 2"};

// The property panel's "Destination Address" row (SettingsDTRows), which
// the main window opens for Output Messages only.
constexpr int kDestinationRow = 31;

QString pathOf(const QModelIndex& item)
{
    if (!item.isValid())
        return QStringLiteral("-");
    QStringList rows;
    for (QModelIndex at = item; at.isValid(); at = at.parent())
        rows.prepend(QString::number(at.row()));
    return rows.join('/');
}

QModelIndex itemAt(const MainDTModel& model, const QString& path)
{
    QModelIndex at;
    if (path == QLatin1String("-"))
        return at;
    for (const QString& row : path.split('/')) {
        at = model.index(row.toInt(), 0, at);
        if (!at.isValid())
            return QModelIndex();
    }
    return at;
}

// Items that nothing else's removal takes: outside the removed subtree, an
// item goes only when it or one of its parents points at another item by
// number (instructions, input and reference variables, messages).
bool dependsOnNothing(const MainDTModel& model, QModelIndex item)
{
    for (; item.isValid(); item = item.parent()) {
        switch (model.classOf(item)) {
        case MainDTModel::Instruction:
        case MainDTModel::InputVariable:
        case MainDTModel::ReferenceVariable:
        case MainDTModel::OutputMessage:
        case MainDTModel::InputMessage:
            return false;
        default:
            break;
        }
    }
    return true;
}

bool within(QModelIndex item, const QModelIndex& ancestor)
{
    for (; item.isValid(); item = item.parent()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

// Runs roads on a Bench, checking every step and the end of the road; the
// first broken rule is kept in `failure`.
class RoadRunner
{
public:
    RoadRunner()
    {
        stack().clear();  // the start is the design, as after opening a project
        m_history.push_back(dumpDesign(bench.design));
    }

    // A step, then the lookup index against the design's cells.
    bool take(const Step& step) { return carryOut(step) && checkIndex(bench.design); }

    bool carryOut(const Step& step)
    {
        const int index = stack().index();
        const QStringList before = dumpDesign(bench.design);
        if (step.verb == QLatin1String("none"))
            return true;
        if (step.verb == QLatin1String("save"))
            return save() && checkSavedState();
        if (step.verb == QLatin1String("reopen"))
            return reopen() && checkSavedState();
        if (step.verb == QLatin1String("undo") || step.verb == QLatin1String("redo"))
            return travel(step.verb == QLatin1String("undo"), index) && checkSavedState();
        const QModelIndex item = itemAt(bench.design, step.item);
        if (step.item != QLatin1String("-") && !item.isValid())
            return fail(QStringLiteral("no item at ") + step.item);
        if (step.verb == QLatin1String("drop"))
            dropItem(bench.design, step.text, item, step.row);
        else if (step.verb == QLatin1String("edit") && !edit(item, step))
            return false;
        else if (step.verb == QLatin1String("remove") && !remove(item))
            return false;

        const int steps = stack().index() - index;
        if (steps == 0 && dumpDesign(bench.design) != before)
            return fail(QStringLiteral("the design changed without an undo step"));
        if (steps > 1 || steps < 0)
            return fail(QStringLiteral("one action made %1 undo steps").arg(steps));
        if (steps == 1) {
            m_history.resize(size_t(index) + 1);
            m_history.push_back(dumpDesign(bench.design));
            // A new step taken below the saved one discards the way to it.
            if (index < m_savedIndex)
                m_savedIndex = -1;
        }
        return checkSavedState();
    }

    bool saved() const { return !m_savedBytes.isNull(); }

    // Saved, reopened, saved again, built twice and read back; then every
    // step undone and redone.
    bool finish()
    {
        QTemporaryDir dir;
        if (!dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        if (!roundTrip(dir))
            return false;
        while (stack().canUndo())
            stack().undo();
        if (dumpDesign(bench.design) != m_history.at(size_t(stack().index())))
            return fail(QStringLiteral("undoing every step did not give back the start"));
        if (!checkSavedState() || !checkIndex(bench.design))
            return false;
        while (stack().canRedo())
            stack().redo();
        if (dumpDesign(bench.design) != m_history.at(size_t(stack().index())))
            return fail(QStringLiteral("redoing every step did not give back the end"));
        return checkSavedState() && checkIndex(bench.design);
    }

    // The next step of a random road, drawn from what the design offers; "none"
    // when the drawn item offers nothing.
    Step randomStep(std::mt19937& random)
    {
        const auto pick = [&random](int count) { return int(random() % uint(count)); };
        const QList<QModelIndex> items = bench.design.getAllIndexes();
        const int draw = pick(100);
        if (draw < 8 && stack().canUndo())
            return {QStringLiteral("undo"), {}, -1, -1, {}};
        if (draw < 12 && stack().canRedo())
            return {QStringLiteral("redo"), {}, -1, -1, {}};
        if (draw >= 95)
            return {QLatin1String(draw == 99 && saved() ? "reopen" : "save"), {}, -1, -1, {}};
        if (items.isEmpty() || draw < 40) {
            const QString kind = kKinds.at(pick(kKinds.size()));
            // Mostly on an item that takes the kind, sometimes anywhere.
            QList<QModelIndex> targets;
            for (const QModelIndex& item : items) {
                if (takes(bench.design.classOf(item), kind))
                    targets << item;
            }
            if (targets.isEmpty() || pick(8) == 0)
                targets = items;
            const QModelIndex target = targets.isEmpty() || pick(40) == 0 ? QModelIndex() : targets.at(pick(targets.size()));
            if (kind == QLatin1String("Instruction") && bench.design.classOf(target) == MainDTModel::Instruction &&
                pick(2) == 0)
                return {QStringLiteral("drop"), pathOf(target.parent()), target.row(), -1, kind};
            return {QStringLiteral("drop"), pathOf(target), -1, -1, kind};
        }
        const QModelIndex item = items.at(pick(items.size()));
        if (draw < 50) {
            if (bench.design.classOf(item) == MainDTModel::InputMessage)
                return {QStringLiteral("none"), {}, -1, -1, {}};  // the editor refuses it with words
            return {QStringLiteral("remove"), pathOf(item), -1, -1, {}};
        }
        return randomEdit(item, pick);
    }

    QString failure;
    Bench bench;

private:
    QUndoStack& stack() { return *bench.design.undoStack(); }

    bool fail(const QString& why)
    {
        failure = why;
        return false;
    }

    bool checkIndex(MainDTModel& model)
    {
        const QString difference = lookupIndexDifference(model);
        return difference.isEmpty() || fail(difference);
    }

    // Save as the window does: the file is written, then the stack marks
    // its index as the file's. An empty design is refused and marks nothing.
    bool save()
    {
        const bool written = TovrenFile(&bench.design).save(projectFile());
        if (written != bench.design.index(0, 0).isValid())
            return fail(written ? QStringLiteral("an empty design was saved")
                                : QStringLiteral("Save refused a design"));
        if (!written)
            return true;
        stack().setClean();
        m_savedIndex = stack().index();
        m_savedBytes = readAll(projectFile());
        return true;
    }

    // Open the file last saved, as the window does: the design is the file's,
    // with nothing to undo.
    bool reopen()
    {
        if (!saved())
            return true;
        TovrenFile reader(&bench.design);
        if (!reader.load(projectFile()))
            return fail(QStringLiteral("the saved file was refused on reopening: ") + reader.errorString());
        stack().clear();
        m_savedIndex = 0;
        m_history.assign(1, dumpDesign(bench.design));
        return true;
    }

    // The stack's saved state is where the bookkeeping of the road puts it,
    // and where it says the design is the file's, Save writes the file's
    // bytes again.
    bool checkSavedState()
    {
        const bool expected = m_savedIndex >= 0 && stack().index() == m_savedIndex;
        if (stack().isClean() != expected)
            return fail(QStringLiteral("the stack says the design is %1 at step %2 (saved at %3)")
                            .arg(stack().isClean() ? "saved" : "modified")
                            .arg(stack().index())
                            .arg(m_savedIndex));
        if (!expected || !saved())
            return true;
        const QString now = m_dir.filePath(QStringLiteral("now.tovren"));
        if (!TovrenFile(&bench.design).save(now) || readAll(now) != m_savedBytes)
            return fail(QStringLiteral("the design shown as saved differs from its file"));
        return true;
    }

    QString projectFile() const { return m_dir.filePath(QStringLiteral("project.tovren")); }

    bool travel(bool back, int index)
    {
        if (back ? !stack().canUndo() : !stack().canRedo())
            return true;  // the action is disabled
        back ? stack().undo() : stack().redo();
        const size_t expected = size_t(back ? index - 1 : index + 1);
        if (dumpDesign(bench.design) != m_history.at(expected))
            return fail(QStringLiteral("%1 did not give back the design of step %2").arg(back ? "Undo" : "Redo").arg(expected));
        return true;
    }

    bool edit(const QModelIndex& item, const Step& step)
    {
        bench.window.select(item);
        OpenEditor editor(bench.delegate, bench.window.value(step.row, step.child));
        if (!editor.widget)
            return fail(QStringLiteral("no editor"));
        if (!editor.enter(step.text)) {
            QStringList offered;
            for (int entry = 0; editor.list() && entry < editor.list()->count(); ++entry)
                offered << editor.list()->itemText(entry);
            return fail(QStringLiteral("no editor entry \"%1\" among \"%2\"").arg(step.text, offered.join("\", \"")));
        }
        editor.commit();
        return true;
    }

    bool remove(const QModelIndex& item)
    {
        const QPersistentModelIndex removed = item;
        QList<QPersistentModelIndex> kept;
        for (const QModelIndex& other : bench.design.getAllIndexes()) {
            if (!within(other, item) && dependsOnNothing(bench.design, other))
                kept << other;
        }
        // The design view's Remove: through its sort proxy.
        const QModelIndex shown = bench.window.proxy.mapFromSource(item);
        bench.window.proxy.removeRow(shown.row(), shown.parent());
        if (removed.isValid())
            return fail(QStringLiteral("Remove left the item"));
        for (const QPersistentModelIndex& other : kept) {
            if (!other.isValid())
                return fail(QStringLiteral("Remove took an item that depends on nothing"));
        }
        return true;
    }

    // An edit of one of the item's panel cells with an entry its editor offers.
    template <typename Pick>
    Step randomEdit(const QModelIndex& item, Pick pick)
    {
        bench.window.select(item);
        QList<SettingsDTModel::Cell> cells;
        for (const SettingsDTModel::Cell& cell : bench.window.shownCells()) {
            const bool refused = cell.row == kDestinationRow && bench.design.classOf(item) != MainDTModel::OutputMessage;
            if (!refused && (bench.window.properties.flags(bench.window.value(cell.row, cell.child)) & Qt::ItemIsEditable))
                cells << cell;
        }
        const Step nothing{QStringLiteral("none"), {}, -1, -1, {}};
        if (cells.isEmpty())
            return nothing;
        const SettingsDTModel::Cell cell = cells.at(pick(cells.size()));
        OpenEditor editor(bench.delegate, bench.window.value(cell.row, cell.child));
        QString input;
        if (auto* list = editor.list()) {
            QStringList entries;
            const auto* entryModel = qobject_cast<const QStandardItemModel*>(list->model());
            for (int entry = 0; entry < list->count(); ++entry) {
                if (!entryModel || entryModel->item(entry)->isEnabled())
                    entries << list->itemText(entry);
            }
            if (entries.isEmpty())
                return nothing;
            input = entries.at(pick(entries.size()));
        } else if (auto* box = qobject_cast<QCheckBox*>(editor.widget.get())) {
            input = box->isChecked() ? QStringLiteral("false") : QStringLiteral("true");
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor.widget.get())) {
            const int choices[] = {spin->minimum(), spin->maximum(), spin->value() + 1, spin->value() - 1,
                                   spin->minimum() + pick(64)};
            input = QString::number(qBound(spin->minimum(), choices[pick(5)], spin->maximum()));
        } else if (auto* line = qobject_cast<QLineEdit*>(editor.widget.get())) {
            if (line->isReadOnly())
                return nothing;
            input = kTyped.at(pick(kTyped.size()));
        } else {
            return nothing;
        }
        return {QStringLiteral("edit"), pathOf(item), cell.row, cell.child, input};
    }

    bool roundTrip(const QTemporaryDir& dir)
    {
        const QString first = dir.filePath("first.tovren");
        TovrenFile saver(&bench.design);
        if (!bench.design.index(0, 0).isValid()) {
            if (saver.save(first))
                return fail(QStringLiteral("an empty design was saved"));
            return true;
        }
        if (!saver.save(first))
            return fail(QStringLiteral("Save refused: ") + saver.errorString());
        FakeHost host;
        MainDTModel reopened(nullptr, &host);
        TovrenFile reader(&reopened);
        if (!reader.load(first))
            return fail(QStringLiteral("the saved file was refused: ") + reader.errorString());
        if (designTexts(reopened) != designTexts(bench.design))
            return fail(QStringLiteral("the reopened design differs"));
        if (!checkIndex(reopened))
            return false;
        const QString second = dir.filePath("second.tovren");
        if (!TovrenFile(&reopened).save(second))
            return fail(QStringLiteral("the reopened design was not saved"));
        if (readAll(first) != readAll(second))
            return fail(QStringLiteral("saving the reopened design wrote other bytes"));
        return build(dir, reopened);
    }

    // The edited and the reopened design build the same station files, and
    // the network core reads each of them.
    bool build(const QTemporaryDir& dir, MainDTModel& reopened)
    {
        const QString edited = dir.filePath("edited");
        const QString read = dir.filePath("reopened");
        const bool built = bench.design.generateStationXML(edited);
        if (reopened.generateStationXML(read) != built)
            return fail(QStringLiteral("the reopened design builds otherwise"));
        if (!built) {
            if (bench.design.stationFilesError().isEmpty())
                return fail(QStringLiteral("Build failed without a word"));
            return true;
        }
        const QStringList names = QDir(edited).entryList(QDir::Files);
        if (names != QDir(read).entryList(QDir::Files))
            return fail(QStringLiteral("the reopened design builds other files"));
        for (const QString& name : names) {
            const QString difference = firstDifference(readAll(QDir(edited).filePath(name)),
                                                       readAll(QDir(read).filePath(name)));
            if (!difference.isEmpty())
                return fail(QStringLiteral("the reopened design builds another %1: %2").arg(name, difference));
        }
        int count = 0;
        const QString refused = readStationFiles(edited, &count);
        if (!refused.isEmpty())
            return fail(QStringLiteral("Build succeeded, the reader refuses ") + refused);
        if (count != bench.design.getStationIndexes().size())
            return fail(QStringLiteral("Build wrote %1 station files").arg(count));
        return true;
    }

    // The first line where two files differ, as "edited | reopened".
    static QString firstDifference(const QByteArray& edited, const QByteArray& reopened)
    {
        const QList<QByteArray> a = edited.split('\n');
        const QList<QByteArray> b = reopened.split('\n');
        for (int line = 0; line < qMax(a.size(), b.size()); ++line) {
            const QByteArray left = a.value(line), right = b.value(line);
            if (left != right)
                return QStringLiteral("line %1: %2 | %3").arg(line + 1).arg(QString::fromUtf8(left.trimmed()),
                                                                             QString::fromUtf8(right.trimmed()));
        }
        return QString();
    }

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    std::vector<QStringList> m_history;  // the design after each undo step, from the start
    QTemporaryDir m_dir;                 // the road's project file
    QByteArray m_savedBytes;             // null until the road saves
    int m_savedIndex = 0;                // -1 once no undo or redo leads back to the file
};

// The first broken rule of a road taken from the start, empty when it holds.
QString replay(const QList<Step>& steps)
{
    RoadRunner runner;
    for (const Step& step : steps) {
        if (!runner.take(step))
            return runner.failure;
    }
    return runner.finish() ? QString() : runner.failure;
}

// A shorter road that breaks the same rule: steps are left out one at a time
// as long as the rest still breaks it.
QList<Step> shrink(QList<Step> steps, const QString& failure)
{
    for (int i = steps.size() - 1; i >= 0; --i) {
        QList<Step> shorter = steps;
        shorter.removeAt(i);
        if (replay(shorter) == failure)
            steps = shorter;
    }
    return steps;
}

QString roadText(const QList<Step>& steps)
{
    QStringList lines;
    for (const Step& step : steps)
        lines << QStringLiteral("    \"%1\",").arg(step.toString().replace('"', QLatin1String("\\\"")));
    return lines.join('\n');
}

// Roads that broke a rule once. The start is the Bench design: Network 0,
// Segment 0/0, Station 0/0/0 holding Arbiter 0/0/0/0 (Scan Table 0/0/0/0/0,
// Instruction 0/0/0/0/0/0) and Output Variable 0x0001 at 0/0/0/1, Station
// 0/0/1 holding Output Variable 0x0002 at 0/0/1/0.
struct NamedRoad {
    const char* name;
    QStringList steps;
    std::function<void(Bench&)> check;
};

QString text(const QModelIndex& item, int column)
{
    return item.sibling(item.row(), column).data().toString();
}

const QStringList kInputAboveOutput = {"drop 0/0/0 Variable", "edit 0/0/0/1 18 IN", "edit 0/0/0/1 25 0x0003"};

const std::vector<NamedRoad>& namedRoads()
{
    static const std::vector<NamedRoad> roads{
        {"Remove takes the Output Variable whose Input Variable sits above it",
         kInputAboveOutput + QStringList{"remove 0/0/0/2"},
         [](Bench& b) {
             QCOMPARE(b.design.rowCount(b.station), 1);  // the arbiter alone
             QCOMPARE(b.design.classOf(b.design.index(0, 0, b.station)), quint8(MainDTModel::BusArbiter));
         }},
        {"Remove leaves the Output Variable below the removed one",
         QStringList{"drop 0/0/0 Variable", "drop 0/0/0 Variable", "edit 0/0/0/1 18 IN", "edit 0/0/0/1 25 0x0003",
                     "remove 0/0/0/2"},
         [](Bench& b) {
             QCOMPARE(b.design.rowCount(b.station), 2);
             QCOMPARE(text(b.design.index(1, 0, b.station), 32), QStringLiteral("0x0004"));
         }},
        {"Undo of that Remove gives back both variables", kInputAboveOutput + QStringList{"remove 0/0/0/2", "undo"},
         [](Bench& b) {
             QCOMPARE(b.design.rowCount(b.station), 3);
             QCOMPARE(b.design.classOf(b.design.index(1, 0, b.station)), quint8(MainDTModel::InputVariable));
             QCOMPARE(b.design.classOf(b.design.index(2, 0, b.station)), quint8(MainDTModel::OutputVariable));
         }},
        {"Undo of Remove Station holding an Input Variable above its producer",
         kInputAboveOutput + QStringList{"remove 0/0/0", "undo", "redo", "undo"}, nullptr},
        {"Undo of Remove Segment holding an Input Variable above its producer",
         kInputAboveOutput + QStringList{"remove 0/0", "undo"}, nullptr},
        {"A TSlot choice is one undo step", {"edit 0/0/0 7 2.5 ms", "undo"},
         [](Bench& b) {
             QCOMPARE(b.design.undoStack()->count(), 1);
             QCOMPARE(text(b.station, 14), QStringLiteral("62.5 us"));
             QCOMPARE(text(b.station, 15), QStringLiteral("0"));
         }},
        {"Mnemonics of one row under two Data Renderings build in the design's order",
         {"drop 0/0/0/1 Data Rendering", "drop 0/0/0/1 Data Rendering", "drop 0/0/0/1/0 Mnemonic",
          "drop 0/0/0/1/1 Mnemonic", "edit 0/0/0/1/0/0 0 First", "edit 0/0/0/1/1/0 0 Second"},
         [](Bench& b) {
             QTemporaryDir dir;
             QVERIFY(dir.isValid());
             QVERIFY(b.design.generateStationXML(dir.path()));
             QFile file(QDir(dir.path()).filePath(QStringLiteral("Station%1.xml").arg(text(b.station, 13))));
             QVERIFY(file.open(QIODevice::ReadOnly));
             const QByteArray station = file.readAll();
             QVERIFY(station.indexOf("<TagName>First</TagName>") >= 0);
             QVERIFY(station.indexOf("<TagName>First</TagName>") < station.indexOf("<TagName>Second</TagName>"));
         }},
        {"The TSlot already chosen makes no undo step", {"edit 0/0/0 7 62.5 us"},
         [](Bench& b) { QCOMPARE(b.design.undoStack()->count(), 0); }},
        {"A Hexa type with its start bit and size is one undo step",
         {"edit 0/0/0/1 21 2", "drop 0/0/0/1 Data Rendering", "drop 0/0/0/1/0 Mnemonic", "edit 0/0/0/1/0/0 35 UInt8",
          "edit 0/0/0/1/0/0 39 8", "edit 0/0/0/1/0/0 35 Hexa", "undo", "redo"},
         [](Bench& b) {
             const QModelIndex mnemonic = b.design.index(0, 0, b.design.index(0, 0, b.output));
             QCOMPARE(text(mnemonic, 59), QStringLiteral("Hexa"));
             QCOMPARE(text(mnemonic, 63), QStringLiteral("0"));
         }},
        {"A Silence choice is one undo step", {"edit 0 3.0 200 us", "undo", "redo"}, nullptr},
        {"A Turn Around choice is one undo step", {"edit 0 3.1 35 us", "undo", "redo"}, nullptr},
        {"An edit below the saved step leaves no step that is the file",
         {"drop 0 Segment", "save", "undo", "edit 0 0 Renamed", "undo", "redo"},
         [](Bench& b) {
             QCOMPARE(b.design.undoStack()->cleanIndex(), -1);
             QVERIFY(!b.design.undoStack()->isClean());
         }},
        {"A reopened file is the saved design, with nothing to undo",
         {"edit 0 3.0 200 us", "save", "undo", "reopen", "undo"},
         [](Bench& b) {
             QCOMPARE(b.design.undoStack()->count(), 0);
             QCOMPARE(text(b.design.index(0, 0), 8), QStringLiteral("200 us"));
         }},
    };
    return roads;
}

int roadsPerSeed()
{
    return roadseeds::roadsPerSeed("QUENDRIX_EDIT_ROADS", 60);
}

}  // namespace

class TestDesignEditRoads : public QObject
{
    Q_OBJECT

private slots:
    void namedRoads_data();
    void namedRoads();
    // The seeds in two shares, so that each runs as a part of its own.
    void randomRoads_data();
    void randomRoads();
    void randomRoadsOtherSeeds_data();
    void randomRoadsOtherSeeds();
};

void TestDesignEditRoads::namedRoads_data()
{
    QTest::addColumn<int>("road");
    for (size_t road = 0; road < ::namedRoads().size(); ++road)
        QTest::newRow(::namedRoads()[road].name) << int(road);
}

void TestDesignEditRoads::namedRoads()
{
    QFETCH(int, road);
    const NamedRoad& named = ::namedRoads()[size_t(road)];
    RoadRunner runner;
    for (const QString& line : named.steps)
        QVERIFY2(runner.take(Step::parse(line)), qPrintable(line + ": " + runner.failure));
    if (named.check)
        named.check(runner.bench);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(runner.finish(), qPrintable(runner.failure));
}

namespace {

const QList<quint32> kSeeds = {20261214u, 7u, 1234567u, 4000000007u};

// Half of the roads go on from the end of the road before, saved and
// reopened: a design read from a file, which the steps of both roads make
// again when the road is replayed.
void runRandomRoads(quint32 seed)
{
    std::mt19937 random(seed);
    std::unique_ptr<RoadRunner> runner;
    QList<Step> steps;
    for (int road = 0; road < roadsPerSeed(); ++road) {
        bool held = true;
        if (runner && random() % 2u == 0u && steps.size() < 120) {
            for (const char* verb : {"save", "reopen"}) {
                steps << Step{QLatin1String(verb), {}, -1, -1, {}};
                held = held && runner->take(steps.last());
            }
        } else {
            runner = std::make_unique<RoadRunner>();
            steps.clear();
        }
        const int length = 5 + int(random() % 40u);
        for (int i = 0; i < length && held; ++i) {
            const Step step = runner->randomStep(random);
            if (step.verb == QLatin1String("none"))
                continue;  // an item whose panel offers nothing to choose
            steps << step;
            held = runner->take(step);
        }
        held = held && runner->finish();
        if (!held) {
            // The road left is short enough to keep as a named road.
            qWarning().noquote() << QStringLiteral("seed %1, road %2: %3\n%4")
                                        .arg(seed)
                                        .arg(road)
                                        .arg(runner->failure, roadText(shrink(steps, runner->failure)));
        }
        QVERIFY2(held, qPrintable(QStringLiteral("seed %1, road %2: %3").arg(seed).arg(road).arg(runner->failure)));
    }
}

}  // namespace

void TestDesignEditRoads::randomRoads_data()
{
    roadseeds::addSeedRows("QUENDRIX_EDIT_ROADS_SEEDS", kSeeds, 0, 2);
}

void TestDesignEditRoads::randomRoads()
{
    QFETCH(quint32, seed);
    runRandomRoads(seed);
}

void TestDesignEditRoads::randomRoadsOtherSeeds_data()
{
    roadseeds::addSeedRows("QUENDRIX_EDIT_ROADS_SEEDS", kSeeds, 1, 2);
}

void TestDesignEditRoads::randomRoadsOtherSeeds()
{
    QFETCH(quint32, seed);
    runRandomRoads(seed);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestDesignEditRoads test;
    return testsupport::execPart(&test, argc, argv);
}
#include "tst_designeditroads.moc"

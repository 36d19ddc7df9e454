// Random edit roads through the main window: the design tree's context menu
// (insertions and Remove), the item editor's name, the overview's network
// boxes, Undo and Redo, Save and reopening the project file, from File > New
// or from an example project opened as a file. After every step: one action
// is at most one undo step; the title carries "*" exactly while the window
// says the project is modified, which it is unless the undo stack stands on
// the step that was saved, and stays once an edit has discarded the way back
// to it; where it says saved, Save would write the file's bytes again; the
// overview's boxes show the design's cells. At the end of a road, closing
// asks about the project exactly when it is modified.
// The roads that broke a rule once are kept as named roads.
#include "roadseeds.h"
#include "testwindow.h"

#include "designfixture.h"
#include "maindtmodel.h"
#include "settingsdtmodel.h"
#include "tovrenfile.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// One step, as text so that a failing road can be kept as it is:
//   menu <item> <entry>      overview <box> <entry index>
//   rename <item> <name>     undo     redo     save     reopen
// An item is its rows from the Network down ("0/0/1").
struct Step {
    QString verb;
    QString item;
    QString text;

    QString toString() const { return QStringList{verb, item, text}.join(' ').trimmed(); }

    static Step parse(const QString& line)
    {
        return {line.section(' ', 0, 0), line.section(' ', 1, 1), line.section(' ', 2)};
    }
};

// Network cells that the overview's boxes show and write.
constexpr int kFrameTypeColumn = 3;
constexpr int kSpeedColumn = 4;
constexpr int kSilenceTimeColumn = 8;
constexpr int kTurnAroundTimeColumn = 9;

const QStringList kBoxes = {"frame", "speed", "silence", "turnaround"};

const QStringList kNames = {"Renamed", "Pump 2", "Item <&> \"A\"", ""};

QString pathOf(const QModelIndex& item)
{
    QStringList rows;
    for (QModelIndex at = item; at.isValid(); at = at.parent())
        rows.prepend(QString::number(at.row()));
    return rows.join('/');
}

QModelIndex itemAt(const MainDTModel& model, const QString& path)
{
    QModelIndex at;
    for (const QString& row : path.split('/')) {
        at = model.index(row.toInt(), 0, at);
        if (!at.isValid())
            return QModelIndex();
    }
    return at;
}

// The insertions the context menu offers on an item of each class.
QStringList menuOf(quint8 itemClass)
{
    using C = MainDTModel::ClassT;
    static const QMap<quint8, QStringList> entries{
        {C::Network, {"Add Segment"}},
        {C::Segment, {"Add Station"}},
        {C::Station, {"Add Arbiter", "Add Variable"}},
        {C::BusArbiter, {"Add Scan Table"}},
        {C::ScanTable, {"Add Instruction"}},
        {C::Instruction, {"Insert Instruction"}},
        {C::OutputVariable, {"Add Aperiodic List", "Add Data Rendering", "Add Message"}},
        {C::InputVariable, {"Add Message"}},
        {C::OutputMessage, {"Add Data Rendering"}},
        {C::AperiodicList, {"Add Reference Variable"}},
        {C::DataRendering, {"Add Mnemonic"}}};
    return entries.value(itemClass);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString example(const QString& name)
{
    return QStringLiteral(FERROSCOPE_EXAMPLES_DIR "/") + name;
}

const QStringList kExamples = {"2sta_worldfip_1M.tovren",  "2sta_worldfip_31K25.tovren", "file_transfer_2M5.tovren",
                               "file_transfer_5M.tovren", "microcycle_test_2M5.tovren"};

// A road on a window of its own, started from File > New (an empty start)
// or from a copy of an example project opened as a file.
class WindowRoad
{
public:
    explicit WindowRoad(const QString& start) : fs(*window.fs)
    {
        m_file = m_dir.filePath(QStringLiteral("road.tovren"));
        if (start.isEmpty()) {
            fs.ui->actionNewProject->trigger();
            return;
        }
        if (!QFile::copy(example(start), m_file) || !fs.loadFileProject(m_file))
            m_failure = QStringLiteral("the example %1 did not open").arg(start);
        m_saved = true;
    }

    bool take(const Step& step)
    {
        if (!m_failure.isEmpty())
            return false;
        const int index = stack().index();
        const QStringList before = dumpDesign(*fs.mainDTModel);
        if (step.verb == QLatin1String("save"))
            return save() && check();
        if (step.verb == QLatin1String("reopen"))
            return reopen() && check();
        if (step.verb == QLatin1String("undo"))
            fs.ui->actionUndo->trigger();
        else if (step.verb == QLatin1String("redo"))
            fs.ui->actionRedo->trigger();
        else if (step.verb == QLatin1String("overview") && !choose(step))
            return false;
        else if ((step.verb == QLatin1String("menu") || step.verb == QLatin1String("rename")) && !onItem(step))
            return false;

        const int steps = stack().index() - index;
        const bool travel = step.verb == QLatin1String("undo") || step.verb == QLatin1String("redo");
        if (!travel && steps == 0 && dumpDesign(*fs.mainDTModel) != before)
            return fail(QStringLiteral("the design changed without an undo step"));
        if (!travel && (steps > 1 || steps < 0))
            return fail(QStringLiteral("one action made %1 undo steps").arg(steps));
        // A new step taken below the saved one discards the way to it.
        if (!travel && steps == 1 && index < m_savedIndex)
            m_savedIndex = -1;
        return check();
    }

    // Closing asks about the project exactly when it is modified; the
    // answer Cancel keeps the window and the project.
    bool finish()
    {
        const bool modified = fs.projectModified;
        const int asked = window.dialogs.records.size();
        window.dialogs.answers = {QMessageBox::Cancel};
        const bool closed = fs.close();
        const bool question = window.dialogs.records.size() > asked &&
                              window.dialogs.records.at(asked).title == QLatin1String("Saving");
        if (question != modified || closed == modified)
            return fail(QStringLiteral("the window, %1, %2 and %3")
                            .arg(modified ? "modified" : "saved", question ? "asked" : "did not ask",
                                 closed ? "closed" : "stayed"));
        return true;
    }

    Step randomStep(std::mt19937& random)
    {
        const auto pick = [&random](int count) { return int(random() % uint(count)); };
        const int draw = pick(100);
        const QList<QModelIndex> items = fs.mainDTModel->getAllIndexes();
        if (draw < 10)
            return {QStringLiteral("undo"), {}, {}};
        if (draw < 16)
            return {QStringLiteral("redo"), {}, {}};
        if (draw < 22)
            return {QStringLiteral("save"), {}, {}};
        if (draw < 25)
            return {QStringLiteral("reopen"), {}, {}};
        if (items.isEmpty() || draw < 50) {
            const QString box = kBoxes.at(pick(kBoxes.size()));
            return {QStringLiteral("overview"), box, QString::number(pick(qMax(1, this->box(box)->count())))};
        }
        const QModelIndex item = items.at(pick(items.size()));
        if (draw < 65)
            return {QStringLiteral("rename"), pathOf(item), kNames.at(pick(kNames.size()))};
        QStringList entries = menuOf(fs.mainDTModel->classOf(item));
        if (entries.isEmpty() || pick(4) == 0)
            entries = QStringList{QStringLiteral("Remove")};
        return {QStringLiteral("menu"), pathOf(item), entries.at(pick(entries.size()))};
    }

    const QString& failure() const { return m_failure; }

    TestWindow window;
    FS& fs;

private:
    QUndoStack& stack() { return *fs.mainDTModel->undoStack(); }

    bool fail(const QString& why)
    {
        m_failure = why;
        return false;
    }

    QComboBox* box(const QString& name)
    {
        QComboBox* boxes[] = {fs.ui->overviewNetworkFrameType, fs.ui->overviewNetworkSpeed,
                              fs.ui->overviewNetworkSilenceTime, fs.ui->overviewNetworkTurnAroundTime};
        return boxes[qMax(0, kBoxes.indexOf(name))];
    }

    bool choose(const Step& step)
    {
        QComboBox* combo = box(step.item);
        const int entry = step.text.toInt();
        if (!combo->isEnabled())
            return true;  // no project: the overview is disabled
        if (entry >= combo->count())
            return fail(QStringLiteral("the %1 box offers %2 entries").arg(step.item).arg(combo->count()));
        combo->setCurrentIndex(entry);
        return true;
    }

    // The item selected in the design tree, then its context menu's entry or
    // its name typed in the item editor.
    bool onItem(const Step& step)
    {
        const QModelIndex item = itemAt(*fs.mainDTModel, step.item);
        if (!item.isValid())
            return fail(QStringLiteral("no item at ") + step.item);
        fs.ui->mainDTView->setCurrentIndex(fs.mainDTProxyModel->mapFromSource(item));
        if (step.verb == QLatin1String("menu")) {
            QAction action(step.text);
            fs.onContextDTMenuTriggered(&action);
            return true;
        }
        QStandardItem* name = fs.settingsDTModel->itemFromIndex(fs.settingsDTModel->valueIndex({0, -1}));
        if (!name)
            return fail(QStringLiteral("no name row in the item editor"));
        name->setData(step.text, Qt::EditRole);
        return true;
    }

    // Save, through Save As the first time; an empty design is refused with
    // a warning and saves nothing.
    bool save()
    {
        const bool empty = fs.mainDTModel->rowCount() == 0;
        if (empty)
            return true;  // the action is disabled
        window.dialogs.paths = QStringList{m_file};
        bool written = false;
        fs.onSaveButtonClicked(&written);
        if (!written)
            return fail(QStringLiteral("Save did not write the project"));
        m_saved = true;
        m_savedIndex = stack().index();
        return true;
    }

    // Opens the project file again: a modified project asks first (No: its
    // edits go), an unchanged one does not, nor an empty design, which no
    // Save could write.
    bool reopen()
    {
        if (!m_saved)
            return true;
        const bool modified = fs.projectModified && fs.mainDTModel->rowCount() > 0;
        const int asked = window.dialogs.records.size();
        window.dialogs.answers = {QMessageBox::No};
        if (!fs.loadFileProject(m_file))
            return fail(QStringLiteral("the project file did not open again"));
        window.dialogs.answers.clear();
        if ((window.dialogs.records.size() > asked) != modified)
            return fail(QStringLiteral("reopening a %1 project %2")
                            .arg(modified ? "modified" : "saved", modified ? "did not ask" : "asked"));
        m_savedIndex = 0;
        return true;
    }

    bool check()
    {
        const bool modified = !(m_savedIndex >= 0 && stack().index() == m_savedIndex);
        if (fs.projectModified != modified)
            return fail(QStringLiteral("the window says %1 at step %2 (saved at %3)")
                            .arg(fs.projectModified ? "modified" : "saved")
                            .arg(stack().index())
                            .arg(m_savedIndex));
        const QString title = QStringLiteral("Quendrix Ferroscope - ") + fs.currentProjectFile + (modified ? "*" : "");
        if (fs.windowTitle() != title)
            return fail(QStringLiteral("the title is ") + fs.windowTitle());
        if (!modified && m_saved && !designIsTheFile())
            return fail(QStringLiteral("the design shown as saved differs from its file"));
        return overviewShowsTheDesign();
    }

    bool designIsTheFile()
    {
        const QString now = m_dir.filePath(QStringLiteral("now.tovren"));
        return TovrenFile(fs.mainDTModel).save(now) && readAll(now) == readAll(m_file);
    }

    bool overviewShowsTheDesign()
    {
        const QModelIndex network = fs.mainDTModel->index(0, 0);
        if (!network.isValid())
            return true;
        const int columns[] = {kFrameTypeColumn, kSpeedColumn, kSilenceTimeColumn, kTurnAroundTimeColumn};
        for (int i = 0; i < kBoxes.size(); ++i) {
            const QString cell = network.sibling(0, columns[i]).data().toString();
            if (box(kBoxes.at(i))->currentText() != cell)
                return fail(QStringLiteral("the %1 box shows \"%2\", the design \"%3\"")
                                .arg(kBoxes.at(i), box(kBoxes.at(i))->currentText(), cell));
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_file;
    bool m_saved = false;  // the road's file holds a saved design
    int m_savedIndex = 0;  // -1 once no undo or redo leads back to the file
    QString m_failure;
};

QString replay(const QString& start, const QList<Step>& steps)
{
    WindowRoad road(start);
    for (const Step& step : steps) {
        if (!road.take(step))
            return road.failure();
    }
    return road.finish() ? QString() : road.failure();
}

// A shorter road that breaks the same rule.
QList<Step> shrink(const QString& start, QList<Step> steps, const QString& failure)
{
    for (int i = steps.size() - 1; i >= 0; --i) {
        QList<Step> shorter = steps;
        shorter.removeAt(i);
        if (replay(start, shorter) == failure)
            steps = shorter;
    }
    return steps;
}

struct NamedRoad {
    const char* name;
    const char* start;  // an example, or "" for File > New
    QStringList steps;
    std::function<void(FS&)> check;
};

const std::vector<NamedRoad>& namedRoads()
{
    static const std::vector<NamedRoad> roads{
        {"A rename after undoing the saved Segment stays modified", "",
         {"menu 0 Add Segment", "save", "undo", "rename 0 Renamed", "undo", "redo"},
         [](FS& fs) { QVERIFY(fs.projectModified); }},
        {"An overview Silence choice undone in one step is the file again", "2sta_worldfip_1M.tovren",
         {"overview silence 18", "undo"},
         [](FS& fs) {
             QVERIFY(!fs.projectModified);
             QCOMPARE(fs.ui->overviewNetworkSilenceTime->currentText(), QStringLiteral("150 us"));
         }},
        {"A speed chosen in the overview, saved and reopened", "file_transfer_2M5.tovren",
         {"overview speed 1", "save", "reopen", "overview turnaround 3", "undo"},
         [](FS& fs) { QVERIFY(!fs.projectModified); }},
        {"Reopening after the Network's Remove asks nothing", "", {"save", "menu 0 Remove", "reopen"},
         [](FS& fs) {
             QVERIFY(!fs.projectModified);
             QCOMPARE(fs.mainDTModel->rowCount(), 1);
         }},
    };
    return roads;
}

int roadsPerSeed()
{
    return roadseeds::roadsPerSeed("QUENDRIX_WINDOW_ROADS", 6);
}

}  // namespace

class TestFSEditRoads : public QObject
{
    Q_OBJECT

private slots:
    void init() { testStore().clear(); }
    void namedRoads_data();
    void namedRoads();
    void randomRoads_data();
    void randomRoads();
};

void TestFSEditRoads::namedRoads_data()
{
    QTest::addColumn<int>("road");
    for (size_t road = 0; road < ::namedRoads().size(); ++road)
        QTest::newRow(::namedRoads()[road].name) << int(road);
}

void TestFSEditRoads::namedRoads()
{
    QFETCH(int, road);
    const NamedRoad& named = ::namedRoads()[size_t(road)];
    WindowRoad runner(QString::fromLatin1(named.start));
    for (const QString& line : named.steps)
        QVERIFY2(runner.take(Step::parse(line)), qPrintable(line + ": " + runner.failure()));
    if (named.check)
        named.check(runner.fs);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(runner.finish(), qPrintable(runner.failure()));
}

void TestFSEditRoads::randomRoads_data()
{
    roadseeds::addSeedRows("QUENDRIX_WINDOW_ROADS_SEEDS", {20261214u, 79u, 3141592u});
}

void TestFSEditRoads::randomRoads()
{
    QFETCH(quint32, seed);
    std::mt19937 random(seed);
    for (int road = 0; road < roadsPerSeed(); ++road) {
        const int drawn = int(random() % uint(kExamples.size() + 1));
        const QString start = drawn == kExamples.size() ? QString() : kExamples.at(drawn);
        WindowRoad runner(start);
        QList<Step> steps;
        const int length = 10 + int(random() % 30u);
        bool held = runner.failure().isEmpty();
        for (int i = 0; i < length && held; ++i) {
            steps << runner.randomStep(random);
            held = runner.take(steps.last());
        }
        held = held && runner.finish();
        if (!held) {
            QStringList lines;
            for (const Step& step : shrink(start, steps, runner.failure()))
                lines << QStringLiteral("    \"%1\",").arg(step.toString().replace('"', QLatin1String("\\\"")));
            qWarning().noquote() << QStringLiteral("seed %1, road %2 from \"%3\": %4\n%5")
                                        .arg(seed)
                                        .arg(road)
                                        .arg(start, runner.failure(), lines.join('\n'));
        }
        QVERIFY2(held, qPrintable(QStringLiteral("seed %1, road %2: %3").arg(seed).arg(road).arg(runner.failure())));
    }
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    return runWindowTest<TestFSEditRoads>(argc, argv, home);
}

#include "tst_fseditroads.moc"

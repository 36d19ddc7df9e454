// What an edit of a cell the lookup index follows costs in a design of the
// benches' size, next to the open of the same design: the edit with its rules,
// its Undo and its Redo each cost at most about the open. Rules that walk the
// design for each item they change cost tens of opens there.
#include "designfixture.h"
#include "largedesign.h"
#include "tovrenfile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// Each step is timed a few times and its fastest run kept, against the open
// timed once: a step that costs what it should stays far below the bound on
// a loaded machine, and one that walks the design per item far above it.
constexpr int kRuns = 3;
constexpr double kOpensAtMost = 1.0;

double millisecondsOf(const std::function<void()>& step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

class TestDesignEditCost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void editUndoRedoCostAtMostTheOpen_data();
    void editUndoRedoCostAtMostTheOpen();

private:
    QTemporaryDir m_folder;
    MainDTModel* m_model = nullptr;
    double m_openMs = 0;
};

// The benches' design with its receptions, written as a project file and
// opened into the model the edits are made in.
void TestDesignEditCost::initTestCase()
{
    const QString path = m_folder.filePath(QStringLiteral("large.tovren"));
    {
        MainDTModel built;
        LargeDesign::build(built);
        LargeDesign::addReceptions(built);
        QVERIFY(TovrenFile(&built).save(path));
    }
    m_model = new MainDTModel;
    bool opened = false;
    m_openMs = millisecondsOf([&] { opened = TovrenFile(m_model).load(path); });
    QVERIFY(opened);
    QCOMPARE(m_model->getAllIndexes().size(), 21469);
}

void TestDesignEditCost::cleanupTestCase()
{
    delete m_model;
}

void TestDesignEditCost::editUndoRedoCostAtMostTheOpen_data()
{
    QTest::addColumn<int>("edit");
    const QList<LargeDesign::Edit> edits = LargeDesign::edits();
    for (int edit = 0; edit < edits.size(); ++edit)
        QTest::newRow(edits.at(edit).name) << edit;
}

void TestDesignEditCost::editUndoRedoCostAtMostTheOpen()
{
    QFETCH(int, edit);
    const LargeDesign::Edit typed = LargeDesign::edits().at(edit);
    const QVariant& value = typed.value;
    const QPersistentModelIndex edited = cell(LargeDesign::itemAt(*m_model, typed.item), typed.column);
    QVERIFY(edited.isValid());
    const QVector<int>& freed = typed.freed;
    if (!freed.isEmpty())
        QVERIFY(m_model->removeRows(freed.last(), 1, LargeDesign::itemAt(*m_model, freed.mid(0, freed.size() - 1))));
    QUndoStack& stack = *m_model->undoStack();
    const QVariant before = edited.data();
    const int steps = stack.index();

    double fastest[3] = {1e9, 1e9, 1e9};
    for (int run = 0; run < kRuns; ++run) {
        bool recorded = false;
        fastest[0] = std::min(fastest[0], millisecondsOf([&] { recorded = m_model->setData(edited, value); }));
        QVERIFY(recorded);
        QCOMPARE(edited.data(), value);
        fastest[1] = std::min(fastest[1], millisecondsOf([&] { stack.undo(); }));
        QCOMPARE(edited.data(), before);
        fastest[2] = std::min(fastest[2], millisecondsOf([&] { stack.redo(); }));
        QCOMPARE(edited.data(), value);
        stack.undo();
        QCOMPARE(stack.index(), steps);
    }
    if (!freed.isEmpty())
        stack.undo();
    const char* names[] = {"edit", "undo", "redo"};
    for (int step = 0; step < 3; ++step) {
        qInfo("%s: %.3f ms, open %.1f ms", names[step], fastest[step], m_openMs);
        QVERIFY2(fastest[step] <= kOpensAtMost * m_openMs,
                 qPrintable(QStringLiteral("%1 took %2 ms, the open %3 ms")
                                .arg(QLatin1String(names[step]))
                                .arg(fastest[step])
                                .arg(m_openMs)));
    }
}

QTEST_MAIN(TestDesignEditCost)
#include "tst_designeditcost.moc"

// Items dropped from the items box: which kind goes where, what each new
// item holds, the limits, the count dialog, and the undo of every drop.
#include "designfixture.h"
#include "mainctmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

namespace {

// Reads the text argument of the newest statusBarMessage emission, which is its second argument.
// The first argument is the level that dropTable expects to be 1 on a refusal. Returns an empty
// string when nothing was emitted, so an empty expected text cannot tell "no warning" from "empty
// warning"; tests that care also compare the spy's count.
QString lastWarning(const QSignalSpy& warnings)
{
    return warnings.isEmpty() ? QString() : warnings.last().at(1).toString();
}

// Collects the EditRole text of column 0 for the direct children of parent only, one level deep,
// in row order. Tests use it to check both the numbering handed out and where a dropped row
// landed.
QStringList names(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row)
        texts << model.index(row, 0, parent).data(Qt::EditRole).toString();
    return texts;
}

// The rows the control page must show: every row below a shown parent that
// is no bus arbiter, no reference variable, no data rendering (labels hidden)
// and no station without a board.
int rowsToShow(const QAbstractItemModel& design, const QModelIndex& parent)
{
    // Counts a row together with all its descendants, so a skipped row hides its whole subtree.
    int shown = 0;
    for (int row = 0; row < design.rowCount(parent); ++row) {
        const QModelIndex item = design.index(row, 0, parent);
        bool ok = false;
        // Column 2 holds the item class, as dropTable checks. A row whose class is missing or not
        // a number fails toInt and is skipped along with its children.
        const int itemClass = design.index(row, 2, parent).data().toInt(&ok);
        // Classes 3, 8 and 12 are the ones dropTable creates for an arbiter, a variable on an
        // aperiodic list and a data rendering. An arbiter holding a scan table of 10 instructions
        // therefore adds 0 to the count.
        if (!ok || itemClass == 3 || itemClass == 8 || itemClass == 12)
            continue;
        // Class 2 is a station. It counts only while its column 70 reads true, which the binding
        // in checkedSequence is expected to set.
        if (itemClass == 2 && !design.index(row, 70, parent).data().toBool())
            continue;
        // One for the row itself, plus whatever of its subtree must show. For example, a shown
        // segment with 3 shown stations and no deeper rows adds 4.
        shown += 1 + rowsToShow(design, item);
    }
    return shown;
}

// Counts every row the filter exposes at every depth without looking at classes. Comparing it with
// rowsToShow on the source therefore checks the filter's own choice of rows.
int rowsShown(const QAbstractItemModel& filter, const QModelIndex& parent = QModelIndex())
{
    int shown = 0;
    for (int row = 0; row < filter.rowCount(parent); ++row)
        shown += 1 + rowsShown(filter, filter.index(row, 0, parent));
    return shown;
}

}  // namespace

// QtTest runs each private slot as a test, with init before and cleanup after each one, so every
// test starts on an empty model with no undo steps and a fresh host.
class TestDesignInsertion : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, so no state leaks between tests.
    void init();
    // Runs after each test function and frees what init made.
    void cleanup();

    // the frame
    void ignoredAndForeignDrops();
    void lastRecordNamesTheKind();
    void dropTable_data();
    void dropTable();
    void positionsInFrontOfANamedRow();
    void countDialogAndProgress();
    void cancelledCountDialogChangesNothing();

    // network, segments, stations
    void networkOnAnEmptyRoot();
    void onlyOneNetwork();
    void segmentNumbers();
    void allSegmentNumbersUsed();
    void stationAddressesAcrossSegments();
    void thirtyTwoStationsPerSegment();
    void numbersFreedByAnEditAreHandedOutAgain();

    // bus arbiter, scan tables, instructions
    void arbiterPriorityAndTimes();
    void arbiterLimits();
    void scanTableNumbers();
    void instructions();

    // variables
    void outputVariables();
    void aperiodicListNames();
    void referenceVariables();

    // messages, renderings, mnemonics
    void outputMessageRefusals();
    void outputMessageChannels();
    void outputMessageFromAnInputVariable();
    void renderingsAndMnemonics();

    // whole sequences under the model checks
    void checkedSequence();

private:
    // Gives the first argument of each generateProgress emission since the spy was created or last
    // cleared. A five-segment batch, for example, gives {0, 20, 100}.
    QList<QVariant> progress() const;

    // Test double handed to the model. Its ctrlPressed makes a drop ask for a count, which
    // answerCountDialog answers, and checkedSequence gives it boards to bind stations to.
    FakeHost* m_host = nullptr;
    MainDTModel* m_model = nullptr;
    // Created right after the model in init, so it records every progress emission of a test
    // unless a test clears it.
    QSignalSpy* m_progress = nullptr;
};

void TestDesignInsertion::init()
{
    m_host = new FakeHost;
    // The model gets no QObject parent, so cleanup must delete it explicitly, along with the host
    // passed to it here.
    m_model = new MainDTModel(nullptr, m_host);
    // Spies on the model's progress signal from the start of the test.
    m_progress = new QSignalSpy(m_model, &MainDTModel::generateProgress);
}

void TestDesignInsertion::cleanup()
{
    // The spy and the model go before the host, the reverse of the order init built them in, so
    // the host outlives the model that was given a pointer to it.
    delete m_progress;
    delete m_model;
    delete m_host;
}

QList<QVariant> TestDesignInsertion::progress() const
{
    QList<QVariant> values;
    // Each recorded emission is a list of arguments; only the first one, the progress value, is
    // kept.
    for (const QList<QVariant>& signal : *m_progress)
        values << signal.at(0);
    return values;
}

// --- the frame ---

void TestDesignInsertion::ignoredAndForeignDrops()
{
    // An items-box payload naming Segment, built by the fixture.
    std::unique_ptr<QMimeData> segment(itemsBoxPayload("Segment"));
    QVERIFY(m_model->dropMimeData(segment.get(), Qt::IgnoreAction, -1, -1, QModelIndex()));
    QVERIFY(!m_model->dropMimeData(segment.get(), Qt::CopyAction, -1, 1, QModelIndex()));
    QMimeData text;
    text.setText("Network");
    // Plain text carrying a kind's name is refused: the kind is read from the item-model data list
    // format that lastRecordNamesTheKind builds by hand.
    QVERIFY(!m_model->dropMimeData(&text, Qt::CopyAction, -1, -1, QModelIndex()));
    // None of the three calls above left a row or an undo step behind.
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(m_model->undoStack()->count(), 0);

    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    std::unique_ptr<QMimeData> station(itemsBoxPayload("Segment"));
    // With MoveAction, column 3 is refused on the network as well.
    QVERIFY(!m_model->dropMimeData(station.get(), Qt::MoveAction, -1, 3, m_model->index(0, 0)));
    // The same Segment payload, moved into column 0 of the network, is accepted like a copy.
    QVERIFY(m_model->dropMimeData(station.get(), Qt::MoveAction, -1, 0, m_model->index(0, 0)));
}

void TestDesignInsertion::lastRecordNamesTheKind()
{
    // Builds by hand the item-model data stream that the items box would send: for each record a
    // row, a column and a role-to-value map.
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    stream << 0 << 0 << QMap<int, QVariant>{{Qt::DisplayRole, "Segment"}};
    // Segment is written first and Network last. The root accepts only a Network, so the
    // successful drop and column 1 reading "Network" show the last record decides the kind.
    stream << 1 << 0 << QMap<int, QVariant>{{Qt::DisplayRole, "Network"}};
    QMimeData data;
    data.setData("application/x-qabstractitemmodeldatalist", encoded);
    QVERIFY(m_model->dropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex()));
    QCOMPARE(m_model->index(0, 1).data().toString(), QStringLiteral("Network"));

    // A truncated record is no record: the last whole one names the kind.
    data.setData("application/x-qabstractitemmodeldatalist", encoded.left(encoded.size() - 3));
    // The cut removes the tail of the Network record, so Segment is the last whole record. It is
    // dropped on the network, the one target that accepts a segment.
    QVERIFY(m_model->dropMimeData(&data, Qt::CopyAction, -1, -1, m_model->index(0, 0)));
    QCOMPARE(m_model->index(0, 1, m_model->index(0, 0)).data().toString(), QStringLiteral("Segment"));
}

void TestDesignInsertion::dropTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("created");  // class of the new row; -1 refused
    QTest::addColumn<QString>("text");  // the undo text, or the refusal
    // The targets are keys of the map in dropTable, and every expected text is compared verbatim,
    // HTML tags included. The numbers in undo texts follow from the design dropTable builds first:
    // one segment exists, so the next is "Segment 1"; two stations exist, so the next is "Station
    // 2".
    QTest::newRow("Network on the root") << "Network" << "root" << -1
                                         << "Cannot create more than one <strong>Network</strong> at the time.";
    QTest::newRow("Network on a segment") << "Network" << "segment" << -1
                                          << "<strong>Network</strong> is only droppable on <strong>Root</strong>.";
    QTest::newRow("Segment on the root") << "Segment" << "root" << -1
                                         << "Unable to drop <strong>Segment</strong> on the Root. Only "
                                            "<strong>Network</strong> item is allowed.";
    QTest::newRow("Segment on the network") << "Segment" << "network" << 1 << "Add - Segment 1";
    QTest::newRow("Segment on a station") << "Segment" << "station" << -1
                                          << "<strong>Segment</strong> is only droppable on <strong>Network</strong> "
                                             "item.";
    QTest::newRow("Station on a segment") << "Station" << "segment" << 2 << "Add - Station 2";
    QTest::newRow("Station on the network") << "Station" << "network" << -1
                                            << "<strong>Station</strong> is only droppable on "
                                               "<strong>Segment</strong> item.";
    QTest::newRow("Arbiter on a station") << "Arbiter" << "plain station" << 3 << "Add - Arbiter";
    QTest::newRow("Arbiter on a station with one") << "Arbiter" << "station" << -1
                                                   << "Cannot create more than one <strong>Arbiter</strong> into a "
                                                      "<strong>Station</strong>.";
    QTest::newRow("Arbiter on a segment") << "Arbiter" << "segment" << -1
                                          << "<strong>Arbiter</strong> is only droppable on <strong>Station</strong> "
                                             "item.";
    // One scan table already exists under the arbiter, so the new one is numbered 2.
    QTest::newRow("Scan Table on an arbiter") << "Scan Table" << "arbiter" << 4 << "Add - Scan Table 2";
    QTest::newRow("Scan Table on a station") << "Scan Table" << "station" << -1
                                             << "<strong>Scan Table</strong> is only droppable on "
                                                "<strong>Arbiter</strong> item.";
    QTest::newRow("Instruction on a scan table") << "Instruction" << "scan table" << 5 << "Add - Instruction";
    QTest::newRow("Instruction on an instruction") << "Instruction" << "instruction" << -1
                                                   << "<strong>Instruction</strong> is only droppable on "
                                                      "<strong>Scan Table</strong> item.";
    // The setup hands out 0x0001 and 0x0002 to outputs and 0x0003 to the second variable of the
    // plain station; turning that one into an input gives 0x0003 back, so the next variable takes
    // it.
    QTest::newRow("Variable on a station") << "Variable" << "station" << 6 << "Add - ID (0x0003)";
    // A variable on an aperiodic list becomes class 8. Its name shows the output variable it
    // refers to, here 0x0001, the first of the class query.
    QTest::newRow("Variable on an aperiodic list") << "Variable" << "aperiodic list" << 8 << "Add - ID (0x0001)";
    QTest::newRow("Variable on an output variable") << "Variable" << "output variable" << -1
                                                    << "<strong>Variable</strong> is only droppable on "
                                                       "<strong>Station</strong> and <strong>Aperiodic List</strong> "
                                                       "items.";
    QTest::newRow("Aperiodic List on an output variable") << "Aperiodic List" << "output variable" << 11
                                                          << "Add - Aperiodic List 2";
    QTest::newRow("Aperiodic List on an input variable") << "Aperiodic List" << "input variable" << -1
                                                         << "<strong>Aperiodic List</strong> is only droppable on "
                                                            "<strong>Output Variable</strong> item.";
    // A message under an output variable is named source to destination: here from 0x0001 to the
    // other station's output 0x0002.
    QTest::newRow("Message on an output variable") << "Message" << "output variable" << 9
                                                   << "Add - 0x0001 to 0x0002";
    QTest::newRow("Message on an input variable") << "Message" << "input variable" << 9
                                                  << "Add - 0x0001 to 0x0001";
    QTest::newRow("Message on a station") << "Message" << "station" << -1
                                          << "<strong>Message</strong> is only droppable on <strong>Output "
                                             "Variable</strong> and <strong>Input Variable</strong> items.";
    // The output variable already holds one data rendering, so the new one is "Data Rendering 2";
    // the first under the output message gets no number.
    QTest::newRow("Data Rendering on an output variable") << "Data Rendering" << "output variable" << 12
                                                          << "Add - Data Rendering 2";
    QTest::newRow("Data Rendering on an output message") << "Data Rendering" << "output message" << 12
                                                         << "Add - Data Rendering";
    QTest::newRow("Data Rendering on an input message") << "Data Rendering" << "input message" << -1
                                                        << "<strong>Data Rendering</strong> is only droppable on "
                                                           "<strong>Output Variable</strong> and <strong>Output "
                                                           "Message</strong> items.";
    QTest::newRow("Mnemonic on a data rendering") << "Mnemonic" << "data rendering" << 13 << "Add - Mnemonic 2";
    QTest::newRow("Mnemonic on a mnemonic") << "Mnemonic" << "mnemonic" << -1
                                            << "<strong>Mnemonic</strong> is only droppable on <strong>Data "
                                               "Rendering</strong> item.";
    QTest::newRow("Mnemonic on a reference variable") << "Mnemonic" << "reference variable" << -1
                                                      << "<strong>Mnemonic</strong> is only droppable on "
                                                         "<strong>Data Rendering</strong> item.";
    // An unknown kind is still refused with exactly one status message, level 1 and an empty text,
    // as the refusal branch of dropTable requires.
    QTest::newRow("unknown kind") << "Gadget" << "network" << -1 << "";
}

// A design that holds every kind of item, all made by drops, then one more
// drop of each kind on each target: the class made or the refusal, and one
// undo step that undo and redo replay exactly.
void TestDesignInsertion::dropTable()
{
    QFETCH(QString, kind);
    QFETCH(QString, target);
    QFETCH(int, created);
    QFETCH(QString, text);
    // Persistent indexes keep pointing at the same items while later drops insert rows around them
    // and while undo and redo run.
    const auto at = [&](const QModelIndex& parent, int row) { return QPersistentModelIndex(m_model->index(row, 0, parent)); };
    // Without a row, a drop appends, as positionsInFrontOfANamedRow shows, so the newest child is
    // the last row.
    const auto last = [&](const QModelIndex& parent) { return at(parent, m_model->rowCount(parent) - 1); };
    // Every target below is made by a drop, so each setup step also goes through the same checks
    // that the drop under test faces.
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const auto network = at(QModelIndex(), 0);
    QVERIFY(dropItem(*m_model, "Segment", network));
    const auto segment = last(network);
    QVERIFY(dropItem(*m_model, "Station", segment));
    const auto station = last(segment);
    QVERIFY(dropItem(*m_model, "Station", segment));
    // The second station gets no arbiter; it is the target for the accepted arbiter row, while the
    // first one is the target for the "more than one" refusal.
    const auto plainStation = last(segment);
    QVERIFY(dropItem(*m_model, "Arbiter", station));
    const auto arbiter = last(station);
    QVERIFY(dropItem(*m_model, "Scan Table", arbiter));
    QVERIFY(dropItem(*m_model, "Instruction", last(arbiter)));
    // 0x0001 at row 1 of its station, 0x0002 at row 0 of the other: the
    // class query lists 0x0001 first.
    QVERIFY(dropItem(*m_model, "Variable", station));
    const auto output = last(station);
    m_model->setDataWithoutControl(cell(output, 40), true);  // sends on the aperiodic channel
    // The plain station's first variable gets 0x0002 and is set to send on the same channel, so it
    // can serve as a message destination.
    QVERIFY(dropItem(*m_model, "Variable", plainStation));
    m_model->setDataWithoutControl(cell(last(plainStation), 40), true);
    QVERIFY(dropItem(*m_model, "Variable", plainStation));
    const auto input = last(plainStation);
    QVERIFY(m_model->setData(cell(input, 31), "IN"));  // gives back 0x0003, consumes 0x0001
    QVERIFY(dropItem(*m_model, "Aperiodic List", output));
    const auto list = last(output);
    QVERIFY(dropItem(*m_model, "Variable", list));
    QVERIFY(dropItem(*m_model, "Data Rendering", output));
    const auto rendering = last(output);
    QVERIFY(dropItem(*m_model, "Mnemonic", rendering));
    QVERIFY(dropItem(*m_model, "Message", output));
    const auto message = last(output);
    // Adds a message under the input variable through the builder, so the "input message" target
    // exists for the data rendering refusal.
    DesignBuilder(*m_model).message(input, false, 0, "0x0001", 0, "0x0002");
    // Maps each target name used in dropTable_data to the item it stands for. The scan table,
    // instruction, reference variable and mnemonic are each the first child of their parent.
    const QMap<QString, QModelIndex> targets{{"root", QModelIndex()},
                                             {"network", network},
                                             {"segment", segment},
                                             {"station", station},
                                             {"plain station", plainStation},
                                             {"arbiter", arbiter},
                                             {"scan table", at(arbiter, 0)},
                                             {"instruction", at(at(arbiter, 0), 0)},
                                             {"output variable", output},
                                             {"input variable", input},
                                             {"aperiodic list", list},
                                             {"reference variable", at(list, 0)},
                                             {"data rendering", rendering},
                                             {"mnemonic", at(rendering, 0)},
                                             {"output message", message},
                                             {"input message", last(input)}};
    // Made persistent again so that parent still addresses the same item after the drop, undo and
    // redo.
    const QPersistentModelIndex parent = targets.value(target);
    // QMap::value returns an invalid index for an unknown key, which would quietly test the root;
    // this catches a misspelled target.
    QVERIFY(target == "root" || parent.isValid());
    const int rows = m_model->rowCount(parent);
    // Snapshot of the whole design, compared after a refusal and after undo.
    const QStringList before = dumpDesign(*m_model);
    const int steps = m_model->undoStack()->count();
    // Created only now, so they record the drop under test and none of the setup drops.
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    QSignalSpy focus(m_model, &MainDTModel::indexFocused);

    const bool dropped = dropItem(*m_model, kind, parent);
    // A created class of -1 marks a refusal, so the drop's return value must agree with the table.
    QCOMPARE(dropped, created >= 0);
    if (!dropped) {
        // A refusal emits exactly one status message, at level 1, with the table's text, and
        // leaves neither an undo step nor any change to the design.
        QCOMPARE(warnings.count(), 1);
        QCOMPARE(warnings.at(0).at(0).value<quint8>(), quint8(1));
        QCOMPARE(lastWarning(warnings), text);
        QCOMPARE(m_model->undoStack()->count(), steps);
        QCOMPARE(dumpDesign(*m_model), before);
        return;
    }
    // An accepted drop adds exactly one row, appended at the end, whose column 2 holds the
    // expected class.
    QCOMPARE(m_model->rowCount(parent), rows + 1);
    const QModelIndex made = m_model->index(rows, 0, parent);
    QCOMPARE(cell(made, 2).data().toInt(), created);
    QCOMPARE(m_model->undoStack()->count(), steps + 1);
    // The drop pushes one undo step, and its text is the table's text, such as "Add - Segment 1".
    QCOMPARE(m_model->undoStack()->text(steps), text);
    // The model asks views to focus the new row through indexFocused.
    QCOMPARE(focus.last().at(0).value<QModelIndex>(), made);
    const QStringList after = dumpDesign(*m_model);

    // Undo must give back exactly the design from before the drop, and redo exactly the design
    // right after it.
    m_model->undoStack()->undo();
    QCOMPARE(dumpDesign(*m_model), before);
    m_model->undoStack()->redo();
    QCOMPARE(dumpDesign(*m_model), after);
}

void TestDesignInsertion::positionsInFrontOfANamedRow()
{
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const QModelIndex network = m_model->index(0, 0);
    // Appends three segments, which get numbers 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        QVERIFY(dropItem(*m_model, "Segment", network));
    // A given row inserts in front of that row. The number is the lowest one not yet used, here 3,
    // whatever the position.
    QVERIFY(dropItem(*m_model, "Segment", network, 0));  // in front of the first row
    QCOMPARE(names(*m_model, network), (QStringList{"Segment 3", "Segment 0", "Segment 1", "Segment 2"}));
    // Row 2 now holds "Segment 1", so the new segment, numbered 4, lands between Segment 0 and
    // Segment 1.
    QVERIFY(dropItem(*m_model, "Segment", network, 2));  // in front of the third
    QCOMPARE(names(*m_model, network), (QStringList{"Segment 3", "Segment 0", "Segment 4", "Segment 1", "Segment 2"}));
    // Row 5 equals the row count, and row 40 lies beyond it. Both append, taking numbers 5 and
    // then 6.
    QVERIFY(dropItem(*m_model, "Segment", network, 5));  // below the last row: appended
    QVERIFY(dropItem(*m_model, "Segment", network, 40));
    QCOMPARE(names(*m_model, network).mid(5), (QStringList{"Segment 5", "Segment 6"}));
    // The parent index points at column 107 of the network's row, and the segment still lands
    // under the network, raising its count from 7 to 8.
    QVERIFY(dropItem(*m_model, "Segment", cell(network, 107)));  // any column of the target's row
    QCOMPARE(m_model->rowCount(network), 8);
}

void TestDesignInsertion::countDialogAndProgress()
{
    // While ctrlPressed is set, a drop asks for a count; answerCountDialog queues the answer.
    // Dropping the network asks nothing, and its progress is just the 0 and 100 pair.
    m_host->ctrlPressed = true;
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));  // no dialog for the network
    QCOMPARE(progress(), (QList<QVariant>{0, 100}));
    m_progress->clear();

    // Five segments come from one drop, and they form a single undo step with the plural text.
    answerCountDialog(5);
    QVERIFY(dropItem(*m_model, "Segment", m_model->index(0, 0)));
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 5);
    QCOMPARE(m_model->undoStack()->text(m_model->undoStack()->count() - 1), QStringLiteral("Add - Segments"));
    // The batch reports 0, then 20, and ends at 100.
    QCOMPARE(progress(), (QList<QVariant>{0, 20, 100}));
    // One undo removes all five segments, and redo puts them back for the rest of the test.
    m_model->undoStack()->undo();
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 0);
    m_model->undoStack()->redo();

    // A refused drop still ends its progress.
    m_progress->clear();
    answerCountDialog(2);
    // The root refuses a segment, yet the progress still goes from 0 to 100.
    QVERIFY(!dropItem(*m_model, "Segment", QModelIndex()));
    QCOMPARE(progress(), (QList<QVariant>{0, 100}));
}

void TestDesignInsertion::cancelledCountDialogChangesNothing()
{
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    m_host->ctrlPressed = true;
    m_progress->clear();
    const int steps = m_model->undoStack()->count();
    // A count of 0 cancels the dialog. The drop then fails without an undo step and, unlike a
    // refused drop, without any progress emission.
    answerCountDialog(0);
    QVERIFY(!dropItem(*m_model, "Segment", m_model->index(0, 0)));
    QCOMPARE(m_model->undoStack()->count(), steps);
    QCOMPARE(m_progress->count(), 0);
}

// --- network, segments, stations ---

void TestDesignInsertion::networkOnAnEmptyRoot()
{
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const QModelIndex network = m_model->index(0, 0);
    // Defaults of a new network by column. Column 2 is class 0, and cells 5 to 11 carry the values
    // the arbiter times are built from in arbiterPriorityAndTimes.
    const QList<QPair<int, QVariant>> expected{
        {0, "Network"},  {1, "Network"}, {2, 0},    {3, "FIP"}, {4, "1 Mbits/s"}, {5, 0},
        {6, 0},          {7, "Optimization 0"},     {8, "150 us"}, {9, "29.375 us"}, {10, "0x1e"},
        {11, "0x2d"}};
    for (const auto& value : expected)
        QCOMPARE(cell(network, value.first).data(), value.second);
    // The network is the first step on the undo stack, index 0.
    QCOMPARE(m_model->undoStack()->text(0), QStringLiteral("Add - Network"));
}

void TestDesignInsertion::onlyOneNetwork()
{
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    // A drop aimed at row 0 of the empty root is refused, and it emits a warning too, which makes
    // the total two.
    QVERIFY(!dropItem(*m_model, "Network", QModelIndex(), 0));  // a named row
    // Dropped without a row, the network is accepted, and a second one is refused with the
    // one-network text.
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    QVERIFY(!dropItem(*m_model, "Network", QModelIndex()));
    QCOMPARE(warnings.count(), 2);
    QCOMPARE(lastWarning(warnings), QStringLiteral("Cannot create more than one <strong>Network</strong> at the time."));
    QCOMPARE(m_model->rowCount(), 1);
}

void TestDesignInsertion::segmentNumbers()
{
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const QModelIndex network = m_model->index(0, 0);
    QVERIFY(dropItem(*m_model, "Segment", network));
    // Column 12 holds the segment number, and the first segment gets 0.
    QCOMPARE(cell(m_model->index(0, 0, network), 12).data(), QVariant(0));
    // The builder adds segment number 2 directly, leaving number 1 free.
    DesignBuilder(*m_model).segment(network, 2);
    m_host->ctrlPressed = true;
    // A batch of three fills the gaps lowest first: 1, 3, then 4. The new rows are appended after
    // the existing two, giving the mixed order shown.
    answerCountDialog(3);
    QVERIFY(dropItem(*m_model, "Segment", network));
    QCOMPARE(names(*m_model, network),
             (QStringList{"Segment 0", "Segment 2", "Segment 1", "Segment 3", "Segment 4"}));
    QCOMPARE(cell(m_model->index(4, 0, network), 12).data(), QVariant(4));
    QCOMPARE(m_model->undoStack()->text(m_model->undoStack()->count() - 1), QStringLiteral("Add - Segments"));
}

void TestDesignInsertion::allSegmentNumbersUsed()
{
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const QModelIndex network = m_model->index(0, 0);
    m_host->ctrlPressed = true;
    // Asking for 300 creates only the 256 that fit. The drop still reports success and warns once
    // about the limit.
    answerCountDialog(300);
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    QVERIFY(dropItem(*m_model, "Segment", network));
    QCOMPARE(m_model->rowCount(network), 256);
    const QString full = "Cannot create more than 256 <strong>Segment</strong> into a <strong>Network</strong>.";
    QCOMPARE(lastWarning(warnings), full);
    m_host->ctrlPressed = false;
    // With the network full, a single drop is refused with the same text, so two warnings were
    // emitted in all.
    QVERIFY(!dropItem(*m_model, "Segment", network));
    QCOMPARE(lastWarning(warnings), full);
    QCOMPARE(warnings.count(), 2);
}

void TestDesignInsertion::stationAddressesAcrossSegments()
{
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const QModelIndex network = m_model->index(0, 0);
    QVERIFY(dropItem(*m_model, "Segment", network));
    QVERIFY(dropItem(*m_model, "Segment", network));
    // The first station on segment 0 takes address 0, as its undo text shows.
    QVERIFY(dropItem(*m_model, "Station", m_model->index(0, 0, network)));
    QCOMPARE(m_model->undoStack()->text(m_model->undoStack()->count() - 1), QStringLiteral("Add - Station 0"));
    QVERIFY(dropItem(*m_model, "Station", m_model->index(1, 0, network)));
    // The station on the other segment gets address 1, not 0: column 13 shows addresses are handed
    // out across the whole network, not per segment.
    const QModelIndex station = m_model->index(0, 0, m_model->index(1, 0, network));
    QCOMPARE(cell(station, 13).data(), QVariant(1));
    QCOMPARE(station.data().toString(), QStringLiteral("Station 1"));
    QCOMPARE(cell(station, 15).data(), QVariant(0));
    QCOMPARE(cell(station, 14).data().toString(), QStringLiteral("62.5 us"));
    // A new station is not yet bound; column 107 shows the placeholder text.
    QCOMPARE(cell(station, 107).data().toString(), QStringLiteral("<Bind a device>"));
    QCOMPARE(cell(station, 70).data(), QVariant(false));  // the binding's raw write ran
}

void TestDesignInsertion::thirtyTwoStationsPerSegment()
{
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const QModelIndex network = m_model->index(0, 0);
    QVERIFY(dropItem(*m_model, "Segment", network));
    const QModelIndex segment = m_model->index(0, 0, network);
    m_host->ctrlPressed = true;
    // Thirty stations come from one batch. The next batch of five then fits only two, reaching 32
    // with a warning.
    answerCountDialog(30);
    QVERIFY(dropItem(*m_model, "Station", segment));
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    answerCountDialog(5);
    QVERIFY(dropItem(*m_model, "Station", segment));
    QCOMPARE(m_model->rowCount(segment), 32);
    const QString full = "Cannot create more than 32 <strong>Station</strong> into a <strong>Segment</strong>.";
    QCOMPARE(lastWarning(warnings), full);
    m_host->ctrlPressed = false;
    // With the segment full, a single drop is refused with the same text.
    QVERIFY(!dropItem(*m_model, "Station", segment));
    QCOMPARE(lastWarning(warnings), full);
}

void TestDesignInsertion::numbersFreedByAnEditAreHandedOutAgain()
{
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const QModelIndex network = m_model->index(0, 0);
    QVERIFY(dropItem(*m_model, "Segment", network));
    // Kept persistent because later drops insert rows next to this segment.
    const QPersistentModelIndex first = m_model->index(0, 0, network);
    // Renumbering the first segment to 1 through setData frees 0, so the next new segment takes 0
    // again.
    QVERIFY(m_model->setData(cell(first, 12), 1));
    QVERIFY(dropItem(*m_model, "Segment", network));
    QCOMPARE(cell(m_model->index(1, 0, network), 12).data(), QVariant(0));
    QVERIFY(dropItem(*m_model, "Station", first));
    QVERIFY(dropItem(*m_model, "Variable", m_model->index(0, 0, first)));
    const QModelIndex variable = m_model->index(0, 0, m_model->index(0, 0, first));
    // Editing the variable's identifier to 0x0007 frees 0x0001. The next two variables take 0x0001
    // and then 0x0002, lowest free first.
    QVERIFY(m_model->setData(cell(variable, 32), "0x0007"));
    QVERIFY(dropItem(*m_model, "Variable", m_model->index(0, 0, first)));
    QCOMPARE(cell(m_model->index(1, 0, m_model->index(0, 0, first)), 32).data().toString(), QStringLiteral("0x0001"));
    QVERIFY(dropItem(*m_model, "Variable", m_model->index(0, 0, first)));
    QCOMPARE(cell(m_model->index(2, 0, m_model->index(0, 0, first)), 32).data().toString(), QStringLiteral("0x0002"));
}

// --- bus arbiter, scan tables, instructions ---

void TestDesignInsertion::arbiterPriorityAndTimes()
{
    DesignBuilder build(*m_model);
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const QPersistentModelIndex network = m_model->index(0, 0);
    const auto segment = build.segment(network, 0);
    const auto first = build.station(segment, 0);
    QVERIFY(dropItem(*m_model, "Arbiter", first));
    // getArbiter finds the arbiter row among the station's children.
    const QModelIndex arbiter = m_model->getArbiter(first);
    // Mode 0 at 1 Mbit/s, silence 0x1e (150 us): election 2 x (256 + 3) silences.
    const QList<QPair<int, QVariant>> expected{{0, "Arbiter"}, {1, "Arbiter"},   {2, 3},       {16, true},
                                               {17, 0},        {18, "77.7 ms"},  {19, "1.3068 s"},
                                               {20, 518},      {21, 8712}};
    for (const auto& value : expected)
        QCOMPARE(cell(arbiter, value.first).data(), value.second);

    // Mode 2 with the network maxima 5 and 3: election 2 x (6 x (1 + 1) + 2 + 3),
    // start 2 x (6 x 4 + 260).
    const auto second = build.station(segment, 2);
    // Written without control, so the model takes the values as given, the int 5 as well as the
    // string "3", and both are used by the next drop.
    m_model->setDataWithoutControl(cell(network, 7), "Optimization 2");
    m_model->setDataWithoutControl(cell(network, 5), 5);
    m_model->setDataWithoutControl(cell(network, 6), "3");
    QVERIFY(dropItem(*m_model, "Arbiter", second));
    const QModelIndex next = m_model->getArbiter(second);
    // The second arbiter takes priority 1, the next one free.
    QCOMPARE(cell(next, 17).data(), QVariant(1));
    QCOMPARE(cell(next, 20).data(), QVariant(34));
    QCOMPARE(cell(next, 21).data(), QVariant(568));
    // The mode 2 counts give 34 x 150 us = 5.1 ms and 568 x 150 us = 85.2 ms.
    QCOMPARE(cell(next, 18).data().toString(), QStringLiteral("5.1 ms"));
    QCOMPARE(cell(next, 19).data().toString(), QStringLiteral("85.2 ms"));
}

void TestDesignInsertion::arbiterLimits()
{
    DesignBuilder build(*m_model);
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const auto segment = build.segment(m_model->index(0, 0), 0);
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    const QString one = "Cannot create more than one <strong>Arbiter</strong> into a <strong>Station</strong>.";
    m_host->ctrlPressed = true;
    // Of a batch of three arbiters on one station, only one is made, and the limit is reported.
    answerCountDialog(3);
    const auto station = build.station(segment, 0);
    QVERIFY(dropItem(*m_model, "Arbiter", station));
    QCOMPARE(m_model->rowCount(station), 1);
    QCOMPARE(lastWarning(warnings), one);
    m_host->ctrlPressed = false;

    // Together with station 0, this gives 16 arbiters, each with its own priority level. The
    // arbiter on a seventeenth station is refused because no level is left.
    for (int address = 1; address < 16; ++address)
        QVERIFY(dropItem(*m_model, "Arbiter", build.station(segment, address)));
    QVERIFY(!dropItem(*m_model, "Arbiter", build.station(segment, 16)));
    QCOMPARE(lastWarning(warnings),
             QStringLiteral("Cannot create <strong>Arbiter</strong>. All priority levels are used on "
                            "<strong>Network</strong>."));
}

void TestDesignInsertion::scanTableNumbers()
{
    DesignBuilder build(*m_model);
    const auto station = build.station(build.segment(build.network(), 0), 0);
    const auto arbiter = build.arbiter(station, 0);
    QVERIFY(dropItem(*m_model, "Scan Table", arbiter));
    QVERIFY(dropItem(*m_model, "Scan Table", arbiter));
    // Scan tables are numbered 1 and 2, and column 22 holds the number. A third one is refused.
    QCOMPARE(names(*m_model, arbiter), (QStringList{"Scan Table 1", "Scan Table 2"}));
    QCOMPARE(cell(m_model->index(1, 0, arbiter), 22).data(), QVariant(2));
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    const QString two = "Cannot create more than two <strong>Scan Table</strong> into a <strong>Arbiter</strong>.";
    QVERIFY(!dropItem(*m_model, "Scan Table", arbiter));
    QCOMPARE(lastWarning(warnings), two);

    // Uses segment 0 of the network, the first child of the first child of the root, for a second
    // station and arbiter.
    const auto other = build.arbiter(build.station(m_model->index(0, 0, m_model->index(0, 0)), 1), 1);
    m_host->ctrlPressed = true;
    answerCountDialog(3);
    // Of a batch of three, two tables are made under one plural undo step, and the limit warning
    // is emitted again.
    QVERIFY(dropItem(*m_model, "Scan Table", other));
    QCOMPARE(names(*m_model, other), (QStringList{"Scan Table 1", "Scan Table 2"}));
    QCOMPARE(m_model->undoStack()->text(m_model->undoStack()->count() - 1), QStringLiteral("Add - Scan Tables"));
    QCOMPARE(lastWarning(warnings), two);

    // A new table takes the number no table of the arbiter carries yet.
    m_host->ctrlPressed = false;
    const auto third = build.arbiter(build.station(m_model->index(0, 0, m_model->index(0, 0)), 2), 2);
    // Table 2 is built first, so the dropped table takes the free number 1 and is appended after
    // it.
    build.scanTable(third, 2);
    QVERIFY(dropItem(*m_model, "Scan Table", third));
    QCOMPARE(cell(m_model->index(1, 0, third), 22).data(), QVariant(1));
    QCOMPARE(names(*m_model, third), (QStringList{"Scan Table 2", "Scan Table 1"}));
}

void TestDesignInsertion::instructions()
{
    DesignBuilder build(*m_model);
    const auto table = build.scanTable(build.arbiter(build.station(build.segment(build.network(), 0), 0), 0), 1);
    m_host->ctrlPressed = true;
    answerCountDialog(10);
    // Ten instructions come from one batch. Each has the edit text "NEXT_MACRO ()" and
    // "NEXT_MACRO" in column 23.
    QVERIFY(dropItem(*m_model, "Instruction", table));
    QCOMPARE(m_model->rowCount(table), 10);
    QCOMPARE(m_model->undoStack()->text(m_model->undoStack()->count() - 1), QStringLiteral("Add - Instructions"));
    for (int row = 0; row < 10; ++row) {
        QCOMPARE(m_model->index(row, 0, table).data(Qt::EditRole).toString(), QStringLiteral("NEXT_MACRO ()"));
        QCOMPARE(m_model->index(row, 23, table).data().toString(), QStringLiteral("NEXT_MACRO"));
    }
    m_host->ctrlPressed = false;
    // Changes the second instruction to TESTP before dropping in front of it.
    QVERIFY(m_model->setData(m_model->index(1, 23, table), "TESTP"));
    QVERIFY(dropItem(*m_model, "Instruction", table, 1));  // "Insert Instruction" on the second one
    // The display text carries a position prefix counted from 1. The new instruction at row 1
    // shows 02, and the shifted TESTP at row 2 now shows 03.
    QCOMPARE(m_model->index(1, 0, table).data().toString(), QStringLiteral("02 - NEXT_MACRO ()"));
    QCOMPARE(m_model->index(2, 0, table).data().toString(), QStringLiteral("03 - TESTP ()"));
    QCOMPARE(m_model->rowCount(table), 11);
}

// --- variables ---

void TestDesignInsertion::outputVariables()
{
    DesignBuilder build(*m_model);
    const auto segment = build.segment(build.network(), 0);
    const auto station = build.station(segment, 0);
    QVERIFY(dropItem(*m_model, "Variable", station));
    const QModelIndex variable = m_model->index(0, 0, station);
    // Defaults of a new output variable: class 6, direction OUT, the first free identifier 0x0001,
    // and a period of "5" in column 37.
    const QList<QPair<int, QVariant>> expected{
        {0, "ID (0x0001)"}, {1, "Output Variable"}, {2, 6},           {31, "OUT"},   {32, "0x0001"},
        {33, "MPS"},        {34, 1},                {35, true},       {36, false},   {37, "5"},
        {39, false},        {40, false},            {41, "Aperiodic"}, {42, "0"},    {43, false}};
    for (const auto& value : expected)
        QCOMPARE(cell(variable, value.first).data(), value.second);
    // 5 ms in slots of 62.5 us, the slot time of TSlot 0 at 1 Mbits/s.
    QCOMPARE(cell(variable, 38).data(), QVariant("0x0050"));

    // A variable on another station takes 0x0002, so identifiers are unique across stations.
    QVERIFY(dropItem(*m_model, "Variable", build.station(segment, 1)));
    QCOMPARE(cell(m_model->index(0, 0, m_model->index(1, 0, segment)), 32).data().toString(), QStringLiteral("0x0002"));

    // Marks identifiers as used straight in the cache, with no rows behind them. The next free
    // ones are 0x00ff, 0x0100 and 0x0101, and a batch of three takes them in that order.
    for (uint identifier = 2; identifier < 255; ++identifier)
        m_model->identifierCache().markUsed(identifier);
    m_host->ctrlPressed = true;
    answerCountDialog(3);
    QVERIFY(dropItem(*m_model, "Variable", station));
    QCOMPARE(names(*m_model, station).mid(1), (QStringList{"ID (0x00ff)", "ID (0x0100)", "ID (0x0101)"}));
    QCOMPARE(m_model->undoStack()->text(m_model->undoStack()->count() - 1), QStringLiteral("Add - Variables"));

    m_host->ctrlPressed = false;
    // After this marking, a single drop is refused with the network-wide identifier limit.
    for (uint identifier = 0; identifier < 0xFFFF; ++identifier)
        m_model->identifierCache().markUsed(identifier);
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    QVERIFY(!dropItem(*m_model, "Variable", station));
    QCOMPARE(lastWarning(warnings),
             QStringLiteral("Cannot create more than 65536 <strong>Variable</strong> into a <strong>Network</strong>."));
}

void TestDesignInsertion::aperiodicListNames()
{
    DesignBuilder build(*m_model);
    const auto variable = build.outputVariable(build.station(build.segment(build.network(), 0), 0), "0x0001");
    m_host->ctrlPressed = true;
    answerCountDialog(3);
    QVERIFY(dropItem(*m_model, "Aperiodic List", variable));
    // The first list carries no number, and the next ones are numbered 2 and 3. All of them start
    // with "Normal" in column 49.
    QCOMPARE(names(*m_model, variable), (QStringList{"Aperiodic List", "Aperiodic List 2", "Aperiodic List 3"}));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(m_model->index(row, 49, variable).data().toString(), QStringLiteral("Normal"));
    QCOMPARE(m_model->undoStack()->text(m_model->undoStack()->count() - 1), QStringLiteral("Add - Aperiodic Lists"));
}

void TestDesignInsertion::referenceVariables()
{
    DesignBuilder build(*m_model);
    const auto station = build.station(build.segment(build.network(), 0), 0);
    // The builder puts the list straight under the station, so the drop below targets a list while
    // the network has no output variable yet.
    const auto list = build.add(station, MainDTModel::AperiodicList, "Aperiodic List");
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    // Without any output variable in the network, a reference variable has nothing to refer to,
    // and the drop is refused.
    QVERIFY(!dropItem(*m_model, "Variable", list));
    QCOMPARE(lastWarning(warnings),
             QStringLiteral("Cannot create <strong>Reference Variable</strong> without at least one <strong>Output "
                            "Variable</strong> into <strong>Network</strong>."));

    build.outputVariable(station, "0x0009");
    build.outputVariable(station, "0x0004");
    QList<MainDTModel::RowValues> rows;
    // Sixty-two class 8 rows referring to 0x0004 are inserted directly with insertNewRows,
    // bypassing the drop checks, so the next drop makes the 63rd.
    for (int i = 0; i < 62; ++i)
        rows << MainDTModel::RowValues{{0, "ref"}, {1, "Reference Variable"}, {2, 8}, {48, "0x0004"}};
    m_model->insertNewRows(list, 0, rows);
    QVERIFY(dropItem(*m_model, "Variable", list));  // the 63rd
    // The first output variable of the class query (the last one made) is referred to.
    const QModelIndex made = m_model->index(62, 0, list);
    QCOMPARE(cell(made, 48).data().toString(), QStringLiteral("0x0004"));
    QCOMPARE(made.data().toString(), QStringLiteral("ID (0x0004)"));
    QCOMPARE(cell(made, 1).data().toString(), QStringLiteral("Reference Variable"));

    const QString full = "Cannot create more than 64 <strong>Reference Variable</strong> into an "
                         "<strong>Aperiodic List</strong>.";
    m_host->ctrlPressed = true;
    // Asked for three more, the model makes only the 64th and reports the limit. A single drop
    // after that is refused with the same text.
    answerCountDialog(3);
    QVERIFY(dropItem(*m_model, "Variable", list));
    QCOMPARE(m_model->rowCount(list), 64);
    QCOMPARE(lastWarning(warnings), full);
    m_host->ctrlPressed = false;
    QVERIFY(!dropItem(*m_model, "Variable", list));
    QCOMPARE(lastWarning(warnings), full);
}

// --- messages, renderings, mnemonics ---

void TestDesignInsertion::outputMessageRefusals()
{
    DesignBuilder build(*m_model);
    const auto station = build.station(build.segment(build.network(), 0), 0);
    const auto variable = build.outputVariable(station, "0x0001");
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    // With one output variable in the network, a message is refused because at least two are
    // required.
    QVERIFY(!dropItem(*m_model, "Message", variable));
    QCOMPARE(lastWarning(warnings),
             QStringLiteral("Cannot create <strong>Output Message</strong> without at least 2 <strong>Output "
                            "Variable</strong> into <strong>Network</strong>."));
    // The second output variable is built without setting any channel, so the refusal moves on to
    // the channel check.
    build.outputVariable(station, "0x0002");
    QVERIFY(!dropItem(*m_model, "Message", variable));
    QCOMPARE(lastWarning(warnings),
             QStringLiteral("Cannot create <strong>Output Message</strong> without at least one aperiodic/periodic "
                            "channel configured for this <strong>Station</strong>."));
    // A station without an address: refused without a word.
    m_model->setDataWithoutControl(cell(station, 13), "none");
    QVERIFY(!dropItem(*m_model, "Message", variable));
    QCOMPARE(warnings.count(), 2);
    QCOMPARE(m_model->rowCount(variable), 0);
}

void TestDesignInsertion::outputMessageChannels()
{
    DesignBuilder build(*m_model);
    const auto network = build.network();
    const auto station = build.station(build.segment(network, 0), 0);
    // The source and the other local output are built with channels set. The far station holds two
    // inputs and an output, 0x0000, at its highest row.
    const auto source = build.outputVariable(station, "0x0001", "3", true);
    build.outputVariable(station, "0x0007", "5", true);
    // The destination is the first of the class query: the one at the highest row.
    const auto far = build.station(build.segment(network, 1), 1);
    build.inputVariable(far, "0x0001");
    build.inputVariable(far, "0x0007");
    build.outputVariable(far, "0x0000");
    QVERIFY(dropItem(*m_model, "Message", source));
    const QModelIndex periodic = m_model->index(0, 0, source);
    // The first message goes from 0x0001 to 0x0000, class 9, with both channel columns 55 and 56
    // set to Periodic.
    const QList<QPair<int, QVariant>> expected{
        {0, "0x0001 to 0x0000"}, {1, "Output Message"}, {2, 9},  {50, "0"},   {51, "0x0001"}, {52, "1"},
        {53, "0x0000"},          {54, "OUT"},           {55, "Periodic"}, {56, "Periodic"}, {57, 3},
        {58, true},              {66, false}};
    for (const auto& value : expected)
        QCOMPARE(cell(periodic, value.first).data(), value.second);

    // Another local output with channel settings. After it, a batch of three adds messages whose
    // columns 55 and 56 read Aperiodic and column 57 reads 0, under one plural undo step.
    build.outputVariable(station, "0x0009", "0", true);
    m_host->ctrlPressed = true;
    answerCountDialog(3);
    QVERIFY(dropItem(*m_model, "Message", source));
    QCOMPARE(m_model->rowCount(source), 4);
    QCOMPARE(m_model->undoStack()->text(m_model->undoStack()->count() - 1), QStringLiteral("Add - Output Messages"));
    for (int row = 1; row < 4; ++row) {
        QCOMPARE(m_model->index(row, 56, source).data().toString(), QStringLiteral("Aperiodic"));
        QCOMPARE(m_model->index(row, 55, source).data().toString(), QStringLiteral("Aperiodic"));
        QCOMPARE(m_model->index(row, 57, source).data(), QVariant(0));
    }
    // A single undo removes all three batch messages, leaving only the first.
    m_model->undoStack()->undo();
    QCOMPARE(m_model->rowCount(source), 1);
}

void TestDesignInsertion::outputMessageFromAnInputVariable()
{
    DesignBuilder build(*m_model);
    const auto network = build.network();
    // The station sits on a segment built with number 4. Columns 50 and 52 of the message then
    // both read "4", while in outputMessageChannels a source on segment 0 and a destination on
    // segment 1 gave "0" and "1".
    const auto station = build.station(build.segment(network, 4), 0);
    build.outputVariable(station, "0x0006", "0", true);
    build.outputVariable(station, "0x0002");
    const auto input = build.inputVariable(station, "0x0011");
    // Dropped on an input variable, the message takes the input's identifier as source and the
    // last-made output, 0x0002, as destination.
    QVERIFY(dropItem(*m_model, "Message", input));
    const QModelIndex message = m_model->index(0, 0, input);
    QCOMPARE(message.data().toString(), QStringLiteral("0x0011 to 0x0002"));
    QCOMPARE(cell(message, 50).data().toString(), QStringLiteral("4"));
    QCOMPARE(cell(message, 52).data().toString(), QStringLiteral("4"));
}

void TestDesignInsertion::renderingsAndMnemonics()
{
    DesignBuilder build(*m_model);
    const auto variable = build.outputVariable(build.station(build.segment(build.network(), 0), 0), "0x0001");
    m_host->ctrlPressed = true;
    answerCountDialog(2);
    QVERIFY(dropItem(*m_model, "Data Rendering", variable));
    // Of two renderings made in one batch, the first has no number and the second is numbered 2.
    QCOMPARE(names(*m_model, variable), (QStringList{"Data Rendering", "Data Rendering 2"}));
    QCOMPARE(m_model->undoStack()->text(m_model->undoStack()->count() - 1), QStringLiteral("Add - Data Renderings"));
    m_host->ctrlPressed = false;
    const QModelIndex rendering = m_model->index(0, 0, variable);
    QVERIFY(dropItem(*m_model, "Mnemonic", rendering));
    const QModelIndex mnemonic = m_model->index(0, 0, rendering);
    // Defaults of a new mnemonic: class 13, Bool, Little-Endian, and zeros in columns 63 and 64.
    const QList<QPair<int, QVariant>> expected{{0, "Mnemonic"}, {1, "Mnemonic"}, {2, 13}, {59, "Bool"},
                                               {60, "Little-Endian"}, {63, 0}, {64, 0}};
    for (const auto& value : expected)
        QCOMPARE(cell(mnemonic, value.first).data(), value.second);
    // Column 61 holds no value at all, not even an empty one.
    QVERIFY(!cell(mnemonic, 61).data().isValid());
}

// Drops, edits, removals, undo and redo under Qt's model checks, on the model
// and on the control filter, with scan tables of more than ten instructions;
// after every step the filter shows exactly the rows it must.
void TestDesignInsertion::checkedSequence()
{
    // Two boards on the host give the station bindings below something to refer to.
    m_host->boards = {makeBoard(2, 0, 1), makeBoard(2, 1, 2)};
    MainCTModel filter;
    // With labels hidden, the filter must drop data renderings, as rowsToShow assumes for class
    // 12.
    filter.setLabelsVisible(false);
    filter.setSourceModel(m_model);
    // Each tester checks its model after every change and reports any breach as a QtTest failure,
    // so every step below is also a model-consistency check.
    QAbstractItemModelTester modelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester filterTester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Compares the rows the filter shows with those rowsToShow derives from the source.
    const auto check = [&]() { QCOMPARE(rowsShown(filter), rowsToShow(*m_model, QModelIndex())); };

    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const QPersistentModelIndex network = m_model->index(0, 0);
    m_host->ctrlPressed = true;
    answerCountDialog(2);
    // Two segments come from one batch, then three stations on the first segment.
    QVERIFY(dropItem(*m_model, "Segment", network));
    answerCountDialog(3);
    QVERIFY(dropItem(*m_model, "Station", m_model->index(0, 0, network)));
    m_host->ctrlPressed = false;
    const QPersistentModelIndex station = m_model->index(0, 0, m_model->index(0, 0, network));
    // Binds the first station to a board. Its column 70 should then let the filter show it, while
    // the other two stations stay hidden.
    QVERIFY(m_model->setData(cell(station, 107), "0 - USB - 1 Mbits/s - 0x00000001"));
    check();
    QVERIFY(dropItem(*m_model, "Arbiter", station));
    QVERIFY(dropItem(*m_model, "Scan Table", m_model->getArbiter(station)));
    const QPersistentModelIndex table = m_model->index(0, 0, m_model->getArbiter(station));
    m_host->ctrlPressed = true;
    // Nine instructions from a batch, one inserted at row 3 and one appended make 11, so the
    // display prefixes pass two digits.
    answerCountDialog(9);
    QVERIFY(dropItem(*m_model, "Instruction", table));
    m_host->ctrlPressed = false;
    QVERIFY(dropItem(*m_model, "Instruction", table, 3));  // the tenth, in the middle
    QVERIFY(dropItem(*m_model, "Instruction", table));
    QCOMPARE(m_model->rowCount(table), 11);
    // Row 10 is the last instruction, the one appended by the drop above.
    QVERIFY(m_model->setData(m_model->index(10, 23, table), "WAIT_TIME"));

    // The arbiter is row 0 of the station, so the three variables take rows 1 to 3. The output
    // variable is the one at row 1.
    for (int i = 0; i < 3; ++i)
        QVERIFY(dropItem(*m_model, "Variable", station));
    const QPersistentModelIndex output = m_model->index(1, 0, station);
    // Through setData, with checks. This makes the output variable eligible for the message
    // dropped next.
    QVERIFY(m_model->setData(cell(output, 40), true));
    // The message lands at row 0, the list at row 1, the rendering at row 2 and the mnemonic under
    // the rendering, so the indexes used below depend on this order.
    QVERIFY(dropItem(*m_model, "Message", output));
    QVERIFY(dropItem(*m_model, "Aperiodic List", output));
    QVERIFY(dropItem(*m_model, "Variable", m_model->index(1, 0, output)));
    QVERIFY(dropItem(*m_model, "Data Rendering", output));
    QVERIFY(dropItem(*m_model, "Mnemonic", m_model->index(2, 0, output)));
    // The variable at row 3 becomes an input.
    QVERIFY(m_model->setData(cell(m_model->index(3, 0, station), 31), "IN"));
    check();

    // First the third instruction is removed, leaving 10. Then the arbiter is removed, and undoing
    // that brings back the arbiter with its 10 instructions.
    QVERIFY(m_model->removeRows(2, 1, table));
    QVERIFY(m_model->removeRows(0, 1, station));  // the bus arbiter
    check();
    m_model->undoStack()->undo();
    check();
    QCOMPARE(m_model->rowCount(m_model->index(0, 0, m_model->getArbiter(station))), 10);
    // Removes the output variable with everything under it, then undoes that removal.
    QVERIFY(m_model->removeRows(output.row(), 1, station));
    check();
    m_model->undoStack()->undo();
    check();
    // Binds the second station of the first segment to the second board, so one more station
    // becomes visible.
    QVERIFY(m_model->setData(cell(m_model->index(1, 0, m_model->index(0, 0, network)), 107),
                             "1 - USB - 1 Mbits/s - 0x00000002"));
    check();

    // Unwinds every step, checking the filter after each one, until the root is empty.
    while (m_model->undoStack()->canUndo()) {
        m_model->undoStack()->undo();
        check();
    }
    QCOMPARE(m_model->rowCount(), 0);
    // Replays every step, again checking after each one.
    while (m_model->undoStack()->canRedo()) {
        m_model->undoStack()->redo();
        check();
    }
    // Network, 2 segments, 3 stations, the arbiter with its table of 10
    // instructions, and 1 variable: the removal of the output variable with
    // its message, list, reference, rendering and mnemonic was replayed too,
    // and with it the input variable that consumed its identifier.
    QCOMPARE(m_model->getAllIndexes().size(), 19);
}

// Generates the main function that runs every private slot in declaration order. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDesignInsertion)
#include "tst_designinsertion.moc"

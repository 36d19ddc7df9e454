// Designs made through the editor's own roads (items-box drops and the
// property panel's editors) are designs a project file gives back and the
// station files carry: each road's last edit is either refused when it is
// typed, leaving the design as it was, or kept; in both cases the saved
// project reopens to the same design and its station files are written and
// read by the network core.
#include "designdrop.h"
#include "propertypanelfixture.h"
#include "tovrenfile.h"

#include "BusKernMemMng.h"
#include "ParseConfFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>

namespace {

// Property panel rows (SettingsDTRows).
enum Row {
    SegmentNumber = 5,
    StationAddress = 6,
    PriorityLevel = 10,
    InstructionType = 13,
    InstructionId = 14,
    Direction = 18,
    VariableId = 19,
    Length = 21,
    Refreshment = 22,
    EmissionChannel = 24,
    MnemonicType = 35,
    StartBit = 39,
    Size = 41
};

// A design built from the items box as a new user builds one: a network
// with one segment, two stations, an arbiter with a scan table and an
// instruction on the first, and an Output Variable on each station.
struct Bench {
    Bench()
    {
        initDesignTestResources();
        QObject::connect(&design, &MainDTModel::indexFocused, &owner,
                         [this](const QModelIndex& index) { focused = index; });
        // The design's refusals go to the status bar, as the panel's do.
        QObject::connect(&design, &MainDTModel::statusBarMessage, &owner,
                         [this](quint8 level, const QString& text) { window.updateStatusBar(level, text); });
        network = drop("Network", QModelIndex());
        segment = drop("Segment", network);
        station = drop("Station", segment);
        station2 = drop("Station", segment);
        table = drop("Scan Table", drop("Arbiter", station));
        instruction = drop("Instruction", table);
        output = drop("Variable", station);
        output2 = drop("Variable", station2);
    }

    // The dropped item, as the model focuses it.
    QPersistentModelIndex drop(const QString& kind, const QModelIndex& target)
    {
        focused = QModelIndex();
        if (!dropItem(design, kind, target))
            QTest::qFail(qPrintable("the drop of " + kind + " was refused"), __FILE__, __LINE__);
        return focused;
    }

    // Selects the item and puts `input` into the editor of a panel cell.
    void edit(const QModelIndex& item, int row, int child, const QString& input)
    {
        window.select(item);
        OpenEditor editor(delegate, window.value(row, child));
        if (!editor.widget || !editor.enter(input))
            QTest::qFail(qPrintable(QStringLiteral("no editor entry \"%1\" in row %2").arg(input).arg(row)), __FILE__,
                         __LINE__);
        editor.commit();
    }
    void edit(const QModelIndex& item, int row, const QString& input) { edit(item, row, -1, input); }

    QString lastMessage() const { return window.messages.isEmpty() ? QString() : window.messages.last().second; }

    // A Mnemonic of the type on a new Data Rendering of the owner.
    QPersistentModelIndex mnemonic(const QModelIndex& owner, const QString& type)
    {
        const QPersistentModelIndex added = drop("Mnemonic", drop("Data Rendering", owner));
        edit(added, MnemonicType, type);
        return added;
    }

    FakeHost host;
    MainDTModel design{nullptr, &host};
    PropertyWindow window{design};
    QObject owner;
    SettingsDTDelegate delegate{&owner, &window};
    QPersistentModelIndex focused;
    QPersistentModelIndex network, segment, station, station2, table, instruction, output, output2;
};

// An edit road: the edits before the last one, the last one, and the words
// of its refusal (empty when it is kept), with what must hold afterwards.
struct Road {
    std::function<void(Bench&)> before;
    std::function<void(Bench&)> last;
    QString refusal;
    std::function<void(Bench&)> check;
};

const QString kLengthCut = QStringLiteral(
    "Invalid 'Length' entry. The definition of the <strong>Output Variable</strong> length is not compatible with the "
    "definition of its <strong>Mnemonic</strong> bits.");
const QString kPastBit65535 =
    QStringLiteral("Invalid 'Start Bit' entry. The bits of a <strong>Mnemonic</strong> cannot go past bit 65535.");
const QString kTypeTooLarge = QStringLiteral(
    "Cannot select this 'Type'. The 'Start Bit' of this <strong>Mnemonic</strong> doesn't allow to define such a "
    "large data.");

QString cellText(const QModelIndex& item, int column)
{
    return item.sibling(item.row(), column).data().toString();
}

// A UInt8 Mnemonic at bit 56 of an 8-byte Output Variable.
QPersistentModelIndex lastByteMnemonic(Bench& b)
{
    b.edit(b.output, Length, "8");
    const QPersistentModelIndex added = b.mnemonic(b.output, "UInt8");
    b.edit(added, StartBit, "56");
    return added;
}

// A Mnemonic of the type on a message of the first variable, which sends on
// its station's aperiodic channel.
QPersistentModelIndex messageMnemonic(Bench& b, const QString& type)
{
    b.edit(b.output, EmissionChannel, "true");
    return b.mnemonic(b.drop("Message", b.output), type);
}

const std::map<QString, Road>& roads()
{
    static QPersistentModelIndex held;  // an item the last edit of a road works on
    static const std::map<QString, Road> table{
        {"length cut under a Mnemonic",
         {[](Bench& b) { held = lastByteMnemonic(b); }, [](Bench& b) { b.edit(b.output, Length, "1"); }, kLengthCut,
          [](Bench& b) { QCOMPARE(cellText(b.output, 34), QStringLiteral("8")); }}},
        {"length that still holds the Mnemonic",
         {[](Bench& b) { held = lastByteMnemonic(b); }, [](Bench& b) { b.edit(b.output, Length, "9"); }, QString(),
          [](Bench& b) { QCOMPARE(cellText(b.output, 34), QStringLiteral("9")); }}},
        {"OUT, IN and OUT again",
         {[](Bench& b) { held = lastByteMnemonic(b); },
          [](Bench& b) {
              b.edit(b.output, Direction, "IN");
              b.edit(b.output, Direction, "OUT");
          },
          QString(),
          [](Bench& b) {
              QCOMPARE(b.design.classOf(b.output), quint8(MainDTModel::OutputVariable));
              QCOMPARE(cellText(b.output, 34), QStringLiteral("8"));
              QCOMPARE(cellText(held, 63), QStringLiteral("56"));
          }}},
        {"UInt64 at bit 65535 on a message",
         {[](Bench& b) { held = messageMnemonic(b, "UInt64"); }, [](Bench& b) { b.edit(held, StartBit, "65535"); },
          kPastBit65535, [](Bench&) { QCOMPARE(cellText(held, 64), QStringLiteral("63")); }}},
        {"UInt64 ending at bit 65535 on a message",
         {[](Bench& b) { held = messageMnemonic(b, "UInt64"); }, [](Bench& b) { b.edit(held, StartBit, "65472"); },
          QString(), [](Bench&) { QCOMPARE(cellText(held, 64), QStringLiteral("65535")); }}},
        {"UInt64 over a Bool at bit 65535 on a message",
         {[](Bench& b) {
              held = messageMnemonic(b, "Bool");
              b.edit(held, StartBit, "65535");
          },
          [](Bench& b) { b.edit(held, MnemonicType, "UInt64"); }, kTypeTooLarge,
          [](Bench&) { QCOMPARE(cellText(held, 59), QStringLiteral("Bool")); }}},
        {"start bit past an input's bit 65535",
         {[](Bench& b) {
              b.edit(b.output, Length, "2");
              held = b.mnemonic(b.output, "UInt16");
              b.edit(b.output, Direction, "IN");
          },
          [](Bench& b) { b.edit(held, StartBit, "65535"); }, kPastBit65535, nullptr}},
        {"output again with more bits than a variable holds",
         {[](Bench& b) {
              held = b.mnemonic(b.output, "Bool");
              b.edit(b.output, Direction, "IN");
              b.edit(held, StartBit, "1000");
          },
          [](Bench& b) { b.edit(b.output, Direction, "OUT"); },
          QStringLiteral("Cannot change the direction of this <strong>Variable</strong>. The bits of its "
                         "<strong>Mnemonic</strong> end past the longest length of an <strong>Output "
                         "Variable</strong>."),
          [](Bench& b) { QCOMPARE(b.design.classOf(b.output), quint8(MainDTModel::InputVariable)); }}},
        {"start bit past a variable's length",
         {[](Bench& b) { held = b.mnemonic(b.output, "Bool"); }, [](Bench& b) { b.edit(held, StartBit, "8"); },
          QStringLiteral("Invalid 'Start Bit' entry. The definition of the <strong>Mnemonic</strong> bits is not "
                         "compatible with the definition of the <strong>Output Variable</strong> length."),
          nullptr}},
        {"text Mnemonic of two bytes",
         {[](Bench& b) {
              b.edit(b.output, Length, "2");
              held = b.mnemonic(b.output, "Ascii");
          },
          [](Bench& b) { b.edit(held, Size, "2"); }, QString(),
          [](Bench&) { QCOMPARE(cellText(held, 64), QStringLiteral("15")); }}},
        {"dynamic refreshment of one byte",
         {nullptr, [](Bench& b) { b.edit(b.output, Refreshment, 0, "true"); },
          QStringLiteral("Cannot change the refreshment of this <strong>Variable</strong>. Error 0x30002001 - "
                         "FipCodeInstall Type - Variable length error during variable descriptors table creation."),
          nullptr}},
        {"identifier in decimal, then the same in hexadecimal",
         {[](Bench& b) { b.edit(b.output, VariableId, "18"); }, [](Bench& b) { b.edit(b.output2, VariableId, "0x12"); },
          QStringLiteral("Invalid ID entry. This Variable's ID is already used on <strong>Network</strong>."),
          nullptr}},
        {"identifier past 16 bits",
         {nullptr, [](Bench& b) { b.edit(b.output, VariableId, "65536"); },
          QStringLiteral("Invalid ID entry. Variable's ID must be comprised between 0 and 65535."), nullptr}},
        {"identifier 12 beside 0x0012",
         {[](Bench& b) { b.edit(b.output, VariableId, "0x0012"); }, [](Bench& b) { b.edit(b.output2, VariableId, "12"); },
          QString(), [](Bench& b) { QCOMPARE(cellText(b.output2, 32), QStringLiteral("12")); }}},
        {"instruction sending an identifier",
         {[](Bench& b) { b.edit(b.instruction, InstructionType, "SEND_ID_DAT"); },
          [](Bench& b) { b.edit(b.instruction, InstructionId, "0x0001"); }, QString(),
          [](Bench& b) { QCOMPARE(cellText(b.instruction, 24), QStringLiteral("0x0001")); }}},
        {"numbers that name items",
         {[](Bench& b) {
              b.edit(b.segment, SegmentNumber, "7");
              b.edit(b.station, StationAddress, "9");
          },
          [](Bench& b) { b.edit(b.design.getArbiter(b.station), PriorityLevel, "4"); }, QString(),
          [](Bench& b) { QCOMPARE(cellText(b.design.getArbiter(b.station), 17), QStringLiteral("4")); }}}};
    return table;
}

struct ConfDeleter {
    void operator()(FIP_USERCONF* conf) const { freeFipUserConf(conf); }
};

// Columns 0 to 66 of every item as texts, which is what a project file keeps.
QStringList designTexts(MainDTModel& model)
{
    QStringList texts;
    for (const QString& line : dumpDesign(model)) {
        const QStringList parts = line.split('|');
        texts << parts[0] + '|' + parts[1] + '|' + parts.mid(3).join('|');
    }
    return texts;
}

}  // namespace

class TestDesignRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void editRoads_data();
    void editRoads();
};

void TestDesignRoundTrip::editRoads_data()
{
    QTest::addColumn<QString>("road");
    for (const auto& road : roads())
        QTest::newRow(qPrintable(road.first)) << road.first;
}

void TestDesignRoundTrip::editRoads()
{
    QFETCH(QString, road);
    const Road& steps = roads().at(road);
    Bench bench;
    if (steps.before)
        steps.before(bench);
    // The road up to its last edit is the editor's to take.
    for (const auto& message : bench.window.messages)
        QVERIFY2(!message.second.startsWith("Invalid") && !message.second.startsWith("Cannot"),
                 qPrintable(message.second));
    const QString lastBefore = bench.lastMessage();
    const QStringList before = dumpDesign(bench.design);
    steps.last(bench);
    if (!steps.refusal.isEmpty()) {
        QCOMPARE(bench.lastMessage(), steps.refusal);
        QCOMPARE(dumpDesign(bench.design), before);
    } else {
        const QString message = bench.lastMessage() == lastBefore ? QString() : bench.lastMessage();
        QVERIFY2(!message.startsWith("Invalid") && !message.startsWith("Cannot"), qPrintable(message));
    }
    if (steps.check)
        steps.check(bench);

    // Saved, reopened: the same design.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("design.tovren");
    TovrenFile file(&bench.design);
    QVERIFY2(file.save(path), qPrintable(file.errorString()));
    FakeHost host;
    MainDTModel reopened(nullptr, &host);
    TovrenFile reader(&reopened);
    QVERIFY2(reader.load(path), qPrintable(reader.errorString()));
    QCOMPARE(designTexts(reopened), designTexts(bench.design));

    // Built: a station file per station, each one the network core reads.
    const QString stations = dir.filePath("stations");
    QVERIFY2(reopened.generateStationXML(stations), qPrintable(reopened.stationFilesError()));
    const QStringList written = QDir(stations).entryList({"Station*.xml"}, QDir::Files);
    QCOMPARE(written.size(), 2);
    for (const QString& name : written) {
        QDX_ERROR_CODE error = 0;
        std::unique_ptr<FIP_USERCONF, ConfDeleter> conf(
            xml_to_fipuserconf(QFile::encodeName(QDir(stations).filePath(name)).constData(), &error));
        QVERIFY2(conf, qPrintable(QStringLiteral("%1: 0x%2").arg(name).arg(error, 8, 16, QLatin1Char('0'))));
    }
}

QTEST_MAIN(TestDesignRoundTrip)
#include "tst_designroundtrip.moc"

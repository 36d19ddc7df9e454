// Hand-written project files and new items, from the file to what the
// network core makes of the station files: a file the editor could not have
// made is refused with its line and cell; a file that loads is built, and
// every station file is read back by the network core's own reader, which is
// the judge of what Build may call a success.
#include "designdrop.h"
#include "designfixture.h"
#include "tovrenfile.h"

#include "BusKernMemMng.h"
#include "ParseConfFile.h"

#include <QDir>
#include <QMap>
#include <QUndoStack>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

struct ConfDeleter {
    void operator()(FIP_USERCONF* conf) const { freeFipUserConf(conf); }
};
using Conf = std::unique_ptr<FIP_USERCONF, ConfDeleter>;

// A project file: the Network on line 2, Segment 1 on line 3, then `items`
// (one element a line from line 4 on), closed after them.
QByteArray projectFile(const QByteArray& items, const QByteArray& speed = "1 Mbits/s")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<tovren version=\"1.0\"><design><maindtitem col0=\"Network\" col2=\"0\" col3=\"FIP\" col4=\"" +
           speed + "\" col10=\"0x1e\" col11=\"0x2d\">\n<maindtitem col0=\"Segment 1\" col2=\"1\" col12=\"1\">\n" +
           items + "</maindtitem></maindtitem></design></tovren>\n";
}

// An item with its cells; `inner` (already closed items) goes inside it.
QByteArray item(const QByteArray& name, int itemClass, const QByteArray& cells, const QByteArray& inner = {})
{
    const QByteArray head = "<maindtitem col0=\"" + name + "\" col2=\"" + QByteArray::number(itemClass) + "\" " + cells;
    return inner.isEmpty() ? head + "/>\n" : head + ">\n" + inner + "</maindtitem>\n";
}

QByteArray station(const QByteArray& cells, const QByteArray& inner = {})
{
    return item("S", 2, cells, inner);
}

QByteArray output(const QByteArray& name, const QByteArray& cells, const QByteArray& inner = {})
{
    return item(name, 6, "col31=\"OUT\" col33=\"MPS\" col35=\"true\" " + cells, inner);
}

// A Mnemonic on an Output Variable of 8 bytes, identifier 0x0010, on line 7.
QByteArray mnemonicOnEightBytes(const QByteArray& cells)
{
    return station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"8\"",
                                         item("D", 12, "", item("L", 13, cells))));
}

// What the reader made of one station file: each variable as identifier,
// refreshment period and type, and each tag as type name and bit range.
QString summary(const FIP_USERCONF& conf)
{
    QStringList parts;
    for (int i = 0; i < conf.nb_variables; ++i)
        parts << QString::asprintf("%04x/%u%c", unsigned(conf.variables[i].identifier),
                                   unsigned(conf.variables[i].refreshment_period),
                                   conf.variables[i].type == 0 ? 'P' : 'C');
    for (int i = 0; i < conf.nb_tags; ++i)
        parts << QString::asprintf("%s %u-%u", conf.tags[i].type_name, unsigned(conf.tags[i].start_bit),
                                   unsigned(conf.tags[i].stop_bit));
    return parts.join(QLatin1Char(' '));
}

}  // namespace

class TestProjectBuild : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void filesTheEditorCouldNotMakeAreRefused_data();
    void filesTheEditorCouldNotMakeAreRefused();
    void loadedFilesBuildWhatTheReaderTakes_data();
    void loadedFilesBuildWhatTheReaderTakes();
    void newOutputVariableBuildsThePeriodShown_data();
    void newOutputVariableBuildsThePeriodShown();
    void emptyIdentifierIsRefusedByTheEditorToo();
    void laterMirrorReceivesTheFilesItsMessageSends();
    void unsetNumberFailsTheBuild();
    void identifierZeroOpensAndBuildSaysSo_data();
    void identifierZeroOpensAndBuildSaysSo();
    void messageToARemovedSegmentReopensAndFailsTheBuild();
    void stationsDroppedSetTheArbitersHighestAddress();
    void highestAddressBelowTheStationsOpensRaised_data();
    void highestAddressBelowTheStationsOpensRaised();
    void filesThatLoadSaveReopenAndBuildAlike_data();
    void filesThatLoadSaveReopenAndBuildAlike();
    void derivedCellsOpenDerivedAgain_data();
    void derivedCellsOpenDerivedAgain();
    void raisedHighestAddressRetimesTheArbiters_data();
    void raisedHighestAddressRetimesTheArbiters();
    void itemsWithoutClassWordsTakeDrops();

private:
    // The highest station address the bus arbiter's station file gives, as
    // the network core reads it; -1 when the file has no enabled arbiter.
    int builtHighestAddress(const QString& stationFile);
    // Saves the design, opens the file in a new design and saves that:
    // both files are the same; the second design is left in `reopened`.
    void saveReopenSave(std::unique_ptr<MainDTModel>& reopened, QByteArray* saved);
    // Every station file of a build, by name, as written.
    QMap<QString, QByteArray> builtFiles(MainDTModel& model);

    QString write(const QByteArray& content);
    // Builds into a new folder: every station file read back, or the
    // export's failure; "Station<address>: <summary>" per file.
    QStringList buildAndRead(QString* failure);
    Conf readBuilt(const QString& name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_built;  // the folder of the last build
    FakeHost* m_host = nullptr;
    MainDTModel* m_model = nullptr;
};

void TestProjectBuild::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_host = new FakeHost;
    m_model = new MainDTModel(nullptr, m_host);
}

void TestProjectBuild::cleanup()
{
    delete m_model;
    delete m_host;
    m_dir.reset();
}

QString TestProjectBuild::write(const QByteArray& content)
{
    const QString path = m_dir->filePath(QStringLiteral("project.tov"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return QString();
    return path;
}

QStringList TestProjectBuild::buildAndRead(QString* failure)
{
    static int builds = 0;
    const QString target = m_dir->filePath(QStringLiteral("stations%1").arg(++builds));
    m_built = target;
    QStringList read;
    if (!m_model->generateStationXML(target)) {
        *failure = m_model->stationFilesError();
        return read;
    }
    const QStringList names = QDir(target).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QDX_ERROR_CODE code = 0;
        const Conf conf(xml_to_fipuserconf(QFile::encodeName(QDir(target).filePath(name)).constData(), &code));
        if (!conf)
            read << name + QStringLiteral(": refused 0x%1").arg(code, 8, 16, QLatin1Char('0'));
        else
            read << name + QStringLiteral(": ") + summary(*conf);
    }
    return read;
}

// Each a value the editor never makes: an empty cell it always fills, a stop
// bit it did not derive, a type it does not offer, a reference to what does
// not exist.
void TestProjectBuild::filesTheEditorCouldNotMakeAreRefused_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QString>("message");

    const QByteArray arbiter = station("col13=\"1\"", item("BA", 3, "col16=\"true\"",
                                                           item("T", 4, "col22=\"1\"")));
    QTest::newRow("empty priority level")
        << arbiter << "Line 5: Bus Arbiter \"BA\", Arbiter Priority Level: \"\" is not a number from 0 to 15.";
    QTest::newRow("empty identifier beside 0x0000")
        << station("col13=\"1\"", output("A", "col32=\"0x0000\" col34=\"2\"") + output("B", "col34=\"2\""))
        << "Line 6: Output Variable \"B\", Var. Out. ID: \"\" is not an identifier from 0 to 65535 (0xffff).";
    QTest::newRow("empty scan table number")
        << station("col13=\"1\"", item("BA", 3, "col16=\"true\" col17=\"0\"", item("T", 4, "")))
        << "Line 6: Scan Table \"T\", Scan Table Number: \"\" is not a scan table number (1 or 2).";
    QTest::newRow("empty station address") << station("col15=\"0\"")
                                           << "Line 4: Station \"S\", Station Address: \"\" is not a number from 0 "
                                              "to 255.";
    QTest::newRow("empty start bit") << mnemonicOnEightBytes("col59=\"Bool\" col64=\"0\"")
                                     << "Line 7: Mnemonic \"L\", Start Bit: \"\" is not a number from 0 to 65535.";
    QTest::newRow("empty stop bit") << mnemonicOnEightBytes("col59=\"Bool\" col63=\"3\"")
                                    << "Line 7: Mnemonic \"L\", Stop Bit: \"\" is not a number from 0 to 65535.";
    QTest::newRow("unknown type") << mnemonicOnEightBytes("col59=\"Word\" col63=\"0\" col64=\"15\"")
                                  << "Line 7: Mnemonic \"L\", Type: \"Word\" is not a data type of a Mnemonic.";
    QTest::newRow("no type") << mnemonicOnEightBytes("col63=\"0\" col64=\"0\"")
                             << "Line 7: Mnemonic \"L\", Type: \"\" is not a data type of a Mnemonic.";

    // 0x0010 is produced; 0x0031, 49 in decimal, is not.
    const auto withProducer = [](const QByteArray& inner) {
        return station("col13=\"1\"", output("ID (0x0010)", "col32=\"0x0010\" col34=\"2\"") + inner);
    };
    QTest::newRow("input of nothing")
        << withProducer(item("I", 7, "col31=\"IN\" col44=\"0x0031\""))
        << "Line 6: Input Variable \"I\", Var. In. ID: no Output Variable produces 0x0031.";
    QTest::newRow("input of nothing, decimal")
        << withProducer(item("I", 7, "col31=\"IN\" col44=\"10\""))
        << "Line 6: Input Variable \"I\", Var. In. ID: no Output Variable produces 10.";
    QTest::newRow("reference to nothing")
        << station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"2\"",
                                         item("Aperiodic List", 11, "col49=\"Normal\"",
                                              item("R", 8, "col48=\"0x0031\""))))
        << "Line 7: Reference Variable \"R\", Var. Ref. ID: no Output Variable produces 0x0031.";
    QTest::newRow("scan of nothing")
        << withProducer(item("BA", 3, "col16=\"true\" col17=\"0\"",
                             item("T", 4, "col22=\"1\"", item("I", 5, "col23=\"SEND_ID_DAT\" col24=\"0x0031\""))))
        << "Line 8: Instruction \"I\", Instruction ID: no Output Variable produces 0x0031.";
    QTest::newRow("message to nothing")
        << station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"2\"",
                                         item("M", 9, "col50=\"1\" col51=\"0x0010\" col52=\"1\" col53=\"0x0031\" "
                                                      "col54=\"OUT\"")))
        << "Line 6: Output Message \"M\", Destination ID: no Output Variable produces 0x0031.";

    // Cells the editor writes together: a drop follows the class word, the
    // station files the directions and the multiples, the checks the class.
    QTest::newRow("class word of another class")
        << station("col13=\"1\"", output("V", "col1=\"Station\" col32=\"0x0010\" col34=\"2\""))
        << "Line 5: Output Variable \"V\", Class: \"Station\" is not \"Output Variable\", the word of its class.";
    QTest::newRow("class name for the arbiter's word")
        << station("col13=\"1\"", item("BA", 3, "col1=\"Bus Arbiter\" col16=\"true\" col17=\"0\""))
        << "Line 5: Bus Arbiter \"BA\", Class: \"Bus Arbiter\" is not \"Arbiter\", the word of its class.";
    // A Mnemonic with an identifier would be offered as its producer.
    QTest::newRow("identifier on a Mnemonic")
        << station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"8\"",
                                         item("D", 12, "", item("L", 13, "col32=\"0x0031\" col59=\"Bool\" col63=\"0\" "
                                                                         "col64=\"0\""))) +
                                      item("I", 7, "col31=\"IN\" col44=\"0x0031\""))
        << "Line 7: Mnemonic \"L\", Var. Out. ID: no item of its class holds this cell.";
    QTest::newRow("station address on a Data Rendering")
        << station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"2\"", item("D", 12, "col13=\"9\"")))
        << "Line 6: Data Rendering \"D\", Station Address: no item of its class holds this cell.";
    QTest::newRow("consumed identifier on an Output Variable")
        << station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"2\" col44=\"0x0010\""))
        << "Line 5: Output Variable \"V\", Var. In. ID: no item of its class holds this cell.";
    QTest::newRow("segment number on a message's variable")
        << station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"2\" col52=\"1\""))
        << "Line 5: Output Variable \"V\", Destination Segment: no item of its class holds this cell.";
    // The export would write a second producer of 0x0010.
    QTest::newRow("Input Variable producing")
        << station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"2\"") +
                                      item("I", 7, "col31=\"OUT\" col32=\"0x0010\" col33=\"MPS\" col34=\"2\""))
        << "Line 6: Input Variable \"I\", Var. Out. ID: no item of its class holds this cell.";
    QTest::newRow("Input Variable directed out")
        << station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"2\"") +
                                      item("I", 7, "col31=\"OUT\" col44=\"0x0010\""))
        << "Line 6: Input Variable \"I\", Variable Direction: \"OUT\" is not \"IN\", the direction of its class.";
    QTest::newRow("Output Variable without direction")
        << station("col13=\"1\"", item("V", 6, "col32=\"0x0010\" col33=\"MPS\" col34=\"2\""))
        << "Line 5: Output Variable \"V\", Variable Direction: \"\" is not \"OUT\", the direction of its class.";
    QTest::newRow("Output Message directed in")
        << station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"2\"",
                                         item("M", 9, "col50=\"1\" col51=\"0x0010\" col52=\"1\" col53=\"0x0010\" "
                                                      "col54=\"IN\"")))
        << "Line 6: Output Message \"M\", Direction: \"IN\" is not \"OUT\", the direction of its class.";
    QTest::newRow("suspend event and another number")
        << withProducer(item("BA", 3, "col16=\"true\" col17=\"0\"",
                             item("T", 4, "col22=\"1\"", item("P", 5, "col23=\"SUSPEND\" col29=\"0x0003\" "
                                                                      "col30=\"5\""))))
        << "Line 8: Instruction \"P\", Instruction Suspend Event: \"0x0003\" is not 0x0005, the event number 5.";
}

void TestProjectBuild::filesTheEditorCouldNotMakeAreRefused()
{
    QFETCH(QByteArray, items);
    QFETCH(QString, message);
    TovrenFile file(m_model);
    QVERIFY(!file.load(write(projectFile(items))));
    QCOMPARE(file.errorString(), message);
    QCOMPARE(m_model->rowCount(), 0);
}

// Files that load: Build either writes station files the reader takes, with
// the values the design shows, or fails in words and writes none.
void TestProjectBuild::loadedFilesBuildWhatTheReaderTakes_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<QString>("failure");

    // The periods in slots of 62.5 us: 5 ms is 80 of them.
    QTest::newRow("period without its multiple, from an older version")
        << station("col13=\"1\" col15=\"0\"", output("V", "col32=\"0x0010\" col34=\"2\" col37=\"5\""))
        << QStringList{"Station1.xml: 0010/80P"} << QString();
    QTest::newRow("period with its multiple")
        << station("col13=\"1\" col15=\"0\"", output("V", "col32=\"0x0010\" col34=\"2\" col37=\"1\" col38=\"0x0010\""))
        << QStringList{"Station1.xml: 0010/16P"} << QString();
    // The editor leaves these empty in a design without Output Variables.
    QTest::newRow("input and scan of no identifier")
        << station("col13=\"1\"", item("BA", 3, "col16=\"true\" col17=\"0\"",
                                       item("T", 4, "col22=\"1\"", item("I", 5, "col23=\"SEND_ID_DAT\""))) +
                                      item("I", 7, "col31=\"IN\""))
        << QStringList{"Station1.xml: 0000/0C"} << QString();
    QTest::newRow("fields the editor derives")
        << mnemonicOnEightBytes("col59=\"UInt16\" col63=\"48\" col64=\"63\"")
        << QStringList{"Station1.xml: 0010/0P UInt16 48-63"} << QString();
    QTest::newRow("empty Hexa at bit 0") << mnemonicOnEightBytes("col59=\"Hexa\" col63=\"0\" col64=\"65535\" col65=\"0\"")
                                         << QStringList{"Station1.xml: 0010/0P Hexa 0-65535"} << QString();
    // An empty text at bit 8 ends before it starts: the reader would refuse
    // the tag, so Build refuses the file.
    QTest::newRow("empty Ascii at bit 8") << mnemonicOnEightBytes("col59=\"Ascii\" col63=\"8\" col64=\"7\" col65=\"0\"")
                                          << QStringList()
                                          << "The station file of \"S\" is not written: Mnemonic \"L\", Stop Bit: the "
                                             "field from bit 8 ends at bit 7, before it starts.";
    QTest::newRow("consumer in another segment")
        << station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"2\" col38=\"0x0008\"")) +
               "</maindtitem>\n<maindtitem col0=\"Segment 2\" col2=\"1\" col12=\"2\">\n" +
               item("T", 2, "col13=\"2\"", item("I", 7, "col31=\"IN\" col44=\"16\" col47=\"0x0004\"",
                                                item("M", 10, "col50=\"1\" col51=\"0x0010\" col52=\"2\" "
                                                              "col53=\"16\" col54=\"IN\"")))
        << QStringList{"Station1.xml: 0010/8P", "Station2.xml: 0010/8C"} << QString();
}

void TestProjectBuild::loadedFilesBuildWhatTheReaderTakes()
{
    QFETCH(QByteArray, items);
    QFETCH(QStringList, read);
    QFETCH(QString, failure);
    TovrenFile file(m_model);
    QVERIFY2(file.load(write(projectFile(items))), qPrintable(file.errorString()));
    QString failed;
    QCOMPARE(buildAndRead(&failed), read);
    QCOMPARE(failed, failure);
}

// A new Output Variable shows 5 ms; Build writes the multiple of the slot
// time that stands for what it shows (4 ms where a slot is 4 ms long).
void TestProjectBuild::newOutputVariableBuildsThePeriodShown_data()
{
    QTest::addColumn<QString>("speed");
    QTest::addColumn<int>("tslot");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("multiple");
    QTest::addColumn<uint>("period");

    QTest::newRow("1 Mbits/s, 62.5 us") << "1 Mbits/s" << 0 << "5" << "0x0050" << 80u;
    QTest::newRow("2.5 Mbits/s, 200 us") << "2.5 Mbits/s" << 1 << "5" << "0x0019" << 25u;
    QTest::newRow("31.25 kbits/s, 1 ms") << "31.25 kbits/s" << 2 << "5" << "0x0005" << 5u;
    QTest::newRow("31.25 kbits/s, 4 ms") << "31.25 kbits/s" << 3 << "4" << "0x0001" << 1u;
}

void TestProjectBuild::newOutputVariableBuildsThePeriodShown()
{
    QFETCH(QString, speed);
    QFETCH(int, tslot);
    QFETCH(QString, shown);
    QFETCH(QString, multiple);
    QFETCH(uint, period);
    DesignBuilder build(*m_model);
    const auto station = build.add(build.segment(build.network(speed), 0), MainDTModel::Station, "Station 0",
                                   {{13, 0}, {15, tslot}});
    QVERIFY(dropItem(*m_model, "Variable", station));
    const QModelIndex variable = m_model->index(0, 0, station);
    QCOMPARE(cell(variable, 37).data().toString(), shown);
    QCOMPARE(cell(variable, 38).data().toString(), multiple);

    QString failed;
    QCOMPARE(buildAndRead(&failed), QStringList{QStringLiteral("Station0.xml: 0001/%1P").arg(period)});

    // Saved and opened again, it builds the same.
    TovrenFile file(m_model);
    const QString path = m_dir->filePath(QStringLiteral("saved.tov"));
    QVERIFY2(file.save(path), qPrintable(file.errorString()));
    QVERIFY2(file.load(path), qPrintable(file.errorString()));
    QCOMPARE(buildAndRead(&failed), QStringList{QStringLiteral("Station0.xml: 0001/%1P").arg(period)});
}

// The editor keeps an Output Variable's identifier as the loader does: an
// empty one typed is refused, and the variable keeps its own.
void TestProjectBuild::emptyIdentifierIsRefusedByTheEditorToo()
{
    DesignBuilder build(*m_model);
    const auto station = build.station(build.segment(build.network(), 0), 0);
    QVERIFY(dropItem(*m_model, "Variable", station));
    const QModelIndex identifier = cell(m_model->index(0, 0, station), 32);
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    m_model->setData(identifier, QString(), Qt::EditRole);
    QCOMPARE(identifier.data().toString(), QStringLiteral("0x0001"));
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.first().at(1).toString(),
             QStringLiteral("Invalid 'Var. Out. ID' entry. \"\" is not an identifier from 0 to 65535 (0xffff)."));
}

Conf TestProjectBuild::readBuilt(const QString& name) const
{
    return Conf(xml_to_fipuserconf(QFile::encodeName(QDir(m_built).filePath(name)).constData()));
}

// Reception switched on after the message's file transfer: the receiver's
// mirror, made then, receives files as the message sends them.
void TestProjectBuild::laterMirrorReceivesTheFilesItsMessageSends()
{
    DesignBuilder build(*m_model);
    const auto segment = build.segment(build.network(), 0);
    const auto sender = build.outputVariable(build.station(segment, 1), "0x0001", "0", true);
    const auto receiver = build.outputVariable(build.station(segment, 2), "0x0002");
    QVERIFY(dropItem(*m_model, "Message", sender));
    const QModelIndex message = m_model->index(0, 0, sender);
    QCOMPARE(cell(message, 53).data().toString(), QStringLiteral("0x0002"));
    QVERIFY(m_model->setData(cell(message, 66), true));
    QVERIFY(m_model->setData(cell(receiver, 43), true));
    QCOMPARE(m_model->rowCount(receiver), 1);

    QString failed;
    QCOMPARE(buildAndRead(&failed).size(), 2);
    const Conf conf = readBuilt(QStringLiteral("Station2.xml"));
    QVERIFY(conf);
    QCOMPARE(int(conf->nb_messages), 1);
    QCOMPARE(int(conf->messages[0].type), MSG_TYPE_FILE_TRANSFER);  // received, with file transfer
}

// An Output Variable left without an identifier (the editor leaves one so
// when every identifier is taken): its file would say 0x0000.
void TestProjectBuild::unsetNumberFailsTheBuild()
{
    DesignBuilder build(*m_model);
    const auto station = build.station(build.segment(build.network(), 0), 1);
    build.add(station, MainDTModel::OutputVariable, "V", {{31, "OUT"}, {33, "MPS"}, {34, 1}});
    QString failed;
    QCOMPARE(buildAndRead(&failed), QStringList());
    QCOMPARE(failed, QStringLiteral("The station file of \"Station 1\" is not written: Output Variable \"V\", Var. "
                                    "Out. ID: \"\" is not an identifier from 0 to 65535 (0xffff)."));
    QVERIFY(QDir(m_built).entryList(QDir::Files).isEmpty());
}

// Identifier 0x0000 is the bus controller's own, which the network core
// refuses in a station file. A project file that holds it (earlier versions
// gave it to the first variable of every new design) opens as it is; Build
// names the variable instead of writing a file the core refuses, the
// identifier cannot be typed back, and once renumbered the design builds.
// The stations are built last first: the consumer's station fails first.
void TestProjectBuild::identifierZeroOpensAndBuildSaysSo_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("renumbered");

    const QString reserved = QStringLiteral(": identifier 0x0000 is reserved by the bus controller, which would "
                                            "never serve the station on it. Give the variable another identifier.");
    const QByteArray producer = output("ID (0x0000)", "col32=\"0x0000\" col34=\"2\"");
    QTest::newRow("producer") << station("col13=\"1\"", producer)
                              << "The station file of \"S\" is not written: Output Variable \"ID (0x0000)\", Var. "
                                 "Out. ID" + reserved
                              << QStringList{QStringLiteral("Station1.xml: 0012/0P")};
    QTest::newRow("consumer") << station("col13=\"1\"", producer) +
                                     item("T", 2, "col13=\"2\"", item("I", 7, "col31=\"IN\" col44=\"0x0000\""))
                              << "The station file of \"T\" is not written: Input Variable \"I\", Var. In. ID" +
                                     reserved
                              << QStringList{QStringLiteral("Station1.xml: 0012/0P"),
                                             QStringLiteral("Station2.xml: 0012/0C")};
}

void TestProjectBuild::identifierZeroOpensAndBuildSaysSo()
{
    QFETCH(QByteArray, items);
    QFETCH(QString, failure);
    QFETCH(QStringList, renumbered);
    TovrenFile file(m_model);
    QVERIFY2(file.load(write(projectFile(items))), qPrintable(file.errorString()));
    const QModelIndex variable = m_model->index(0, 0, m_model->index(0, 0, m_model->index(0, 0, m_model->index(0, 0))));
    QCOMPARE(cell(variable, 32).data().toString(), QStringLiteral("0x0000"));

    QString failed;
    QCOMPARE(buildAndRead(&failed), QStringList());
    QCOMPARE(failed, failure);
    QVERIFY(QDir(m_built).entryList(QDir::Files).isEmpty());

    QVERIFY(m_model->setData(cell(variable, 32), QStringLiteral("0x0012")));
    QCOMPARE(cell(variable, 32).data().toString(), QStringLiteral("0x0012"));
    QSignalSpy warnings(m_model, &MainDTModel::statusBarMessage);
    m_model->setData(cell(variable, 32), QStringLiteral("0"));
    QCOMPARE(cell(variable, 32).data().toString(), QStringLiteral("0x0012"));
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.first().at(1).toString(),
             QStringLiteral("Invalid ID entry. Error 0x30002012 - FipCodeInstall Type - Identifier 0x0000 is "
                            "reserved by the controller: a variable or message cannot use it."));
    QCOMPARE(buildAndRead(&failed), renumbered);
}

// Removing a segment leaves a message that was sent there while the segment
// offered it no identifier: the saved file opens again, and Build refuses
// the message in words instead of writing a destination no station has.
void TestProjectBuild::messageToARemovedSegmentReopensAndFailsTheBuild()
{
    DesignBuilder build(*m_model);
    const auto network = build.network();
    const auto first = build.segment(network, 1);
    const auto second = build.segment(network, 2);
    const auto sender = build.outputVariable(build.station(first, 1), "0x0001", "0", true);
    build.outputVariable(build.station(first, 2), "0x0002");
    QVERIFY(dropItem(*m_model, "Message", sender));
    const QPersistentModelIndex message = m_model->index(0, 0, sender);
    QVERIFY(m_model->setData(cell(message, 52), 2));
    QVERIFY(m_model->removeRows(second.row(), 1, network));
    QCOMPARE(m_model->rowCount(sender), 1);
    QCOMPARE(cell(message, 52).data().toUInt(), 2u);
    const QString name = cell(message, 0).data().toString();

    const QString path = m_dir->filePath(QStringLiteral("saved.tov"));
    QVERIFY(TovrenFile(m_model).save(path));
    FakeHost host;
    MainDTModel reopened(nullptr, &host);
    TovrenFile file(&reopened);
    QVERIFY2(file.load(path), qPrintable(file.errorString()));
    const QString again = m_dir->filePath(QStringLiteral("again.tov"));
    QVERIFY(TovrenFile(&reopened).save(again));
    QFile saved(path), savedAgain(again);
    QVERIFY(saved.open(QIODevice::ReadOnly) && savedAgain.open(QIODevice::ReadOnly));
    QCOMPARE(savedAgain.readAll(), saved.readAll());

    QString failed;
    QCOMPARE(buildAndRead(&failed), QStringList());
    QCOMPARE(failed, QStringLiteral("The station file of \"Station 1\" is not written: Output Message \"%1\", "
                                    "Destination Segment: the design has no segment 2.")
                         .arg(name));
    QVERIFY(QDir(m_built).entryList(QDir::Files).isEmpty());
}

int TestProjectBuild::builtHighestAddress(const QString& stationFile)
{
    const Conf conf = readBuilt(stationFile);
    if (!conf || !conf->is_arbiter)
        return -1;
    return conf->arbiter->ba_max_subscriber_number;
}

void TestProjectBuild::saveReopenSave(std::unique_ptr<MainDTModel>& reopened, QByteArray* saved)
{
    const QString first = m_dir->filePath(QStringLiteral("first.tov"));
    const QString second = m_dir->filePath(QStringLiteral("second.tov"));
    QVERIFY2(TovrenFile(m_model).save(first), "the design is saved");
    reopened.reset(new MainDTModel(nullptr, m_host));
    TovrenFile file(reopened.get());
    QVERIFY2(file.load(first), qPrintable(file.errorString()));
    QVERIFY2(TovrenFile(reopened.get()).save(second), "the reopened design is saved");
    QFile firstFile(first), secondFile(second);
    QVERIFY(firstFile.open(QIODevice::ReadOnly) && secondFile.open(QIODevice::ReadOnly));
    *saved = firstFile.readAll();
    QCOMPARE(secondFile.readAll(), *saved);
}

QMap<QString, QByteArray> TestProjectBuild::builtFiles(MainDTModel& model)
{
    static int builds = 0;
    const QString target = m_dir->filePath(QStringLiteral("files%1").arg(++builds));
    QMap<QString, QByteArray> files;
    if (!model.generateStationXML(target))
        return files;
    for (const QString& name : QDir(target).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile file(QDir(target).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

// A design made by drops, stations 0 to 5 on two segments with the bus
// arbiter on station 0: its station file tells the arbiter to poll up to
// address 5. The last stations' drop holds the Network's change: undone, the
// arbiter polls up to the stations left; redone, up to 5 again.
void TestProjectBuild::stationsDroppedSetTheArbitersHighestAddress()
{
    QVERIFY(dropItem(*m_model, "Network", QModelIndex()));
    const QPersistentModelIndex network = m_model->index(0, 0);
    QVERIFY(dropItem(*m_model, "Segment", network));
    QVERIFY(dropItem(*m_model, "Segment", network));
    const QPersistentModelIndex first = m_model->index(0, 0, network);
    const QPersistentModelIndex second = m_model->index(1, 0, network);
    m_host->ctrlPressed = true;
    answerCountDialog(3);
    QVERIFY(dropItem(*m_model, "Station", first));
    m_host->ctrlPressed = false;
    QVERIFY(dropItem(*m_model, "Arbiter", m_model->index(0, 0, first)));
    QCOMPARE(cell(network, 5).data().toUInt(), 2u);
    m_host->ctrlPressed = true;
    answerCountDialog(3);
    QVERIFY(dropItem(*m_model, "Station", second));
    m_host->ctrlPressed = false;
    QCOMPARE(cell(network, 5).data().toUInt(), 5u);

    QString failed;
    QCOMPARE(buildAndRead(&failed).size(), 6);
    QCOMPARE(builtHighestAddress(QStringLiteral("Station0.xml")), 5);
    // Saved, opened and saved again, the file is the same and builds the same.
    std::unique_ptr<MainDTModel> reopened;
    QByteArray saved;
    saveReopenSave(reopened, &saved);
    QVERIFY(saved.contains("col5=\"5\""));
    QCOMPARE(builtFiles(*reopened), builtFiles(*m_model));

    QUndoStack* stack = m_model->undoStack();
    stack->undo();
    QCOMPARE(m_model->rowCount(second), 0);
    QCOMPARE(cell(network, 5).data().toUInt(), 2u);
    QCOMPARE(buildAndRead(&failed).size(), 3);
    QCOMPARE(builtHighestAddress(QStringLiteral("Station0.xml")), 2);
    stack->redo();
    QCOMPARE(m_model->rowCount(second), 3);
    QCOMPARE(cell(network, 5).data().toUInt(), 5u);
    QCOMPARE(buildAndRead(&failed).size(), 6);
    QCOMPARE(builtHighestAddress(QStringLiteral("Station0.xml")), 5);
}

// Files the editor wrote before it kept the highest address on insertion
// say 0 or nothing: they open raised to the stations' highest address (7
// here). A higher value, which the editor never writes, is kept.
void TestProjectBuild::highestAddressBelowTheStationsOpensRaised_data()
{
    QTest::addColumn<QByteArray>("network");
    QTest::addColumn<int>("built");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("0") << QByteArray("col5=\"0\"") << 7 << QByteArray("col5=\"7\"");
    QTest::newRow("none") << QByteArray() << 7 << QByteArray("col5=\"7\"");
    QTest::newRow("3") << QByteArray("col5=\"3\"") << 7 << QByteArray("col5=\"7\"");
    QTest::newRow("7") << QByteArray("col5=\"7\"") << 7 << QByteArray("col5=\"7\"");
    QTest::newRow("200") << QByteArray("col5=\"200\"") << 200 << QByteArray("col5=\"200\"");
}

void TestProjectBuild::highestAddressBelowTheStationsOpensRaised()
{
    QFETCH(QByteArray, network);
    QFETCH(int, built);
    QFETCH(QByteArray, saved);
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<tovren version=\"1.0\"><design><maindtitem col0=\"Network\" col2=\"0\" col3=\"FIP\" "
                               "col4=\"1 Mbits/s\" col6=\"0\" col10=\"0x1e\" col11=\"0x2d\" " +
                               network + ">\n" + "<maindtitem col0=\"Segment 1\" col2=\"1\" col12=\"1\">\n" +
                               station("col13=\"1\"", item("BA", 3, "col16=\"true\" col17=\"0\"")) +
                               item("T", 2, "col13=\"7\"") + "</maindtitem></maindtitem></design></tovren>\n";
    TovrenFile file(m_model);
    QVERIFY2(file.load(write(content)), qPrintable(file.errorString()));
    QString failed;
    QCOMPARE(buildAndRead(&failed).size(), 2);
    QCOMPARE(builtHighestAddress(QStringLiteral("Station1.xml")), built);
    std::unique_ptr<MainDTModel> reopened;
    QByteArray first;
    saveReopenSave(reopened, &first);
    QVERIFY2(first.contains(saved), first.constData());
    QCOMPARE(builtFiles(*reopened), builtFiles(*m_model));
}

// Files that load, though the editor would write more or other cells: each
// saves, opens again into the same file and builds the same station files.
void TestProjectBuild::filesThatLoadSaveReopenAndBuildAlike_data()
{
    QTest::addColumn<QByteArray>("items");

    QTest::newRow("class words left out") << station("col13=\"1\"", output("V", "col32=\"0x0010\" col34=\"2\""));
    QTest::newRow("class words of their classes")
        << item("S", 2, "col1=\"Station\" col13=\"1\"",
                item("BA", 3, "col1=\"Arbiter\" col16=\"true\" col17=\"0\"") +
                    output("V", "col1=\"Output Variable\" col32=\"0x0010\" col34=\"2\"",
                           item("M", 9, "col1=\"Output Message\" col50=\"1\" col51=\"0x0010\" col52=\"1\" "
                                        "col53=\"0x0010\" col54=\"OUT\"")));
    // 1 Mbit/s, TSlot 0: a slot is 62.5 us.
    QTest::newRow("times with their multiples")
        << station("col13=\"1\" col15=\"0\"",
                   item("BA", 3, "col16=\"true\" col17=\"0\"",
                        item("T", 4, "col22=\"1\"",
                             item("W", 5, "col23=\"WAIT_TIME\" col25=\"10\" col26=\"0x00a0\"") +
                                 item("P", 5, "col23=\"SUSPEND\" col27=\"0.5\" col28=\"8\" col29=\"0x0005\" "
                                              "col30=\"5\""))) +
                       output("V", "col32=\"0x0010\" col34=\"2\" col37=\"2.5\" col38=\"0x0028\"") +
                       item("I", 7, "col31=\"IN\" col44=\"0x0010\" col45=\"true\" col46=\"1\" col47=\"0x0010\""));
    QTest::newRow("multiples without their times")
        << station("col13=\"1\"", item("BA", 3, "col16=\"true\" col17=\"0\"",
                                       item("T", 4, "col22=\"1\"", item("W", 5, "col23=\"SEND_MSG\" "
                                                                                "col26=\"0x0020\""))) +
                                      output("V", "col32=\"0x0010\" col34=\"2\" col38=\"0x0020\""));
    QTest::newRow("suspend event without its number")
        << station("col13=\"1\"", item("BA", 3, "col16=\"true\" col17=\"0\"",
                                       item("T", 4, "col22=\"1\"", item("P", 5, "col23=\"SUSPEND\" "
                                                                                "col29=\"0x0003\""))));
}

void TestProjectBuild::filesThatLoadSaveReopenAndBuildAlike()
{
    QFETCH(QByteArray, items);
    TovrenFile file(m_model);
    QVERIFY2(file.load(write(projectFile(items))), qPrintable(file.errorString()));
    const QMap<QString, QByteArray> built = builtFiles(*m_model);
    QVERIFY2(!built.isEmpty(), qPrintable(m_model->stationFilesError()));
    std::unique_ptr<MainDTModel> reopened;
    QByteArray saved;
    saveReopenSave(reopened, &saved);
    QCOMPARE(builtFiles(*reopened), built);
}

// Earlier versions let a multiple of the slot time be typed on its own and
// saved it beside a time it did not stand for (their example projects hold
// "5" ms beside 200 slots), and kept a Mnemonic's stop bit as typed. Such a
// file opens with the multiple the time shown makes and the stop bit the
// field ends at, saves with them and builds them. At 1 Mbit/s with TSlot 0 a slot
// is 62.5 us: 5 ms is 80 slots (0x0050), 10 ms 160 (0x00a0); an instruction
// time stops at 32767 slots, 2047.9375 ms, a period at 16383, 1023.9375 ms.
void TestProjectBuild::derivedCellsOpenDerivedAgain_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QByteArrayList>("saved");
    QTest::addColumn<QStringList>("read");

    const auto withProducer = [](const QByteArray& inner) {
        return station("col13=\"1\" col15=\"0\"", output("ID (0x0010)", "col32=\"0x0010\" col34=\"2\"") + inner);
    };
    const auto instruction = [&](const QByteArray& cells) {
        return withProducer(
            item("BA", 3, "col16=\"true\" col17=\"0\"", item("T", 4, "col22=\"1\"", item("W", 5, cells))));
    };
    const QStringList producer{QStringLiteral("Station1.xml: 0010/0P")};
    QTest::newRow("period and another multiple")
        << station("col13=\"1\" col15=\"0\"", output("V", "col32=\"0x0010\" col34=\"2\" col37=\"5\" "
                                                          "col38=\"0x0010\""))
        << QByteArrayList{"col37=\"5\" col38=\"0x0050\""} << QStringList{"Station1.xml: 0010/80P"};
    QTest::newRow("consumption period and another multiple")
        << withProducer(item("I", 7, "col31=\"IN\" col44=\"0x0010\" col45=\"true\" col46=\"5\" col47=\"0x0080\""))
        << QByteArrayList{"col46=\"5\" col47=\"0x0050\""} << QStringList{"Station1.xml: 0010/0C 0010/0P"};
    QTest::newRow("instruction time and another multiple")
        << instruction("col23=\"WAIT_TIME\" col25=\"5\" col26=\"0x0005\"")
        << QByteArrayList{"col25=\"5\" col26=\"0x0050\""} << producer;
    QTest::newRow("earlier example: 5 ms beside 200 slots")
        << instruction("col23=\"SEND_APER\" col25=\"5\" col26=\"200\"")
        << QByteArrayList{"col25=\"5\" col26=\"0x0050\""} << producer;
    QTest::newRow("earlier example: 5 ms beside 5000 slots")
        << instruction("col23=\"WAIT_SYNC\" col25=\"5\" col26=\"5000\"")
        << QByteArrayList{"col25=\"5\" col26=\"0x0050\""} << producer;
    QTest::newRow("suspend delay and another multiple")
        << instruction("col23=\"SUSPEND\" col27=\"10\" col28=\"0x0010\"")
        << QByteArrayList{"col27=\"10\" col28=\"0x00a0\""} << producer;
    QTest::newRow("multiple that is no number")
        << instruction("col23=\"SEND_MSG\" col25=\"10\" col26=\"many\"")
        << QByteArrayList{"col25=\"10\" col26=\"0x00a0\""} << producer;
    QTest::newRow("the same multiple in decimal is kept")
        << instruction("col23=\"SEND_MSG\" col25=\"10\" col26=\"160\"")
        << QByteArrayList{"col25=\"10\" col26=\"160\""} << producer;
    QTest::newRow("instruction time past the largest multiple")
        << instruction("col23=\"WAIT_TIME\" col25=\"5000\" col26=\"5000\"")
        << QByteArrayList{"col25=\"2047.9375\" col26=\"0x7fff\""} << producer;
    QTest::newRow("period past the largest multiple")
        << station("col13=\"1\" col15=\"0\"", output("V", "col32=\"0x0010\" col34=\"2\" col37=\"2000\" "
                                                          "col38=\"0x0010\""))
        << QByteArrayList{"col37=\"1023.9375\" col38=\"0x3fff\""} << QStringList{"Station1.xml: 0010/16383P"};
    // UInt16 from bit 8 ends at bit 23; a Bool at bit 8 at bit 8; 8
    // bytes of Ascii from bit 0 at bit 63.
    QTest::newRow("stop 99 of a UInt16 at 8")
        << mnemonicOnEightBytes("col59=\"UInt16\" col63=\"8\" col64=\"99\"") << QByteArrayList{"col64=\"23\""}
        << QStringList{"Station1.xml: 0010/0P UInt16 8-23"};
    QTest::newRow("stop 7 of a Bool at 8")
        << mnemonicOnEightBytes("col59=\"Bool\" col63=\"8\" col64=\"7\"") << QByteArrayList{"col64=\"8\""}
        << QStringList{"Station1.xml: 0010/0P Bool 8-8"};
    QTest::newRow("start 48, stop 23") << mnemonicOnEightBytes("col59=\"UInt16\" col63=\"48\" col64=\"23\"")
                                       << QByteArrayList{"col64=\"63\""}
                                       << QStringList{"Station1.xml: 0010/0P UInt16 48-63"};
    QTest::newRow("stop 15 of 8 bytes of Ascii at 0")
        << mnemonicOnEightBytes("col59=\"Ascii\" col63=\"0\" col64=\"15\" col65=\"8\"")
        << QByteArrayList{"col64=\"63\""} << QStringList{"Station1.xml: 0010/0P Ascii 0-63"};
}

void TestProjectBuild::derivedCellsOpenDerivedAgain()
{
    QFETCH(QByteArray, items);
    QFETCH(QByteArrayList, saved);
    QFETCH(QStringList, read);
    TovrenFile file(m_model);
    QVERIFY2(file.load(write(projectFile(items))), qPrintable(file.errorString()));
    QString failed;
    QCOMPARE(buildAndRead(&failed), read);
    const QMap<QString, QByteArray> built = builtFiles(*m_model);
    std::unique_ptr<MainDTModel> reopened;
    QByteArray first;
    saveReopenSave(reopened, &first);
    for (const QByteArray& cells : saved)
        QVERIFY2(first.contains(cells), first.constData());
    QCOMPARE(builtFiles(*reopened), built);
}

// A file whose highest station address opens raised shows the arbiters'
// election and start times of the raised value, as an edit of it would.
// At 1 Mbit/s the silence parameter 0x1e is 150 us. Mode 0: the start is
// 2 x (256 x 16 + 260) = 8712 silences whatever the maxima, the election of
// priority 0 on station 1 2 x (256 x 1 + 1 + 3) = 520. Mode 1 with 8 as the
// highest address (N = 9): election 2 x (9 x 1 + 1 + 3) = 26, start
// 2 x (9 x 16 + 260) = 808. Mode 2 with priority levels up to 3 (P = 4) and
// the arbiter at priority 2: election 2 x (9 x 3 + 1 + 3) = 62, start
// 2 x (9 x 4 + 260) = 592.
void TestProjectBuild::raisedHighestAddressRetimesTheArbiters_data()
{
    QTest::addColumn<QByteArray>("network");
    QTest::addColumn<QByteArray>("arbiter");
    QTest::addColumn<QByteArray>("timed");

    QTest::newRow("mode 0") << QByteArray("col7=\"Optimization 0\" col6=\"0\"") << QByteArray("col17=\"0\"")
                            << QByteArray("col18=\"78 ms\" col19=\"1.3068 s\" col20=\"520\" col21=\"8712\"");
    QTest::newRow("mode 1") << QByteArray("col7=\"Optimization 1\" col6=\"0\"") << QByteArray("col17=\"0\"")
                            << QByteArray("col18=\"3.9 ms\" col19=\"121.2 ms\" col20=\"26\" col21=\"808\"");
    QTest::newRow("mode 2") << QByteArray("col7=\"Optimization 2\" col6=\"3\"") << QByteArray("col17=\"2\"")
                            << QByteArray("col18=\"9.3 ms\" col19=\"88.8 ms\" col20=\"62\" col21=\"592\"");
}

void TestProjectBuild::raisedHighestAddressRetimesTheArbiters()
{
    QFETCH(QByteArray, network);
    QFETCH(QByteArray, arbiter);
    QFETCH(QByteArray, timed);
    // The times an earlier version showed for a highest address of 0.
    const QByteArray stale = "col18=\"1.8 ms\" col19=\"82.8 ms\" col20=\"12\" col21=\"552\"";
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<tovren version=\"1.0\"><design><maindtitem col0=\"Network\" col2=\"0\" col3=\"FIP\" "
                               "col4=\"1 Mbits/s\" col5=\"0\" col10=\"0x1e\" col11=\"0x2d\" " +
                               network + ">\n" + "<maindtitem col0=\"Segment 1\" col2=\"1\" col12=\"1\">\n" +
                               station("col13=\"1\"", item("BA", 3, "col16=\"true\" " + arbiter + " " + stale)) +
                               item("T", 2, "col13=\"8\"") + "</maindtitem></maindtitem></design></tovren>\n";
    TovrenFile file(m_model);
    QVERIFY2(file.load(write(content)), qPrintable(file.errorString()));
    std::unique_ptr<MainDTModel> reopened;
    QByteArray first;
    saveReopenSave(reopened, &first);
    QVERIFY2(first.contains("col5=\"8\""), first.constData());
    QVERIFY2(first.contains(timed), first.constData());
}

// A file that leaves out the class words opens with them: drops follow the
// words, and the file saves with them.
void TestProjectBuild::itemsWithoutClassWordsTakeDrops()
{
    TovrenFile file(m_model);
    QVERIFY2(file.load(write(projectFile(station("col13=\"1\"")))), qPrintable(file.errorString()));
    const QModelIndex network = m_model->index(0, 0);
    const QModelIndex segment = m_model->index(0, 0, network);
    QCOMPARE(cell(segment, 1).data().toString(), QStringLiteral("Segment"));
    QVERIFY(dropItem(*m_model, "Segment", network));
    QVERIFY(dropItem(*m_model, "Variable", m_model->index(0, 0, segment)));
    QVERIFY(dropItem(*m_model, "Station", segment));
    QCOMPARE(m_model->rowCount(network), 2);
    QCOMPARE(m_model->rowCount(segment), 2);
    std::unique_ptr<MainDTModel> reopened;
    QByteArray saved;
    saveReopenSave(reopened, &saved);
    QVERIFY(saved.contains("col1=\"Network\""));
    QVERIFY(saved.contains("col1=\"Station\""));
}

QTEST_MAIN(TestProjectBuild)
#include "tst_projectbuild.moc"

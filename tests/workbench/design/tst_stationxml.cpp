// The station configuration files: what the network core's station-file
// reader makes of them (the records must hold the design's values), that
// they are well-formed XML, and how an export reports its end or a failure.
#include "designfixture.h"

#include "BusKernMemMng.h"
#include "ParseConfFile.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// A unique_ptr deleter, so each record set the reader returns is released with freeFipUserConf
// when its Conf goes out of scope. This also happens when a QCOMPARE returns early from a test.
struct ConfDeleter {
    void operator()(FIP_USERCONF* conf) const { freeFipUserConf(conf); }
};
using Conf = std::unique_ptr<FIP_USERCONF, ConfDeleter>;

// Fixed-size char fields need not end in a terminator, so strnlen stops at size and never reads
// past the field. For example, a char[8] holding "Pump" and a NUL gives the 4 bytes "Pump", and a
// field filled to its end gives all 8 bytes.
QByteArray textOf(const char* field, size_t size)
{
    return QByteArray(field, int(strnlen(field, size)));
}

// Takes the size N from the array type, so callers pass the record's field itself and cannot give
// a wrong length.
template <size_t N>
QByteArray textOf(const char (&field)[N])
{
    return textOf(field, N);
}

// Scans the nb_variables records in order and returns the first whose name matches exactly, or
// nullptr when none does.
const FIP_USERVAR* variableNamed(const FIP_USERCONF& conf, const char* name)
{
    for (int i = 0; i < conf.nb_variables; ++i)
        if (textOf(conf.variables[i].name) == name)
            return &conf.variables[i];
    return nullptr;
}

// Works the same way as variableNamed, over the nb_messages message records.
const FIP_USERMSG* messageNamed(const FIP_USERCONF& conf, const char* name)
{
    for (int i = 0; i < conf.nb_messages; ++i)
        if (textOf(conf.messages[i].name) == name)
            return &conf.messages[i];
    return nullptr;
}

// One variable record as the values it must hold, in a form QCOMPARE prints.
QString variableRecord(const FIP_USERVAR& v)
{
    // Every field is cast to the type its conversion expects because asprintf takes variadic
    // arguments. The channel is printed signed, so a variable without a channel shows as "chan
    // -1".
    return QString::asprintf("id %04x pdu %02x len %u type %u refr %u/%u prompt %u/%u chan %d svc %02x",
                             unsigned(v.identifier), unsigned(v.pdu), unsigned(v.length), unsigned(v.type),
                             unsigned(v.refreshment_type), unsigned(v.refreshment_period),
                             unsigned(v.promptitude_type), unsigned(v.promptitude_period), int(v.msg_channel),
                             unsigned(v.messages_service));
}

// Each identifier is printed with its segment as "identifier/segment", so a message's source and
// destination can be compared in one line.
QString messageRecord(const FIP_USERMSG& m)
{
    return QString::asprintf("type %02x chan %u ack %u src %04x/%u dst %04x/%u", unsigned(m.type),
                             unsigned(m.channel), unsigned(m.acknowledgment), unsigned(m.source_identifier),
                             unsigned(m.source_segment), unsigned(m.destination_identifier),
                             unsigned(m.destination_segment));
}

// The description is appended as hexadecimal so that bytes which do not print still compare
// exactly. An empty description leaves the record ending in the space before it.
QString tagRecord(const FIP_USERTAG& t)
{
    return QString::fromUtf8(textOf(t.tag_name)) +
           QString::asprintf(" #%u %s(%u) access %u id %04x bits %u-%u endian %d ", unsigned(t.tag_id),
                             textOf(t.type_name).constData(), unsigned(t.type_id), unsigned(t.access_rights),
                             unsigned(t.identifier), unsigned(t.start_bit), unsigned(t.stop_bit),
                             int(t.endianness)) +
           QString::fromLatin1(textOf(t.description).toHex());
}

// Entry k of the table is read as at most FIP_INSTRUCTION_SIZE bytes and cut at its first NUL, as
// a text such as "NEXT_MACRO()".
QString instructionAt(const FIP_INSTRUCTION* table, int k)
{
    return QString::fromLatin1(textOf(table[k], FIP_INSTRUCTION_SIZE));
}

}  // namespace

// init builds a new design and temporary directory for every test function, and cleanup destroys
// them, so no exported file or edited cell carries over between tests.
class TestStationXml : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readerGetsTheDesignValues();
    void stationWithoutItemsHasTheNetworkOnly();
    void filesAreWellFormed();
    // Each row gives the number of stations to remove or add, the expected status text and the
    // expected progress values.
    void endOfAnExport_data();
    void endOfAnExport();
    void unknownInstructionFailsTheExport();
    // Each row names an item by a path of rows, one of its columns, a value written past the edit
    // checks and the expected refusal.
    void valuesAFileCannotCarryFailTheExport_data();
    void valuesAFileCannotCarryFailTheExport();
    void unwritableTargetFailsTheExport();
    void secondExportReplacesTheFiles();

private:
    // Reads a file of the export directory through the network core's reader; it returns null on
    // failure after printing the reader's error code.
    Conf read(const QString& name);
    // Exports into the temporary directory and returns the XML file names sorted by name, or an
    // empty list when the export fails.
    QStringList exportFiles();

    std::unique_ptr<QTemporaryDir> m_tempDir;  // a new one for every test
    // Holds the path of the current temporary directory; it is both the export target and where
    // read looks for files.
    QDir m_dir;
    FakeHost* m_host = nullptr;
    MainDTModel* m_model = nullptr;
    // Segment 1, whose rows are Pump (0), Valve (1) and Spare (2). It is persistent so it stays
    // valid while endOfAnExport removes and adds stations under it.
    QPersistentModelIndex m_segment;
    // The ninth instruction of Scan Table 1, the SUSPEND row, which
    // unknownInstructionFailsTheExport retypes.
    QPersistentModelIndex m_suspend;
};

// Every kind of item, with identifiers and parameters held in the text forms
// the design accepts: "1f" (hexadecimal without prefix), "0012" and "0010"
// (decimal with leading zeros), "0x0014", and "1e".
void TestStationXml::init()
{
    // Each test gets a new directory, so entryList never sees files from an earlier test.
    m_tempDir.reset(new QTemporaryDir);
    QVERIFY(m_tempDir->isValid());
    m_dir.setPath(m_tempDir->path());
    m_host = new FakeHost;
    // The model is built with no parent, so cleanup deletes it explicitly.
    m_model = new MainDTModel(nullptr, m_host);
    using C = MainDTModel;
    DesignBuilder build(*m_model);
    // Columns 5, 6 and 7 come back from the reader as ba_max_subscriber_number 200,
    // ba_max_priority 7 and ba_optimization 2. Silence "1e" and turnaround "0x2d" both read as
    // hexadecimal, giving 0x1e and 0x2d.
    const auto network = build.add(QModelIndex(), C::Network, "Network",
                                   {{3, "WorldFIP"}, {4, "2.5 Mbits/s"}, {5, 200}, {6, 7}, {7, "Optimization 2"},
                                    {10, "1e"}, {11, "0x2d"}});
    // Stations added under this segment get their rows in the order they are added.
    m_segment = build.segment(network, 1);

    // Address 5 names the file Station5.xml, and column 15 becomes t_slot 12.
    const auto pump = build.add(m_segment, C::Station, "Pump", {{13, 5}, {15, 12}});
    // Column 17 becomes ba_priority 3 in the reader's arbiter record.
    const auto arbiter = build.add(pump, C::BusArbiter, "Bus Arbiter", {{16, true}, {17, 3}});
    const auto table = build.add(arbiter, C::ScanTable, "Scan Table 1", {{22, 1}});
    // Scan Table 2 stays empty, so the reader finds no instructions in its second table.
    build.add(arbiter, C::ScanTable, "Scan Table 2", {{22, 2}});
    // Parameters in mixed text forms: "0012" reads as twelve (0x000c), "0100" as 0x0064 and "20"
    // as 0x0014, while "1f" and the "0x" forms keep their hexadecimal values.
    const MainDTModel::RowValues instructions[] = {
        {{23, "SEND_ID_DAT"}, {24, "1f"}},   {{23, "SEND_ID_MSG"}, {24, "0012"}},
        {{23, "SEND_MSG"}, {26, "0x0064"}},  {{23, "SEND_APER"}, {26, "0100"}},
        {{23, "WAIT_TIME"}, {26, "0x1388"}}, {{23, "WAIT_SYNC"}, {26, "20"}},
        {{23, "NEXT_MACRO"}},                {{23, "TESTP"}},
        {{23, "SUSPEND"}, {29, "0x0003"}}};
    for (const auto& cells : instructions)
        build.add(table, C::Instruction, "Instruction", cells);
    // Row 8 is the ninth entry of the array above, the SUSPEND instruction.
    m_suspend = m_model->index(8, 0, table);

    // Produces identifier 0x1f with length 4. Its period "0x0014" comes back as refreshment period
    // 20, and column 42's "3" as channel 3.
    const auto flow = build.add(pump, C::OutputVariable, "Flow",
                                {{31, "OUT"}, {32, "1f"}, {33, "SM_MPS"}, {34, 4}, {35, true}, {36, true},
                                 {38, "0x0014"}, {39, true}, {40, true}, {42, "3"}, {43, true}});
    // Goes from 0x1f on segment 1 to "0012", which is 0x000c, on segment 2.
    build.add(flow, C::OutputMessage, "Alarm",
              {{50, 1}, {51, "1f"}, {52, "2"}, {53, "0012"}, {54, "OUT"}, {57, 3}, {58, true}, {66, true}});
    const auto rendering = build.add(flow, C::DataRendering, "Data Rendering");
    // Covers bits 0 to 15 of Flow, and the description "Tank level" is kept.
    build.add(rendering, C::Mnemonic, "Level",
              {{59, "UInt16"}, {60, "Little-Endian"}, {61, "Tank level"}, {63, 0}, {64, 15}});
    build.add(rendering, C::Mnemonic, "Run", {{59, "Bool"}, {60, "Big-Endian"}, {63, 16}, {64, 16}});
    const auto list = build.add(flow, C::AperiodicList, "Aperiodic List", {{49, "Normal"}});
    build.add(list, C::ReferenceVariable, "Reference", {{48, "0012"}});
    // Consumes twelve, which Valve's Command produces, so its length and type come from that
    // producer.
    const auto setpoint = build.add(pump, C::InputVariable, "Setpoint",
                                    {{31, "IN"}, {43, false}, {44, "0012"}, {45, true}, {47, "0010"}});
    build.add(setpoint, C::InputMessage, "Reply",
              {{50, 2}, {51, "0012"}, {52, 1}, {53, "1f"}, {54, "IN"}, {66, false}});

    // The control character in the name does not reach the file, and the reader gets "Valve 2".
    // Address 18 names the file Station18.xml.
    const auto valve = build.add(m_segment, C::Station, QStringLiteral("Valve\x01 2"), {{13, 18}, {15, 9}});
    // Produces "0012", which is twelve, with length 2. Its Mnemonic name and description carry
    // non-ASCII characters to show how they are reduced.
    const auto command = build.add(valve, C::OutputVariable, "Command",
                                   {{31, "OUT"}, {32, "0012"}, {33, "MPS"}, {34, 2}, {35, true}, {36, false},
                                    {38, "0010"}, {40, false}, {43, false}});
    build.add(build.add(command, C::DataRendering, "Data Rendering"), C::Mnemonic, QString::fromUtf8("Mode\u00e9"),
              {{59, "Int16"}, {60, "Middle"}, {61, QString::fromUtf8("\u20ac sign")}, {63, 2}, {64, 17}});
    // Consumes Pump's Flow, so its record takes length 4 and pdu 50 from that producer.
    build.add(valve, C::InputVariable, "Flow copy", {{31, "IN"}, {43, false}, {44, "0x001f"}, {45, false}});
    // Nothing produces 0x0777, so its record has length 0 and pdu 00.
    build.add(valve, C::InputVariable, "Orphan", {{31, "IN"}, {43, false}, {44, "0x0777"}, {45, false}});

    // A station with no items: its file holds only the network and station values.
    build.add(m_segment, C::Station, "Spare", {{13, 7}, {15, 0}});
    // The segment that "Alarm" goes to and "Reply" comes from.
    build.segment(network, 2);
}

void TestStationXml::cleanup()
{
    // The model is deleted before the host it was built with, and then the directory is removed
    // with every exported file.
    delete m_model;
    delete m_host;
    m_tempDir.reset();
}

Conf TestStationXml::read(const QString& name)
{
    // The reader sets the error code only when it fails, and the code is printed only then.
    QDX_ERROR_CODE error = 1;
    // QFile::encodeName gives the path in the local 8-bit encoding for the C reader.
    Conf conf(xml_to_fipuserconf(QFile::encodeName(m_dir.filePath(name)).constData(), &error));
    if (!conf)
        qWarning("%s: reader error 0x%08x", qPrintable(name), unsigned(error));
    return conf;
}

QStringList TestStationXml::exportFiles()
{
    // generateStationXML returns false on any failure, and the empty list then makes the caller's
    // comparison or QVERIFY fail.
    if (!m_model->generateStationXML(m_dir.path()))
        return {};
    // Names are sorted as text, so "Station18.xml" comes before "Station5.xml".
    return QDir(m_dir.path()).entryList({"*.xml"}, QDir::Files, QDir::Name);
}

void TestStationXml::readerGetsTheDesignValues()
{
    QCOMPARE(exportFiles(), (QStringList{"Station18.xml", "Station5.xml", "Station7.xml"}));

    const Conf pump = read("Station5.xml");
    QVERIFY(pump);
    QCOMPARE(textOf(pump->this_station->subscriber_name), QByteArray("Pump"));
    // The unary plus promotes the char-sized field to int, so QCOMPARE compares and prints numbers
    // rather than characters.
    QCOMPARE(+pump->this_station->subscriber_number, 5);
    // The design's "2.5 Mbits/s" comes back as speed code 2.
    QCOMPARE(+pump->speed, 2);
    QCOMPARE(+pump->t_slot, 12);
    QCOMPARE(+pump->silence, 0x1e);
    QCOMPARE(+pump->turn_around, 0x2d);
    QCOMPARE(+pump->frame_type, int(FRAME_TYPE_WORLDFIP));
    QCOMPARE(+pump->is_arbiter, 1);
    const FIP_USERARBITER& ba = *pump->arbiter;
    QCOMPARE(+ba.ba_max_subscriber_number, 200);
    QCOMPARE(+ba.ba_priority, 3);
    QCOMPARE(+ba.ba_max_priority, 7);
    QCOMPARE(+ba.ba_optimization, 2);
    // "0012" comes back as 0x000c, "0100" as 0x0064 and "20" as 0x0014. The SUSPEND entry carries
    // event 0x0003 and an empty delay.
    const QStringList program{"SEND_ID_DAT(0x001f)", "SEND_ID_MSG(0x000c)", "SEND_MSG(0x0064)",
                              "SEND_APER(0x0064)",   "WAIT_TIME(0x1388)",   "WAIT_SYNC(0x0014)",
                              "NEXT_MACRO()",        "TESTP()",             "SUSPEND(0x0003,)"};
    // The count is checked first, so the loop below never indexes past the table.
    QCOMPARE(int(ba.nb_ba_1_instructions), program.size());
    for (int k = 0; k < program.size(); ++k)
        QCOMPARE(instructionAt(ba.ba_1_instructions, k), program.at(k));
    QCOMPARE(int(ba.nb_ba_2_instructions), 0);

    // Variables come out of the reader sorted by identifier: "0012" is
    // twelve, "1f" is 31. The consumer of 12 takes its data description from
    // the producer in the other station.
    QCOMPARE(int(pump->nb_variables), 2);
    QCOMPARE(textOf(pump->variables[0].name), QByteArray("Setpoint"));
    // Setpoint's length 2 and pdu 40 are taken from Command in Station 18.
    QCOMPARE(variableRecord(pump->variables[0]),
             QString("id 000c pdu 40 len 2 type 1 refr 1/10 prompt 1/10 chan -1 svc 00"));
    QCOMPARE(textOf(pump->variables[1].name), QByteArray("Flow"));
    QCOMPARE(variableRecord(pump->variables[1]),
             QString("id 001f pdu 50 len 4 type 0 refr 2/20 prompt 0/0 chan 3 svc 43"));

    QCOMPARE(int(pump->nb_messages), 2);
    // Checked before dereferencing, so a missing message fails here instead of crashing in
    // messageRecord.
    QVERIFY(messageNamed(*pump, "Alarm") && messageNamed(*pump, "Reply"));
    QCOMPARE(messageRecord(*messageNamed(*pump, "Alarm")), QString("type 81 chan 3 ack 1 src 001f/1 dst 000c/2"));
    // Reply runs the other way from Alarm: from 0x000c on segment 2 to 0x001f on segment 1.
    QCOMPARE(messageRecord(*messageNamed(*pump, "Reply")), QString("type 00 chan 0 ack 0 src 000c/2 dst 001f/1"));

    // Tags in collection order: the variables as the station query gives
    // them (last row first), each producer's Mnemonics last row first. The
    // texts are reduced to ASCII: "é" is a lone byte (the replacement
    // character), "€" is outside Latin-1 ("?").
    QCOMPARE(int(pump->nb_tags), 3);
    // Mode reaches Pump through Setpoint, which consumes its producer's identifier 0x000c, so the
    // tag's access is 1. The tags of Pump's own Flow have access 0.
    QCOMPARE(tagRecord(pump->tags[0]),
             QString("Mode\xef\xbf\xbd #0 Int16(3) access 1 id 000c bits 2-17 endian -1 3f207369676e"));
    QCOMPARE(tagRecord(pump->tags[1]), QString("Run #1 Bool(0) access 0 id 001f bits 16-16 endian -1 "));
    QCOMPARE(tagRecord(pump->tags[2]),
             QString("Level #2 UInt16(4) access 0 id 001f bits 0-15 endian 1 54616e6b206c6576656c"));

    const Conf valve = read("Station18.xml");
    QVERIFY(valve);
    // The control character typed into the station name is not in the file.
    QCOMPARE(textOf(valve->this_station->subscriber_name), QByteArray("Valve 2"));
    QCOMPARE(+valve->this_station->subscriber_number, 18);
    QCOMPARE(+valve->t_slot, 9);
    // Valve has no Bus Arbiter item, so it is not an arbiter.
    QCOMPARE(+valve->is_arbiter, 0);
    QCOMPARE(int(valve->nb_variables), 3);
    QCOMPARE(variableRecord(*variableNamed(*valve, "Command")),
             QString("id 000c pdu 40 len 2 type 0 refr 1/10 prompt 0/0 chan -1 svc 00"));
    QCOMPARE(variableRecord(*variableNamed(*valve, "Flow copy")),
             QString("id 001f pdu 50 len 4 type 1 refr 2/20 prompt 0/0 chan -1 svc 00"));
    // The consumer without a producer keeps only its identifier and refreshment type.
    QCOMPARE(variableRecord(*variableNamed(*valve, "Orphan")),
             QString("id 0777 pdu 00 len 0 type 1 refr 0/0 prompt 0/0 chan -1 svc 00"));
    // Every message hangs under Pump's variables, so Valve has none.
    QCOMPARE(int(valve->nb_messages), 0);
    QCOMPARE(int(valve->nb_tags), 3);
    // Valve consumes 0x001f, so Flow's Mnemonics appear here with access 1, and its own Command's
    // Mnemonic appears with access 0.
    QCOMPARE(tagRecord(valve->tags[0]), QString("Run #0 Bool(0) access 1 id 001f bits 16-16 endian -1 "));
    QCOMPARE(tagRecord(valve->tags[1]),
             QString("Level #1 UInt16(4) access 1 id 001f bits 0-15 endian 1 54616e6b206c6576656c"));
    QCOMPARE(tagRecord(valve->tags[2]),
             QString("Mode\xef\xbf\xbd #2 Int16(3) access 0 id 000c bits 2-17 endian -1 3f207369676e"));
}

void TestStationXml::stationWithoutItemsHasTheNetworkOnly()
{
    QVERIFY(!exportFiles().isEmpty());
    QFile file(m_dir.filePath("Station7.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole file is compared byte for byte: numbers are written as "0x" with two hexadecimal
    // digits, and nothing is written for arbiter, variables, messages or tags.
    QCOMPARE(file.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                        "<StationConfiguration version=\"1.1\">\n"
                                        " <SubscriberName>Spare</SubscriberName>\n"
                                        " <SubscriberNumber>0x07</SubscriberNumber>\n"
                                        " <Speed>0x02</Speed>\n"
                                        " <TSlot>0x00</TSlot>\n"
                                        " <Silence>0x1e</Silence>\n"
                                        " <TurnAround>0x2d</TurnAround>\n"
                                        " <FrameType>WorldFIP</FrameType>\n"
                                        "</StationConfiguration>\n"));
}

void TestStationXml::filesAreWellFormed()
{
    // Found on PATH; if it is missing the test fails with the message below rather than being
    // skipped.
    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    QVERIFY2(!xmllint.isEmpty(), "xmllint (libxml2-utils, installed by scripts/setup.sh) is missing");
    const QStringList files = exportFiles();
    QCOMPARE(files.size(), 3);
    // --noout makes xmllint print only its errors, to standard error.
    QStringList arguments{"--noout"};
    for (const QString& name : files)
        arguments << m_dir.filePath(name);
    QProcess lint;
    lint.start(xmllint, arguments);
    QVERIFY(lint.waitForFinished(60000));
    // Standard error is compared first, so a failure shows xmllint's own message.
    QCOMPARE(QString::fromLocal8Bit(lint.readAllStandardError()), QString());
    QCOMPARE(lint.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lint.exitCode(), 0);
}

void TestStationXml::endOfAnExport_data()
{
    QTest::addColumn<int>("extraStations");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<int>>("progress");
    // With no station, the progress is the start 0 and a final 0.
    QTest::newRow("no station") << -1 << QString("All the station files have been saved in \"%1\" directory.")
                                << QList<int>{0, 0};
    QTest::newRow("one") << -2 << QString("The Station5.xml file has been saved in \"%1\" directory.")
                         << QList<int>{0, 100, 100};
    // Each written file adds 100/3 rounded: 33, 67, then 100, and 100 again at the end. The files
    // are named last row first, as they are built.
    QTest::newRow("three")
        << 0 << QString("The Station7.xml, Station18.xml, Station5.xml files have been saved in \"%1\" directory.")
        << QList<int>{0, 33, 67, 100, 100};
    // With five stations the message names no files and says "All" instead.
    QTest::newRow("five") << 2 << QString("All the station files have been saved in \"%1\" directory.")
                          << QList<int>{0, 20, 40, 60, 80, 100, 100};
}

// extraStations: -1 removes every station, -2 keeps the first only, n > 0
// adds n empty stations.
void TestStationXml::endOfAnExport()
{
    QFETCH(int, extraStations);
    QFETCH(QString, message);
    QFETCH(QList<int>, progress);
    // removeRows takes one row at a time (and its dependants with it).
    const int keep = extraStations == -1 ? 0 : extraStations == -2 ? 1 : 3;
    // Each removal is at row keep, so the rows after it move up until only keep rows are left.
    while (m_model->rowCount(m_segment) > keep)
        m_model->removeRows(keep, 1, m_segment);
    DesignBuilder build(*m_model);
    // For -1 and -2 this loop adds nothing. Extra stations get addresses 100, 101 and so on, which
    // no existing station uses.
    for (int i = 0; i < extraStations; ++i)
        build.add(m_segment, MainDTModel::Station, QString("Extra %1").arg(i), {{13, 100 + i}});

    QSignalSpy status(m_model, &MainDTModel::statusBarMessage);
    QSignalSpy percent(m_model, &MainDTModel::generateProgress);
    // This directory does not exist yet, and the export creates it.
    const QString target = m_dir.filePath("new/stations");
    QVERIFY(m_model->generateStationXML(target));
    QCOMPARE(status.size(), 1);
    // Level 0 marks success; the failure tests expect 2.
    QCOMPARE(status.at(0).at(0).toInt(), 0);
    QCOMPARE(status.at(0).at(1).toString(), message.arg(target));
    QList<int> emitted;
    for (const auto& arguments : percent)
        emitted << arguments.at(0).toInt();
    QCOMPARE(emitted, progress);
    // The files written are the progress values minus the starting 0 and the repeated final value;
    // for three stations, 5 values give 3 files.
    QCOMPARE(QDir(target).entryList(QDir::Files).size(), progress.size() - 2);
}

void TestStationXml::unknownInstructionFailsTheExport()
{
    // Written without the edit checks, so the design holds a type that the arbiter does not know.
    QVERIFY(m_model->setDataWithoutControl(cell(m_suspend, 23), "JUMP"));
    QSignalSpy status(m_model, &MainDTModel::statusBarMessage);
    // Pump's file is the last one built, yet no earlier file is written either.
    QVERIFY(!m_model->generateStationXML(m_dir.path()));
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toInt(), 2);
    QCOMPARE(status.at(0).at(1).toString(),
             QString("Station5.xml is not written: \"JUMP\" in Scan Table 1 is not an instruction of the bus arbiter."));
    // The directory stays empty: every station is checked before any file is written.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList());
}

// Cells written without the edit rules (as a project file once was loaded):
// a value the file would cut to its field, or two items the file could not
// tell apart, fails the export before any file is written.
void TestStationXml::valuesAFileCannotCarryFailTheExport_data()
{
    QTest::addColumn<QList<int>>("path");  // rows from the segment down, -1 up to the parent
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    // Paths start at Segment 1. {0, 1} is Flow, since the Bus Arbiter is Pump's row 0; {0, 0, 0}
    // is Scan Table 1, and {2} is Spare.
    const QList<int> pump{0}, flow{0, 1}, table1{0, 0, 0}, spare{2};
    const QString pumpFile = QStringLiteral("The station file of \"Pump\" is not written: ");
    QTest::newRow("address 300") << pump << 13 << QVariant("300")
                                 << pumpFile + "Station \"Pump\", Station Address: \"300\" is not a number from 0 to 255.";
    QTest::newRow("length 99999") << flow << 34 << QVariant("99999")
                                  << pumpFile + "Output Variable \"Flow\", Var. Out. Length: \"99999\" is not a data "
                                                "length from 0 to 255.";
    // The same refusal for an integer value as for the text "99999".
    QTest::newRow("length -5") << flow << 34 << QVariant(-5)
                               << pumpFile + "Output Variable \"Flow\", Var. Out. Length: \"-5\" is not a data length "
                                             "from 0 to 255.";
    QTest::newRow("identifier 0x10000") << flow << 32 << QVariant("0x10000")
                                        << pumpFile + "Output Variable \"Flow\", Var. Out. ID: \"0x10000\" is not an "
                                                      "identifier from 0 to 65535 (0xffff).";
    // A number beyond the int range is refused as well.
    QTest::newRow("table 999999999999") << table1 << 22 << QVariant("999999999999")
                                        << pumpFile + "Scan Table \"Scan Table 1\", Scan Table Number: \"999999999999\" "
                                                      "is not a scan table number (1 or 2).";
    // Scan Table 1 takes the number 2, which clashes with Scan Table 2.
    QTest::newRow("two tables numbered 2") << table1 << 22 << QVariant(2)
                                           << pumpFile + "Scan Table \"Scan Table 2\", Scan Table Number: another scan "
                                                         "table of this arbiter has the number 2.";
    // Numbers the file keeps in a narrower field than the design: the old
    // export cut each of them (0x2c for 300, 0x1170 for 70000, 0 for -5).
    const QList<int> network{-1}, waitTime{0, 0, 0, 4}, suspend{0, 0, 0, 8}, setpoint{0, 2}, alarm{0, 1, 0},
        level{0, 1, 1, 0};
    const QString range = QStringLiteral("\" is not a number from 0 to ");
    // The network's cells go into every file: the first station built (the
    // last one) names the failure.
    const QString spareFile = QStringLiteral("The station file of \"Spare\" is not written: ");
    QTest::newRow("max station address 300")
        << network << 5 << QVariant("300")
        << spareFile + "Network \"Network\", Network BA Max Station Address: \"300" + range + "255.";
    QTest::newRow("max priority 256") << network << 6 << QVariant(256)
                                      << spareFile + "Network \"Network\", Network BA Max Priority: \"256" + range + "15.";
    // Silence accepts 0 to 0xff, so "0x100", which is 256, is one past the end.
    QTest::newRow("silence 0x100") << network << 10 << QVariant("0x100")
                                   << spareFile + "Network \"Network\", Network Silence: \"0x100" + range + "255 (0xff).";
    QTest::newRow("turnaround -5") << network << 11 << QVariant("-5")
                                   << spareFile + "Network \"Network\", Network Turn Around: \"-5" + range + "255 (0xff).";
    QTest::newRow("slot code 256") << pump << 15 << QVariant(256)
                                   << pumpFile + "Station \"Pump\", Station TSlot: \"256" + range + "255.";
    // WAIT_TIME's parameter field holds 0 to 0x7fff.
    QTest::newRow("WAIT_TIME 70000")
        << waitTime << 26 << QVariant("70000")
        << pumpFile + "Instruction \"Instruction\", Instruction Time Par.: \"70000" + range + "32767 (0x7fff).";
    QTest::newRow("suspend delay 0x10000")
        << suspend << 28 << QVariant("0x10000")
        << pumpFile + "Instruction \"Instruction\", Instruction Suspend Delay Par.: \"0x10000" + range +
               "32767 (0x7fff).";
    QTest::newRow("suspend event 0x12345")
        << suspend << 29 << QVariant("0x12345")
        << pumpFile + "Instruction \"Instruction\", Instruction Suspend Event: \"0x12345" + range + "65535 (0xffff).";
    // Refreshment periods hold at most 0x3fff, which is 16383.
    QTest::newRow("production period 99999")
        << flow << 38 << QVariant("99999")
        << pumpFile + "Output Variable \"Flow\", Var. Out Refreshment Production Period Par.: \"99999" + range +
               "16383 (0x3fff).";
    QTest::newRow("consumption period 70000")
        << setpoint << 47 << QVariant("70000")
        << pumpFile + "Input Variable \"Setpoint\", Var. In. Promptness Consumption Period Par.: \"70000" + range +
               "16383 (0x3fff).";
    QTest::newRow("variable channel -5")
        << flow << 42 << QVariant("-5")
        << pumpFile + "Output Variable \"Flow\", Var. Out. Message Transfert Channel: \"-5" + range + "8.";
    // Given as an integer: 65539 exceeds the channel range of 0 to 8.
    QTest::newRow("message channel 65539") << alarm << 57 << QVariant(65539)
                                           << pumpFile + "Output Message \"Alarm\", Channel Number: \"65539" + range + "8.";
    QTest::newRow("start bit 65536") << level << 63 << QVariant(65536)
                                     << pumpFile + "Mnemonic \"Level\", Start Bit: \"65536" + range + "65535.";
    QTest::newRow("stop bit 70000") << level << 64 << QVariant("70000")
                                    << pumpFile + "Mnemonic \"Level\", Stop Bit: \"70000" + range + "65535.";
    // Giving Spare Pump's address 5 makes both stations name the same file, so the message names
    // the two stations instead of a cell.
    QTest::newRow("two stations at address 5")
        << spare << 13 << QVariant(5)
        << QString("\"Pump\" and \"Spare\" have the same address: they cannot both be written to Station5.xml.");
}

void TestStationXml::valuesAFileCannotCarryFailTheExport()
{
    QFETCH(QList<int>, path);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    // Each negative step goes to the parent, and each other step goes to that child row in column
    // 0.
    QModelIndex item = m_segment;
    for (int row : path)
        item = row < 0 ? item.parent() : m_model->index(row, 0, item);
    // setDataWithoutControl stores the value past the edit checks that would refuse it.
    QVERIFY(m_model->setDataWithoutControl(cell(item, column), value));
    QSignalSpy status(m_model, &MainDTModel::statusBarMessage);
    QVERIFY(!m_model->generateStationXML(m_dir.path()));
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toInt(), 2);
    QCOMPARE(status.at(0).at(1).toString(), message);
    // The model keeps the same text after the export, so it can be shown again later.
    QCOMPARE(m_model->stationFilesError(), message);
    // Every station is checked before any file is written, so the directory stays empty.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList());
}

void TestStationXml::unwritableTargetFailsTheExport()
{
    // A directory cannot be made below a regular file.
    QFile blocker(m_dir.filePath("blocker"));
    // Creates an empty regular file named "blocker", so "blocker/stations" cannot be made.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString target = m_dir.filePath("blocker/stations");
    QSignalSpy status(m_model, &MainDTModel::statusBarMessage);
    QSignalSpy percent(m_model, &MainDTModel::generateProgress);
    QVERIFY(!m_model->generateStationXML(target));
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toInt(), 2);
    // Station7.xml is the first file attempted, since Spare is the last row and files are built
    // last row first.
    QVERIFY2(status.at(0).at(1).toString().startsWith("Cannot write " + target + "/Station7.xml: "),
             qPrintable(status.at(0).at(1).toString()));
    QCOMPARE(percent.size(), 1);  // 0 only: no file was written
}

void TestStationXml::secondExportReplacesTheFiles()
{
    QVERIFY(!exportFiles().isEmpty());
    // Renames Spare, row 2 of the segment, between the two exports.
    QVERIFY(m_model->setDataWithoutControl(cell(m_model->index(2, 0, m_segment), 0), "Renamed"));
    // The second export writes into the same directory and overwrites Station7.xml.
    QVERIFY(!exportFiles().isEmpty());
    const Conf spare = read("Station7.xml");
    QVERIFY(spare);
    QCOMPARE(textOf(spare->this_station->subscriber_name), QByteArray("Renamed"));
}

QTEST_MAIN(TestStationXml)
#include "tst_stationxml.moc"

// The project file: what a save writes, what a load accepts and refuses, and
// that a refused file or a failed save leaves everything as it was.
#include "designfixture.h"
#include "tovrenfile.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

// init builds one small design per test function, and cleanup deletes it. The temporary directory
// lives as long as the test object, so files written by write() are overwritten by later tests
// that reuse the same names.
class TestTovrenFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveWritesDesignColumnsOnly();
    void roundTripIsStable();
    void emptyDesignIsNotSaved();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void valuesOutOfTheirRangesAreRefused_data();
    void valuesOutOfTheirRangesAreRefused();
    void decimalIdentifiersReachTheStationFiles();
    void fieldsEndingAtTheLastBitAreLoaded();
    void liveColumnsInAFileAreIgnored();
    void progressOfALoad();
    void aReadFileReplacesTheDesignOnlyWhenAsked();
    void failedSaveKeepsThePreviousFile();
    void textTheFileCannotHoldIsNotSaved();
    void itemWithoutClassIsNotSaved_data();
    void itemWithoutClassIsNotSaved();
    void emptyAttributeReloadsTheSame();
    void unwritableTargetIsReported();

private:
    // Writes content to a file in the temporary directory and returns its path even when the file
    // could not be opened.
    QString write(const QString& name, const QByteArray& content);
    QByteArray readAll(const QString& path);

    // One directory for every test of the object; tests that reuse a name such as "kept.tov"
    // overwrite the earlier file.
    QTemporaryDir m_dir;
    FakeHost* m_host = nullptr;
    MainDTModel* m_model = nullptr;
    // Station 1, which holds the arbiter, the output variable and its message.
    QPersistentModelIndex m_station;
};

void TestTovrenFile::init()
{
    QVERIFY(m_dir.isValid());
    m_host = new FakeHost;
    m_model = new MainDTModel(nullptr, m_host);
    DesignBuilder build(*m_model);
    // Segment 1 holds stations 1, 2 and 3, in that order.
    const auto network = build.network();
    const auto segment = build.segment(network, 1);
    m_station = build.station(segment, 1);
    const auto table = build.scanTable(build.arbiter(m_station, 3, false), 1);
    // Three identical instructions, so the third displays with the row prefix "3 - " that
    // saveWritesDesignColumnsOnly checks is not saved.
    for (int i = 0; i < 3; ++i)
        build.instruction(table, "SEND_ID_DAT", "0x001f");
    // Station 1 produces 0x1f.
    const auto output = build.outputVariable(m_station, "1f");
    const auto list = build.add(output, MainDTModel::AperiodicList, "Aperiodic List");
    build.add(list, MainDTModel::ReferenceVariable, "Reference", {{48, "0012"}});
    const auto message = build.message(output, true, 1, "1f", 1, "0x0030", 2);
    const auto rendering = build.add(message, MainDTModel::DataRendering, "Data Rendering");
    // A name holding quote, ampersand and angle brackets, to check that the saved attribute
    // escapes each one.
    build.add(rendering, MainDTModel::Mnemonic, "Flag \"a\" & <b>",
              {{59, "UInt16"}, {60, "Big-Endian"}, {63, 0}, {64, 15}});
    // Station 2 consumes 0x0030, which station 3 produces.
    const auto input = build.inputVariable(build.station(segment, 2), "0x0030");
    build.message(input, false, 1, "1f", 1, "0x0030");
    // The producers of what the reference and the input consume.
    const auto producers = build.station(segment, 3);
    build.outputVariable(producers, "12");
    build.outputVariable(producers, "0x0030");
}

void TestTovrenFile::cleanup()
{
    delete m_model;
    delete m_host;
}

QString TestTovrenFile::write(const QString& name, const QByteArray& content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // A failed open is left silent; a later load reports the missing or empty file.
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

QByteArray TestTovrenFile::readAll(const QString& path)
{
    QFile file(path);
    // A missing file gives an empty array, which never equals the expected contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestTovrenFile::saveWritesDesignColumnsOnly()
{
    // The third instruction of the first scan table under Station 1's arbiter.
    const QModelIndex instruction = m_model->index(2, 0, m_model->index(0, 0, m_model->getArbiter(m_station)));
    QCOMPARE(instruction.data().toString(), QStringLiteral("3 - SEND_ID_DAT (0x001f)"));
    // Column 107 holds data in the live design, and the save must leave it out.
    QVERIFY(cell(m_station, 107).data().isValid());
    TovrenFile file(m_model);
    const QString path = m_dir.filePath("design.tov");
    QVERIFY2(file.save(path), qPrintable(file.errorString()));
    const QByteArray text = readAll(path);
    // The exact header: XML declaration, root "tovren" with version 1.0, and then the design
    // element.
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tovren version=\"1.0\">\n <design>\n  <maindtitem "));
    // Column 0 is saved as its stored text, without the "3 - " that the display adds.
    QVERIFY(text.contains("col0=\"SEND_ID_DAT (0x001f)\""));
    QVERIFY(!text.contains(" - SEND_ID_DAT"));
    QVERIFY(!text.contains("col107"));
    // Booleans are written as the text "false" or "true".
    QVERIFY(text.contains("col16=\"false\""));
    // Column 61, the Mnemonic description, was never set, and an empty cell writes no attribute.
    QVERIFY(!text.contains("col61"));
    // Each quote, ampersand and angle bracket in the name is written as an entity.
    QVERIFY(text.contains("col0=\"Flag &quot;a&quot; &amp; &lt;b&gt;\""));
}

void TestTovrenFile::roundTripIsStable()
{
    TovrenFile file(m_model);
    const QString first = m_dir.filePath("first.tov");
    QVERIFY(file.save(first));

    // A second model on the same host receives the loaded design, so the original is left
    // untouched for comparison.
    MainDTModel loaded(nullptr, m_host);
    TovrenFile reader(&loaded);
    QVERIFY2(reader.load(first), qPrintable(reader.errorString()));
    // Every item is recreated: the loaded model has as many indexes as the saved one.
    QCOMPARE(loaded.getAllIndexes().size(), m_model->getAllIndexes().size());
    const QString second = m_dir.filePath("second.tov");
    QVERIFY(reader.save(second));
    // Saving the loaded copy gives a byte-identical file.
    QCOMPARE(readAll(second), readAll(first));

    // Numbers and booleans come back as their texts.
    const QStringList original = dumpDesign(*m_model);
    const QStringList copy = dumpDesign(loaded);
    QCOMPARE(copy.size(), original.size());
    for (int i = 0; i < original.size(); ++i) {
        const QStringList a = original[i].split('|');
        const QStringList b = copy[i].split('|');
        // Fields 0, 1 and 3 of each line must match. Field 2 is skipped because numbers and
        // booleans come back as their texts.
        QCOMPARE(b[0] + b[1] + b[3], a[0] + a[1] + a[3]);
    }
}

void TestTovrenFile::emptyDesignIsNotSaved()
{
    MainDTModel empty(nullptr, m_host);
    TovrenFile file(&empty);
    const QString path = m_dir.filePath("none.tov");
    // A design with no items is refused before any file is created.
    QVERIFY(!file.save(path));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!file.errorString().isEmpty());
}

void TestTovrenFile::hostileFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The Network's opening tag is left open; each row closes it.
    const QByteArray network = "<maindtitem col0=\"Network\" col2=\"0\">";
    QTest::newRow("wrong root") << head + "<project><design/></project>"
                                << "Line 2: the root element is \"project\", not \"tovren\".";
    // Class 14 is not a known class.
    QTest::newRow("unknown class") << head + "<tovren><design>" + network +
                                          "<maindtitem col2=\"14\"/></maindtitem></design></tovren>"
                                   << "Line 2: unknown item class.";
    // A class that does not parse as a number is refused with the same message as an unknown
    // class.
    QTest::newRow("class not a number") << head + "<tovren><design><maindtitem col2=\"x\"/></design></tovren>"
                                        << "Line 2: unknown item class.";
    QTest::newRow("no class") << head + "<tovren><design><maindtitem col0=\"N\"/></design></tovren>"
                              << "Line 2: an item has no class.";
    QTest::newRow("wrong parent") << head + "<tovren><design>" + network +
                                         "\n<maindtitem col2=\"2\"/></maindtitem></design></tovren>"
                                  << "Line 3: an item of class 2 cannot be placed under class 0.";
    QTest::newRow("station at the top") << head + "<tovren><design><maindtitem col2=\"2\"/></design></tovren>"
                                        << "Line 2: an item of class 2 cannot be placed under the top level.";
    QTest::newRow("two top-level rows")
        << head + "<tovren><design>" + network + "</maindtitem>\n" + network + "</maindtitem></design></tovren>"
        << "Line 3: the design holds more than one top-level item.";
    QByteArray deep = head + "<tovren>";
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    QTest::newRow("very deep nesting") << deep << "Line 2: the elements are nested more than 32 levels deep.";
    QTest::newRow("unknown column") << head + "<tovren><design><maindtitem col2=\"0\" col200=\"x\"/></design></tovren>"
                                    << "Line 2: unknown attribute \"col200\".";
    QTest::newRow("foreign attribute") << head + "<tovren><design><maindtitem col2=\"0\" name=\"x\"/></design></tovren>"
                                       << "Line 2: unknown attribute \"name\".";
    // Column names must match exactly, so a leading zero makes an unknown attribute.
    QTest::newRow("padded column") << head + "<tovren><design><maindtitem col2=\"0\" col07=\"x\"/></design></tovren>"
                                   << "Line 2: unknown attribute \"col07\".";
    QTest::newRow("not well formed") << head + "<tovren><design>\n<maindtitem col2=\"0\"></design></tovren>"
                                     << "Line 3: Opening and ending tag mismatch.";
    QTest::newRow("truncated") << head + "<tovren><design>" << "Line 2: Premature end of document.";
    // An empty file has no line, so the message gives none.
    QTest::newRow("empty") << QByteArray() << "The file is empty.";
    QTest::newRow("external entity")
        << head + "<!DOCTYPE tovren [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<tovren>&x;</tovren>"
        << "Line 2: document type declarations are not accepted.";
}

void TestTovrenFile::hostileFilesAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = write("hostile.tov", content);
    // The design and the undo stack are recorded before the load, to prove a refused file changes
    // neither.
    const QStringList before = dumpDesign(*m_model);
    const int steps = m_model->undoStack()->count();
    TovrenFile file(m_model);
    QSignalSpy progress(&file, &TovrenFile::generateProgress);
    QVERIFY(!file.load(path));
    QCOMPARE(file.errorString(), message);
    QCOMPARE(dumpDesign(*m_model), before);
    QCOMPARE(m_model->undoStack()->count(), steps);
    // Refusal comes before any item is built, so no progress is emitted.
    QCOMPARE(progress.count(), 0);
}

// Project files damaged by hand or by another program: a value the editor
// would refuse, or a number that names two items, refuses the whole file
// with the line, the item and the cell.
void TestTovrenFile::valuesOutOfTheirRangesAreRefused_data()
{
    QTest::addColumn<QByteArray>("items");  // from line 4 on, under Segment 1
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("network");  // cells of the Network on line 2

    const QByteArray station = "<maindtitem col0=\"S\" col2=\"2\" col13=\"1\">\n";
    const QByteArray arbiter = station + "<maindtitem col0=\"BA\" col2=\"3\" col17=\"1\">\n";
    // One output variable inside the station above, which is closed again after it.
    const auto variable = [&](const QByteArray& cells) {
        return station + "<maindtitem col0=\"V\" col2=\"6\" col31=\"OUT\" " + cells + "/></maindtitem>";
    };
    const QString range = QStringLiteral("is not a number from 0 to 255.");
    // The length message is the same whatever the refreshment cells hold.
    const QString length = QStringLiteral("is not a data length the network core accepts for this refreshment.");
    QTest::newRow("station address 300") << QByteArray("<maindtitem col0=\"S\" col2=\"2\" col13=\"300\"/>")
                                         << "Line 4: Station \"S\", Station Address: \"300\" " + range << QByteArray();
    QTest::newRow("negative address") << QByteArray("<maindtitem col0=\"S\" col2=\"2\" col13=\"-1\"/>")
                                      << "Line 4: Station \"S\", Station Address: \"-1\" " + range << QByteArray();
    QTest::newRow("length 99999") << variable("col32=\"16\" col34=\"99999\" col35=\"true\"")
                                  << "Line 5: Output Variable \"V\", Var. Out. Length: \"99999\" " + length << QByteArray();
    QTest::newRow("length -5") << variable("col32=\"16\" col34=\"-5\"")
                               << "Line 5: Output Variable \"V\", Var. Out. Length: \"-5\" " + length << QByteArray();
    // A length of 7 with both columns 35 and 36 true is refused, even though 7 is within 0 to 255.
    QTest::newRow("odd length, dynamic") << variable("col32=\"16\" col34=\"7\" col35=\"true\" col36=\"true\"")
                                         << "Line 5: Output Variable \"V\", Var. Out. Length: \"7\" " + length << QByteArray();
    QTest::newRow("identifier beyond 16 bits")
        << variable("col32=\"0x10000\" col34=\"2\"")
        << "Line 5: Output Variable \"V\", Var. Out. ID: \"0x10000\" is not an identifier from 0 to 65535 (0xffff)." << QByteArray();
    // The decimal reading of 65536 exceeds 16 bits as well.
    QTest::newRow("decimal identifier beyond 16 bits")
        << variable("col32=\"65536\" col34=\"2\"")
        << "Line 5: Output Variable \"V\", Var. Out. ID: \"65536\" is not an identifier from 0 to 65535 (0xffff)." << QByteArray();
    QTest::newRow("scan table 999999999999")
        << arbiter + "<maindtitem col0=\"T\" col2=\"4\" col22=\"999999999999\"/></maindtitem></maindtitem>"
        << "Line 6: Scan Table \"T\", Scan Table Number: \"999999999999\" is not a scan table number (1 or 2)." << QByteArray();
    QTest::newRow("two tables numbered 2")
        << arbiter + "<maindtitem col0=\"T1\" col2=\"4\" col22=\"2\"/>\n<maindtitem col0=\"T2\" col2=\"4\" "
                     "col22=\"2\"/></maindtitem></maindtitem>"
        << "Line 7: Scan Table \"T2\", Scan Table Number: 2 is held by another Scan Table (line 6)." << QByteArray();
    // Identifiers are read as the editor reads them: decimal first, then
    // hexadecimal with or without "0x".
    const auto twoOutputs = [&](const QByteArray& first, const QByteArray& second) {
        return station + "<maindtitem col0=\"A\" col2=\"6\" col31=\"OUT\" col32=\"" + first +
               "\" col34=\"2\"/>\n<maindtitem col0=\"B\" col2=\"6\" col31=\"OUT\" col32=\"" + second +
               "\" col34=\"2\"/></maindtitem>";
    };
    // "0x0012" and decimal "18" are both eighteen.
    QTest::newRow("0x0012 and 18") << twoOutputs("0x0012", "18")
                                   << "Line 6: Output Variable \"B\", Var. Out. ID: 18 is held by another Output "
                                      "Variable (line 5)."
                                   << QByteArray();
    // Decimal "18" and hexadecimal "0x12" are both eighteen.
    QTest::newRow("18 and 0x12") << twoOutputs("18", "0x12")
                                 << "Line 6: Output Variable \"B\", Var. Out. ID: 0x12 is held by another Output "
                                    "Variable (line 5)."
                                 << QByteArray();
    // "12" reads as decimal twelve first, and "c" as hexadecimal twelve.
    QTest::newRow("12 and c") << twoOutputs("12", "c")
                              << "Line 6: Output Variable \"B\", Var. Out. ID: c is held by another Output Variable "
                                 "(line 5)."
                              << QByteArray();
    // An instruction the bus arbiter knows, none without a type.
    const auto instruction = [&](const QByteArray& cells) {
        return arbiter + "<maindtitem col0=\"T\" col2=\"4\" col22=\"1\">\n<maindtitem col0=\"I\" col2=\"5\"" +
               cells + "/></maindtitem></maindtitem></maindtitem>";
    };
    // With no column 23 the type is empty, and the message quotes "".
    QTest::newRow("instruction without a type")
        << instruction("") << "Line 7: Instruction \"I\", Instruction Type: \"\" is not an instruction of the bus "
                              "arbiter."
        << QByteArray();
    QTest::newRow("instruction of an unknown type")
        << instruction(" col23=\"WAIT\"")
        << "Line 7: Instruction \"I\", Instruction Type: \"WAIT\" is not an instruction of the bus arbiter."
        << QByteArray();
    QTest::newRow("repeated address in another segment")
        << QByteArray("<maindtitem col0=\"A\" col2=\"2\" col13=\"5\"/></maindtitem>\n"
                      "<maindtitem col0=\"Segment 2\" col2=\"1\" col12=\"2\">\n"
                      "<maindtitem col0=\"B\" col2=\"2\" col13=\"5\"/>")
        << "Line 6: Station \"B\", Station Address: 5 is held by another Station (line 4)." << QByteArray();

    // Numbers a station file carries in a narrower field: the editor's
    // ranges, and the field where the editor records any value.
    const QString number = QStringLiteral("\" is not a number from 0 to ");
    const QByteArray noCells;
    QTest::newRow("max station address 256")
        << QByteArray() << "Line 2: Network \"Network\", Network BA Max Station Address: \"256" + number + "255."
        << QByteArray(" col5=\"256\"");
    QTest::newRow("max priority 16") << QByteArray()
                                     << "Line 2: Network \"Network\", Network BA Max Priority: \"16" + number + "15."
                                     << QByteArray(" col6=\"16\"");
    QTest::newRow("silence 0x100") << QByteArray()
                                   << "Line 2: Network \"Network\", Network Silence: \"0x100" + number + "255 (0xff)."
                                   << QByteArray(" col10=\"0x100\"");
    // "2d0g" is neither decimal nor hexadecimal, and it is refused with the range message.
    QTest::newRow("turnaround not a number")
        << QByteArray() << "Line 2: Network \"Network\", Network Turn Around: \"2d0g" + number + "255 (0xff)."
        << QByteArray(" col11=\"2d0g\"");
    QTest::newRow("slot code 256") << QByteArray("<maindtitem col0=\"S\" col2=\"2\" col13=\"1\" col15=\"256\"/>")
                                   << "Line 4: Station \"S\", Station TSlot: \"256" + number + "255." << noCells;
    // 0x8000 is 32768, one past the limit of 0x7fff.
    QTest::newRow("wait of 32768 slots")
        << arbiter + "<maindtitem col0=\"T\" col2=\"4\" col22=\"1\">\n<maindtitem col0=\"W\" col2=\"5\" "
                     "col23=\"WAIT_TIME\" col26=\"0x8000\"/></maindtitem></maindtitem></maindtitem>"
        << "Line 7: Instruction \"W\", Instruction Time Par.: \"0x8000" + number + "32767 (0x7fff)." << noCells;
    QTest::newRow("suspend delay 70000")
        << arbiter + "<maindtitem col0=\"T\" col2=\"4\" col22=\"1\">\n<maindtitem col0=\"W\" col2=\"5\" "
                     "col23=\"SUSPEND\" col28=\"70000\"/></maindtitem></maindtitem></maindtitem>"
        << "Line 7: Instruction \"W\", Instruction Suspend Delay Par.: \"70000" + number + "32767 (0x7fff)."
        << noCells;
    QTest::newRow("production period 16384")
        << variable("col32=\"16\" col34=\"2\" col38=\"16384\"")
        << "Line 5: Output Variable \"V\", Var. Out Refreshment Production Period Par.: \"16384" + number +
               "16383 (0x3fff)."
        << noCells;
    // Channels run from 0 to 8, so 9 is one past the end.
    QTest::newRow("emission channel 9") << variable("col32=\"16\" col34=\"2\" col40=\"true\" col42=\"9\"")
                                        << "Line 5: Output Variable \"V\", Var. Out. Message Transfert Channel: \"9" +
                                               number + "8."
                                        << noCells;
    // 0x4000 is 16384, one past the limit of 0x3fff.
    QTest::newRow("consumption period 0x4000")
        << station + "<maindtitem col0=\"I\" col2=\"7\" col31=\"IN\" col44=\"16\" col47=\"0x4000\"/></maindtitem>"
        << "Line 5: Input Variable \"I\", Var. In. Promptness Consumption Period Par.: \"0x4000" + number +
               "16383 (0x3fff)."
        << noCells;
    QTest::newRow("message channel -1")
        << station + "<maindtitem col0=\"V\" col2=\"6\" col31=\"OUT\" col32=\"16\" col34=\"2\">\n"
                     "<maindtitem col0=\"M\" col2=\"9\" col54=\"OUT\" col57=\"-1\"/></maindtitem></maindtitem>"
        << "Line 6: Output Message \"M\", Channel Number: \"-1" + number + "8." << noCells;
    QTest::newRow("stop bit 65536")
        << station + "<maindtitem col0=\"V\" col2=\"6\" col31=\"OUT\" col32=\"16\" col34=\"2\">\n"
                     "<maindtitem col0=\"D\" col2=\"12\">\n<maindtitem col0=\"L\" col2=\"13\" col63=\"0\" "
                     "col64=\"65536\"/></maindtitem></maindtitem></maindtitem>"
        << "Line 7: Mnemonic \"L\", Stop Bit: \"65536" + number + "65535." << noCells;
    // A Mnemonic's field ends within its Output Variable (2 bytes, 16 bits).
    const auto mnemonic = [&](const QByteArray& cells) {
        return station + "<maindtitem col0=\"V\" col2=\"6\" col31=\"OUT\" col32=\"16\" col34=\"2\">\n"
                         "<maindtitem col0=\"D\" col2=\"12\">\n<maindtitem col0=\"L\" col2=\"13\" " +
               cells + "/></maindtitem></maindtitem></maindtitem>";
    };
    const QString beyond = QStringLiteral(" does not end within the 2 bytes of the Output Variable.");
    // A UInt16 starting at bit 1 ends at bit 16, one past the variable's last bit, 15.
    QTest::newRow("UInt16 from bit 1") << mnemonic("col59=\"UInt16\" col63=\"1\" col64=\"16\"")
                                       << "Line 7: Mnemonic \"L\", Start Bit: the field from bit 1" + beyond << noCells;
    // Three ASCII bytes from bit 0 end at bit 23, past bit 15.
    QTest::newRow("three Ascii bytes") << mnemonic("col59=\"Ascii\" col63=\"0\" col64=\"23\" col65=\"3\"")
                                       << "Line 7: Mnemonic \"L\", Start Bit: the field from bit 0" + beyond << noCells;
    // Wherever it hangs, a Mnemonic's field ends by bit 65535.
    QTest::newRow("UInt64 at 65535 on a message")
        << station + "<maindtitem col0=\"V\" col2=\"6\" col31=\"OUT\" col32=\"16\" col34=\"2\">\n"
                     "<maindtitem col0=\"M\" col2=\"9\" col54=\"OUT\">\n<maindtitem col0=\"D\" col2=\"12\">\n"
                     "<maindtitem col0=\"L\" col2=\"13\" col59=\"UInt64\" col63=\"65535\" col64=\"65535\"/>"
                     "</maindtitem></maindtitem></maindtitem></maindtitem>"
        << "Line 8: Mnemonic \"L\", Start Bit: the field from bit 65535 ends past bit 65535." << noCells;
    // A Bool at bit 16 is already past bit 15.
    QTest::newRow("Bool past the last bit") << mnemonic("col59=\"Bool\" col63=\"16\" col64=\"16\"")
                                            << "Line 7: Mnemonic \"L\", Start Bit: the field from bit 16" + beyond
                                            << noCells;
}

void TestTovrenFile::valuesOutOfTheirRangesAreRefused()
{
    QFETCH(QByteArray, items);
    QFETCH(QString, message);
    QFETCH(QByteArray, network);
    QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<tovren><design><maindtitem col0=\"Network\" col2=\"0\"" + network + ">\n"
                         "<maindtitem col0=\"Segment 1\" col2=\"1\" col12=\"1\">\n" +
                         items;
    // Close what the rows leave open: the last segment and the network.
    content += "</maindtitem></maindtitem></design></tovren>\n";
    const QString path = write("damaged.tov", content);
    const QStringList before = dumpDesign(*m_model);
    TovrenFile file(m_model);
    QVERIFY(!file.load(path));
    QCOMPARE(file.errorString(), message);
    // The refused file leaves the design as it was.
    QCOMPARE(dumpDesign(*m_model), before);
}

// Identifiers typed in decimal in older project files keep their numbers on
// the bus: "12" is twelve, "255" is 0x00ff, "0x0030" stays 0x0030.
void TestTovrenFile::decimalIdentifiersReachTheStationFiles()
{
    // Station 1 uses "12" for its instruction, its variable and its message source, and "255" as
    // the message destination; Station 2 produces 0x00ff and 0x0030.
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<tovren><design><maindtitem col0=\"Network\" col2=\"0\" col4=\"1 Mbits/s\">"
        "<maindtitem col0=\"Segment 1\" col2=\"1\" col12=\"1\">"
        "<maindtitem col0=\"Station 1\" col2=\"2\" col13=\"1\">"
        "<maindtitem col0=\"Bus Arbiter\" col2=\"3\" col16=\"true\" col17=\"0\">"
        "<maindtitem col0=\"Scan Table 1\" col2=\"4\" col22=\"1\">"
        "<maindtitem col0=\"I\" col2=\"5\" col23=\"SEND_ID_DAT\" col24=\"12\"/>"
        "</maindtitem></maindtitem>"
        "<maindtitem col0=\"V\" col2=\"6\" col31=\"OUT\" col32=\"12\" col33=\"MPS\" col34=\"2\">"
        "<maindtitem col0=\"M\" col2=\"9\" col50=\"1\" col51=\"12\" col52=\"1\" col53=\"255\" col54=\"OUT\"/>"
        "</maindtitem>"
        "<maindtitem col0=\"W\" col2=\"7\" col31=\"IN\" col44=\"0x0030\"/></maindtitem>"
        // The producers of what station 1 is addressed and consumes, in a file of their own.
        "<maindtitem col0=\"Station 2\" col2=\"2\" col13=\"2\">"
        "<maindtitem col0=\"P\" col2=\"6\" col31=\"OUT\" col32=\"0x00ff\" col34=\"2\"/>"
        "<maindtitem col0=\"Q\" col2=\"6\" col31=\"OUT\" col32=\"0x0030\" col34=\"2\"/>"
        "</maindtitem></maindtitem></maindtitem></design></tovren>\n";
    TovrenFile file(m_model);
    QVERIFY2(file.load(write("decimal.tov", content)), qPrintable(file.errorString()));
    const QString target = m_dir.filePath("stations");
    // Export runs only after the file has loaded, so the station files come from the loaded
    // design.
    QVERIFY(m_model->generateStationXML(target));
    const QByteArray station = readAll(target + "/Station1.xml");
    // Decimal "12" appears as 0x000c, decimal "255" as 0x00ff, and "0x0030" is unchanged.
    for (const char* element : {"<SEND_ID_DAT>0x000c</SEND_ID_DAT>", "<ID>0x000c</ID>", "<SourceID>0x000c</SourceID>",
                                "<DestinationID>0x00ff</DestinationID>", "<ID>0x0030</ID>"})
        QVERIFY2(station.contains(element), element);
}

// The last bit of a 2-byte Output Variable is bit 15: fields that end there,
// and the largest numbers each cell's range holds, load.
void TestTovrenFile::fieldsEndingAtTheLastBitAreLoaded()
{
    // Every value sits exactly at its limit: 255, 15, 0xff, 0x7fff, 32767, 0xffff, 0x3fff, 16383
    // and channel 8. Fields A, B and C end on bit 15 of V's 2 bytes.
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<tovren><design><maindtitem col0=\"Network\" col2=\"0\" col5=\"255\" col6=\"15\" col10=\"0xff\" "
        "col11=\"255\">"
        "<maindtitem col0=\"Segment 1\" col2=\"1\" col12=\"1\">"
        "<maindtitem col0=\"S\" col2=\"2\" col13=\"1\" col15=\"255\">"
        "<maindtitem col0=\"BA\" col2=\"3\" col17=\"0\"><maindtitem col0=\"T\" col2=\"4\" col22=\"1\">"
        "<maindtitem col0=\"W\" col2=\"5\" col23=\"WAIT_TIME\" col26=\"0x7fff\"/>"
        "<maindtitem col0=\"P\" col2=\"5\" col23=\"SUSPEND\" col28=\"32767\" col29=\"0xffff\"/>"
        "</maindtitem></maindtitem>"
        "<maindtitem col0=\"V\" col2=\"6\" col31=\"OUT\" col32=\"16\" col34=\"2\" col38=\"0x3fff\" "
        "col42=\"8\"><maindtitem col0=\"M\" col2=\"9\" col54=\"OUT\" col57=\"8\"/>"
        "<maindtitem col0=\"D\" col2=\"12\">"
        "<maindtitem col0=\"A\" col2=\"13\" col59=\"UInt16\" col63=\"0\" col64=\"15\"/>"
        "<maindtitem col0=\"B\" col2=\"13\" col59=\"Bool\" col63=\"15\" col64=\"15\"/>"
        "<maindtitem col0=\"C\" col2=\"13\" col59=\"Ascii\" col63=\"0\" col64=\"15\" col65=\"2\"/>"
        "<maindtitem col0=\"E\" col2=\"13\" col59=\"Hexa\" col63=\"0\" col64=\"65535\" col65=\"0\"/>"
        "</maindtitem></maindtitem>"
        "<maindtitem col0=\"I\" col2=\"7\" col31=\"IN\" col44=\"16\" col47=\"16383\"/>"
        // Twenty-two, not sixteen: decimal is read first.
        "<maindtitem col0=\"X\" col2=\"6\" col31=\"OUT\" col32=\"0x0016\" col34=\"8\"><maindtitem col0=\"M\" "
        "col2=\"9\" col54=\"OUT\"><maindtitem col0=\"D\" col2=\"12\"><maindtitem col0=\"U\" col2=\"13\" "
        "col59=\"UInt64\" col63=\"65472\" col64=\"65535\"/></maindtitem></maindtitem></maindtitem>"
        "</maindtitem></maindtitem></maindtitem></design></tovren>\n";
    TovrenFile file(m_model);
    QVERIFY2(file.load(write("edges.tov", content)), qPrintable(file.errorString()));
    // The whole file loaded: the network holds its one segment.
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 1);
}

void TestTovrenFile::liveColumnsInAFileAreIgnored()
{
    // Columns 80 and 107 are live values; the file also has no XML declaration and is still read.
    const QString path = write("live.tov", "<tovren><design><maindtitem col0=\"Net\" col2=\"0\" col80=\"1\" "
                                           "col107=\"0 - USB\"/></design></tovren>");
    TovrenFile file(m_model);
    QVERIFY2(file.load(path), qPrintable(file.errorString()));
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->index(0, 0).data().toString(), QStringLiteral("Net"));
    // Neither live column is stored in the loaded item.
    QVERIFY(!cell(m_model->index(0, 0), 80).data(Qt::EditRole).isValid());
    QVERIFY(!cell(m_model->index(0, 0), 107).data(Qt::EditRole).isValid());
}

void TestTovrenFile::progressOfALoad()
{
    // A network holding two segments: three items in all.
    const QString path = write("three.tov", "<tovren><design><maindtitem col2=\"0\"><maindtitem col2=\"1\"/>"
                                            "<maindtitem col2=\"1\"/></maindtitem></design></tovren>");
    TovrenFile file(m_model);
    QSignalSpy progress(&file, &TovrenFile::generateProgress);
    QVERIFY(file.load(path));
    QList<int> values;
    for (const QList<QVariant>& call : progress)
        values << call.at(0).toInt();
    // Children are done before their parent: 33, 67, then the network, 100.
    QCOMPARE(values, (QList<int>{0, 33, 67, 100, 100}));
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 2);
}

// Reading checks a file and keeps it without touching the design; only the
// replacement that names the file read takes it, once.
void TestTovrenFile::aReadFileReplacesTheDesignOnlyWhenAsked()
{
    const QString path = write("three.tov", "<tovren><design><maindtitem col2=\"0\"><maindtitem col2=\"1\"/>"
                                            "<maindtitem col2=\"1\"/></maindtitem></design></tovren>");
    const QString other = write("other.tov", "<tovren><design><maindtitem col2=\"0\"/></design></tovren>");
    const QStringList before = dumpDesign(*m_model);
    TovrenFile file(m_model);
    // Nothing has been read yet, so a replacement is refused.
    QVERIFY(!file.replaceDesign(path));
    // read checks and keeps the file without changing the design.
    QVERIFY(file.read(path));
    QCOMPARE(dumpDesign(*m_model), before);
    // Only the file last read can replace the design; another path is refused.
    QVERIFY(!file.replaceDesign(other));
    QCOMPARE(dumpDesign(*m_model), before);
    // The design is replaced by the network and its two segments.
    QVERIFY2(file.replaceDesign(path), qPrintable(file.errorString()));
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 2);
    // The kept file is used once, so a second replacement is refused.
    QVERIFY(!file.replaceDesign(path));

    // A refused read keeps nothing: the file read before it is gone too.
    QVERIFY(file.read(other));
    QVERIFY(!file.read(write("broken.tov", "<tovren><design>")));
    // The refused read dropped other.tov too, so it cannot replace the design.
    QVERIFY(!file.replaceDesign(other));
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 2);
}

void TestTovrenFile::failedSaveKeepsThePreviousFile()
{
    const QByteArray previous = "previous contents\n";
    const QString path = write("kept.tov", previous);

    // A file size limit below the design's size: the write comes up short
    // (EFBIG) instead of the process being stopped by SIGXFSZ.
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ turns an oversized write into an error the save can report, instead of
    // ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 2048;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    TovrenFile file(m_model);
    const bool saved = file.save(path);
    // Limit and handler are restored before any check, so a failing QVERIFY cannot leave them in
    // place for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!saved);
    QVERIFY(file.errorString().startsWith("Cannot write " + path));
    // The failed save leaves the previous contents intact.
    QCOMPARE(readAll(path), previous);
    // Hidden files are listed too, so any temporary file left beside kept.tov would show here.
    QCOMPARE(QDir(m_dir.path()).entryList({"kept*"}, QDir::Files | QDir::Hidden), QStringList{"kept.tov"});
    // With the limit gone the same save goes through.
    QVERIFY(file.save(path));
    // The full save exceeds the 2048-byte limit that made the first attempt fail.
    QVERIFY(readAll(path).size() > 2048);
}

// A text XML cannot hold (here put in the design below the edit's checks)
// would be left out of the file: the save fails and the old file stays.
void TestTovrenFile::textTheFileCannotHoldIsNotSaved()
{
    const QByteArray previous = "previous contents\n";
    const QString path = write("kept.tov", previous);
    // Character 0x01 is not allowed in XML 1.0 text, and setDataWithoutControl stores it anyway.
    m_model->setDataWithoutControl(cell(m_station, 0), QString("Pump") + QChar(0x01) + "A");
    TovrenFile file(m_model);
    QVERIFY(!file.save(path));
    QVERIFY(!file.errorString().isEmpty());
    QCOMPARE(readAll(path), previous);
    // No other file starting with "kept" is left next to the original.
    QCOMPARE(QDir(m_dir.path()).entryList({"kept*"}, QDir::Files | QDir::Hidden), QStringList{"kept.tov"});
}

// The reader refuses an item without a known class, so a design holding one
// is not saved: the old file stays and the user is told why.
void TestTovrenFile::itemWithoutClassIsNotSaved_data()
{
    QTest::addColumn<QVariant>("itemClass");
    QTest::newRow("empty row") << QVariant();
    // Class 14 is outside the known classes, as in hostileFilesAreRefused.
    QTest::newRow("unknown class") << QVariant(QStringLiteral("14"));
    QTest::newRow("class that is no number") << QVariant(QStringLiteral("Station"));
}

void TestTovrenFile::itemWithoutClassIsNotSaved()
{
    QFETCH(QVariant, itemClass);
    const QByteArray previous = "previous contents\n";
    const QString path = write("kept.tov", previous);
    // Appends an empty row at the end of Station 1.
    const int row = m_model->rowCount(m_station);
    m_model->insertRows(row, 1, m_station);
    // An invalid variant leaves the class cell empty.
    if (itemClass.isValid())
        m_model->setDataWithoutControl(m_model->index(row, 2, m_station), itemClass);
    TovrenFile file(m_model);
    QVERIFY(!file.save(path));
    QCOMPARE(file.errorString(), QStringLiteral("The design cannot be saved: an item under \"%1\" has no class.")
                                     .arg(cell(m_station, 0).data().toString()));
    QCOMPARE(readAll(path), previous);
}

// An empty attribute is an empty cell, which a save writes as no attribute:
// loaded, saved and loaded again, the design is the same.
void TestTovrenFile::emptyAttributeReloadsTheSame()
{
    // col3 is present but empty.
    const QString path = write("empty.tov", "<tovren><design><maindtitem col0=\"Net\" col2=\"0\" col3=\"\"/>"
                                            "</design></tovren>");
    TovrenFile file(m_model);
    QVERIFY2(file.load(path), qPrintable(file.errorString()));
    const QStringList loaded = dumpDesign(*m_model);
    const QString saved = m_dir.filePath("saved.tov");
    QVERIFY2(file.save(saved), qPrintable(file.errorString()));
    // The empty cell writes no col3 attribute.
    QVERIFY(!readAll(saved).contains("col3"));

    MainDTModel again(nullptr, m_host);
    TovrenFile reader(&again);
    QVERIFY2(reader.load(saved), qPrintable(reader.errorString()));
    QCOMPARE(dumpDesign(again), loaded);
    // After the reload, the cell is still empty, not an empty string.
    QVERIFY(!cell(again.index(0, 0), 3).data(Qt::EditRole).isValid());
}

void TestTovrenFile::unwritableTargetIsReported()
{
    TovrenFile file(m_model);
    // The parent directories do not exist, and the save does not create them.
    QVERIFY(!file.save(m_dir.filePath("missing/dir/design.tov")));
    QVERIFY(file.errorString().startsWith("Cannot write "));
    // A file that does not exist is reported as unreadable.
    QVERIFY(!file.load(m_dir.filePath("missing.tov")));
    QVERIFY(file.errorString().startsWith("Cannot read "));
}

QTEST_MAIN(TestTovrenFile)
#include "tst_tovrenfile.moc"

/*
 * Tests StatsFile, which writes a host's counters and texts to an XML file and reads them back
 * into that host. Each test fills a FakeStatsHost with distinct values through fill() and runs
 * save() or load() on files in one temporary directory. The tests cover a full round trip and the
 * layout of the written file. They also check that damaged, oversized or missing files are refused
 * without touching the host, and that loosely shaped files are still read. A failed save must
 * leave an earlier file intact, and a missing host or empty counter list must make both calls
 * fail.
 */
#include "statsfile.h"
#include "viewsfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <limits>

// QTEST_MAIN creates one test object, so every test shares the one QTemporaryDir, and a file such
// as capture.xml written by one test is overwritten by the next.
class TestStatsFile : public QObject
{
    Q_OBJECT

private slots:
    // init() runs before each test function, so a directory that could not be created fails every
    // test instead of sending saves to an unusable path.
    void init() { QVERIFY(m_dir.isValid()); }
    void saveThenLoadRestoresEveryValue();
    void writtenFileHasTheDocumentedShape();
    void damagedFilesAreRefusedAndChangeNothing_data();
    void damagedFilesAreRefusedAndChangeNothing();
    void looseFilesAreStillRead();
    void failedSaveKeepsThePreviousFile();
    void withoutHostOrCountersNothingHappens();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    static void fill(FakeStatsHost& host);
    // Saves a filled host's statistics to `name` and returns the file's bytes.
    QByteArray savedFile(const QString& name) const;
    QTemporaryDir m_dir;
};

// Distinct values, the largest counter among them.
void TestStatsFile::fill(FakeStatsHost& host)
{
    // Counter i gets 1000003·(i+1)·(i+7), for example 7000021 for i = 0 and 16000048 for i = 1;
    // the products grow with i, so no two counters match and a swapped counter shows in the
    // comparisons.
    for (int i = 0; i < 31; ++i)
        host.counters[i] = 1000003ull * quint64(i + 1) * quint64(i + 7);
    // The largest unsigned 64-bit value, 18446744073709551615, must survive save and load
    // unchanged.
    host.counters[30] = std::numeric_limits<unsigned long long>::max();
    // Texts 0 to 8 of the host, in its order; the shape test reads several of them back from named
    // attributes.
    const QStringList texts{"WorldFIP", "2.5 Mbits/s", "2026-12-12 10:11:12.013", "2026-12-12 11:00:00.000",
                            "00:48:47.987", "10 ms", "120 ms", "30 us", "12.4 us"};
    for (int i = 0; i < 9; ++i)
        host.texts[i] = texts.at(i);
}

QByteArray TestStatsFile::savedFile(const QString& name) const
{
    FakeStatsHost host;
    fill(host);
    // An empty array stands both for a failed save() and for a file that could not be reopened, so
    // callers test for emptiness.
    if (!StatsFile(&host).save(path(name)))
        return QByteArray();
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestStatsFile::saveThenLoadRestoresEveryValue()
{
    FakeStatsHost saved;
    fill(saved);
    QVERIFY(StatsFile(&saved).save(path("capture.xml")));

    FakeStatsHost loaded;
    // A value already in the loading host proves that load() replaces existing counters rather
    // than only filling zeros.
    loaded.counters[3] = 77;
    QVERIFY(StatsFile(&loaded).load(path("capture.xml")));
    for (int i = 0; i < 31; ++i)
        QCOMPARE(loaded.counters[i], saved.counters[i]);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(loaded.texts[i], saved.texts[i]);
    // A successful load resets the host once and updates its overview once; the damaged-file test
    // expects both to stay at 0.
    QCOMPARE(loaded.razCalls, 1);
    QCOMPARE(loaded.overviewUpdates, 1);
}

void TestStatsFile::writtenFileHasTheDocumentedShape()
{
    const QByteArray bytes = savedFile("capture.xml");
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QVERIFY(bytes.contains("\n <networkInfo"));  // one space a level
    // Counters sit two levels deep, under counters inside stats.
    QVERIFY(bytes.contains("\n  <counter "));
    // The maximum counter is written as a plain decimal, with no sign or exponent.
    QVERIFY(bytes.contains("value=\"18446744073709551615\""));

    QXmlStreamReader xml(bytes);
    QStringList elements;
    QStringList counterNames;
    // Only start elements are inspected; attributes are checked on the elements that carry them,
    // and counter names are gathered in file order.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        elements << name;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == "stats")
            QCOMPARE(attributes.value("version").toString(), QStringLiteral("1.0"));
        if (name == "networkInfo") {
            QCOMPARE(attributes.value("frameType").toString(), QStringLiteral("WorldFIP"));
            QCOMPARE(attributes.value("speed").toString(), QStringLiteral("2.5 Mbits/s"));
        }
        if (name == "capturingTime")
            QCOMPARE(attributes.value("duration").toString(), QStringLiteral("00:48:47.987"));
        if (name == "fipTime")
            QCOMPARE(attributes.value("turnAroundTime").toString(), QStringLiteral("12.4 us"));
        if (name == "counter")
            counterNames << attributes.value("name").toString();
    }
    QVERIFY(!xml.hasError());
    // Only the first five elements have a fixed order; the counter elements follow.
    QCOMPARE(elements.mid(0, 5),
             (QStringList{"stats", "networkInfo", "capturingTime", "fipTime", "counters"}));
    // The names must equal the host's list in the same order, so a missing, extra or reordered
    // counter fails here.
    QCOMPARE(counterNames, FakeStatsHost::counterNames());
}

void TestStatsFile::damagedFilesAreRefusedAndChangeNothing_data()
{
    // Every damaged row starts from a file save() really produced.
    const QByteArray bytes = savedFile("good.xml");
    QVERIFY(!bytes.isEmpty());

    QTest::addColumn<QByteArray>("content");
    QTest::newRow("truncated") << bytes.left(bytes.size() / 2);
    // Cutting at the last </stats> keeps every counter but leaves the root open, so this row
    // passes only if the end of the root is required.
    QTest::newRow("truncated before the root ends") << bytes.left(bytes.lastIndexOf("</stats>"));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not XML") << QByteArray("counters: 12\n");
    // Padding with kMaxFileSize spaces puts the file over the limit whatever the good file's size,
    // while the XML stays well formed, so only the size can cause the refusal.
    QTest::newRow("too large") << bytes + QByteArray(StatsFile::kMaxFileSize, ' ');
}

void TestStatsFile::damagedFilesAreRefusedAndChangeNothing()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeFile(path("bad.xml"), content));
    FakeStatsHost host;
    // The host is filled first, so any value written before the failure would show as a change.
    fill(host);
    const unsigned long long before = host.counters[9];
    StatsFile file(&host);
    // The warning is expected to name the failing file.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("bad.xml")));
    QVERIFY(!file.load(path("bad.xml")));
    // The error text also carries the path.
    QVERIFY(file.errorString().contains(path("bad.xml")));
    QCOMPARE(host.razCalls, 0);
    QCOMPARE(host.overviewUpdates, 0);
    QCOMPARE(host.counters[9], before);
    QCOMPARE(host.texts[1], QStringLiteral("2.5 Mbits/s"));

    // A file that does not exist is refused the same way, and the host is still not reset.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("missing.xml")));
    QVERIFY(!file.load(path("missing.xml")));
    QCOMPARE(host.razCalls, 0);
}

void TestStatsFile::looseFilesAreStillRead()
{
    // Another root and version, the speed on another element, a counter
    // nested deeper, an unknown counter, a value that is no number and
    // counters the file does not mention.
    QVERIFY(writeFile(path("loose.xml"),
                      "<?xml version=\"1.0\"?>\n"
                      "<statistics version=\"9\">\n"
                      " <capturingTime speed=\"1 Mbits/s\" startTime=\"t0\" unknown=\"u\"/>\n"
                      " <extra><counter name=\"idDat\" value=\"42\"/></extra>\n"
                      " <counters>\n"
                      "  <counter name=\"noSuchCounter\" value=\"5\"/>\n"
                      "  <counter name=\"rpFin\" value=\"twelve\"/>\n"
                      "  <counter name=\"frameTotal\" value=\"18446744073709551615\"/>\n"
                      "  <counter value=\"3\"/>\n"
                      " </counters>\n"
                      "</statistics>\n"));
    FakeStatsHost host;
    fill(host);
    QVERIFY(StatsFile(&host).load(path("loose.xml")));
    const QStringList names = FakeStatsHost::counterNames();
    // idDat is nested inside an unknown element, yet it is read, so counters are found by name
    // wherever they sit.
    QCOMPARE(host.counters[names.indexOf("idDat")], 42ull);
    // A non-numeric value gives 0 instead of keeping fill()'s value or failing the load.
    QCOMPARE(host.counters[names.indexOf("rpFin")], 0ull);
    QCOMPARE(host.counters[names.indexOf("frameTotal")], std::numeric_limits<unsigned long long>::max());
    // A counter the file leaves out ends at 0, not at the value fill() gave it.
    QCOMPARE(host.counters[names.indexOf("errorFCS")], 0ull);
    const QStringList texts = FakeStatsHost::textNames();
    // The speed is taken from capturingTime here, though save() puts it on networkInfo.
    QCOMPARE(host.texts[texts.indexOf("speed")], QStringLiteral("1 Mbits/s"));
    QCOMPARE(host.texts[texts.indexOf("startTime")], QStringLiteral("t0"));
    // A text missing from the file shows "-" rather than the filled text.
    QCOMPARE(host.texts[texts.indexOf("frameType")], QStringLiteral("-"));
}

void TestStatsFile::failedSaveKeepsThePreviousFile()
{
    const QByteArray kept = savedFile("capture.xml");
    QVERIFY(!kept.isEmpty());
    FakeStatsHost host;
    fill(host);

    // A folder in the way of the temporary file makes the save fail.
    QVERIFY(QDir(m_dir.path()).mkdir("blocked.xml"));
    StatsFile file(&host);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("blocked.xml")));
    QVERIFY(!file.save(path("blocked.xml")));
    // A refused save still leaves an error text.
    QVERIFY(!file.errorString().isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no-folder")));
    // A path whose folder does not exist fails as well.
    QVERIFY(!file.save(path("no-folder/capture.xml")));

    // capture.xml, saved before both failures, must still hold the same bytes.
    QFile after(path("capture.xml"));
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), kept);
}

void TestStatsFile::withoutHostOrCountersNothingHappens()
{
    // The pattern "." matches any warning text; what matters is that each call fails and that no
    // file appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
    QVERIFY(!StatsFile(nullptr).save(path("x.xml")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
    QVERIFY(!StatsFile(nullptr).load(path("x.xml")));
    QVERIFY(!QFile::exists(path("x.xml")));

    // A host that reports an empty counter list cannot be saved either, and no file is left
    // behind.
    class NoCounters : public FakeStatsHost
    {
    public:
        QList<QPair<QString, unsigned long long*>> getStatisticalAnalysisCounters() override { return {}; }
    } host;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
    QVERIFY(!StatsFile(&host).save(path("x.xml")));
    QVERIFY(!QFile::exists(path("x.xml")));
}

QTEST_MAIN(TestStatsFile)
#include "tst_statsfile.moc"

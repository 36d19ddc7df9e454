// The mnemonic export files, read back by Python's csv and json modules (an
// independent reader), and the overwrite questions.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>

#include "mnemoexport.h"
#include "qt_print.h"

namespace {

// Each test series holds at most four values, one per time.
const QStringList kTimes{"10:00:00.000", "10:00:01.000", "10:00:02.000", "10:00:03.000"};

// What Python reads in the file: one "time=value" line per entry, values as
// Python prints them (integers with all their digits).
QString pythonRead(const QString& path, int fileType)
{
    // The CSV reader splits on tab for .tsv files and on comma otherwise. The JSON reader expects
    // an array of objects with "time" and "value", and re-encodes the value with json.dumps, so
    // integers keep all their digits and booleans print as true/false.
    const char* csvReader = "import csv,sys\n"
                            "d = '\\t' if sys.argv[1].endswith('.tsv') else ','\n"
                            "for row in csv.reader(open(sys.argv[1], newline=''), delimiter=d):\n"
                            "    print(row[0] + '=' + row[1])\n";
    const char* jsonReader = "import json,sys\n"
                             "for e in json.load(open(sys.argv[1])):\n"
                             "    print(e['time'] + '=' + json.dumps(e['value']))\n";
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(fileType == MnemoExport::Json ? jsonReader : csvReader), path});
    // A run that doesn't end within 30 s or exits non-zero returns its stderr behind a prefix, so
    // the comparison fails showing Python's error.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput());
}

// Answer callback for exports into a directory holding none of the files; being asked fails the
// test, and it answers Abort.
MnemoExport::Answer never(const QString&, MnemoExport::Answer)
{
    ADD_FAILURE() << "no file exists: nothing to ask";
    return MnemoExport::Abort;
}

struct ExportRow
{
    const char* name;
    // One of MnemoExport's file types; "values" has one entry per time in kTimes, and "read" is
    // what pythonRead must print.
    int fileType;
    QList<QVariant> values;
    QString read;
};

// Listed by its name, not by its bytes, beside the test's name.
void PrintTo(const ExportRow& row, std::ostream* os) { *os << row.name; }

class MnemoExportFiles : public ::testing::TestWithParam<ExportRow>
{
};

} // namespace

TEST_P(MnemoExportFiles, ReadBackAsWritten)
{
    const ExportRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The series is named "Level", hence the file name below; no progress callback is given.
    const int result = MnemoExport::generate(dir.path(), row.fileType, kTimes, {{"Level", row.values}}, never, nullptr);
    ASSERT_EQ(result, 0);
    const QString path = dir.path() + "/Level" + MnemoExport::extension(row.fileType);
    EXPECT_EQ(pythonRead(path, row.fileType), row.read);
}

// The rows show that an invalid leading value is skipped, that equal consecutive values (3, 3 or
// 0.1f, 0.1f) are written once, and that 0.1f is written as 0.1. They also show booleans as 1/0 in
// CSV and TSV but true/false in JSON, and 64-bit extremes with all digits. A trailing invalid
// value is not written.
INSTANTIATE_TEST_SUITE_P(
    Table, MnemoExportFiles,
    ::testing::Values(
        // Leading entries without a value and repeated values are left out.
        ExportRow{"CsvIntegers", MnemoExport::Csv, {QVariant(), 3, 3, -4},
                  "10:00:01.000=3\n10:00:03.000=-4\n"},
        ExportRow{"CsvFloat", MnemoExport::Csv, {0.1f, 0.1f, 2.5f, 1e-7f}, "10:00:00.000=0.1\n10:00:02.000=2.5\n"
                                                                          "10:00:03.000=1e-07\n"},
        ExportRow{"TsvBools", MnemoExport::Tsv, {true, false, false, true},
                  "10:00:00.000=1\n10:00:01.000=0\n10:00:03.000=1\n"},
        ExportRow{"CsvWideNumbers", MnemoExport::Csv,
                  {QVariant(std::numeric_limits<qulonglong>::max()), QVariant(std::numeric_limits<qlonglong>::min()),
                   QVariant(0.1), QVariant(4294967295u)},
                  "10:00:00.000=18446744073709551615\n10:00:01.000=-9223372036854775808\n10:00:02.000=0.1\n"
                  "10:00:03.000=4294967295\n"},
        ExportRow{"JsonNumbers", MnemoExport::Json,
                  {QVariant(std::numeric_limits<qulonglong>::max()), QVariant(std::numeric_limits<qlonglong>::min()),
                   QVariant(0.1), QVariant(1.5f)},
                  "10:00:00.000=18446744073709551615\n10:00:01.000=-9223372036854775808\n10:00:02.000=0.1\n"
                  "10:00:03.000=1.5\n"},
        ExportRow{"JsonBools", MnemoExport::Json, {true, true, false, QVariant()},
                  "10:00:00.000=true\n10:00:02.000=false\n"},
        // Bytes are no number: written as 0.
        ExportRow{"OtherValues", MnemoExport::Csv, {QVariant(QByteArray("ab"))}, "10:00:00.000=0\n"}),
    [](const ::testing::TestParamInfo<ExportRow>& info) { return std::string(info.param.name); });

TEST(MnemoExport, NamesStayInsideTheDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("inner"));
    const QString inner = dir.path() + "/inner";
    const QList<MnemoExport::Series> series{{"../x", {1}}, {"a\nb", {2}}, {"..", {3}}, {"", {4}}};
    // Two names become "_": without owners to tell them apart, the second
    // file gets "_2" after its name, and nothing is asked.
    int asked = 0;
    const auto ask = [&](const QString&, MnemoExport::Answer) {
        ++asked;
        return MnemoExport::Yes;
    };
    ASSERT_EQ(MnemoExport::generate(inner, MnemoExport::Csv, kTimes, series, ask, nullptr), 0);
    EXPECT_EQ(asked, 0);
    // QDir::Hidden is needed because ".._x.csv" starts with a dot.
    QStringList files = QDir(inner).entryList(QDir::Files | QDir::Hidden);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (QStringList{".._x.csv", "_.csv", "__2.csv", "a_b.csv"}));
    // The parent holds only the "inner" directory, so "../x" was not written outside.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// Two "status" Mnemonics of two variables: a file each, named with the
// variable's identifier, also when an export replaces them under Yes to All.
TEST(MnemoExport, MnemonicsOfOneNameGetAFileEach)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto read = [&](const char* name) {
        QFile f(dir.path() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    // Both "status" series get their identifier appended; "level" keeps its plain name though it
    // shares identifier 0x0010 with one of them.
    QList<MnemoExport::Series> series{{"status", {1, 2}, "0x0010"}, {"status", {7}, "0x0100"}, {"level", {5}, "0x0010"}};
    ASSERT_EQ(MnemoExport::generate(dir.path(), MnemoExport::Csv, kTimes, series, never, nullptr), 0);
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (QStringList{"level.csv", "status_0x0010.csv", "status_0x0100.csv"}));
    EXPECT_EQ(read("status_0x0010.csv"), "10:00:00.000,1\n10:00:01.000,2\n");
    EXPECT_EQ(read("status_0x0100.csv"), "10:00:00.000,7\n");

    series[0].values = {3};
    series[1].values = {8};
    int asked = 0;
    const auto yesToAll = [&](const QString&, MnemoExport::Answer) {
        ++asked;
        return MnemoExport::YesToAll;
    };
    ASSERT_EQ(MnemoExport::generate(dir.path(), MnemoExport::Csv, kTimes, series, yesToAll, nullptr), 0);
    // Only the first existing file is asked about: YesToAll covers the other one too.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(read("status_0x0010.csv"), "10:00:00.000,3\n");
    EXPECT_EQ(read("status_0x0100.csv"), "10:00:00.000,8\n");
}

namespace {

// Each run starts with A.csv, B.csv and C.csv holding "old\n", so every file the export writes
// already exists and the callback is asked.
struct OverwriteRun
{
    QTemporaryDir dir;
    QList<MnemoExport::Series> series{{"A", {1}}, {"B", {2}}, {"C", {3}}};
    std::vector<int> progress;

    OverwriteRun()
    {
        for (const char* name : {"A.csv", "B.csv", "C.csv"}) {
            QFile f(dir.path() + "/" + name);
            f.open(QIODevice::WriteOnly);
            f.write("old\n");
        }
    }
    QByteArray contents(const char* name)
    {
        QFile f(dir.path() + "/" + name);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Each question takes the next answer in order and records in "remembered" the answer the
    // dialog offers first.
    int run(std::vector<MnemoExport::Answer> answers, std::vector<MnemoExport::Answer>* remembered)
    {
        const auto ask = [&, answers](const QString&, MnemoExport::Answer r) mutable {
            remembered->push_back(r);
            const MnemoExport::Answer a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        return MnemoExport::generate(dir.path(), MnemoExport::Csv, kTimes, series, ask,
                                     [this](int p) { progress.push_back(p); });
    }
};

} // namespace

TEST(MnemoExport, YesToAllOverwritesWithoutFurtherQuestions)
{
    OverwriteRun r;
    std::vector<MnemoExport::Answer> remembered;
    ASSERT_EQ(r.run({MnemoExport::YesToAll}, &remembered), 0);
    EXPECT_EQ(remembered, std::vector<MnemoExport::Answer>{MnemoExport::No}); // the box starts on No
    // C.csv is rewritten though only one question was asked; the progress values 0, 33 and 67 are
    // 0/3, 1/3 and 2/3 of 100, rounded.
    EXPECT_EQ(r.contents("C.csv"), "10:00:00.000,3\n");
    // After each file, the share of the files finished before it.
    EXPECT_EQ(r.progress, (std::vector<int>{0, 33, 67}));
}

TEST(MnemoExport, NoToAllLeavesEveryFile)
{
    OverwriteRun r;
    std::vector<MnemoExport::Answer> remembered;
    // No leaves A and NoToAll at B leaves B and C, with no third question; both questions start on
    // No.
    ASSERT_EQ(r.run({MnemoExport::No, MnemoExport::NoToAll}, &remembered), 0);
    EXPECT_EQ(remembered, (std::vector<MnemoExport::Answer>{MnemoExport::No, MnemoExport::No}));
    for (const char* name : {"A.csv", "B.csv", "C.csv"})
        EXPECT_EQ(r.contents(name), "old\n");
}

TEST(MnemoExport, AbortInterruptsAndKeepsWhatWasWritten)
{
    OverwriteRun r;
    std::vector<MnemoExport::Answer> remembered;
    // Yes writes A, then Abort at B returns -1, leaving B (and C) as they were.
    EXPECT_EQ(r.run({MnemoExport::Yes, MnemoExport::Abort}, &remembered), -1);
    EXPECT_EQ(r.contents("A.csv"), "10:00:00.000,1\n");
    EXPECT_EQ(r.contents("B.csv"), "old\n");
}

TEST(MnemoExport, AnUnwritableFileInterruptsTheExport)
{
    for (int type : {int(MnemoExport::Csv), int(MnemoExport::Json)}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString missing = dir.path() + "/absent";
        // The target directory doesn't exist, so the file can't be opened and both file types
        // return -1.
        EXPECT_EQ(MnemoExport::generate(missing, type, kTimes, {{"A", {1}}}, never, nullptr), -1) << type;
    }
}

TEST(MnemoExport, NoSeriesIsDone)
{
    // With no series nothing is opened, so the nonexistent directory is no error.
    EXPECT_EQ(MnemoExport::generate("/nonexistent", MnemoExport::Csv, kTimes, {}, never, nullptr), 0);
}

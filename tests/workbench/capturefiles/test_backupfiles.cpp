// The backup files of a capture and the conversion of a raw backup: names,
// the lock taken before anything is deleted or truncated, checked opens and
// writes, and the trace a conversion writes.
#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "capturebackup.h"
#include "capturefilesfixture.h"
#include "qt_print.h"
#include "traceconversion.h"

using namespace capturebytes;

namespace {

// Creates or truncates the file at `path` and writes `bytes` to it. A failed ASSERT here returns
// only from this helper, so the calling test keeps running.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every request has the same fixed start time, so a time-stamped name is predictable:
// NamesStatisticsFilesAndStems expects exactly the stamp built from it. In these tests, type 0
// names a .praw, type 1 a .vtrc, and type 2 gives an empty name.
CaptureBackup::Request request(const QString& repository, int type, bool stamped = false)
{
    CaptureBackup::Request r;
    r.repository = repository;
    r.fileType = type;
    r.timeStamped = stamped;
    r.start = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    return r;
}

// Frames of every kind, errors among them, at 1 Mbit/s.
std::vector<Bytes> mixedFrames(int cycles)
{
    // Each cycle adds the seven decision frames and four more, so each cycle gives 11 frames: 2
    // cycles give 22, 5 give 55, and 2000 give 22,000. Because `quint8(c)` wraps after 256 cycles,
    // the payloads of longer runs repeat.
    std::vector<Bytes> frames;
    for (int c = 0; c < cycles; ++c) {
        for (const Bytes& f : decisionFrames())
            frames.push_back(f);
        frames.push_back(idDat(0x0300, 0x05));
        frames.push_back(frame({0x14, 0x03, 0x00, 0x10, 0x03, 0x00, 0x20, quint8(c), 0x42}));
        frames.push_back(frame({0x30}));
        frames.push_back(rpDat({quint8(c), 0x05}));
    }
    return frames;
}

// Every frame gets the same above-IFC and fc values, and the whole list goes to the fixture in one
// call.
void feedEvents(TraceFixture& t, const std::vector<Bytes>& frames)
{
    Fields f;
    f.aboveIfc = 123;
    f.fc = 77;
    t.feedEvents(frames, f);
}

// Cuts the frames into packets of five, and the last packet may be shorter. For example, 22 frames
// make packets of 5, 5, 5, 5 and 2. `stampUs` grows by 1000 from one packet to the next.
void feedPackets(TraceFixture& t, const std::vector<Bytes>& frames)
{
    PacketFields f;
    f.speedBits = 2;
    f.stampUs = 1700000000000000ull;
    f.fc = 500;
    f.silence = 120;
    for (size_t i = 0; i < frames.size(); i += 5) {
        // `std::min` stops the last group at the end of the vector. The `long` casts match the
        // iterator's difference type.
        const std::vector<Bytes> part(frames.begin() + long(i), frames.begin() + long(std::min(i + 5, frames.size())));
        t.feedPacket(part, f);
        f.stampUs += 1000;
    }
}

// With errors logged and depth 2, the decision table in test_tracewriter.cpp traces every frame,
// errors included, so the trace has one line per frame.
TraceWriter::Options traceAll(bool capturing, bool traceBackup)
{
    TraceWriter::Options o;
    o.capturing = capturing;
    o.traceBackup = traceBackup;
    o.logErrors = true;
    o.depth = 2;
    return o;
}

// Binds a TraceConversion to its fixture's analyzer and writer. The replace question is answered
// with `replace`, and each time it is asked, `replaceQuestions` is counted.
struct Conversion
{
    TraceFixture t;
    TraceConversion conversion{t.analyzer, t.writer};
    int replaceQuestions = 0;
    bool replace = true;
    Conversion()
    {
        t.writer.setOptions(traceAll(false, false));
        TraceConversion::Callbacks c;
        // Both callbacks capture `this`. A Conversion must therefore stay where it was built: a
        // copy would call back into the original object.
        c.resetContext = [this] { t.reset(); };
        c.confirmReplace = [this] {
            ++replaceQuestions;
            return replace;
        };
        conversion.setCallbacks(c);
    }
    // When `stop` is null, nothing can cancel the run. When the conversion sees it set to true,
    // the run ends as Cancelled (see ACancelledConversionKeepsItsLinesAndReleasesEverything).
    TraceConversion::Status run(const QString& source, const QString& destination, quint8 depth = 2,
                                const bool* stop = nullptr)
    {
        return conversion.run(source, destination, depth, stop);
    }
};

// A capture of the frames as card event records with a raw backup in
// `repository`; true when it was written whole.
bool writeRawBackup(const QString& repository, const std::vector<Bytes>& frames)
{
    // A capture with `reset(true)`, as the raw captures elsewhere in this file use. `nullptr` as
    // the asker is passed as in the other prepares of a fresh folder. The result is the result of
    // `finish()`, so a failed write or close gives false.
    TraceFixture capture;
    capture.reset(true);
    CaptureBackup raw;
    if (raw.prepare(request(repository, 0), nullptr) != CaptureBackup::Ready)
        return false;
    capture.hooks.rawBackup = &raw.file();
    feedEvents(capture, frames);
    return raw.finish();
}

// Runs `body` in a child process whose files may not grow past `bytes`;
// true when the child exits with 0.
template <typename Body>
bool inChildWithFileLimit(rlim_t bytes, Body body)
{
    // The limit is set for both the soft and the hard value, and only in the child, so the test
    // process keeps its own limit. `_exit` ends the child without running the parent's exit
    // handlers. A failed EXPECT inside the child never reaches the parent's results, so the body
    // must report its outcome through its boolean result. A child killed by a signal counts as
    // false.
    const pid_t pid = fork();
    if (pid == 0) {
        rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A feed takes the fixture to drive, so the same blocks can go once to the trace capture and once
// to the raw capture.
typedef std::function<void(TraceFixture&)> Feed;

// Two captures of the same blocks: one writes its trace, the other its raw
// backup, which is then converted. The trace has `frames` lines and the
// conversion gives it byte for byte.
void expectConversionEqualsTrace(int flow, const Feed& feed, size_t frames)
{
    QTemporaryDir dir;
    // Two separate repositories, because both captures write files named `fip.*`.
    const QString traceRepo = dir.path() + "/trace", rawRepo = dir.path() + "/raw";

    TraceFixture live;
    // The first capture writes its trace directly to the backup file, which `traceAll(true, true)`
    // asks for.
    live.writer.setOptions(traceAll(true, true));
    CaptureBackup trace;
    ASSERT_EQ(trace.prepare(request(traceRepo, 1), nullptr), CaptureBackup::Ready);
    live.writer.setFile(&trace.file());
    feed(live);
    ASSERT_TRUE(live.writer.finish());
    ASSERT_TRUE(trace.finish());

    TraceFixture rawCapture;
    rawCapture.reset(true);
    // The second capture does not write a trace backup. Its blocks go only to the raw file through
    // the `rawBackup` hook.
    rawCapture.writer.setOptions(traceAll(true, false));
    CaptureBackup raw;
    ASSERT_EQ(raw.prepare(request(rawRepo, 0), nullptr), CaptureBackup::Ready);
    rawCapture.hooks.rawBackup = &raw.file();
    feed(rawCapture);
    ASSERT_TRUE(raw.finish());
    // The first byte of a raw file is its layout version: 1 for card event records, 2 for packet
    // records. It must match the flow that was fed.
    EXPECT_EQ(readAll(rawRepo + "/fip.praw").at(0), char(flow));

    Conversion c;
    const QString converted = dir.path() + "/converted.vtrc";
    ASSERT_EQ(c.run(rawRepo + "/fip.praw", converted), TraceConversion::Done) << c.conversion.message().toStdString();
    const QByteArray expected = readAll(traceRepo + "/fip.vtrc");
    EXPECT_EQ(lines(expected).size(), frames);
    EXPECT_EQ(readAll(converted), expected);
    // The writer hands one offset per line to the trace table, so the fixture's row count must
    // equal the line count.
    EXPECT_EQ(c.t.rows.size(), int(frames));
    EXPECT_FALSE(QFile::exists(converted + ".lock"));
}

// Where the conversion of a raw file (header included) must stop, worked out
// from the two record layouts: the offset past the last record it can read,
// and the frame records before it.
struct RawWalk
{
    bool whole = true;
    int stopAt = 0;
    size_t frames = 0;
};

// Needs a non-empty file, because the first byte, the version, is read before anything else. A
// version 1 file starts its records after a two-byte header, and any other version after one byte.
// A version 1 record with the high bit of its first byte set has a three-byte header holding a
// 16-bit length; otherwise the header has two bytes and an 8-bit length. In both cases the length
// counts the header. For example, `10 02 AA BB` gives a header of 2 and a length of 4.
RawWalk walkRaw(const QByteArray& file)
{
    const auto byte = [&file](int i) { return int(quint8(file.at(i))); };
    RawWalk w;
    const int size = file.size();
    int pos = byte(0) == 1 ? 2 : 1;
    while (pos < size) {
        int length = 0, header = 0;
        bool readable = true;
        if (byte(0) == 1) {
            header = (byte(pos) & 0x80) ? 3 : 2;
            readable = size - pos >= header;
            if (readable)
                length = header + (header == 3 ? byte(pos + 1) << 8 | byte(pos + 2) : byte(pos + 1));
        } else {
            readable = size - pos >= 3;
            if (readable) {
                length = byte(pos + 1) << 8 | byte(pos + 2);
                if (length < 3 || (byte(pos) == 0xC0 && length < 30))
                    break; // damaged: nothing past it has a known start
            }
        }
        if (!readable || length > size - pos)
            break; // cut by the end of the file
        // Only records whose first byte is 0xC0 count as frames, in both layouts.
        w.frames += byte(pos) == 0xC0 ? 1 : 0;
        pos += length;
    }
    // `whole` is true only when the records end exactly at the end of the file. `stopAt` counts
    // the header bytes too, so it is a file offset.
    w.whole = pos == size;
    w.stopAt = pos;
    return w;
}

} // namespace

TEST(BackupNames, NamesStatisticsFilesAndStems)
{
    EXPECT_EQ(CaptureBackup::fileName(request("/b", 0)), "/b/fip.praw");
    EXPECT_EQ(CaptureBackup::fileName(request("/b", 1)), "/b/fip.vtrc");
    // The time-stamped name prefixes the request's start time to the plain name.
    EXPECT_EQ(CaptureBackup::fileName(request("/b", 0, true)), "/b/20260304-05h06m07s-fip.praw");
    EXPECT_EQ(CaptureBackup::fileName(request("/b", 2)), "");
    EXPECT_EQ(CaptureBackup::statisticsPath("/b/fip.praw"), "/b/fip.xml");
    EXPECT_EQ(CaptureBackup::statisticsPath("/b/20260304-05h06m07s-fip.vtrc"), "/b/20260304-05h06m07s-fip.xml");

    struct Stem { const char* path; const char* from; const char* to; const char* expected; };
    const Stem stems[] = {
        {"/data/x.praw", "praw", "vtrc", "/data/x.vtrc"},
        {"/praw/dir/x.praw", "praw", "vtrc", "/praw/dir/x.vtrc"}, // only the ending is replaced
        {"/data/x.PRAW", "praw", "vtrc", "/data/x.PRAWvtrc"},      // case-sensitive
        {"/data/x.bin", "praw", "vtrc", "/data/x.binvtrc"},
        {"praw", "praw", "vtrc", ""},                              // nothing left
        {"/data/t.vtrc", "vtrc", "xml", "/data/t.xml"},
        {"/vtrc/t", "vtrc", "xml", "/vtrc/txml"},
    };
    // Streaming the path into the failure message names the row that failed.
    for (const Stem& s : stems)
        EXPECT_EQ(CaptureBackup::replaceEnding(s.path, s.from, s.to), QString(s.expected)) << s.path;
}

TEST(CaptureBackupFile, CleaningAsksFirstAndTheCreationDeletesOnlyTheBackupAndItsStatistics)
{
    QTemporaryDir dir;
    const QString repo = dir.path() + QStringLiteral("/backups");
    QDir().mkpath(repo);
    writeFile(repo + "/fip.praw", "old raw");
    writeFile(repo + "/fip.xml", "old xml");
    writeFile(repo + "/fip.vtrc", "other");

    CaptureBackup b;
    QStringList asked;
    // Records each path it is asked about and declines, so the test can check that only the backup
    // itself is asked about, not its statistics.
    auto no = [&](const QString& path) { asked << path; return false; };
    EXPECT_EQ(b.prepare(request(repo, 0), no), CaptureBackup::Declined);
    EXPECT_EQ(asked, QStringList{repo + "/fip.praw"});
    EXPECT_EQ(readAll(repo + "/fip.praw"), "old raw");
    EXPECT_EQ(readAll(repo + "/fip.xml"), "old xml");
    EXPECT_FALSE(QFile::exists(repo + "/fip.praw.lock"));

    // Yes lets them go, but only the file's creation deletes them: a start
    // abandoned before it leaves them whole.
    const auto yes = [](const QString&) { return true; };
    // After `reserve`, the lock file exists, yet the old files are still whole until `create()`
    // runs.
    EXPECT_EQ(b.reserve(request(repo, 0), yes), CaptureBackup::Ready);
    EXPECT_TRUE(QFile::exists(repo + "/fip.praw.lock"));
    b.abandon();
    EXPECT_FALSE(QFile::exists(repo + "/fip.praw.lock"));
    EXPECT_EQ(readAll(repo + "/fip.praw"), "old raw");
    EXPECT_EQ(readAll(repo + "/fip.xml"), "old xml");

    EXPECT_EQ(b.reserve(request(repo, 0), yes), CaptureBackup::Ready);
    EXPECT_EQ(readAll(repo + "/fip.praw"), "old raw");
    EXPECT_EQ(readAll(repo + "/fip.xml"), "old xml");
    // `create()` deletes only this backup's statistics. The `.vtrc` of the other type in the same
    // folder keeps its contents.
    EXPECT_EQ(b.create(), CaptureBackup::Ready);
    EXPECT_TRUE(QFile::exists(repo + "/fip.praw.lock"));
    EXPECT_FALSE(QFile::exists(repo + "/fip.xml"));
    EXPECT_EQ(readAll(repo + "/fip.vtrc"), "other");
    b.file().append("\x01\x03", 2);
    EXPECT_TRUE(b.finish());
    EXPECT_EQ(readAll(repo + "/fip.praw"), QByteArray("\x01\x03"));
    EXPECT_FALSE(QFile::exists(repo + "/fip.praw.lock"));

    // A time-stamped name of the same second is truncated without a question.
    const QString stamped = CaptureBackup::fileName(request(repo, 1, true));
    writeFile(stamped, "same second");
    bool questioned = false;
    // The asker sets the flag and returns true. The stamped name is truncated with no question
    // asked, so the flag stays false.
    EXPECT_EQ(b.prepare(request(repo, 1, true), [&](const QString&) { return questioned = true; }),
              CaptureBackup::Ready);
    EXPECT_FALSE(questioned);
    EXPECT_TRUE(b.finish());
    EXPECT_EQ(readAll(stamped), "");
}

TEST(CaptureBackupFile, ALockHeldByAnotherProcessRefusesTheStartAndDeletesNothing)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/fip.praw", "raw of another capture");
    writeFile(dir.path() + "/fip.xml", "<stats/>");
    // A lock held outside this process.
    ForeignLock other(dir.path() + "/fip.praw");
    ASSERT_TRUE(other.held());

    CaptureBackup b;
    bool asked = false;
    // The lock is checked before the question, so nothing is asked and neither file is touched.
    EXPECT_EQ(b.prepare(request(dir.path(), 0), [&](const QString&) { return asked = true; }),
              CaptureBackup::LockRefused);
    EXPECT_FALSE(asked);
    EXPECT_EQ(b.message(), "The backup file is already in use:\n" + dir.path() + "/fip.praw");
    EXPECT_FALSE(b.isOpen());
    EXPECT_EQ(readAll(dir.path() + "/fip.praw"), "raw of another capture");
    EXPECT_EQ(readAll(dir.path() + "/fip.xml"), "<stats/>");

    other.release();
    // Once the other lock is released, the same CaptureBackup can start. `abandon()` then releases
    // its own lock.
    EXPECT_EQ(b.prepare(request(dir.path(), 0), [](const QString&) { return true; }), CaptureBackup::Ready);
    b.abandon();
}

// A folder where no lock file can be made is not "in use": the message says
// the folder cannot be written, nothing is asked and nothing is deleted. A
// path through a regular file refuses everyone; a read-only folder refuses
// all but root (its case is left out where the permission bits do not hold).
TEST(CaptureBackupFile, AFolderThatCannotBeWrittenRefusesTheStartSayingSo)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/plain", "a regular file");
    const QString throughAFile = dir.path() + "/plain/backups";
    const QString readOnly = dir.path() + "/readonly";
    ASSERT_TRUE(QDir().mkpath(readOnly));
    writeFile(readOnly + "/fip.praw", "older capture");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Opening a probe file for writing tells whether the read-only bits actually refuse this user,
    // as they do not for root. If they do not hold, that folder's case is skipped.
    const bool bitsHold = !QFile(readOnly + "/probe").open(QIODevice::WriteOnly);
    for (const QString& folder : {throughAFile, readOnly}) {
        if (folder == readOnly && !bitsHold)
            continue;
        SCOPED_TRACE(folder.toStdString());
        CaptureBackup b;
        bool asked = false;
        EXPECT_EQ(b.prepare(request(folder, 0), [&](const QString&) { return asked = true; }),
                  CaptureBackup::LockRefused);
        EXPECT_EQ(b.message(), "The backup folder cannot be written:\n" + folder);
        EXPECT_FALSE(asked);
        EXPECT_FALSE(b.isOpen());
    }
    // The probe exists only if it could be opened. Write permission is given back so that
    // QTemporaryDir can delete the tree. The older capture must still read back unchanged.
    QFile::remove(readOnly + "/probe");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner));
    QFile kept(readOnly + "/fip.praw");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "older capture");
}

TEST(CaptureBackupFile, AFileThatCannotBeCreatedIsReportedWithItsPathAndReleasesTheLock)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/20260304-05h06m07s-fip.vtrc";
    QDir().mkpath(path); // a directory where the file should be
    CaptureBackup b;
    // This case reports Failed, not LockRefused. The lock file next to the path can be made, so
    // the failure comes from creating the file itself, and the lock must be gone afterwards.
    EXPECT_EQ(b.prepare(request(dir.path(), 1, true), nullptr), CaptureBackup::Failed);
    EXPECT_TRUE(b.message().contains(path)) << b.message().toStdString();
    EXPECT_TRUE(b.message().contains("directory", Qt::CaseInsensitive)) << b.message().toStdString();
    EXPECT_FALSE(QFile::exists(path + ".lock"));
}

TEST(CaptureBackupFile, AFullDiskStopsTheRawBackupWithAMessageNamingTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/fip.praw";
    // The file size limit applies only to the forked child, so a full disk is simulated without
    // filling a real one. The lambda captures `dir` by reference, which is valid in the child
    // because the child has its own copy of the process memory.
    const bool reported = inChildWithFileLimit(64 * 1024, [&] {
        TraceFixture t;
        t.reset(true);
        CaptureBackup b;
        if (b.prepare(request(dir.path(), 0), nullptr) != CaptureBackup::Ready)
            return false;
        b.file().setBound(8192);
        t.hooks.rawBackup = &b.file();
        bool failedDuringCapture = false;
        // Each pass feeds two frames, and the loop stops at the first pass after which the file
        // reports failure. The 4000 passes are only a ceiling. The test passes only if the failure
        // shows up during the capture, `finish()` then returns false, the message names the file,
        // and the lock is gone.
        for (int i = 0; i < 4000 && !failedDuringCapture; ++i) {
            feedEvents(t, {idDat(0x0101), rpDat({quint8(i), 1, 2, 3, 4, 5, 6, 7})});
            failedDuringCapture = b.file().failed();
        }
        const bool finished = b.finish();
        return failedDuringCapture && !finished && b.message().contains(path)
               && !QFile::exists(path + ".lock");
    });
    EXPECT_TRUE(reported);
}

// Both raw layouts as the capture hands them over: the header, then one
// chunk of three records of 35, 39 and 35 bytes (TLV frame nodes of card
// events for version 1, watcher packet records for version 2), then a
// record of 3 bytes. Sizes worked out by hand from the record layouts.
struct RawLimitRow
{
    const char* name;
    int version;
    qint64 limit;
    // A limit of 0 keeps everything. Otherwise only whole records up to the limit are kept. In
    // version 1 the records end at bytes 37, 76 and 111, and the tail at 114. A limit of 57
    // therefore keeps 37, 110 keeps 76, 113 keeps 111, and 36 keeps only the 2-byte header.
    // Version 2 has a 1-byte header, so the ends are 36, 75, 110 and 113: a limit of 109 keeps 75
    // and 112 keeps 110.
    int kept; // bytes of the file
};

// Listed by its name, not by its bytes, beside the test's name.
static void PrintTo(const RawLimitRow& row, std::ostream* os) { *os << row.name; }

class RawLimit : public ::testing::TestWithParam<RawLimitRow>
{
};

TEST_P(RawLimit, KeepsTheWholeRecordsThatFitAndNothingAfterThem)
{
    const RawLimitRow& row = GetParam();
    const bool v1 = row.version == 1;
    Bytes bytes = v1 ? Bytes{1, 1} : Bytes{2};
    const int header = int(bytes.size());
    Bytes chunk;
    for (const Bytes& f : {idDat(0x0105), rpDat({1, 2, 3, 4}), idDat(0x0106)})
        append(chunk, v1 ? tlvRecord(f) : packetRecord(f));
    // 35 + 39 + 35 bytes, the same total in both layouts.
    ASSERT_EQ(chunk.size(), 109u);
    const Bytes tail = v1 ? Bytes{0x01, 0x01, 0x00} : Bytes{0x01, 0x00, 0x03};

    QTemporaryDir dir;
    CaptureBackup b;
    ASSERT_EQ(b.prepare(request(dir.path(), 0), nullptr), CaptureBackup::Ready);
    b.file().setLimit(row.limit);
    b.appendRaw(reinterpret_cast<const char*>(bytes.data()), header);
    b.appendRaw(reinterpret_cast<const char*>(chunk.data()), int(chunk.size()));
    b.appendRaw(reinterpret_cast<const char*>(tail.data()), int(tail.size()));
    // The limit counts as reached exactly when one is set and the kept size is below the full
    // file: 114 bytes for version 1 and 113 for version 2.
    EXPECT_EQ(b.file().limitReached(), row.limit != 0 && row.kept < header + 109 + 3);
    ASSERT_TRUE(b.finish());
    append(bytes, chunk);
    append(bytes, tail);
    QFile written(dir.path() + "/fip.praw");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), qbytes(bytes).left(row.kept));
}

// The name generator makes each row's `name` the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Table, RawLimit,
    ::testing::Values(RawLimitRow{"v1NoLimit", 1, 0, 114}, RawLimitRow{"v1Exact", 1, 114, 114},
                      RawLimitRow{"v1TailLeftOut", 1, 113, 111}, RawLimitRow{"v1InTheSecondRecord", 1, 57, 37},
                      RawLimitRow{"v1InTheThirdRecord", 1, 110, 76},
                      RawLimitRow{"v1AfterTheSecondRecord", 1, 76, 76}, RawLimitRow{"v1HeaderOnly", 1, 36, 2},
                      RawLimitRow{"v2NoLimit", 2, 0, 113}, RawLimitRow{"v2InTheThirdRecord", 2, 109, 75},
                      RawLimitRow{"v2OneByteShort", 2, 112, 110}),
    [](const ::testing::TestParamInfo<RawLimitRow>& i) { return std::string(i.param.name); });

TEST(TraceFiles, ATraceBackupAndAConvertedRawBackupAreEqual)
{
    // 40 cycles give 440 frames. The events (version 1) and the packets (version 2) each go
    // through both captures.
    const std::vector<Bytes> frames = mixedFrames(40);
    expectConversionEqualsTrace(1, [&](TraceFixture& t) { feedEvents(t, frames); }, frames.size());
    expectConversionEqualsTrace(2, [&](TraceFixture& t) { feedPackets(t, frames); }, frames.size());
}

// Blocks that the capture tolerates: the records it reads from them are
// those the conversion of its raw backup reads, and no more. The frame
// counts are those of whole frame records plus cut frame nodes.
TEST(TraceFiles, TheConversionOfARawBackupDecodesWhatItsCaptureDecoded)
{
    const Bytes cutNode = [] {
        Bytes node = tlvRecord(rpDat({1, 2, 3, 4, 5}));
        // The node's length field still says it is whole, so the data it claims runs past the end
        // of its record.
        node.resize(node.size() - 4); // its length still counts the four bytes
        return node;
    }();
    const Bytes otherNode{0x10, 0x02, 0xAA, 0xBB};
    const Bytes cutOtherNode{0x45, 0x20, 0x01, 0x02};
    const Bytes cutHeader{0xC0, 0x00};
    struct EventCase { const char* name; Bytes tail; size_t frames; };
    const EventCase events[] = {
        {"a frame node cut by its record", cutNode, 1},
        {"a frame node header cut by its record", cutHeader, 0},
        {"another node cut by its record", cutOtherNode, 0},
        {"another node, whole", otherNode, 0},
    };
    // Between the two copies of `around` there is one extra event record: a whole ID_DAT node
    // followed by the case's tail. The expected line count is therefore 22 + 22 + 1, plus one more
    // when the tail is a cut frame node.
    const std::vector<Bytes> around = mixedFrames(2); // 22 frames
    for (const EventCase& k : events) {
        SCOPED_TRACE(k.name);
        const Feed feed = [&](TraceFixture& t) {
            feedEvents(t, around);
            Bytes data = tlvRecord(idDat(0x0101));
            append(data, k.tail);
            t.analyzer.feedBlock(1, qbytes(eventRecord(t.cp++, data)));
            feedEvents(t, around);
        };
        expectConversionEqualsTrace(1, feed, 2 * around.size() + 1 + k.frames);
    }

    PacketFields f;
    f.stampUs = 1700000000000000ull;
    const Bytes shortFrameRecord{0xC0, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0};
    const Bytes belowHeader{0xC0, 0x00, 0x01};
    struct PacketCase { const char* name; Bytes block; size_t frames; };
    const PacketCase packets[] = {
        // The decoding ends at the short record: one frame, and the second
        // packet of the block is dropped.
        {"a frame record shorter than its header",
         [&] {
             Bytes b = packet(100, {packetRecord(idDat(0x0101), f), shortFrameRecord, packetRecord(idDat(0x0102), f)});
             append(b, packet(101, {packetRecord(idDat(0x0103), f)}));
             return b;
         }(),
         1},
        {"a record length below its header",
         packet(100, {packetRecord(idDat(0x0101), f), belowHeader, packetRecord(idDat(0x0102), f)}), 1},
        {"more records counted than sent", packet(100, {packetRecord(idDat(0x0101), f)}, 3), 1},
    };
    for (const PacketCase& k : packets) {
        SCOPED_TRACE(k.name);
        const Feed feed = [&](TraceFixture& t) {
            feedPackets(t, around);
            t.analyzer.feedBlock(2, qbytes(k.block));
            feedPackets(t, around);
        };
        // In every packet case only the first record of the odd block is decoded, so the count is
        // 44 + 1.
        expectConversionEqualsTrace(2, feed, 2 * around.size() + k.frames);
    }
}

TEST(TraceFiles, RefusedConversionsLeaveTheDestinationByteForByte)
{
    struct Case { const char* name; QByteArray raw; const char* message; };
    const Case cases[] = {
        {"empty", QByteArray(), "Invalid praw file version."},
        {"version 3", QByteArray("\x03\x01", 2), "Invalid praw file version."},
        {"version 0", QByteArray("\x00\x01", 2), "Invalid praw file version."},
        {"speed 4", QByteArray("\x01\x04", 2), "Invalid FIP speed extract from praw file."},
        {"speed 255", QByteArray("\x01\xff", 2), "Invalid FIP speed extract from praw file."},
        {"no speed byte", QByteArray("\x01", 1), "Invalid FIP speed extract from praw file."},
    };
    QTemporaryDir dir;
    const QString destination = dir.path() + "/kept.vtrc";
    writeFile(destination, "a trace kept\n");
    // Each case gets a fresh Conversion and a rewritten source. The refusal comes before the
    // replace question, so the question is never asked, the destination keeps its text, and no
    // lock is left behind.
    for (const Case& k : cases) {
        Conversion c;
        writeFile(dir.path() + "/in.praw", k.raw);
        EXPECT_EQ(c.run(dir.path() + "/in.praw", destination), TraceConversion::Refused) << k.name;
        EXPECT_EQ(c.conversion.message(), k.message) << k.name;
        EXPECT_EQ(c.conversion.messageKind(), TraceConversion::Warning) << k.name;
        EXPECT_EQ(c.replaceQuestions, 0) << k.name;
        EXPECT_EQ(readAll(destination), "a trace kept\n") << k.name;
        EXPECT_FALSE(QFile::exists(destination + ".lock")) << k.name;
    }

    Conversion missing;
    EXPECT_EQ(missing.run(dir.path() + "/absent.praw", destination), TraceConversion::Refused);
    EXPECT_EQ(missing.conversion.message(), "Impossible to open source file (praw).");

    // The label mode without any Mnemonic.
    writeFile(dir.path() + "/in.praw", QByteArray("\x01\x01", 2));
    Conversion labels;
    // Depth 4 needs the Mnemonics, and this fixture has none. The refusal is reported as
    // information, not as a warning.
    EXPECT_EQ(labels.run(dir.path() + "/in.praw", destination, 4), TraceConversion::Refused);
    EXPECT_EQ(labels.conversion.message(), "No mnemonic found. Please open a valid tovren file to continue.");
    EXPECT_EQ(labels.conversion.messageKind(), TraceConversion::Information);

    // No to the question about the existing destination.
    Conversion declined;
    declined.replace = false;
    EXPECT_EQ(declined.run(dir.path() + "/in.praw", destination), TraceConversion::Refused);
    EXPECT_EQ(declined.replaceQuestions, 1);
    EXPECT_EQ(declined.conversion.messageKind(), TraceConversion::NoMessage);
    EXPECT_EQ(readAll(destination), "a trace kept\n");

    // The destination locked by another process.
    ForeignLock other(destination);
    ASSERT_TRUE(other.held());
    Conversion locked;
    // The destination's lock is checked before the question, so nothing is asked. The refusal
    // carries its own message kind.
    EXPECT_EQ(locked.run(dir.path() + "/in.praw", destination), TraceConversion::Refused);
    EXPECT_EQ(locked.conversion.messageKind(), TraceConversion::LockInformation);
    EXPECT_EQ(locked.conversion.message(), "The backup file is already in use:\n" + destination);
    EXPECT_EQ(locked.replaceQuestions, 0);
    EXPECT_EQ(readAll(destination), "a trace kept\n");
    other.release();

    // The source as its own destination.
    Conversion itself;
    // A path that goes up and back into the same folder still resolves to the source, so the run
    // is refused and the source keeps its two bytes.
    EXPECT_EQ(itself.run(dir.path() + "/in.praw", dir.path() + "/../" + QFileInfo(dir.path()).fileName() + "/in.praw"),
              TraceConversion::Refused);
    EXPECT_EQ(itself.conversion.message(), "The destination file is the source file.");
    EXPECT_EQ(readAll(dir.path() + "/in.praw"), QByteArray("\x01\x01", 2));

    Conversion accepted;
    // A version 1 header with no records converts to an empty trace. The existing destination is
    // replaced after one question.
    EXPECT_EQ(accepted.run(dir.path() + "/in.praw", destination), TraceConversion::Done);
    EXPECT_EQ(accepted.replaceQuestions, 1);
    EXPECT_EQ(readAll(destination), "");
}

TEST(TraceFiles, ACancelledConversionKeepsItsLinesAndReleasesEverything)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeRawBackup(dir.path(), mixedFrames(5)));

    Conversion c;
    bool stop = false;
    TraceConversion::Callbacks callbacks;
    // `stop` turns true as soon as the conversion reports that it is running, so the run ends as
    // Cancelled. The destination it created is left empty and unlocked.
    callbacks.running = [&](bool running) { stop = running; }; // the cancel button, at once
    callbacks.confirmReplace = [] { return true; };
    c.conversion.setCallbacks(callbacks);
    const QString destination = dir.path() + "/cut.vtrc";
    EXPECT_EQ(c.run(dir.path() + "/fip.praw", destination, 2, &stop), TraceConversion::Cancelled);
    EXPECT_EQ(readAll(destination), "");
    EXPECT_FALSE(QFile::exists(destination + ".lock"));
    callbacks.running = nullptr;
    c.conversion.setCallbacks(callbacks);
    // Without the cancelling callback the same source converts whole: 5 cycles give 55 lines. The
    // destination left by the first run is replaced.
    EXPECT_EQ(c.run(dir.path() + "/fip.praw", destination, 2), TraceConversion::Done);
    EXPECT_EQ(lines(readAll(destination)).size(), 55u);
}

TEST(TraceFiles, AFullDiskEndsTheConversionWithAMessageNamingTheFile)
{
    QTemporaryDir dir;
    // The raw file must stay below sixteen times 64 KiB.
    ASSERT_TRUE(writeRawBackup(dir.path(), mixedFrames(2000))); // 22,000 lines, well over 64 KiB of trace
    ASSERT_LT(QFileInfo(dir.path() + "/fip.praw").size(), 64 * 1024 * 16);

    const QString destination = dir.path() + "/full.vtrc";
    const QString source = dir.path() + "/fip.praw";
    // The child may write the source's size plus 64 KiB. The 22,000 trace lines go beyond that, so
    // writing the destination fails before the conversion ends. The test passes only if the run
    // ends as Failed, the message names the destination, and the lock is gone.
    const bool reported = inChildWithFileLimit(QFileInfo(source).size() + 64 * 1024, [&] {
        Conversion c;
        c.t.writer.setBound(16384);
        const TraceConversion::Status status = c.run(source, destination);
        return status == TraceConversion::Failed && c.conversion.message().contains(destination)
               && !QFile::exists(destination + ".lock");
    });
    EXPECT_TRUE(reported);
}

// Every input of the fuzz corpus, read as a file of either version: a file
// read to its end is Done; one that cannot be is Stopped with a warning that
// names the byte where its last readable record ends, and its trace keeps a
// line for every frame record before that byte.
TEST(TraceFiles, TheFuzzCorpusConvertsToItsLastReadableRecord)
{
    QTemporaryDir dir;
    QDirIterator corpus(QStringLiteral(QUENDRIX_TEST_DATA_DIR "/workbench/capture/corpus/captureanalyzer"),
                        QDir::Files);
    int inputs = 0, stopped = 0;
    while (corpus.hasNext()) {
        const QByteArray bytes = readAll(corpus.next());
        // Each corpus input is read once with a version 1 header and once with a version 2 header,
        // so `inputs` counts two runs per corpus file.
        for (const QByteArray& header : {QByteArray("\x01\x03", 2), QByteArray("\x02", 1)}) {
            SCOPED_TRACE(corpus.fileName().toStdString() + " version " + std::to_string(int(header.at(0))));
            const QByteArray file = header + bytes;
            writeFile(dir.path() + "/f.praw", file);
            // `walkRaw` works out, independently of the converter, whether the file reads to its
            // end, where reading stops, and how many frame lines to expect.
            const RawWalk expected = walkRaw(file);
            Conversion c;
            QElapsedTimer timer;
            timer.start();
            const TraceConversion::Status status = c.run(dir.path() + "/f.praw", dir.path() + "/f.vtrc");
            // Each conversion must take under 20 seconds.
            EXPECT_LT(timer.elapsed(), 20000);
            if (expected.whole) {
                EXPECT_EQ(status, TraceConversion::Done);
                EXPECT_EQ(c.conversion.messageKind(), TraceConversion::NoMessage);
            } else {
                ++stopped;
                EXPECT_EQ(status, TraceConversion::Stopped);
                EXPECT_EQ(c.conversion.messageKind(), TraceConversion::Warning);
                EXPECT_TRUE(c.conversion.message().contains(QStringLiteral(" byte %1").arg(expected.stopAt)))
                    << c.conversion.message().toStdString() << " expected byte " << expected.stopAt;
            }
            EXPECT_EQ(lines(readAll(dir.path() + "/f.vtrc")).size(), expected.frames);
            EXPECT_FALSE(QFile::exists(dir.path() + "/f.vtrc.lock"));
            ++inputs;
        }
    }
    // At least 14 runs, that is at least seven corpus files, and at least one of them must stop
    // early.
    EXPECT_GE(inputs, 14);
    EXPECT_GE(stopped, 1);
}

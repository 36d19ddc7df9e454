/*
 * Builds the fixture's analyzer, fixed at a clock of nowMs, whose hooks write trace lines through
 * a TraceWriter while the offsets of each row are collected in rows. It feeds hand-made frames
 * either as one card event record per frame on flow 1 or as a single watcher packet on flow 2. It
 * also reads files back and splits text into lines and tab-separated fields. ForeignLock forks a
 * child that takes the lock file and reports by pipe whether it got it; release() closes the other
 * pipe so the child unlocks and exits, then reaps it.
 */
#include "capturefilesfixture.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QLockFile>
#include <QLoggingCategory>

using namespace capturebytes;

namespace {

// Dates in the tests are written for UTC.
const bool utcClock = [] {
    // Set once during static initialisation, before any test formats a date.
    setenv("TZ", "UTC", 1);
    tzset();
    QLoggingCategory::setFilterRules(QStringLiteral("quendrix.capture.debug=false"));
    return true;
}();

} // namespace

TraceFixture::TraceFixture(quint8 sourceSpeed) : writer(analyzer)
{
    (void)utcClock;
    hooks.traceWriter = &writer;
    analyzer.setHooks(&hooks);
    analyzer.setClock([this] { return nowMs; });
    analyzer.setSourceSpeed(sourceSpeed);
    writer.setRowSink([this](const QList<qint64>& offsets) { rows += offsets; });
    reset();
}

void TraceFixture::reset(bool rawBackup)
{
    CaptureAnalyzer::Options o;
    o.paddingIdentifier = QStringLiteral("1E0");
    o.rawBackup = rawBackup;
    analyzer.setOptions(o);
    analyzer.initAnalysisContext();
}

void TraceFixture::feedEvents(const std::vector<Bytes>& frames, Fields fields)
{
    // cp is a quint8, so record numbers wrap after 255.
    for (const Bytes& f : frames)
        analyzer.feedBlock(1, qbytes(eventRecord(cp++, tlvRecord(f, fields))));
}

void TraceFixture::feedPacket(const std::vector<Bytes>& frames, PacketFields fields)
{
    std::vector<Bytes> records;
    for (const Bytes& f : frames) {
        records.push_back(packetRecord(f, fields));
        // Each frame is stamped 100 µs after the one before: a start of s gives s, s+100, s+200.
        fields.stampUs += 100;
    }
    analyzer.feedBlock(2, qbytes(packet(packetCounter++, records)));
}

std::vector<Bytes> decisionFrames()
{
    Bytes damaged = rpDat({0x33});
    // Flipping bits of the last byte, an FCS byte, makes the response fail its FCS check.
    damaged.back() ^= 0x5A;
    return {idDat(0x0101), rpDat({0x11, 0x22}), idDat(0x0101), rpDat({0x11, 0x22}),
            idDat(0x01E0), damaged,             idDat(0x0102)};
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

std::vector<std::string> lines(const QByteArray& text)
{
    std::vector<std::string> out;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            out.emplace_back(text.constData() + start, size_t(i - start));
            start = i + 1;
        }
    }
    // A final line without a newline is kept: "a\nb" gives two lines, while "a\n" gives one.
    if (start < text.size())
        out.emplace_back(text.constData() + start, size_t(text.size() - start));
    return out;
}

std::string field(const std::string& line, int n)
{
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        // For "x\ty\tz" with n=1, the first tab is at 1, so start is 2 and the result is "y"; a
        // line with fewer fields gives an empty string.
        start = line.find('\t', start);
        if (start == std::string::npos)
            return std::string();
        ++start;
    }
    const size_t end = line.find('\t', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

ForeignLock::ForeignLock(const QString& path)
{
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0)
        return;
    const QString lockPath = path + QStringLiteral(".lock");
    m_pid = fork();
    if (m_pid == 0) {
        close(up[0]);
        close(down[1]);
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        const char held = lock.tryLock(1000) ? 1 : 0;
        if (write(up[1], &held, 1) != 1)
            _exit(2);
        char c;
        // Blocks until the parent closes its end and read returns 0; only then is the lock
        // dropped.
        while (read(down[0], &c, 1) > 0) {
        }
        lock.unlock();
        _exit(0);
    }
    close(up[1]);
    close(down[0]);
    m_toChild = down[1];
    char held = 0;
    // Stays false if the child could not write or did not get the lock.
    m_held = read(up[0], &held, 1) == 1 && held == 1;
    close(up[0]);
}

ForeignLock::~ForeignLock()
{
    release();
}

void ForeignLock::release()
{
    if (m_toChild >= 0) {
        close(m_toChild);
        m_toChild = -1;
    }
    if (m_pid > 0) {
        int status = 0;
        // Reaping the child means the lock is gone by the time release() returns.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    m_held = false;
}

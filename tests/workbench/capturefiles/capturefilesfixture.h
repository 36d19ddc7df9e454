// A capture analyzer whose hooks write its trace lines through a
// TraceWriter and its raw backup into a BackupFile, fed hand-written frames
// under a fixed clock; and the helpers that read files back and hold a lock
// from another process.
#ifndef QUENDRIX_TESTS_CAPTUREFILESFIXTURE_H
#define QUENDRIX_TESTS_CAPTUREFILESFIXTURE_H

#include <string>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

#include "backupfile.h"
#include "captureanalyzer.h"
#include "capturefilehooks.h"
#include "capturebytes.h"
#include "tracewriter.h"

struct TraceFixture
{
    CaptureFileHooks hooks;
    CaptureAnalyzer analyzer;
    TraceWriter writer;
    QList<qint64> rows; // offsets handed to the trace table
    qint64 nowMs = 1700000000000;
    quint8 cp = 0;
    quint64 packetCounter = 1;

    explicit TraceFixture(quint8 sourceSpeed = 1);

    // Resets the analysis context with the padding identifier 0x01E0.
    void reset(bool rawBackup = false);
    // Frames as card event records, one record a frame.
    void feedEvents(const std::vector<capturebytes::Bytes>& frames, capturebytes::Fields fields);
    // Frames as one watcher packet.
    void feedPacket(const std::vector<capturebytes::Bytes>& frames, capturebytes::PacketFields fields);
};

// The line every test feeds: ID_DAT 0x0101, RP_DAT, the same again (the
// response unchanged), the padding identifier 0x01E0, a response with a
// damaged FCS, ID_DAT 0x0102.
std::vector<capturebytes::Bytes> decisionFrames();

QByteArray readAll(const QString& path);
std::vector<std::string> lines(const QByteArray& text);
// Field `n` of a tab-separated line.
std::string field(const std::string& line, int n);

// Another process that holds the lock file of `path` until release().
class ForeignLock
{
public:
    explicit ForeignLock(const QString& path);
    ~ForeignLock();
    bool held() const { return m_held; }
    void release();

private:
    int m_pid = -1;
    int m_toChild = -1;
    bool m_held = false;
};

#endif

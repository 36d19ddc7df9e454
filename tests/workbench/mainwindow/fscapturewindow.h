#pragma once

#include "FreePort.h"
#include "FS.h"
#include "capturebytes.h"
#include "recordingdialogs.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <functional>
#include <memory>

// A window of the capture tests: recording dialogs, no board detection, and
// a clock the test moves.
// Its backups go to a folder of its own, which outlives it, unless it keeps
// the folder its settings name.
struct CaptureWindow {
    RecordingDialogs dialogs;
    qint64 clockMs = 1700000000000LL;
    QTemporaryDir backups;
    std::unique_ptr<FS> fs;
    // adjust: changes to the window's seams beyond the tests' own.
    explicit CaptureWindow(const std::function<void(FSSeams&)>& adjust = {}, bool settingsBackupFolder = false)
    {
        FSSeams seams;
        seams.dialogs = &dialogs;
        seams.boardDetection = false;
        seams.clock = [this] { return clockMs; };
        if (adjust)
            adjust(seams);
        fs = std::make_unique<FS>(nullptr, seams);
        if (!settingsBackupFolder)
            fs->defaultBackupDirectory = backups.path();
    }
};

// The bytes of a file, empty when it cannot be read.
inline QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Field 4 of a trace line: the local date and time of a frame, to the
// microsecond.
inline QString traceDateText(quint64 us)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(us / 1000)).toString(QStringLiteral("[yyyy-MM-dd] hh:mm:ss.zzz"))
           + QString::asprintf("%03d", int(us % 1000));
}

// A capture's backup of `fileType` (0 raw, 1 trace), without time stamp or
// limits, traced at `depth`.
inline void chooseBackup(FS& fs, int fileType, int depth)
{
    fs.ui->backupYes->setChecked(true);
    fs.ui->backupFileType->setCurrentIndex(fileType);
    fs.ui->backupTimeStampedNo->setChecked(true);
    fs.ui->backupSizeLimit->setChecked(false);
    fs.ui->backupTimeLimit->setChecked(false);
    fs.ui->depthAnalysisSlider->setValue(depth);
}

// The first statistic (counter or text) in which two windows differ, as
// "key: value / value"; empty when they hold the same.
inline QString statisticsDifference(FS& one, FS& other)
{
    const auto counters = one.getStatisticalAnalysisCounters();
    const auto otherCounters = other.getStatisticalAnalysisCounters();
    if (counters.size() != otherCounters.size())
        return QStringLiteral("counter lists differ in size");
    for (int i = 0; i < counters.size(); ++i)
        if (*counters.at(i).second != *otherCounters.at(i).second)
            return QStringLiteral("%1: %2 / %3").arg(counters.at(i).first).arg(*counters.at(i).second)
                .arg(*otherCounters.at(i).second);
    const auto texts = one.getStatisticalAnalysisInfoAndTime();
    const auto otherTexts = other.getStatisticalAnalysisInfoAndTime();
    if (texts.size() != otherTexts.size())
        return QStringLiteral("text lists differ in size");
    for (int i = 0; i < texts.size(); ++i)
        if (*texts.at(i).second != *otherTexts.at(i).second)
            return QStringLiteral("%1: %2 / %3").arg(texts.at(i).first, *texts.at(i).second, *otherTexts.at(i).second);
    return QString();
}

// Settings, data folders and the board list of the test only.
inline void isolateCaptureTestHome(const QTemporaryDir& home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    // No board: the list is empty, not missing.
    QFile boards(home.path() + "/boards.txt");
    boards.open(QIODevice::WriteOnly);
    qputenv("QDX_BOARDS", boards.fileName().toUtf8());
}

// A loopback UDP port of the test's own.
inline quint16 freeUdpPort()
{
    return testsupport::freePort();
}

// The remote watcher on the loopback: TCP (a watcher server) or UDP.
inline void chooseRemote(FS& fs, bool tcp, quint16 port)
{
    fs.ui->serverLocation->setChecked(true);
    (tcp ? fs.ui->tcpRemote : fs.ui->udpRemote)->setChecked(true);
    fs.ui->ovIPAddress->setText(QStringLiteral("127.0.0.1"));
    fs.ui->ovPortNumber->setValue(port);
}

#ifdef LOCKHOLDER_PROGRAM
// Another program holding the lock of a backup file until release().
class LockHolder
{
public:
    explicit LockHolder(const QString& path)
    {
        m_process.start(QStringLiteral(LOCKHOLDER_PROGRAM), {path});
        m_held = m_process.waitForReadyRead(20000) && m_process.readLine() == "held\n";
    }
    ~LockHolder() { release(); }
    bool held() const { return m_held; }
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
        m_held = false;
    }

private:
    QProcess m_process;
    bool m_held = false;
};
#endif

// Three ID_DAT 0x0105 / RP_DAT pairs of a 1 Mbit/s bus as one watcher
// packet: 100 µs apart, each response 50 µs after its identifier.
inline QByteArray packetOfFrames(quint64 counter, quint64 stampUs)
{
    using namespace capturebytes;
    std::vector<Bytes> records;
    for (int i = 0; i < 3; ++i) {
        PacketFields f;
        f.stampUs = stampUs + quint64(i) * 100;
        records.push_back(packetRecord(idDat(0x0105), f));
        f.stampUs += 50;
        records.push_back(packetRecord(rpDat({1, 2, 3, 4}), f));
    }
    return qbytes(packet(counter, records));
}

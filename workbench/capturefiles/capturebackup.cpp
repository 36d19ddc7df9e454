/*
 * Names a capture's backup file, takes its lock, deletes an older backup of the same name once
 * that is allowed, creates the file, and closes it when the capture ends. reserve() must come
 * before create(), and prepare() runs both in turn. reserve() sets m_cleaning when the older file
 * may be deleted, and create() uses it up. abandon() clears it, so a later create() deletes
 * nothing. Raw bytes pass through appendRaw(), which writes only whole records under the file's
 * size limit.
 */
#include "capturebackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString extensionOf(int fileType)
{
    if (fileType == CaptureBackup::RawBackup)
        return QStringLiteral("praw");
    if (fileType == CaptureBackup::TraceBackup)
        return QStringLiteral("vtrc");
    return QString();
}

} // namespace

QString CaptureBackup::fileName(const Request& request)
{
    const QString extension = extensionOf(request.fileType);
    if (extension.isEmpty())
        return QString();
    QString stamp;
    if (request.timeStamped)
        stamp = request.start.toString(QStringLiteral("yyyyMMdd-hh'h'mm'm'ss's'-"));
    return request.repository + QLatin1Char('/') + stamp + QStringLiteral("fip.") + extension;
}

QString CaptureBackup::statisticsPath(const QString& backupPath)
{
    const QFileInfo info(backupPath);
    // suffix() is the text after the last dot, so "x.praw" gives "x.xml". A path with no dot has
    // an empty suffix and gets "xml" appended with no dot.
    return replaceEnding(backupPath, info.suffix(), QStringLiteral("xml"));
}

QString CaptureBackup::replaceEnding(const QString& path, const QString& ending, const QString& newEnding)
{
    // Example: "x.praw" with ending "praw" leaves the stem "x.". A path that is nothing but the
    // ending leaves an empty stem, and so an empty result.
    const QString stem = path.endsWith(ending) ? path.left(path.size() - ending.size()) : path;
    return stem.isEmpty() ? QString() : stem + newEnding;
}

CaptureBackup::Result CaptureBackup::reserve(const Request& request, const ConfirmCleaning& confirm)
{
    // Drops any lock and pending cleaning left by an earlier reserve(), so each reservation starts
    // from nothing.
    abandon();
    m_message.clear();
    m_type = request.fileType;
    m_extension = extensionOf(request.fileType);
    if (m_extension.isEmpty())
        return Declined;
    m_directory = request.repository;
    QDir().mkpath(m_directory);
    m_path = fileName(request);

    // The lock first: while another capture or program holds it, nothing
    // of its files is asked about or deleted.
    if (!m_file.lock(m_path)) {
        m_message = m_file.errorText();
        return LockRefused;
    }
    // A time-stamped name is not checked for an existing file. Only the fixed name leads to the
    // question.
    if (!request.timeStamped && QFileInfo::exists(m_path)) {
        if (!confirm || !confirm(m_path)) {
            abandon();
            return Declined;
        }
        m_cleaning = true;
    }
    return Ready;
}

CaptureBackup::Result CaptureBackup::create()
{
    // The flag is read and cleared first, so a second create() never deletes the older backup
    // again.
    const bool cleaning = m_cleaning;
    m_cleaning = false;
    if (cleaning)
        QFile::remove(m_path);
    if (!m_file.create()) {
        m_message = m_file.errorText();
        return Failed;
    }
    // The statistics go with the backup they describe, once its successor
    // is there.
    if (cleaning)
        QFile::remove(m_directory + QStringLiteral("/fip.xml"));
    return Ready;
}

CaptureBackup::Result CaptureBackup::prepare(const Request& request, const ConfirmCleaning& confirm)
{
    const Result reserved = reserve(request, confirm);
    return reserved == Ready ? create() : reserved;
}

void CaptureBackup::abandon()
{
    m_cleaning = false;
    m_file.abandon();
}

void CaptureBackup::appendRaw(const char* data, int size)
{
    if (m_file.limitReached() || size <= 0)
        return;
    // The file's first byte is the header's version. It is kept because it decides how records are
    // measured once the limit is reached.
    if (m_file.size() == 0)
        m_rawVersion = data[0];
    const qint64 room = m_file.room();
    if (size <= room) {
        m_file.append(data, size);
        return;
    }
    // Only whole records fit: the rest of this chunk is dropped, and the limit is marked so that
    // nothing else is appended.
    m_file.append(data, wholeRawRecords(m_rawVersion, data, int(room)));
    m_file.reachLimit();
}

// Version 2 records (watcher packets) carry their whole length in bytes 1
// and 2; version 1 records are TLV nodes, whose length follows a one-byte
// tag in two bytes (tags from 0x80) or one.
int CaptureBackup::wholeRawRecords(char version, const char* data, int room)
{
    const quint8* bytes = reinterpret_cast<const quint8*>(data);
    int pos = 0;
    while (pos < room) {
        // Version 1, tag 0x85 then 0x01 0x02: header 3, length 3+258=261. Version 1, tag 0x10 then
        // 5: header 2, length 7. Version 2, bytes 1-2 equal to 16: the record is 16 bytes, header
        // included.
        const int header = version == 2 ? 3 : (bytes[pos] & 0x80) ? 3 : 2;
        if (room - pos < header)
            return pos;
        const int field = header == 3 ? bytes[pos + 1] << 8 | bytes[pos + 2] : bytes[pos + 1];
        const int length = version == 2 ? field : header + field;
        // A length shorter than its header would never move pos forward. A record reaching past
        // room is cut, so the count stops before it.
        if (length < header || length > room - pos)
            return pos;
        pos += length;
    }
    return pos;
}

bool CaptureBackup::finish()
{
    // With nothing open or locked there is nothing to close. The result only reports whether an
    // earlier write failed.
    if (!m_file.isOpen() && !m_file.isLocked())
        return !m_file.failed();
    if (m_file.close())
        return true;
    m_message = m_file.errorText();
    return false;
}

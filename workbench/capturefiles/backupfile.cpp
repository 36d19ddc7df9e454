#include "backupfile.h"

#include <limits>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>

namespace {

const int kLockWaitMs = 100;

QString tr(const char* text)
{
    return QCoreApplication::translate("BackupFile", text);
}

} // namespace

BackupFile::BackupFile() = default;

BackupFile::~BackupFile()
{
    abandon();
}

bool BackupFile::lock(const QString& path)
{
    abandon();
    m_path = path;
    m_failed = false;
    m_error.clear();
    m_lock.reset(new QLockFile(path + QStringLiteral(".lock")));
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(kLockWaitMs))
        return true;
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    // Only a lock that someone else holds means the file is in use. A folder
    // where the lock file cannot be made (no write permission, a read-only
    // disk, a path through a regular file) is told as what it is.
    if (error == QLockFile::LockFailedError)
        return fail(tr("The backup file is already in use:\n") + path);
    return fail(tr("The backup folder cannot be written:\n") + QFileInfo(path).absolutePath());
}

bool BackupFile::isLocked() const
{
    return m_lock && m_lock->isLocked();
}

bool BackupFile::create()
{
    if (!isLocked())
        return fail(tr("The backup file is not locked:\n") + m_path);
    m_file.setFileName(m_path);
    // Unbuffered: the bytes are gathered here, and each write's result is
    // the system's.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        const QString reason = m_file.errorString();
        unlock();
        return fail(tr("Cannot create the backup file %1: %2").arg(m_path, reason));
    }
    m_written = 0;
    m_pending.resize(0);
    m_pending.reserve(m_bound);
    return true;
}

void BackupFile::setLimit(qint64 bytes)
{
    m_limit = qMax<qint64>(0, bytes);
    m_limitReached = false;
}

qint64 BackupFile::room() const
{
    if (m_limit == 0)
        return std::numeric_limits<qint64>::max();
    return qMax<qint64>(0, m_limit - size());
}

bool BackupFile::append(const char* data, int size)
{
    if (m_failed || !m_file.isOpen())
        return false;
    m_pending.append(data, size);
    return m_pending.size() < m_bound || flush();
}

bool BackupFile::flush()
{
    if (m_failed)
        return false;
    if (m_pending.isEmpty() || !m_file.isOpen())
        return true;
    const bool done = writeNow(m_pending.constData(), m_pending.size());
    m_pending.resize(0);
    return done;
}

bool BackupFile::write(const char* data, qint64 size)
{
    if (!flush() || !m_file.isOpen())
        return false;
    return writeNow(data, size);
}

bool BackupFile::writeNow(const char* data, qint64 size)
{
    const qint64 done = m_file.write(data, size);
    if (done != size) {
        const QString reason = done < 0 || m_file.error() != QFileDevice::NoError
                                   ? m_file.errorString()
                                   : QString::fromLocal8Bit(strerror(ENOSPC));
        return fail(tr("Writing the file %1 failed: %2").arg(m_path, reason));
    }
    m_written += done;
    return true;
}

bool BackupFile::close()
{
    const bool written = flush();
    abandon();
    return written && !m_failed;
}

void BackupFile::abandon()
{
    if (m_file.isOpen())
        m_file.close();
    // The reserved buffer stays for the next file of this object (the next
    // capture or conversion), which would otherwise pay for a new megabyte.
    m_pending.resize(0);
    unlock();
}

void BackupFile::unlock()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool BackupFile::fail(const QString& text)
{
    m_failed = true;
    m_error = text;
    return false;
}

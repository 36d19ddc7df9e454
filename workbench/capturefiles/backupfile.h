// One file a capture or a conversion writes (raw backup or trace), with its
// lock file. Bytes are gathered and written in large checked writes: a write
// that fails (a full disk, a file size limit) is remembered with a message
// naming the file, and every later write is refused, so the caller can stop
// instead of reporting a success.
#ifndef QUENDRIX_BACKUPFILE_H
#define QUENDRIX_BACKUPFILE_H

#include <QByteArray>
#include <QFile>
#include <QScopedPointer>
#include <QString>

class QLockFile;

class BackupFile
{
public:
    // Bytes gathered before they are written at once.
    static const int kDefaultBound = 1 << 20;

    BackupFile();
    ~BackupFile();
    BackupFile(const BackupFile&) = delete;
    BackupFile& operator=(const BackupFile&) = delete;

    // Takes `path` + ".lock" within 100 ms; false (message "The backup file
    // is already in use:\n" + path) when another capture or program holds it,
    // or ("The backup folder cannot be written:\n" + folder) when the lock
    // file cannot be made there. Nothing of the file is touched.
    bool lock(const QString& path);
    bool isLocked() const;
    // Creates (or truncates) the locked path for writing; false, with the
    // path and the system's reason in the message and the lock released,
    // when it cannot be opened.
    bool create();
    bool isOpen() const { return m_file.isOpen(); }

    // Appends bytes; they reach the file once the bound is passed or at
    // flush(). False once a write has failed.
    bool append(const char* data, int size);
    // Writes what is gathered; false when the write failed now or earlier.
    bool flush();
    // Writes what is gathered and then `data` at once, without gathering
    // it; false as flush().
    bool write(const char* data, qint64 size);
    // Flushes, closes and unlocks; false when any write failed.
    bool close();
    // Closes and unlocks without writing what is still gathered.
    void abandon();

    // Bytes of the file, those still gathered included.
    qint64 size() const { return m_written + m_pending.size(); }
    // Bytes already written, where the next flush starts.
    qint64 written() const { return m_written; }
    const QString& path() const { return m_path; }
    bool failed() const { return m_failed; }
    const QString& errorText() const { return m_error; }
    void setBound(int bytes) { m_bound = bytes > 0 ? bytes : 1; }

    // A size limit in bytes (0: none). Its writers keep to whole records:
    // they write those that fit in room() and call reachLimit() at the first
    // that does not, after which they write nothing more.
    void setLimit(qint64 bytes);
    qint64 limit() const { return m_limit; }
    // Bytes left under the limit (the largest count without one).
    qint64 room() const;
    void reachLimit() { m_limitReached = true; }
    bool limitReached() const { return m_limitReached; }

private:
    void unlock();
    bool writeNow(const char* data, qint64 size);
    bool fail(const QString& text);

    QString m_path;
    QFile m_file;
    QScopedPointer<QLockFile> m_lock;
    QByteArray m_pending;
    qint64 m_written = 0;
    int m_bound = kDefaultBound;
    qint64 m_limit = 0;
    bool m_limitReached = false;
    bool m_failed = false;
    QString m_error;
};

#endif

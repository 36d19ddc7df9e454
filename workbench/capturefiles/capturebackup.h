// The backup file of a live capture: its name, the lock, the cleaning of an
// older backup of the same name, the creation of the file, and its close
// once the capture has ended. The raw backup's bytes and the trace lines are
// written into file() by the analyzer's hook and by the TraceWriter.
#ifndef QUENDRIX_CAPTUREBACKUP_H
#define QUENDRIX_CAPTUREBACKUP_H

#include <functional>

#include <QDateTime>
#include <QString>

#include "backupfile.h"

class CaptureBackup
{
public:
    enum FileType { RawBackup = 0, TraceBackup = 1 };
    enum Result { Ready, Declined, LockRefused, Failed };

    struct Request
    {
        QString repository;      // the configured backup directory
        int fileType = RawBackup;
        bool timeStamped = false;
        QDateTime start;         // PC time of the start (the time stamp)
    };
    // "Backup Cleaning": may the older backup at the path be deleted.
    typedef std::function<bool(const QString& oldBackup)> ConfirmCleaning;

    // Names the file, takes its lock and, without a time stamp and with an
    // older backup of that name in the repository, asks whether it may go
    // (never before the lock is held). Nothing is deleted or created yet:
    // until create(), the older backup and its statistics file stay as they
    // are. Anything but Ready leaves no lock held; message() says why
    // (empty for Declined).
    Result reserve(const Request& request, const ConfirmCleaning& confirm);
    // After reserve(): deletes the older backup when its deletion was
    // accepted, creates the file, and then deletes the older statistics file.
    // Failed leaves no file open, no lock held and the statistics file where
    // it was, with the message naming the file.
    Result create();
    // Both at once, for a writer that opens nothing between them.
    Result prepare(const Request& request, const ConfirmCleaning& confirm);
    // Closes and unlocks at once: after reserve(), the older backup stays
    // whole.
    void abandon();
    // End of the capture: writes what is gathered, closes and unlocks.
    // False, with the message naming the file, when a write failed.
    bool finish();

    // Bytes of a raw backup (its header first). Under the file's size limit
    // only whole records are written: the first record that does not fit
    // reaches the limit, and nothing is written after it.
    void appendRaw(const char* data, int size);

    BackupFile& file() { return m_file; }
    bool isOpen() const { return m_file.isOpen(); }
    bool limitReached() const { return m_file.limitReached(); }
    bool isRaw() const { return m_type == RawBackup; }
    bool isTrace() const { return m_type == TraceBackup; }
    const QString& path() const { return m_path; }
    const QString& directory() const { return m_directory; }
    const QString& extension() const { return m_extension; }
    QString message() const { return m_message; }

    // "[yyyyMMdd-hh'h'mm'm'ss's'-]fip.<extension>" in the repository; empty
    // for an unknown file type.
    static QString fileName(const Request& request);
    // The statistics file beside a backup: its extension replaced by "xml".
    static QString statisticsPath(const QString& backupPath);
    // `path` without its trailing `ending` (case-sensitive; the whole path
    // when it does not end so), followed by `newEnding`; empty when nothing
    // is left of the path. "x.praw" gives "x.vtrc", "x.vtrc" gives "x.xml".
    static QString replaceEnding(const QString& path, const QString& ending, const QString& newEnding);

private:
    // The bytes of the whole records at the start of `data` within `room`.
    static int wholeRawRecords(char version, const char* data, int room);

    BackupFile m_file;
    int m_type = RawBackup;
    char m_rawVersion = 0; // the header's first byte: the records' layout
    QString m_path;
    QString m_directory;
    QString m_extension;
    QString m_message;
    bool m_cleaning = false; // the older backup goes at create()
};

#endif

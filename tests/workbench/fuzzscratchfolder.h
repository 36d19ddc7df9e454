// The scratch folder of a fuzz harness that works through files. It lives in
// memory where the machine has a tmpfs (a file's synchronised write there
// costs far less than on a disk) and is removed when the process ends through
// exit, as the replay driver and libFuzzer end a run (a crash leaves it).
// The harnesses keep their session, which holds the folder's files open, for
// the whole process and never destroy it, so the folder cannot go with the
// session: the removal is registered with atexit instead, and touches neither
// the session nor Qt.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

class FuzzScratchFolder
{
public:
    // Makes the folder name-XXXXXX; aborts when it cannot. One a process.
    explicit FuzzScratchFolder(const QString &name) : m_dir(make(name)) {}

    QString filePath(const QString &file) const { return m_dir.filePath(file); }

private:
    static std::string &made()
    {
        static std::string *path = new std::string; // still there when the removal runs
        return *path;
    }

    static void remove()
    {
        std::error_code ignored;
        std::filesystem::remove_all(made(), ignored);
    }

    static QString make(const QString &name)
    {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
        QTemporaryDir dir(base + QLatin1Char('/') + name + QStringLiteral("-XXXXXX"));
        if (!dir.isValid() || !made().empty())
            std::abort();
        dir.setAutoRemove(false);
        made() = QFile::encodeName(dir.path()).toStdString();
        if (std::atexit(remove) != 0)
            std::abort();
        return dir.path();
    }

    QDir m_dir;
};

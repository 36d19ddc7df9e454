#pragma once

// The surroundings of a window test: settings and data folders in a home of
// the test's own, and a board file of two simulated boards on one bus.
#include "testparts.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

#include <signal.h>
#include <unistd.h>

// The folder a window test keeps its home in, removed at its end. Under
// ctest, which names the suite's home in the build tree (QUENDRIX_TEST_HOME),
// it is runs/<program>-<process> there: a test killed before its end leaves
// its files (settings, example projects, backups) there, not in /tmp, and
// the program's next start removes the folders of its runs that no longer
// live. Run by hand, it is a temporary folder.
class WindowTestRoot
{
public:
    explicit WindowTestRoot(const char* program)
    {
        const QString suiteHome = qEnvironmentVariable("QUENDRIX_TEST_HOME");
        if (suiteHome.isEmpty()) {
            m_temporary = std::make_unique<QTemporaryDir>();
            if (m_temporary->isValid())
                m_path = m_temporary->path();
            return;
        }
        const QString name = QFileInfo(QString::fromLocal8Bit(program)).fileName();
        const QDir runs(suiteHome + QStringLiteral("/runs"));
        for (const QString& left : runs.entryList({name + QStringLiteral("-*")}, QDir::Dirs)) {
            bool number = false;
            const qint64 pid = left.mid(name.size() + 1).toLongLong(&number);
            if (number && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
                QDir(runs.filePath(left)).removeRecursively();
        }
        const QString path = runs.filePath(name + QLatin1Char('-') + QString::number(::getpid()));
        QDir(path).removeRecursively();
        if (QDir().mkpath(path))
            m_path = path;
    }
    ~WindowTestRoot()
    {
        if (!m_temporary && !m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    WindowTestRoot(const WindowTestRoot&) = delete;
    WindowTestRoot& operator=(const WindowTestRoot&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

private:
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_path;
};

inline bool useWindowTestHome(const QString& home, const QByteArray& boardLines)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    QFile boards(home + "/boards.txt");
    if (!boards.open(QIODevice::WriteOnly) || boards.write(boardLines) != boardLines.size())
        return false;
    boards.close();
    qputenv("QDX_BOARDS", boards.fileName().toUtf8());
    return true;
}

inline bool useWindowTestHome(const QTemporaryDir& home, const QByteArray& boardLines)
{
    return useWindowTestHome(home.path(), boardLines);
}

// Runs a test object in a window test home with these boards.
template <typename Test>
int runInWindowTestHome(int argc, char** argv, const QByteArray& boardLines)
{
    WindowTestRoot home(argv[0]);
    if (!home.isValid() || !useWindowTestHome(home.path(), boardLines))
        return 1;
    QApplication application(argc, argv);
    Test test;
    return testsupport::execPart(&test, argc, argv);
}

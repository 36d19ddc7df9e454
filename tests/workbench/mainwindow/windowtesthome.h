#pragma once

// The surroundings of a window test: settings and data folders in a
// temporary home, and a board file of two simulated boards on one bus.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

inline bool useWindowTestHome(const QTemporaryDir& home, const QByteArray& boardLines)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QFile boards(home.path() + "/boards.txt");
    if (!boards.open(QIODevice::WriteOnly) || boards.write(boardLines) != boardLines.size())
        return false;
    boards.close();
    qputenv("QDX_BOARDS", boards.fileName().toUtf8());
    return true;
}

// Runs a test object in a window test home with these boards.
template <typename Test>
int runInWindowTestHome(int argc, char** argv, const QByteArray& boardLines)
{
    QTemporaryDir home;
    if (!useWindowTestHome(home, boardLines))
        return 1;
    QApplication application(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

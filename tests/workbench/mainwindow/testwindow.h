#pragma once

// A main window for the tests: the recording dialogs, no board detection,
// and the process's settings, documents and data folders in a temporary home.
#include "FS.h"
#include "recordingdialogs.h"
#include "suitesettings.h"
#include "testparts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

struct TestWindow {
    RecordingDialogs dialogs;
    std::unique_ptr<FS> fs;
    explicit TestWindow(FSSeams seams = FSSeams())
    {
        seams.dialogs = &dialogs;
        seams.boardDetection = false;
        fs = std::make_unique<FS>(nullptr, seams);
    }
    template <typename T = QObject>
    T* child(const char* name) const
    {
        T* found = fs->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }
};

inline SuiteSettings testStore()
{
    return SuiteSettings(SuiteSettings::Ferroscope);
}

// Runs a test object with HOME and the XDG folders in `home` and a board
// file of two simulated boards.
template <typename Test>
int runWindowTest(int argc, char** argv, const QString& home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    QFile boards(home + "/boards.txt");
    if (!boards.open(QIODevice::WriteOnly))
        return 1;
    boards.write("sim serial=TEST-A speed=1 bus=test\nsim serial=TEST-B speed=1 bus=test\n");
    boards.close();
    qputenv("QDX_BOARDS", boards.fileName().toUtf8());
    QApplication application(argc, argv);
    Test test;
    return testsupport::execPart(&test, argc, argv);
}

template <typename Test>
int runWindowTest(int argc, char** argv, QTemporaryDir& home)
{
    return runWindowTest<Test>(argc, argv, home.path());
}

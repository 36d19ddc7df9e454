#pragma once

#include "FS.h"
#include "recordingdialogs.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// A window of the capture tests: recording dialogs, no board detection, and
// a clock the test moves.
struct CaptureWindow {
    RecordingDialogs dialogs;
    qint64 clockMs = 1700000000000LL;
    std::unique_ptr<FS> fs;
    CaptureWindow()
    {
        FSSeams seams;
        seams.dialogs = &dialogs;
        seams.boardDetection = false;
        seams.clock = [this] { return clockMs; };
        fs = std::make_unique<FS>(nullptr, seams);
    }
};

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

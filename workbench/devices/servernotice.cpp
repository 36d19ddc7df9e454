/*
 * Writes and reads the notice a watcher server sends before closing: text() gives bytes only for
 * BoardLost, and at() tells a whole notice at the stream's front from a partial one or none.
 */
#include "servernotice.h"

namespace ServerNotice {

namespace {

const char kMark = '!';
const char kEnd = '\n';
const char kBoardLost[] = "board lost";

} // namespace

QByteArray text(Reason reason)
{
    if (reason != BoardLost)
        return QByteArray();
    return kMark + QByteArray(kBoardLost) + kEnd;
}

Found at(const char* data, int size)
{
    Found found;
    if (size < 1 || data[0] != kMark)
        return found;
    // The line end may sit at index 63 at most, which keeps a notice within MAX_SIZE.
    const int limit = size < MAX_SIZE ? size : MAX_SIZE;
    for (int i = 1; i < limit; ++i) {
        if (data[i] != kEnd)
            continue;
        found.consumed = i + 1;
        found.reason = QByteArray(data + 1, i - 1) == kBoardLost ? BoardLost : Unknown;
        return found;
    }
    // No line end within a notice's length: these bytes are no notice.
    found.waiting = size < MAX_SIZE;
    return found;
}

} // namespace ServerNotice

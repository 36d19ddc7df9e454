// What a watcher server says to a client it cannot serve, just before it
// closes the connection: "!", the reason, and a line end ("!board lost\n").
// It stands where the speed text would, or between two blocks of card event
// records; neither a digit, nor "OV", nor a CLA begins it, so a reader of the
// stream tells it from both, and an older reader only drops its bytes.
#ifndef QUENDRIX_SERVERNOTICE_H
#define QUENDRIX_SERVERNOTICE_H

#include <QByteArray>

namespace ServerNotice {

enum Reason {
    None,      // no notice at the front
    BoardLost, // the server's board was lost: no scan runs
    Unknown,   // a notice this reader does not know
};

// A notice is never longer than this, its line end included.
const int MAX_SIZE = 64;

QByteArray text(Reason reason);

// What lies at the front of the bytes of a TCP watcher stream.
struct Found {
    Reason reason = None;
    int consumed = 0;     // the notice's bytes, once it came whole
    bool waiting = false; // the front may be a notice that has not all arrived
};
Found at(const char* data, int size);

} // namespace ServerNotice

#endif

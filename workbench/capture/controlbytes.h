// The twenty FIP control bytes: name, counter slot and decoding class, looked
// up by the byte itself.
#ifndef QUENDRIX_CONTROLBYTES_H
#define QUENDRIX_CONTROLBYTES_H

#include <QtGlobal>

namespace ControlBytes {

enum Kind : quint8 { None, Identifier, VariableResponse, MessageResponse, Acknowledgement };

struct Entry
{
    Kind kind = None;
    qint8 counter = -1;         // index in CaptureState::frameTypeCounters
    const char* name = nullptr; // null for a byte that is no control byte
};

const Entry& entry(quint8 control);

} // namespace ControlBytes

#endif

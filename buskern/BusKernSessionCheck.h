// What an operation of the flat interface checks on its session first.
#ifndef BUSKERN_SESSIONCHECK_H
#define BUSKERN_SESSIONCHECK_H

#include "BusKernMemMng.h"

namespace buskern {

// The session holds a board: a device record with a handle other than -1.
inline bool hasDevice(buskern_device_handle session)
{
    return session != nullptr && session->device_conf != nullptr && session->device_conf->device_handle != -1;
}

} // namespace buskern

#endif

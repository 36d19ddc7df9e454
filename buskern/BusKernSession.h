// What the flat interface's operations share inside the library: the board
// of a session, the run-time context, and the steps that stop a running
// station (used by buskern_stop_network and buskern_device_close).
#ifndef BUSKERN_BUSKERNSESSION_H
#define BUSKERN_BUSKERNSESSION_H

#include "BusKernMemMng.h"
#include "FipContext.h"

#include <mutex>

namespace buskern {

// The board of a session. 0 with its device type and handle, or
// 0x30004009 when the session has none (null session, handle -1); the out
// arguments are then left alone.
QDX_ERROR_CODE sessionBoard(buskern_device_handle session, int32_t* type, int32_t* handle);

// Runs `call(type, handle)` on the session's board, or answers 0x30004009.
template <class Call>
QDX_ERROR_CODE onBoard(buskern_device_handle session, Call call)
{
    int32_t type = 0, handle = -1;
    if (const QDX_ERROR_CODE rc = sessionBoard(session, &type, &handle))
        return rc;
    return call(type, handle);
}

// The session's run-time context, null before buskern_init_network and after
// buskern_stop_network.
inline FIPCONTEXT* sessionContext(buskern_device_handle session)
{
    return getFipContext(session);
}

// The OPC UA gateway's shutdown, set by the gateway when it starts a server,
// so that stopping or closing a session shuts a running gateway down before
// the context it uses is freed.
using GatewayShutdown = QDX_ERROR_CODE (*)(buskern_device_handle session);
void setGatewayShutdown(GatewayShutdown shutdown);

// Held by buskern_stop_network from the gateway's shutdown until the context
// is freed, and by a gateway's start-up while it takes the context and
// registers itself: a start-up either finds no context or is found, and
// waited for, by the stop.
std::unique_lock<std::mutex> lockStationEnd();

// Whether a session was created and not yet cleared. buskern_device_close
// clears a session under lockStationEnd, so a gateway's start-up that asks
// under that lock never touches a session a close has freed.
bool sessionIsOpen(buskern_device_handle session);
// The table behind it: +1 adds, -1 removes, 0 only asks.
bool openSessions(int change, buskern_device_handle session);

// A blocking run of the gateway that did not end within its bound when asked
// to: nothing it uses may be freed ("The server is already started.").
constexpr QDX_ERROR_CODE kGatewayStillServes = 0x30009017u;

// Shuts down a gateway that still has a server on this session, and waits
// for a blocking run's loop to end: 0, or kGatewayStillServes.
QDX_ERROR_CODE shutGateway(buskern_device_handle session);

// Interrupt thread of a session (BusKernIrqThread.cpp). Started only when the
// context holds an event or end-of-cycle callback; 0x30008017 when the
// thread cannot be created.
QDX_ERROR_CODE startIrqThread(buskern_device_handle session);
// Clears the running flag, releases a blocked wait and joins; 0 when no
// thread runs, 0x30008017 when the join fails.
QDX_ERROR_CODE stopIrqThread(buskern_device_handle session);

} // namespace buskern

// The interrupt thread's body; its argument is the session handle.
extern "C" void* irq_eoc_work(void* session);

#endif

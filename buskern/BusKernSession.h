// What the flat interface's operations share inside the library: the board
// of a session, the run-time context, and the steps that stop a running
// station (used by buskern_stop_network and buskern_device_close).
//
// A session is used by one thread at a time; the library takes no lock for
// a session's work. Two things cross threads: a gateway's blocking run
// serves a session on its own thread while another thread may stop or close
// it, and the interrupt thread's callbacks may work on other sessions while
// their own session is being stopped, stopping or closing them too (such a
// stop never waits for another session's interrupt thread).
#ifndef BUSKERN_BUSKERNSESSION_H
#define BUSKERN_BUSKERNSESSION_H

#include "BusKernMemMng.h"
#include "FipContext.h"

#include <functional>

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

// The end of a session (a network stop, a board close) marks it for as long
// as it runs. A gateway's start-up on another thread takes the context and
// registers itself through whileSessionLives, which runs `take` under the
// session table's lock only when the session is open and no end marks it:
// so a start-up either registered before the end began (the end finds it
// and waits for it) or gives up, and never touches a session a close has
// freed. The table's lock is held for nothing else than these looks and
// marks: one session's end never waits, under a lock, for another session's
// board, for a callback thread or for a gateway.
void markSessionEnd(buskern_device_handle session, int change);
bool whileSessionLives(buskern_device_handle session, const std::function<void()>& take);

// Marks a session's end for the guard's life; for an end that leaves the
// session open (a network stop).
class SessionEnding {
public:
    explicit SessionEnding(buskern_device_handle session) : session_(session) { markSessionEnd(session_, +1); }
    ~SessionEnding() { markSessionEnd(session_, -1); }
    SessionEnding(const SessionEnding&) = delete;
    SessionEnding& operator=(const SessionEnding&) = delete;

private:
    buskern_device_handle session_;
};

// A blocking run of the gateway that did not end within its bound when asked
// to: nothing it uses may be freed ("The server is already started.").
constexpr QDX_ERROR_CODE kGatewayStillServes = 0x30009017u;

// Shuts down a gateway that still has a server on this session, and waits
// for a blocking run's loop to end: 0, or kGatewayStillServes.
QDX_ERROR_CODE shutGateway(buskern_device_handle session);

// Interrupt thread of a session (BusKernIrqThread.cpp). Started only when the
// context holds an event or end-of-cycle callback; 0x30008017 when the
// thread cannot be created. A start checks irqThreadEnding first.
QDX_ERROR_CODE startIrqThread(buskern_device_handle session);
constexpr QDX_ERROR_CODE kIrqThreadError = 0x30008017u;  // "IRQ management thread error."

// Clears the running flag, releases a blocked wait and joins; 0 when no
// thread runs, 0x30008017 when the join fails. On an interrupt thread
// (inside a callback, of this session or another) it never joins: it only
// clears the flag (and releases the wait) and answers 0x30008017; the loop
// ends when the callback in progress returns, and the thread stays recorded
// for the program's own stop or close to join.
QDX_ERROR_CODE stopIrqThread(buskern_device_handle session);
// True inside a callback, when the session is the callback's own or has an
// interrupt thread: a stop can then only end that thread's loop.
bool stopLeavesThreadToProgram(buskern_device_handle session);
// True when a stop has told the session's thread to end and no join has
// followed: the session cannot be started again before it is stopped.
bool irqThreadEnding(buskern_device_handle session);

} // namespace buskern

// The interrupt thread's body; its argument is the session handle.
extern "C" void* irq_eoc_work(void* session);

#endif

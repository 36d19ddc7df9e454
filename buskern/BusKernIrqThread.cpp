// The interrupt thread of a session: waits for the board's interrupts and
// calls the event callback, then the end-of-cycle callback.
//
// The thread is never cancelled: a callback may be running user code (and
// holding its locks) when the station stops. Stopping clears the running
// flag, releases a blocked wait and joins; the thread sees the flag at the
// top of its loop, after the callback in progress has returned. The flag is
// set before the thread is created, so a stop that follows a start at once
// is never undone by the thread starting late.
//
// An interrupt thread never joins one: a callback may stop or close its own
// session or another, and the other's callback may at that moment be
// stopping this one (two stations, a ring). So a stop made on any interrupt
// thread, of a session that has one, only clears that thread's running flag
// and releases its wait, and answers 0x30008017: the loop ends once the
// callback in progress returns, the thread stays recorded, and the stop or
// close the program makes afterwards on a thread of its own joins it before
// anything is freed. That join assumes what every join here assumes: the
// callbacks return, and none waits for the thread that joins. Until that
// stop, the session cannot be started again (0x30008017): its ended thread
// is still recorded.
#include <pthread.h>
#include <time.h>

#include "BusKern.h"
#include "BusKernSession.h"

namespace {

constexpr long kRetryNanoseconds = 5000000;               // after a failed wait

// The flag is shared by the caller's thread and the interrupt thread.
bool running(const FIPCONTEXT* ctx)
{
    return __atomic_load_n(&ctx->irq_thread_running, __ATOMIC_ACQUIRE) != 0;
}

void setRunning(FIPCONTEXT* ctx, bool on)
{
    __atomic_store_n(&ctx->irq_thread_running, static_cast<uint8_t>(on ? 1 : 0), __ATOMIC_RELEASE);
}

// The session whose interrupt thread this is; null on every other thread.
thread_local buskern_device_handle ownSession = nullptr;

bool onOwnIrqThread(buskern_device_handle session)
{
    return session != nullptr && ownSession == session;
}

// Told to end by a stop and not joined yet.
bool ending(const FIPCONTEXT* ctx)
{
    return ctx->irq_thread != 0 && !running(ctx);
}

void pause5ms()
{
    struct timespec delay = {0, kRetryNanoseconds};
    while (nanosleep(&delay, &delay) != 0) {
    }
}

} // namespace

extern "C" void* irq_eoc_work(void* argument)
{
    buskern_device_handle session = static_cast<buskern_device_handle>(argument);
    ownSession = session;
    FIPCONTEXT* ctx = buskern::sessionContext(session);
    const FIP_CALLBACKS callbacks = ctx->callbacks;
    while (running(ctx)) {
        uint8_t event = 0, end_of_cycle = 0;
        if (buskern_irq_wait_for(session, &event, &end_of_cycle) != 0) {
            pause5ms();
            continue;
        }
        if (event && callbacks.cb_event != nullptr)
            callbacks.cb_event(session, callbacks.user_data);
        if (end_of_cycle && callbacks.cb_eoc != nullptr)
            callbacks.cb_eoc(session, callbacks.user_data);
        buskern_irq_rearm(session);
    }
    return nullptr;
}

namespace buskern {

QDX_ERROR_CODE startIrqThread(buskern_device_handle session)
{
    FIPCONTEXT* ctx = sessionContext(session);
    if (ctx == nullptr || (ctx->callbacks.cb_event == nullptr && ctx->callbacks.cb_eoc == nullptr))
        return 0;
    if (ctx->irq_thread != 0)
        return 0;  // started already: one thread per session
    setRunning(ctx, true);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, irq_eoc_work, session) != 0) {
        setRunning(ctx, false);
        return kIrqThreadError;
    }
    ctx->irq_thread = thread;
    return 0;
}

bool stopLeavesThreadToProgram(buskern_device_handle session)
{
    if (ownSession == nullptr || session == nullptr)
        return false;
    const FIPCONTEXT* ctx = sessionContext(session);
    return session == ownSession || (ctx != nullptr && ctx->irq_thread != 0);
}

bool irqThreadEnding(buskern_device_handle session)
{
    const FIPCONTEXT* ctx = sessionContext(session);
    if (ctx == nullptr)
        return false;
    // The thread itself need not look at its identifier, which the starting
    // thread may not have recorded yet.
    return onOwnIrqThread(session) ? !running(ctx) : ending(ctx);
}

QDX_ERROR_CODE stopIrqThread(buskern_device_handle session)
{
    FIPCONTEXT* ctx = sessionContext(session);
    if (ctx == nullptr)
        return 0;
    if (onOwnIrqThread(session)) {
        setRunning(ctx, false);  // the callback in progress is this one
        return kIrqThreadError;
    }
    if (ctx->irq_thread == 0)
        return 0;
    setRunning(ctx, false);
    buskern_irq_resume(session);
    if (ownSession != nullptr)
        return kIrqThreadError;  // on another interrupt thread: never joins
    // A thread that could not be joined stays recorded: a later stop tries
    // again, and nothing it reads is freed meanwhile.
    if (pthread_join(ctx->irq_thread, nullptr) != 0)
        return kIrqThreadError;
    ctx->irq_thread = 0;
    return 0;
}

} // namespace buskern

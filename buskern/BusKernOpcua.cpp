// The gateway's life cycle: start-up, iterations, shutdown, and the blocking
// loop that does all three.
#include "BusKernMemMng.h"
#include "BusKernOpcuaGateway.h"
#include "BusKernSession.h"

#include <open62541/plugin/log_stdout.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr QDX_ERROR_CODE kNoContext = 0x30005004u;
constexpr QDX_ERROR_CODE kAlreadyStarted = 0x30009017u;
constexpr QDX_ERROR_CODE kServerPresent = 0x30005007u;
constexpr QDX_ERROR_CODE kStartupFailed = 0x30009019u;
constexpr QDX_ERROR_CODE kNoServer = 0x30005008u;

using buskern::opcua::Gateway;

// The gateways by session. Sessions of different threads may start and stop
// theirs at once; the map alone is shared. A blocking run's loop erases its
// gateway, under the mutex, as the last thing it does with the context, and
// then signals `loopEnded`.
std::mutex registryMutex;
std::condition_variable loopEnded;
std::map<buskern_device_handle, std::unique_ptr<Gateway>> registry;

// How long a shutdown from outside waits for a blocking run's loop to leave
// its iteration (one iteration waits for the network a fraction of a second)
// and shut its server down.
constexpr auto kLoopEndBound = std::chrono::seconds(10);

uint8_t runningFlag(const FIPCONTEXT* ctx)
{
    return __atomic_load_n(&ctx->opcua_running, __ATOMIC_ACQUIRE);
}

void setRunningFlag(FIPCONTEXT* ctx, uint8_t value)
{
    __atomic_store_n(&ctx->opcua_running, value, __ATOMIC_RELEASE);
}

// A shutdown from outside a blocking run: the loop sees the running flag
// cleared after its current iteration and shuts the server down itself; the
// caller waits for that, so that the context may be freed once it returns.
// From the loop's own thread (a callback of the server) there is nothing to
// wait for. Nothing when the session has no blocking run.
std::optional<QDX_ERROR_CODE> awaitBlockingRunEnd(buskern_device_handle handle)
{
    std::unique_lock<std::mutex> lock(registryMutex);
    auto it = registry.find(handle);
    if (it == registry.end() || !it->second->blockingRun)
        return std::nullopt;
    const Gateway* gateway = it->second.get();
    if (gateway->loopThread == std::this_thread::get_id())
        return QDX_ERROR_CODE(0);
    const bool ended = loopEnded.wait_for(lock, kLoopEndBound, [&] {
        auto now = registry.find(handle);
        return now == registry.end() || now->second.get() != gateway;
    });
    return ended ? QDX_ERROR_CODE(0) : buskern::kGatewayStillServes;
}

void logAccess(const FIP_OPCUA_CONF& s)
{
    if (s.nb_users == 0 && s.disable_anonymous == 0)
        UA_LOG_WARNING(UA_Log_Stdout, UA_LOGCATEGORY_USERLAND,
                       "No user configured: the server is read-only (anonymous sessions may not write or call "
                       "methods).");
}

// Stops and deletes the server of the context.
QDX_ERROR_CODE shutDownServer(buskern_device_handle handle, FIPCONTEXT* ctx)
{
    setRunningFlag(ctx, 0);
    UA_Server* server = (UA_Server*)ctx->opcua_server;
    if (!server)
        return kNoServer;
    const UA_StatusCode rv = UA_Server_run_shutdown(server);
    UA_Server_delete(server);
    ctx->opcua_server = nullptr;
    ctx->opcua_config = nullptr;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        registry.erase(handle);
    }
    loopEnded.notify_all();
    return rv;
}

// Start-up; a blocking run's gateway is marked as such from the moment it is
// known, so that a shutdown from outside never deletes its server under it.
QDX_ERROR_CODE startGateway(buskern_device_handle handle, uint16_t port, const FIP_OPCUA_CONF* settings,
                            bool blocking)
{
    FIPCONTEXT* ctx = getFipContext(handle);
    FIP_OPCUA_CONF s = {};
    if (settings)
        s = *settings;
    if (!ctx)
        return kNoContext;
    if (runningFlag(ctx))
        return kAlreadyStarted;
    if (ctx->opcua_server)
        return kServerPresent;
    UA_Server* server = UA_Server_new();
    if (!server)
        return kStartupFailed;
    UA_ServerConfig* config = UA_Server_getConfig(server);
    if (buskern::opcua::setServerConfig(config, port, &s) != 0) {
        UA_Server_delete(server);
        return kStartupFailed;
    }
    auto gateway = std::make_unique<Gateway>();
    gateway->session = handle;
    gateway->blockingRun = blocking;
    if (blocking)
        gateway->loopThread = std::this_thread::get_id();
    buskern::opcua::buildAddressSpace(server, ctx, gateway.get());
    if (UA_Server_run_startup(server) != UA_STATUSCODE_GOOD) {
        UA_Server_delete(server);
        return kStartupFailed;
    }
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        registry[handle] = std::move(gateway);
    }
    ctx->opcua_server = server;
    ctx->opcua_config = config;
    setRunningFlag(ctx, 1);
    // Stopping the network or closing the board shuts the gateway down first.
    buskern::setGatewayShutdown(&buskern_opcua_run_shutdown);
    logAccess(s);
    return 0;
}

} // namespace

extern "C" {

QDX_ERROR_CODE buskern_opcua_run_startup(buskern_device_handle handle, uint16_t port, const FIP_OPCUA_CONF* settings)
{
    return startGateway(handle, port, settings, false);
}

QDX_ERROR_CODE buskern_opcua_run_iterate(buskern_device_handle handle, uint8_t wait, uint16_t* next)
{
    FIPCONTEXT* ctx = getFipContext(handle);
    if (!ctx)
        return kNoContext;
    if (runningFlag(ctx) != 1)
        return 0;
    if (!ctx->opcua_server)
        return kNoServer;
    const UA_UInt16 ms = UA_Server_run_iterate((UA_Server*)ctx->opcua_server, wait != 0);
    if (next)
        *next = ms;
    return 0;
}

QDX_ERROR_CODE buskern_opcua_run_shutdown(buskern_device_handle handle)
{
    FIPCONTEXT* ctx = getFipContext(handle);
    if (!ctx)
        return kNoContext;
    setRunningFlag(ctx, 0);
    if (const auto waited = awaitBlockingRunEnd(handle))
        return *waited;
    return shutDownServer(handle, ctx);
}

QDX_ERROR_CODE buskern_opcua_run(buskern_device_handle handle, uint16_t port, void*, const FIP_OPCUA_CONF* settings)
{
    FIPCONTEXT* ctx = getFipContext(handle);
    if (!ctx)
        return kNoContext;
    const QDX_ERROR_CODE rc = startGateway(handle, port, settings, true);
    if (rc != 0)
        return rc;
    uint16_t next = 0;
    while (runningFlag(ctx))
        buskern_opcua_run_iterate(handle, 1, &next);
    return shutDownServer(handle, ctx);
}

} // extern "C"

// The gateway's life cycle: start-up, iterations, shutdown, and the blocking
// loop that does all three.
#include "BusKernMemMng.h"
#include "BusKernOpcuaGateway.h"
#include "BusKernSession.h"

#include <open62541/plugin/log_stdout.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr QDX_ERROR_CODE kNoContext = 0x30005004u;
constexpr QDX_ERROR_CODE kAlreadyStarted = 0x30009017u;
constexpr QDX_ERROR_CODE kServerPresent = 0x30005007u;
constexpr QDX_ERROR_CODE kStartupFailed = 0x30009019u;
constexpr QDX_ERROR_CODE kNoServer = 0x30005008u;

using buskern::opcua::Gateway;

// The gateways by session. Sessions of different threads may start and stop
// theirs at once; the map alone is shared.
std::mutex registryMutex;
std::map<buskern_device_handle, std::unique_ptr<Gateway>> registry;

uint8_t runningFlag(const FIPCONTEXT* ctx)
{
    return __atomic_load_n(&ctx->opcua_running, __ATOMIC_ACQUIRE);
}

void setRunningFlag(FIPCONTEXT* ctx, uint8_t value)
{
    __atomic_store_n(&ctx->opcua_running, value, __ATOMIC_RELEASE);
}

bool inBlockingRun(buskern_device_handle handle)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = registry.find(handle);
    return it != registry.end() && it->second->blockingRun;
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
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.erase(handle);
    return rv;
}

} // namespace

extern "C" {

QDX_ERROR_CODE buskern_opcua_run_startup(buskern_device_handle handle, uint16_t port, const FIP_OPCUA_CONF* settings)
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
    // The loop of buskern_opcua_run may be inside an iteration on another
    // thread: it sees the flag and shuts the server down itself.
    if (inBlockingRun(handle))
        return 0;
    return shutDownServer(handle, ctx);
}

QDX_ERROR_CODE buskern_opcua_run(buskern_device_handle handle, uint16_t port, void*, const FIP_OPCUA_CONF* settings)
{
    FIPCONTEXT* ctx = getFipContext(handle);
    if (!ctx)
        return kNoContext;
    const QDX_ERROR_CODE rc = buskern_opcua_run_startup(handle, port, settings);
    if (rc != 0)
        return rc;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        registry[handle]->blockingRun = true;
    }
    uint16_t next = 0;
    while (runningFlag(ctx))
        buskern_opcua_run_iterate(handle, 1, &next);
    return shutDownServer(handle, ctx);
}

} // extern "C"

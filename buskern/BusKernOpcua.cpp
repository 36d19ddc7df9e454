// The gateway's life cycle: start-up, iterations, shutdown, and the blocking
// loop that does all three.
#include "BusKernMemMng.h"
#include "BusKernOpcuaBoard.h"
#include "BusKernOpcuaGateway.h"
#include "BusKernSession.h"

#include <open62541/plugin/log_stdout.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr QDX_ERROR_CODE kNoContext = 0x30005004u;
constexpr QDX_ERROR_CODE kAlreadyStarted = 0x30009017u;
constexpr QDX_ERROR_CODE kServerPresent = 0x30005007u;
constexpr QDX_ERROR_CODE kStartupFailed = 0x30009019u;
constexpr QDX_ERROR_CODE kNoServer = 0x30005008u;
// "Action not allowed. The communication is closed.": the board's link has
// ended by itself (boardLinkLost).
constexpr QDX_ERROR_CODE kBoardLost = 0x30101000u;
// "No reply received to 'exec by id' request.": the board's link is open
// but the board does not answer (BoardReader::unanswered).
constexpr QDX_ERROR_CODE kBoardSilent = 0x30100009u;

using buskern::opcua::BoardReader;

using buskern::opcua::Gateway;

// The gateways by session. Sessions of different threads may start and stop
// theirs at once; the map alone is shared. A gateway is registered, as
// starting, before its start-up touches the context; a blocking run's loop
// erases it, under the mutex, as the last thing it does with the context.
// Every change of a gateway's state signals `gatewayChanged`.
std::mutex registryMutex;
std::condition_variable gatewayChanged;
// A shutdown from outside holds its own reference, so that it reads the
// code of the loop's shutdown after the loop has erased the gateway.
std::map<buskern_device_handle, std::shared_ptr<Gateway>> registry;

// How long a shutdown from outside waits for a start-up to end, or for a
// blocking run's loop to leave its iteration (one iteration waits for the
// network a fraction of a second) and shut its server down.
constexpr auto kLoopEndBound = std::chrono::seconds(10);

uint8_t runningFlag(const FIPCONTEXT* ctx)
{
    return __atomic_load_n(&ctx->opcua_running, __ATOMIC_ACQUIRE);
}

void setRunningFlag(FIPCONTEXT* ctx, uint8_t value)
{
    __atomic_store_n(&ctx->opcua_running, value, __ATOMIC_RELEASE);
}

// What a shutdown from outside found: no gateway, a gateway that is gone
// (or would not go) once waited for, or a started gateway without a loop,
// which the caller shuts down itself.
struct Outside {
    enum { None, Waited, ShutHere } what;
    QDX_ERROR_CODE code;
};

// True once the gateway has left the registry, or has started and has no
// loop of its own to end.
bool settled(buskern_device_handle handle, const Gateway* gateway)
{
    auto now = registry.find(handle);
    if (now == registry.end() || now->second.get() != gateway)
        return true;
    return !gateway->starting && !gateway->blockingRun;
}

// A shutdown from outside a blocking run: the loop sees the running flag
// cleared after its current iteration (or as soon as its start-up ends) and
// shuts the server down itself; the caller waits for that, so that the
// context may be freed once it returns. From the loop's own thread (a
// callback of the server) there is nothing to wait for. A start-up without
// loop is waited for, then shut down by the caller.
Outside awaitGateway(buskern_device_handle handle)
{
    std::unique_lock<std::mutex> lock(registryMutex);
    auto it = registry.find(handle);
    if (it == registry.end())
        return {Outside::None, 0};
    const std::shared_ptr<Gateway> gateway = it->second;
    if (gateway->blockingRun && gateway->loopThread == std::this_thread::get_id())
        return {Outside::Waited, 0};
    gateway->stopAsked = true;
    setRunningFlag(gateway->context, 0);
    if (!gatewayChanged.wait_for(lock, kLoopEndBound, [&] { return settled(handle, gateway.get()); }))
        return {Outside::Waited, buskern::kGatewayStillServes};
    auto now = registry.find(handle);
    if (now == registry.end() || now->second != gateway)
        return {Outside::Waited, gateway->shutCode};
    return {Outside::ShutHere, 0};
}

// `code`: how the server's shutdown went, for a shutdown from outside that
// waits for the loop.
void unregister(buskern_device_handle handle, QDX_ERROR_CODE code = 0)
{
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto it = registry.find(handle);
        if (it != registry.end()) {
            it->second->shutCode = code;
            registry.erase(it);
        }
    }
    gatewayChanged.notify_all();
}

// True when an endpoint takes user-name logins: the gateway offers them
// only where the password travels encrypted, so never without `encryption`
// and an encrypting security policy.
bool offersUserNames(const UA_ServerConfig* config)
{
    for (size_t e = 0; e < config->endpointsSize; ++e) {
        const UA_EndpointDescription& ep = config->endpoints[e];
        for (size_t i = 0; i < ep.userIdentityTokensSize; ++i) {
            if (ep.userIdentityTokens[i].tokenType == UA_USERTOKENTYPE_USERNAME)
                return true;
        }
    }
    return false;
}

// Tells the operator who may do what, where the settings leave writes and
// methods to nobody.
void logAccess(const FIP_OPCUA_CONF& s, bool userNamesOffered)
{
    if (s.nb_users == 0 && s.disable_anonymous == 0)
        UA_LOG_WARNING(UA_Log_Stdout, UA_LOGCATEGORY_USERLAND,
                       "No user configured: the server is read-only (anonymous sessions may not write or call "
                       "methods).");
    if (s.nb_users == 0 && s.disable_anonymous != 0)
        UA_LOG_WARNING(UA_Log_Stdout, UA_LOGCATEGORY_USERLAND,
                       "No user configured and anonymous logins refused: no session can be activated.");
    if (s.nb_users > 0 && s.users && !userNamesOffered)
        UA_LOG_WARNING(UA_Log_Stdout, UA_LOGCATEGORY_USERLAND,
                       "%u user(s) configured, but none can log in: user names are taken only with encryption "
                       "(a certificate, a private key and an encrypting security policy). %s",
                       unsigned(s.nb_users),
                       s.disable_anonymous ? "No session can be activated."
                                           : "Only anonymous sessions are served, read-only.");
}

BoardReader* boardReader(const FIPCONTEXT* ctx)
{
    return (BoardReader*)ctx->opcua_board;
}

// Ends the board reader once nothing of the server can ask it any more:
// that waits for the board's answer to its request in progress, at most
// the link's bound.
void dropBoardReader(FIPCONTEXT* ctx)
{
    delete boardReader(ctx);
    ctx->opcua_board = nullptr;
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
    dropBoardReader(ctx);
    unregister(handle, rv);
    return rv;
}

// The gateway of a session whose context is there and serves nothing yet,
// registered as starting.
QDX_ERROR_CODE registerOn(buskern_device_handle handle, bool blocking, FIPCONTEXT** context, Gateway** out)
{
    FIPCONTEXT* ctx = getFipContext(handle);
    if (!ctx)
        return kNoContext;
    std::lock_guard<std::mutex> lock(registryMutex);
    if (runningFlag(ctx) || registry.count(handle) != 0)
        return kAlreadyStarted;
    if (ctx->opcua_server)
        return kServerPresent;
    auto gateway = std::make_shared<Gateway>();
    gateway->session = handle;
    gateway->context = ctx;
    gateway->blockingRun = blocking;
    if (blocking)
        gateway->loopThread = std::this_thread::get_id();
    *context = ctx;
    *out = gateway.get();
    registry[handle] = std::move(gateway);
    return 0;
}

// Registers the gateway as starting, with the session's context, on an open
// session that no stop or close is ending (see whileSessionLives): a stop
// that begins after this finds the gateway and waits for it. The stop's hook
// is in place before.
QDX_ERROR_CODE registerStart(buskern_device_handle handle, bool blocking, FIPCONTEXT** context, Gateway** out)
{
    buskern::setGatewayShutdown(&buskern_opcua_run_shutdown);
    QDX_ERROR_CODE rc = kNoContext;
    buskern::whileSessionLives(handle, [&] { rc = registerOn(handle, blocking, context, out); });
    return rc;
}

// A configured, filled and started server; null on any failure.
UA_Server* newServer(uint16_t port, const FIP_OPCUA_CONF& s, FIPCONTEXT* ctx, Gateway* gateway)
{
    UA_Server* server = UA_Server_new();
    if (!server)
        return nullptr;
    if (buskern::opcua::setServerConfig(UA_Server_getConfig(server), port, &s) != 0) {
        UA_Server_delete(server);
        return nullptr;
    }
    buskern::opcua::buildAddressSpace(server, ctx, gateway);
    if (UA_Server_run_startup(server) != UA_STATUSCODE_GOOD) {
        UA_Server_delete(server);
        return nullptr;
    }
    return server;
}

// The start-up's end: the server is the context's, and it runs unless a
// shutdown was asked meanwhile.
void finishStart(FIPCONTEXT* ctx, Gateway* gateway, UA_Server* server)
{
    ctx->opcua_server = server;
    ctx->opcua_config = UA_Server_getConfig(server);
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        gateway->starting = false;
        if (!gateway->stopAsked)
            setRunningFlag(ctx, 1);
    }
    gatewayChanged.notify_all();
}

// Start-up; `context` receives the session's context once the gateway
// runs.
QDX_ERROR_CODE startGateway(buskern_device_handle handle, uint16_t port, const FIP_OPCUA_CONF* settings,
                            bool blocking, FIPCONTEXT** context)
{
    FIP_OPCUA_CONF s = {};
    if (settings)
        s = *settings;
    FIPCONTEXT* ctx = nullptr;
    Gateway* gateway = nullptr;
    if (const QDX_ERROR_CODE rc = registerStart(handle, blocking, &ctx, &gateway))
        return rc;
    // The nodes read the board through the reader, from the server's first pass.
    auto reader = std::make_unique<BoardReader>(handle);
    if (!reader->start()) {
        unregister(handle);
        return kStartupFailed;
    }
    ctx->opcua_board = reader.release();
    UA_Server* server = newServer(port, s, ctx, gateway);
    if (!server) {
        dropBoardReader(ctx);
        unregister(handle);
        return kStartupFailed;
    }
    // The server is the context's from now on: a stop may delete it.
    const bool userNamesOffered = offersUserNames(UA_Server_getConfig(server));
    finishStart(ctx, gateway, server);
    logAccess(s, userNamesOffered);
    *context = ctx;
    return 0;
}

} // namespace

extern "C" {

QDX_ERROR_CODE buskern_opcua_run_startup(buskern_device_handle handle, uint16_t port, const FIP_OPCUA_CONF* settings)
{
    FIPCONTEXT* ctx = nullptr;
    return startGateway(handle, port, settings, false, &ctx);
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
    // The pass was served all the same (clients see the lost board in the
    // statuses); the program learns it here, since only it can close the
    // session and open the board again. A board that does not answer may
    // come back by itself: the program is told while it stays silent.
    if (buskern::opcua::boardLinkLost(handle))
        return kBoardLost;
    BoardReader* reader = boardReader(ctx);
    return reader && reader->unanswered() ? kBoardSilent : 0;
}

// With no gateway registered there is no server either: the context's
// server is set only while its gateway is registered.
QDX_ERROR_CODE buskern_opcua_run_shutdown(buskern_device_handle handle)
{
    FIPCONTEXT* ctx = getFipContext(handle);
    if (!ctx)
        return kNoContext;
    setRunningFlag(ctx, 0);
    const Outside found = awaitGateway(handle);
    if (found.what == Outside::None)
        return kNoServer;
    if (found.what == Outside::Waited)
        return found.code;
    return shutDownServer(handle, ctx);
}

QDX_ERROR_CODE buskern_opcua_run(buskern_device_handle handle, uint16_t port, void*, const FIP_OPCUA_CONF* settings)
{
    FIPCONTEXT* ctx = nullptr;
    const QDX_ERROR_CODE rc = startGateway(handle, port, settings, true, &ctx);
    if (rc != 0)
        return rc;
    // A lost board ends the loop: the caller gets its board back only by
    // closing the session and opening the board again. A board that does
    // not answer does not: it may answer again, and the clients see it in
    // the statuses meanwhile.
    uint16_t next = 0;
    bool lost = false;
    while (runningFlag(ctx) && !lost)
        lost = buskern_opcua_run_iterate(handle, 1, &next) == kBoardLost;
    const QDX_ERROR_CODE shut = shutDownServer(handle, ctx);
    return lost ? kBoardLost : shut;
}

} // extern "C"

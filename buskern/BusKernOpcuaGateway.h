// Inside the OPC UA gateway: its per-session state, the server's
// configuration from the settings, the address space and the callbacks of
// its nodes.
#ifndef BUSKERN_BUSKERNOPCUAGATEWAY_H
#define BUSKERN_BUSKERNOPCUAGATEWAY_H

#include "BusKernOpcua.h"
#include "FipContext.h"

#include <open62541/server.h>

#include <thread>

namespace buskern {
namespace opcua {

// One running gateway. The bus arbiter program the methods last chose
// belongs to it, so that gateways on two sessions do not share it.
struct Gateway {
    buskern_device_handle session = nullptr;
    FIPCONTEXT* context = nullptr;
    uint8_t baNumber = 0;
    // Set when buskern_opcua_run serves the session: a shutdown from
    // outside then stops the loop and waits for it to end. Both are fixed
    // before the gateway is registered.
    bool blockingRun = false;
    std::thread::id loopThread;
    // Under the registry's lock: the server is still being built and
    // started (a shutdown from outside waits for that), and a shutdown was
    // asked meanwhile (the start-up then leaves the running flag cleared).
    bool starting = true;
    bool stopAsked = false;
    // Under the registry's lock: what the server's shutdown answered, set
    // as the gateway leaves the registry.
    QDX_ERROR_CODE shutCode = 0;
};

// 0, or -1 with the configuration cleaned.
int setServerConfig(UA_ServerConfig* config, uint16_t port, const FIP_OPCUA_CONF* settings);
// The whole file; empty on any failure.
UA_ByteString loadFile(const char* path);
// Removes the endpoints whose security mode is None.
void disableUnencrypted(UA_ServerConfig* config);

// Identity, folders, methods and one node per variable, message and tag.
void buildAddressSpace(UA_Server* server, FIPCONTEXT* context, Gateway* gateway);

// True while the session's board is reached through a link that has ended
// by itself (a TCP board's connection closed, a USB board gone): nothing the
// station sends or receives travels any more, until the session is closed
// and the board opened again. Asks nothing of the board.
bool boardLinkLost(buskern_device_handle session);

// Data sources of the variable, message and tag nodes.
extern const UA_DataSource kConsumedVarSource;
extern const UA_DataSource kProducedVarSource;
extern const UA_DataSource kReceivedMsgSource;
extern const UA_DataSource kEmittedMsgSource;
extern const UA_DataSource kReadOnlyTagSource;
extern const UA_DataSource kWritableTagSource;

// Methods of the bus arbiter; their context is the Gateway.
UA_StatusCode startBAMethod(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* methodContext,
                            const UA_NodeId*, void*, size_t, const UA_Variant*, size_t, UA_Variant*);
UA_StatusCode stopBAMethod(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* methodContext,
                           const UA_NodeId*, void*, size_t, const UA_Variant*, size_t, UA_Variant*);
UA_StatusCode toggleBAMethod(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* methodContext,
                             const UA_NodeId*, void*, size_t, const UA_Variant*, size_t, UA_Variant*);

} // namespace opcua
} // namespace buskern

#endif

// The two modes of the message fuzzer (see fuzz_opcua_messages.cpp).
#include "fuzz_inputs.h"

#include "server_internal.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace opcuafuzz {

using Bytes = std::vector<uint8_t>;

namespace {

// The session and the Connection both carry this id, which binds the injected session to the
// connection that the input arrives on.
constexpr uint32_t kConnectionId = 1;

UA_Server* makeServer()
{
    UA_Server* server = UA_Server_new();
    UA_ServerConfig* config = UA_Server_getConfig(server);
    // Clearing the log callback keeps the server silent for every input.
    config->logger.log = nullptr;
    UA_ServerConfig_addNetworkLayerTCP(config, 0, 0, 0);
    UA_ServerConfig_addSecurityPolicyNone(config, nullptr);
    // The true argument allows anonymous access.
    UA_AccessControl_default(config, true, nullptr, 0, nullptr);
    UA_ServerConfig_addAllEndpoints(config);
    // Adds ns=1;i=20001, an Int32 with value 1 that can be read and written. The Write and
    // monitored-item seeds target this node.
    UA_VariableAttributes attr = UA_VariableAttributes_default;
    attr.accessLevel = UA_ACCESSLEVELMASK_READ | UA_ACCESSLEVELMASK_WRITE;
    const UA_Int32 value = 1;
    UA_Variant_setScalar(&attr.value, const_cast<UA_Int32*>(&value), &UA_TYPES[UA_TYPES_INT32]);
    UA_Server_addVariableNode(server, UA_NODEID_NUMERIC(1, 20001), UA_NODEID_NUMERIC(0, UA_NS0ID_OBJECTSFOLDER),
                              UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES), UA_QUALIFIEDNAME(1, "V"),
                              UA_NODEID_NUMERIC(0, UA_NS0ID_BASEDATAVARIABLETYPE), attr, nullptr, nullptr);
    return server;
}

void openSession(UA_Server* server)
{
    // Puts an activated session straight into the server's list, so requests carrying token
    // ns=0;i=4242 skip CreateSession and ActivateSession. Its expiry is set 60 s past the current
    // monotonic time.
    auto s = std::make_unique<qopcua::Session>();
    s->sessionId = UA_NODEID_NUMERIC(1, 4242);
    s->authenticationToken = UA_NODEID_NUMERIC(0, 4242);
    s->connectionId = kConnectionId;
    s->activated = true;
    s->timeoutMs = 60000;
    s->expiry = UA_DateTime_nowMonotonic() + 60 * UA_DATETIME_SEC;
    server->sessions.push_back(std::move(s));
}

} // namespace

Bytes serveClientStream(const uint8_t* data, size_t size)
{
    // A fresh server for every input: a service that changes the server's
    // state (Write, subscriptions, sessions) must not make one input's
    // outcome depend on the inputs before it, or a finding would not
    // reproduce from its own input.
    UA_Server* server = makeServer();
    openSession(server);
    qopcua::Connection c;
    c.id = kConnectionId;
    // Feed in two parts so that reassembly across reads is exercised too.
    const size_t split = size / 2;
    qopcua::receiveBytes(server, c, data, split);
    qopcua::receiveBytes(server, c, data + split, size - split);
    // Runs subscription processing once, with a time an hour past now, so the input does not have
    // to wait in real time.
    qopcua::runSubscriptions(server, UA_DateTime_nowMonotonic() + 3600 * UA_DATETIME_SEC);
    // Sessions are removed one at a time, starting from the back. The loop ends only because
    // removeSession takes each one out of the list.
    while (!server->sessions.empty())
        qopcua::removeSession(server, server->sessions.back().get());
    // c.out is copied before the server is deleted.
    Bytes out(c.out.begin(), c.out.end());
    UA_Server_delete(server);
    return out;
}

void decodeValue(const uint8_t* data, size_t size)
{
    // Reached with the mode byte already stripped, so data[0] here is the type byte.
    if (size < 1)
        return;
    // The modulo wraps any byte onto the table. For example, UA_TYPES_COUNT + 3 picks the same
    // type as 3.
    const UA_DataType* type = &UA_TYPES[data[0] % UA_TYPES_COUNT];
    qopcua::DecodeLimits limits;
    // Strings are capped at 65536 bytes, arrays at 4096 elements, and allocations at 16 MiB (16 <<
    // 20). Inputs past these limits fail to decode rather than exhaust memory.
    limits.maxStringLength = 1 << 16;
    limits.maxArrayLength = 1 << 12;
    limits.allocationBudget = 16 << 20;
    void* value = UA_new(type);
    // Decoding starts at 1, just past the type byte. Trailing bytes are left unread.
    size_t pos = 1;
    if (qopcua::decodeBinary(data, size, &pos, value, type, limits) == UA_STATUSCODE_GOOD) {
        qopcua::Bytes first, second;
        qopcua::encodeBinary(value, type, first);
        void* again = UA_new(type);
        size_t pos2 = 0;
        qopcua::DecodeLimits roomy;
        // The re-decode uses default limits, because a value already accepted under the tight
        // limits must decode again from its own encoding.
        if (qopcua::decodeBinary(first.data(), first.size(), &pos2, again, type, roomy) != UA_STATUSCODE_GOOD)
            abort();
        qopcua::encodeBinary(again, type, second);
        // The two encodings are compared with each other, not with the input, since the input may
        // hold a non-canonical form of the same value. pos2 must reach the end of the first
        // encoding, or the decode left bytes unread.
        if (first != second || pos2 != first.size())
            abort();
        UA_delete(again, type);
    }
    UA_delete(value, type);
}

} // namespace opcuafuzz

// Read service of the C++ server in-process, without a foreign client's own
// costs: a raw client on loopback reads 1 or 100 Int32 variables of 10,000
// per request; items/s are values read per second.
#include "raw_client.h"
#include "read_requests.h"

#include <open62541/server.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace opcuatest;

namespace {

constexpr int kVariables = 10000;

UA_Server* makeServer()
{
    UA_Server* server = UA_Server_new();
    UA_ServerConfig* config = UA_Server_getConfig(server);
    // A null log function keeps the server from writing log lines during setup and the run.
    config->logger.log = nullptr;
    // Port 0 lets the system choose a free port, which serverPort reads back for the client.
    UA_ServerConfig_addNetworkLayerTCP(config, 0, 0, 0);
    UA_ServerConfig_addSecurityPolicyNone(config, nullptr);
    // Anonymous logins are allowed, so the raw client can create a session without credentials.
    UA_AccessControl_default(config, true, nullptr, 0, nullptr);
    UA_ServerConfig_addAllEndpoints(config);
    for (int k = 0; k < kVariables; ++k) {
        const std::string name = "V" + std::to_string(k);
        UA_VariableAttributes attr = UA_VariableAttributes_default;
        const UA_Int32 value = k;
        UA_Variant_setScalar(&attr.value, const_cast<UA_Int32*>(&value), &UA_TYPES[UA_TYPES_INT32]);
        UA_Server_addVariableNode(server, UA_NODEID_NUMERIC(1, 100000 + UA_UInt32(k)),
                                  UA_NODEID_NUMERIC(0, UA_NS0ID_OBJECTSFOLDER), UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES),
                                  UA_QUALIFIEDNAME(1, name.c_str()),
                                  UA_NODEID_NUMERIC(0, UA_NS0ID_BASEDATAVARIABLETYPE), attr, nullptr, nullptr);
    }
    UA_Server_run_startup(server);
    return server;
}

void BM_Read(benchmark::State& state)
{
    const size_t perRequest = size_t(state.range(0));
    // Server setup, including the 10,000 nodes, runs before the timed loop and is repeated each
    // time the function runs.
    UA_Server* server = makeServer();
    {
        // The inner block ends the client before the server is shut down and deleted.
        RawClient client(server, serverPort(server));
        if (!client.open() || !client.createSession()) {
            state.SkipWithError("no session");
        } else {
            std::vector<UA_ReadValueId> ids(perRequest);
            for (size_t i = 0; i < perRequest; ++i) {
                UA_ReadValueId_init(&ids[i]);
                // Stride 97 spreads the reads: i = 1 reads node 100097 and i = 99 reads node
                // 109603; 97 and 10000 share no factor, so up to 10,000 ids stay distinct.
                ids[i].nodeId = UA_NODEID_NUMERIC(1, 100000 + UA_UInt32((i * 97) % kVariables));
                ids[i].attributeId = UA_ATTRIBUTEID_VALUE;
            }
            benchReadRequests(state, client, ids);
        }
    }
    UA_Server_run_shutdown(server);
    UA_Server_delete(server);
}

// Runs with 1 and 100 values per request and reports wall-clock time.
BENCHMARK(BM_Read)->Arg(1)->Arg(100)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

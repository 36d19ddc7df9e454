// Read service of the OPC UA gateway in-process: a raw client on loopback
// reads 100 variable nodes of a station loaded on a simulated board per
// request; items/s are values read per second. Argument 1: consumed
// variables, each read asking the board for the variable; 0: produced
// variables, whose value is the last data the network core keeps.
// bench_opcua_read's BM_Read/100 is the library's bare figure for the same
// request (100 Int32 values held by the server itself).
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BusKern.h"
#include "BusKernMemMng.h"
#include "BusKernOpcua.h"
#include "FipContext.h"
#include "TwoStations.h"
#include "raw_client.h"
#include "read_requests.h"

namespace {

constexpr int kPerRequest = 100;
constexpr uint16_t kProducedBase = 0x0200;
constexpr uint16_t kConsumedBase = 0x0300;

std::string variable(uint16_t id, bool consumed)
{
    char text[256];
    snprintf(text, sizeof text,
             "  <Variable><Name>V%04x</Name><ID>0x%04x</ID><PDU>0x40</PDU><Length>8</Length><Type>%d</Type>"
             "<Refreshment type=\"1\" period=\"16000\"/></Variable>\n",
             id, id, consumed ? 1 : 0);
    return text;
}

// One station, no bus arbiter: 100 produced and 100 consumed variables.
std::string station()
{
    std::string out = twostations::head("Bench", 1, 1) + " <BusArbiter enabled=\"false\"/>\n <Variables>\n";
    for (uint16_t i = 0; i < kPerRequest; ++i)
        out += variable(kProducedBase + i, false) + variable(kConsumedBase + i, true);
    return out + " </Variables>\n</StationConfiguration>\n";
}

struct Gateway {
    TempDir dir;
    twostations::Station station;
    bool ready = false;
};

// Set up once: the benchmark runs several times.
Gateway& gateway()
{
    static Gateway g;
    static bool tried = false;
    if (tried)
        return g;
    tried = true;
    setenv("QDX_BOARDS", g.dir.write("boards", "sim serial=gwbench speed=1 bus=gwbench\n").c_str(), 1);
    g.ready = g.station.open(PCI_PCIE_TYPE, 0) == 0 && g.station.init(g.dir.write("bench.xml", station())) == 0 &&
              buskern_start_network(g.station.h) == 0 && buskern_opcua_run_startup(g.station.h, 0, nullptr) == 0;
    return g;
}

void BM_GatewayRead(benchmark::State& state)
{
    Gateway& g = gateway();
    if (!g.ready) {
        state.SkipWithError("the station or its gateway did not start");
        return;
    }
    UA_Server* server = (UA_Server*)getFipContext(g.station.h)->opcua_server;
    const uint16_t base = state.range(0) ? kConsumedBase : kProducedBase;
    opcuatest::RawClient client(server, opcuatest::serverPort(server));
    if (!client.open() || !client.createSession()) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<UA_ReadValueId> ids(kPerRequest);
    for (int i = 0; i < kPerRequest; ++i) {
        UA_ReadValueId_init(&ids[i]);
        ids[i].nodeId = UA_NODEID_NUMERIC(1, 20000 + UA_UInt32(base + i));
        ids[i].attributeId = UA_ATTRIBUTEID_VALUE;
    }
    benchReadRequests(state, client, ids);
}
BENCHMARK(BM_GatewayRead)->Arg(0)->Arg(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// buskern_read_evt throughput on an in-process simulated board: one station
// with 16 message connections, 8 of them receiving files, so that every call
// also runs the file-transfer steps (the emission step and the reception
// time-out scan). Measured with the event queue empty (the usual polling
// call) and with one event waiting per call.
#include <benchmark/benchmark.h>

#include "BenchBoards.h"
#include "BusKern.h"
#include "FipContext.h"
#include "SimBoards.h"
#include "SimController.h"

namespace {

using namespace benchboards;

// The station, loaded with its context as the network initialisation does.
buskern_device_handle station()
{
    useBoards("sim serial=EV speed=1 bus=events\n");
    buskern_device_handle session = openSession(0);
    fake::Station s;
    s.variables.push_back(fake::Var{0x0101});
    for (int i = 0; i < 16; ++i) {
        fake::Msg m;
        m.type = i < 8 ? MSG_TYPE_FILE_TRANSFER : MSG_TYPE_EMITTED;
        m.destination_identifier = static_cast<uint16_t>(0x0200 + i);
        m.source_identifier = 0x0101;
        s.messages.push_back(m);
    }
    FIP_USERCONF* conf = s.build();
    setFipContext(session, create_fip_context(session, conf));
    quietly([&] { loadConf(session, conf); });
    return session;
}

buskern_device_handle theStation()
{
    static const buskern_device_handle session = station();
    return session;
}

void readEvtQueueEmpty(benchmark::State& state)
{
    const buskern_device_handle session = theStation();
    uint16_t code = 0, parameter = 0;
    for (auto _ : state)
        if (buskern_read_evt(session, &code, &parameter) != 0x60000004u)
            state.SkipWithError("an event was waiting");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(readEvtQueueEmpty);

void readEvtOneEventEach(benchmark::State& state)
{
    const buskern_device_handle session = theStation();
    simfip::Controller* controller = hwx::simulatedController("EV");
    uint16_t code = 0, parameter = 0;
    for (auto _ : state) {
        controller->pushEvent({0x0200, 0});
        if (buskern_read_evt(session, &code, &parameter) != 0)
            state.SkipWithError("no event read");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(readEvtOneEventEach);

} // namespace

BENCHMARK_MAIN();

// Time to build and install the controller configuration of the largest
// station the controller memory takes: 2047 identifiers (625 variables and
// 1416 message connections) and two macrocycles that each scan every one of
// them, which fills the memory up to word 0x20000. The board is a driver
// stand-in that accepts every page at once, so the figures are the library's
// own work per install; the page writes are counted.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "FipCodeInstall.h"
#include "FipCodeRoads.h"
#include "fipcode/Station.h"

namespace {

constexpr uint8_t kWritePhy = 0x3C;
long g_page_writes = 0;

int countingDriver(int32_t, unsigned long request, FIP_DRIVER_REQUEST* block)
{
    if ((request & 0xFF) == kWritePhy)
        ++g_page_writes;
    static_cast<uint8_t*>(block->out_data)[0] = 0;
    block->done_size = block->out_size;
    return 0;
}

fake::Station fullStation()
{
    fake::Station st;
    st.arbiter = true;
    st.ba_max_subscriber = 255;
    char text[32];
    for (int i = 0; i < 625; ++i) {
        fake::Var v{uint16_t(0x2000 + i)};
        v.type = i % 2 == 0 ? VAR_TYPE_PRODUCED : VAR_TYPE_CONSUMED;
        v.length = 8;
        st.variables.push_back(v);
        snprintf(text, sizeof text, "SEND_ID_DAT(0x%04x)", 0x2000 + i);
        st.macrocycle1.push_back(text);
    }
    for (int i = 0; i < 1416; ++i) {
        fake::Msg m;
        m.channel = 1;
        m.type = MSG_TYPE_EMITTED;
        m.source_identifier = uint16_t(0x4000 + i);
        st.messages.push_back(m);
        snprintf(text, sizeof text, "SEND_ID_MSG(0x%04x)", 0x4000 + i);
        st.macrocycle1.push_back(text);
    }
    st.macrocycle1.push_back("TESTP()");
    st.macrocycle1.push_back("WAIT_TIME(100)");
    st.macrocycle2 = st.macrocycle1;
    return st;
}

// The install traces every step on standard output; keep it off the report.
class QuietStdout {
public:
    QuietStdout()
    {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void runInstall(benchmark::State& state, bool write)
{
    const fake::Station station = fullStation();
    fipSetIoctlRoad(countingDriver);
    g_page_writes = 0;
    QDX_ERROR_CODE rc = 0;
    {
        QuietStdout quiet;
        for (auto _ : state) {
            state.PauseTiming();
            buskern_device_handle s = fake::makeSession(PCI_PCIE_TYPE, 3, &station);
            getFipCodeConf(s);
            state.ResumeTiming();
            if (write) {
                rc |= INSTALL_FIPCODE_CONF(s);
            } else {
                rc |= CREATE_NETWORK_CONF(s) | CREATE_FRAME_DESCRIPTOR_TABLE(s) | CREATE_VARIABLE_DESCRIPTOR_TABLE(s) |
                      CREATE_MESSAGING_SEGMENT_TABLE(s) | CREATE_MESSAGING_FIFOS(s) |
                      CREATE_TESTP_ANTIDUPLICATION_TABLE(s) | CREATE_BA_FIFOS(s) | CREATE_BA_PROGS(s);
            }
            state.PauseTiming();
            clearBusKernSession(s);
            state.ResumeTiming();
        }
    }
    fipSetIoctlRoad(nullptr);
    if (rc != 0)
        state.SkipWithError(("install failed: " + std::to_string(rc)).c_str());
    state.counters["page_writes"] = benchmark::Counter(double(g_page_writes) / double(state.iterations()));
}

void BM_BuildConfiguration(benchmark::State& state)
{
    runInstall(state, false);
}

void BM_BuildAndInstall(benchmark::State& state)
{
    runInstall(state, true);
}

BENCHMARK(BM_BuildConfiguration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndInstall)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

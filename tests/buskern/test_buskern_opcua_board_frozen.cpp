// The gateway of a station whose board does not answer (simboard stopped
// with SIGSTOP: the link stays open, nothing comes back): the server keeps
// serving within its bound, and so does a program's loop that writes its own
// variable, the station's nodes say the board is silent, writes are refused
// at once, the station ends and the gateway shuts down within their bounds,
// and all comes back when the board answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>

#include "../platform/opcua/raw_client.h"
#include "BusKern.h"
#include "BusKernMemMng.h"
#include "BusKernOpcua.h"
#include "BusKernOpcuaBoard.h"
#include "FipContext.h"
#include "FreePort.h"
#include "OpcuaStationWrite.h"
#include "SimBoardsTest.h"
#include "TwoStations.h"

namespace {

using testsupport::eventually;
using testsupport::SimboardProcess;
using twostations::Station;
using twostations::server;
using twostations::writeBytes;
using Clock = std::chrono::steady_clock;

// "No reply received to 'exec by id' request."
constexpr QDX_ERROR_CODE kBoardSilent = 0x30100009u;
// Several times a request's own bound (a second for the board to take it,
// a second for its reply).
constexpr auto kFreeze = std::chrono::seconds(7);
// What a client's read, an iteration, a program's own call, a station's end
// or a gateway's shutdown may take while the board is silent.
constexpr auto kServeBound = std::chrono::seconds(2);
// How often the program writes its own variable.
constexpr auto kOwnWritePeriod = std::chrono::milliseconds(100);

// Station B's nodes: the consumed variable 0x0101 (never sent here: no
// arbiter runs, so the network core calls it non-significant, and its data
// stays zeros), the read-only tag T.Word on it, its produced 0x0102.
const UA_NodeId kConsumed = UA_NODEID_NUMERIC(1, 20000 + 0x0101);
const UA_NodeId kWordTag = UA_NODEID_NUMERIC(1, 30001);
const UA_NodeId kProduced = UA_NODEID_NUMERIC(1, 20000 + 0x0102);
const UA_NodeId kServerState = UA_NODEID_NUMERIC(0, 2259);
constexpr uint16_t kProducedId = 0x0102;

// The status a client reads, and whether a value came with it.
std::string clientRead(opcuatest::RawClient& c, const UA_NodeId& id)
{
    UA_DataValue dv = c.readAttribute(id);
    const UA_StatusCode status = dv.hasStatus ? dv.status : UA_STATUSCODE_GOOD;
    const std::string out = std::string(UA_StatusCode_name(status)) + (dv.hasValue ? "" : " <none>");
    UA_DataValue_clear(&dv);
    return out;
}

template <class F>
Clock::duration timed(F f)
{
    const auto start = Clock::now();
    f();
    return Clock::now() - start;
}

long ms(Clock::duration d)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

class OpcuaGatewayBoardFrozen : public SimBoardsTest {
protected:
    void SetUp() override
    {
        SimBoardsTest::SetUp();
        ASSERT_TRUE(board_.start(1, 1));
        boards(board_.boardLines(1));
    }
    // Station B alone on the TCP board, its network started.
    void bringUp(Station& s)
    {
        ASSERT_EQ(s.open(USB_TYPE, 0), 0u);
        ASSERT_EQ(s.init(dir_.write("b.xml", twostations::stationB(1, twostations::Messages::Plain))), 0u);
        ASSERT_EQ(buskern_start_network(s.h), 0u);
    }
    // A blocking run of the station's gateway on another thread, once it
    // serves; the board is then frozen.
    std::future<QDX_ERROR_CODE> runThenFreeze(Station& s)
    {
        auto run = std::async(std::launch::async, [&s] { return buskern_opcua_run(s.h, 0, nullptr, nullptr); });
        EXPECT_TRUE(eventually([&] { return __atomic_load_n(&getFipContext(s.h)->opcua_running, __ATOMIC_ACQUIRE) == 1; }))
            << "the blocking run did not start serving";
        board_.freeze();
        return run;
    }

    SimboardProcess board_;
};

// Lets simboard go on however the test ends, before the station's session
// closes (declared after it).
struct Thaw {
    SimboardProcess& board;
    ~Thaw() { board.thaw(); }
};

// True once the gateway's reader counts the board as not answering.
bool readerFindsItSilent(const Station& s)
{
    const auto* reader = (buskern::opcua::BoardReader*)getFipContext(s.h)->opcua_board;
    return reader != nullptr && const_cast<buskern::opcua::BoardReader*>(reader)->unanswered();
}

// Through a freeze longer than a request's bounds, a program's loop that
// iterates the gateway and writes its own variable every 100 ms, and a
// client reading the consumed variable and the server state, are served
// within the bound at every turn; the station's nodes turn not Good, the
// iterations answer 0x30100009, a client's write is refused at once. Once
// the board goes on, the iterations answer 0 and the nodes are Good again,
// except the produced variable, whose writes during the freeze may or may
// not have reached the bus: it stays not Good until a write of it is
// answered.
TEST_F(OpcuaGatewayBoardFrozen, EveryPassIsServedWithinItsBoundAndTheNodesSayTheBoardIsSilent)
{
    const std::string data("\x0a\x0b\x0c\x0d", 4);
    Station b;
    ASSERT_NO_FATAL_FAILURE(bringUp(b));
    Thaw thaw{board_};
    ASSERT_EQ(buskern_opcua_run_startup(b.h, 0, nullptr), 0u);
    ASSERT_EQ(writeBytes(b, kProduced, data), UA_STATUSCODE_GOOD);
    opcuatest::RawClient c(server(b), opcuatest::serverPort(server(b)));
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.createSession());
    const struct {
        const char* what;
        UA_NodeId id;
        const char* silent;
    } rows[] = {
        {"consumed variable", kConsumed, "UncertainLastUsableValue"},
        {"read-only tag", kWordTag, "BadNoCommunication <none>"},
        {"produced variable", kProduced, "UncertainLastUsableValue"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(clientRead(c, row.id), "Good") << row.what;
    EXPECT_EQ(buskern_opcua_run_iterate(b.h, 0, nullptr), 0u);

    board_.freeze();
    Clock::duration slowest{};
    bool told = false;
    uint8_t own[126] = {0x0E, 0x0E, 0x0E, 0};  // the network core takes 126 data bytes
    auto nextWrite = Clock::now();
    const auto end = Clock::now() + kFreeze;
    while (Clock::now() < end) {
        slowest = std::max(slowest, timed([&] { clientRead(c, kConsumed); }));
        QDX_ERROR_CODE rc = 0;
        slowest = std::max(slowest, timed([&] { rc = buskern_opcua_run_iterate(b.h, 0, nullptr); }));
        slowest = std::max(slowest, timed([&] { EXPECT_EQ(clientRead(c, kServerState), "Good"); }));
        if (Clock::now() >= nextWrite) {
            ++own[3];
            slowest = std::max(slowest, timed([&] { buskern_write_var_by_id(b.h, kProducedId, own); }));
            nextWrite = Clock::now() + kOwnWritePeriod;
        }
        told = told || rc == kBoardSilent;
    }
    EXPECT_LE(ms(slowest), ms(kServeBound)) << "a read, an iteration or the program's write waited for the board";
    EXPECT_TRUE(told) << "the iterations never said that the board does not answer";
    EXPECT_EQ(buskern_opcua_run_iterate(b.h, 0, nullptr), kBoardSilent);
    for (const auto& row : rows)
        EXPECT_EQ(clientRead(c, row.id), row.silent) << row.what;
    UA_StatusCode refused = UA_STATUSCODE_GOOD;
    const auto writeTime = timed([&] { refused = writeBytes(b, kProduced, "\x01"); });
    EXPECT_EQ(refused, UA_STATUSCODE_BADCOMMUNICATIONERROR);
    EXPECT_LE(ms(writeTime), ms(kServeBound));

    board_.thaw();
    EXPECT_TRUE(eventually([&] { return buskern_opcua_run_iterate(b.h, 0, nullptr) == 0; }));
    for (const auto& row : rows) {
        if (row.id.identifier.numeric != kProduced.identifier.numeric) {
            EXPECT_TRUE(eventually([&] { return clientRead(c, row.id) == "Good"; })) << row.what;
        }
    }
    EXPECT_EQ(clientRead(c, kProduced), "UncertainLastUsableValue")
        << "Good although the program's writes during the freeze may have reached the bus";
    EXPECT_TRUE(eventually([&] { return buskern_write_var_by_id(b.h, kProducedId, own) == 0; }));
    EXPECT_EQ(clientRead(c, kProduced), "Good");
    EXPECT_EQ(writeBytes(b, kProduced, data), UA_STATUSCODE_GOOD);
}

// Ending a station whose gateway runs, on a board that does not answer:
// the end waits for the gateway's reader and its own requests about a
// second, not a request's bound for each.
class OpcuaGatewayStationEnd : public OpcuaGatewayBoardFrozen, public ::testing::WithParamInterface<bool> {};

TEST_P(OpcuaGatewayStationEnd, TheEndOfAStationWithAGatewayWaitsForItsBoardAboutASecond)
{
    const bool close = GetParam();
    Station b;
    ASSERT_NO_FATAL_FAILURE(bringUp(b));
    Thaw thaw{board_};
    ASSERT_EQ(buskern_opcua_run_startup(b.h, 0, nullptr), 0u);
    EXPECT_EQ(buskern_opcua_run_iterate(b.h, 0, nullptr), 0u);
    board_.freeze();
    const auto took = timed([&] {
        if (close)
            buskern_device_close(b.h);
        else
            buskern_stop_network(b.h);
    });
    if (close)
        b.h = nullptr;
    EXPECT_LE(ms(took), ms(kServeBound));
}

INSTANTIATE_TEST_SUITE_P(CloseAndStop, OpcuaGatewayStationEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "DeviceClose" : "StopNetwork";
                         });

// A blocking run is not ended by a board that does not answer: it serves
// on, and stops when asked once the board answers again.
TEST_F(OpcuaGatewayBoardFrozen, TheBlockingRunServesOn)
{
    Station b;
    ASSERT_NO_FATAL_FAILURE(bringUp(b));
    Thaw thaw{board_};
    auto run = runThenFreeze(b);
    EXPECT_EQ(run.wait_for(kFreeze), std::future_status::timeout) << "the run ended while the board was silent";
    board_.thaw();
    EXPECT_EQ(buskern_opcua_run_shutdown(b.h), 0u);
    EXPECT_EQ(run.get(), 0u);
}

// A blocking run's shutdown from another thread on a board that does not
// answer: the loop leaves its iteration and shuts its server down within
// the bound, and the shutdown says how that went (0), as the run does.
TEST_F(OpcuaGatewayBoardFrozen, TheBlockingRunsShutdownOnAFrozenBoardSaysHowItWent)
{
    Station b;
    ASSERT_NO_FATAL_FAILURE(bringUp(b));
    Thaw thaw{board_};
    auto run = runThenFreeze(b);
    ASSERT_TRUE(eventually([&] { return readerFindsItSilent(b); }));
    QDX_ERROR_CODE shut = 1;
    const auto took = timed([&] { shut = buskern_opcua_run_shutdown(b.h); });
    EXPECT_EQ(shut, 0u);
    EXPECT_LE(ms(took), ms(kServeBound));
    ASSERT_EQ(run.wait_for(kServeBound), std::future_status::ready);
    EXPECT_EQ(run.get(), 0u);
}

} // namespace

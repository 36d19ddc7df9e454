// The gateway of a station whose board is lost (simboard killed under it):
// what the program hosting it is told, what the station's nodes say
// meanwhile, and how the program gets its gateway back once the board is
// served again where it was.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "../platform/opcua/raw_client.h"
#include "BusKern.h"
#include "BusKernMemMng.h"
#include "BusKernOpcua.h"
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

// "Action not allowed. The communication is closed."
constexpr QDX_ERROR_CODE kBoardLost = 0x30101000u;
constexpr QDX_ERROR_CODE kNoServer = 0x30005008u;
constexpr auto kBound = std::chrono::seconds(10);

// Station A's nodes: its produced variable 0x0101 with the tag T.Word on
// its first two bytes, and the message it receives from B (never sent here).
const UA_NodeId kProduced = UA_NODEID_NUMERIC(1, 20000 + 0x0101);
const UA_NodeId kWordTag = UA_NODEID_NUMERIC(1, 30001);
const UA_NodeId kFromB = UA_NODEID_STRING(1, const_cast<char*>("0101hFrom0102h"));

// What a client reads: the status and the value's bytes (a ByteString, or a
// UInt16 most significant byte first), "<none>" without one.
std::string clientRead(opcuatest::RawClient& c, const UA_NodeId& id)
{
    UA_DataValue dv = c.readAttribute(id);
    std::string value = "<none>";
    if (dv.hasValue && UA_Variant_hasScalarType(&dv.value, &UA_TYPES[UA_TYPES_BYTESTRING])) {
        const UA_ByteString* got = (const UA_ByteString*)dv.value.data;
        value.assign((const char*)got->data, got->length);
    } else if (dv.hasValue && UA_Variant_hasScalarType(&dv.value, &UA_TYPES[UA_TYPES_UINT16])) {
        const UA_UInt16 word = *(const UA_UInt16*)dv.value.data;
        value = {char(word >> 8), char(word & 0xFF)};
    }
    const UA_StatusCode status = dv.hasStatus ? dv.status : UA_STATUSCODE_GOOD;
    const std::string out = std::string(UA_StatusCode_name(status)) + " " + value;
    UA_DataValue_clear(&dv);
    return out;
}

class OpcuaGatewayBoardLost : public SimBoardsTest {
protected:
    void SetUp() override
    {
        SimBoardsTest::SetUp();
        port_ = testsupport::freePort();
        ASSERT_TRUE(board_.start(1, 1, {port_}));
        boards(board_.boardLines(1));
    }
    // Station A alone on the TCP board, its network and arbiter started.
    void bringUp(Station& s)
    {
        ASSERT_EQ(s.open(USB_TYPE, 0), 0u);
        ASSERT_EQ(s.init(dir_.write("a.xml", twostations::stationA(1, twostations::Messages::Plain))), 0u);
        ASSERT_EQ(buskern_start_network(s.h), 0u);
        ASSERT_EQ(buskern_start_ba(s.h, 1), 0u);
    }

    SimboardProcess board_;
    uint16_t port_ = 0;
};

// The iteration answers 0 while the board runs and 0x30101000 once it is
// lost, after serving its pass all the same: a client still gets in and
// reads the station's output nodes as not Good (the variable's last data
// as the last usable value, the tag without a value, the message as its
// last data: none yet), and writes fail. Shut down while lost, the gateway
// is gone: an iteration answers 0 and does nothing; a gateway started
// again on the session is told at once; the session closes (with that
// gateway) within its bound, and the board does not open while it is not
// served.
// With the board served again where it was, the program opens, loads and
// starts it again and starts the gateway again: Good
// statuses, writes that go through, iterations that answer 0.
TEST_F(OpcuaGatewayBoardLost, TheProgramIsToldAndGetsItsGatewayBackByOpeningTheBoardAgain)
{
    const std::string data("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    Station a;
    ASSERT_NO_FATAL_FAILURE(bringUp(a));
    ASSERT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0u);
    ASSERT_EQ(writeBytes(a, kProduced, data), UA_STATUSCODE_GOOD);
    uint16_t next = 0xFFFF;
    EXPECT_EQ(buskern_opcua_run_iterate(a.h, 0, &next), 0u);
    EXPECT_NE(next, 0xFFFF);

    board_.kill_now();
    EXPECT_TRUE(eventually([&] { return buskern_opcua_run_iterate(a.h, 0, nullptr) == kBoardLost; }));
    next = 0xFFFF;
    EXPECT_EQ(buskern_opcua_run_iterate(a.h, 0, &next), kBoardLost);
    EXPECT_NE(next, 0xFFFF) << "the pass was not served";
    {
        opcuatest::RawClient c(server(a), opcuatest::serverPort(server(a)));
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.createSession());
        const struct {
            const char* what;
            UA_NodeId id;
            std::string read;
        } rows[] = {
            {"produced variable", kProduced, "UncertainLastUsableValue " + data},
            {"writable tag T.Word", kWordTag, "BadNoCommunication <none>"},
            {"received message", kFromB, "UncertainLastUsableValue "},
        };
        for (const auto& row : rows)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(clientRead(c, row.id), row.read) << row.what;
    }
    EXPECT_EQ(writeBytes(a, kProduced, "\x01"), UA_STATUSCODE_BADCOMMUNICATIONERROR);

    EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
    next = 0xFFFF;
    EXPECT_EQ(buskern_opcua_run_iterate(a.h, 0, &next), 0u);
    EXPECT_EQ(next, 0xFFFF);
    // A gateway started again on the session does not get the board back.
    ASSERT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0u);
    EXPECT_EQ(buskern_opcua_run_iterate(a.h, 0, nullptr), kBoardLost);
    auto closed = std::async(std::launch::async, [&] { return buskern_device_close(a.h); });
    ASSERT_EQ(closed.wait_for(kBound), std::future_status::ready) << "the lost board's session did not close";
    closed.get();
    a.h = nullptr;
    {
        Station early;
        EXPECT_NE(early.open(USB_TYPE, 0), 0u) << "a board that is not served opened";
    }

    ASSERT_TRUE(board_.start(1, 1, {port_}));
    Station again;
    ASSERT_NO_FATAL_FAILURE(bringUp(again));
    ASSERT_EQ(buskern_opcua_run_startup(again.h, 0, nullptr), 0u);
    EXPECT_EQ(buskern_opcua_run_iterate(again.h, 0, nullptr), 0u);
    EXPECT_EQ(writeBytes(again, kProduced, data), UA_STATUSCODE_GOOD);
    {
        opcuatest::RawClient c(server(again), opcuatest::serverPort(server(again)));
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.createSession());
        EXPECT_EQ(clientRead(c, kProduced), "Good " + data);
        EXPECT_EQ(clientRead(c, kWordTag), "Good " + data.substr(0, 2));
        EXPECT_EQ(clientRead(c, kFromB), "Good ");
    }
    EXPECT_EQ(buskern_opcua_run_iterate(again.h, 0, nullptr), 0u);
    EXPECT_EQ(buskern_opcua_run_shutdown(again.h), 0u);
}

// A blocking run learns it from its own iterations: it shuts its server
// down and returns 0x30101000, so that its caller can open the board again.
TEST_F(OpcuaGatewayBoardLost, TheBlockingRunEndsWithTheCode)
{
    Station a;
    ASSERT_NO_FATAL_FAILURE(bringUp(a));
    auto run = std::async(std::launch::async, [&] { return buskern_opcua_run(a.h, 0, nullptr, nullptr); });
    ASSERT_TRUE(eventually([&] { return __atomic_load_n(&getFipContext(a.h)->opcua_running, __ATOMIC_ACQUIRE) == 1; }));
    board_.kill_now();
    if (run.wait_for(kBound) != std::future_status::ready) {
        ADD_FAILURE() << "the run goes on without its board";
        buskern_opcua_run_shutdown(a.h);
    }
    EXPECT_EQ(run.get(), kBoardLost);
    EXPECT_EQ(getFipContext(a.h)->opcua_server, nullptr);
    EXPECT_EQ(buskern_opcua_run_shutdown(a.h), kNoServer);
}

} // namespace

// Two stations on simboard, station A's TCP board reached through a relay of
// the test's own that loses what a network may lose. A write of A's produced
// variable whose replies are dropped and whose connection is cut 300 ms or
// 900 ms after it went to the board is never told that it failed, through
// the flat interface or the gateway: the board carried it out, and station
// B receives the value. A request lost with the relay's connection to the
// board, or whose acknowledgement the board never sends, holds A's board
// only until one request finds it answering: the calls are answered again,
// without opening the board again. A request that gave up with its
// acknowledgement or reply owed lets no later call take them: a write lost
// after one answers 0 only if B receives it, through the flat interface or
// a client of the gateway, and reads of two variables on a link slower
// than its bounds answer 0 only with their own values.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../platform/opcua/raw_client.h"
#include "BusKern.h"
#include "BusKernMemMng.h"
#include "BusKernOpcua.h"
#include "FipCodeAccess.h"
#include "FipContext.h"
#include "OpcuaStationWrite.h"
#include "SimBoardsTest.h"
#include "TcpRelay.h"
#include "TwoStations.h"

namespace {

using testsupport::eventually;
using testsupport::SimboardProcess;
using testsupport::TcpRelay;
using twostations::Station;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kLevel = 0x0101;  // produced by A, consumed by B: 8 bytes
constexpr uint16_t kMailbox = 0x0102;  // produced by B: 4 bytes
const UA_NodeId kLevelNode = UA_NODEID_NUMERIC(1, 20000 + kLevel);
// "Writing error on the socket." and "No reply received to 'exec by id'
// request.": the request went and its answer did not come.
constexpr QDX_ERROR_CODE kUnanswered = 0x30104000u;
constexpr QDX_ERROR_CODE kNoReply = 0x30100009u;

// The card frame of the network core's write of a variable (exec by id,
// the controller's write command).
bool variableWrite(const Bytes& record)
{
    return record.size() > 3 && record[1] == 0x40 && record[3] == 0x90;
}

class RelayedBoard : public SimBoardsTest {
protected:
    void SetUp() override
    {
        SimBoardsTest::SetUp();
        ASSERT_TRUE(simboard_.start(2, 1));
        relay_.reset(new TcpRelay(simboard_.ports[0]));
        ASSERT_NE(relay_->port(), 0);
        boards("tcp address=127.0.0.1 port=" + std::to_string(relay_->port()) + "\n" +
               "tcp address=127.0.0.1 port=" + std::to_string(simboard_.ports[1]) + "\n");
        ASSERT_NO_FATAL_FAILURE(bringUpB(twostations::stationB(1, twostations::Messages::Plain)));
    }
    // Station B on its board (closed first if open), its network started.
    void bringUpB(const std::string& station)
    {
        if (b_.h != nullptr)
            buskern_device_close(b_.h);
        b_.h = nullptr;
        ASSERT_EQ(b_.open(USB_TYPE, 1), 0u);
        ASSERT_EQ(b_.init(dir_.write("b.xml", station)), 0u);
        ASSERT_EQ(buskern_start_network(b_.h), 0u);
    }
    // Station A on the relayed board, its network and arbiter started.
    void bringUpA(Station& a, const std::string& station = twostations::stationA(1, twostations::Messages::Plain))
    {
        ASSERT_EQ(a.open(USB_TYPE, 0), 0u);
        ASSERT_EQ(a.init(dir_.write("a.xml", station)), 0u);
        ASSERT_EQ(buskern_start_network(a.h), 0u);
        ASSERT_EQ(buskern_start_ba(a.h, 1), 0u);
    }
    // True once B reads `value` as the bus brought it.
    bool bReceives(const Bytes& value)
    {
        return eventually([&]() -> bool {
            uint8_t data[FIP_VAR_BUFFER_SIZE] = {};
            uint8_t prompt = 0, refreshed = 0;
            return buskern_read_var_by_id(b_.h, kLevel, data, &prompt, &refreshed) == 0 &&
                   memcmp(data + 2, value.data(), value.size()) == 0;
        });
    }
    static Bytes levelValue(uint8_t tag) { return {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, tag}; }
    // A's write of its variable through the flat interface.
    static QDX_ERROR_CODE writeLevel(Station& a, const Bytes& value)
    {
        uint8_t data[126] = {};
        memcpy(data, value.data(), value.size());
        return buskern_write_var_by_id(a.h, kLevel, data);
    }

    SimboardProcess simboard_;
    std::unique_ptr<TcpRelay> relay_;
    Station b_;
};

// The pair with B producing 0x0103 too, and A consuming 0x0102 and 0x0103,
// so that A reads two variables of different values.
constexpr uint16_t kSecond = 0x0103;
std::string variable(const char* name, uint16_t id, int type)
{
    char text[256];
    snprintf(text, sizeof text,
             "  <Variable><Name>%s</Name><ID>0x%04x</ID><PDU>0x40</PDU><Length>4</Length><Type>%d</Type>"
             "<Refreshment type=\"1\" period=\"16000\"/>%s</Variable>\n",
             name, id, type, type == 1 ? "<Promptitude type=\"1\" period=\"1000\"/>" : "");
    return text;
}
std::string withVariables(std::string station, const std::string& variables)
{
    station.insert(station.find(" </Variables>"), variables);
    return station;
}
std::string stationAConsumingTwo()
{
    std::string a = withVariables(twostations::stationA(1, twostations::Messages::Plain),
                                  variable("Mailbox", kMailbox, 1) + variable("Second", kSecond, 1));
    const std::string scanned = "<SEND_ID_DAT>0x0102</SEND_ID_DAT>";
    for (size_t at = a.find(scanned); at != std::string::npos; at = a.find(scanned, at + 1))
        a.insert(at + scanned.size(), "<SEND_ID_DAT>0x0103</SEND_ID_DAT>");
    return a;
}
std::string stationBProducingTwo()
{
    return withVariables(twostations::stationB(1, twostations::Messages::Plain), variable("Second", kSecond, 0));
}

// The status a client of A's gateway reads the node with.
std::string clientStatus(const Station& a, const UA_NodeId& id)
{
    opcuatest::RawClient c(twostations::server(a), opcuatest::serverPort(twostations::server(a)));
    if (!c.open() || !c.createSession())
        return "no session";
    UA_DataValue dv = c.readAttribute(id);
    const std::string out = UA_StatusCode_name(dv.hasStatus ? dv.status : UA_STATUSCODE_GOOD);
    UA_DataValue_clear(&dv);
    return out;
}

} // namespace

// Each way of writing, each cut: the write answers that its outcome is
// unknown (never a definite failure), A's variable is in doubt, and B
// receives the value, which the board carried out.
TEST_F(RelayedBoard, AWriteCutAfterItWentIsNeverToldItFailed)
{
    const struct {
        const char* way;
        bool gateway;
        int cutMs;
    } cases[] = {
        {"flat interface, cut at 300 ms", false, 300},
        {"flat interface, cut at 900 ms", false, 900},
        {"gateway, cut at 300 ms", true, 300},
        {"gateway, cut at 900 ms", true, 900},
    };
    uint8_t tag = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        Station a;
        ASSERT_NO_FATAL_FAILURE(bringUpA(a));
        if (c.gateway) {
            ASSERT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0u);
        }
        // The bus carries A's value before: the written one is new to B.
        const Bytes before = levelValue(++tag), written = levelValue(++tag);
        ASSERT_EQ(writeLevel(a, before), 0u);
        ASSERT_TRUE(bReceives(before));
        relay_->cutHostAfter(variableWrite, std::chrono::milliseconds(c.cutMs));
        if (c.gateway) {
            const UA_StatusCode status =
                twostations::writeBytes(a, kLevelNode, std::string(written.begin(), written.end()));
            EXPECT_EQ(status, UA_STATUSCODE_BADTIMEOUT) << UA_StatusCode_name(status);
            EXPECT_EQ(clientStatus(a, kLevelNode), "UncertainLastUsableValue");
        } else {
            const QDX_ERROR_CODE rc = writeLevel(a, written);
            EXPECT_TRUE(rc == kUnanswered || rc == kNoReply) << std::hex << rc;
        }
        EXPECT_TRUE(relay_->hostCut());
        EXPECT_TRUE(bReceives(written)) << "the write did not reach the bus";
    }
}

// A write held by the relay, which then cuts its connection to the board and
// opens a new one (the write is lost, the host's connection stays): the
// write's outcome is unknown, and once a request finds the board answering,
// A's calls are answered again and its writes reach B, without opening the
// board again. The same when the board carries a write out and never
// acknowledges it.
TEST_F(RelayedBoard, ALostRequestOrAcknowledgementHoldsTheBoardOnlyUntilARequestFindsItAnswering)
{
    Station a;
    ASSERT_NO_FATAL_FAILURE(bringUpA(a));
    const size_t connections = relay_->hostConnections();
    uint8_t tag = 0x40;
    for (const bool lostRequest : {true, false}) {
        SCOPED_TRACE(lostRequest ? "request lost" : "acknowledgement never sent");
        const Bytes value = levelValue(++tag);
        QDX_ERROR_CODE rc = 0;
        if (lostRequest) {
            relay_->hold();
            auto write = std::async(std::launch::async, [&] { return writeLevel(a, value); });
            ASSERT_TRUE(eventually([&] { return relay_->hostBytesWaiting() > 0; }));
            ASSERT_TRUE(relay_->reconnectUpstream());
            relay_->resume();
            rc = write.get();
        } else {
            relay_->dropAcknowledgementOf(variableWrite);
            rc = writeLevel(a, value);
            EXPECT_TRUE(bReceives(value)) << "the write the board took did not reach the bus";
        }
        EXPECT_TRUE(rc == kUnanswered || rc == kNoReply) << std::hex << rc;
        const auto failed = Clock::now();
        FIP_MEDIUM medium = {};
        EXPECT_TRUE(eventually([&] { return buskern_get_medium(a.h, &medium) == 0; }))
            << "A's board was never used again";
        printf("answered again %ld ms after the request that gave up\n",
               long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - failed).count()));
        const Bytes next = levelValue(++tag);
        EXPECT_EQ(writeLevel(a, next), 0u);
        EXPECT_TRUE(bReceives(next));
    }
    EXPECT_EQ(relay_->hostConnections(), connections) << "A's board was opened again";
}

// A first write gives up while the relay holds everything A's board sends
// (its acknowledgement and reply owed); the next write is lost with the
// relay's connection to the board, and the held ones come while it waits.
// Through the flat interface, with A's gateway running or not, and through
// the gateway: the lost write answers 0 (Good) only if B receives its value,
// and A's node, read by a client, is never Good with a value B does not
// receive. Then A's writes go through again. (The gateway refuses writes
// while its board reader finds the board silent, so there the request lost
// may be the reader's.)
TEST_F(RelayedBoard, AWriteLostAfterOneThatGaveUpIsNeverTakenForDone)
{
    enum Way { Flat, FlatWithGateway, Gateway };
    const struct {
        const char* what;
        Way way;
    } cases[] = {
        {"through the flat interface", Flat},
        {"through the flat interface, A's gateway running", FlatWithGateway},
        {"through the gateway", Gateway},
    };
    uint8_t tag = 0x80;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Station a;
        ASSERT_NO_FATAL_FAILURE(bringUpA(a));
        if (c.way != Flat) {
            ASSERT_EQ(buskern_opcua_run_startup(a.h, 0, nullptr), 0u);
        }
        // The flat interface's code, or the gateway's status (0: Good).
        auto write = [&](const Bytes& value) -> uint32_t {
            if (c.way != Gateway)
                return writeLevel(a, value);
            return twostations::writeBytes(a, kLevelNode, std::string(value.begin(), value.end()));
        };
        // Not done: the flat interface's outcome-unknown or no-reply code,
        // a Bad status of the gateway.
        auto unknown = [&](uint32_t rc) {
            return c.way == Gateway ? UA_StatusCode_isBad(rc) : rc == kUnanswered || rc == kNoReply;
        };
        const Bytes before = levelValue(++tag), first = levelValue(++tag), lost = levelValue(++tag);
        ASSERT_EQ(write(before), 0u);
        ASSERT_TRUE(bReceives(before));

        relay_->holdFromBoard();
        // Its outcome is unknown: the board may have carried it out.
        const uint32_t rc1 = write(first);
        EXPECT_TRUE(c.way == Gateway ? rc1 == UA_STATUSCODE_BADTIMEOUT : rc1 == kUnanswered) << std::hex << rc1;
        ASSERT_TRUE(eventually([&] { return relay_->boardRecordsWaiting() >= 2; }))
            << "the board neither acknowledged nor answered the first write";
        // Writes of the second value until one sends something, which the
        // relay loses; those before it are refused unsent.
        relay_->hold();
        std::atomic<bool> lostDone{false};
        bool answered = false;
        uint32_t last = 0;
        std::thread second([&] {
            const auto end = Clock::now() + std::chrono::seconds(20);
            do
                answered = answered || (last = write(lost)) == 0;
            while (last != 0 && !lostDone && Clock::now() < end);
        });
        const bool sent = eventually([&] { return relay_->hostBytesWaiting() > 0; }, std::chrono::seconds(20));
        const bool reconnected = relay_->reconnectUpstream();
        lostDone = true;
        relay_->resume();
        relay_->releaseAllFromBoard();
        second.join();
        ASSERT_TRUE(sent) << "no write of the second value went";
        ASSERT_TRUE(reconnected);
        // The last one sent something (itself, or what the link sends
        // before it), unless the gateway refused it for the board's silence
        // (its board reader's request was the one lost); those before were
        // refused unsent.
        EXPECT_TRUE(last == 0 || unknown(last)) << std::hex << last;
        if (answered) {
            EXPECT_TRUE(bReceives(lost)) << "a write answered 0 was never carried out";
        }
        if (c.way != Flat) {
            opcuatest::RawClient client(twostations::server(a), opcuatest::serverPort(twostations::server(a)));
            ASSERT_TRUE(client.open() && client.createSession());
            UA_DataValue dv = client.readAttribute(kLevelNode);
            const bool good = !dv.hasStatus || dv.status == UA_STATUSCODE_GOOD;
            if (good && dv.hasValue && UA_Variant_hasScalarType(&dv.value, &UA_TYPES[UA_TYPES_BYTESTRING])) {
                const UA_ByteString* shown = (const UA_ByteString*)dv.value.data;
                const Bytes value(shown->data, shown->data + shown->length);
                EXPECT_TRUE(bReceives(value)) << "A's node Good with a value B never receives";
            }
            UA_DataValue_clear(&dv);
        }
        // A's writes go through again, without opening the board again.
        const Bytes next = levelValue(++tag);
        EXPECT_TRUE(eventually([&] { return write(next) == 0; }, std::chrono::seconds(20)))
            << "A's board was never used again";
        EXPECT_TRUE(bReceives(next));
    }
}

// A reads B's two variables in turn, with everything the board sends
// delayed by 2.1 and 3 times the link's bounds (a second to be taken, a
// second for the reply), nothing lost: a read answers 0 only with its own
// variable's value. Without the delay, every read is answered right.
TEST_F(RelayedBoard, ReadsOnALinkSlowerThanItsBoundsNeverAnswerWithAnotherVariable)
{
    ASSERT_NO_FATAL_FAILURE(bringUpB(stationBProducingTwo()));
    Station a;
    ASSERT_NO_FATAL_FAILURE(bringUpA(a, stationAConsumingTwo()));
    // What A reads of each: the bytes the bus carries after the PDU and
    // length bytes (of B's 4 bytes, the first 3).
    const Bytes mailbox = {0xB0, 0xB0, 0xB0}, second = {0xB3, 0xB3, 0xB3};
    for (const uint16_t id : {kMailbox, kSecond}) {
        uint8_t written[126] = {};
        memset(written, id == kMailbox ? 0xB0 : 0xB3, 4);
        ASSERT_EQ(buskern_write_var_by_id(b_.h, id, written), 0u);
    }
    int answered = 0;
    // A's read of one of the two: 0 only with that variable's value.
    auto read = [&](int i) -> QDX_ERROR_CODE {
        const uint16_t id = i % 2 ? kSecond : kMailbox;
        const Bytes& own = i % 2 ? second : mailbox;
        uint8_t data[FIP_VAR_BUFFER_SIZE] = {};
        uint8_t prompt = 0, refreshed = 0;
        const QDX_ERROR_CODE rc = buskern_read_var_by_id(a.h, id, data, &prompt, &refreshed);
        if (rc == 0) {
            ++answered;
            EXPECT_EQ(Bytes(data + 2, data + 2 + own.size()), own)
                << "read of 0x" << std::hex << id << " answered with another variable's value";
        } else {
            EXPECT_TRUE(rc == kUnanswered || rc == kNoReply) << std::hex << rc;
        }
        return rc;
    };
    // B's values have come over the bus; then every read is answered.
    for (const uint16_t id : {kMailbox, kSecond})
        ASSERT_TRUE(eventually([&] {
            uint8_t data[FIP_VAR_BUFFER_SIZE] = {};
            uint8_t prompt = 0, refreshed = 0;
            const Bytes& own = id == kMailbox ? mailbox : second;
            return buskern_read_var_by_id(a.h, id, data, &prompt, &refreshed) == 0 &&
                   Bytes(data + 2, data + 2 + own.size()) == own;
        })) << std::hex << id;
    {
        SCOPED_TRACE("no delay: every read answered right");
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(read(i), 0u) << i;
        EXPECT_EQ(answered, 10);
    }
    for (const int delay : {2100, 3000}) {
        SCOPED_TRACE(delay);
        relay_->delayFromBoard(std::chrono::milliseconds(delay));
        int n = 0;
        for (auto end = Clock::now() + std::chrono::milliseconds(5000); Clock::now() < end; ++n)
            read(n);
        relay_->delayFromBoard(std::chrono::milliseconds(0));
        // Used again once the delayed records have come: three reads right.
        const auto end = Clock::now() + std::chrono::seconds(20);
        int i = 0;
        while (Clock::now() < end && read(i) != 0)
            ++i;
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(read(i + k), 0u) << k;
    }
}

// A blocking gateway run serves on a thread of its own while the test's
// thread ends the station in each of the ways a program does. The end must
// wait for the loop: once it returns, the server no longer listens and
// nothing the loop uses is touched again (a sanitizer build sees any later
// access to the freed context). Repeated, so that the end meets the loop at
// different points of its iteration, and of its start-up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "../platform/opcua/raw_client.h"
#include "BusKern.h"
#include "BusKernMemMng.h"
#include "FreePort.h"
#include "BusKernOpcua.h"
#include "FipContext.h"
#include "SimBoardsTest.h"
#include "TwoStations.h"

namespace {

using twostations::eventually;
using twostations::Station;

enum class Ending { Stop, ShutdownThenStop, Close };

// True when something accepts a connection on the local port.
bool listening(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return connected;
}

// True when the port can be bound again: no socket listens on it.
bool portFree(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return bound;
}

bool gatewayRunning(buskern_device_handle h)
{
    const FIPCONTEXT* ctx = getFipContext(h);
    return ctx != nullptr && __atomic_load_n(&ctx->opcua_running, __ATOMIC_ACQUIRE) == 1;
}

class OpcuaBlockingRun : public SimBoardsTest {
protected:
    void SetUp() override
    {
        SimBoardsTest::SetUp();
        boards(twostations::inProcessBoards("blocking"));
    }

    // One station served by a blocking run, then ended; what the run returned.
    void serveAndEnd(Ending ending)
    {
        Station a;
        ASSERT_EQ(a.open(PCI_PCIE_TYPE, 0), 0u);
        ASSERT_EQ(a.init(dir_.write("a.xml", twostations::stationA(1, twostations::Messages::Plain))), 0u);
        ASSERT_EQ(buskern_start_network(a.h), 0u);
        std::atomic<QDX_ERROR_CODE> result{1};
        std::thread loop([&] { result = buskern_opcua_run(a.h, 0, nullptr, nullptr); });
        ASSERT_TRUE(eventually([&] { return gatewayRunning(a.h); }));
        const int port = opcuatest::serverPort(static_cast<UA_Server*>(getFipContext(a.h)->opcua_server));
        ASSERT_TRUE(listening(port));
        switch (ending) {
        case Ending::Stop:
            EXPECT_EQ(buskern_stop_network(a.h), 0u);
            break;
        case Ending::ShutdownThenStop:
            EXPECT_EQ(buskern_opcua_run_shutdown(a.h), 0u);
            EXPECT_FALSE(listening(port)) << "the shutdown returned before the loop shut the server down";
            EXPECT_EQ(buskern_stop_network(a.h), 0u);
            break;
        case Ending::Close:
            EXPECT_EQ(buskern_device_close(a.h), 0u);
            a.h = nullptr;
            break;
        }
        EXPECT_FALSE(listening(port)) << "the station ended before the loop shut the server down";
        loop.join();
        EXPECT_EQ(result.load(), 0u);
    }

    // A blocking run started on its own thread and, `delay` after it was
    // called, the station ended: whatever point of its start-up the run had
    // reached, the end stops it before freeing what it uses, and the port
    // is free once the end returns.
    void endDuringStartUp(Ending ending, std::chrono::milliseconds delay)
    {
        Station a;
        ASSERT_EQ(a.open(PCI_PCIE_TYPE, 0), 0u);
        ASSERT_EQ(a.init(dir_.write("a.xml", twostations::stationA(1, twostations::Messages::Plain))), 0u);
        ASSERT_EQ(buskern_start_network(a.h), 0u);
        const int port = testsupport::freePort();
        ASSERT_GT(port, 0);
        std::atomic<bool> called{false};
        // The run keeps its own copy of the handle: a close forgets `a.h`.
        auto run = std::async(std::launch::async, [&called, h = a.h, port] {
            called = true;
            return buskern_opcua_run(h, static_cast<uint16_t>(port), nullptr, nullptr);
        });
        ASSERT_TRUE(eventually([&] { return called.load(); }));
        std::this_thread::sleep_for(delay);
        switch (ending) {
        case Ending::Stop:
            EXPECT_EQ(buskern_stop_network(a.h), 0u);
            break;
        case Ending::ShutdownThenStop: {
            // Before the run has a server there is none to shut down.
            const QDX_ERROR_CODE shutdown = buskern_opcua_run_shutdown(a.h);
            EXPECT_TRUE(shutdown == 0u || shutdown == 0x30005008u) << std::hex << shutdown;
            EXPECT_EQ(buskern_stop_network(a.h), 0u);
            break;
        }
        case Ending::Close:
            EXPECT_EQ(buskern_device_close(a.h), 0u);
            a.h = nullptr;
            break;
        }
        EXPECT_TRUE(portFree(port)) << "the end returned while the gateway still listens";
        ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the run did not end";
        // Served and stopped, or came after the end and found no station.
        const QDX_ERROR_CODE result = run.get();
        EXPECT_TRUE(result == 0u || result == 0x30005004u) << std::hex << result;
    }
};

TEST_F(OpcuaBlockingRun, EndingTheStationWaitsForTheLoop)
{
    const struct {
        const char* what;
        Ending ending;
    } rows[] = {{"network stop", Ending::Stop},
                {"gateway shutdown, then network stop", Ending::ShutdownThenStop},
                {"board close", Ending::Close}};
    for (const auto& row : rows)
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(row.what) + ", round " + std::to_string(round));
            serveAndEnd(row.ending);
            if (HasFatalFailure())
                return;
        }
}

TEST_F(OpcuaBlockingRun, EndingTheStationDuringStartUpStopsTheRun)
{
    const Ending endings[] = {Ending::Stop, Ending::ShutdownThenStop, Ending::Close};
    const char* names[] = {"network stop", "gateway shutdown, then network stop", "board close"};
    for (const int ms : {0, 1, 2, 3, 5})
        for (int round = 0; round < 20; ++round) {
            const int which = round % 3;
            SCOPED_TRACE(std::string(names[which]) + " after " + std::to_string(ms) + " ms, round " +
                         std::to_string(round));
            endDuringStartUp(endings[which], std::chrono::milliseconds(ms));
            if (HasFatalFailure())
                return;
        }
}

} // namespace

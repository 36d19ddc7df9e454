// A blocking gateway run serves on a thread of its own while the test's
// thread ends the station in each of the ways a program does. The end must
// wait for the loop: once it returns, the server no longer listens and
// nothing the loop uses is touched again (a sanitizer build sees any later
// access to the freed context). Repeated, so that the end meets the loop at
// different points of its iteration.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "../platform/opcua/raw_client.h"
#include "BusKern.h"
#include "BusKernMemMng.h"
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

} // namespace

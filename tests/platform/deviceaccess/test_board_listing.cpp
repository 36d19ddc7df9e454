// Listing and opening the boards of a board file through the layer's functions.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "FreePort.h"
#include "HeldTcpBoard.h"
#include "SimCard.h"
#include "QdxDeviceAccess.h"
#include "SimBoards.h"
#include "TempDir.h"

namespace {

class BoardListing : public ::testing::Test {
protected:
    void use(const std::string& text)
    {
        setenv("QDX_BOARDS", dir_.write("boards", text).c_str(), 1);
    }
    void TearDown() override { unsetenv("QDX_BOARDS"); }
    TempDir dir_;
};

TEST_F(BoardListing, NoFileNoBoards)
{
    unsetenv("QDX_BOARDS");
    uint8_t count = 99;
    ASSERT_EQ(HWX_GET_DEVICES_NUMBER(&count), 0u);
    EXPECT_EQ(count, 0);
}

TEST_F(BoardListing, SimulatedBoardsAreType1InFileOrderWithTheirSpeedCodes)
{
    use("sim serial=L1 speed=1 bus=listing\n"
        "oops\n"
        "sim serial=L2 speed=3 bus=listing5\n");
    testing::internal::CaptureStderr();
    FIP_DEVICECONF list[HWX_MAX_DEVICES] = {};
    uint8_t count = 0;
    ASSERT_EQ(HWX_GET_DEVICES_LIST(list, &count), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    ASSERT_EQ(count, 2);
    EXPECT_EQ(+list[0].device_type, PCI_PCIE_TYPE);
    EXPECT_EQ(+list[0].device_index, 0);
    EXPECT_EQ(+list[0].fip_speed, 1u);
    EXPECT_EQ(+list[1].device_index, 1);
    EXPECT_EQ(+list[1].fip_speed, 3u);  // 5 Mbit/s reports the station code 3
    uint16_t subSystem = 0;
    memcpy(&subSystem, list[1].reserved, sizeof subSystem);
    EXPECT_EQ(subSystem, 0x5301u);  // presented as a PCIe card
    EXPECT_EQ(+list[0].device_is_used, 0);
}

TEST_F(BoardListing, OpenMarksInUseRefusesASecondOpenAndClosesAgain)
{
    use("sim serial=O1 speed=1 bus=open\n");
    const int32_t handle = HWX_OPEN_DEVICE(PCI_PCIE_TYPE, 0);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(HWX_OPEN_DEVICE(PCI_PCIE_TYPE, 0), -1);
    EXPECT_EQ(HWX_OPEN_DEVICE(PCI_PCIE_TYPE, 1), -1);  // no such board
    FIP_DEVICECONF conf = {};
    ASSERT_EQ(HWX_GET_DEVICECONF(PCI_PCIE_TYPE, 0, &conf), 0u);
    EXPECT_EQ(+conf.device_is_used, 1);
    EXPECT_EQ(+conf.device_handle, handle);

    uint8_t led = 0;
    EXPECT_EQ(_HWX_SET_RGB_LED(PCI_PCIE_TYPE, handle, 10), 0u);
    EXPECT_EQ(_HWX_GET_RGB_LED(PCI_PCIE_TYPE, handle, &led), 0u);
    EXPECT_EQ(led, 10);
    HWX_MONITORING m = {};
    EXPECT_EQ(_HWX_GET_MONITORING_INFOS(PCI_PCIE_TYPE, handle, &m), 0u);
    EXPECT_GT(m.temperature, 0.0f);
    uint8_t medium = 0;
    EXPECT_EQ(_HWX_FIELDUAL_GET_MEDIUM(PCI_PCIE_TYPE, handle, &medium), 0u);

    EXPECT_EQ(HWX_CLOSE_DEVICE(PCI_PCIE_TYPE, handle), 0u);
    EXPECT_EQ(HWX_CLOSE_DEVICE(PCI_PCIE_TYPE, handle), 0x30000001u);
    EXPECT_EQ(_HWX_GET_RGB_LED(PCI_PCIE_TYPE, handle, &led), 0x30000001u);
    const int32_t again = HWX_OPEN_DEVICE(PCI_PCIE_TYPE, 0);
    EXPECT_NE(again, -1);
    EXPECT_EQ(HWX_CLOSE_DEVICE(PCI_PCIE_TYPE, again), 0u);
}

TEST_F(BoardListing, AResumeReleasesTheInterruptWaitOfAnotherThread)
{
    use("sim serial=I1 speed=1 bus=irq\n");
    const int32_t handle = HWX_OPEN_DEVICE(PCI_PCIE_TYPE, 0);
    ASSERT_NE(handle, -1);
    uint8_t event = 9, eoc = 9;
    std::thread waiter([&] { _HWX_IRQ_WAIT_FOR(PCI_PCIE_TYPE, handle, &event, &eoc); });
    EXPECT_EQ(_HWX_IRQ_RESUME(PCI_PCIE_TYPE, handle), 0u);
    waiter.join();
    EXPECT_EQ(event, 0);
    EXPECT_EQ(eoc, 0);

    // An event raised by the controller wakes the wait; the next one waits for the re-arm.
    simfip::Controller* controller = hwx::simulatedController("I1");
    ASSERT_NE(controller, nullptr);
    controller->pushEvent({0x0400, 0});
    EXPECT_EQ(_HWX_IRQ_WAIT_FOR(PCI_PCIE_TYPE, handle, &event, &eoc), 0u);
    EXPECT_EQ(event, 1);
    EXPECT_EQ(eoc, 0);
    EXPECT_EQ(_HWX_IRQ_REARM(PCI_PCIE_TYPE, handle), 0u);
    EXPECT_EQ(HWX_CLOSE_DEVICE(PCI_PCIE_TYPE, handle), 0u);
}

// A TCP board that another program holds: the listing gives up within
// seconds, lists the board as in use and names it once.
TEST_F(BoardListing, ATcpBoardHeldByAnotherProgramIsListedUnavailableWithinSeconds)
{
    const testsupport::HeldTcpBoard held;
    ASSERT_NE(held.port(), 0u);
    use("sim serial=H1 speed=1 bus=held\n" + held.line());

    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    uint8_t count = 0;
    FIP_DEVICECONF list[HWX_MAX_DEVICES] = {};
    ASSERT_EQ(HWX_GET_DEVICES_NUMBER(&count), 0u);
    ASSERT_EQ(HWX_GET_DEVICES_LIST(list, &count), 0u);
    const int32_t handle = HWX_OPEN_DEVICE(USB_TYPE, 0);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_LE(seconds.count(), 20) << "two listings and an open of a held board";
    ASSERT_EQ(count, 2);
    EXPECT_EQ(+list[0].device_is_used, 0);  // the simulated board is untouched by it
    EXPECT_EQ(+list[1].device_type, USB_TYPE);
    EXPECT_EQ(+list[1].device_is_used, 1);
    EXPECT_EQ(handle, -1);
    const std::string named = "line 2: TCP board 127.0.0.1 port " + std::to_string(held.port()) + " does not answer";
    const size_t at = err.find(named);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(named, at + 1), std::string::npos) << "said once: " << err;
}

// The listing asks its TCP boards at once: three held boards cost it one
// connection bound (2 s), not three; counting the boards asks none of them.
TEST_F(BoardListing, HeldTcpBoardsHoldTheListingOnceAndTheCountNotAtAll)
{
    const testsupport::HeldTcpBoard held[3];
    for (const auto& board : held)
        ASSERT_NE(board.port(), 0u);
    use("sim serial=M1 speed=1 bus=manyheld\n" + held[0].line() + held[1].line() + held[2].line());

    uint8_t count = 0;
    testing::internal::CaptureStderr();
    FIP_DEVICECONF list[HWX_MAX_DEVICES] = {};
    const auto listStart = std::chrono::steady_clock::now();
    const QDX_ERROR_CODE rc = HWX_GET_DEVICES_LIST(list, &count);
    const auto listed = std::chrono::steady_clock::now() - listStart;
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(count, 4);
    count = 0;
    const auto countStart = std::chrono::steady_clock::now();
    ASSERT_EQ(HWX_GET_DEVICES_NUMBER(&count), 0u);
    const auto counted = std::chrono::steady_clock::now() - countStart;

    EXPECT_EQ(count, 4);
    EXPECT_LT(counted, std::chrono::seconds(1));
    EXPECT_LT(listed, std::chrono::seconds(5)) << "less than the three bounds one after the other";
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(+list[i].device_is_used, 1) << i;
}

// A card that describes itself as a 1 Mbit/s board, its first reply given
// the fault.
std::unique_ptr<simcard::SimCard> describingCard(const simcard::Fault* fault)
{
    auto card = std::make_unique<simcard::SimCard>();
    card->set_exec_handler([](uint8_t, const simcard::Bytes&) {
        simcard::ExecResult r;
        r.data = {0, 0, 0x01, 0x00, 0x44, 0x51, 1, 2, 3, 1, 0};  // status, product, version, speed 1, impedance
        return r;
    });
    if (fault != nullptr)
        card->inject(*fault);
    return card->start() ? std::move(card) : nullptr;
}

// A TCP board is listed undescribed only when it cannot be read: one that
// never takes the request (held by another program, or nothing on its port)
// or one that took it and never replied. One that is only slow (a loaded
// machine) is described. A board it could not read shows no speed code, so
// that nobody takes it for a 31.25 kbit/s board.
TEST_F(BoardListing, ATcpBoardIsListedUnreadOnlyWhenItCannotBeRead)
{
    simcard::Fault late;
    late.kind = simcard::Fault::LateReply;
    late.delay = std::chrono::milliseconds(3000);  // beyond the card library's second and the listing's first bound
    simcard::Fault silent;
    silent.kind = simcard::Fault::NoReply;
    const auto slow = describingCard(&late);
    const auto mute = describingCard(&silent);
    ASSERT_TRUE(slow && mute);
    const testsupport::HeldTcpBoard held;
    ASSERT_NE(held.port(), 0u);
    struct Row {
        const char* what;
        unsigned port;
        int used;
        uint32_t speed;
        const char* said;  // on standard error after "TCP board 127.0.0.1 port <port> "; null: nothing
    } const rows[] = {
        {"slow", slow->port(), 0, 1, nullptr},
        {"took the request, never replied", mute->port(), 1, 0xFF,
         "took the listing's request but did not describe itself within 10 s (busy or slow); listed as unavailable"},
        {"held by another program", held.port(), 1, 0xFF,
         "does not answer (held by another program, or not running); listed as unavailable"},
        {"nothing on its port", testsupport::freePort(), 1, 0xFF,
         "does not answer (held by another program, or not running); listed as unavailable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        use("tcp address=127.0.0.1 port=" + std::to_string(row.port) + "\n");
        testing::internal::CaptureStderr();
        FIP_DEVICECONF list[HWX_MAX_DEVICES] = {};
        uint8_t count = 0;
        ASSERT_EQ(HWX_GET_DEVICES_LIST(list, &count), 0u);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(count, 1);
        EXPECT_EQ(+list[0].device_is_used, row.used);
        EXPECT_EQ(+list[0].fip_speed, row.speed);
        const std::string named = "TCP board 127.0.0.1 port " + std::to_string(row.port) + " ";
        if (row.said == nullptr)
            EXPECT_EQ(err.find(named), std::string::npos) << err;
        else
            EXPECT_NE(err.find(named + row.said), std::string::npos) << err;
    }
}

// A request to an open TCP board that the board took (the link acknowledged
// it) waits the card library's second for its reply: a reply within it is
// the request's, and a board that answers later, or never, ends the request
// with the card library's no-reply code within about that second, so that
// nothing waits longer for a board that stopped after taking a request.
TEST_F(BoardListing, AnOpenTcpBoardThatTookARequestIsWaitedForItsReplyASecond)
{
    struct Row {
        const char* what;
        simcard::Fault::Kind kind;
        int delay_ms;
        uint32_t rc;
        uint8_t led;
    } const rows[] = {
        {"answers 0.3 s after taking the request", simcard::Fault::LateReply, 300, 0u, 0x01},
        {"answers 3 s after taking the request", simcard::Fault::LateReply, 3000, 0x30100009u, 0x00},
        {"never answers", simcard::Fault::NoReply, 0, 0x30100009u, 0x00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto card = describingCard(nullptr);
        ASSERT_TRUE(card);
        use("tcp address=127.0.0.1 port=" + std::to_string(card->port()) + "\n");
        const int32_t handle = HWX_OPEN_DEVICE(USB_TYPE, 0);
        ASSERT_NE(handle, -1);
        simcard::Fault fault;
        fault.kind = row.kind;
        fault.delay = std::chrono::milliseconds(row.delay_ms);
        card->inject(fault);
        uint8_t led = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(_HWX_GET_RGB_LED(USB_TYPE, handle, &led), row.rc);
        EXPECT_EQ(led, row.led);  // the describing card's second DATA byte
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
        EXPECT_EQ(HWX_CLOSE_DEVICE(USB_TYPE, handle), 0u);
    }
}

} // namespace

// Two stations end to end through the flat interface, on one simulated bus:
// open, initialise from their station files with callbacks, start (device
// type 1 runs the controller self-tests), start the arbiter, a value written
// on A read on B, ends of cycle reported on the interrupt thread, the
// arbiter stopped, the network stopped while the interrupt thread waits,
// and the sessions closed. Once with two in-process boards, once with two
// TCP boards that simboard serves from another process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <future>
#include <string>

#include "BusKern.h"
#include "BusKernMemMng.h"
#include "FipCodeAccess.h"
#include "FipContext.h"
#include "QdxDeviceAccess.h"
#include "SimBoardsTest.h"
#include "TwoStations.h"
#include "TwoStationsData.h"

namespace {

using twostations::eventually;
using twostations::Station;

// Counts the callbacks and checks where they run.
struct Calls {
    std::atomic<int> eoc{0}, events{0};
    std::atomic<bool> wrong_session{false};
    buskern_device_handle session = nullptr;
    std::atomic<pthread_t> caller{};
    std::atomic<bool> on_caller_thread{false};

    static void onEoc(buskern_device_handle h, void* user) { static_cast<Calls*>(user)->seen(h, &Calls::eoc); }
    static void onEvent(buskern_device_handle h, void* user) { static_cast<Calls*>(user)->seen(h, &Calls::events); }
    void seen(buskern_device_handle h, std::atomic<int> Calls::*counter)
    {
        if (h != session)
            wrong_session = true;
        if (pthread_equal(pthread_self(), caller.load()))
            on_caller_thread = true;
        ++(this->*counter);
    }
    FIP_CALLBACKS block()
    {
        FIP_CALLBACKS b = {};
        b.cb_eoc = &Calls::onEoc;
        b.cb_event = &Calls::onEvent;
        b.user_data = this;
        caller = pthread_self();
        return b;
    }
};

class TwoStations : public SimBoardsTest {
protected:

    // The whole road on two boards of `type`.
    void road(int32_t type)
    {
        Station a, b;
        ASSERT_EQ(a.open(type, 0), 0u);
        ASSERT_EQ(b.open(type, 1), 0u);
        Calls calls_a, calls_b;
        calls_a.session = a.h;
        calls_b.session = b.h;
        const FIP_CALLBACKS block_a = calls_a.block(), block_b = calls_b.block();
        ASSERT_EQ(a.init(dir_.write("a.xml", twostations::stationA()), &block_a), 0u);
        ASSERT_EQ(b.init(dir_.write("b.xml", twostations::stationB()), &block_b), 0u);
        ASSERT_EQ(buskern_start_network(a.h), 0u);
        ASSERT_EQ(buskern_start_network(b.h), 0u);
        ASSERT_EQ(buskern_start_ba(a.h, 1), 0u);

        // A value written on A is read on B, refreshed and prompt.
        uint16_t key_b = 0;
        ASSERT_EQ(buskern_get_var_key_by_id(b.h, 0x0101, 1, &key_b), 0u);
        const uint8_t value[126] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
        ASSERT_EQ(buskern_write_var_by_id(a.h, 0x0101, value), 0u);
        uint8_t data[FIP_VAR_BUFFER_SIZE] = {};
        uint8_t prompt = 0, refreshed = 0;
        EXPECT_TRUE(eventually([&] {
            return buskern_read_var_by_key(b.h, key_b, data, &prompt, &refreshed) == 0 &&
                   memcmp(data + 2, value, 8) == 0 && refreshed == 1;
        }));
        // Read by identifier, the value stays in B's variable context.
        ASSERT_EQ(buskern_read_var_by_id(b.h, 0x0101, data, &prompt, &refreshed), 0u);
        EXPECT_EQ(memcmp(buskern_get_var_ctx_ptr_by_id(b.h, 0x0101)->data, value, 8), 0);
        EXPECT_EQ(data[0], 0x40);
        EXPECT_EQ(data[1], 8);
        EXPECT_EQ(prompt, 1);

        // Tags of every type written on A, read on B from the network.
        twostations::checkTagRoundTrips(a.h, b.h);
        // Messages both ways, each acknowledged to its sender; their events
        // (RECEIVE_MSG, SEND_MSG) reach the event callbacks.
        twostations::exchangeMessage(a.h, b.h, 0x0101, 0x0102, "from A");
        twostations::exchangeMessage(b.h, a.h, 0x0102, 0x0101, "from B");
        EXPECT_TRUE(eventually([&] { return calls_a.events >= 1 && calls_b.events >= 1; }));
        // Reception events of a variable are set in the controller's memory,
        // which only the PCI/PCIe road writes word by word.
        if (type == PCI_PCIE_TYPE) {
            ASSERT_EQ(buskern_def_var_event_by_id(b.h, 0x0101, 0x0200), 0u);
            const int before = calls_b.events;
            EXPECT_TRUE(eventually([&] { return calls_b.events > before; }));
            EXPECT_TRUE(twostations::readsEvent(b.h, 0x0200));
            ASSERT_EQ(buskern_def_var_event_by_id(b.h, 0x0101, 0x0000), 0u);
        } else {
            EXPECT_EQ(buskern_def_var_event_by_id(b.h, 0x0101, 0x0200), 0x30008000u);
        }

        // Ends of cycle reach both stations' callbacks on their interrupt threads.
        EXPECT_TRUE(eventually([&] { return calls_a.eoc >= 3 && calls_b.eoc >= 3; }));
        EXPECT_FALSE(calls_a.wrong_session || calls_b.wrong_session);
        EXPECT_FALSE(calls_a.on_caller_thread || calls_b.on_caller_thread);

        FIP_MEDIUM medium = {};
        ASSERT_EQ(buskern_get_medium(a.h, &medium), 0u);
        EXPECT_NE(+medium.BA_Status, BA_STATUS_STOPPED);

        // No arbiter, no more interrupts: both threads wait when they are stopped.
        ASSERT_EQ(buskern_stop_ba(a.h), 0u);
        for (Station* s : {&a, &b}) {
            ASSERT_NE(getFipContext(s->h)->irq_thread, pthread_t());
            auto stopped = std::async(std::launch::async, [s] { return buskern_stop_network(s->h); });
            ASSERT_EQ(stopped.wait_for(testsupport::kBound), std::future_status::ready);
            EXPECT_EQ(stopped.get(), 0u);
            EXPECT_EQ(getFipContext(s->h), nullptr);
        }
        const int after_stop = calls_a.eoc;
        EXPECT_EQ(buskern_device_close(a.h), 0u);
        EXPECT_EQ(buskern_device_close(b.h), 0u);
        a.h = b.h = nullptr;
        EXPECT_EQ(calls_a.eoc, after_stop);
    }

};

TEST_F(TwoStations, InOneProcess)
{
    boards(twostations::inProcessBoards("e2e"));
    road(PCI_PCIE_TYPE);
}

TEST_F(TwoStations, AcrossTwoProcessesThroughSimboard)
{
    twostations::SimboardProcess simboard;
    ASSERT_TRUE(simboard.start());
    boards(simboard.boardLines());
    road(USB_TYPE);
}

// The pair loaded with plain message connections and started, A's arbiter
// running.
class StartedPair : public SimBoardsTest {
protected:
    void start(const std::string& bus, bool arbiter = true)
    {
        boards(twostations::inProcessBoards(bus));
        ASSERT_EQ(a_.open(PCI_PCIE_TYPE, 0), 0u);
        ASSERT_EQ(b_.open(PCI_PCIE_TYPE, 1), 0u);
        const auto plain = twostations::Messages::Plain;
        ASSERT_EQ(a_.init(dir_.write("a.xml", twostations::stationA(1, plain))), 0u);
        ASSERT_EQ(b_.init(dir_.write("b.xml", twostations::stationB(1, plain))), 0u);
        ASSERT_EQ(buskern_start_network(a_.h), 0u);
        ASSERT_EQ(buskern_start_network(b_.h), 0u);
        if (arbiter) {
            ASSERT_EQ(buskern_start_ba(a_.h, 1), 0u);
        }
    }
    Station a_, b_;
};

// B keeps 30 received messages until its host reads them; what comes
// meanwhile is dropped and its sender hears so: a SEND_MSG report without
// bit 12 and with bit 14. As many reports say delivered as messages arrive.
TEST_F(StartedPair, AMessageTheReceiverCannotKeepIsReportedNotDelivered)
{
    ASSERT_NO_FATAL_FAILURE(start("full"));
    int delivered = 0, refused = 0;
    for (int i = 0; i < 40; ++i) {
        FIP_MSG out = twostations::acknowledgedMessage(0x0101, 0x0102, "m" + std::to_string(i));
        ASSERT_EQ(buskern_write_msg(a_.h, 0, &out), 0u);
        uint16_t report = 0;
        ASSERT_TRUE(twostations::readsEvent(a_.h, 0x0140, &report)) << i;
        if ((report & 0x5000) == 0x1000)
            ++delivered;
        else if ((report & 0x5000) == 0x4000)
            ++refused;
    }
    int arrived = 0;
    FIP_MSG in = {};
    while (buskern_read_msg(b_.h, &in) == 0)
        ++arrived;
    EXPECT_EQ(arrived, 30);
    EXPECT_EQ(delivered, 30);
    EXPECT_EQ(refused, 10);
}

// A consumed variable never received reads as not significant (0x60000000)
// and leaves its context's copy as it was; once a value came it reads as
// success with that value.
TEST_F(StartedPair, AVariableNeverReceivedIsNotSignificant)
{
    ASSERT_NO_FATAL_FAILURE(start("never", false));
    uint8_t data[FIP_VAR_BUFFER_SIZE] = {};
    uint8_t prompt = 9, refreshed = 9;
    EXPECT_EQ(buskern_read_var_by_id(b_.h, 0x0101, data, &prompt, &refreshed), 0x60000000u);
    EXPECT_EQ(prompt, 0);
    EXPECT_EQ(refreshed, 0);
    const uint8_t zeros[8] = {};
    EXPECT_EQ(memcmp(buskern_get_var_ctx_ptr_by_id(b_.h, 0x0101)->data, zeros, 8), 0);

    const uint8_t value[126] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(buskern_write_var_by_id(a_.h, 0x0101, value), 0u);
    ASSERT_EQ(buskern_start_ba(a_.h, 1), 0u);
    EXPECT_TRUE(eventually([&] { return buskern_read_var_by_id(b_.h, 0x0101, data, &prompt, &refreshed) == 0; }));
    EXPECT_EQ(memcmp(data + 2, value, 8), 0);
}

// On a card-road board the LED register holds the colour code itself.
TEST_F(TwoStations, TheUsbLedRegisterHoldsTheColourCode)
{
    twostations::SimboardProcess simboard;
    ASSERT_TRUE(simboard.start(1));
    boards(simboard.boardLines(1));
    Station a;
    ASSERT_EQ(a.open(USB_TYPE, 0), 0u);
    for (LED_RGB_COLOR colour : {LED_RGB_MAGENTA, LED_RGB_WHITE, LED_RGB_BLUE}) {
        ASSERT_EQ(buskern_set_rgb_led(a.h, colour), 0u);
        uint8_t raw = 0xFF;
        ASSERT_EQ(_HWX_GET_RGB_LED(USB_TYPE, getDeviceHandle(a.h), &raw), 0u);
        EXPECT_EQ(raw, static_cast<uint8_t>(colour));
        LED_RGB_COLOR back = LED_RGB_BLACK;
        ASSERT_EQ(buskern_get_rgb_led(a.h, &back), 0u);
        EXPECT_EQ(back, colour);
    }
}

} // namespace

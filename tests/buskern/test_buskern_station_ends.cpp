// Ending stations with real threads and real boards: an end-of-cycle
// callback that stops or closes its own station; one of one station that
// stops, closes or serves another station while its own station is
// stopped; and a healthy station stopped or closed beside one whose board
// is frozen. One station's end must never wait for another station's board
// or callback, and a callback's own end never frees what its thread uses.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "BusKern.h"
#include "BusKernMemMng.h"
#include "BusKernOpcua.h"
#include "FipContext.h"
#include "FreePort.h"
#include "SimBoards.h"
#include "SimBoardsTest.h"
#include "SimController.h"
#include "StationEnds.h"
#include "TwoStations.h"

namespace {

using stationends::endStation;
using stationends::endsWithin;
using stationends::selfStatus;
using testsupport::eventually;
using testsupport::SimboardProcess;
using twostations::Station;

// --- A callback ending its own station ---------------------------------------

// The end-of-cycle callback of a station that ends its own station at its
// first call, then goes on using the session until the caller's thread has
// begun its own stop or close: that one must wait for the callback.
struct OwnStation {
    bool close = false;
    std::atomic<bool> callerEnds{false};
    std::atomic<bool> acted{false}, returned{false};
    QDX_ERROR_CODE result = 1;
    bool first = true;  // the interrupt thread's own

    static void onEoc(buskern_device_handle h, void* user) { static_cast<OwnStation*>(user)->act(h); }

    void act(buskern_device_handle h)
    {
        if (!first)
            return;
        first = false;
        result = close ? buskern_device_close(h) : buskern_stop_network(h);
        acted = true;
        eventually([this] { return callerEnds.load(); });
        FIP_MEDIUM medium;
        for (int i = 0; i < 50; ++i)
            buskern_get_medium(h, &medium);
        returned = true;
    }
};

using CallbackOnItsOwnStation = SimBoardsTest;

// Rounds on one board: each opens it again, starts a station whose callback
// ends it, then ends it from the caller's thread. The callback's end answers
// 0x30008017 and frees nothing; the caller's end joins the thread (after the
// callback has returned) and frees the rest: no thread is left behind and
// the process does not grow round by round (a thread left unjoined keeps its
// stack). The sanitizer trees check the memory the callback goes on using.
TEST_F(CallbackOnItsOwnStation, EndsWithACodeAndTheCallersEndFreesTheRest)
{
    const struct {
        const char* what;
        bool callbackCloses, callerStops;
        int rounds;
    } rows[] = {
        {"callback stops, caller stops and closes", false, true, 50},
        {"callback closes, caller stops and closes", true, true, 10},
        {"callback stops, caller closes", false, false, 10},
    };
    boards(twostations::inProcessBoards("ownend"));
    const std::string file = dir_.write("a.xml", twostations::stationA());
    // The simulated bus keeps its threads from the first round on.
    long threadsAfterFirstRound = 0, sizeAfterFirstRows = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (int round = 0; round < row.rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            Station station;
            ASSERT_EQ(station.open(PCI_PCIE_TYPE, 0), 0u) << "the board does not open again";
            OwnStation callback;
            callback.close = row.callbackCloses;
            FIP_CALLBACKS callbacks = {};
            callbacks.cb_eoc = &OwnStation::onEoc;
            callbacks.user_data = &callback;
            ASSERT_EQ(station.init(file, &callbacks), 0u);
            ASSERT_EQ(buskern_start_network(station.h), 0u);
            hwx::simulatedController("ownend-A")->irq().raiseEndOfCycle();
            ASSERT_TRUE(eventually([&] { return callback.acted.load(); }));
            EXPECT_EQ(callback.result, 0x30008017u);
            ASSERT_NE(getFipContext(station.h), nullptr) << "the callback's end freed the station";
            EXPECT_NE(getFipContext(station.h)->irq_thread, pthread_t()) << "the callback's end forgot its thread";

            callback.callerEnds = true;
            if (row.callerStops) {
                EXPECT_EQ(buskern_stop_network(station.h), 0u);
                EXPECT_TRUE(callback.returned) << "the caller's stop returned before the callback";
            }
            EXPECT_EQ(buskern_device_close(station.h), 0u);
            station.h = nullptr;
            EXPECT_TRUE(callback.returned) << "the caller's close returned before the callback";
            if (HasFailure())
                return;
            if (threadsAfterFirstRound == 0)
                threadsAfterFirstRound = selfStatus("Threads");
            EXPECT_TRUE(eventually([&] { return selfStatus("Threads") <= threadsAfterFirstRound; }))
                << selfStatus("Threads") << " threads, " << threadsAfterFirstRound << " after the first round";
        }
        if (sizeAfterFirstRows == 0)
            sizeAfterFirstRows = selfStatus("VmSize");
    }
    // Eight threads' worth of stacks: far less than the rounds after the first row.
    EXPECT_LT(selfStatus("VmSize") - sizeAfterFirstRows, 8 * 8192) << "kB grown over the last rows";
}

// --- A callback of one station acting on another ----------------------------

enum class Action { Stop, Close, StartGateway };

// The end-of-cycle callback of station 0: the first call waits until the
// stop of its own station has begun (the stop clears the thread's running
// flag before it joins the thread), then acts on station 2 once.
struct OtherStation {
    Action action;
    buskern_device_handle self = nullptr;
    Station* other = nullptr;
    uint16_t port = 0;
    std::atomic<bool> entered{false};
    bool acted = false;  // read once the thread is joined
    QDX_ERROR_CODE result = 1;

    static void onEoc(buskern_device_handle, void* user) { static_cast<OtherStation*>(user)->act(); }

    void act()
    {
        if (acted)
            return;
        entered = true;
        eventually([this] { return __atomic_load_n(&getFipContext(self)->irq_thread_running, __ATOMIC_ACQUIRE) == 0; });
        switch (action) {
        case Action::Stop:
            result = buskern_stop_network(other->h);
            break;
        case Action::Close:
            result = endStation(true, other->h);
            break;
        case Action::StartGateway:
            result = buskern_opcua_run_startup(other->h, port, nullptr);
            break;
        }
        acted = true;
    }
};

using CallbackOnAnotherStation = SimBoardsTest;

TEST_F(CallbackOnAnotherStation, StoppingTheCallbacksStationReturns)
{
    const struct {
        const char* what;
        Action action;
    } rows[] = {{"stop", Action::Stop}, {"close", Action::Close}, {"gateway start-up", Action::StartGateway}};
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string bus = "cbother" + std::to_string(round++);
        boards(twostations::inProcessBoards(bus));
        Station zero, two;
        ASSERT_EQ(zero.open(PCI_PCIE_TYPE, 0), 0u);
        ASSERT_EQ(two.open(PCI_PCIE_TYPE, 1), 0u);
        OtherStation callback{row.action};
        callback.self = zero.h;
        callback.other = &two;
        callback.port = testsupport::freePort();
        FIP_CALLBACKS callbacks = {};
        callbacks.cb_eoc = &OtherStation::onEoc;
        callbacks.user_data = &callback;
        ASSERT_EQ(zero.init(dir_.write("a.xml", twostations::stationA()), &callbacks), 0u);
        ASSERT_EQ(two.init(dir_.write("b.xml", twostations::stationB(1, twostations::Messages::Plain))), 0u);
        ASSERT_EQ(buskern_start_network(zero.h), 0u);
        ASSERT_EQ(buskern_start_network(two.h), 0u);

        hwx::simulatedController(bus + "-A")->irq().raiseEndOfCycle();
        ASSERT_TRUE(eventually([&] { return callback.entered.load(); }));
        auto stop = std::async(std::launch::async, [h = zero.h] { return buskern_stop_network(h); });
        EXPECT_EQ(endsWithin(stop, std::string("stop of station 0, whose callback did a ") + row.what + " on station 2"),
                  0u);
        EXPECT_TRUE(callback.acted);
        EXPECT_EQ(callback.result, 0u);
    }
}

// --- A healthy board beside a frozen one -------------------------------------

// Bytes that a board served on the local port has received and not read:
// what a stopped simboard leaves in its connection's queue.
unsigned long unreadAt(uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    unsigned long unread = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const bool established = state == "01";
        if (established && std::stoul(local.substr(local.find(':') + 1), nullptr, 16) == port)
            unread += std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return unread;
}

class FrozenBoard : public SimBoardsTest {
protected:
    // One station on the listed TCP board `index`.
    void startOn(uint8_t index, Station& station)
    {
        ASSERT_EQ(station.open(USB_TYPE, index), 0u);
        ASSERT_EQ(station.init(dir_.write("a.xml", twostations::stationA())), 0u);
        ASSERT_EQ(buskern_start_network(station.h), 0u);
    }
    // Two simboards of one board each, listed in this order.
    void serveTwo(SimboardProcess& first, SimboardProcess& second)
    {
        ASSERT_TRUE(first.start(1));
        ASSERT_TRUE(second.start(1));
        boards(first.boardLines(1) + second.boardLines(1));
    }
    // Freezes the board and ends its station on another thread; returns once
    // that end's request waits on the frozen board.
    std::future<QDX_ERROR_CODE> endWhileFrozen(SimboardProcess& board, bool close, Station& station)
    {
        board.freeze();
        auto end = std::async(std::launch::async, [close, &station] { return endStation(close, station.h); });
        EXPECT_TRUE(eventually([&] { return unreadAt(board.ports[0]) > 0; }))
            << "the frozen board's station sent its board nothing";
        return end;
    }
};

// The frozen board's station is ended first and waits for its board; the
// healthy station's end, on another thread, returns while that one still
// waits (a board link waits seconds for a frozen board).
TEST_F(FrozenBoard, EndingTheHealthyStationDoesNotWaitForIt)
{
    for (const bool close : {false, true}) {
        const char* how = close ? "close" : "stop";
        SCOPED_TRACE(how);
        SimboardProcess healthyBoard, frozenBoard;
        Station healthy, frozen;
        serveTwo(healthyBoard, frozenBoard);
        startOn(0, healthy);
        startOn(1, frozen);
        if (HasFatalFailure())
            return;

        auto frozenEnd = endWhileFrozen(frozenBoard, close, frozen);
        const auto start = std::chrono::steady_clock::now();
        auto healthyEnd = std::async(std::launch::async, [close, &healthy] { return endStation(close, healthy.h); });
        EXPECT_EQ(endsWithin(healthyEnd, std::string("the healthy station's ") + how), 0u);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_TRUE(frozenEnd.wait_for(std::chrono::seconds(0)) == std::future_status::timeout)
            << "the healthy station's " << how << " returned only after the frozen board's gave up (" << took.count()
            << " ms)";
        frozenBoard.thaw();
        endsWithin(frozenEnd, std::string("the frozen board's ") + how + " once the board goes on");
    }
}

// How long a call took, in milliseconds.
template <class Call>
long long millisecondsOf(Call call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The boards listed now, with the listing's time.
struct Listing {
    FIP_DEVICECONF boards[20] = {};
    uint8_t count = 0;
    QDX_ERROR_CODE rc = 1;
    long long ms = millisecondsOf([this] { rc = buskern_get_devices_list(boards, &count); });
};

// A listing gives up on an open board whose link does not answer within the
// link's reply bound (5 s); the margin is for a loaded machine.
constexpr long long kListingBoundMs = 5000 + 3000;
constexpr long long kHealthyBoundMs = 1000;

// The frozen board's station is being stopped, its requests pending on the
// frozen board's link. Every step of a station on the healthy board takes
// less than a second; a listing, with the healthy board closed (asked
// through a connection of the listing's own) and open (through its link),
// ends within its bound, describes the healthy board and names the frozen
// one as not answering: in use, undescribed, once on standard error.
TEST_F(FrozenBoard, AHealthyBoardNeverWaitsForIt)
{
    SimboardProcess frozenBoard, healthyBoard;
    Station frozen, healthy;
    serveTwo(frozenBoard, healthyBoard);
    startOn(0, frozen);
    if (HasFatalFailure())
        return;
    auto frozenStop = endWhileFrozen(frozenBoard, false, frozen);

    testing::internal::CaptureStderr();
    const Listing closed;
    QDX_ERROR_CODE opened = 1, loaded = 1, started = 1;
    const long long open = millisecondsOf([&] { opened = healthy.open(USB_TYPE, 1); });
    const long long init = millisecondsOf([&] { loaded = healthy.init(dir_.write("a.xml", twostations::stationA())); });
    const long long start = millisecondsOf([&] { started = buskern_start_network(healthy.h); });
    const Listing open_;
    QDX_ERROR_CODE stopped = 1, closedRc = 1;
    const long long stop = millisecondsOf([&] { stopped = buskern_stop_network(healthy.h); });
    const long long close = millisecondsOf([&] { closedRc = buskern_device_close(healthy.h); });
    healthy.h = nullptr;
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(opened, 0u);
    EXPECT_EQ(loaded, 0u);
    EXPECT_EQ(started, 0u);
    EXPECT_EQ(stopped, 0u);
    EXPECT_EQ(closedRc, 0u);
    const struct {
        const char* what;
        long long ms;
    } steps[] = {{"open", open}, {"init", init}, {"start", start}, {"stop", stop}, {"close", close}};
    for (const auto& step : steps)
        EXPECT_LT(step.ms, kHealthyBoundMs) << "the healthy board's " << step.what;
    for (const Listing* listing : {&closed, &open_}) {
        SCOPED_TRACE(listing == &closed ? "healthy board closed" : "healthy board open");
        EXPECT_LT(listing->ms, kListingBoundMs);
        ASSERT_EQ(listing->rc, 0u);
        ASSERT_EQ(listing->count, 2);
        EXPECT_EQ(+listing->boards[0].device_is_used, 1);
        EXPECT_EQ(+listing->boards[0].fip_speed, 0xFFu) << "the frozen board described";
        EXPECT_EQ(+listing->boards[1].device_is_used, listing == &open_ ? 1 : 0);
        EXPECT_EQ(+listing->boards[1].fip_speed, 1u) << "the healthy board undescribed";
    }
    const std::string named = "TCP board 127.0.0.1 port " + std::to_string(frozenBoard.ports[0]) + " ";
    const size_t at = err.find(named);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(named, at + 1), std::string::npos) << "named once: " << err;
    EXPECT_EQ(err.find(std::to_string(healthyBoard.ports[0])), std::string::npos) << err;

    frozenBoard.thaw();
    endsWithin(frozenStop, "the frozen board's stop once the board goes on");
}

} // namespace

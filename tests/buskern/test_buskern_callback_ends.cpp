// Callbacks that end other stations, with real interrupt threads on
// simulated boards, each station the arbiter of a bus of its own. A stop or
// close called inside a callback on a station that has an interrupt thread
// never waits for that thread: it answers 0x30008017 and only ends the
// thread's loop, so callbacks that end each other's stations (two at once, a
// ring of three) all return, and the program's own later stop and close end
// everything. A start between the two answers 0x30008017 and starts nothing.
// Random sequences of fixed seeds let any number of callbacks end their own
// and other stations at once.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "BusKern.h"
#include "SimBoards.h"
#include "SimBoardsTest.h"
#include "SimController.h"
#include "StationEnds.h"
#include "TwoStations.h"

namespace {

using stationends::endsWithin;
using stationends::selfStatus;
using testsupport::eventually;
using twostations::Station;
using Clock = std::chrono::steady_clock;

constexpr QDX_ERROR_CODE kLeftToTheProgram = 0x30008017u;  // "IRQ management thread error."
// Every call made inside a callback returns within this.
constexpr auto kCallBound = std::chrono::seconds(5);
constexpr int kBoards = 4;

// Where callbacks that act at once meet. A wait gives up after the bound, so
// that a callback that never comes shows as a failure, not as a hang.
class Barrier {
public:
    explicit Barrier(int count) : left_(count) {}
    void arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--left_ == 0)
            cond_.notify_all();
        cond_.wait_for(lock, testsupport::kBound, [this] { return left_ <= 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    int left_;
};

// Stations on boards 0 to 3, each on a bus of its own, loaded from one
// station file that holds the bus arbiter.
class StationsOnOwnBuses : public SimBoardsTest {
protected:
    void SetUp() override
    {
        SimBoardsTest::SetUp();
        boards(stationends::ownBuses(kBuses, kBoards));
        file_ = dir_.write("a.xml", twostations::stationA());
    }
    // Opens board `index` into `station`, loads and starts it.
    void start(Station& station, int index, const FIP_CALLBACKS* callbacks)
    {
        ASSERT_EQ(station.open(PCI_PCIE_TYPE, static_cast<uint8_t>(index)), 0u) << "board " << index << " does not open";
        ASSERT_EQ(station.init(file_, callbacks), 0u);
        ASSERT_EQ(buskern_start_network(station.h), 0u);
    }
    static simfip::Controller& controller(int index)
    {
        return *hwx::simulatedController(std::string(kBuses) + "-" + std::to_string(index));
    }
    // Ends a station from the program's thread, bounded: stops and closes it,
    // or only closes it; both must answer 0.
    static void endFromProgram(Station& station, bool stopFirst, const std::string& what)
    {
        buskern_device_handle h = station.h;
        station.h = nullptr;
        auto end = std::async(std::launch::async, [h, stopFirst] {
            const QDX_ERROR_CODE stopped = stopFirst ? buskern_stop_network(h) : 0;
            const QDX_ERROR_CODE closed = buskern_device_close(h);
            return stopped != 0 ? stopped : closed;
        });
        EXPECT_EQ(endsWithin(end, what), 0u) << what;
    }
    // Every board opens again and closes.
    void boardsOpenAgain()
    {
        for (int i = 0; i < kBoards; ++i) {
            Station station;
            EXPECT_EQ(station.open(PCI_PCIE_TYPE, static_cast<uint8_t>(i)), 0u) << "board " << i << " does not open again";
        }
    }

    static constexpr const char* kBuses = "cbends";
    std::string file_;
};

// The end-of-cycle callback of one station. At its first call it waits for
// the others (a barrier) or for a sign, stops or closes its target once and
// times the call, then may hold itself inside the callback until released.
// Its results are read once `acted` is set.
struct Ender {
    bool close = false;
    buskern_device_handle target = nullptr;  // null: ends nothing
    Barrier* meet = nullptr;
    const std::atomic<bool>* after = nullptr;
    bool hold = false;
    std::atomic<bool> released{false};

    bool first = true;  // the interrupt thread's own
    QDX_ERROR_CODE result = 1;
    Clock::duration took{};
    std::atomic<bool> acted{false};

    static void onEoc(buskern_device_handle, void* user) { static_cast<Ender*>(user)->act(); }
    FIP_CALLBACKS block()
    {
        FIP_CALLBACKS callbacks = {};
        callbacks.cb_eoc = &Ender::onEoc;
        callbacks.user_data = this;
        return callbacks;
    }

    void act()
    {
        if (!first)
            return;
        first = false;
        if (meet != nullptr)
            meet->arriveAndWait();
        if (after != nullptr)
            eventually([this] { return after->load(); });
        if (target != nullptr) {
            const auto start = Clock::now();
            result = close ? buskern_device_close(target) : buskern_stop_network(target);
            took = Clock::now() - start;
        }
        acted = true;
        if (hold)
            eventually([this] { return released.load(); });
    }
};

// --- Callbacks ending each other ---------------------------------------------

// How the acting callback finds its target's interrupt thread.
enum class Target {
    AlsoEnding,  // every station's callback ends the next one, all at once
    Waiting,     // in its wait: the target's arbiter is not started
    InCallback,  // inside a callback that holds until the ending call returned
};

struct Ending {
    const char* name;
    int stations;
    bool close;
    Target target;
};

// Named by its name in test listings.
void PrintTo(const Ending& row, std::ostream* out)
{
    *out << row.name;
}

class CallbacksEndingEachOther : public StationsOnOwnBuses, public ::testing::WithParamInterface<Ending> {};

// Fifty rounds of stations whose callbacks stop or close another station.
// Worked out from the rule: a station with an interrupt thread is ended from
// a callback only as far as its thread's loop, so every such call answers
// 0x30008017 at once, whatever the target's thread does; the program's
// later stop and close answer 0. A callback that waited for the thread it
// ends would hang the ring for good, and the hold for its bound (20 s).
TEST_P(CallbacksEndingEachOther, EveryCallReturnsAndTheProgramEndsEverything)
{
    constexpr int kRounds = 50;
    const Ending& row = GetParam();
    boardsOpenAgain();  // every board's bus runs from here on, with its thread
    long threadsAfterFirstRound = 0, sizeAfterFirstRound = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Barrier meet(row.stations);
        Ender enders[kBoards];  // outlive the stations, whose threads call them
        Station stations[kBoards];
        FIP_CALLBACKS callbacks[kBoards];
        for (int i = 0; i < row.stations; ++i) {
            callbacks[i] = enders[i].block();
            start(stations[i], i, &callbacks[i]);
            if (HasFatalFailure())
                return;
        }
        const int actors = row.target == Target::AlsoEnding ? row.stations : 1;
        for (int i = 0; i < actors; ++i) {
            enders[i].close = row.close;
            enders[i].target = stations[(i + 1) % row.stations].h;
            enders[i].meet = row.target == Target::AlsoEnding ? &meet : nullptr;
        }
        if (row.target == Target::InCallback) {
            enders[1].hold = true;
            enders[0].after = &enders[1].acted;
        }
        // Only the acting station's arbiter runs when the target waits.
        const int arbiters = row.target == Target::Waiting ? actors : row.stations;
        for (int i = 0; i < arbiters; ++i)
            ASSERT_EQ(buskern_start_ba(stations[i].h, 1), 0u);

        if (!eventually([&] {
                for (int i = 0; i < actors; ++i)
                    if (!enders[i].acted)
                        return false;
                return true;
            })) {
            ADD_FAILURE() << "a callback's end of another station has not returned";
            fflush(stdout);
            std::_Exit(1);
        }
        for (int i = 0; i < actors; ++i) {
            EXPECT_EQ(enders[i].result, kLeftToTheProgram) << "station " << i;
            EXPECT_LT(enders[i].took, kCallBound) << "station " << i;
        }
        enders[1].released = true;
        for (int i = 0; i < row.stations; ++i)
            endFromProgram(stations[i], !row.close, "the program's end of station " + std::to_string(i));
        if (HasFailure())
            return;
        if (round == 0) {
            threadsAfterFirstRound = selfStatus("Threads");
            sizeAfterFirstRound = selfStatus("VmSize");
        }
        EXPECT_TRUE(eventually([&] { return selfStatus("Threads") <= threadsAfterFirstRound; }))
            << selfStatus("Threads") << " threads, " << threadsAfterFirstRound << " after the first round";
    }
    // A thread left unjoined keeps its 8 MB stack (8192 kB): the rounds after
    // the first leaving their stations' threads would grow the process by
    // four times this bound, which leaves room for a sanitizer allocator's
    // own growth.
    const long bound = (kRounds - 1) * row.stations * 8192L / 4;
    EXPECT_LT(selfStatus("VmSize") - sizeAfterFirstRound, bound) << "kB grown after the first round";
    boardsOpenAgain();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallbacksEndingEachOther,
    ::testing::Values(Ending{"TwoStopEachOtherAtOnce", 2, false, Target::AlsoEnding},
                      Ending{"TwoCloseEachOtherAtOnce", 2, true, Target::AlsoEnding},
                      Ending{"ThreeInARingStopAtOnce", 3, false, Target::AlsoEnding},
                      Ending{"ThreeInARingCloseAtOnce", 3, true, Target::AlsoEnding},
                      Ending{"AStopOfAStationWhoseThreadWaits", 2, false, Target::Waiting},
                      Ending{"ACloseOfAStationWhoseThreadWaits", 2, true, Target::Waiting},
                      Ending{"AStopOfAStationInsideItsCallback", 2, false, Target::InCallback},
                      Ending{"ACloseOfAStationInsideItsCallback", 2, true, Target::InCallback}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// --- A station closed by another station's callback, its board opened again --

// Counts its calls and the session they came for.
struct Counter {
    std::atomic<int> calls{0};
    std::atomic<buskern_device_handle> seen{nullptr};
    static void onEoc(buskern_device_handle h, void* user)
    {
        auto* self = static_cast<Counter*>(user);
        self->seen = h;
        ++self->calls;
    }
    FIP_CALLBACKS block()
    {
        FIP_CALLBACKS callbacks = {};
        callbacks.cb_eoc = &Counter::onEoc;
        callbacks.user_data = this;
        return callbacks;
    }
};

using AStationClosedByAnotherCallback = StationsOnOwnBuses;

// Station 0's callback closes station 1. With an interrupt thread, station 1
// stays open (0x30008017) until the program closes it; without one, it is
// closed at once (0). Either way the board then opens again into a new
// session, which may take the old one's memory, and that session runs: its
// own callback is called with its own handle, while station 0 still runs.
TEST_F(AStationClosedByAnotherCallback, OpensAgainAndRuns)
{
    for (const bool withThread : {true, false}) {
        SCOPED_TRACE(withThread ? "station 1 with an interrupt thread" : "station 1 without one");
        Ender closer;
        Counter counter, again;
        Station zero, one;
        const FIP_CALLBACKS counting = counter.block(), closing = closer.block();
        start(one, 1, withThread ? &counting : nullptr);
        start(zero, 0, &closing);
        if (HasFatalFailure())
            return;
        closer.close = true;
        closer.target = one.h;
        controller(0).irq().raiseEndOfCycle();
        ASSERT_TRUE(eventually([&] { return closer.acted.load(); }));
        EXPECT_LT(closer.took, kCallBound);
        if (withThread) {
            EXPECT_EQ(closer.result, kLeftToTheProgram);
            endFromProgram(one, false, "the program's close of station 1");
        } else {
            EXPECT_EQ(closer.result, 0u);
            one.h = nullptr;  // closed by the callback
        }

        const FIP_CALLBACKS block = again.block();
        start(one, 1, &block);
        if (HasFatalFailure())
            return;
        controller(1).irq().raiseEndOfCycle();
        EXPECT_TRUE(eventually([&] { return again.calls.load() > 0; })) << "the new session's thread does not run";
        EXPECT_EQ(again.seen.load(), one.h);
        endFromProgram(one, true, "the program's end of the new station 1");
        endFromProgram(zero, true, "the program's end of station 0");
    }
}

// --- A start between a callback's stop and the program's ----------------------

// At its first call, stops its target (its own station or another), and may
// start its own station again; afterwards only counts its calls.
struct Restopper {
    buskern_device_handle target = nullptr;
    bool startAgain = false;
    bool first = true;
    QDX_ERROR_CODE stopped = 1, started = 1;
    std::atomic<bool> acted{false};
    std::atomic<int> calls{0};

    static void onEoc(buskern_device_handle h, void* user) { static_cast<Restopper*>(user)->act(h); }
    void act(buskern_device_handle h)
    {
        ++calls;
        if (!first || target == nullptr)
            return;
        first = false;
        stopped = buskern_stop_network(target);
        if (startAgain)
            started = buskern_start_network(h);
        acted = true;
    }
    FIP_CALLBACKS block()
    {
        FIP_CALLBACKS callbacks = {};
        callbacks.cb_eoc = &Restopper::onEoc;
        callbacks.user_data = this;
        return callbacks;
    }
};

using AStartAfterACallbacksStop = StationsOnOwnBuses;

// Station 0's thread has been told to end by a callback's stop (0x30008017)
// and the program has not stopped it yet: a start, from the program or from
// the callback, answers 0x30008017 (the thread cannot be started while the
// ended one is not joined) instead of 0 with no thread. The program's stop
// then answers 0, and a new load and start run a thread that calls back.
TEST_F(AStartAfterACallbacksStop, AnswersACodeUntilTheProgramStops)
{
    const struct {
        const char* what;
        bool byOther;       // station 1's callback stops station 0
        bool callbackStarts;
    } rows[] = {
        {"its own callback stops it, the program starts it", false, false},
        {"its own callback stops it and starts it", false, true},
        {"another station's callback stops it, the program starts it", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Restopper own, other;
        Station zero, one;
        const FIP_CALLBACKS ownBlock = own.block(), otherBlock = other.block();
        start(zero, 0, &ownBlock);
        start(one, 1, &otherBlock);
        if (HasFatalFailure())
            return;
        Restopper& stopper = row.byOther ? other : own;
        stopper.target = zero.h;
        stopper.startAgain = row.callbackStarts;
        controller(row.byOther ? 1 : 0).irq().raiseEndOfCycle();
        ASSERT_TRUE(eventually([&] { return stopper.acted.load(); }));
        EXPECT_EQ(stopper.stopped, kLeftToTheProgram);
        if (row.callbackStarts) {
            EXPECT_EQ(stopper.started, kLeftToTheProgram) << "the callback's start";
        }
        EXPECT_EQ(buskern_start_network(zero.h), kLeftToTheProgram) << "the program's start";

        EXPECT_EQ(buskern_stop_network(zero.h), 0u);
        const int before = own.calls;
        ASSERT_EQ(zero.init(file_, &ownBlock), 0u);
        ASSERT_EQ(buskern_start_network(zero.h), 0u);
        controller(0).irq().raiseEndOfCycle();
        EXPECT_TRUE(eventually([&] { return own.calls.load() > before; })) << "no thread calls back after the new start";
        endFromProgram(zero, true, "the program's end of station 0");
        endFromProgram(one, true, "the program's end of station 1");
    }
}

// --- Random sequences -----------------------------------------------------------

// The stations of one round of random sequences, and what their callbacks
// share. The program ends its stations only once no callback acts any more
// (`quiet`, then no callback in flight): a station is used by one thread at
// a time, the program's or a callback's.
struct Sequences {
    int count = 0;
    buskern_device_handle handles[kBoards] = {};  // written before `go`
    std::atomic<bool> ended[kBoards];
    std::atomic<bool> go{false}, quiet{false};
    std::atomic<int> inFlight{0};
    Barrier meet;
    std::atomic<int> ownEnds{0}, otherEnds{0}, restarts{0};
    std::mutex failuresMutex;
    std::vector<std::string> failures;

    explicit Sequences(int stations) : count(stations), meet(stations)
    {
        for (auto& e : ended)
            e = false;
    }
    bool allEnded() const
    {
        for (int i = 0; i < count; ++i)
            if (!ended[i])
                return false;
        return true;
    }
    void fail(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(failuresMutex);
        failures.push_back(what);
    }
};

// What a callback does at one call. Each station has an interrupt thread, so
// every stop or close made inside a callback answers 0x30008017, and so does
// a start of a station told to end; a look at the own station's medium
// answers 0.
enum class Step { Look, StopOwn, CloseOwn, StopOwnAndStart, StopOther, CloseOther };

// The end-of-cycle callback of one station of the random sequences. Its
// first call after `go` meets the others' and ends another station, so
// that every station's callback ends another at once; later calls draw.
struct Actor {
    Sequences* all = nullptr;
    int index = 0;
    std::mt19937 rng;
    bool first = true;  // the interrupt thread's own

    static void onEoc(buskern_device_handle, void* user) { static_cast<Actor*>(user)->act(); }
    FIP_CALLBACKS block()
    {
        FIP_CALLBACKS callbacks = {};
        callbacks.cb_eoc = &Actor::onEoc;
        callbacks.user_data = this;
        return callbacks;
    }

    void act()
    {
        ++all->inFlight;
        if (all->go && !all->quiet) {
            if (first)
                all->meet.arriveAndWait();
            run(first ? (draw(2) == 0 ? Step::StopOther : Step::CloseOther) : drawStep());
            first = false;
        }
        --all->inFlight;
    }

    int draw(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    Step drawStep()
    {
        const int p = draw(100);
        return p < 40 ? Step::Look : p < 48 ? Step::StopOwn : p < 55 ? Step::CloseOwn : p < 60 ? Step::StopOwnAndStart
             : p < 80 ? Step::StopOther : Step::CloseOther;
    }
    int other()
    {
        const int next = draw(all->count - 1);
        return next < index ? next : next + 1;
    }

    void run(Step step)
    {
        const buskern_device_handle own = all->handles[index];
        switch (step) {
        case Step::Look: {
            FIP_MEDIUM medium;
            expect("a look at its medium", [&] { return buskern_get_medium(own, &medium); }, 0);
            return;
        }
        case Step::StopOwn:
        case Step::CloseOwn:
        case Step::StopOwnAndStart:
            end(index, step == Step::CloseOwn);
            ++all->ownEnds;
            if (step == Step::StopOwnAndStart) {
                expect("a start of its own station", [&] { return buskern_start_network(own); }, kLeftToTheProgram);
                ++all->restarts;
            }
            return;
        case Step::StopOther:
        case Step::CloseOther:
            end(other(), step == Step::CloseOther);
            ++all->otherEnds;
            return;
        }
    }
    void end(int target, bool close)
    {
        const buskern_device_handle h = all->handles[target];
        expect(std::string(close ? "a close" : "a stop") + " of station " + std::to_string(target),
               [&] { return close ? buskern_device_close(h) : buskern_stop_network(h); }, kLeftToTheProgram);
        all->ended[target] = true;
    }
    template <class Call>
    void expect(const std::string& what, Call call, QDX_ERROR_CODE expected)
    {
        const auto start = Clock::now();
        const QDX_ERROR_CODE rc = call();
        const auto took = Clock::now() - start;
        char line[200];
        snprintf(line, sizeof line, "station %d: %s answered 0x%08x (0x%08x expected) after %lld ms", index, what.c_str(),
                 rc, expected, static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        if (rc != expected || took >= kCallBound)
            all->fail(line);
    }
};

using RandomCallbackSequences = StationsOnOwnBuses;

// Fixed seeds, rounds of two to four stations whose callbacks stop, close
// and restart their own and other stations at random, any number at once.
// Every call answers its code within the bound; once every station has been
// ended by some callback, the program's stop and close of each answer 0;
// the boards open again and the threads are as many as after the first round.
TEST_F(RandomCallbackSequences, EveryCallAnswersAndTheProgramEndsEverything)
{
    constexpr unsigned kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
    constexpr int kRounds = 6;
    boardsOpenAgain();
    long threadsAfterFirstRound = 0;
    int ownEnds = 0, otherEnds = 0, restarts = 0;
    for (const unsigned seed : kSeeds) {
        std::mt19937 program(seed);
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
            Sequences all(2 + static_cast<int>(program() % 3));
            Actor actors[kBoards];  // outlive the stations, whose threads call them
            Station stations[kBoards];
            FIP_CALLBACKS callbacks[kBoards];
            for (int i = 0; i < all.count; ++i) {
                actors[i].all = &all;
                actors[i].index = i;
                actors[i].rng.seed(seed * 1000 + static_cast<unsigned>(round * 10 + i));
                callbacks[i] = actors[i].block();
                start(stations[i], i, &callbacks[i]);
                if (HasFatalFailure())
                    return;
                all.handles[i] = stations[i].h;
            }
            for (int i = 0; i < all.count; ++i)
                ASSERT_EQ(buskern_start_ba(stations[i].h, 1), 0u);
            all.go = true;

            EXPECT_TRUE(eventually([&] { return all.allEnded(); })) << "a station no callback has ended";
            all.quiet = true;
            if (!eventually([&] { return all.inFlight == 0; })) {
                ADD_FAILURE() << "a callback has not returned";
                fflush(stdout);
                std::_Exit(1);
            }
            for (const std::string& failure : all.failures)
                ADD_FAILURE() << failure;
            for (int i = 0; i < all.count; ++i)
                endFromProgram(stations[i], program() % 2 == 0, "the program's end of station " + std::to_string(i));
            if (HasFailure())
                return;
            ownEnds += all.ownEnds;
            otherEnds += all.otherEnds;
            restarts += all.restarts;
            if (threadsAfterFirstRound == 0)
                threadsAfterFirstRound = selfStatus("Threads");
            EXPECT_TRUE(eventually([&] { return selfStatus("Threads") <= threadsAfterFirstRound; }))
                << selfStatus("Threads") << " threads, " << threadsAfterFirstRound << " after the first round";
        }
    }
    boardsOpenAgain();
    printf("callbacks ended their own station %d times (%d of them then started it), other stations %d times\n",
           ownEnds, restarts, otherEnds);
    EXPECT_GT(ownEnds, 0);
    EXPECT_GT(restarts, 0);
}

} // namespace

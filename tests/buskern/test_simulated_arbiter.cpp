// The bus arbiter on a simulated bus that the test drives step by step, with
// stations built in the test: time arguments counted in slots, the status the
// medium record reports, the presence test, two started arbiters, and the
// event FIFO running over.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "FipCodeAccess.h"
#include "SimBoardSession.h"
#include "SimBoards.h"
#include "SimBus.h"
#include "Station.h"

namespace {

// A station on a board of the bus `bus`, loaded with `station`.
struct Loaded {
    SimBoardSession board;
    Loaded(const std::string& serial, const std::string& bus, const fake::Station& station)
        : board(serial, station.speed, bus)
    {
        const FIP_DEVICECONF device = board.device();
        testing::internal::CaptureStdout();
        code = LOAD_CONF(board.session(), &device, station.build());
        testing::internal::GetCapturedStdout();
    }
    QDX_ERROR_CODE start()
    {
        uint16_t m1 = 0, m2 = 0;
        GET_MACROCYCLE_ADDRESS(board.session(), &m1, &m2);
        return FIP_START_BA(board.session(), m1);
    }
    FIP_MEDIUM medium() const
    {
        FIP_MEDIUM m = {};
        EXPECT_EQ(FIP_GET_MEDIUM(board.session(), &m), 0u);
        return m;
    }
    // The events waiting in the controller's FIFO, read until it answers
    // with a code; that code last.
    std::vector<uint32_t> events() const
    {
        std::vector<uint32_t> read;
        uint16_t code = 0, parameter = 0;
        QDX_ERROR_CODE rc = 0;
        while ((rc = FIP_READ_EVT(board.session(), &code, &parameter)) == 0)
            read.push_back(code);
        read.push_back(rc);
        return read;
    }
    QDX_ERROR_CODE code = 0;
};

std::shared_ptr<simfip::Bus> drivenBus(const std::string& name)
{
    std::shared_ptr<simfip::Bus> bus = hwx::simulatedBus(name);
    if (bus)
        bus->stop();  // the test drives it
    return bus;
}

fake::Station arbiter(int8_t subscriber, std::vector<std::string> program)
{
    fake::Station s;
    s.arbiter = true;
    s.subscriber = subscriber;
    s.macrocycle1 = std::move(program);
    return s;
}

// A 5 ms WAIT_TIME in slots of the station's slot time (worked out from the
// slot times: at 1 Mbit/s 62.5 us for TSlot code 0 and 250 us for code 1; at
// 31.25 kbit/s 100 us; at 5 Mbit/s 50 us; at 2.5 Mbit/s with code 2 500 us)
// ends cycles 5 ms long: the identifier frames that open two cycles are
// 5 ms of bus time apart.
TEST(SimulatedArbiterTime, AWaitTimeCountsSlotsOfTheStationsSlotTime)
{
    struct Row {
        uint8_t speed, code;
        const char* wait;
    };
    const Row rows[] = {{1, 0, "WAIT_TIME(80)"},  {1, 1, "WAIT_TIME(20)"}, {0, 0, "WAIT_TIME(50)"},
                        {3, 0, "WAIT_TIME(100)"}, {2, 2, "WAIT_TIME(10)"}};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wait + std::string(" speed ") + std::to_string(row.speed));
        const std::string name = "wait" + std::to_string(n++);
        fake::Station s = arbiter(1, {"SEND_ID_DAT(0x0101)", row.wait, "NEXT_MACRO()"});
        s.speed = row.speed;
        s.t_slot = row.code;
        Loaded a(name + "A", name, s);
        ASSERT_EQ(a.code, 0u);
        std::shared_ptr<simfip::Bus> bus = drivenBus(name);
        ASSERT_TRUE(bus);
        ASSERT_EQ(a.start(), 0u);
        std::vector<double> cycles;
        for (int cycle = 0; cycle < 3; ++cycle) {
            cycles.push_back(bus->now());
            for (int step = 0; step < 3; ++step)  // the identifier, the wait, the end
                ASSERT_TRUE(bus->step());
        }
        EXPECT_NEAR((cycles[2] - cycles[1]) * 1e6, 5000.0, 1e-6);
    }
}

// Each instruction shows in the medium record's BA_Status while the arbiter
// carries it out: 0x8000 with the instruction's code, 0x8028 for the
// presence test, and 0x0003 between the start and the first instruction.
TEST(SimulatedArbiterStatus, TheMediumRecordTellsWhatTheArbiterDoes)
{
    Loaded a("statusA", "status",
             arbiter(1, {"SEND_ID_DAT(0x0101)", "SEND_MSG(16)", "SEND_APER(16)", "WAIT_TIME(160)", "SUSPEND(2,16)",
                         "WAIT_SYNC(16)", "TESTP()", "NEXT_MACRO()"}));
    ASSERT_EQ(a.code, 0u);
    std::shared_ptr<simfip::Bus> bus = drivenBus("status");
    ASSERT_TRUE(bus);
    EXPECT_EQ(+a.medium().BA_Status, 0x0000);
    ASSERT_EQ(a.start(), 0u);
    std::vector<uint16_t> seen{a.medium().BA_Status};
    for (int step = 0; step < 200 && seen.back() != 0x8022; ++step) {
        ASSERT_TRUE(bus->step());
        const uint16_t status = a.medium().BA_Status;
        if (status != seen.back())
            seen.push_back(status);
    }
    // The suspension of TESTP shows as pending, as SUSPEND does.
    const std::vector<uint16_t> expected{0x0003, 0x8023, 0x8004, 0x800B, 0x8010, 0x8038,
                                         0x8031, 0x8038, 0x8028, 0x8022};
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(FIP_STOP_BA(a.board.session()), 0u);
    EXPECT_EQ(+a.medium().BA_Status, 0x0000);
}

// The presence test asks for subscriber 0, 1, 2 ... up to the highest
// subscriber number, one a TESTP. Stations answer their own presence
// identifier (0x1400 + their subscriber number, which an arbiter station's
// tables carry): every station's present list shows them, the absent ones
// stay clear, and neither counts as an error. A station gone silent is
// cleared at its next test.
TEST(SimulatedArbiterPresence, AttachedStationsShowAsPresent)
{
    fake::Station sa = arbiter(1, {"TESTP()", "NEXT_MACRO()"});
    sa.ba_max_subscriber = 3;
    Loaded a("presA", "pres", sa);
    Loaded b("presB", "pres", arbiter(2, {"NEXT_MACRO()"}));  // may arbitrate, not started
    ASSERT_EQ(a.code, 0u);
    ASSERT_EQ(b.code, 0u);
    std::shared_ptr<simfip::Bus> bus = drivenBus("pres");
    ASSERT_TRUE(bus);
    const auto present = [](const Loaded& s) {
        uint8_t list[FIP_LSTPRESENT_SIZE];
        memset(list, 0xEE, sizeof list);
        EXPECT_EQ(FIP_READ_LSTPRESENT(s.board.session(), list), 0u);
        return std::vector<uint8_t>(list, list + sizeof list);
    };
    std::vector<uint8_t> expected(FIP_LSTPRESENT_SIZE, 0);
    EXPECT_EQ(present(a), expected);
    ASSERT_EQ(a.start(), 0u);
    // A TESTP suspends the program for 800 slots (50 ms) before it asks:
    // four of them in a quarter of a second of bus time.
    bus->run(0.25);
    expected[0] = 0x06;  // subscribers 1 and 2
    EXPECT_EQ(present(a), expected);
    EXPECT_EQ(present(b), expected);
    EXPECT_EQ(+a.medium().Error_No_Echo, 0);
    EXPECT_EQ(+a.medium().Error_Testp_Channel1, 0);

    simfip::Faults silent;
    silent.silent = true;
    b.board.controller().setFaults(silent);
    bus->run(0.25);
    expected[0] = 0x02;
    EXPECT_EQ(present(a), expected);
}

// A second arbiter started while one drives the bus stays idle behind it
// (BA_Status 0x0007 and a BA_IDLE event, 0x0408) and runs nothing; when
// the first one stops, the idle one takes over (a BA_ACTIVITY event, 0x0400)
// with its own program.
TEST(SimulatedArbiterElection, ASecondArbiterStaysIdleUntilTheFirstStops)
{
    fake::Station sa = arbiter(1, {"SEND_ID_DAT(0x0101)", "NEXT_MACRO()"});
    sa.variables = {fake::Var{0x0101}};
    fake::Station sb = arbiter(2, {"SEND_ID_DAT(0x0202)", "NEXT_MACRO()"});
    sb.variables = {fake::Var{0x0202}};
    Loaded a("elecA", "elec", sa), b("elecB", "elec", sb);
    ASSERT_EQ(a.code, 0u);
    ASSERT_EQ(b.code, 0u);
    std::shared_ptr<simfip::Bus> bus = drivenBus("elec");
    ASSERT_TRUE(bus);
    ASSERT_EQ(a.start(), 0u);
    ASSERT_TRUE(bus->step());
    ASSERT_EQ(b.start(), 0u);
    for (int step = 0; step < 4; ++step)
        ASSERT_TRUE(bus->step());
    EXPECT_EQ(+a.medium().BA_Status & 0x8000, 0x8000);
    EXPECT_EQ(+b.medium().BA_Status, 0x0007);
    EXPECT_EQ(b.events(), (std::vector<uint32_t>{0x0408, 0x60000004}));
    // Only A's program runs: each of its exchanges is two frames that B
    // answers none of (A produces 0x0101, B 0x0202).
    EXPECT_EQ(a.board.controller().stats().frames_ok, 2 * 3u);
    EXPECT_EQ(b.board.controller().stats().frames_ok, 0u);

    ASSERT_EQ(FIP_STOP_BA(a.board.session()), 0u);
    ASSERT_TRUE(bus->step());
    EXPECT_EQ(+a.medium().BA_Status, 0x0000);
    EXPECT_EQ(+b.medium().BA_Status, 0x8023);
    EXPECT_EQ(b.events(), (std::vector<uint32_t>{0x0400, 0x60000004}));
    EXPECT_EQ(b.board.controller().stats().frames_ok, 2u);
}

// The FIFO keeps 256 events. What comes while it is full is lost, and the
// read that reaches the place of the loss answers 0x60000007 ("Overflow
// error."); events that come after room was made follow it.
TEST(SimulatedEventFifo, ALossIsReportedWhereItHappened)
{
    // Every cycle suspends the program once for a slot: one event a cycle.
    Loaded a("fifoA", "fifo", arbiter(1, {"SUSPEND(3,1)", "NEXT_MACRO()"}));
    ASSERT_EQ(a.code, 0u);
    std::shared_ptr<simfip::Bus> bus = drivenBus("fifo");
    ASSERT_TRUE(bus);
    ASSERT_EQ(a.start(), 0u);
    const auto cycle = [&] {
        for (int step = 0; step < 3; ++step)  // suspension, its end, the end of the program
            ASSERT_TRUE(bus->step());
    };
    for (int i = 0; i < 260; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());
    EXPECT_EQ(a.board.controller().lostEvents(), 4u);
    uint16_t code = 0, parameter = 0;
    ASSERT_EQ(FIP_READ_EVT(a.board.session(), &code, &parameter), 0u);  // room for one
    ASSERT_NO_FATAL_FAILURE(cycle());

    std::vector<uint32_t> expected(255, 0x0503);
    expected.push_back(0x60000007);
    EXPECT_EQ(a.events(), expected);
    // The reads after it go on with what came after room was made.
    EXPECT_EQ(a.events(), (std::vector<uint32_t>{0x0503, 0x60000004}));
}

} // namespace

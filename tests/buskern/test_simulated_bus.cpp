// Two stations on one simulated bus, loaded from station files: the arbiter
// station A runs its program, a value written on A is read on B with its
// status, and a message from A reaches B with its acknowledgement report.
// The same pair runs on in-process boards and on boards that simboard
// serves from another process.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "FipCodeAccess.h"
#include "ParseConfFile.h"
#include "QdxDeviceAccess.h"
#include "SimBoardSession.h"
#include "SimBoards.h"
#include "SimboardProcess.h"
#include "Station.h"
#include "SimBoardsTest.h"
#include "TempDir.h"

namespace {

// The station files (data/simbus_station_a.xml and _b.xml): A produces
// 0x0101 (2 bytes and its refreshment status) and sends messages on channel
// 0; B consumes 0x0101 with a promptness check and takes messages addressed
// to 0x0102, which it produces.
const char kStationA[] = "simbus_station_a.xml";
const char kStationB[] = "simbus_station_b.xml";

using testsupport::eventually;
using testsupport::SimboardProcess;

struct Station {
    buskern_device_handle session = nullptr;
    int32_t type = 0, handle = -1;

    void open(int32_t board_type, uint8_t index)
    {
        type = board_type;
        handle = HWX_OPEN_DEVICE(type, index);
        ASSERT_NE(handle, -1);
        session = createBusKernSession();
        getFipDeviceConf(session);
        setDeviceType(session, type);
        setDeviceIndex(session, index);
        setDeviceHandle(session, handle);
    }
    void load(const std::string& path)
    {
        QDX_ERROR_CODE error = 0;
        FIP_USERCONF* conf = xml_to_fipuserconf(path.c_str(), &error);
        ASSERT_NE(conf, nullptr) << std::hex << error;
        const FIP_DEVICECONF device = *getFipDeviceConf(session);
        testing::internal::CaptureStdout();
        const QDX_ERROR_CODE rc = LOAD_CONF(session, &device, conf);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0u);
    }
    ~Station()
    {
        if (session != nullptr) {
            FIP_STOP_BA(session);
            UNLOAD_CONF(session);
            clearBusKernSession(session);
        }
        if (handle != -1)
            HWX_CLOSE_DEVICE(type, handle);
    }
};

FIP_MSG message(const char* text)
{
    FIP_MSG m = {};
    m.flags = FIP_MSG_FLAG_ACKNOWLEDGED;
    const size_t n = strlen(text);
    const uint16_t length = static_cast<uint16_t>(6 + n);
    m.length = static_cast<uint16_t>((length >> 8) | (length << 8));  // big-endian
    m.destination_identifier[0] = 0x01;
    m.destination_identifier[1] = 0x02;
    m.source_identifier[0] = 0x01;
    m.source_identifier[1] = 0x01;
    memcpy(m.data, text, n);
    return m;
}

// The next SEND_MSG report of a station, 0xFFFF when none came.
uint16_t sendReport(buskern_device_handle session)
{
    uint16_t report = 0xFFFF;
    eventually([&] {
        uint16_t code = 0, parameter = 0;
        while (FIP_READ_EVT(session, &code, &parameter) == 0)
            if (code == 0x0140) {
                report = parameter;
                return true;
            }
        return false;
    });
    return report;
}

// The whole exchange between A and B, on boards already open.
void exchange(Station& a, Station& b)
{
    a.load(dataPath(kStationA));
    b.load(dataPath(kStationB));
    uint16_t m1 = 0, m2 = 0;
    ASSERT_EQ(GET_MACROCYCLE_ADDRESS(a.session, &m1, &m2), 0u);
    ASSERT_EQ(FIP_START_BA(a.session, m1), 0u);

    uint16_t key_a = 0, key_b = 0;
    ASSERT_EQ(GET_ACCESSKEY(a.session, 0x0101, 0, &key_a), 0u);
    ASSERT_EQ(GET_ACCESSKEY(b.session, 0x0101, 1, &key_b), 0u);
    uint8_t value[126] = {0x12, 0x34};
    ASSERT_EQ(FIP_WRITE_VAR(a.session, key_a, value), 0u);
    uint8_t data[FIP_VAR_BUFFER_SIZE] = {};
    uint8_t prompt = 0, refreshed = 0;
    EXPECT_TRUE(eventually([&] {
        return FIP_READ_VAR(b.session, key_b, data, &prompt, &refreshed) == 0 && data[2] == 0x12 &&
               data[3] == 0x34 && refreshed == 1;
    }));
    EXPECT_EQ(data[0], 0x40);  // PDU type
    EXPECT_EQ(data[1], 2);     // the value's length, its status byte taken off
    EXPECT_EQ(data[FIP_VAR_STATUS_OFFSET], 0x05);
    EXPECT_EQ(prompt, 1);

    FIP_MSG out = message("hello B");
    uint8_t status = 0xFF;
    ASSERT_EQ(FIP_WRITE_MSG(a.session, 0, &out, &status), 0u);
    FIP_MSG in = {};
    EXPECT_TRUE(eventually([&] { return FIP_READ_MSG(b.session, &in) == 0; }));
    EXPECT_EQ(in.length, 7);  // data bytes, host order
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in.data), 7), "hello B");
    EXPECT_EQ(in.destination_identifier[1], 0x02);
    EXPECT_EQ(in.source_identifier[1], 0x01);
    const uint16_t report = sendReport(a.session);
    EXPECT_EQ(report & 0x5000, 0x1000) << std::hex << report;  // delivered, acknowledged
}

class SimulatedBus : public SimBoardsTest {
protected:
    // Two in-process boards A and B on the bus `bus`, opened as a and b.
    void openPair(const std::string& bus, Station& a, Station& b)
    {
        boards("sim serial=" + bus + "A speed=1 bus=" + bus + "\nsim serial=" + bus + "B speed=1 bus=" + bus + "\n");
        a.open(PCI_PCIE_TYPE, 0);
        b.open(PCI_PCIE_TYPE, 1);
    }
    // The pair loaded with the two station files on a bus that the test
    // drives itself (its thread stopped), A's arbiter started on its first
    // macrocycle.
    void openDrivenPair(const std::string& name, Station& a, Station& b, std::shared_ptr<simfip::Bus>& bus)
    {
        openPair(name, a, b);
        a.load(dataPath(kStationA));
        b.load(dataPath(kStationB));
        bus = hwx::simulatedBus(name);
        ASSERT_TRUE(bus);
        bus->stop();
        uint16_t m1 = 0, m2 = 0;
        GET_MACROCYCLE_ADDRESS(a.session, &m1, &m2);
        ASSERT_EQ(FIP_START_BA(a.session, m1), 0u);
    }
};

TEST_F(SimulatedBus, ValueAndAcknowledgedMessageInProcess)
{
    Station a, b;
    openPair("pair", a, b);
    exchange(a, b);
}

TEST_F(SimulatedBus, LostAcknowledgementAndSilentStationAreReportedAsNotDelivered)
{
    Station a, b;
    openPair("faults", a, b);
    exchange(a, b);

    simfip::Faults lost;
    lost.lose_acknowledgements = true;
    hwx::simulatedController("faultsA")->setFaults(lost);
    FIP_MSG out = message("again");
    uint8_t status = 0;
    ASSERT_EQ(FIP_WRITE_MSG(a.session, 0, &out, &status), 0u);
    EXPECT_EQ(sendReport(a.session) & 0x4000, 0x4000);
    FIP_MSG in = {};
    EXPECT_TRUE(eventually([&] { return FIP_READ_MSG(b.session, &in) == 0; }));  // B still got it

    hwx::simulatedController("faultsA")->setFaults(simfip::Faults());
    simfip::Faults silent;
    silent.silent = true;
    hwx::simulatedController("faultsB")->setFaults(silent);
    ASSERT_EQ(FIP_WRITE_MSG(a.session, 0, &out, &status), 0u);
    EXPECT_EQ(sendReport(a.session) & 0x4000, 0x4000);
    EXPECT_EQ(FIP_READ_MSG(b.session, &in), 0x6000000Bu);  // nothing came
}

TEST_F(SimulatedBus, BusTimeAdvancesByFrameTimesAndEndsOfCycleInterruptTheStations)
{
    Station a, b;
    std::shared_ptr<simfip::Bus> bus;
    ASSERT_NO_FATAL_FAILURE(openDrivenPair("time", a, b, bus));
    const double t0 = bus->now();
    // SEND_ID_DAT(0x0101): ID_DAT of 3 bytes (74 bits at 1 us), turnaround
    // 45 x 0.625 + 1.25 = 29.375 us, RP_DAT of 1 + 2 + 3 bytes (98 bits),
    // turnaround again: 74 + 29.375 + 98 + 29.375 = 230.75 us.
    ASSERT_TRUE(bus->step());
    EXPECT_NEAR((bus->now() - t0) * 1e6, 230.75, 1e-6);
    ASSERT_TRUE(bus->step());  // SEND_ID_DAT(0x0102)
    ASSERT_TRUE(bus->step());  // SEND_MSG window, nothing queued
    ASSERT_TRUE(bus->step());  // WAIT_TIME(160): to 160 x 62.5 us = 10 ms after the cycle start
    EXPECT_NEAR((bus->now() - t0) * 1e6, 10000.0, 1e-6);
    uint8_t event = 0, eoc = 0;
    EXPECT_EQ(_HWX_IRQ_WAIT_FOR(PCI_PCIE_TYPE, b.handle, &event, &eoc), 0u);
    EXPECT_EQ(eoc, 1);
}

// Every station hears each frame of the bus on both channels without error:
// a variable exchange is two frames (ID_DAT, RP_DAT); an empty message
// window and a wait send none.
TEST_F(SimulatedBus, MediumCountersCountTheFramesEachStationHears)
{
    Station a, b;
    std::shared_ptr<simfip::Bus> bus;
    ASSERT_NO_FATAL_FAILURE(openDrivenPair("medium", a, b, bus));
    const auto heard = [](const Station& s) {
        FIP_MEDIUM m = {};
        EXPECT_EQ(FIP_GET_MEDIUM(s.session, &m), 0u);
        EXPECT_EQ(m.No_Error_Channel1, m.No_Error_Channel2);
        EXPECT_EQ(m.Error_Channel1, 0);
        return int(m.No_Error_Channel1);
    };
    EXPECT_EQ(heard(a), 0);
    EXPECT_EQ(heard(b), 0);
    const struct {
        const char* instruction;
        int frames;
    } program[] = {{"SEND_ID_DAT(0x0101)", 2}, {"SEND_ID_DAT(0x0102)", 4}, {"SEND_MSG window", 4}, {"WAIT_TIME", 4}};
    for (const auto& step : program) {
        ASSERT_TRUE(bus->step()) << step.instruction;
        EXPECT_EQ(heard(a), step.frames) << step.instruction;
        EXPECT_EQ(heard(b), step.frames) << step.instruction;
    }
}

TEST_F(SimulatedBus, ValueAndAcknowledgedMessageThroughSimboardInAnotherProcess)
{
    SimboardProcess simboard;
    ASSERT_TRUE(simboard.start());
    boards("tcp address=127.0.0.1 port=" + std::to_string(simboard.ports[0]) + "\ntcp address=127.0.0.1 port=" +
           std::to_string(simboard.ports[1]) + "\n");
    FIP_DEVICECONF conf = {};
    ASSERT_EQ(HWX_GET_DEVICECONF(USB_TYPE, 0, &conf), 0u);
    EXPECT_EQ(+conf.fip_speed, 1u);
    EXPECT_EQ(+conf.product_number, 0x51440001u);
    Station a, b;
    a.open(USB_TYPE, 0);
    b.open(USB_TYPE, 1);
    exchange(a, b);
    // The controller's ends of cycle come over the link as card events. The
    // message's event may come in a batch of its own first, so a wait may
    // report the event alone; an end of cycle comes within a few waits.
    uint8_t event = 0, eoc = 0;
    for (int wait = 0; wait < 100 && eoc == 0; ++wait)
        ASSERT_EQ(_HWX_IRQ_WAIT_FOR(USB_TYPE, b.handle, &event, &eoc), 0u);
    EXPECT_EQ(eoc, 1);
}

} // namespace

namespace {

// The arbiter's program driven step by step: a suspension reported by its
// event and left on the continue command, an aperiodic request served in its
// window, and a change of macrocycle taking effect at the end of the cycle.
TEST(SimulatedArbiter, SuspendContinueAperiodicRequestAndChangeOfMacrocycle)
{
    SimBoardSession a("step-A", 1, "steps"), b("step-B", 1, "steps");
    std::shared_ptr<simfip::Bus> bus = hwx::simulatedBus("steps");
    ASSERT_TRUE(bus);
    bus->stop();  // the test drives the bus itself
    fake::Station sa;
    sa.arbiter = true;
    sa.variables = {fake::Var{0x0101}};
    sa.variables[0].messages_service = VAR_APERIODIC_REQUEST_ENABLED;
    sa.macrocycle1 = {"SUSPEND(7,960)", "SEND_APER(80)", "NEXT_MACRO()"};
    sa.macrocycle2 = {"SEND_ID_DAT(0x0101)", "NEXT_MACRO()"};
    fake::Station sb;
    sb.variables = {fake::Var{0x0101}};
    sb.variables[0].type = VAR_TYPE_CONSUMED;
    const FIP_DEVICECONF da = a.device(), db = b.device();
    testing::internal::CaptureStdout();
    ASSERT_EQ(LOAD_CONF(a.session(), &da, sa.build()), 0u);
    ASSERT_EQ(LOAD_CONF(b.session(), &db, sb.build()), 0u);
    testing::internal::GetCapturedStdout();
    uint16_t m1 = 0, m2 = 0;
    ASSERT_EQ(GET_MACROCYCLE_ADDRESS(a.session(), &m1, &m2), 0u);
    ASSERT_EQ(FIP_START_BA(a.session(), m1), 0u);

    // SUSPEND(7, 960): event 0x0507 with the address of the next instruction.
    ASSERT_TRUE(bus->step());
    uint16_t code = 0, parameter = 0;
    ASSERT_EQ(FIP_READ_EVT(a.session(), &code, &parameter), 0u);
    EXPECT_EQ(code, 0x0507);
    EXPECT_EQ(parameter, m1 + 3);
    const double suspended = bus->now();
    ASSERT_TRUE(bus->step());  // still suspended: 1 ms of bus time passes
    EXPECT_NEAR(bus->now() - suspended, 1e-3, 1e-9);

    // The request is queued, the program goes on where the event said.
    ASSERT_EQ(FIP_SEND_APER(a.session(), 11, 1), 0u);
    ASSERT_EQ(FIP_CONTINUE_BA(a.session(), parameter), 0u);
    ASSERT_TRUE(bus->step());  // leaves the suspension
    ASSERT_TRUE(bus->step());  // SEND_APER window: the variable is exchanged
    ASSERT_EQ(FIP_READ_EVT(a.session(), &code, &parameter), 0u);
    EXPECT_EQ(code, 0x0130);  // urgent aperiodic request served
    EXPECT_EQ(b.controller().stats().frames_ok, 2u);

    // Macrocycle 2 from the end of this cycle on.
    ASSERT_EQ(FIP_CHANGE_MACROCYCLE(a.session(), m2), 0u);
    ASSERT_TRUE(bus->step());  // end of macrocycle 1
    ASSERT_TRUE(bus->step());  // SEND_ID_DAT(0x0101) of macrocycle 2
    EXPECT_EQ(b.controller().stats().frames_ok, 4u);
    FIP_MEDIUM medium = {};
    ASSERT_EQ(FIP_GET_MEDIUM(a.session(), &medium), 0u);
    EXPECT_EQ(+medium.BA_Current_Macrocyle, m2);
    EXPECT_EQ(+medium.BA_Status, 0x8023);  // SENDING ID_DAT
}

} // namespace

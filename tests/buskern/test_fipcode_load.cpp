// The eight-step configuration load, its unload, the memory clear, the
// microcode load and the lookups, on a simulated board whose controller
// fails on demand.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FipCodeAccess.h"
#include "FipCodeInstall.h"
#include "FipCodeMicrocode.h"
#include "SimBoardSession.h"
#include "Station.h"

namespace {

// The header text comes first, then one pair per step: a step number text and an action text. Step
// k's pair therefore sits at indices 2k-1 and 2k, which gives 17 entries in all.
const char* const kStepTexts[] = {
    "LOAD CONFIGURATION",
    "step 1 / 8 ", "-> FIP_DEVICECONF STORAGE",
    "step 2 / 8 ", "-> HWX_FULLFIP_RESET",
    "step 3 / 8 ", "-> FULLFIP CLEAN MEMORY",
    "step 4 / 8 ", "-> LOAD_FIPCODE",
    "step 5 / 8 ", "-> FIP_USERCONF STORAGE",
    "step 6 / 8 ", "-> FIPCODE_CONF STORAGE",
    "step 7 / 8 ", "-> INSTALL_FIPCODE_CONF",
    "step 8 / 8 ", "-> HWX_FULLFIP_RESET",
};

// The trace lines of the load itself (the install's lines are indented).
std::vector<std::string> stepLines(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    // rfind with position 0 only matches at the start of the line, so the install's lines, which
    // start with spaces before "-> ", are left out.
    while (std::getline(in, line))
        if (line.rfind("LOAD", 0) == 0 || line.rfind("step", 0) == 0 || line.rfind("-> ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// The texts of the first `steps` steps.
std::vector<std::string> firstSteps(int steps)
{
    // The header plus two entries per step, so firstSteps(5) copies indices 0 to 10, which is 11
    // entries.
    return std::vector<std::string>(kStepTexts, kStepTexts + 1 + 2 * steps);
}

// A load refused at step 5 goes on at step 8.
std::vector<std::string> stepsToFiveThenEight()
{
    std::vector<std::string> lines = firstSteps(5);
    // Indices 15 and 16 are step 8's pair. Appending them after step 5's pair gives 13 lines, with
    // steps 6 and 7 absent.
    lines.insert(lines.end(), kStepTexts + 15, kStepTexts + 17);
    return lines;
}

// Two variables, 0x0101 with the default type and 0x0102 marked consumed. The lookup test depends
// on this split: 0x0101 is refused with direction 1, while 0x0102 is accepted with it.
fake::Station smallStation()
{
    fake::Station s;
    s.variables = {fake::Var{0x0101}, fake::Var{0x0102}};
    s.variables[1].type = VAR_TYPE_CONSUMED;
    return s;
}

// Adds the arbiter flag and two macrocycles of two instructions each. The macrocycle address test
// derives its expected offsets from these lengths.
fake::Station arbiterStation()
{
    fake::Station s = smallStation();
    s.arbiter = true;
    s.macrocycle1 = {"SEND_ID_DAT(0x0101)", "NEXT_MACRO()"};
    s.macrocycle2 = {"SEND_ID_DAT(0x0102)", "NEXT_MACRO()"};
    return s;
}

// The stand-in microcode's first page for 1 Mbit/s: at word 0x0400, page 16.
constexpr uint32_t kMicrocodePage = 16;

bool microcodePresent(const simfip::Controller& c)
{
    const simfip::Page p = c.page(kMicrocodePage);
    // Compares the first 11 bytes of that page with the expected leading text. After an unload has
    // cleared the page, the comparison fails.
    return std::string(p.begin(), p.begin() + 11) == "QDXFIPCODE1";
}

TEST(ConfigurationLoad, AllEightStepsInOrderAndTheBoardHoldsMicrocodeAndTables)
{
    SimBoardSession board("load-ok");
    const FIP_DEVICECONF device = board.device();
    testing::internal::CaptureStdout();
    // The load's trace goes to stdout, so it is captured. The ASSERT below then prints it when the
    // load fails.
    const QDX_ERROR_CODE rc = LOAD_CONF(board.session(), &device, arbiterStation().build());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0u) << out;
    EXPECT_EQ(stepLines(out), firstSteps(8));
    EXPECT_NE(out.find("    -> INSTALL_BA"), std::string::npos);
    EXPECT_EQ(board.controller().resets(), 1);  // reset before the load only
    EXPECT_TRUE(microcodePresent(board.controller()));
    // Network configuration page: FIP_Base_0 of 8 identifiers (2 variables + 6) is 0x3018.
    EXPECT_EQ(board.controller().word(0x2000), 0x3018);
    EXPECT_NE(getFipUserConf(board.session()), nullptr);
    EXPECT_NE(getNetworkConf(board.session()), nullptr);
}

// One row per failure path. code is the expected return value, steps_printed is how many step
// pairs reach the trace, and resets is the total count of controller resets, the load's own reset
// included.
struct FailureCase {
    const char* name;
    simfip::Faults faults;
    bool with_station;
    QDX_ERROR_CODE code;
    int steps_printed;
    bool unloaded;   // step 8 reset and cleared the board
    int resets;
};

// Starts from a default Faults and lets a captureless lambda, which converts to the function
// pointer, set only the fields a row needs.
simfip::Faults faults(void (*set)(simfip::Faults&))
{
    simfip::Faults f;
    set(f);
    return f;
}

// The skip of one on pages 17 and 128 lets the memory clear's earlier write of that page through,
// so the refusal lands in step 4 or step 7. Without a station, the load prints steps 1 to 5, then
// runs step 8's reset, giving resets 2.
const FailureCase kFailures[] = {
    {"reset fails", faults([](simfip::Faults& f) { f.fail_reset = true; }), true, 0x3000000C, 2, false, 1},
    {"memory clear: page 5 refused",
     faults([](simfip::Faults& f) { f.fail_page_write = 5; }), true, 0x60000001, 3, false, 1},
    {"memory clear: every page write refused with 0x85",
     faults([](simfip::Faults& f) { f.refuse_command = 0x3C; }), true, 0x60000005, 3, false, 1},
    {"microcode: write of its second page refused",
     faults([](simfip::Faults& f) { f.fail_page_write = 17; f.fail_page_write_skip = 1; }), true, 0x60000001, 4,
     false, 1},
    {"microcode: corrupted read-back",
     faults([](simfip::Faults& f) { f.corrupt_read_page = 18; }), true, 0x30002008, 4, false, 1},
    {"microcode: short read-back reply",
     faults([](simfip::Faults& f) { f.short_reply_command = 0x3D; }), true, 0x3000000D, 4, false, 1},
    {"no station configuration", simfip::Faults(), false, 0x30003000, 5, true, 2},
    // Install: the network configuration page is refused; that write resets
    // the controller, and so does the unload.
    {"install: network configuration page refused",
     faults([](simfip::Faults& f) { f.fail_page_write = 128; f.fail_page_write_skip = 1; }), true, 0x30002004, 8,
     true, 3},
};

TEST(ConfigurationLoad, EachFailurePathStopsWhereItShouldAndFreesTheConfiguration)
{
    int n = 0;
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        // Each case gets its own session name, built from a running counter.
        SimBoardSession board("load-fail-" + std::to_string(n++));
        // A page the memory clear would reach after page 5, marked beforehand.
        uint8_t marker[130] = {6, 0, 0xAB};
        // Written before the faults are set, so this write is never refused.
        board.controller().ioctl(0x3C, marker, sizeof marker, marker, 1);
        board.controller().setFaults(c.faults);
        const FIP_DEVICECONF device = board.device();
        testing::internal::CaptureStdout();
        const QDX_ERROR_CODE rc =
            LOAD_CONF(board.session(), &device, c.with_station ? smallStation().build() : nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, c.code);
        // Without a station the trace is always steps 1 to 5 followed by step 8, whatever
        // steps_printed holds.
        EXPECT_EQ(stepLines(out), c.with_station ? firstSteps(c.steps_printed) : stepsToFiveThenEight()) << out;
        EXPECT_EQ(board.controller().resets(), c.resets);
        // Nothing of the configuration stays with the session after a failure.
        EXPECT_EQ(getFipUserConf(board.session()), nullptr);
        EXPECT_EQ(getNetworkConf(board.session()), nullptr);
        // The faults are dropped before pages are read back, so that corrupt or short read faults
        // don't distort the checks.
        board.controller().setFaults(simfip::Faults());
        if (c.unloaded) {
            EXPECT_EQ(board.controller().page(6)[0], 0);  // cleared again by the unload
        }
        // Only in the page 5 row does page 6 still hold the marker, because the clear stopped
        // before reaching it.
        if (c.faults.fail_page_write == 5) {
            EXPECT_EQ(board.controller().page(6)[0], 0xAB);  // the clear stopped at page 5
        }
    }
}

TEST(ConfigurationLoad, UnloadResetsClearsAndDropsTheConfiguration)
{
    SimBoardSession board("unload");
    const FIP_DEVICECONF device = board.device();
    testing::internal::CaptureStdout();
    ASSERT_EQ(LOAD_CONF(board.session(), &device, smallStation().build()), 0u);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(microcodePresent(board.controller()));
    EXPECT_EQ(UNLOAD_CONF(board.session()), 0u);
    // One reset from the load and one from the unload.
    EXPECT_EQ(board.controller().resets(), 2);
    EXPECT_FALSE(microcodePresent(board.controller()));
    EXPECT_EQ(getFipUserConf(board.session()), nullptr);
    EXPECT_EQ(getVariableDescriptorTable(board.session()), nullptr);

    // A failing reset stops the unload before anything is freed.
    testing::internal::CaptureStdout();
    // A fresh load, so that the failing unload below has a configuration to keep.
    ASSERT_EQ(LOAD_CONF(board.session(), &device, smallStation().build()), 0u);
    testing::internal::GetCapturedStdout();
    simfip::Faults f;
    f.fail_reset = true;
    board.controller().setFaults(f);
    // The same code that a failing reset gives during the load.
    EXPECT_EQ(UNLOAD_CONF(board.session()), 0x3000000Cu);
    EXPECT_NE(getFipUserConf(board.session()), nullptr);
    EXPECT_TRUE(microcodePresent(board.controller()));
}

TEST(ConfigurationLoad, ALoadedSessionLoadedAgainTakesTheNewConfiguration)
{
    SimBoardSession board("reload");
    const FIP_DEVICECONF device = board.device();
    testing::internal::CaptureStdout();
    ASSERT_EQ(LOAD_CONF(board.session(), &device, smallStation().build()), 0u);
    fake::Station bigger = smallStation();
    bigger.variables.push_back(fake::Var{0x0103});
    ASSERT_EQ(LOAD_CONF(board.session(), &device, bigger.build()), 0u);
    testing::internal::GetCapturedStdout();
    // The second load replaced the first: three variables, not two.
    EXPECT_EQ(getNbVariables(board.session()), 3);
}

TEST(MemoryClear, AllPagesBelow2048AndNoneAbove)
{
    SimBoardSession board("raz");
    uint8_t page[130] = {};
    // Page numbers are written little-endian into bytes 0 and 1. Page 2048 lies just past the
    // cleared range of 0 to 2047.
    for (uint16_t p : {0, 2047, 2048}) {
        page[0] = static_cast<uint8_t>(p);
        page[1] = static_cast<uint8_t>(p >> 8);
        page[2] = 0x5A;
        board.controller().ioctl(0x3C, page, sizeof page, page, 1);
    }
    // Clearing must succeed here for the 0x5A written to pages 0 and 2047 to read back as zero.
    EXPECT_EQ(FULLFIP_RAZ_MEMORY(board.session()), 0u);
    EXPECT_EQ(board.controller().page(0)[0], 0);
    EXPECT_EQ(board.controller().page(2047)[0], 0);
    EXPECT_EQ(board.controller().page(2048)[0], 0x5A);
}

TEST(MemoryClear, ASessionWithoutBoardIsRefused)
{
    buskern_device_handle session = createBusKernSession();
    // The device configuration exists, but with handle -1, so the clear has no board to reach.
    getFipDeviceConf(session);
    setDeviceHandle(session, -1);
    EXPECT_EQ(FULLFIP_RAZ_MEMORY(session), 0x30004009u);
    clearBusKernSession(session);
}

TEST(Lookups, KeysIdentifiersAndDirections)
{
    SimBoardSession board("lookups");
    uint16_t key = 99, id = 0;
    uint8_t direction = 9;
    // Before any load there are no tables, and on failure the key is written as 0.
    EXPECT_EQ(GET_ACCESSKEY(board.session(), 0x0101, 0, &key), 0x30005005u);  // nothing loaded
    EXPECT_EQ(key, 0);
    const FIP_DEVICECONF device = board.device();
    testing::internal::CaptureStdout();
    ASSERT_EQ(LOAD_CONF(board.session(), &device, smallStation().build()), 0u);
    testing::internal::GetCapturedStdout();
    // User variables take keys from 11 in identifier order.
    EXPECT_EQ(GET_ACCESSKEY(board.session(), 0x0101, 0, &key), 0u);
    EXPECT_EQ(key, 11);
    EXPECT_EQ(GET_ACCESSKEY(board.session(), 0x0102, 1, &key), 0u);
    EXPECT_EQ(key, 12);
    // Variable 0x0101 has the default type, so asking for direction 1 fails and zeroes the key.
    // 0x0102, which is consumed, gives direction 1.
    EXPECT_EQ(GET_ACCESSKEY(board.session(), 0x0101, 1, &key), 0x30005006u);  // produced only
    EXPECT_EQ(key, 0);
    EXPECT_EQ(GET_ID(board.session(), 12, &id, &direction), 0u);
    EXPECT_EQ(id, 0x0102);
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(GET_ID(board.session(), 11, &id, &direction), 0u);
    EXPECT_EQ(direction, 0);
    id = 7;
    // Key 40 matches no variable. Unlike the key, the identifier is left as it was (7).
    EXPECT_EQ(GET_ID(board.session(), 40, &id, &direction), 0x30005009u);
    EXPECT_EQ(id, 7);
}

TEST(Lookups, MacrocycleAddressesAreOffsetsInTheArbitratorZone)
{
    SimBoardSession board("macro");
    uint16_t m1 = 9, m2 = 9;
    // Without a load, both addresses come back as 0 with success.
    EXPECT_EQ(GET_MACROCYCLE_ADDRESS(board.session(), &m1, &m2), 0u);  // before a load
    EXPECT_EQ(m1, 0);
    EXPECT_EQ(m2, 0);
    const FIP_DEVICECONF device = board.device();
    testing::internal::CaptureStdout();
    ASSERT_EQ(LOAD_CONF(board.session(), &device, arbiterStation().build()), 0u);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(GET_MACROCYCLE_ADDRESS(board.session(), &m1, &m2), 0u);
    // Programs start 1024 words into the zone; program 1 (5 words) and its
    // table (2 words) take one page each.
    EXPECT_EQ(m1, 0x400);
    // A page is 128 bytes, or 64 words (0x40). 0x400 plus one page for program 1 plus one page for
    // its table gives 0x480.
    EXPECT_EQ(m2, 0x480);
}

// A table of two records: pages at word addresses 0x1234 (page 0x48) and 0x0800.
std::vector<uint8_t> twoRecordTable()
{
    // A little-endian record count, then per record a 2-byte word address and 128 bytes of the
    // address's low byte XOR i. 2 + 2 × 130 = 262 bytes.
    std::vector<uint8_t> t = {2, 0};
    for (uint16_t address : {0x1234, 0x0800}) {
        t.push_back(static_cast<uint8_t>(address));
        t.push_back(static_cast<uint8_t>(address >> 8));
        for (int i = 0; i < 128; ++i)
            t.push_back(static_cast<uint8_t>(i ^ address));
    }
    return t;
}

TEST(Microcode, RecordsGoToTheirPagesAndAreCheckedOneByOne)
{
    SimBoardSession board("microcode");
    const std::vector<uint8_t> table = twoRecordTable();
    uint16_t failed = 9;
    ASSERT_EQ(fipcode::loadMicrocodeTable(board.session(), {table.data(), table.size()}, &failed), 0u);
    // Word 0x1234 divided by 64 gives page 0x48, and byte 5 holds 5 XOR 0x34. Word 0x0800 gives
    // page 0x20, and since its low byte is 0, byte 5 holds 5.
    EXPECT_EQ(board.controller().page(0x48)[5], 5 ^ 0x34);
    EXPECT_EQ(board.controller().page(0x20)[5], 5);

    const uint8_t empty[2] = {0, 0};
    // A count of zero writes nothing and still succeeds.
    EXPECT_EQ(fipcode::loadMicrocodeTable(board.session(), {empty, sizeof empty}, &failed), 0u);
    // A table shorter than its records is refused before any write.
    EXPECT_EQ(fipcode::loadMicrocodeTable(board.session(), {table.data(), table.size() - 1}, &failed),
              0x30002008u);

    simfip::Faults f;
    f.corrupt_read_page = 0x20;
    board.controller().setFaults(f);
    // Page 0x20 holds the second record, so failed reports 1, the zero-based record index.
    EXPECT_EQ(fipcode::loadMicrocodeTable(board.session(), {table.data(), table.size()}, &failed), 0x30002008u);
    EXPECT_EQ(failed, 1);
}

TEST(Microcode, SpeedChoosesTheTable)
{
    // Codes 1, 2 and 7 all give the same table, while 0 and 3 each select a different one.
    EXPECT_EQ(fipcode::microcodeForSpeed(0).bytes, fipcod6_3_txt);
    EXPECT_EQ(fipcode::microcodeForSpeed(1).bytes, fipcod6_1_txt);
    EXPECT_EQ(fipcode::microcodeForSpeed(2).bytes, fipcod6_1_txt);
    EXPECT_EQ(fipcode::microcodeForSpeed(3).bytes, fipcod6_5_txt);
    EXPECT_EQ(fipcode::microcodeForSpeed(7).bytes, fipcod6_1_txt);
}

} // namespace

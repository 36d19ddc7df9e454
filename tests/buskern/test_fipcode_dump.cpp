// Dumps of a loaded configuration: the whole printed text of a small station
// against a stored copy, with the lines that matter worked out by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "FipCodeAccess.h"
#include "SimBoardSession.h"
#include "Station.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One produced variable 0x0101 of 2 bytes, no messages, no arbiter, 1 Mbit/s.
fake::Station dumpStation()
{
    fake::Station s;
    s.variables = {fake::Var{0x0101}};
    return s;
}

std::string dumpOf(const SimBoardSession& board, void (*dump)(buskern_device_handle))
{
    testing::internal::CaptureStdout();
    dump(board.session());
    return testing::internal::GetCapturedStdout();
}

TEST(Dumps, APageIsFourLinesOfSixteenWordsLedByTheirAddresses)
{
    SimBoardSession board("dump-page");
    uint8_t page[130] = {128, 0, 0x20, 0x18};
    board.controller().ioctl(0x3C, page, sizeof page, page, 1);
    testing::internal::CaptureStdout();
    test_read_page_by_phy(board.session(), 128);
    const std::string out = testing::internal::GetCapturedStdout();
    // Words are read as they lie, low byte first: the bytes 0x20 0x18 print as 1820h.
    const std::string zeros15 = [] {
        std::string z;
        for (int i = 0; i < 15; ++i)
            z += "0000h ";
        return z;
    }();
    const std::string expected = "\n Adr(00002000h) 1820h " + zeros15 + "\n Adr(00002010h) " + zeros15 + "0000h " +
                                 "\n Adr(00002020h) " + zeros15 + "0000h " + "\n Adr(00002030h) " + zeros15 +
                                 "0000h \n";
    EXPECT_EQ(out, expected);
}

TEST(Dumps, AFailedPageReadPrintsNothing)
{
    SimBoardSession board("dump-fail");
    simfip::Faults f;
    f.refuse_command = 0x3D;
    board.controller().setFaults(f);
    testing::internal::CaptureStdout();
    test_read_page_by_phy(board.session(), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Dumps, TheMemoryMapOfASmallStationMatchesTheStoredText)
{
    SimBoardSession board("dump-map");
    const FIP_DEVICECONF device = board.device();
    testing::internal::CaptureStdout();
    ASSERT_EQ(LOAD_CONF(board.session(), &device, dumpStation().build()), 0u);
    testing::internal::GetCapturedStdout();
    const std::string out = dumpOf(board, test_read_fipcode_conf_fullfip_memory);

    // Worked by hand for 7 identifiers (6 built-in + 1): 8 frame descriptors,
    // FIP_Base_0 0x2018, FIP_Base_1 25; 12 variable descriptors (192 words,
    // 3 pages) from word 0x6400; reception FIFO at offset 0xC0, emission FIFOs
    // at 0x140 to 0x540; variable zone end 0x6400 + 0xC0 + 1280 = 0x69C0, user
    // data at 0x6C00 (page 0x1B0), emission page 0x1B1, reception page 0x1B2.
    const char* const hand[] = {
        "\n//** MSG_TAB_SEGMENT - MSG_TAB_SEGMENT: 0x00000100 <=> mem_page: 4\n",
        "\n//** FIP_NETWORK_CONF - FIP_CONF_RESEAU: 0x00002000 <=> mem_page: 128\n",
        "\n Adr(00002000h) 1820h 1900h ",
        "\n//** FDT Zone - <FDT_Begin_Ptr> x 400h: 0x00006000 <=> mem_page: 384\n",
        "1 page ecriture: 384 \n2 page ecriture: 385 \n3 page ecriture: 386 \n4 page ecriture: 387 \n",
        "\n//** FIP_CONFIG_VAR Zone - <FIP_Base_1> x 400h: 0x00006400 <=> mem_page: 400\n",
        "//** FIP_CONFIG_VAR Zone - MSG_Adr_FIFO_Rec start address: 0x64c0\n",
        "//** FIP_CONFIG_VAR Zone - MSG_Adr_FIFO_Emi_0 start address: 0x6540\n",
        "//** FIP_CONFIG_VAR Zone - MSG_Adr_FIFO_Emi_8 start address: 0x6940\n",
        "\n//** FIP_DATA_USER Zone - <FIP_Page_Lib_User> x 40h: 0x00006c00 <=> mem_page: 432\n",
        "\n//** FIP_DATA_USER Zone - <FIP_Page_Lib_Rec> x 40h: 0x00006c80 <=> mem_page: 434\n",
        "\n//** FIP_DATA_USER Zone - <FIP_Page_Lib_Emi> x 40h: 0x00006c40 <=> mem_page: 433\n",
    };
    for (const char* line : hand)
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // Frame descriptor table: 8 entries of 16 words = 2 pages from page 384;
    // its first identifier is 0x0000, the second 0x0101 (printed low byte first).
    EXPECT_NE(out.find("\n Adr(00006000h) 0000h "), std::string::npos);
    EXPECT_NE(out.find("\n Adr(00006010h) 0101h "), std::string::npos);
    EXPECT_NE(out.find("\n Adr(00006070h) "), std::string::npos);
    EXPECT_EQ(out.find("\n Adr(00006080h) "), std::string::npos);

    const std::string golden = std::string(QUENDRIX_TEST_DATA_DIR) + "/buskern/data/fipcode_memory_dump.txt";
    if (getenv("QUENDRIX_WRITE_GOLDEN") != nullptr)
        std::ofstream(golden, std::ios::binary) << out;
    EXPECT_EQ(out, readFile(golden));
}

TEST(Dumps, NothingLoadedPrintsTheFixedZonesOnly)
{
    SimBoardSession board("dump-empty");
    const std::string out = dumpOf(board, test_read_fipcode_conf_fullfip_memory);
    EXPECT_NE(out.find("FIP_CONF_RESEAU"), std::string::npos);
    EXPECT_EQ(out.find("FDT Zone"), std::string::npos);
}

struct TimesCase {
    uint8_t speed, frame_type, t_slot, silence, turn_around;
    const char* lines;
};

const TimesCase kTimes[] = {
    {1, 1, 0, 10, 8,
     "speed            : 1 Mb/s\nframe_type       : WorldFIP\ntslot_time       : 62.5 us\n"
     "silence_time     : silence * ct1 +/- (0.25 * Tbit)                        = 50.000000 (+/- 0.250000)\n"
     "turn_around_time : turn_around * ct2 +  (1.25 * Tbit) (+/- (0.25 * Tbit)) = 6.250000 (+/- 0.250000)\n"},
    {4, 7, 1, 10, 8,
     "speed            : unknown\nframe_type       : unknown\ntslot_time       : unknown\n"
     "silence_time     : silence * ct1 +/- (0.25 * Tbit)                        = 0.000000 (+/- 0.000000)\n"
     "turn_around_time : turn_around * ct2 +  (1.25 * Tbit) (+/- (0.25 * Tbit)) = 0.000000 (+/- 0.000000)\n"},
    // 31.25 kbit/s: 2 x 1024 us; 3 x 128 + 1.25 x 32 = 424 us, 8 us either way.
    {0, 2, 3, 2, 3,
     "speed            : 31.25 kb/s\nframe_type       : SlowFIP\ntslot_time       : 4000 us\n"
     "silence_time     : silence * ct1 +/- (0.25 * Tbit)                        = 2048.000000 (+/- 8.000000)\n"
     "turn_around_time : turn_around * ct2 +  (1.25 * Tbit) (+/- (0.25 * Tbit)) = 424.000000 (+/- 8.000000)\n"},
    // 5 Mbit/s shares the slot column of 2.5 Mbit/s; t_slot 4 is unknown.
    {3, 0, 2, 5, 4,
     "speed            : 5 Mb/s\nframe_type       : FIP\ntslot_time       : 500 us\n"
     "silence_time     : silence * ct1 +/- (0.25 * Tbit)                        = 20.000000 (+/- 0.050000)\n"
     "turn_around_time : turn_around * ct2 +  (1.25 * Tbit) (+/- (0.25 * Tbit)) = 2.250000 (+/- 0.050000)\n"},
};

TEST(Dumps, StationTimesBySpeedFrameTypeAndSlot)
{
    for (const TimesCase& c : kTimes) {
        SCOPED_TRACE(c.lines);
        fake::Station s;
        s.speed = c.speed;
        s.frame_type = c.frame_type;
        s.t_slot = c.t_slot;
        s.silence = c.silence;
        s.turn_around = c.turn_around;
        buskern_device_handle session = fake::makeSession(PCI_PCIE_TYPE, -1, &s);
        testing::internal::CaptureStdout();
        test_fipuserconf_times(session);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines);
        clearBusKernSession(session);
    }
}

} // namespace

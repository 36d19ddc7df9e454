// Controller configuration builder: network configuration and memory layout,
// descriptor tables, messaging, bus arbiter programs, and the install that
// writes them (pages captured by the fake board), with its trace lines.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FipCodeAccess.h"
#include "FipCodeInstall.h"
#include "fipcode/FakeBoard.h"
#include "fipcode/FakeDeviceAccess.h"
#include "fipcode/Station.h"

using fake::FakeBoard;
using fake::Station;
using fake::Var;
using Words = std::vector<uint16_t>;

namespace {

// Lets a unique_ptr hand the session back through clearBusKernSession, so each test releases its
// session even when an ASSERT leaves the test early.
struct SessionDeleter {
    void operator()(BUSKERN_SESSION* s) const { clearBusKernSession(s); }
};
using Session = std::unique_ptr<BUSKERN_SESSION, SessionDeleter>;

// Builds a fake PCI/PCIe session over the given station with device handle 5 and calls
// getFipCodeConf once before returning it. EachFailurePath checks that handle 5 is the one reset
// after a refused page. An access_mode of 0 is the default; 1 gives each descriptor two value
// pages (see ValuePagesByAccessMode).
Session session(const Station& station, uint8_t access_mode = 0)
{
    Session s(fake::makeSession(PCI_PCIE_TYPE, 5, &station, access_mode));
    getFipCodeConf(s.get());
    return s;
}

// Four variables as the layout's worked example has them: no messages.
Station fourVariables()
{
    // Four user variables plus the six built-in identifiers give the 10 identifiers of the worked
    // example. Only `a` opens message channel 0, and only through its emission bit, so
    // fifo_emission_required[0] becomes 1 in WorkedExampleTables.
    Station st;
    Var a{0x0101};  // produced, messages on channel 0
    a.messages_service = VAR_MSG_RECEPTION_ENABLED | VAR_MSG_EMISSION_ENABLED;
    Var b{0x0102};
    // Consumed with refreshment type 1 and length 4: descriptor 12 then carries 0x4007 in word 9
    // and this promptitude period 0x0120 in word 10.
    b.type = VAR_TYPE_CONSUMED;
    b.refreshment_type = 1;
    b.length = 4;
    b.promptitude_type = 1;
    b.promptitude_period = 0x0120;
    Var c{0x0103};  // produced, time-stamped
    c.refreshment_type = 2;
    c.length = 6;
    c.refreshment_period = 0x5000;
    // Channel -1 keeps this produced variable off every message channel; its frame descriptor has
    // 0 in word 1, while `a` on channel 0 has 1.
    c.msg_channel = -1;
    Var d{0x0104};
    d.type = VAR_TYPE_CONSUMED;
    d.refreshment_type = 2;
    d.length = 8;
    st.variables = {a, b, c, d};
    return st;
}

// Extends the worked example with a bus arbiter: subscriber 2 of 31 and priority 1 of 3.
// Macrocycle 1 has 17 program words and macrocycle 2 follows two pages later. One message is
// received on channel 2 for segment 3, which sets word 3 of the segment table, and one is emitted.
Station arbiterStation()
{
    Station st = fourVariables();
    st.arbiter = true;
    st.subscriber = 2;
    st.ba_max_subscriber = 31;
    st.ba_priority = 1;
    st.ba_max_priority = 3;
    st.ba_optimization = 2;
    st.macrocycle1 = {"SEND_ID_DAT(0x0101)", "SEND_ID_DAT(0x0102)", "SEND_ID_DAT(0x0101)", "SEND_APER(5)",
                      "SEND_MSG(3)",         "WAIT_TIME(100)",      "NEXT_MACRO()"};
    // The blanks around TESTP are kept on purpose: the compiler skips leading blanks and ignores
    // text after the closing parenthesis, as InstructionCompiler shows.
    st.macrocycle2 = {"SUSPEND(0x10,5)", "  TESTP(x) ", "WAIT_SYNC(7)", "SEND_ID_MSG(0x0105)", "SEND_ID_DAT(0x0104)"};
    fake::Msg in;  // a message to receive on channel 2
    in.channel = 2;
    in.destination_segment = 3;
    in.source_identifier = 0x0105;
    fake::Msg out;
    out.type = MSG_TYPE_EMITTED;
    out.destination_segment = 9;
    st.messages = {in, out};
    return st;
}

// Copies n words so a table slice can be compared whole with a Words literal and printed in full
// on mismatch.
Words table(const uint16_t* words, size_t n)
{
    return Words(words, words + n);
}

// Descriptor tables are arrays of 16-word entries, so entry 3 is words 48 to 63.
Words entry(const uint16_t* table, size_t index)
{
    return Words(table + 16 * index, table + 16 * index + 16);
}

// --- Layout -----------------------------------------------------------------

TEST(Layout, PagesRequired)
{
    // Pages are 64 words, rounded up: 65 words need 2 pages, 120 need 2 and 0 need none.
    const int32_t words[] = {0, 1, 64, 65, 120, 256, 512};
    const uint16_t pages[] = {0, 1, 1, 2, 2, 4, 8};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
        EXPECT_EQ(NbMemoryPageRequired(words[i]), pages[i]) << words[i];
}

// 4 variables plus 6 built-ins give 10 identifiers. That needs the 16-entry table (id_nbr_par 3),
// whose 16 x 16 = 256 words start at 0x6000. The variable zone starts at the next 1024-word
// boundary, 0x6400 = 25 x 0x400, which is why FIP_Base_1 is 25.
TEST(Layout, WorkedExampleFourVariablesNoArbiter)
{
    Session s = session(fourVariables());
    ASSERT_EQ(CREATE_NETWORK_CONF(s.get()), 0u);
    const FIPCODE_CONF& c = *getFipCodeConf(s.get());
    const uint16_t* nc = c.network_conf;
    EXPECT_EQ(c.id_number, 10);
    EXPECT_EQ(c.id_nbr_par, 3);
    EXPECT_EQ(c.max_id_number, 15);
    EXPECT_EQ(c.fdt_size, 256u);
    EXPECT_EQ(nc[FIP_Base_0], 0x3018);
    EXPECT_EQ(nc[FIP_Base_1], 25);
    EXPECT_EQ(c.fip_config_var_addr, 0x6400u);
    // 15 descriptors of 16 words make 240 words, rounded up to whole 0x100 blocks. The reception
    // FIFO then sits at offset 0x100 and the nine emission FIFOs follow 0x80 apart, from 0x180 to
    // 0x580.
    EXPECT_EQ(c.vdt_size, 240u);
    EXPECT_EQ(c.vdt_size_page_mult, 256u);
    EXPECT_EQ(nc[MSG_Adr_FIFO_Rec], 0x0100);
    EXPECT_EQ(nc[MSG_Adr_FIFO_Emi_0], 0x0180);
    EXPECT_EQ(nc[MSG_Adr_FIFO_Emi_0 + 8], 0x0580);
    // The variable zone ends at 0x6400 + 0x100 + 0x500 = 0x6A00, and user data starts at the next
    // 1024-word boundary, 0x6C00, which is page 0x1B0. The emission and reception pages follow it.
    EXPECT_EQ(c.fip_data_user_addr, 0x6C00u);
    EXPECT_EQ(nc[FIP_Page_Lib_User], 0x01B0);
    EXPECT_EQ(nc[FIP_Page_Lib_Emi], 0x01B1);
    EXPECT_EQ(nc[FIP_Page_Lib_Rec], 0x01B2);
    // Three pages after 0x6C00: 0x6CC0 is split into 0x6CC0 >> 10 = 0x1B and 0x6CC0 & 0x3FF =
    // 0xC0.
    EXPECT_EQ(c.msg_buffer_addr, 0x6CC0u);
    EXPECT_EQ(nc[MSG_Buffer_PF], 0x001B);
    EXPECT_EQ(nc[MSG_Buffer_Pf], 0x00C0);
    EXPECT_EQ(c.fip_config_ba_addr, 0u);
    EXPECT_EQ(c.fip_prog_ba_addr, 0u);
    // Without an arbiter, every arbiter word from index 32 on stays zero.
    EXPECT_EQ(table(nc + 32, 12), Words(12, 0));
    EXPECT_EQ(table(nc + 9, 6), (Words{FRAME_TYPE_WORLDFIP, 4, 1, 0, 0, 0}));
    EXPECT_EQ(nc[MSG_Repeat], 3);
}

// Table entries double with id_nbr_par: par 2 holds 8 entries (128 words) and par 3 holds 16. The
// count of identifiers must stay below the entry count: 7 identifiers fit in 8 entries, but 8
// identifiers need 16. The high nibble of FIP_Base_0 follows par, as in 0x2018 and 0x3018.
TEST(Layout, FrameDescriptorTableSize)
{
    struct Case {
        size_t variables, messages;
        uint16_t par, base0, base1;
        uint32_t fdt;
    } cases[] = {
        {0, 0, 2, 0x2018, 25, 128},       {1, 0, 2, 0x2018, 25, 128},     {2, 0, 3, 0x3018, 25, 256},
        {600, 1441, 10, 0xA018, 56, 32768},
    };
    for (const Case& c : cases) {
        Station st;
        // Identifiers from 0x2000 upward are distinct and clear of the built-in ones, so each
        // variable adds exactly one identifier.
        for (size_t i = 0; i < c.variables; ++i)
            st.variables.push_back(Var{uint16_t(0x2000 + i)});
        for (size_t i = 0; i < c.messages; ++i) {
            // Each message on channel 1 also adds one identifier to these counts.
            fake::Msg m;
            m.channel = 1;
            st.messages.push_back(m);
        }
        Session s = session(st);
        ASSERT_EQ(CREATE_NETWORK_CONF(s.get()), 0u) << c.variables;
        const FIPCODE_CONF& code = *getFipCodeConf(s.get());
        EXPECT_EQ(code.id_nbr_par, c.par) << c.variables;
        EXPECT_EQ(code.network_conf[FIP_Base_0], c.base0) << c.variables;
        EXPECT_EQ(code.network_conf[FIP_Base_1], c.base1) << c.variables;
        EXPECT_EQ(code.fdt_size, c.fdt) << c.variables;
    }
}

// Each refusal returns its own code. Too many identifiers and an unknown frame type come from the
// station's contents, while a session without a station and a null session are refused before any
// of it is read.
TEST(Layout, Refusals)
{
    struct Case {
        const char* name;
        Station station;
        QDX_ERROR_CODE code;
    };
    std::vector<Case> cases;
    // 600 + 1442 + 6 = 2048 identifiers: one more than the largest table can hold.
    Station many;  // 2048 identifiers: one past the table
    for (int i = 0; i < 600; ++i)
        many.variables.push_back(Var{uint16_t(0x2000 + i)});
    for (int i = 0; i < 1442; ++i) {
        fake::Msg m;
        m.channel = 1;
        many.messages.push_back(m);
    }
    cases.push_back({"2048 identifiers", many, 0x3000200A});
    Station frame;
    frame.frame_type = 3;
    cases.push_back({"frame type 3", frame, 0x3000200D});
    for (const Case& c : cases) {
        Session s = session(c.station);
        EXPECT_EQ(CREATE_NETWORK_CONF(s.get()), c.code) << c.name;
    }
    // A session made with no station pointer.
    Session none(fake::makeSession(PCI_PCIE_TYPE, 5));
    EXPECT_EQ(CREATE_NETWORK_CONF(none.get()), 0x30005002u);
    EXPECT_EQ(CREATE_NETWORK_CONF(nullptr), 0x30005001u);
}

// Speed 7 and t_slot 5 lie outside the values the other cases use. They are kept to pin the words
// the builder gives for them.
TEST(Layout, TimingWords)
{
    struct Case {
        uint8_t speed, t_slot, silence, turn_around;
        uint16_t timer_cnt, tslot;
    } cases[] = {
        {0, 0, 0, 0, 0x0003, 200},  {1, 1, 0, 0, 0x4001, 500},   {2, 2, 0, 0, 0x8000, 1000},
        {3, 3, 1, 1, 0xC104, 4000}, {7, 0, 0, 0, 0x0001, 125},   {1, 5, 0x45, 0x41, 0x4505, 500},
    };
    for (const Case& c : cases) {
        Station st;
        st.speed = c.speed;
        st.t_slot = c.t_slot;
        st.silence = c.silence;
        st.turn_around = c.turn_around;
        Session s = session(st);
        ASSERT_EQ(CREATE_NETWORK_CONF(s.get()), 0u);
        EXPECT_EQ(getNetworkConf(s.get())[FIP_Timer_Cnt], c.timer_cnt) << int(c.speed) << "/" << int(c.t_slot);
        EXPECT_EQ(getNetworkConf(s.get())[FIP_TSlot_Value], c.tslot) << int(c.speed) << "/" << int(c.t_slot);
    }
}

// Start and election times are written as the formulas they come from, with 32 = ba_max_subscriber
// + 1. Optimization 0 with 255 subscribers gives (256 x 16 + 260) x 2 = 8712. A subscriber of 40,
// above the maximum 31, gives subscriber number 0 and drops out of the election time.
TEST(Layout, ArbiterWords)
{
    struct Case {
        uint8_t optimization, max_subscriber, priority, max_priority;
        int8_t subscriber;
        uint16_t s, start, election;
    } cases[] = {
        {0, 255, 0, 0, 1, 1, 8712, 520},
        {1, 31, 1, 3, 2, 2, (16 * 32 + 260) * 2, (32 * 2 + 2 + 3) * 2},
        {2, 31, 1, 3, 2, 2, (32 * 4 + 260) * 2, (32 * 2 + 2 + 3) * 2},
        {3, 31, 1, 3, 2, 2, (32 * 4 + 3) * 2, (32 * 2 + 2 + 3) * 2},
        {3, 31, 1, 3, 40, 0, (32 * 4 + 3) * 2, (32 * 2 + 0 + 3) * 2},
    };
    for (const Case& c : cases) {
        Station st;
        st.arbiter = true;
        st.subscriber = c.subscriber;
        st.ba_optimization = c.optimization;
        st.ba_max_subscriber = c.max_subscriber;
        st.ba_priority = c.priority;
        st.ba_max_priority = c.max_priority;
        Session s = session(st);
        ASSERT_EQ(CREATE_NETWORK_CONF(s.get()), 0u);
        const uint16_t* nc = getNetworkConf(s.get());
        EXPECT_EQ(nc[BA_Subscriber_Number], c.s);
        EXPECT_EQ(nc[BA_Start_Time], c.start) << int(c.optimization);
        EXPECT_EQ(nc[BA_Election_Time], c.election) << int(c.optimization);
        // The three arbiter FIFO addresses, 640, 768 and 896, are the same offsets
        // TestpTableAndFifos finds inside the arbiter zone.
        EXPECT_EQ(table(nc + 33, 3), (Words{640, 768, 896}));
        EXPECT_EQ(nc[BA_ADR_MAX], 4);
        // The bus arbitrator zone follows the variable zone; programs 1024 words in.
        const FIPCODE_CONF& code = *getFipCodeConf(s.get());
        EXPECT_EQ(code.fip_config_ba_addr, nc[BA_Base_B] * 1024u);
        EXPECT_EQ(code.fip_prog_ba_addr, code.fip_config_ba_addr + 1024);
    }
}

// --- Descriptor tables ------------------------------------------------------

Session builtTables(const Station& st, uint8_t access_mode = 0)
{
    // Runs the three builder steps in install order. EXPECT rather than ASSERT, because a helper
    // returning a value cannot use ASSERT; a failing step is still reported.
    Session s = session(st, access_mode);
    EXPECT_EQ(CREATE_NETWORK_CONF(s.get()), 0u);
    EXPECT_EQ(CREATE_FRAME_DESCRIPTOR_TABLE(s.get()), 0u);
    EXPECT_EQ(CREATE_VARIABLE_DESCRIPTOR_TABLE(s.get()), 0u);
    return s;
}

TEST(Descriptors, EmptyStation)
{
    Session s = builtTables(Station{});
    const uint16_t* fdt = getFrameDescriptorTable(s.get());
    // The six built-in identifiers, then copies of 0x9003 filling the rest of the 8-entry table.
    const Words ids = {0x0000, 0x1000, 0x1100, 0x1400, 0x9002, 0x9003, 0x9003, 0x9003};
    const Words ptrs = {0, 128, 112, 64, 80, 0, 0, 0};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(fdt[16 * i], ids[i]) << i;
        EXPECT_EQ(fdt[16 * i + 2], ptrs[i]) << i;
    }
    // With no user variables there are still 11 descriptors, numbered 0 to 10; user variables
    // start at descriptor 11.
    EXPECT_EQ(getFipCodeConf(s.get())->var_number, 11);
    const uint16_t* vdt = getVariableDescriptorTable(s.get());
    EXPECT_EQ(entry(vdt, 0), Words(16, 0));
    EXPECT_EQ(entry(vdt, 3), (Words{0x0200, 3, 0, 0x01B5, 0, 0x0004, 0, 0, 0, 0x5007, 0, 0, 0, 0, 0, 0x1400}));
    EXPECT_EQ(entry(vdt, 10), (Words{0x0100, 10, 0, 0x01BC, 0, 0x0070, 0, 0, 0, 0x5004, 0, 0, 0, 0, 0, 0x9003}));
}

TEST(Descriptors, WorkedExampleTables)
{
    Session s = builtTables(fourVariables());
    const FIPCODE_CONF& c = *getFipCodeConf(s.get());
    const uint16_t* fdt = c.frame_descritor_table;
    // Sorted: 0, 0x0101 .. 0x0104, 0x1000, 0x1100, 0x1400, 0x9002, 0x9003, then copies.
    const Words ids = {0, 0x0101, 0x0102, 0x0103, 0x0104, 0x1000, 0x1100, 0x1400, 0x9002, 0x9003};
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(fdt[16 * i], ids[std::min<size_t>(i, 9)]) << i;
    EXPECT_EQ(entry(fdt, 1), (Words{0x0101, 1, 176, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(entry(fdt, 3), (Words{0x0103, 0, 208, 0, 0, 0, 0x3FFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.fifo_emission_required[0], 1);

    const uint16_t* vdt = c.variable_descriptor_table;
    EXPECT_EQ(c.var_number, 15);
    EXPECT_EQ(c.var_data_addr, 0x6D40u);
    EXPECT_EQ(c.receive_msg_data_addr, 0x7100u);
    // The value page of the first user variable's data; user descriptors 11 to 14 take pages p + 8
    // to p + 11, one each in mode 0.
    const uint16_t p = 0x6D40 / 64;
    EXPECT_EQ(entry(vdt, 11), (Words{0x0100, 11, 0, uint16_t(p + 8), 0, 0x0060, 0, 0, 0, 0x4002, 0, 0, 0, 0, 0, 0x0101}));
    EXPECT_EQ(entry(vdt, 12), (Words{0x0A00, 12, 0, uint16_t(p + 9), 0, 0x0004, 0, 0, 0, 0x4007, 0x0120, 0, 0, 0, 0, 0x0102}));
    EXPECT_EQ(entry(vdt, 13), (Words{0x0100, 13, 0, uint16_t(p + 10), 0, 0x004C, 0, 0, 0, 0x400B, 0, 0, 0, 0, 0, 0x0103}));
    // Consumption delay from the frame length (8 + 7 bytes) at 1 Mbit/s: 15 x 8 + 50.
    EXPECT_EQ(entry(vdt, 14), (Words{0x0A00, 14, 0, uint16_t(p + 11), 0, 0x0004, 0, 0, 0, 0x400F, 0, 170, 0, 0, 0, 0x0104}));
    // Time-stamped: the consumers with promptness check (12, 14) and the
    // producer refreshed with its time (13); word 2 of each descriptor.
    EXPECT_EQ(c.network_conf[FIP_First_Var_Time], 16 * 12 + 2);
    EXPECT_EQ(c.network_conf[FIP_Last_Var_Time], 16 * 14 + 2);
}

// The consumption delay of a consumed time variable is the time of its frame
// (the length byte of the PDU/length word, never the whole word) at the
// station's speed. With PDU 0x05 and length 10 the frame is 10 + 7 = 17
// bytes: 17 x 8 + 50 = 186 bit times, at 0.4 us (2.5 Mbit/s) 74.4 -> 74 and
// at 0.2 us (5 Mbit/s) 37.2 -> 37. The whole word 0x0511 would give 0x104A
// and 0x0825.
TEST(Descriptors, ConsumptionDelayFromTheFrameLengthAtEachSpeed)
{
    // At 1 Mbit/s the delay is the bit count itself, 186.
    const struct {
        uint8_t speed;
        uint16_t delay;
    } cases[] = {{FIP_SPEED_2M5, 0x004A}, {FIP_SPEED_5M, 37}, {FIP_SPEED_1M, 186}};
    for (const auto& c : cases) {
        Station st;
        st.speed = c.speed;
        Var v{0x0301};
        v.type = VAR_TYPE_CONSUMED;
        v.refreshment_type = 2;
        v.length = 10;
        v.pdu = 0x05;
        st.variables = {v};
        Session s = builtTables(st);
        const Words words = entry(getVariableDescriptorTable(s.get()), 11);
        EXPECT_EQ(words[9], 0x0511) << int(c.speed);
        EXPECT_EQ(words[11], c.delay) << int(c.speed);
        EXPECT_EQ(words[15], 0x0301) << int(c.speed);
    }
}

// Descriptor 13 is the third user variable. In mode 1 it takes pages pf + 20 and pf + 21, two per
// descriptor. In mode 0 it takes one page, pf + 10, and leaves word 4 at 0.
TEST(Descriptors, ValuePagesByAccessMode)
{
    Station st;
    st.variables = {Var{0x0201}, Var{0x0202}, Var{0x0203}};
    Session free_access = builtTables(st, 1);
    const FIPCODE_CONF& f = *getFipCodeConf(free_access.get());
    const uint16_t pf = static_cast<uint16_t>(f.var_data_addr / 64);
    EXPECT_EQ(entry(f.variable_descriptor_table, 13)[3], pf + 20);
    EXPECT_EQ(entry(f.variable_descriptor_table, 13)[4], pf + 21);
    Session port = builtTables(st, 0);
    const FIPCODE_CONF& c = *getFipCodeConf(port.get());
    const uint16_t pc = static_cast<uint16_t>(c.var_data_addr / 64);
    EXPECT_EQ(entry(c.variable_descriptor_table, 13)[3], pc + 10);
    EXPECT_EQ(entry(c.variable_descriptor_table, 13)[4], 0);
    // A mode the builder does not know gives one page each and no second page.
    Session other = builtTables(st, 2);
    const FIPCODE_CONF& o = *getFipCodeConf(other.get());
    EXPECT_EQ(entry(o.variable_descriptor_table, 13)[4], 0);
    // The access mode is copied into FIP_Mode_Fonct even when the builder has no page rule for it.
    EXPECT_EQ(o.network_conf[FIP_Mode_Fonct], 2);
}

TEST(Descriptors, BuiltInIdentifiersAndChannels)
{
    Station st;
    Var own{0x9003};  // described by the controller itself
    Var presence{0x1400};
    Var produced{0x0300};
    produced.msg_channel = -1;
    produced.messages_service = VAR_MSG_EMISSION_ENABLED;
    fake::Msg m;
    m.channel = 3;
    m.source_identifier = 0x0777;
    st.variables = {presence, produced, own};
    st.messages = {m};
    Session s = builtTables(st);
    const FIPCODE_CONF& c = *getFipCodeConf(s.get());
    // 6 built-ins + 0x0300 + the message source 0x0777 make 8 identifiers. The variables 0x1400
    // and 0x9003 repeat built-in identifiers and add none.
    EXPECT_EQ(c.id_number, 6 + 1 + 1);  // 0x1400 and 0x9003 left out (S is 0)
    EXPECT_EQ(c.var_number, 12);
    // 0x0300 asks for emission but has channel -1, so only the message's channel 3 needs an
    // emission FIFO.
    EXPECT_EQ(c.fifo_emission_required[0], 0);
    EXPECT_EQ(c.fifo_emission_required[3], 1);
    const uint16_t* fdt = c.frame_descritor_table;
    EXPECT_EQ(entry(fdt, 1), (Words{0x0300, 0, 176, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The message source gets its own frame descriptor, with its channel 3 in word 8.
    EXPECT_EQ(entry(fdt, 2), (Words{0x0777, 1, 16, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Descriptors, Refusals)
{
    struct Case {
        const char* name;
        Var var;
        fake::Msg msg;
        bool with_msg;
        QDX_ERROR_CODE fdt, vdt;
    };
    // Builds a variable 0x0301 of the given type, refreshment type, length and message channel;
    // `numbered` then changes its identifier.
    auto var = [](uint8_t type, uint8_t refresh, uint16_t length, int16_t channel = 0) {
        Var v{0x0301};
        v.type = type;
        v.refreshment_type = refresh;
        v.length = length;
        v.msg_channel = channel;
        return v;
    };
    auto numbered = [](Var v, uint16_t identifier) {
        v.identifier = identifier;
        return v;
    };
    fake::Msg bad_channel;
    bad_channel.channel = 9;
    // The controller's own first frame descriptor holds identifier 0x0000.
    fake::Msg from_zero;
    from_zero.channel = 2;
    from_zero.source_identifier = 0x0000;
    fake::Msg from_zero_no_channel;
    from_zero_no_channel.source_identifier = 0x0000;
    // Frame descriptor errors are found first; cases that pass it check the variable descriptor
    // step. Lengths accepted per refreshment type are up to 126 for type 0 and 125 for type 1. For
    // type 2 a produced variable takes 120 but not 122, 7 or 4, while a consumed one takes 6.
    // Identifier 0x0000 is refused because the controller's own first descriptor uses it.
    const Case cases[] = {
        {"msg_channel 9", var(0, 0, 2, 9), {}, false, 0x30004005, 0},
        {"msg_channel -2", var(0, 0, 2, -2), {}, false, 0x30004005, 0},
        {"consumed msg_channel 9 is not looked at", var(1, 0, 2, 9), {}, false, 0, 0},
        {"message channel 9", var(0, 0, 2), bad_channel, true, 0x30002000, 0},
        {"type 2", var(2, 0, 2), {}, false, 0, 0x30002003},
        {"refreshment 3", var(0, 3, 2), {}, false, 0, 0x30002002},
        {"produced rt0 126", var(0, 0, 126), {}, false, 0, 0},
        {"produced rt0 127", var(0, 0, 127), {}, false, 0, 0x30002001},
        {"produced rt1 125", var(0, 1, 125), {}, false, 0, 0},
        {"produced rt1 126", var(0, 1, 126), {}, false, 0, 0x30002001},
        {"produced rt2 120", var(0, 2, 120), {}, false, 0, 0},
        {"produced rt2 122", var(0, 2, 122), {}, false, 0, 0x30002001},
        {"produced rt2 7", var(0, 2, 7), {}, false, 0, 0x30002001},
        {"produced rt2 4", var(0, 2, 4), {}, false, 0, 0x30002001},
        {"consumed rt2 6", var(1, 2, 6), {}, false, 0, 0},
        {"produced 0x0000", numbered(var(0, 0, 2), 0x0000), {}, false, 0x30002012, 0},
        {"consumed 0x0000", numbered(var(1, 1, 4), 0x0000), {}, false, 0x30002012, 0},
        {"produced 0x0001", numbered(var(0, 0, 2), 0x0001), {}, false, 0, 0},
        {"message from 0x0000 on channel 2", var(0, 0, 2), from_zero, true, 0x30002012, 0},
        {"message from 0x0000 on channel 0 has no frame", var(0, 0, 2), from_zero_no_channel, true, 0, 0},
    };
    for (const Case& c : cases) {
        Station st;
        st.variables = {c.var};
        if (c.with_msg)
            st.messages = {c.msg};
        Session s = session(st);
        ASSERT_EQ(CREATE_NETWORK_CONF(s.get()), 0u) << c.name;
        EXPECT_EQ(CREATE_FRAME_DESCRIPTOR_TABLE(s.get()), c.fdt) << c.name;
        EXPECT_EQ(CREATE_VARIABLE_DESCRIPTOR_TABLE(s.get()), c.vdt) << c.name;
    }
}

// --- Messaging --------------------------------------------------------------

Session builtMessaging(const Station& st)
{
    // Adds the segment table and FIFOs to the three tables, the order the install's messaging
    // group builds them in.
    Session s = builtTables(st);
    EXPECT_EQ(CREATE_MESSAGING_SEGMENT_TABLE(s.get()), 0u);
    EXPECT_EQ(CREATE_MESSAGING_FIFOS(s.get()), 0u);
    return s;
}

TEST(Messaging, WorkedFigures)
{
    Session s = builtMessaging(fourVariables());
    const FIPCODE_CONF& c = *getFipCodeConf(s.get());
    const uint16_t* rec = c.messaging_fifo_reception;
    // A reception entry is 4 words: the buffer address as addr >> 10 and addr & 0x3FF, then the
    // FIFO offset of the next entry. Buffers are 133 words apart, so 0x7100 + 29 x 133 = 0x8011 is
    // the 30th and last buffer, and its link wraps to 0x0100.
    EXPECT_EQ(table(rec, 4), (Words{0, 0x7100 >> 10, 0x7100 & 0x3FF, 0x0104}));
    EXPECT_EQ(table(rec + 4, 4), (Words{0, 0x7185 >> 10, 0x7185 & 0x3FF, 0x0108}));
    EXPECT_EQ(table(rec + 4 * 29, 4), (Words{0, 0x8011 >> 10, 0x8011 & 0x3FF, 0x0100}));
    // 0x7100 + 30 x 133 = 0x8096, rounded up to the next 64-word page, gives 0x80C0.
    EXPECT_EQ(c.send_msg_data_addr, 0x80C0u);
    const uint16_t* emi = c.messaging_fifo_emission;
    // Emission entries are 5 words: the same address split, then channel << 8 | index, then the
    // link. Buffer 23 at 0x80C0 + 23 x 133 = 0x8CB3 links back to 0x0180, and channels 1 to 8 stay
    // empty.
    EXPECT_EQ(table(emi, 5), (Words{0, 0x80C0 >> 10, 0x80C0 & 0x3FF, 0x0000, 0x0185}));
    EXPECT_EQ(table(emi + 5 * 23, 5), (Words{0, 0x8CB3 >> 10, 0x8CB3 & 0x3FF, 0x0017, 0x0180}));
    EXPECT_EQ(table(emi + 120, 120 * 8), Words(120 * 8, 0));
    EXPECT_EQ(c.fip_end_config_addr, 0x8DC0u);
    // No message connection to receive: the variable's reception bit opens segment 0.
    Words segments(256, 0);
    segments[0] = 2;
    EXPECT_EQ(table(c.messaging_segment_table, 256), segments);
}

TEST(Messaging, NoEmissionChannel)
{
    Station st = fourVariables();
    st.variables[0].messages_service = 0;
    Session s = builtMessaging(st);
    // Without channel 0 no emission buffers are placed, so the configuration ends sooner and no
    // segment is opened.
    EXPECT_EQ(getFipCodeConf(s.get())->fip_end_config_addr, 0x8180u);
    EXPECT_EQ(table(getMessagingSegmentTable(s.get()), 256), Words(256, 0));
}

TEST(Messaging, SegmentsAndChannels)
{
    Station st;
    Var v{0x0300};
    v.messages_service = VAR_MSG_RECEPTION_ENABLED;
    st.variables = {v};
    auto msg = [](uint8_t type, uint8_t channel, uint8_t segment) {
        fake::Msg m;
        m.type = type;
        m.channel = channel;
        m.destination_segment = segment;
        m.source_identifier = 0x0300;
        return m;
    };
    // Segment 3 (type 0) and segment 5 (type 0x80) are opened; the emitted message for segment 7
    // opens none.
    st.messages = {msg(0, 0, 3), msg(0x80, 2, 5), msg(MSG_TYPE_EMITTED, 0, 7)};
    Session s = builtMessaging(st);
    const FIPCODE_CONF& c = *getFipCodeConf(s.get());
    Words segments(256, 0);
    segments[3] = segments[5] = 2;
    EXPECT_EQ(table(c.messaging_segment_table, 256), segments);
    // Channel 2 alone: its buffers start right after the reception buffers.
    const uint16_t* fifo2 = c.messaging_fifo_emission + 2 * 120;
    // Word 3 is channel << 8 | index: 0x0200 for the first and 0x0217 for the 24th entry, whose
    // link returns to the FIFO's own start.
    EXPECT_EQ(fifo2[3], 0x0200);
    EXPECT_EQ(fifo2[5 * 23 + 3], 0x0217);
    EXPECT_EQ(fifo2[5 * 23 + 4], c.network_conf[MSG_Adr_FIFO_Emi_0 + 2]);
    EXPECT_EQ(uint32_t(fifo2[1] << 10 | fifo2[2]), c.send_msg_data_addr);
}

TEST(Messaging, ChannelsZeroAndTwoShareTheBuffers)
{
    Station st;
    Var v{0x0300};
    v.messages_service = VAR_MSG_EMISSION_ENABLED;
    fake::Msg m;
    m.type = MSG_TYPE_EMITTED;
    m.channel = 2;
    m.source_identifier = 0x0300;
    st.variables = {v};
    st.messages = {m};
    Session s = builtMessaging(st);
    const FIPCODE_CONF& c = *getFipCodeConf(s.get());
    const uint16_t* fifo2 = c.messaging_fifo_emission + 2 * 120;
    // With channel 0 also open, channel 2's buffers start 24 x 133 words past the first send
    // buffer, after channel 0's 24 buffers.
    EXPECT_EQ(uint32_t(fifo2[1] << 10 | fifo2[2]), c.send_msg_data_addr + 24 * 133);
}

// --- Bus arbiter ------------------------------------------------------------

TEST(BusArbiter, SizingAndCompilingOneList)
{
    Station st;
    st.arbiter = true;
    // Three SEND_ID_DAT of 3 words and NEXT_MACRO's 2-word end give 11 program words. The two
    // distinct identifiers take 2 words each in the anti-duplication table, plus 2 closing words,
    // for 6. The sum is 17.
    st.macrocycle1 = {"SEND_ID_DAT(0x1205)", "SEND_ID_DAT(0x1206)", "SEND_ID_DAT(0x1205)", "NEXT_MACRO()"};
    Session s = session(st);
    ASSERT_EQ(CREATE_NETWORK_CONF(s.get()), 0u);
    const FIPCODE_CONF& c = *getFipCodeConf(s.get());
    EXPECT_EQ(c.ba1_prog_size, 11u);
    EXPECT_EQ(c.ba1_antidup_size, 6u);
    EXPECT_EQ(c.ba_size, 17u);
    ASSERT_EQ(CREATE_BA_PROGS(s.get()), 0u);
    // The anti-duplication table starts one page after the program. r is its offset inside the
    // arbiter zone, and the repeated 0x1205 points back to the same pair r.
    const uint16_t r = static_cast<uint16_t>(c.fip_prog_ba_addr + 64 - c.fip_config_ba_addr);
    EXPECT_EQ(table(c.ba_application_prog[BA_PROG_1], 11),
              (Words{0x0023, 0x1205, r, 0x0023, 0x1206, uint16_t(r + 2), 0x0023, 0x1205, r, 0x0022, 0}));
    EXPECT_EQ(table(c.ba_application_prog[BA_ANTIDUP_1], 6), (Words{0x1205, 0, 0x1206, 0, 0, 0}));
    EXPECT_EQ(c.fip_prog_ba1_addr, c.fip_prog_ba_addr);
    EXPECT_EQ(c.fip_prog_ba2_addr, 0u);
}

TEST(BusArbiter, InstructionCompiler)
{
    // Numbers go through C-style base detection: 017 is octal 15, and 0x12345 keeps only its low
    // 16 bits. Keywords are case-sensitive and need their closing parenthesis. A blank instruction
    // has its own code, 0x30002005.
    struct Case {
        const char* text;
        QDX_ERROR_CODE code;
        Words program;  // without the end word
    } cases[] = {
        {"SUSPEND(0x10,5)", 0, {0x0038, 0x0005, 0x0510}},
        {"SUSPEND(0x1f,2)", 0, {0x0038, 0x0002, 0x051F}},
        {"SUSPEND(4,)", 0, {0x0038, 0x0000, 0x0504}},
        {"SEND_ID_MSG(0x0102)", 0, {0x0025, 0x0102}},
        {"SEND_MSG(017)", 0, {0x0004, 15}},
        {"SEND_APER(0x12345)", 0, {0x000B, 0x2345}},
        {"WAIT_TIME(100)", 0, {0x0010, 100}},
        {"WAIT_SYNC()", 0, {0x0031, 0}},
        {"  WAIT_SYNC(9) trailing", 0, {0x0031, 9}},
        {"TESTP(anything)", 0, {0x0038, 0x0320, 0x0501, 0x0023, 0x9080, 0x0000}},
        {"NEXT_MACRO()", 0, {}},
        {"suspend(1,2)", 0x30002006, {}},
        {"SUSPEND(1)", 0x30002006, {}},
        {"WAIT_TIME(100", 0x30002006, {}},
        {"WAIT_TIME", 0x30002006, {}},
        {"SEND_MSGX(1)", 0x30002006, {}},
        {"", 0x30002005, {}},
        {"   ", 0x30002005, {}},
    };
    for (const Case& c : cases) {
        Station st;
        st.arbiter = true;
        st.macrocycle1 = {c.text};
        Session s = session(st);
        ASSERT_EQ(CREATE_NETWORK_CONF(s.get()), 0u) << c.text;
        ASSERT_EQ(CREATE_BA_PROGS(s.get()), c.code) << c.text;
        if (c.code != 0) {
            // A refused list leaves no program address set.
            EXPECT_EQ(getFipCodeConf(s.get())->fip_prog_ba1_addr, 0u) << c.text;
            continue;
        }
        Words expected = c.program;
        expected.push_back(0x0022);
        EXPECT_EQ(table(getBaApplicationProg(s.get())[BA_PROG_1], expected.size()), expected) << c.text;
    }
}

TEST(BusArbiter, SecondListAlone)
{
    Station st;
    st.arbiter = true;
    st.macrocycle2 = {"WAIT_TIME(1)"};
    Session s = session(st);
    ASSERT_EQ(CREATE_NETWORK_CONF(s.get()), 0u);
    ASSERT_EQ(CREATE_BA_PROGS(s.get()), 0u);
    const FIPCODE_CONF& c = *getFipCodeConf(s.get());
    EXPECT_EQ(c.fip_prog_ba1_addr, 0u);
    EXPECT_EQ(c.fip_prog_ba2_addr, c.fip_prog_ba_addr);
    const char* const wait = "WAIT_TIME(1)";
    // Given the text and the position just past its 9-character keyword, with null outputs,
    // CheckInstruction returns 1.
    EXPECT_EQ(CheckInstruction(wait, wait + 9, nullptr, nullptr, 5), 1u);
    // List number 3 is refused with 0x30003002.
    EXPECT_EQ(MAKE_BA_PROG(s.get(), 3, 0, 0), 0x30003002u);
}

TEST(BusArbiter, TestpTableAndFifos)
{
    Session s = session(Station{});
    ASSERT_EQ(CREATE_TESTP_ANTIDUPLICATION_TABLE(s.get()), 0u);
    ASSERT_EQ(CREATE_BA_FIFOS(s.get()), 0u);
    const FIPCODE_CONF& c = *getFipCodeConf(s.get());
    // 256 two-word pairs for identifiers 0x1400 to 0x14FF; pair 255 starts at word 510.
    EXPECT_EQ(table(c.ba_testp_antidup, 2), (Words{0x1400, 0}));
    EXPECT_EQ(table(c.ba_testp_antidup + 510, 2), (Words{0x14FF, 0}));
    // Three arbiter FIFOs of 60 two-word entries, 120 words apart, at 640, 768 and 896 in the
    // zone. Each link names the next entry: entry 0 links to 642, entry 10 of the third FIFO to
    // 896 + 22, and entry 59 of the second wraps to 768.
    EXPECT_EQ(table(c.fifo_ba, 2), (Words{0, 642}));
    EXPECT_EQ(table(c.fifo_ba + 120 + 2 * 59, 2), (Words{0, 768}));
    EXPECT_EQ(table(c.fifo_ba + 240 + 2 * 10, 2), (Words{0, 896 + 22}));
}

// --- Install ----------------------------------------------------------------

std::string hexPages(const std::vector<fake::PageWrite>& writes)
{
    // Writes one line per page write: the page in hex, then its 64 words as their two bytes in
    // stored order. A 16-byte buffer holds the longest piece, " xxxx" plus its terminator.
    std::ostringstream out;
    char line[16];
    for (const fake::PageWrite& w : writes) {
        snprintf(line, sizeof line, "%04x:", w.page);
        out << line;
        for (int i = 0; i < 64; ++i) {
            snprintf(line, sizeof line, " %02x%02x", w.bytes[2 * i], w.bytes[2 * i + 1]);
            out << line;
        }
        out << '\n';
    }
    return out.str();
}

// The pages an install writes, compared with a reviewed image; set
// QUENDRIX_UPDATE_GOLDEN=1 to write the image afresh.
void expectGolden(const std::string& name, const std::string& actual)
{
    const std::string path = std::string(QUENDRIX_TEST_DATA_DIR) + "/buskern/data/" + name;
    // When rewriting the image, the comparison is skipped, so such a run always passes.
    if (getenv("QUENDRIX_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path) << actual;
        return;
    }
    std::ifstream in(path);
    // A missing image stops the test rather than comparing against an empty text.
    ASSERT_TRUE(in.good()) << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << name;
}

class Install : public ::testing::Test {
protected:
    // Resets the fake device access record, so reset counts and the last handle are per test.
    void SetUp() override { fake::deviceAccess() = {}; }

    // Runs the install, capturing its trace.
    QDX_ERROR_CODE install(buskern_device_handle s)
    {
        ::testing::internal::CaptureStdout();
        // stdout is captured around the whole install, so `trace` holds exactly its step lines.
        const QDX_ERROR_CODE rc = INSTALL_FIPCODE_CONF(s);
        trace = ::testing::internal::GetCapturedStdout();
        return rc;
    }

    // Records each page written and each command executed, and can refuse a chosen page.
    FakeBoard board;
    std::string trace;
};

// Step names in install order; expectedTrace groups indices 0 to 4, 5 to 7 and 8 to 12 under the
// three group lines.
const char* const kStepNames[] = {
    "CREATE_NETWORK_CONF",       "CREATE_FRAME_DESCRIPTOR_TABLE",      "CREATE_VARIABLE_DESCRIPTOR_TABLE",
    "LOAD_NETWORK_CONF",         "LOAD_NETWORK_DATABASE",              "CREATE_MESSAGING_SEGMENT_TABLE",
    "CREATE_MESSAGING_FIFOS",    "LOAD_MESSAGING",                     "CREATE_TESTP_ANTIDUPLICATION_TABLE",
    "CREATE_BA_FIFOS",           "LOAD_BA_TESTP_FIFOS",                "CREATE_BA_PROGS",
    "LOAD_BA_PROGS"};

// The trace of an install whose step `failing` (index into kStepNames, -1
// for none) fails.
std::string expectedTrace(int failing)
{
    // Stops right after the failing step's line, so neither later steps nor later group headers
    // appear.
    std::string out;
    char line[96];
    const char* groups[] = {"INSTALL_NETWORK_CONF_AND_DATABASE", "INSTALL_MESSAGING", "INSTALL_BA"};
    const int group_start[] = {0, 5, 8, 13};
    for (int g = 0; g < 3; ++g) {
        out += std::string("    -> ") + groups[g] + "\n";
        for (int i = group_start[g]; i < group_start[g + 1]; ++i) {
            snprintf(line, sizeof line, "        -> %-34s : %s\n", kStepNames[i], i == failing ? "error" : "done");
            out += line;
            if (i == failing)
                return out;
        }
    }
    return out;
}

// The install's own trace, written out by hand: group lines after four
// blanks, step lines after eight with the name left-aligned in 34 columns,
// and nothing after the step that failed.
TEST_F(Install, TraceLineFormat)
{
    Station st = arbiterStation();
    // The missing parenthesis makes CREATE_BA_PROGS, the twelfth step, fail with the compiler's
    // code 0x30002006.
    st.macrocycle2[2] = "WAIT_SYNC(7";  // the bus arbiter programs cannot be built
    Session s = session(st);
    EXPECT_EQ(install(s.get()), 0x30002006u);
    const char* const lines[] = {
        "    -> INSTALL_NETWORK_CONF_AND_DATABASE\n",
        "        -> CREATE_NETWORK_CONF                : done\n",
        "    -> INSTALL_MESSAGING\n",
        "        -> LOAD_MESSAGING                     : done\n",
        "    -> INSTALL_BA\n",
    };
    for (const char* line : lines)
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    const std::string last = "        -> CREATE_BA_PROGS                    : error\n";
    ASSERT_GE(trace.size(), last.size());
    EXPECT_EQ(trace.substr(trace.size() - last.size()), last);
}

TEST_F(Install, StationWithoutArbiterGolden)
{
    Session s = session(fourVariables());
    ASSERT_EQ(install(s.get()), 0u);
    EXPECT_EQ(trace, expectedTrace(-1));
    expectGolden("fipcode_install_plain.txt", hexPages(board.writes));
    // Its bus arbiter group writes nothing: the segment table stays as written.
    for (const fake::PageWrite& w : board.writes)
        EXPECT_TRUE(w.page < 2 || w.page > 15 || (w.page >= 4 && w.page <= 7)) << w.page;
    // Word 0x100 is segment 0 of the table, opened by the variable's reception bit.
    EXPECT_EQ(board.word(0x100), 2);
    EXPECT_EQ(board.word(0x2000), 0x3018);  // FIP_Base_0, most significant byte first
    EXPECT_EQ(board.word(0x6000 + 16), 0x0101);
    EXPECT_EQ(board.word(0x6400 + 16 * 11 + 15), 0x0101);
    // Word 3 of the first reception entry at 0x6400 + 0x100 is its link, 0x0104.
    EXPECT_EQ(board.word(0x6400 + 0x100 + 3), 0x0104);
    // The consumed time variable 0x0104 (descriptor 14): PDU 0x40 with its
    // 8 + 7 byte frame, and a consumption delay of 15 x 8 + 50 bit times at 1 us.
    const uint32_t vdt = getFipCodeConf(s.get())->fip_config_var_addr;
    EXPECT_EQ(board.word(vdt + 16 * 14 + 9), 0x400F);
    EXPECT_EQ(board.word(vdt + 16 * 14 + 11), 170);
    EXPECT_EQ(board.word(vdt + 16 * 14 + 15), 0x0104);
}

TEST_F(Install, StationWithArbiterGolden)
{
    Session s = session(arbiterStation());
    ASSERT_EQ(install(s.get()), 0u);
    EXPECT_EQ(trace, expectedTrace(-1));
    expectGolden("fipcode_install_arbiter.txt", hexPages(board.writes));
    const FIPCODE_CONF& c = *getFipCodeConf(s.get());
    const uint32_t ba = c.fip_config_ba_addr;
    // The TESTP anti-duplication table starts 128 words into the arbiter zone and the first
    // arbiter FIFO 640 words in; their first words match TestpTableAndFifos.
    EXPECT_EQ(board.word(ba + 128), 0x1400);
    EXPECT_EQ(board.word(ba + 128 + 511), 0);
    EXPECT_EQ(board.word(ba + 128 + 510), 0x14FF);
    EXPECT_EQ(board.word(ba + 640 + 1), 642);
    // Each list starts with its first instruction's opcode: 0x0023 for SEND_ID_DAT and 0x0038 for
    // SUSPEND.
    EXPECT_EQ(board.word(c.fip_prog_ba1_addr), 0x0023);
    EXPECT_EQ(board.word(c.fip_prog_ba2_addr), 0x0038);
    EXPECT_EQ(board.word(0x100 + 3), 2);  // segment of the message to receive
    // Here a message to receive exists, so the variable's reception bit does not open segment 0 as
    // it does in the plain station.
    EXPECT_EQ(board.word(0x100), 0);
    // The same variable descriptors as without an arbiter (see above).
    EXPECT_EQ(board.word(c.fip_config_var_addr + 16 * 14 + 9), 0x400F);
    EXPECT_EQ(board.word(c.fip_config_var_addr + 16 * 14 + 11), 170);
    EXPECT_EQ(board.word(c.fip_config_var_addr + 16 * 11 + 15), 0x0101);
    // Macrocycle 1: 17 program and 6 anti-duplication words, a page each.
    EXPECT_EQ(c.fip_prog_ba1_addr, c.fip_prog_ba_addr);
    // Macrocycle 1 rounds to one page of program and one of anti-duplication, so list 2 starts 128
    // words later.
    EXPECT_EQ(c.fip_prog_ba2_addr - c.fip_prog_ba1_addr, 64u * 2);
}

TEST_F(Install, UsbBoardWritesTheSamePages)
{
    Session pci = session(arbiterStation());
    ASSERT_EQ(install(pci.get()), 0u);
    const std::string pages = hexPages(board.writes);
    board.writes.clear();
    // A USB session with handle 2 gets the same configuration through setFipUserConf; it must
    // write identical pages.
    Session usb(fake::makeSession(USB_TYPE, 2, nullptr));
    setFipUserConf(usb.get(), arbiterStation().build());
    ASSERT_EQ(install(usb.get()), 0u);
    EXPECT_EQ(hexPages(board.writes), pages);
    // On this path every page write comes with one executed command.
    EXPECT_EQ(board.execs.size(), board.writes.size());
}

struct FailureCase {
    const char* step;
    // Changes the station or arms the board before the session is built, using the probe's layout
    // to find the page to refuse.
    std::function<void(Station&, FakeBoard&, const FIPCODE_CONF&)> inject;
    QDX_ERROR_CODE code;
};

TEST_F(Install, EachFailurePath)
{
    // Pages of the arbiter station's layout, from a first clean install.
    Session probe = session(arbiterStation());
    ASSERT_EQ(install(probe.get()), 0u);
    // Copied by value, so the page numbers survive the probe session being released later.
    const FIPCODE_CONF layout = *getFipCodeConf(probe.get());
    board.writes.clear();

    const FailureCase cases[] = {
        {"CREATE_NETWORK_CONF", [](Station& st, FakeBoard&, const FIPCODE_CONF&) { st.frame_type = 3; }, 0x3000200D},
        {"CREATE_FRAME_DESCRIPTOR_TABLE", [](Station& st, FakeBoard&, const FIPCODE_CONF&) { st.variables[0].msg_channel = 9; }, 0x30004005},
        {"CREATE_VARIABLE_DESCRIPTOR_TABLE", [](Station& st, FakeBoard&, const FIPCODE_CONF&) { st.variables[1].length = 200; }, 0x30002001},
        {"LOAD_NETWORK_CONF", [](Station&, FakeBoard& b, const FIPCODE_CONF&) { b.fail_page = 128; }, 0x30002004},
        {"LOAD_NETWORK_DATABASE", [](Station&, FakeBoard& b, const FIPCODE_CONF& l) { b.fail_page = int(l.fip_config_var_addr / 64); }, 0x60000001},
        {"LOAD_MESSAGING", [](Station&, FakeBoard& b, const FIPCODE_CONF&) { b.fail_page = 5; }, 0x30002004},
        {"LOAD_BA_TESTP_FIFOS", [](Station&, FakeBoard& b, const FIPCODE_CONF& l) { b.fail_page = int((l.fip_config_ba_addr + 640) / 64); }, 0x30002004},
        {"CREATE_BA_PROGS", [](Station& st, FakeBoard&, const FIPCODE_CONF&) { st.macrocycle2[2] = "WAIT_SYNC(7"; }, 0x30002006},
        {"LOAD_BA_PROGS", [](Station&, FakeBoard& b, const FIPCODE_CONF& l) { b.fail_page = int(l.fip_prog_ba2_addr / 64); }, 0x30002004},
    };
    for (const FailureCase& c : cases) {
        Station st = arbiterStation();
        // The board and the device access record are reset for each case, so writes and resets
        // from one case do not leak into the next.
        board.fail_page = -1;
        board.writes.clear();
        fake::deviceAccess() = {};
        c.inject(st, board, layout);
        Session s = session(st);
        EXPECT_EQ(install(s.get()), c.code) << c.step;
        int index = 0;
        // Finds the failing step's index so the trace can be cut after it.
        while (std::string(kStepNames[index]) != c.step)
            ++index;
        EXPECT_EQ(trace, expectedTrace(index)) << c.step;
        // A refused network configuration page resets the controller and
        // nothing is written after it.
        if (std::string(c.step) == "LOAD_NETWORK_CONF") {
            EXPECT_EQ(fake::deviceAccess().resets, 1);
            EXPECT_EQ(fake::deviceAccess().last_handle, 5);
            EXPECT_TRUE(board.writes.empty());
        }
    }
}

TEST_F(Install, MessagingBuffersPastTheEndOfMemory)
{
    // With free access every descriptor takes two value pages: enough
    // variables leave the descriptor table in memory but not the message buffers.
    Station st;
    // In mode 1, 572 variables still fit the descriptor table, but their two value pages each push
    // the message buffers past the end of memory. The install then fails in
    // CREATE_MESSAGING_FIFOS, step 6, with 0x3000200B.
    for (int i = 0; i < 572; ++i)
        st.variables.push_back(Var{uint16_t(0x2000 + i)});
    Session s = session(st, 1);
    EXPECT_EQ(install(s.get()), 0x3000200Bu);
    EXPECT_EQ(trace, expectedTrace(6));
}

} // namespace

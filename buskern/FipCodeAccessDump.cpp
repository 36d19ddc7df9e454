// Debugging dumps of a loaded configuration: one controller page, the whole
// controller memory map zone by zone, and the station's timing parameters.
// They read the board and the session and change nothing.
#include <stdio.h>

#include "FipCodeAccess.h"
#include "FipCodeInstall.h"

namespace {

// Pages first .. first + count - 1.
void dumpPages(buskern_device_handle session, uint32_t first, uint32_t count)
{
    // The page number is cut to 16 bits for each read, and a count of 0 prints nothing.
    for (uint32_t page = first; page < first + count; ++page)
        test_read_page_by_phy(session, static_cast<uint16_t>(page));
}

// Pages first up to, not including, end.
void dumpRange(buskern_device_handle session, uint32_t first, uint32_t end)
{
    // If end is at or below first, nothing is dumped, so the unsigned count end - first never
    // wraps.
    if (end > first)
        dumpPages(session, first, end - first);
}

void zoneHeader(const char* format, uint32_t address)
{
    // Addresses are in 16-bit words and a page holds 64 of them, so address 0x800 prints as page
    // 32.
    printf(format, address, static_cast<int>(address / FIP_PAGE_WORDS));
}

void dumpVariableZone(buskern_device_handle session, const FIPCODE_CONF& code, const uint16_t* nc)
{
    // FIP_Base_1 counts in units of 0x400 words, so a value of 2 puts this header at word 0x800,
    // page 32.
    zoneHeader("\n//** FIP_CONFIG_VAR Zone - <FIP_Base_1> x 400h: 0x%08x <=> mem_page: %d\n", nc[FIP_Base_1] * 0x400u);
    const uint32_t var = code.fip_config_var_addr;
    // The descriptor table and FIFO offsets in the network configuration are relative to this
    // zone's start word. Dividing by 64 turns word addresses into page numbers.
    const uint32_t v = var / FIP_PAGE_WORDS;
    puts("//** FIP_CONFIG_VAR Zone - Variable Descriptor Table");
    // vdt_size_page_mult is divided by 64 to give a page count, so it is read as a number of
    // words.
    dumpPages(session, v, code.vdt_size_page_mult / FIP_PAGE_WORDS);

    puts("\n//** FIP_CONFIG_VAR Zone - Message FIFO Reception");
    printf("//** FIP_CONFIG_VAR Zone - MSG_Adr_FIFO_Rec start address: 0x%lx\n",
           static_cast<unsigned long>(var + nc[MSG_Adr_FIFO_Rec]));
    // The reception FIFO's pages are those from its own offset up to the first emission FIFO's
    // offset.
    dumpRange(session, v + nc[MSG_Adr_FIFO_Rec] / FIP_PAGE_WORDS, v + nc[MSG_Adr_FIFO_Emi_0] / FIP_PAGE_WORDS);

    puts("\n//** FIP_CONFIG_VAR Zone - Message FIFO Emission");
    for (int i = 0; i < FIPCODE_EMI_CHANNELS; ++i)
        printf("//** FIP_CONFIG_VAR Zone - MSG_Adr_FIFO_Emi_%d start address: 0x%lx\n", i,
               static_cast<unsigned long>(var + nc[MSG_Adr_FIFO_Emi_0 + i]));
    const int last = MSG_Adr_FIFO_Emi_0 + FIPCODE_EMI_CHANNELS - 1;
    // The dump runs from the first emission channel's page through the last channel's page, plus
    // the NbMemoryPageRequired(120) pages that follow it.
    dumpRange(session, v + nc[MSG_Adr_FIFO_Emi_0] / FIP_PAGE_WORDS,
              v + nc[last] / FIP_PAGE_WORDS + NbMemoryPageRequired(120));
}

void dumpMacrocycle(buskern_device_handle session, int number, uint32_t program_addr, uint32_t program_size,
                    uint32_t antidup_size)
{
    printf("\n//** FIP_CONFIG_BA Zone - Macrocyle %d (BA Program)\n", number);
    const uint32_t first = program_addr / FIP_PAGE_WORDS;
    // Both sizes are rounded up to whole pages, and the antiduplication table is dumped from the
    // page right after the program's last page.
    const uint32_t program_pages = NbMemoryPageRequired(static_cast<int32_t>(program_size));
    dumpPages(session, first, program_pages);
    printf("\n//** FIP_CONFIG_BA Zone - Macrocyle %d (Antiduplication Table)\n", number);
    dumpPages(session, first + program_pages, NbMemoryPageRequired(static_cast<int32_t>(antidup_size)));
}

void dumpArbiterZone(buskern_device_handle session, const FIPCODE_CONF& code, const uint16_t* nc)
{
    zoneHeader("\n//** FIP_CONFIG_BA Zone - <BA_Base_B> x 400h: 0x%08x <=> mem_page: %d\n", nc[BA_Base_B] * 0x400u);
    const uint32_t ba = code.fip_config_ba_addr;
    const uint32_t a = ba / FIP_PAGE_WORDS;
    puts("\n//** FIP_CONFIG_BA Zone - BA_TESTP_ANTIDUP");
    // Pages 2 to 9 after the arbiter zone's start are dumped under this heading.
    dumpRange(session, a + 2, a + 10);

    puts("\n//** FIP_CONFIG_BA Zone - BA_FIFOs");
    static const char* const names[] = {"AMTRQ", "UATRQ", "NATRQ"};
    // names[f] is paired with the address word BA_Adr_FIFO_AMTRQ + f, so the three FIFO address
    // words are read as consecutive, in the order AMTRQ, UATRQ, NATRQ.
    for (int f = 0; f < FIPCODE_FIFO_BA_COUNT; ++f)
        printf("//** FIP_CONFIG_BA Zone - BA_Adr_FIFO_%s start address: 0x%lx\n", names[f],
               static_cast<unsigned long>(ba + nc[BA_Adr_FIFO_AMTRQ + f]));
    // The three FIFOs are dumped as one range, from AMTRQ's page through the two pages starting at
    // NATRQ's page.
    dumpRange(session, a + nc[BA_Adr_FIFO_AMTRQ] / FIP_PAGE_WORDS, a + nc[BA_Adr_FIFO_NATRQ] / FIP_PAGE_WORDS + 2);

    dumpMacrocycle(session, 1, code.fip_prog_ba1_addr, code.ba1_prog_size, code.ba1_antidup_size);
    dumpMacrocycle(session, 2, code.fip_prog_ba2_addr, code.ba2_prog_size, code.ba2_antidup_size);
}

void dumpUserData(buskern_device_handle session, const uint16_t* nc)
{
    static const struct {
        int word;
        const char* format;
    } pages[] = {
        {FIP_Page_Lib_User, "\n//** FIP_DATA_USER Zone - <FIP_Page_Lib_User> x 40h: 0x%08x <=> mem_page: %d\n"},
        {FIP_Page_Lib_Rec, "\n//** FIP_DATA_USER Zone - <FIP_Page_Lib_Rec> x 40h: 0x%08x <=> mem_page: %d\n"},
        {FIP_Page_Lib_Emi, "\n//** FIP_DATA_USER Zone - <FIP_Page_Lib_Emi> x 40h: 0x%08x <=> mem_page: %d\n"},
    };
    for (const auto& p : pages) {
        // Unlike the zone bases, these words hold page numbers, so the printed address is page ×
        // 0x40. For example, page 3 prints as word 0xC0.
        const uint32_t page = nc[p.word];
        printf(p.format, page * 0x40u, static_cast<int>(page));
        test_read_page_by_phy(session, static_cast<uint16_t>(page));
    }
}

struct SpeedFactors {
    const char* line;
    float tbit, ct1, ct2;
};

// Speed codes 0 to 3 give the bit time in microseconds (32 at 31.25 kb/s, 0.4 at 2.5 Mb/s) and the
// silence and turn-around multipliers. Any other code gives zeros, so both computed times print as
// 0.
SpeedFactors speedFactors(int speed)
{
    switch (speed) {
    case 0:
        return {"speed            : 31.25 kb/s", 32.0f, 1024.0f, 128.0f};
    case 1:
        return {"speed            : 1 Mb/s", 1.0f, 5.0f, 0.625f};
    case 2:
        return {"speed            : 2.5 Mb/s", 0.4f, 4.0f, 0.5f};
    case 3:
        return {"speed            : 5 Mb/s", 0.2f, 4.0f, 0.5f};
    default:
        return {"speed            : unknown", 0.0f, 0.0f, 0.0f};
    }
}

const char* frameTypeLine(int frame_type)
{
    switch (frame_type) {
    case 0:
        return "frame_type       : FIP";
    case 1:
        return "frame_type       : WorldFIP";
    case 2:
        return "frame_type       : SlowFIP";
    default:
        return "frame_type       : unknown";
    }
}

const char* slotTimeLine(int speed, int t_slot)
{
    static const char* const lines[3][4] = {
        {"tslot_time       : 100 us", "tslot_time       : 400 us", "tslot_time       : 1000 us",
         "tslot_time       : 4000 us"},
        {"tslot_time       : 62.5 us", "tslot_time       : 250 us", "tslot_time       : 625 us",
         "tslot_time       : 2500 us"},
        {"tslot_time       : 50 us", "tslot_time       : 200 us", "tslot_time       : 500 us",
         "tslot_time       : 2000 us"},
    };
    // A speed or slot code outside 0 to 3 gives the unknown line instead of indexing past the
    // table.
    if (speed < 0 || speed > 3 || t_slot < 0 || t_slot > 3)
        return "tslot_time       : unknown";
    // Speeds 2 and 3 share the third row, so speed 3 with t_slot 1 prints 200 us.
    return lines[speed == 3 ? 2 : speed][t_slot];
}

} // namespace

extern "C" {

void test_read_page_by_phy(buskern_device_handle session, uint16_t page)
{
    uint8_t data[FIP_PAGE_BYTES] = {};
    // A failed read prints nothing, not even the address heading, so that page simply does not
    // appear in a dump.
    if (FIP_READ_PHY(session, page, data) != 0)
        return;
    for (int i = 0; i < FIP_PAGE_WORDS; ++i) {
        if (i % 16 == 0)
            printf("\n Adr(%08xh) ", static_cast<unsigned>(page) * FIP_PAGE_WORDS + i);
        // Each word is assembled low byte first, so bytes 0x34, 0x12 print as 1234h. A new line
        // with the word address starts every 16 words, giving four lines per page.
        printf("%04xh ", static_cast<unsigned>(data[2 * i] | (data[2 * i + 1] << 8)));
    }
    printf("\n");
}

void test_read_fipcode_conf_fullfip_memory(buskern_device_handle session)
{
    const FIPCODE_CONF* code = getFipCodeConf(session);
    // Without a controller configuration record, as before a load or after an unload, nothing is
    // printed.
    if (code == nullptr)
        return;
    // The segment table at word 0x100 and the network configuration at word 0x2000 are fixed;
    // their headers print pages 4 and 128.
    zoneHeader("\n//** MSG_TAB_SEGMENT - MSG_TAB_SEGMENT: 0x%08x <=> mem_page: %d\n", 0x100);
    dumpPages(session, FIP_SEGMENT_TABLE_PAGE, 4);
    zoneHeader("\n//** FIP_NETWORK_CONF - FIP_CONF_RESEAU: 0x%08x <=> mem_page: %d\n", 0x2000);
    dumpPages(session, FIP_NETWORK_CONF_PAGE, 1);

    // The zones from here on are found through the network configuration;
    // before a load there is none, and the dump ends.
    const uint16_t* nc = code->network_conf;
    if (nc == nullptr)
        return;
    // Only the low 10 bits of FIP_Base_0 give the FDT base, in units of 0x400 words. b0 × 16 is
    // the same base in pages (0x400 / 64 = 16), so b0 = 1 prints pages 16 to 19.
    const uint32_t b0 = nc[FIP_Base_0] & 0x3FFu;
    zoneHeader("\n//** FDT Zone - <FDT_Begin_Ptr> x 400h: 0x%08x <=> mem_page: %d\n", b0 * 0x400u);
    for (int i = 0; i < 4; ++i)
        printf("%d page ecriture: %ld \n", i + 1, static_cast<long>(b0 * 16 + i));
    // fdt_size is divided by 64, so an FDT shorter than 64 words dumps no page.
    dumpPages(session, code->fip_config_id_addr / FIP_PAGE_WORDS, code->fdt_size / FIP_PAGE_WORDS);

    dumpVariableZone(session, *code, nc);
    dumpArbiterZone(session, *code, nc);
    dumpUserData(session, nc);
}

void test_fipuserconf_times(buskern_device_handle session)
{
    const FIP_USERCONF* user = getFipUserConf(session);
    if (user == nullptr)
        return;
    const SpeedFactors f = speedFactors(user->speed);
    puts(f.line);
    puts(frameTypeLine(user->frame_type));
    puts(slotTimeLine(user->speed, user->t_slot));
    const float silence = static_cast<float>(user->silence) * f.ct1;
    // At 1 Mb/s (ct1 5, ct2 0.625, Tbit 1), a silence of 10 gives 50, and a turn_around of 8 gives
    // 8 × 0.625 + 1.25 = 6.25. Each value is printed with a tolerance of ±0.25.
    const float turn_around = static_cast<float>(user->turn_around) * f.ct2 + 1.25f * f.tbit;
    const float tolerance = 0.25f * f.tbit;
    printf("silence_time     : silence * ct1 +/- (0.25 * Tbit)                        = %f (+/- %f)\n",
           static_cast<double>(silence), static_cast<double>(tolerance));
    printf("turn_around_time : turn_around * ct2 +  (1.25 * Tbit) (+/- (0.25 * Tbit)) = %f (+/- %f)\n",
           static_cast<double>(turn_around), static_cast<double>(tolerance));
}

} // extern "C"

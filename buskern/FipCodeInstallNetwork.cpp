// Network configuration (the 64 words of page 128) and the controller memory
// layout: where the frame descriptor table, the variable zone, the bus
// arbitrator zone and the user data zone lie.
#include <stdlib.h>

#include "FipCodeAccess.h"
#include "FipCodeErrors.h"
#include "FipCodeInstall.h"
#include "FipCodeInstallPages.h"
#include "FipCodeTiming.h"
#include "QdxDeviceAccess.h"

using fipcode::roundUp;

namespace {

constexpr uint32_t kZoneUnit = 1024;             // zone bases count in units of 1024 words
constexpr uint32_t kFipConfigIdBase = FIP_CONFIG_ID_ADDR / kZoneUnit;  // 24
constexpr uint32_t kFifoSlotWords = 128;         // each messaging FIFO has a two-page slot
constexpr uint32_t kVariableZoneFifoWords = 10 * kFifoSlotWords;  // reception + nine emission
constexpr uint32_t kBaProgramGap = 1000;         // the programs start past the BA tables

// Packs the low two bits of t_slot into bits 14-15, six bits of silence into 8-13 and six bits of
// turn_around into 2-7. The speed goes in bits 0-1: 3 for 31.25 kbit/s, 0 for 2.5 and 5 Mbit/s, 1
// otherwise. For example, t_slot 1, silence 2, turn_around 5 at 1 Mbit/s gives 0x4000 | 0x0200 |
// 0x0014 | 1 = 0x4215.
uint16_t timerCnt(const FIP_USERCONF& user)
{
    uint16_t speed_bits = 1;
    if (user.speed == FIP_SPEED_31K25)
        speed_bits = 3;
    else if (user.speed == FIP_SPEED_2M5 || user.speed == FIP_SPEED_5M)
        speed_bits = 0;
    return static_cast<uint16_t>(((user.t_slot & 0x3) << 14) | ((user.silence & 0x3F) << 8) |
                                 ((user.turn_around & 0x3F) << 2) | speed_bits);
}

// Counts the variables, six fixed identifiers and one more for each message with a nonzero
// channel; a null messages array adds none.
uint32_t countIdentifiers(const FIP_USERCONF& user)
{
    uint32_t n = user.nb_variables + 6u;
    for (uint16_t i = 0; user.messages != nullptr && i < user.nb_messages; ++i)
        if (user.messages[i].channel != 0)
            ++n;
    return n;
}

// Smallest power-of-two table (2^(n+1) entries of 32 words) that holds them.
void sizeFrameDescriptorTable(FIPCODE_CONF& code)
{
    code.max_id_number = 1;
    code.id_nbr_par = 0;
    code.max_fdt_length = 32;
    // Each step doubles the table, and the id_nbr_par bound also ends the loop. Example: 10
    // identifiers go (1, 0, 32), (3, 1, 64), (7, 2, 128), (15, 3, 256), giving id_nbr_par 3 and a
    // 256-word table.
    while (code.max_id_number < static_cast<uint16_t>(code.id_number) && code.id_nbr_par <= 10) {
        ++code.id_nbr_par;
        code.max_id_number = static_cast<uint16_t>(code.max_id_number * 2 + 1);
        code.max_fdt_length = static_cast<uint16_t>(code.max_fdt_length * 2);
    }
}

// Words 36 to 40 and 43 of an arbiter station.
void writeArbiterWords(const FIP_USERCONF& user, uint16_t* nc)
{
    // Expects user.arbiter to be set; placeArbiterZone, its only caller, runs only for stations
    // with is_arbiter nonzero.
    const FIP_USERARBITER& ba = *user.arbiter;
    nc[BA_Max_Subscriber_Number] = ba.ba_max_subscriber_number;
    const uint8_t subscriber =
        user.this_station != nullptr ? static_cast<uint8_t>(user.this_station->subscriber_number) : 0;
    // A subscriber number above the maximum is written as 0, and so is a missing this_station.
    nc[BA_Subscriber_Number] = subscriber > nc[BA_Max_Subscriber_Number] ? 0 : subscriber;
    nc[BA_Priority] = ba.ba_priority;
    const uint32_t m = nc[BA_Max_Subscriber_Number], p = nc[BA_Priority], s = nc[BA_Subscriber_Number];
    const uint32_t q = ba.ba_max_priority;
    // Example with m = 31, p = 0, s = 5 and optimization 1: election = (32 + 5 + 3) * 2 = 80, and
    // start = (16 * 32 + 260) * 2 = 1544.
    uint32_t start, election = ((m + 1) * (p + 1) + s + 3) * 2;
    switch (ba.ba_optimization) {
    case 1:
        start = (16 * (m + 1) + 260) * 2;
        break;
    case 2:
        start = ((m + 1) * (q + 1) + 260) * 2;
        break;
    case 3:
        start = ((m + 1) * (q + 1) + 3) * 2;
        break;
    // Any other optimization code gets a fixed start time, and its election time uses 256 in place
    // of m + 1.
    default:
        start = 8712;
        election = (256 * (p + 1) + s + 3) * 2;
        break;
    }
    nc[BA_Start_Time] = static_cast<uint16_t>(start);
    nc[BA_Election_Time] = static_cast<uint16_t>(election);
    nc[BA_ADR_MAX] = 4;
}

// Places the bus arbitrator zone after the variable zone; the user data zone follows.
QDX_ERROR_CODE placeArbiterZone(FIP_USERCONF& user, FIPCODE_CONF& code, uint32_t variable_zone_end)
{
    uint16_t* nc = code.network_conf;
    // The BA base counts in 1024-word units and is rounded up; for example, a variable zone ending
    // at word 9000 gives base 9 and address 9216.
    nc[BA_Base_B] = static_cast<uint16_t>(roundUp(variable_zone_end, kZoneUnit) / kZoneUnit);
    code.fip_config_ba_addr = nc[BA_Base_B] * kZoneUnit;
    nc[BA_Adr_FIFO_AMTRQ] = FIP_BA_FIFO_OFFSET;
    nc[BA_Adr_FIFO_UATRQ] = FIP_BA_FIFO_OFFSET + FIP_BA_FIFO_SPACING;
    nc[BA_Adr_FIFO_NATRQ] = FIP_BA_FIFO_OFFSET + 2 * FIP_BA_FIFO_SPACING;
    // The programs begin at the first page boundary at or past the base plus the gap; for example,
    // 9216 + 1000 = 10216 rounds up to page 160, which is word 10240.
    code.fip_prog_ba_addr = FIP_PAGE_WORDS * NbMemoryPageRequired(code.fip_config_ba_addr + kBaProgramGap);
    BaSizeCalculation(&user, &code);
    // Each of the four parts is rounded to whole pages on its own before they are added.
    const uint32_t pages = NbMemoryPageRequired(code.ba1_prog_size) + NbMemoryPageRequired(code.ba1_antidup_size) +
                           NbMemoryPageRequired(code.ba2_prog_size) + NbMemoryPageRequired(code.ba2_antidup_size);
    code.fip_data_user_addr = code.fip_prog_ba_addr + FIP_PAGE_WORDS * pages;
    // BA_Base_B and the three FIFO words are already in nc when this refuses. The arbiter words
    // are written only once the layout fits.
    if (code.fip_data_user_addr - code.fip_config_ba_addr > FIP_ZONE_OFFSET_LIMIT ||
        code.fip_data_user_addr > FIP_CONFIG_END)
        return BK_ERR_BA_MEMORY;
    writeArbiterWords(user, nc);
    return 0;
}

} // namespace

extern "C" {

QDX_ERROR_CODE CREATE_NETWORK_CONF(buskern_device_handle session)
{
    FIPCODE_CONF* code;
    FIP_USERCONF* user;
    if (const QDX_ERROR_CODE rc = fipcode::builderRecords(session, &code, &user))
        return rc;
    // Any earlier network table is replaced, so every build starts from zero-filled words.
    if (!fipcode::attachTable(code->network_conf, FIPCODE_NETWORK_CONF_WORDS))
        return BK_ERR_NO_MEMORY;
    uint16_t* nc = code->network_conf;

    // The frame descriptor table can hold 2047 identifiers; more would need a
    // table longer than its 16-bit length.
    const uint32_t identifiers = countIdentifiers(*user);
    if (identifiers > FIP_MAX_IDENTIFIERS)
        return BK_ERR_TOO_MANY_FRAMES;
    code->id_number = static_cast<int16_t>(identifiers);
    sizeFrameDescriptorTable(*code);

    // id_nbr_par goes in the top four bits and the frame descriptor table base, in 1024-word
    // units, in the rest; for example, id_nbr_par 3 gives 0x3000 | 24 = 0x3018.
    nc[FIP_Base_0] = static_cast<uint16_t>((code->id_nbr_par << 12) | kFipConfigIdBase);
    code->fip_config_id_addr = FIP_CONFIG_ID_ADDR;
    code->fdt_size = code->max_fdt_length;
    if (FIP_CONFIG_ID_ADDR + code->fdt_size > FIP_CONFIG_END)
        return BK_ERR_CONF_MEMORY;

    // The variable zone starts at the next 1024-word boundary after the frame descriptor table;
    // for example, a 256-word table takes one unit, so the base is 25 and the address is 25600.
    nc[FIP_Base_1] = static_cast<uint16_t>(kFipConfigIdBase + roundUp(code->max_fdt_length, kZoneUnit) / kZoneUnit);
    code->fip_config_var_addr = nc[FIP_Base_1] * kZoneUnit;

    // Eleven descriptors beyond the variables; the page-rounded size sets where the messaging
    // FIFOs start.
    code->vdt_size = FIPCODE_DESCRIPTOR_WORDS * (user->nb_variables + 11u);
    code->vdt_size_page_mult = FIP_PAGE_WORDS * NbMemoryPageRequired(static_cast<int32_t>(code->vdt_size));
    if (code->fip_config_var_addr + code->vdt_size_page_mult > FIP_CONFIG_END)
        return BK_ERR_TOO_MANY_VARIABLES;

    nc[FIP_Timer_Cnt] = timerCnt(*user);
    // The controller counts the slot time in half microseconds.
    nc[FIP_TSlot_Value] = static_cast<uint16_t>(fipcode::slotTimeTenths(user->speed, user->t_slot) / 5);

    // A frame type above FRAME_TYPE_SLOWFIP is refused before it reaches the table.
    if (user->frame_type > FRAME_TYPE_SLOWFIP)
        return BK_ERR_FRAME_TYPE;
    nc[FIP_Extend_Par] = user->frame_type;
    nc[FIP_Type_Station] = 4;
    nc[FIP_EOC_Signal] = 1;
    nc[FIP_Mode_Fonct] = getAccessMode(session);
    nc[FIP_Redundancy] = 0;
    nc[FIP_Net_Cnt] = 0;

    // The FIFO addresses are offsets from the variable zone base: reception sits right after the
    // page-rounded descriptors, and emission channel i sits 128 * (i + 1) words further on.
    nc[MSG_Adr_FIFO_Rec] = static_cast<uint16_t>(code->vdt_size_page_mult);
    nc[MSG_Repeat] = 3;
    for (uint32_t i = 0; i < FIPCODE_EMI_CHANNELS; ++i) {
        const uint32_t start = code->vdt_size_page_mult + kFifoSlotWords * (i + 1);
        nc[MSG_Adr_FIFO_Emi_0 + i] = static_cast<uint16_t>(start);
        // The channel's word is stored before this check, so a refusal leaves it in nc.
        if (start > FIP_ZONE_OFFSET_LIMIT)
            return BK_ERR_MSG_FIFO_MEMORY;
    }
    const uint32_t variable_zone_end = code->fip_config_var_addr + code->vdt_size_page_mult + kVariableZoneFifoWords;
    if (variable_zone_end > FIP_CONFIG_END)
        return BK_ERR_CONF_MEMORY;

    // A station that is not an arbiter has no BA zone: both BA addresses are 0, and user data
    // begins at the next 1024-word boundary.
    if (user->is_arbiter != 0) {
        if (const QDX_ERROR_CODE rc = placeArbiterZone(*user, *code, variable_zone_end))
            return rc;
    } else {
        code->fip_config_ba_addr = 0;
        code->fip_prog_ba_addr = 0;
        code->fip_data_user_addr = roundUp(variable_zone_end, kZoneUnit);
    }

    // User, emission and reception take three consecutive pages, and the message buffer takes the
    // page after them. For example, user data at 10240 gives pages 160, 161 and 162, and a buffer
    // at 10432, split as high 10 and low 192.
    nc[FIP_Page_Lib_User] = static_cast<uint16_t>(code->fip_data_user_addr / FIP_PAGE_WORDS);
    nc[FIP_Page_Lib_Emi] = static_cast<uint16_t>(nc[FIP_Page_Lib_User] + 1);
    nc[FIP_Page_Lib_Rec] = static_cast<uint16_t>(nc[FIP_Page_Lib_Emi] + 1);
    code->msg_buffer_addr = FIP_PAGE_WORDS * (nc[FIP_Page_Lib_Rec] + 1u);
    nc[MSG_Buffer_Pf] = fipcode::addressLow(code->msg_buffer_addr);
    nc[MSG_Buffer_PF] = fipcode::addressHigh(code->msg_buffer_addr);
    return 0;
}

QDX_ERROR_CODE LOAD_NETWORK_CONF(buskern_device_handle session)
{
    // Needs the table built by CREATE_NETWORK_CONF; without it nothing is written.
    FIPCODE_CONF* code = getFipCodeConf(session);
    if (code == nullptr || code->network_conf == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    FIP_DEVICECONF* device = getFipDeviceConf(session);
    if (device == nullptr)
        return BK_ERR_NO_MEM_DEVICECONF;
    if (fipcode::writeTable(session, code->network_conf, FIPCODE_NETWORK_CONF_WORDS, FIP_NETWORK_CONF_PAGE) != 0) {
        // A controller left with part of a configuration must not run it.
        _HWX_FULLFIP_RESET(device->device_type, device->device_handle);
        return BK_ERR_FULLFIP_ACCESS;
    }
    return 0;
}

} // extern "C"

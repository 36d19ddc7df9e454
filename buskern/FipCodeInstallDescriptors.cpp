// Frame descriptor table (every identifier the station handles, sorted, in a
// power-of-two table) and variable descriptor table (the station's side of
// each variable: direction, timing, value pages, access key).
#include <string.h>

#include <algorithm>

#include "FipCodeAccess.h"
#include "FipCodeErrors.h"
#include "FipCodeInstall.h"
#include "FipCodeInstallPages.h"
#include "FipCodeTiming.h"

namespace {

constexpr uint32_t kEntryWords = FIPCODE_DESCRIPTOR_WORDS;
constexpr uint16_t kFirstUserDescriptor = 11;
constexpr uint16_t kFirstBuiltInDescriptor = 3;
constexpr uint16_t kPeriodMax = 0x3FFF;
// Value pages start this far into the user data zone.
constexpr uint32_t kVarDataOffset = 320;

// Frame descriptor words.
enum { FD_Identifier = 0, FD_Type_Descriptor = 1, FD_Var_Desc_Ptr = 2, FD_Production_Period = 6, FD_Msg_Channel = 8 };
// Variable descriptor words.
enum {
    VD_Type_Descriptor = 0,
    VD_Access_Key = 1,
    VD_Value_Ptr = 3,
    VD_Value_User = 4,
    VD_Var_Type = 5,
    VD_Pdu_Type_Length = 9,
    VD_Consumption_Period = 10,
    VD_Consumption_Delay = 11,
    VD_Identifier = 15
};

enum : uint16_t { TD_PRODUCED = 0x0100, TD_CONSUMED = 0x0200, TD_CONSUMED_PROMPT = 0x0A00 };

// Periods the controller takes are 14-bit (by value: the records are packed).
uint16_t capPeriod(uint16_t period)
{
    return period < kPeriodMax ? period : kPeriodMax;
}

uint16_t subscriber(const FIPCODE_CONF& code)
{
    return code.network_conf[BA_Subscriber_Number];
}

// Identifiers the controller describes itself; a station variable that
// carries one gets no descriptor of its own.
bool isBuiltIn(uint16_t identifier, uint16_t s)
{
    return identifier == 0x1000 + s || identifier == 0x1100 + s || identifier == 0x1400 + s ||
           identifier == 0x9002 || identifier == 0x9003;
}

// The controller's own first frame descriptor carries identifier 0x0000 and
// leads the sorted table, so a variable or message of the station that used
// it would share its key and never be served: on a lookup the controller
// meets its own entry first. Such a configuration is refused outright.
constexpr uint16_t kReservedIdentifier = 0x0000;

// The tables are sized by the layout; without one built for this station
// there is nothing to fill.
bool layoutReady(const FIPCODE_CONF& code, const FIP_USERCONF& user)
{
    return code.network_conf != nullptr && code.fdt_size == kEntryWords * (code.max_id_number + 1u) &&
           code.id_number >= 6 && static_cast<uint32_t>(code.id_number) <= code.max_id_number + 1u &&
           code.vdt_size == kEntryWords * (user.nb_variables + 11u);
}

// The session's records for a descriptor table, refused when the layout
// was not built for this station.
QDX_ERROR_CODE descriptorRecords(buskern_device_handle session, FIPCODE_CONF** code, FIP_USERCONF** user)
{
    if (const QDX_ERROR_CODE rc = fipcode::builderRecords(session, code, user))
        return rc;
    return layoutReady(**code, **user) ? 0 : BK_ERR_NO_MEM_CODECONF;
}

uint16_t* entry(uint16_t* table, uint32_t index)
{
    return table + kEntryWords * index;
}

QDX_ERROR_CODE fillVariableFrame(const FIP_USERVAR& var, uint16_t k, uint16_t* fd, FIPCODE_CONF& code)
{
    fd[FD_Identifier] = var.identifier;
    fd[FD_Type_Descriptor] = (var.messages_service & VAR_MSG_RECEPTION_ENABLED) ? 1 : 0;
    fd[FD_Var_Desc_Ptr] = static_cast<uint16_t>(kEntryWords * (kFirstUserDescriptor + k));
    if (var.type != VAR_TYPE_PRODUCED)
        return 0;
    if (var.refreshment_type == 1 || var.refreshment_type == 2)
        fd[FD_Production_Period] = capPeriod(var.refreshment_period);
    if (var.msg_channel == VAR_MSG_CHANNEL_NO_EMISSION)
        fd[FD_Msg_Channel] = 0;
    else if (var.msg_channel >= 0 && var.msg_channel <= FIP_MSG_CHANNEL_MAX)
        fd[FD_Msg_Channel] = static_cast<uint16_t>(var.msg_channel);
    else
        return BK_ERR_CHANNEL;
    if (var.msg_channel == 0 && (var.messages_service & VAR_MSG_EMISSION_ENABLED))
        code.fifo_emission_required[0] = 1;
    return 0;
}

void fillBuiltInFrames(uint16_t* fdt, uint16_t s)
{
    static const uint16_t kIds[6] = {0x0000, 0x1000, 0x1100, 0x1400, 0x9002, 0x9003};
    static const bool kPerStation[6] = {false, true, true, true, false, false};
    static const uint16_t kPtr[6] = {0, 128, 112, 64, 80, 0};
    for (int i = 0; i < 6; ++i) {
        uint16_t* fd = entry(fdt, i);
        fd[FD_Identifier] = static_cast<uint16_t>(kIds[i] + (kPerStation[i] ? s : 0));
        fd[FD_Var_Desc_Ptr] = kPtr[i];
    }
}

// Built-in variable descriptors 3 to 10: type, var type, PDU/length, identifier.
void fillBuiltInVariables(uint16_t* vdt, uint16_t s)
{
    struct Row {
        uint16_t type, var_type, pdu_length, identifier;
        bool per_station;
    };
    static const Row kRows[8] = {
        {TD_CONSUMED, 0x0004, 0x5007, 0x1400, false}, {TD_PRODUCED, 0x0070, 0x5005, 0x1400, true},
        {TD_CONSUMED, 0x0004, 0x5046, 0x9002, false}, {TD_PRODUCED, 0x0070, 0x5044, 0x9002, false},
        {TD_PRODUCED, 0x0070, 0x500F, 0x1100, true},  {TD_PRODUCED, 0x0070, 0x5029, 0x1000, true},
        {TD_CONSUMED, 0x0004, 0x5006, 0x9003, false}, {TD_PRODUCED, 0x0070, 0x5004, 0x9003, false}};
    for (int i = 0; i < 8; ++i) {
        uint16_t* vd = entry(vdt, kFirstBuiltInDescriptor + i);
        vd[VD_Type_Descriptor] = kRows[i].type;
        vd[VD_Access_Key] = static_cast<uint16_t>(kFirstBuiltInDescriptor + i);
        vd[VD_Var_Type] = kRows[i].var_type;
        vd[VD_Pdu_Type_Length] = kRows[i].pdu_length;
        vd[VD_Identifier] = static_cast<uint16_t>(kRows[i].identifier + (kRows[i].per_station ? s : 0));
    }
}

bool lengthAllowed(const FIP_USERVAR& var)
{
    switch (var.refreshment_type) {
    case 0:
        return var.length <= 126;
    case 1:
        return var.length <= 125;
    default:
        return var.length >= 6 && var.length <= 120 && var.length % 2 == 0;
    }
}

QDX_ERROR_CODE fillUserVariable(const FIP_USERVAR& var, uint8_t speed, uint16_t* vd)
{
    if (var.type != VAR_TYPE_PRODUCED && var.type != VAR_TYPE_CONSUMED)
        return BK_ERR_VDT_TYPE;
    if (var.refreshment_type > 2)
        return BK_ERR_VDT_REFRESH;
    if (!lengthAllowed(var))
        return BK_ERR_VDT_LENGTH;
    static const uint8_t kOverhead[2][3] = {{0, 1, 5}, {2, 3, 7}};
    const uint8_t frame_length = static_cast<uint8_t>(var.length + kOverhead[var.type][var.refreshment_type]);
    vd[VD_Pdu_Type_Length] = static_cast<uint16_t>(((var.pdu & 0xFF) << 8) | frame_length);
    vd[VD_Identifier] = var.identifier;
    if (var.type == VAR_TYPE_PRODUCED) {
        vd[VD_Type_Descriptor] = TD_PRODUCED;
        if (var.refreshment_type == 2) {
            vd[VD_Var_Type] = 0x4C;
        } else {
            uint16_t flags = 0;
            if (var.msg_channel == 0 && (var.messages_service & VAR_MSG_EMISSION_ENABLED))
                flags |= 0x20;
            if (var.messages_service & VAR_APERIODIC_REQUEST_ENABLED)
                flags |= 0x10;
            vd[VD_Var_Type] = static_cast<uint16_t>((var.refreshment_type == 1 ? 0x48 : 0x40) + flags);
        }
        return 0;
    }
    const bool prompt = var.refreshment_type == 2 || var.promptitude_type == 1;
    vd[VD_Type_Descriptor] = prompt ? TD_CONSUMED_PROMPT : TD_CONSUMED;
    vd[VD_Var_Type] = 0x0004;
    if (prompt)
        vd[VD_Consumption_Period] = capPeriod(var.promptitude_period);
    if (var.refreshment_type == 2) {
        // Time to send the frame itself: its bits plus the frame overhead.
        const uint32_t delay = (frame_length * 8u + 50u) * fipcode::bitTimeTenths(speed) / 10u;
        vd[VD_Consumption_Delay] = static_cast<uint16_t>(delay);
    }
    return 0;
}

// First and last descriptors whose values the controller time-stamps.
void markTimeVariables(uint16_t* vdt, uint16_t var_number, uint16_t* nc)
{
    bool first = true;
    for (uint16_t i = kFirstBuiltInDescriptor; i < var_number; ++i) {
        const uint16_t* vd = entry(vdt, i);
        const uint16_t td = vd[VD_Type_Descriptor];
        const bool timed = (td & TD_CONSUMED_PROMPT) == TD_CONSUMED_PROMPT ||
                           ((td & TD_PRODUCED) != 0 && (vd[VD_Var_Type] & 0x08) != 0);
        if (!timed)
            continue;
        const uint16_t offset = static_cast<uint16_t>(kEntryWords * vd[VD_Access_Key] + 2);
        if (first)
            nc[FIP_First_Var_Time] = offset;
        nc[FIP_Last_Var_Time] = offset;
        first = false;
    }
}

} // namespace

extern "C" {

QDX_ERROR_CODE CREATE_FRAME_DESCRIPTOR_TABLE(buskern_device_handle session)
{
    FIPCODE_CONF* code;
    FIP_USERCONF* user;
    if (const QDX_ERROR_CODE rc = descriptorRecords(session, &code, &user))
        return rc;
    if (!fipcode::attachTable(code->frame_descritor_table, code->fdt_size))
        return BK_ERR_NO_MEMORY;
    uint16_t* fdt = code->frame_descritor_table;
    memset(code->fifo_emission_required, 0, sizeof code->fifo_emission_required);
    const uint16_t s = subscriber(*code);
    fillBuiltInFrames(fdt, s);

    uint32_t next = 6;
    uint16_t placed = 0;
    for (uint16_t i = 0; user->variables != nullptr && i < user->nb_variables; ++i) {
        const FIP_USERVAR& var = user->variables[i];
        if (isBuiltIn(var.identifier, s)) {
            --code->id_number;
            continue;
        }
        if (var.identifier == kReservedIdentifier)
            return BK_ERR_RESERVED_IDENTIFIER;
        if (const QDX_ERROR_CODE rc = fillVariableFrame(var, placed, entry(fdt, next), *code))
            return rc;
        ++next;
        ++placed;
    }
    for (uint16_t i = 0; user->messages != nullptr && i < user->nb_messages; ++i) {
        const FIP_USERMSG& msg = user->messages[i];
        if (msg.channel == 0)
            continue;
        if (msg.channel > FIP_MSG_CHANNEL_MAX)
            return BK_ERR_FDT_CHANNEL;
        if (msg.source_identifier == kReservedIdentifier)
            return BK_ERR_RESERVED_IDENTIFIER;
        uint16_t* fd = entry(fdt, next++);
        fd[FD_Identifier] = msg.source_identifier;
        fd[FD_Type_Descriptor] = (msg.type & MSG_TYPE_EMITTED) ? 0 : 1;
        fd[FD_Var_Desc_Ptr] = static_cast<uint16_t>(kEntryWords);
        fd[FD_Msg_Channel] = msg.channel;
        code->fifo_emission_required[msg.channel] = 1;
    }

    // Sort the entries in use on their identifier (entries move whole), then
    // fill the rest of the table with the last one so that it stays sorted.
    const uint32_t used = static_cast<uint16_t>(code->id_number);
    struct Entry {
        uint16_t words[kEntryWords];
    };
    Entry* entries = reinterpret_cast<Entry*>(fdt);
    std::stable_sort(entries, entries + used,
                     [](const Entry& a, const Entry& b) { return a.words[FD_Identifier] < b.words[FD_Identifier]; });
    for (uint32_t i = used; i <= code->max_id_number; ++i)
        entries[i] = entries[used - 1];
    return 0;
}

QDX_ERROR_CODE CREATE_VARIABLE_DESCRIPTOR_TABLE(buskern_device_handle session)
{
    FIPCODE_CONF* code;
    FIP_USERCONF* user;
    if (const QDX_ERROR_CODE rc = descriptorRecords(session, &code, &user))
        return rc;
    if (code->fip_data_user_addr + FIP_PAGE_WORDS * (user->nb_variables + 14u) > FIP_CONFIG_END)
        return BK_ERR_TOO_MANY_VARIABLES;
    if (!fipcode::attachTable(code->variable_descriptor_table, code->vdt_size))
        return BK_ERR_NO_MEMORY;
    uint16_t* vdt = code->variable_descriptor_table;
    const uint16_t s = subscriber(*code);
    fillBuiltInVariables(vdt, s);

    uint16_t next = kFirstUserDescriptor;
    for (uint16_t i = 0; user->variables != nullptr && i < user->nb_variables; ++i) {
        const FIP_USERVAR& var = user->variables[i];
        if (isBuiltIn(var.identifier, s))
            continue;
        if (const QDX_ERROR_CODE rc = fillUserVariable(var, user->speed, entry(vdt, next)))
            return rc;
        ++next;
    }
    code->var_number = static_cast<int16_t>(next);

    // Each descriptor owns one value page, two with free access (mode 1).
    // A second page is only given when it was counted, so that no descriptor
    // points at its neighbour's page whatever mode the board reports.
    const bool two_pages = getAccessMode(session) == 1;
    const uint32_t pages_each = two_pages ? 2 : 1;
    code->var_data_addr = code->fip_data_user_addr + kVarDataOffset;
    code->receive_msg_data_addr = code->var_data_addr + FIP_PAGE_WORDS * pages_each * next;
    if (code->receive_msg_data_addr > FIP_CONFIG_END)
        return BK_ERR_CONF_MEMORY;
    const uint32_t first_page = code->var_data_addr / FIP_PAGE_WORDS;
    for (uint16_t i = kFirstBuiltInDescriptor; i < next; ++i) {
        uint16_t* vd = entry(vdt, i);
        vd[VD_Access_Key] = i;
        vd[VD_Value_Ptr] = static_cast<uint16_t>(first_page + pages_each * (i - kFirstBuiltInDescriptor));
        if (two_pages)
            vd[VD_Value_User] = static_cast<uint16_t>(vd[VD_Value_Ptr] + 1);
    }
    markTimeVariables(vdt, next, code->network_conf);
    return 0;
}

QDX_ERROR_CODE LOAD_NETWORK_DATABASE(buskern_device_handle session)
{
    FIPCODE_CONF* code = getFipCodeConf(session);
    if (code == nullptr || code->network_conf == nullptr || code->frame_descritor_table == nullptr ||
        code->variable_descriptor_table == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    const uint16_t* nc = code->network_conf;
    if (const QDX_ERROR_CODE rc =
            fipcode::writeTable(session, code->frame_descritor_table, code->fdt_size, 16u * (nc[FIP_Base_0] & 0x3FF)))
        return rc;
    return fipcode::writeTable(session, code->variable_descriptor_table, code->vdt_size, 16u * nc[FIP_Base_1]);
}

} // extern "C"

// Debug dumps of a session on standard output, for the library's maintainers.
// Every field line ends its label at the same column so that dumps of two
// sessions can be compared side by side.
#include <stdio.h>
#include <string.h>

#include "BusKernMemMng.h"

namespace {

// Prints a session's three parts as indented, labelled lines on standard output, each part under a
// 79-column banner. The exported dbgPrint functions take a member from the handle and print an
// unallocated line where a pointer is null. They pass everything else to small helpers: label pads
// each name so " : " falls at one column, and dec, hex4, hex2 and text add the value. The table
// dumpers walk the flat FIPCODE_CONF word arrays, using the geometry enums for strides and
// WordLabel lists that name chosen word offsets. Every function only reads and prints.
const int kBannerWidth = 79;
const int kValueColumn = 32;  // where " : " starts in a field line

void banner(const char* title)
{
    char edge[kBannerWidth + 1];
    memset(edge, '*', kBannerWidth);
    edge[0] = '/';
    edge[kBannerWidth - 1] = '/';
    edge[kBannerWidth] = '\0';
    const int inner = kBannerWidth - 4;
    const int len = static_cast<int>(strlen(title));
    const int left = (inner - len) / 2;
    printf("%s\n", edge);
    // %*s with an empty string prints that many spaces, and the right pad takes the odd space: a
    // 30-character title gets 22 spaces on the left and 23 on the right.
    printf("/*%*s%s%*s*/\n", left, "", title, inner - len - left, "");
    printf("%s\n", edge);
}

// "<indent>- <label padded to the value column> : "
void label(int indent, const char* name)
{
    // Name width is 32 minus indent minus 2, so " : " starts at column 32; at indent 4 the name
    // field is 26 wide, at indent 12 it is 18. Width is a minimum, so a longer name pushes the
    // colon right.
    printf("%*s- %-*s : ", indent, "", kValueColumn - indent - 2, name);
}

// A label with nothing after the colon, used to head a nested group.
void title(int indent, const char* name)
{
    label(indent, name);
    printf("\n");
}

// Every value passes through long and prints with %ld; like every field line here, the line ends
// with a space before the newline.
void dec(int indent, const char* name, long value)
{
    label(indent, name);
    printf("%ld \n", value);
}

// Zero-pads to at least four hex digits; a wider value prints in full.
void hex4(int indent, const char* name, unsigned value)
{
    label(indent, name);
    printf("0x%04x \n", value);
}

// At least two hex digits, so segment 5 prints as 0x05.
void hex2(int indent, const char* name, unsigned value)
{
    label(indent, name);
    printf("0x%02x \n", value);
}

void text(int indent, const char* name, const char* value)
{
    label(indent, name);
    printf("%s \n", value);
}

void unallocated()
{
    // Uses a fixed 8-space indent, so under a title at indent 4 it lines up with that title's
    // children.
    printf("        - unallocated \n");
}

// --- user configuration --------------------------------------------------------

void dumpInstructions(const char* count_label, const char* list_label, uint16_t count,
                      const FIP_INSTRUCTION* slots)
{
    // The count and the list heading print even when slots is null; the loop then prints no
    // entries.
    dec(8, count_label, count);
    title(8, list_label);
    // Precision FIP_INSTRUCTION_SIZE caps each slot at that many characters, and printing stops
    // earlier at a terminator.
    for (uint16_t i = 0; slots != nullptr && i < count; ++i)
        printf("            - %.*s \n", FIP_INSTRUCTION_SIZE, slots[i]);
}

// A null arbiter gives its title and one unallocated line. Otherwise its scalars and both
// instruction lists print at indent 8.
void dumpArbiter(const FIP_USERARBITER* ba)
{
    title(4, "arbiter");
    if (ba == nullptr) {
        unallocated();
        return;
    }
    dec(8, "ba_max_subscriber_number", ba->ba_max_subscriber_number);
    dec(8, "ba_priority", ba->ba_priority);
    dec(8, "ba_max_priority", ba->ba_max_priority);
    dec(8, "ba_optimization", ba->ba_optimization);
    dumpInstructions("nb_ba_1_instructions", "ba_1_instructions", ba->nb_ba_1_instructions, ba->ba_1_instructions);
    dumpInstructions("nb_ba_2_instructions", "ba_2_instructions", ba->nb_ba_2_instructions, ba->ba_2_instructions);
}

// Identifier, PDU and both periods print as four-digit hex and messages_service as two-digit hex;
// the remaining fields print in decimal.
void dumpVariable(const FIP_USERVAR& v)
{
    text(12, "name", v.name);
    hex4(12, "identifier", v.identifier);
    hex4(12, "pdu", v.pdu);
    dec(12, "length", v.length);
    dec(12, "type", v.type);
    dec(12, "refreshment_type", v.refreshment_type);
    hex4(12, "refreshment_period", v.refreshment_period);
    dec(12, "promptitude_type", v.promptitude_type);
    hex4(12, "promptitude_period", v.promptitude_period);
    dec(12, "msg_channel", v.msg_channel);
    hex2(12, "messages_service", v.messages_service);
}

// Identifiers print in four-digit hex and segments in two-digit hex, matching the setter widths
// uint16_t and uint8_t.
void dumpMessage(const FIP_USERMSG& m)
{
    text(12, "name", m.name);
    dec(12, "type", m.type);
    dec(12, "channel", m.channel);
    dec(12, "acknowledgment", m.acknowledgment);
    hex4(12, "destination_identifier", m.destination_identifier);
    hex2(12, "destination_segment", m.destination_segment);
    hex4(12, "source_identifier", m.source_identifier);
    hex2(12, "source_segment", m.source_segment);
}

// Each string goes to %s as it is, so tag_name, type_name and description must be non-null and
// terminated.
void dumpTag(const FIP_USERTAG& t)
{
    text(12, "tag_name", t.tag_name);
    dec(12, "tag_id", t.tag_id);
    text(12, "type_name", t.type_name);
    dec(12, "type_id", t.type_id);
    dec(12, "access_rights", t.access_rights);
    text(12, "description", t.description);
    hex4(12, "identifier", t.identifier);
    dec(12, "start_bit", t.start_bit);
    dec(12, "stop_bit", t.stop_bit);
    dec(12, "endianness", t.endianness);
}

// Prints the count at indent 4, then each record under a "number i" line with i counting from 0; a
// null array prints the count and nothing else. Record and Dump are deduced, so dumpVariable,
// dumpMessage and dumpTag plug in unchanged.
template <class Record, class Dump>
void dumpList(const char* count_label, uint16_t count, const Record* records, Dump dump)
{
    dec(4, count_label, count);
    // i has the same uint16_t type as count, so the loop ends for every count up to 65535.
    for (uint16_t i = 0; records != nullptr && i < count; ++i) {
        printf("        - number %d \n", i);
        dump(records[i]);
    }
}

// --- code configuration --------------------------------------------------------

struct WordLabel {
    // Word offset inside one entry or block. It is used without a check, so it must stay below the
    // entry's width: 16 for descriptors, 4 or 5 for FIFO blocks, 64 for network_conf.
    int word;
    const char* name;
};

const WordLabel kNetworkConfWords[] = {
    {0, "FIP_Base_0"}, {1, "FIP_Base_1"}, {2, "FIP_First_Var_Time"}, {3, "FIP_Last_Var_Time"},
    {4, "FIP_Timer_Cnt"}, {5, "FIP_Page_Lib_User"}, {6, "FIP_Page_Lib_Rec"}, {7, "FIP_Page_Lib_Emi"},
    {8, "FIP_TSlot_Value"}, {9, "FIP_Extend_Par"}, {10, "FIP_Type_Station"}, {11, "FIP_EOC_Signal"},
    {12, "FIP_Mode_Fonct"}, {13, "FIP_Redundancy"}, {14, "FIP_Net_Cnt"},
    {16, "MSG_Adr_FIFO_Rec"}, {17, "MSG_Buffer_PF"}, {18, "MSG_Buffer_Pf"}, {19, "MSG_Repeat"},
    {20, "MSG_Adr_FIFO_Emi_0"}, {21, "MSG_Adr_FIFO_Emi_1"}, {22, "MSG_Adr_FIFO_Emi_2"},
    {23, "MSG_Adr_FIFO_Emi_3"}, {24, "MSG_Adr_FIFO_Emi_4"}, {25, "MSG_Adr_FIFO_Emi_5"},
    {26, "MSG_Adr_FIFO_Emi_6"}, {27, "MSG_Adr_FIFO_Emi_7"}, {28, "MSG_Adr_FIFO_Emi_8"},
    {32, "BA_Base_B"}, {33, "BA_Adr_FIFO_AMTRQ"}, {34, "BA_Adr_FIFO_UATRQ"}, {35, "BA_Adr_FIFO_NATRQ"},
    {36, "BA_Subscriber_Number"}, {37, "BA_Max_Subscriber_Number"},
    {38, "BA_Priority"}, {39, "BA_Start_Time"}, {40, "BA_Election_Time"}, {41, "BA_MAC_Time"},
    {42, "BA_ADR"}, {43, "BA_ADR_MAX"}};

// Names six of the sixteen words of a frame descriptor; the others do not print.
const WordLabel kFrameDescriptorWords[] = {{0, "Identifier"}, {1, "Type_Descriptor"}, {2, "Var_Desc_Ptr"},
                                           {6, "Production_Period"}, {8, "Msg_Channel"}, {15, "User_Field"}};

// Names twelve of the sixteen words; words 2 and 12 to 14 do not print.
const WordLabel kVariableDescriptorWords[] = {
    {0, "Type_Descriptor"}, {1, "Access_Key"}, {3, "Value_Ptr"}, {4, "Value_User"},
    {5, "Var_Type"}, {6, "Value_9002"}, {7, "Var_Status"}, {8, "Config_Evt"},
    {9, "Pdu_Type_Length"}, {10, "Consumption_Period"}, {11, "Consumption_Delay"}, {15, "Identifier"}};

const WordLabel kFifoRecWords[] = {{0, "Indicator_FIFO"}, {1, "Address_Data_PF"}, {2, "Address_Data_Pf"},
                                   {3, "Address_Next"}};

// The emission block has one more word than the reception block; Desc_FIFO at word 3 moves
// Address_Next to word 4.
const WordLabel kFifoEmiWords[] = {{0, "Indicator_FIFO"}, {1, "Address_Data_PF"}, {2, "Address_Data_Pf"},
                                   {3, "Desc_FIFO"}, {4, "Address_Next"}};

// N is deduced from the array, so adding a WordLabel needs no count change; words print in table
// order.
template <size_t N>
void dumpWords(int indent, const uint16_t* words, const WordLabel (&labels)[N])
{
    for (const WordLabel& l : labels)
        hex4(indent, l.name, words[l.word]);
}

// count comes from max_id_number or var_number, not from the table's size, so those fields set how
// many 16-word entries are read.
template <size_t N>
void dumpDescriptors(const char* table_label, const char* entry_label, const uint16_t* table, int count,
                     const WordLabel (&labels)[N])
{
    title(4, table_label);
    if (table == nullptr) {
        unallocated();
        return;
    }
    for (int i = 0; i < count; ++i) {
        printf("        - %s number %d \n", entry_label, i);
        // Entry i starts at word 16*i; for example, frame descriptor 2's Msg_Channel is word 40.
        dumpWords(12, table + i * FIPCODE_DESCRIPTOR_WORDS, labels);
    }
}

// Takes a plain pointer and a label count so the reception and emission label tables share one
// walker.
void dumpFifoBlocks(const uint16_t* fifo, int blocks, int words_per_block, const WordLabel* labels, size_t nlabels)
{
    for (int b = 0; b < blocks; ++b) {
        printf("        - Block n %02d          : \n", b);
        for (size_t l = 0; l < nlabels; ++l)
            hex4(12, labels[l].name, fifo[b * words_per_block + labels[l].word]);
    }
}

void dumpNetworkConf(const FIPCODE_CONF& code)
{
    title(4, "network_conf");
    if (code.network_conf == nullptr)
        unallocated();
    else
        dumpWords(8, code.network_conf, kNetworkConfWords);
}

void dumpSegments(const FIPCODE_CONF& code)
{
    title(4, "messaging_segment_table");
    if (code.messaging_segment_table == nullptr) {
        unallocated();
        return;
    }
    // One line per segment number from 0 to 255, numbered with three zero-padded digits.
    for (int i = 0; i < FIPCODE_SEGMENT_WORDS; ++i)
        printf("        - Segment n %03d          : 0x%04x \n", i, code.messaging_segment_table[i]);
}

// The reception FIFO is one 120-word area. The emission table holds nine 120-word channel areas
// side by side.
void dumpFifos(const FIPCODE_CONF& code)
{
    title(4, "messaging_fifo_reception");
    if (code.messaging_fifo_reception == nullptr)
        unallocated();
    else
        dumpFifoBlocks(code.messaging_fifo_reception, FIPCODE_FIFO_REC_BLOCKS, FIPCODE_FIFO_REC_WORDS, kFifoRecWords,
                       sizeof kFifoRecWords / sizeof kFifoRecWords[0]);
    // 24 * 5 gives 120 words per channel, so channel 4 starts at word 480.
    const int area = FIPCODE_FIFO_EMI_BLOCKS * FIPCODE_FIFO_EMI_WORDS;
    for (int ch = 0; ch < FIPCODE_EMI_CHANNELS; ++ch) {
        // A skipped channel prints nothing, not even a heading, so the dump shows only the
        // channels that fifo_emission_required marks.
        if (code.fifo_emission_required[ch] == 0)
            continue;
        printf("    - messaging_fifo_emission n %d: \n", ch);
        // The null test runs per channel, so a null table with three required channels gives three
        // unallocated lines.
        if (code.messaging_fifo_emission == nullptr)
            unallocated();
        else
            dumpFifoBlocks(code.messaging_fifo_emission + ch * area, FIPCODE_FIFO_EMI_BLOCKS, FIPCODE_FIFO_EMI_WORDS,
                           kFifoEmiWords, sizeof kFifoEmiWords / sizeof kFifoEmiWords[0]);
    }
}

void dumpArbiterTables(const FIPCODE_CONF& code)
{
    title(4, "ba_testp_antidup");
    if (code.ba_testp_antidup == nullptr)
        unallocated();
    // The loop repeats the null test, so a null table prints only the unallocated line.
    for (int i = 0; code.ba_testp_antidup != nullptr && i < FIPCODE_TESTP_PAIRS; ++i)
        printf("        - Element n %03d          : Identifier 0x%04x - Reserved_Word 0x%04x \n", i,
               code.ba_testp_antidup[2 * i], code.ba_testp_antidup[2 * i + 1]);
    title(4, "fifo_ba");
    if (code.fifo_ba == nullptr) {
        printf("        - unallocated \n ");
        return;
    }
    for (int f = 0; f < FIPCODE_FIFO_BA_COUNT; ++f) {
        printf("        - fifo n %d               : \n", f);
        // Each FIFO spans 60 two-word blocks, or 120 words, so FIFO 2 starts at word 240.
        const uint16_t* fifo = code.fifo_ba + f * FIPCODE_FIFO_BA_BLOCKS * 2;
        for (int b = 0; b < FIPCODE_FIFO_BA_BLOCKS; ++b)
            printf("            - Block n %02d         : Address_Next 0x%04x - Reserved_Word 0x%04x \n", b,
                   fifo[2 * b + 1], fifo[2 * b]);
    }
}

// The scalars come last in the code dump.
void dumpCodeScalars(const FIPCODE_CONF& code)
{
    dec(4, "id_number", code.id_number);
    dec(4, "var_number", code.var_number);
    dec(4, "max_id_number", code.max_id_number);
    dec(4, "max_fdt_length", code.max_fdt_length);
    dec(4, "id_nbr_par", code.id_nbr_par);
    dec(4, "vdt_size", code.vdt_size);
    dec(4, "vdt_size_page_mult", code.vdt_size_page_mult);
    dec(4, "fdt_size", code.fdt_size);
    // One line per emission channel, 0 to 8, printed whether or not the channel is required.
    for (int ch = 0; ch < FIPCODE_EMI_CHANNELS; ++ch)
        printf("    - fifo_emission_required[%d]  : %d \n", ch, code.fifo_emission_required[ch]);
    // A local name and value table lets the twelve addresses share one hex print loop in
    // declaration order.
    const struct {
        const char* name;
        uint32_t value;
    } addresses[] = {{"fip_config_id_addr", code.fip_config_id_addr},
                     {"fip_config_var_addr", code.fip_config_var_addr},
                     {"fip_config_ba_addr", code.fip_config_ba_addr},
                     {"fip_prog_ba_addr", code.fip_prog_ba_addr},
                     {"fip_prog_ba1_addr", code.fip_prog_ba1_addr},
                     {"fip_prog_ba2_addr", code.fip_prog_ba2_addr},
                     {"fip_data_user_addr", code.fip_data_user_addr},
                     {"msg_buffer_addr", code.msg_buffer_addr},
                     {"var_data_addr", code.var_data_addr},
                     {"receive_msg_data_addr", code.receive_msg_data_addr},
                     {"send_msg_data_addr", code.send_msg_data_addr},
                     {"fip_end_config_addr", code.fip_end_config_addr}};
    for (const auto& a : addresses) {
        label(4, a.name);
        // The cast makes the argument match %lx; these addresses print without zero padding.
        printf("0x%lx \n", static_cast<unsigned long>(a.value));
    }
}

} // namespace

extern "C" {

void dbgPrintFipDeviceConf(buskern_device_handle session)
{
    banner("BUSKERN_SESSION - FIP_DEVICECONF");
    // A null session and a null device_conf print the same unallocated heading.
    const FIP_DEVICECONF* dev = session != nullptr ? session->device_conf : nullptr;
    if (dev == nullptr) {
        printf("    - fipdevice_conf               : \n");
        unallocated();
        return;
    }
    // The device lines keep their own, narrower column.
    printf("    - device_type    : %d \n", dev->device_type);
    printf("    - device_index   : %d \n", dev->device_index);
    printf("    - device_is_used : %d \n", dev->device_is_used);
    // The handle goes through uint32_t, then unsigned long, so a negative handle prints as its
    // 32-bit two's-complement pattern, for example -1 as ffffffff, with no 0x prefix.
    printf("    - device_handle  : %lx \n", static_cast<unsigned long>(static_cast<uint32_t>(dev->device_handle)));
}

void dbgPrintFipUserConf(buskern_device_handle session)
{
    banner("BUSKERN_SESSION - FIP_USERCONF");
    // A null session and a null user_conf both end the dump after the heading.
    const FIP_USERCONF* conf = session != nullptr ? session->user_conf : nullptr;
    if (conf == nullptr) {
        printf("    - fipuser_conf               : \n");
        unallocated();
        return;
    }
    title(4, "this_station");
    // A missing station prints one unallocated line, and the dump goes on with the rest of the
    // configuration.
    if (conf->this_station == nullptr) {
        unallocated();
    } else {
        dec(8, "subscriber_number", conf->this_station->subscriber_number);
        text(8, "subscriber_name", conf->this_station->subscriber_name);
    }
    dec(4, "speed", conf->speed);
    dec(4, "t_slot", conf->t_slot);
    dec(4, "silence", conf->silence);
    dec(4, "turn_around", conf->turn_around);
    dec(4, "frame_type", conf->frame_type);
    dec(4, "is_arbiter", conf->is_arbiter);
    // The arbiter and the three lists each check their own pointer, so one missing part does not
    // hide the others.
    dumpArbiter(conf->arbiter);
    dumpList("nb_variables", conf->nb_variables, conf->variables, dumpVariable);
    dumpList("nb_messages", conf->nb_messages, conf->messages, dumpMessage);
    dumpList("nb_tags", conf->nb_tags, conf->tags, dumpTag);
}

void dbgPrintFipCodeConf(buskern_device_handle session)
{
    banner("BUSKERN_SESSION - FIPCODE_CONF");
    // A null session and a null code_conf both end the dump after the heading.
    const FIPCODE_CONF* code = session != nullptr ? session->code_conf : nullptr;
    if (code == nullptr) {
        printf("    - fipcode_conf               : \n");
        unallocated();
        return;
    }
    // Tables print first, in this order: network, frame descriptors, variable descriptors,
    // segments, FIFOs, arbiter tables; the scalar fields follow last.
    dumpNetworkConf(*code);
    // max_id_number and var_number set how many 16-word entries are read, so they must match what
    // the tables hold.
    dumpDescriptors("frame_descritor_table", "frame_descriptor", code->frame_descritor_table, code->max_id_number,
                    kFrameDescriptorWords);
    dumpDescriptors("variable_descriptor_table", "variable_descriptor", code->variable_descriptor_table,
                    code->var_number, kVariableDescriptorWords);
    dumpSegments(*code);
    dumpFifos(*code);
    dumpArbiterTables(*code);
    dumpCodeScalars(*code);
}

void dbgPrintBusKernSession(buskern_device_handle session)
{
    // Each part dump prints its own banner after this one; with a null session, only this banner
    // and one unallocated line appear.
    banner("BUSKERN_SESSION");
    if (session == nullptr) {
        printf("    - buskern_session               : \n");
        unallocated();
        return;
    }
    dbgPrintFipDeviceConf(session);
    dbgPrintFipUserConf(session);
    dbgPrintFipCodeConf(session);
}

} // extern "C"

// Printouts of a station configuration (see ConfPrint.h). Texts are printed
// within their fields' sizes, so a record without an end mark stays bounded.
#include "ConfPrint.h"

#include <stdio.h>

namespace {

// The banner line printed above and below the title of print_conf's output.
const char kBanner[] = "/*****************************************************************************/";

// Two lines for a missing record: its label with an empty value, then "unallocated" one level
// deeper. print_tag_conf and print_msg_conf use it; print_conf prints its own pair with a
// different label.
void unallocated(const char* what)
{
    printf("    - %s : \n", what);
    puts("        - unallocated ");
}

// The count line, then the list label, then one line per instruction. A count of 0 prints only the
// two labels.
void printInstructions(const char* label_count, const char* label_list, uint16_t count,
                       const FIP_INSTRUCTION* instructions)
{
    printf("%s%d \n", label_count, count);
    printf("%s\n", label_list);
    // The null test is part of the loop condition, so a nonzero count with no list still prints
    // the count but no entries.
    for (uint16_t i = 0; instructions != nullptr && i < count; ++i)
        printf("            - %.*s \n", FIP_INSTRUCTION_SIZE, instructions[i]);
}

// The four numeric settings, then the two instruction lists, BA 1 before BA 2.
void printArbiter(const FIP_USERARBITER& a)
{
    puts("    - arbiter                    : ");
    printf("        - ba_max_subscriber_number : %d \n", a.ba_max_subscriber_number);
    printf("        - ba_priority            : %d \n", a.ba_priority);
    printf("        - ba_max_priority        : %d \n", a.ba_max_priority);
    printf("        - ba_optimization        : %d \n", a.ba_optimization);
    printInstructions("        - nb_ba_1_instructions   : ", "        - ba_1_instructions      : ",
                      a.nb_ba_1_instructions, a.ba_1_instructions);
    printInstructions("        - nb_ba_2_instructions   : ", "        - ba_2_instructions      : ",
                      a.nb_ba_2_instructions, a.ba_2_instructions);
}

// One variable, nested under print_conf's "- number i" line. Identifier, pdu and both periods
// print as four hex digits; messages_service prints as two.
void printVariable(const FIP_USERVAR& v)
{
    // %.*s stops at FIP_TEXT_SIZE characters, so a name that fills its field without an end mark
    // still prints bounded.
    printf("            - name               : %.*s \n", FIP_TEXT_SIZE, v.name);
    printf("            - identifier         : 0x%04x \n", v.identifier);
    printf("            - pdu                : 0x%04x \n", v.pdu);
    printf("            - length             : %d \n", v.length);
    printf("            - type               : %d \n", v.type);
    printf("            - refreshment_type   : %d \n", v.refreshment_type);
    printf("            - refreshment_period : 0x%04x \n", v.refreshment_period);
    printf("            - promptitude_type   : %d \n", v.promptitude_type);
    printf("            - promptitude_period : 0x%04x \n", v.promptitude_period);
    printf("            - msg_channel        : %d \n", v.msg_channel);
    printf("            - messages_service   : 0x%02x \n", v.messages_service);
}

// Where each field's line starts (indent, name, padding and colon) in the two
// layouts of a message and of a tag: inside the whole configuration and alone.
using MessageStarts = const char* const[8];
using TagStarts = const char* const[10];

// Entry k is the start of the line printMessage prints k-th: name, type, channel, acknowledgment,
// then destination identifier and segment, then source identifier and segment.
const MessageStarts kMessageInConf = {
    "            - name               : ", "            - type               : ",
    "            - channel            : ", "            - acknowledgment     : ",
    "            - destination_identifier: ", "            - destination_segment: ",
    "            - source_identifier  : ", "            - source_segment     : ",
};
// The same eight starts with a three-space indent, for a message printed on its own by
// print_msg_conf.
const MessageStarts kMessageAlone = {
    "   name               : ", "   type               : ", "   channel            : ",
    "   acknowledgment     : ", "   destination_identifier : ", "   destination_segment: ",
    "   source_identifier  : ", "   source_segment     : ",
};
// Tag starts in printTag's order, indented to sit under print_conf's "- number i" lines.
const TagStarts kTagInConf = {
    "            - tag_name      : ", "            - tag_id        : ", "            - type_name     : ",
    "            - type_id       : ", "            - access_rights : ", "            - description   : ",
    "            - identifier    : ", "            - start_bit     : ", "            - stop_bit      : ",
    "            - endianness    : ",
};
// The same ten tag starts with a three-space indent, for print_tag_conf.
const TagStarts kTagAlone = {
    "   tag_name           : ", "   tag_id             : ", "   type_name          : ", "   type_id            : ",
    "   access_rights      : ", "   description        : ", "   identifier         : ", "   start_bit          : ",
    "   stop_bit           : ", "   endianness         : ",
};

// `headerEnd` ends the four lines of the message header (identifiers and
// segments), which the configuration's layout ends with one more blank.
void printMessage(const FIP_USERMSG& m, MessageStarts& at, const char* headerEnd)
{
    // The name is cut at FIP_TEXT_SIZE characters, like every text field in these printouts.
    printf("%s%.*s \n", at[0], FIP_TEXT_SIZE, m.name);
    printf("%s%d \n", at[1], m.type);
    printf("%s%d \n", at[2], m.channel);
    printf("%s%d \n", at[3], m.acknowledgment);
    // Identifiers print as four hex digits and segments as two, e.g. 0x8427 and 0x00. Each line
    // ends with headerEnd rather than the fixed " \n" of the lines above.
    printf("%s0x%04x%s", at[4], m.destination_identifier, headerEnd);
    printf("%s0x%02x%s", at[5], m.destination_segment, headerEnd);
    printf("%s0x%04x%s", at[6], m.source_identifier, headerEnd);
    printf("%s0x%02x%s", at[7], m.source_segment, headerEnd);
}

// Ten lines: tag_name, type_name and description are bounded texts, identifier is four hex digits,
// and the rest are decimal.
void printTag(const FIP_USERTAG& t, TagStarts& at)
{
    printf("%s%.*s \n", at[0], FIP_TEXT_SIZE, t.tag_name);
    printf("%s%d \n", at[1], t.tag_id);
    printf("%s%.*s \n", at[2], FIP_TEXT_SIZE, t.type_name);
    printf("%s%d \n", at[3], t.type_id);
    printf("%s%d \n", at[4], t.access_rights);
    printf("%s%.*s \n", at[5], FIP_TEXT_SIZE, t.description);
    printf("%s0x%04x \n", at[6], t.identifier);
    printf("%s%d \n", at[7], t.start_bit);
    printf("%s%d \n", at[8], t.stop_bit);
    printf("%s%d \n", at[9], t.endianness);
}

} // namespace

// Prints the banner and title first. A null conf gets one unallocated entry and nothing else.
// Otherwise it prints station, bus timings, arbiter, then variables, messages and tags; each list
// prints its count even when its pointer is null.
void print_conf(const FIP_USERCONF* conf)
{
    puts(kBanner);
    puts("/*                              FIP_USERCONF                                 */");
    puts(kBanner);
    if (conf == nullptr) {
        puts("    - user_conf               : ");
        puts("        - unallocated ");
        return;
    }
    puts("    - this_station               : ");
    // A null this_station leaves its label with nothing under it.
    if (conf->this_station != nullptr) {
        printf("        - subscriber_number      : %d \n", conf->this_station->subscriber_number);
        printf("        - subscriber_name        : %.*s \n", FIP_TEXT_SIZE, conf->this_station->subscriber_name);
    }
    printf("    - speed                      : %d \n", conf->speed);
    printf("    - t_slot                     : %d \n", conf->t_slot);
    printf("    - silence                    : %d \n", conf->silence);
    printf("    - turn_around                : %d \n", conf->turn_around);
    printf("    - frame_type                 : %d \n", conf->frame_type);
    printf("    - is_arbiter                 : %d \n", conf->is_arbiter);
    // A null arbiter prints no arbiter lines at all, not even the label.
    if (conf->arbiter != nullptr)
        printArbiter(*conf->arbiter);
    printf("    - nb_variables               : %d \n", conf->nb_variables);
    puts("    - variables                  : ");
    // Entries are numbered from 0 in the "- number" lines.
    for (uint16_t i = 0; conf->variables != nullptr && i < conf->nb_variables; ++i) {
        printf("        - number %d \n", i);
        printVariable(conf->variables[i]);
    }
    printf("    - nb_messages                : %d \n", conf->nb_messages);
    puts("    - messages                   : ");
    for (uint16_t i = 0; conf->messages != nullptr && i < conf->nb_messages; ++i) {
        printf("        - number %d \n", i);
        // "  \n" gives the configuration layout its extra blank after each header field.
        printMessage(conf->messages[i], kMessageInConf, "  \n");
    }
    printf("     - nb_tags            : %d \n", conf->nb_tags);
    puts("     - tags               : ");
    for (uint16_t i = 0; conf->tags != nullptr && i < conf->nb_tags; ++i) {
        printf("        - number %d \n", i);
        printTag(conf->tags[i], kTagInConf);
    }
}

// A null tag gets the unallocated pair; otherwise the tag prints alone in the three-space layout.
void print_tag_conf(const FIP_USERTAG* tag)
{
    if (tag == nullptr) {
        unallocated("user_def_tag   ");
        return;
    }
    printTag(*tag, kTagAlone);
}

// A null message gets the unallocated pair; otherwise the message prints alone, with headers
// ending in a single blank.
void print_msg_conf(const FIP_USERMSG* msg)
{
    if (msg == nullptr) {
        unallocated("user_def_msg   ");
        return;
    }
    printMessage(*msg, kMessageAlone, " \n");
}

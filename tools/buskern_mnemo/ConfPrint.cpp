// Printouts of a station configuration (see ConfPrint.h). Texts are printed
// within their fields' sizes, so a record without an end mark stays bounded.
#include "ConfPrint.h"

#include <stdio.h>

namespace {

const char kBanner[] = "/*****************************************************************************/";

void unallocated(const char* what)
{
    printf("    - %s : \n", what);
    puts("        - unallocated ");
}

void printInstructions(const char* label_count, const char* label_list, uint16_t count,
                       const FIP_INSTRUCTION* instructions)
{
    printf("%s%d \n", label_count, count);
    printf("%s\n", label_list);
    for (uint16_t i = 0; instructions != nullptr && i < count; ++i)
        printf("            - %.*s \n", FIP_INSTRUCTION_SIZE, instructions[i]);
}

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

void printVariable(const FIP_USERVAR& v)
{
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

void printMessage(const FIP_USERMSG& m)
{
    printf("            - name               : %.*s \n", FIP_TEXT_SIZE, m.name);
    printf("            - type               : %d \n", m.type);
    printf("            - channel            : %d \n", m.channel);
    printf("            - acknowledgment     : %d \n", m.acknowledgment);
    printf("            - destination_identifier: 0x%04x  \n", m.destination_identifier);
    printf("            - destination_segment: 0x%02x  \n", m.destination_segment);
    printf("            - source_identifier  : 0x%04x  \n", m.source_identifier);
    printf("            - source_segment     : 0x%02x  \n", m.source_segment);
}

void printTag(const FIP_USERTAG& t)
{
    printf("            - tag_name      : %.*s \n", FIP_TEXT_SIZE, t.tag_name);
    printf("            - tag_id        : %d \n", t.tag_id);
    printf("            - type_name     : %.*s \n", FIP_TEXT_SIZE, t.type_name);
    printf("            - type_id       : %d \n", t.type_id);
    printf("            - access_rights : %d \n", t.access_rights);
    printf("            - description   : %.*s \n", FIP_TEXT_SIZE, t.description);
    printf("            - identifier    : 0x%04x \n", t.identifier);
    printf("            - start_bit     : %d \n", t.start_bit);
    printf("            - stop_bit      : %d \n", t.stop_bit);
    printf("            - endianness    : %d \n", t.endianness);
}

} // namespace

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
    if (conf->arbiter != nullptr)
        printArbiter(*conf->arbiter);
    printf("    - nb_variables               : %d \n", conf->nb_variables);
    puts("    - variables                  : ");
    for (uint16_t i = 0; conf->variables != nullptr && i < conf->nb_variables; ++i) {
        printf("        - number %d \n", i);
        printVariable(conf->variables[i]);
    }
    printf("    - nb_messages                : %d \n", conf->nb_messages);
    puts("    - messages                   : ");
    for (uint16_t i = 0; conf->messages != nullptr && i < conf->nb_messages; ++i) {
        printf("        - number %d \n", i);
        printMessage(conf->messages[i]);
    }
    printf("     - nb_tags            : %d \n", conf->nb_tags);
    puts("     - tags               : ");
    for (uint16_t i = 0; conf->tags != nullptr && i < conf->nb_tags; ++i) {
        printf("        - number %d \n", i);
        printTag(conf->tags[i]);
    }
}

void print_tag_conf(const FIP_USERTAG* tag)
{
    if (tag == nullptr) {
        unallocated("user_def_tag   ");
        return;
    }
    printf("   tag_name           : %.*s \n", FIP_TEXT_SIZE, tag->tag_name);
    printf("   tag_id             : %d \n", tag->tag_id);
    printf("   type_name          : %.*s \n", FIP_TEXT_SIZE, tag->type_name);
    printf("   type_id            : %d \n", tag->type_id);
    printf("   access_rights      : %d \n", tag->access_rights);
    printf("   description        : %.*s \n", FIP_TEXT_SIZE, tag->description);
    printf("   identifier         : 0x%04x \n", tag->identifier);
    printf("   start_bit          : %d \n", tag->start_bit);
    printf("   stop_bit           : %d \n", tag->stop_bit);
    printf("   endianness         : %d \n", tag->endianness);
}

void print_msg_conf(const FIP_USERMSG* msg)
{
    if (msg == nullptr) {
        unallocated("user_def_msg   ");
        return;
    }
    printf("   name               : %.*s \n", FIP_TEXT_SIZE, msg->name);
    printf("   type               : %d \n", msg->type);
    printf("   channel            : %d \n", msg->channel);
    printf("   acknowledgment     : %d \n", msg->acknowledgment);
    printf("   destination_identifier : 0x%04x \n", msg->destination_identifier);
    printf("   destination_segment: 0x%02x \n", msg->destination_segment);
    printf("   source_identifier  : 0x%04x \n", msg->source_identifier);
    printf("   source_segment     : 0x%02x \n", msg->source_segment);
}

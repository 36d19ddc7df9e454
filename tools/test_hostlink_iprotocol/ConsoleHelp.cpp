/*
 * Prints the console's help. print_help shows a summary of all commands for an empty topic, the
 * page of one request when the word matches a topic name, and a refusal otherwise. Every path ends
 * with the prompt. Each topic holds a header, a syntax line and one line per parameter, with the
 * DEST and CRC lines shared between topics.
 */
#include "ConsoleHelp.h"

#include <stdio.h>

#include <initializer_list>

#include "ConsoleState.h"

namespace {

// Closing line printed after the summary and after every topic.
const char* const kStars = "*************************************************************************";
const char* const kDest = "      DEST[0: broadcast, 1..8: station] : station number";
const char* const kCrc = "      CRC[0/1]                          : 00 - no crc, 01 - crc";

// One help page, found by its command name.
struct Topic {
    const char* name;
    // The first line is the header, which is followed by a blank line when printed.
    std::initializer_list<const char*> lines; // header, syntax, parameters
};

// The names follow the request table of the commands, so each request has a page. trace, purge and
// the other commands appear only in the summary.
const Topic kTopics[] = {
    {"read_memory",
     {"********************** HELP - read_memory function **********************",
      " - read_memory DEST OFFSET NB_BYTES CRC", kDest,
      "      OFFSET[00..FF]                    : offset address of reading",
      "      NB_BYTES[00..FF]                  : numner of bytes to read", kCrc}},
    {"write_memory",
     {"********************** HELP - write_memory function ***********************",
      " - write_memory DEST OFFSET LEN DATA[] CRC", kDest,
      "      OFFSET[00..FF]                    : offset starting byte in memory",
      "      LEN[0000..FFFF]                   : data length",
      "      DATA[LEN]                         : data to write", kCrc}},
    {"read_by_id",
     {"********************** HELP - read_by_id function ***********************",
      " - read_by_id DEST ID MODE CRC", kDest, "      ID[00..FF]                        : id number",
      "      MODE[0/80]                        : 00 - single, 80 - burst", kCrc}},
    {"write_by_id",
     {"********************** HELP - write_by_id function ***********************",
      " - write_by_id DEST ID LEN DATA[] CRC", kDest, "      ID[00..FF]                        : id number",
      "      LEN[0000..FFFF]                   : data length",
      "      DATA[LEN]                         : data to write", kCrc}},
    {"read_sn",
     {"********************** HELP - read_sn function **************************", " - read_sn DEST CRC",
      kDest, kCrc}},
    {"read_last_sw",
     {"********************** HELP - read_last_sw function *********************",
      " - read_last_sw DEST CRC", kDest, kCrc}},
    {"read_error",
     {"********************** HELP - read_error function ***********************", " - read_error DEST CRC",
      kDest, kCrc}},
    {"reset",
     {"************************* HELP - reset function *************************", " - reset DEST TYPE CRC",
      kDest, "      TYPE[01,02,10]                    : 01 - reset (function), 02 - reset (global), 10 - reboot",
      kCrc}},
    {"set_mode",
     {"************************ HELP - set_mode function ***********************", " - set_mode DEST MODE CRC",
      "      DEST[0: broadcast, 1..8: station]  : station number",
      "      MODE[00/80]                        : 00 - single, 80 - burst",
      "      CRC[0/1]                           : 00 - no crc, 01 - crc"}},
};

// One line per command. exit is listed here, but execute_command is never given it (see its
// declaration).
const char* const kSummary[] = {
    " - trace reply [on/off] : print all reply frames sent by the device",
    " - trace event [on/off] : print all event frames sent by the device",
    " - trace fip [on/off] : print all FIP TLV nodes sent by the device",
    " - read_memory          : see 'help read_memory'",
    " - write_memory         : see 'help write_memory'",
    " - read_by_id           : see 'help read_by_id'",
    " - write_by_id          : see 'help write_by_id'",
    " - read_sn              : see 'help read_sn'",
    " - read_last_sw         : see 'help read_last_sw'",
    " - read_error           : see 'help read_error'",
    " - reset                : see 'help reset'",
    " - set_mode             : see 'help set_mode'",
    " - read_last_event      : read the last event received",
    " - purge                : purge rx/tx buffers",
    " - exit                 : close soft",
};

void print_summary()
{
    printf("************************ HELP - Commands allowed ************************\n\n");
    for (const char* line : kSummary)
        printf("%s\n", line);
    printf("\n%s\n", kStars);
}

// Header, empty line, syntax and parameters, empty line, stars.
void print_topic(const Topic& topic)
{
    // For read_sn this prints the header, a blank line, the syntax, the DEST and CRC lines, a
    // blank line and the stars.
    bool first = true;
    for (const char* line : topic.lines) {
        printf("%s\n", line);
        if (first)
            printf("\n");
        first = false;
    }
    printf("\n%s\n", kStars);
}

} // namespace

void print_help(const std::string& topic)
{
    if (topic.empty()) {
        print_summary();
    } else {
        const Topic* found = nullptr;
        // A linear search over the nine topics; the names are unique, so at most one matches.
        for (const Topic& t : kTopics)
            if (topic == t.name)
                found = &t;
        if (found)
            print_topic(*found);
        else
            printf("not supported ... see 'help'\n");
    }
    // Printed after the summary, a topic or the refusal alike.
    print_prompt();
}

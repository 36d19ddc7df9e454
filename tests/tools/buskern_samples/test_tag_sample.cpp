// The tag sample's printouts and values, without a board: the configuration
// printouts, the event texts, the bus arbiter status names and the ranges
// of the pseudo-random pump values.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "ConfPrint.h"
#include "SampleEvents.h"
#include "TagSample.h"

namespace {

// What `print` writes to standard output.
std::string captured(const std::function<void()>& print)
{
    // Flushes first so that text already buffered for standard output is written out before
    // descriptor 1 is redirected and does not end up in the temporary file.
    fflush(stdout);
    FILE* file = tmpfile();
    // Keeps a duplicate of descriptor 1 so the real standard output can be put back after `print`
    // has written into the temporary file.
    const int saved = dup(1);
    dup2(fileno(file), 1);
    print();
    // Flushes again before restoring, because text that `print` left in stdio's buffer would
    // otherwise reach the real terminal and be missing from the captured text.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    // The file position is at the end after writing, so it is rewound to read back from the first
    // byte.
    rewind(file);
    char buffer[4096];
    size_t n = 0;
    // Reads in chunks of up to 4096 bytes until fread returns 0, so output longer than the buffer
    // is still captured whole.
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}

TEST(TagSamplePrintouts, MissingRecordsPrintOnlyTheirUnallocatedLines)
{
    const char* banner = "/*****************************************************************************/\n";
    // A null configuration still prints the three-line banner and then only the user_conf header
    // with its unallocated line.
    EXPECT_EQ(captured([] { print_conf(nullptr); }),
              std::string(banner) + "/*                              FIP_USERCONF                                 */\n" +
                  banner + "    - user_conf               : \n        - unallocated \n");
    EXPECT_EQ(captured([] { print_tag_conf(nullptr); }), "    - user_def_tag    : \n        - unallocated \n");
    EXPECT_EQ(captured([] { print_msg_conf(nullptr); }), "    - user_def_msg    : \n        - unallocated \n");
}

// Bits 64 to 79 inclusive span 16 bits, the width of the UInt16 type it names.
FIP_USERTAG pumpPressureTag()
{
    FIP_USERTAG tag = {};
    strcpy(tag.tag_name, "TA.PumpPressure");
    tag.tag_id = 2;
    strcpy(tag.type_name, "UInt16");
    // The expected printouts show this constant as type_id 4.
    tag.type_id = TAG_TYPE_UINT16;
    strcpy(tag.description, "psi");
    tag.identifier = 0x8426;
    tag.start_bit = 64;
    tag.stop_bit = 79;
    // A negative endianness checks that the printout keeps the sign and prints -1.
    tag.endianness = -1;
    return tag;
}

FIP_USERMSG fileMessage()
{
    FIP_USERMSG msg = {};
    strcpy(msg.name, "sta0_to_sta1");
    // The two flags ORed together appear in the printouts as type 129.
    msg.type = MSG_TYPE_EMITTED | MSG_TYPE_FILE_TRANSFER;
    msg.acknowledgment = 1;
    msg.destination_identifier = 0x8427;
    msg.source_identifier = 0x8426;
    // Segments are printed as two hex digits: this 3 appears as 0x03, and the destination segment,
    // left at zero, appears as 0x00.
    msg.source_segment = 3;
    return msg;
}

TEST(TagSamplePrintouts, OneTagAndOneMessage)
{
    FIP_USERTAG tag = pumpPressureTag();
    // Zero initialisation in pumpPressureTag leaves access_rights at 0, which the printout still
    // lists.
    EXPECT_EQ(captured([&] { print_tag_conf(&tag); }),
              "   tag_name           : TA.PumpPressure \n   tag_id             : 2 \n"
              "   type_name          : UInt16 \n   type_id            : 4 \n   access_rights      : 0 \n"
              "   description        : psi \n   identifier         : 0x8426 \n   start_bit          : 64 \n"
              "   stop_bit           : 79 \n   endianness         : -1 \n");
    FIP_USERMSG msg = fileMessage();
    EXPECT_EQ(captured([&] { print_msg_conf(&msg); }),
              "   name               : sta0_to_sta1 \n   type               : 129 \n"
              "   channel            : 0 \n   acknowledgment     : 1 \n   destination_identifier : 0x8427 \n"
              "   destination_segment: 0x00 \n   source_identifier  : 0x8426 \n   source_segment     : 0x03 \n");
}

// The same records inside a whole configuration: their own indent and
// padding, and the message header's lines end with two blanks.
TEST(TagSamplePrintouts, ConfigurationWithOneMessageAndOneTag)
{
    FIP_USERTAG tag = pumpPressureTag();
    FIP_USERMSG msg = fileMessage();
    // Zero initialised, so every field not set below prints as 0, and this_station and variables
    // print with empty values.
    FIP_USERCONF conf = {};
    conf.speed = 1;
    conf.nb_messages = 1;
    // One message and one tag are pointed to, with counts of 1, so each list holds a single
    // "number 0" entry.
    conf.messages = &msg;
    conf.nb_tags = 1;
    conf.tags = &tag;
    const char* banner = "/*****************************************************************************/\n";
    EXPECT_EQ(captured([&] { print_conf(&conf); }),
              std::string(banner) + "/*                              FIP_USERCONF                                 */\n" +
                  banner +
                  "    - this_station               : \n"
                  "    - speed                      : 1 \n"
                  "    - t_slot                     : 0 \n"
                  "    - silence                    : 0 \n"
                  "    - turn_around                : 0 \n"
                  "    - frame_type                 : 0 \n"
                  "    - is_arbiter                 : 0 \n"
                  "    - nb_variables               : 0 \n"
                  "    - variables                  : \n"
                  "    - nb_messages                : 1 \n"
                  "    - messages                   : \n"
                  "        - number 0 \n"
                  "            - name               : sta0_to_sta1 \n"
                  "            - type               : 129 \n"
                  "            - channel            : 0 \n"
                  "            - acknowledgment     : 1 \n"
                  "            - destination_identifier: 0x8427  \n"
                  "            - destination_segment: 0x00  \n"
                  "            - source_identifier  : 0x8426  \n"
                  "            - source_segment     : 0x03  \n"
                  "     - nb_tags            : 1 \n"
                  "     - tags               : \n"
                  "        - number 0 \n"
                  "            - tag_name      : TA.PumpPressure \n"
                  "            - tag_id        : 2 \n"
                  "            - type_name     : UInt16 \n"
                  "            - type_id       : 4 \n"
                  "            - access_rights : 0 \n"
                  "            - description   : psi \n"
                  "            - identifier    : 0x8426 \n"
                  "            - start_bit     : 64 \n"
                  "            - stop_bit      : 79 \n"
                  "            - endianness    : -1 \n");
}

TEST(TagSamplePrintouts, EventTexts)
{
    // Each row gives an event code, its parameter and the exact line expected; rows whose expected
    // text has no parameter are given 0.
    const struct {
        uint16_t code, parameter;
        const char* text;
    } rows[] = {
        {0x0100, 0x0012, "SEND_VAR_T - AccessKey: 0x0012\n"},
        {0x0130, 0, "SEND_APU\n"},
        {0x0131, 0, "SEND_APN\n"},
        {0x0140, 0x8001, "SEND_MSG - Report: 0x8001\n"},
        {0x0200, 0, "RECEIVE_VAR_T\n"},
        {0x0240, 0, "RECEIVE_MSG\n"},
        {0x0400, 0, "BA_ACTIVITY\n"},
        {0x0401, 0, "BA_STOP1\n"},
        {0x0402, 0, "BA_STOP2\n"},
        {0x0404, 0, "BA_STOP3\n"},
        {0x0408, 0, "BA_IDLE\n"},
        {0x8100, 0x0003, "SEND_VAR_P - AccessKey: 0x0003\n"},
        {0x8200, 0, "RECEIVE_VAR_P\n"},
        {0x0507, 0x01a0, "BA_SUSPEND7 - BA Address Program: 0x01a0\n"},
        {0x0500, 0x0002, "BA_SUSPEND0 - BA Address Program: 0x0002\n"},
        {0x0420, 0x0001, "UNKNOWN - EventCode: 0x0420 - EventParameter: 0x0001\n"},
        {0x0110, 0x0001, "UNKNOWN - EventCode: 0x0110 - EventParameter: 0x0001\n"},
    };
    // Each row is captured on its own, and the code is streamed into the failure message so that a
    // failing row can be identified.
    for (const auto& row : rows)
        EXPECT_EQ(captured([&] { print_event_text(row.code, row.parameter); }), row.text) << row.code;
}

TEST(TagSamplePrintouts, BusArbiterStatusNames)
{
    EXPECT_STREQ(ba_status_name(0x0000), "STOPPED");
    EXPECT_STREQ(ba_status_name(0x800B), "APER. VAR WINDOW");
    EXPECT_STREQ(ba_status_name(0x8032), "WAITING SYNC. SILENT");
    EXPECT_STREQ(ba_status_name(0x8038), "PENDING");
    // 0x8000 is expected to have no name, in contrast to the nearby 0x800B, 0x8032 and 0x8038.
    EXPECT_STREQ(ba_status_name(0x8000), "UNKNOWN");
}

TEST(TagSampleValues, DrawsStayInTheirRanges)
{
    // A fixed seed makes the 20000 draws the same on every run, so a failure can be reproduced.
    srand(7);
    bool below = false, above = false;
    for (int i = 0; i < 20000; ++i) {
        const float t = randomTemperatureFloat();
        const float a = randomAmpsFloat();
        const uint16_t p = randomPressureUInt16();
        // Temperatures must fall within 80 to 100 and currents within 0 to 70, both bounds
        // inclusive.
        ASSERT_TRUE(t >= 80.0f && t <= 100.0f) << t;
        ASSERT_TRUE(a >= 0.0f && a <= 70.0f) << a;
        // Pressures must fall within 41 to 119 inclusive.
        ASSERT_TRUE(p >= 41 && p <= 119) << p;
        // Records whether any temperature fell on each side of 90, the middle of its range, for
        // the check after the loop.
        below = below || t < 90.0f;
        above = above || t > 90.0f;
    }
    EXPECT_TRUE(below && above);  // the sign is drawn too
}

} // namespace

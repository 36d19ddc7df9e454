/*
 * Tests xml_to_fipuserconf, which reads a StationConfiguration XML file into FIP_USERCONF records,
 * and xml_refused_line, which reports where a refused file stopped. Most cases wrap a body with
 * station(), write it into a TempDir through readXml and inspect the records through Conf, so
 * freeFipUserConf runs on every exit path. Table-driven tests pair each input with a check or an
 * expected error code, and SCOPED_TRACE names the failing case. The expectations show that numbers
 * are read in C style (decimal, 0x hex, leading-0 octal) and cut to their field width, and that
 * texts are cut at 254 bytes without splitting a UTF-8 character.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

#include <libxml/xmlerror.h>

#include "BusKernMemMng.h"
#include "ParseConfFile.h"
#include "TempDir.h"

// Fields of packed records are compared as values (+record.field): the
// assertion macros take references, and a reference to a misaligned field is
// undefined behaviour.

namespace {

// Puts the body inside the XML declaration and a version 1.1 StationConfiguration root, so an
// empty body gives a root with no children.
std::string station(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<StationConfiguration version=\"1.1\">" + body +
           "</StationConfiguration>\n";
}

// Deleter for Conf. unique_ptr calls it only for a non-null pointer, so a refused read that
// returns null frees nothing.
struct ConfDeleter {
    void operator()(FIP_USERCONF* c) const { freeFipUserConf(c); }
};
using Conf = std::unique_ptr<FIP_USERCONF, ConfDeleter>;

// Writes the wrapped body to station.xml in dir, replacing the previous case's file, then parses
// it. The error pointer is passed on unchanged, so nullptr asks for no code.
Conf readXml(const TempDir& dir, const std::string& body, QDX_ERROR_CODE* error = nullptr)
{
    return Conf(xml_to_fipuserconf(dir.write("station.xml", station(body)).c_str(), error));
}

// Returns instruction k of scan table 1, or of table 2 for any other table value. strnlen bounds
// the read by FIP_INSTRUCTION_SIZE, so a slot filled to the end without a terminator still
// converts.
std::string slot(const FIP_USERARBITER* ba, int table, int k)
{
    const FIP_INSTRUCTION* slots = table == 1 ? ba->ba_1_instructions : ba->ba_2_instructions;
    return std::string(slots[k], strnlen(slots[k], FIP_INSTRUCTION_SIZE));
}

} // namespace

TEST(XmlReader, WorkbenchFileMapsOntoTheRecords)
{
    // Starts non-zero so the check below proves the reader writes 0 on success.
    QDX_ERROR_CODE error = 1;
    Conf conf(xml_to_fipuserconf(dataPath("Station5.xml").c_str(), &error));
    ASSERT_TRUE(conf);
    EXPECT_EQ(error, 0u);
    EXPECT_STREQ(conf->this_station->subscriber_name, "Pump station");
    EXPECT_EQ(+conf->this_station->subscriber_number, 5);
    EXPECT_EQ(+conf->speed, 3);
    EXPECT_EQ(+conf->silence, 0x1e);
    EXPECT_EQ(+conf->turn_around, 0x2d);
    EXPECT_EQ(+conf->frame_type, FRAME_TYPE_WORLDFIP);
    EXPECT_EQ(+conf->is_arbiter, 1);
    EXPECT_EQ(+conf->arbiter->ba_optimization, 2);
    // ASSERT ends the test before the loop could read past a shorter table.
    ASSERT_EQ(+conf->arbiter->nb_ba_1_instructions, 9);
    const char* expected[] = {"SEND_ID_DAT(0x0105)", "SEND_ID_MSG(0x0205)", "SEND_MSG(100)",
                              "SEND_APER(200)",      "WAIT_TIME(5000)",     "WAIT_SYNC(20000)",
                              "SUSPEND(2,300)",      "TESTP()",             "NEXT_MACRO()"};
    // The streamed k labels a mismatch with its slot index.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(slot(conf->arbiter, 1, k), expected[k]) << k;
    EXPECT_EQ(+conf->arbiter->nb_ba_2_instructions, 2);

    // Sorted by identifier; the two 0x0105 variables keep their file order.
    ASSERT_EQ(+conf->nb_variables, 3);
    EXPECT_STREQ(conf->variables[0].name, "Pressure");
    EXPECT_STREQ(conf->variables[1].name, "Pressure copy");
    EXPECT_STREQ(conf->variables[2].name, "Flow");
    // The two service flags are ORed into one messages_service value.
    EXPECT_EQ(+conf->variables[2].messages_service, VAR_APERIODIC_REQUEST_ENABLED | VAR_MSG_EMISSION_ENABLED);
    EXPECT_EQ(+conf->variables[2].msg_channel, 3);
    EXPECT_EQ(+conf->variables[0].promptitude_period, 250);
    EXPECT_EQ(+conf->variables[0].refreshment_period, 100);

    ASSERT_EQ(+conf->nb_messages, 2);
    // The emitted and file-transfer flags share one type byte, and messages[1] has neither.
    EXPECT_EQ(+conf->messages[0].type, MSG_TYPE_EMITTED | MSG_TYPE_FILE_TRANSFER);
    EXPECT_EQ(+conf->messages[0].acknowledgment, 1);
    EXPECT_EQ(+conf->messages[0].channel, 3);
    EXPECT_EQ(+conf->messages[1].type, 0);

    ASSERT_EQ(+conf->nb_tags, 3);
    EXPECT_EQ(+conf->tags[0].endianness, TAG_ENDIANNESS_NONE);
    EXPECT_EQ(+conf->tags[1].type_id, TAG_TYPE_UINT16);
    EXPECT_EQ(+conf->tags[2].type_id, TAG_TYPE_ASCII);
}

TEST(XmlReader, MappingCases)
{
    // One mapping case: a label for SCOPED_TRACE, the inner XML of the root, and a check run on
    // the parsed records.
    struct Case {
        const char* name;
        std::string body;
        std::function<void(const FIP_USERCONF&)> check;
    };
    // 254 bytes is the longest text a string field keeps whole, as the cut cases below show.
    // Instructions are cut shorter: SEND_ID_DAT( takes 12 of the 31 characters, which leaves 19
    // digits and no closing parenthesis.
    const std::string name254(254, 'n');
    // In the scalar cases, 0x03 reads as hex and 010 as octal 8. The value 300 keeps its low byte:
    // 300 - 256 = 44. Leading blanks are skipped and reading stops at the first non-digit, so "
    // 12abc" gives 12 and "abc" gives 0. The value 0xff reads -1 in the signed subscriber number.
    // A repeated scalar element keeps the last value, and FrameType FIP maps to
    // FRAME_TYPE_UNKNOWN.
    const Case cases[] = {
        {"empty root", "",
         [](const FIP_USERCONF& c) {
             // With no children every count is 0. List pointers and the scan table stay null, but
             // the station and arbiter records still exist, since they are dereferenced below.
             EXPECT_EQ(+c.nb_variables + c.nb_messages + c.nb_tags, 0);
             EXPECT_EQ(+c.variables, nullptr);
             EXPECT_STREQ(c.this_station->subscriber_name, "");
             EXPECT_EQ(+c.this_station->subscriber_number, 0);
             EXPECT_EQ(+c.is_arbiter, 0);
             EXPECT_EQ(+c.arbiter->ba_1_instructions, nullptr);
         }},
        {"hexadecimal speed", "<Speed>0x03</Speed>", [](const FIP_USERCONF& c) { EXPECT_EQ(+c.speed, 3); }},
        {"decimal speed", "<Speed>3</Speed>", [](const FIP_USERCONF& c) { EXPECT_EQ(+c.speed, 3); }},
        {"octal speed", "<Speed>010</Speed>", [](const FIP_USERCONF& c) { EXPECT_EQ(+c.speed, 8); }},
        {"speed cut to 8 bits", "<Speed>300</Speed>", [](const FIP_USERCONF& c) { EXPECT_EQ(+c.speed, 44); }},
        {"trailing garbage", "<TSlot> 12abc</TSlot>", [](const FIP_USERCONF& c) { EXPECT_EQ(+c.t_slot, 12); }},
        {"no number", "<TSlot>abc</TSlot>", [](const FIP_USERCONF& c) { EXPECT_EQ(+c.t_slot, 0); }},
        {"subscriber 255 reads -1", "<SubscriberNumber>0xff</SubscriberNumber>",
         [](const FIP_USERCONF& c) { EXPECT_EQ(+c.this_station->subscriber_number, -1); }},
        {"later scalar wins", "<Silence>1</Silence><Silence>2</Silence>",
         [](const FIP_USERCONF& c) { EXPECT_EQ(+c.silence, 2); }},
        {"frame types", "<FrameType>SlowFIP</FrameType>",
         [](const FIP_USERCONF& c) { EXPECT_EQ(+c.frame_type, FRAME_TYPE_SLOWFIP); }},
        {"design default frame type", "<FrameType>FIP</FrameType>",
         [](const FIP_USERCONF& c) { EXPECT_EQ(+c.frame_type, FRAME_TYPE_UNKNOWN); }},
        {"disabled arbiter stays zero",
         "<BusArbiter enabled=\"false\"><BAPriority>3</BAPriority>"
         "<BAScanTable number=\"1\"><SEND_MSG>1</SEND_MSG></BAScanTable></BusArbiter>",
         [](const FIP_USERCONF& c) {
             // With enabled="false" the whole BusArbiter content is skipped: the priority and the
             // scan table written inside it leave no trace.
             EXPECT_EQ(+c.is_arbiter, 0);
             EXPECT_EQ(+c.arbiter->ba_priority, 0);
             EXPECT_EQ(+c.arbiter->nb_ba_1_instructions, 0);
         }},
        {"old instruction names and an unknown one",
         "<BusArbiter enabled=\"true\"><BAScanTable number=\"1\">"
         "<ID_DAT>0x10</ID_DAT><JUMP>1</JUMP><WAIT>50</WAIT><ID_MSG>7</ID_MSG></BAScanTable></BusArbiter>",
         [](const FIP_USERCONF& c) {
             // Old names map onto current ones: ID_DAT to SEND_ID_DAT, WAIT to WAIT_TIME, ID_MSG
             // to SEND_ID_MSG. The unknown JUMP still takes a slot and leaves it empty, so the
             // count is 4 and the later slots keep their positions.
             ASSERT_EQ(+c.arbiter->nb_ba_1_instructions, 4);
             EXPECT_EQ(slot(c.arbiter, 1, 0), "SEND_ID_DAT(0x10)");
             EXPECT_EQ(slot(c.arbiter, 1, 1), "");
             EXPECT_EQ(slot(c.arbiter, 1, 2), "WAIT_TIME(50)");
             EXPECT_EQ(slot(c.arbiter, 1, 3), "SEND_ID_MSG(7)");
         }},
        {"scan table without number 1 or 2",
         "<BusArbiter enabled=\"true\"><BAScanTable number=\"3\"><SEND_MSG>1</SEND_MSG></BAScanTable>"
         "<BAScanTable><SEND_MSG>1</SEND_MSG></BAScanTable></BusArbiter>",
         [](const FIP_USERCONF& c) {
             // A table numbered 3 and a table with no number are both dropped, so neither table
             // gets an instruction.
             EXPECT_EQ(+c.arbiter->nb_ba_1_instructions + c.arbiter->nb_ba_2_instructions, 0);
         }},
        {"later scan table replaces",
         "<BusArbiter enabled=\"true\"><BAScanTable number=\"2\"><SEND_MSG>1</SEND_MSG><TESTP/></BAScanTable>"
         "<BAScanTable number=\"0x02\"><SUSPEND>4</SUSPEND></BAScanTable></BusArbiter>",
         [](const FIP_USERCONF& c) {
             // number="0x02" reads as 2, so the second table replaces the first table 2 entirely:
             // one SUSPEND instead of SEND_MSG and TESTP.
             ASSERT_EQ(+c.arbiter->nb_ba_2_instructions, 1);
             EXPECT_EQ(slot(c.arbiter, 2, 0), "SUSPEND(4)");
         }},
        {"suspend delay as written; without one the instruction stays incomplete",
         "<BusArbiter enabled=\"true\"><BAScanTable number=\"1\"><SUSPEND delay=\"0x20\">4</SUSPEND>"
         "<SUSPEND delay=\"\">4</SUSPEND><SUSPEND>4</SUSPEND></BAScanTable></BusArbiter>",
         [](const FIP_USERCONF& c) {
             // The delay attribute is copied as written (0x20, not 32) after a comma. An empty
             // attribute still adds the comma, and no attribute adds nothing.
             ASSERT_EQ(+c.arbiter->nb_ba_1_instructions, 3);
             // The program builder takes an empty delay as 0 and refuses a
             // SUSPEND with a single argument.
             EXPECT_EQ(slot(c.arbiter, 1, 0), "SUSPEND(4,0x20)");
             EXPECT_EQ(slot(c.arbiter, 1, 1), "SUSPEND(4,)");
             EXPECT_EQ(slot(c.arbiter, 1, 2), "SUSPEND(4)");
         }},
        {"instruction cut to 31 characters",
         "<BusArbiter enabled=\"true\"><BAScanTable number=\"1\"><SEND_ID_DAT>" + std::string(40, '9') +
             "</SEND_ID_DAT></BAScanTable></BusArbiter>",
         [](const FIP_USERCONF& c) { EXPECT_EQ(slot(c.arbiter, 1, 0), "SEND_ID_DAT(" + std::string(19, '9')); }},
        {"message directions",
         "<Messages><Message><Type fileTransferEnabled=\"true\">toSend</Type></Message>"
         "<Message><Type fileTransferEnabled=\"true\" ackRequestEnabled=\"true\">toReceive</Type></Message>"
         "<Message><Type ackRequestEnabled=\"TRUE\" emissionChannel=\"0x102\">other</Type></Message></Messages>",
         [](const FIP_USERCONF& c) {
             // By these expectations 0x80 is the file-transfer bit and 0x01 the emitted bit.
             // toSend sets both, toReceive sets only 0x80, and any other direction keeps 0x01.
             // Acknowledgment stays 0 for the received message and for the upper-case TRUE.
             // emissionChannel 0x102 keeps its low byte, 2.
             ASSERT_EQ(+c.nb_messages, 3);
             EXPECT_EQ(+c.messages[0].type, 0x81);
             EXPECT_EQ(+c.messages[1].type, 0x80);
             EXPECT_EQ(+c.messages[1].acknowledgment, 0);
             EXPECT_EQ(+c.messages[2].type, 0x01);
             EXPECT_EQ(+c.messages[2].acknowledgment, 0);
             EXPECT_EQ(+c.messages[2].channel, 2);
         }},
        {"message addresses",
         "<Messages><Message><Name>M</Name><SourceID>0x1234</SourceID><DestinationID>70000</DestinationID>"
         "<SourceSegment>2</SourceSegment><DestinationSegment>0x103</DestinationSegment></Message></Messages>",
         [](const FIP_USERCONF& c) {
             // Identifiers keep 16 bits: 70000 & 0xFFFF = 4464. Segments keep 8 bits, so 0x103
             // reads 3.
             EXPECT_EQ(+c.messages[0].source_identifier, 0x1234);
             EXPECT_EQ(+c.messages[0].destination_identifier, 70000 & 0xFFFF);
             EXPECT_EQ(+c.messages[0].source_segment, 2);
             EXPECT_EQ(+c.messages[0].destination_segment, 3);
         }},
        {"messaging services",
         "<Variables><Variable><ID>1</ID><MessagingService receptionEnabled=\"true\"/></Variable>"
         "<Variable><ID>2</ID></Variable>"
         "<Variable><ID>3</ID><MessagingService emissionEnabled=\"true\" emissionChannel=\"7\"/>"
         "<AperiodicService requestEnabled=\"true\"/></Variable>"
         "<Variable><ID>4</ID><MessagingService emissionEnabled=\"true\"/></Variable></Variables>",
         [](const FIP_USERCONF& c) {
             // The bits seen here are 0x01 for reception, 0x02 for emission and 0x40 for an
             // aperiodic request, so variable 3 gets 0x02 | 0x40 = 0x42. A MessagingService
             // element without emissionChannel sets the channel to -1, while a variable with no
             // such element keeps 0.
             ASSERT_EQ(+c.nb_variables, 4);
             EXPECT_EQ(+c.variables[0].messages_service, 0x01);
             EXPECT_EQ(+c.variables[0].msg_channel, -1);
             EXPECT_EQ(+c.variables[1].messages_service, 0);
             EXPECT_EQ(+c.variables[1].msg_channel, 0);
             EXPECT_EQ(+c.variables[2].messages_service, 0x42);
             EXPECT_EQ(+c.variables[2].msg_channel, 7);
             EXPECT_EQ(+c.variables[3].messages_service, 0x02);
             EXPECT_EQ(+c.variables[3].msg_channel, -1);
         }},
        {"refreshment attributes",
         "<Variables><Variable><Refreshment type=\"2\"/><Promptitude period=\"0x1234\"/>"
         "<PDU>0x50</PDU><Length>300</Length><Type>1</Type></Variable></Variables>",
         [](const FIP_USERCONF& c) {
             // Refreshment and Promptitude read only the attributes present: a type without a
             // period leaves the period 0, and a period without a type leaves the type 0. Length
             // 300 survives, so that field is wider than a byte.
             EXPECT_EQ(+c.variables[0].refreshment_type, 2);
             EXPECT_EQ(+c.variables[0].refreshment_period, 0);
             EXPECT_EQ(+c.variables[0].promptitude_type, 0);
             EXPECT_EQ(+c.variables[0].promptitude_period, 0x1234);
             EXPECT_EQ(+c.variables[0].pdu, 0x50);
             EXPECT_EQ(+c.variables[0].length, 300);
             EXPECT_EQ(+c.variables[0].type, 1);
         }},
        {"sorted by identifier, ties in file order",
         "<Variables><Variable><Name>AB</Name><ID>2</ID></Variable><Variable><Name>BA</Name><ID>1</ID></Variable>"
         "<Variable><Name>C</Name><ID>1</ID></Variable><Variable><Name>D</Name><ID>0</ID></Variable></Variables>",
         [](const FIP_USERCONF& c) {
             // The sort is by identifier and keeps file order for ties. IDs 2, 1, 1, 0 give D (0),
             // then BA and C (1) in file order, then AB (2).
             const char* order[] = {"D", "BA", "C", "AB"};
             for (int i = 0; i < 4; ++i)
                 EXPECT_STREQ(c.variables[i].name, order[i]);
         }},
        {"foreign list children keep zero records",
         "<Variables><Comment>x</Comment><Variable><ID>5</ID></Variable></Variables>"
         "<Tags><Tag><TagName>a</TagName></Tag><Note/></Tags>",
         [](const FIP_USERCONF& c) {
             // Every element child of a list becomes a record. So <Comment> yields a zeroed
             // variable, sorted ahead of ID 5, and <Note/> yields a second tag with an empty name.
             ASSERT_EQ(+c.nb_variables, 2);
             EXPECT_EQ(+c.variables[0].identifier, 0);
             EXPECT_EQ(+c.variables[1].identifier, 5);
             ASSERT_EQ(+c.nb_tags, 2);
             EXPECT_STREQ(c.tags[1].tag_name, "");
         }},
        {"later list replaces",
         "<Messages><Message/><Message/></Messages><Messages><Message><Name>only</Name></Message></Messages>",
         [](const FIP_USERCONF& c) {
             // The second Messages element replaces the first list instead of appending to it, so
             // one message remains.
             ASSERT_EQ(+c.nb_messages, 1);
             EXPECT_STREQ(c.messages[0].name, "only");
         }},
        {"tag types and endianness",
         "<Tags><Tag><TypeName>Int8</TypeName><Endianness>1</Endianness></Tag>"
         "<Tag><TypeName>UInt8</TypeName><Endianness>0</Endianness></Tag>"
         "<Tag><TypeName>Int32</TypeName><Endianness>-1</Endianness></Tag>"
         "<Tag><Endianness>1</Endianness></Tag>"
         "<Tag><TypeName>Hexa</TypeName><StartBit>8</StartBit><StopBit>39</StopBit>"
         "<AccessRights>1</AccessRights><Identifier>0x0203</Identifier><TagId>9</TagId></Tag></Tags>",
         [](const FIP_USERCONF& c) {
             // Int8, UInt8 and the Bool tag all read endianness -1, whether 1 or 0 was written.
             // The Int32 tag was written -1.
             EXPECT_EQ(+c.tags[0].type_id, TAG_TYPE_INT8);
             EXPECT_EQ(+c.tags[0].endianness, -1);
             EXPECT_EQ(+c.tags[1].type_id, TAG_TYPE_UINT8);
             EXPECT_EQ(+c.tags[1].endianness, -1);
             EXPECT_EQ(+c.tags[2].type_id, TAG_TYPE_INT32);
             EXPECT_EQ(+c.tags[2].endianness, -1);
             EXPECT_EQ(+c.tags[3].type_id, TAG_TYPE_BOOL);  // no type name: a Bool
             EXPECT_EQ(+c.tags[3].endianness, -1);
             // StopBit 39 above StartBit 8 passes the bit-range check that refuses the reverse
             // order.
             EXPECT_EQ(+c.tags[4].type_id, TAG_TYPE_HEXA);
             EXPECT_EQ(+c.tags[4].stop_bit, 39);
             EXPECT_EQ(+c.tags[4].access_rights, 1);
             EXPECT_EQ(+c.tags[4].identifier, 0x0203);
             EXPECT_EQ(+c.tags[4].tag_id, 9);
         }},
        {"254 characters fit",
         "<SubscriberName>" + name254 + "</SubscriberName>",
         [name254](const FIP_USERCONF& c) { EXPECT_EQ(+c.this_station->subscriber_name, name254); }},
        {"longer texts are cut",
         "<Tags><Tag><Description>" + std::string(300, 'd') + "</Description><TagName>" + std::string(260, 't') +
             "</TagName></Tag></Tags>",
         [](const FIP_USERCONF& c) {
             // The 300-byte and 260-byte texts are both cut to 254. In the two cases that follow,
             // 253 ASCII bytes plus a two-byte UTF-8 character would make 255, so the whole
             // character is dropped rather than split. Text, CDATA and the blank between them join
             // into one value, while the comment and the unknown element are ignored.
             EXPECT_EQ(std::string(c.tags[0].description), std::string(254, 'd'));
             EXPECT_EQ(std::string(c.tags[0].tag_name), std::string(254, 't'));
             EXPECT_EQ(+c.tags[0].tag_id, 0);  // the field after the text is untouched
         }},
        {"cut keeps whole UTF-8 characters",
         "<SubscriberName>" + std::string(253, 'x') + "\xC3\xA9</SubscriberName>",
         [](const FIP_USERCONF& c) { EXPECT_EQ(std::string(c.this_station->subscriber_name), std::string(253, 'x')); }},
        {"text content concatenated, comments skipped",
         "<SubscriberName>Pump<!-- c --> <![CDATA[A&B]]></SubscriberName><Unknown>1</Unknown>",
         [](const FIP_USERCONF& c) { EXPECT_STREQ(c.this_station->subscriber_name, "Pump A&B"); }},
    };
    // One directory serves all cases, since each readXml overwrites station.xml.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDX_ERROR_CODE error = 1;
        Conf conf = readXml(dir, c.body, &error);
        // A null result ends the whole test here and skips the later cases. A failing ASSERT
        // inside a check returns only from that lambda.
        ASSERT_TRUE(conf);
        EXPECT_EQ(error, 0u);
        c.check(*conf);
    }
}

TEST(XmlReader, RefusedFilesGiveNullAndTheirCode)
{
    TempDir dir;
    // A file whose contents must never reach a parsed name. Its path feeds the two external-entity
    // cases.
    const std::string secret = dir.write("secret.txt", "TOP-SECRET");
    // Nested entities: l0 is "ha" and each of l1 to l11 repeats the previous one four times. So
    // &l11; would expand to 4^11 = 4194304 copies, or 8388608 characters.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE s [\n <!ENTITY l0 \"ha\">\n";
    for (int i = 1; i < 12; ++i)
    {
        const std::string ref = "&l" + std::to_string(i - 1) + ";";
        laughs += " <!ENTITY l" + std::to_string(i) + " \"" + ref + ref + ref + ref + "\">\n";
    }
    laughs += "]>\n<StationConfiguration><SubscriberName>&l11;</SubscriberName></StationConfiguration>\n";
    std::string many;  // one element child more than a 16-bit count holds
    for (int i = 0; i < 65536; ++i)
        many += "<V/>";
    std::string deep;  // well-formed, only too deep
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    for (int i = 0; i < 5000; ++i)
        deep += "</a>";

    // One refused file: its label, its full content written as is, and the expected code.
    struct Case {
        const char* name;
        // A std::string so the binary case can carry an embedded NUL. Its constructor is given the
        // length, 13.
        std::string content;
        QDX_ERROR_CODE code;
    };
    // The codes group as follows. 0x30006003 is for a foreign root. 0x30006002 is for content the
    // records cannot hold: a reversed bit range, or a count over 65535. 0x30006000 is for every
    // file the XML parser itself rejects, including the limits on depth, entity expansion and text
    // size.
    const Case cases[] = {
        {"other root", "<?xml version=\"1.0\"?><Station><Speed>1</Speed></Station>", 0x30006003},
        {"not well-formed", station("<Speed>1</Sped>"), 0x30006000},
        {"truncated", station("<Variables><Variable><ID>1</ID>").substr(0, 90), 0x30006000},
        {"empty file", "", 0x30006000},
        {"binary garbage", std::string("VAVAZ 4.00\0\x01\x02", 13), 0x30006000},
        {"stop bit below start bit",
         station("<Tags><Tag><TypeName>Ascii</TypeName><StartBit>9</StartBit><StopBit>2</StopBit></Tag></Tags>"),
         0x30006002},
        {"list beyond 16-bit count", station("<Variables>" + many + "</Variables>"), 0x30006002},
        {"scan table beyond 16-bit count",
         station("<BusArbiter enabled=\"true\"><BAScanTable number=\"1\">" + many + "</BAScanTable></BusArbiter>"),
         0x30006002},
        {"deep nesting", station("<SubscriberName>" + deep + "</SubscriberName>"), 0x30006000},
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE s [<!ENTITY xxe SYSTEM \"file://" + secret +
             "\">]>\n<StationConfiguration><SubscriberName>&xxe;</SubscriberName></StationConfiguration>\n",
         0x30006000},
        {"external parameter entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE s [<!ENTITY % p SYSTEM \"file://" + secret +
             "\"> %p;]>\n<StationConfiguration/>\n",
         0x30006000},
        {"entity expansion", laughs, 0x30006000},
        {"text beyond the parser's limit", station("<Silence>" + std::string(10000001, '1') + "</Silence>"),
         0x30006000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 0 so each case proves the refusal writes its code. std::hex prints a mismatch
        // in hex.
        QDX_ERROR_CODE error = 0;
        Conf conf(xml_to_fipuserconf(dir.write("bad.xml", c.content).c_str(), &error));
        EXPECT_FALSE(conf);
        EXPECT_EQ(error, c.code) << std::hex << error;
    }
}

TEST(XmlReader, ARefusedFileNamesTheLineItStoppedAt)
{
    const std::string head = "<?xml version=\"1.0\"?>\n<StationConfiguration version=\"1.1\">\n<Tags>\n";
    const struct {
        const char* what;
        std::string rest;
        QDX_ERROR_CODE code;
        uint32_t line;
    } cases[] = {
        {"a type name outside the tag types", "<Tag>\n<TagName>a</TagName>\n<TypeName>Quad</TypeName>\n</Tag>\n",
         0x30006002, 6},
        {"a type name in the wrong case", "<Tag><TypeName>uint16</TypeName></Tag>\n", 0x30006002, 4},
        {"an empty type name", "<Tag><TypeName>Int8</TypeName></Tag>\n<Tag>\n<TypeName/></Tag>\n", 0x30006002, 6},
        {"a type name longer than its field", "<Tag>\n<TypeName>" + std::string(260, 't') + "</TypeName></Tag>\n",
         0x30006002, 5},
        {"stop bit below start bit", "<Tag><TypeName>Ascii</TypeName>\n<StartBit>9</StartBit><StopBit>2</StopBit></Tag>\n",
         0x30006002, 4},
        {"not well-formed", "<Tag>\n</Tga>\n", 0x30006000, 5},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDX_ERROR_CODE error = 0;
        Conf conf(xml_to_fipuserconf(
            dir.write("bad.xml", head + c.rest + "</Tags>\n</StationConfiguration>\n").c_str(), &error));
        EXPECT_FALSE(conf);
        EXPECT_EQ(error, c.code) << std::hex << error;
        // The same value must come back from every case, and the good read below must reset it to
        // 0.
        EXPECT_EQ(xml_refused_line(), c.line);
    }
    // No error pointer is given, since the code argument is optional.
    Conf good(xml_to_fipuserconf(dir.write("good.xml", head + "</Tags>\n</StationConfiguration>\n").c_str()));
    EXPECT_TRUE(good);
    EXPECT_EQ(xml_refused_line(), 0u);
}

namespace {
// Counts calls to the handler installed below, which must stay 0 because the reader does not pass
// its reports to it.
int g_callerHandlerCalls = 0;
void callerHandler(void*, const char*, ...)
{
    ++g_callerHandlerCalls;
}
} // namespace

TEST(XmlReader, FailuresAreNotPrintedAndOtherUsersKeepTheirHandler)
{
    // A text the declared encoding cannot convert: libxml2 reports it through
    // its generic handler, outside the parser context.
    TempDir dir;
    const std::string path = dir.write(
        "enc.xml", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<StationConfiguration><SubscriberName>"
                   "\xdc\"3\"\x7f</SubscriberName></StationConfiguration>\n");
    // Captures standard error to show that libxml2's generic report is not printed during the
    // failed read.
    testing::internal::CaptureStderr();
    QDX_ERROR_CODE error = 0;
    EXPECT_EQ(xml_to_fipuserconf(path.c_str(), &error), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error, 0x30006000u);

    // The handler another part of the program installed is left in place.
    int context = 0;
    // Installs a program-wide libxml2 handler with a context. After the read, the same function
    // and context must still be set, and the handler must not have been called.
    xmlSetGenericErrorFunc(&context, callerHandler);
    EXPECT_EQ(xml_to_fipuserconf(path.c_str(), &error), nullptr);
    EXPECT_EQ(g_callerHandlerCalls, 0);
    EXPECT_EQ(xmlGenericError, callerHandler);
    EXPECT_EQ(xmlGenericErrorContext, &context);
    // Restores libxml2's default so later tests see no leftover handler.
    xmlSetGenericErrorFunc(nullptr, nullptr);
}

TEST(XmlReader, ExternalDtdIsNeverFetched)
{
    // No entity declared: the file is read, and the DTD it names is not loaded
    // (a closed local port, so a fetch attempt could only fail).
    TempDir dir;
    const std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE StationConfiguration SYSTEM "
                             "\"http://127.0.0.1:1/station.dtd\">\n"
                             "<StationConfiguration><Speed>2</Speed></StationConfiguration>\n";
    QDX_ERROR_CODE error = 1;
    // Success here also shows that a DTD which cannot be loaded does not make the read fail.
    Conf conf(xml_to_fipuserconf(dir.write("dtd.xml", text).c_str(), &error));
    ASSERT_TRUE(conf);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(conf->speed, 2);
}

TEST(XmlReader, MissingFileAndNullPath)
{
    TempDir dir;
    QDX_ERROR_CODE error = 0;
    // A missing file gets the same code as a malformed one, while a null path gets its own code.
    EXPECT_EQ(xml_to_fipuserconf(dir.file("none.xml").c_str(), &error), nullptr);
    EXPECT_EQ(error, 0x30006000u);
    EXPECT_EQ(xml_to_fipuserconf(nullptr, &error), nullptr);
    EXPECT_EQ(error, 0x30008007u);
    EXPECT_EQ(xml_to_fipuserconf(nullptr), nullptr);  // the code is optional
}

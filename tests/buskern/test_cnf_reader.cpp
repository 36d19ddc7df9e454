/*
 * Builds binary station files byte by byte and checks what cnf_to_fipuserconf makes of them: the
 * header fields, the two arbiter instruction tables, message and variable records, the refusal of
 * malformed files, errno carried in system failures, and the largest counts. CnfImage::bytes lays
 * the sections out in file order, with 16-bit little-endian counts and fixed-size records. Each
 * test writes that image through readCnf into its own TempDir. The result is wrapped in Conf, so
 * freeFipUserConf runs on every exit from a test, including a failed ASSERT.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "BusKernMemMng.h"
#include "ParseConfFile.h"
#include "TempDir.h"

// Fields of packed records are compared as values (+record.field): the
// assertion macros take references, and a reference to a misaligned field is
// undefined behaviour.

namespace {

// Writes binary station files straight from the documented layout. Bytes the
// reader must skip are filled with 0xA5 so that reading one of them shows.
struct CnfMessage {
    // Written at byte offsets 0, 2, 8, 9 and 522 of a 527-byte message record; every other byte
    // stays 0xA5.
    uint16_t source_id, destination_id;
    uint8_t source_segment, destination_segment, type;
};
// Written at offsets 0, 512, 514, 516 and 556 to 563 of a 566-byte variable record; channel is
// signed and goes to the file as its 16-bit two's complement, so -1 becomes the bytes FF FF.
struct CnfVariable {
    uint16_t id, pdu, length;
    int16_t channel;
    uint8_t type, refreshment_type, promptitude_type, service;
    uint16_t refreshment_period, promptitude_period;
};
// Fills a 34-byte station record: the four 16-bit values at offsets 2 to 9 and frame_type at
// offset 27.
struct CnfStation {
    uint16_t speed, t_slot, turn_around, silence;
    uint8_t frame_type;
};

// Holds a station file as plain fields; bytes() serialises them, so a test edits only the fields
// it checks and keeps valid defaults for the rest.
class CnfImage {
public:
    // Each entry goes out as exactly 15 bytes: a shorter text is padded with NULs and a longer one
    // is cut to 15, which is how a 16-byte entry with an embedded NUL is written.
    std::vector<std::string> table1, table2;  // raw 15-byte text records (padded with NULs)
    std::vector<CnfMessage> messages;
    // Valid station defaults, so that an image built without touching station still reads.
    CnfStation station{1, 2, 3, 4, 1};
    std::vector<CnfVariable> variables;

    // Section order: the 10-character tag and its NUL, 262 filler bytes, table 1, table 2,
    // messages, the station record, then variables. Every list is preceded by its 16-bit count.
    std::string bytes() const
    {
        // The explicit length keeps exactly the 10 tag characters; the NUL after them is appended
        // on its own.
        std::string out("VAVAZ 4.00", 10);
        out.push_back('\0');
        // The filler ends the header at offset 273, which is where huge_count splices its forged
        // table count.
        out.append(262, '\xA5');
        for (const auto* table : {&table1, &table2}) {
            put16(out, static_cast<uint16_t>(table->size()));
            // Taken by value, so resize pads a copy and leaves the stored table as written.
            for (std::string t : *table) {
                t.resize(15, '\0');
                out += t;
            }
        }
        // Counts are cast to 16 bits, so 0xFFFF is the largest list a file can hold.
        put16(out, static_cast<uint16_t>(messages.size()));
        for (const CnfMessage& m : messages) {
            std::string r(527, '\xA5');
            set16(r, 0, m.source_id);
            set16(r, 2, m.destination_id);
            r[8] = static_cast<char>(m.source_segment);
            r[9] = static_cast<char>(m.destination_segment);
            r[522] = static_cast<char>(m.type);
            out += r;
        }
        // The station record carries no count of its own and always follows the messages.
        std::string st(34, '\xA5');
        set16(st, 2, station.speed);
        set16(st, 4, station.t_slot);
        set16(st, 6, station.turn_around);
        set16(st, 8, station.silence);
        st[27] = static_cast<char>(station.frame_type);
        out += st;
        put16(out, static_cast<uint16_t>(variables.size()));
        for (const CnfVariable& v : variables) {
            std::string r(566, '\xA5');
            set16(r, 0, v.id);
            set16(r, 512, v.pdu);
            set16(r, 514, v.length);
            set16(r, 516, static_cast<uint16_t>(v.channel));
            r[556] = static_cast<char>(v.type);
            r[557] = static_cast<char>(v.refreshment_type);
            r[558] = static_cast<char>(v.promptitude_type);
            r[559] = static_cast<char>(v.service);
            set16(r, 560, v.refreshment_period);
            set16(r, 562, v.promptitude_period);
            out += r;
        }
        return out;
    }

    // Little-endian: 0x0205 puts 0x05 at `at` and 0x02 at `at + 1`; both bytes must already exist
    // in `s`.
    static void set16(std::string& s, size_t at, uint16_t v)
    {
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>(v >> 8);
    }
    // Grows `s` by two bytes first, so set16 writes inside the string's bounds.
    static void put16(std::string& s, uint16_t v)
    {
        s.append(2, '\0');
        set16(s, s.size() - 2, v);
    }
};

// Lets unique_ptr release the reader's result with freeFipUserConf.
struct ConfDeleter {
    void operator()(FIP_USERCONF* c) const { freeFipUserConf(c); }
};
using Conf = std::unique_ptr<FIP_USERCONF, ConfDeleter>;

// Every call rewrites the same station.cnf in `dir`, so a test can read several images in turn;
// `error` may be null when the code does not matter.
Conf readCnf(const TempDir& dir, const std::string& bytes, QDX_ERROR_CODE* error = nullptr)
{
    return Conf(cnf_to_fipuserconf(dir.write("station.cnf", bytes).c_str(), error));
}

} // namespace

// Smallest valid image: empty tables and lists, only the station record filled.
TEST(CnfReader, SmallestFileGivesAnEmptyStation)
{
    TempDir dir;
    CnfImage image;
    // Values above one byte show that the reader keeps only the low byte of some fields: 0x0103
    // reads as 3 and 0x1234 as 0x34.
    image.station = {0x0103, 0x1e, 0x1234, 0x2d, 2};
    const std::string bytes = image.bytes();
    // 315 = 273 header bytes + 2 + 2 table counts + 2 message count + 34 station bytes + 2
    // variable count.
    ASSERT_EQ(bytes.size(), 315u);
    // Preset to a non-zero value, so the next check proves that the reader cleared it on success.
    QDX_ERROR_CODE error = 1;
    Conf conf = readCnf(dir, bytes, &error);
    ASSERT_TRUE(conf);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(+conf->speed, 3);  // low byte of the 16-bit value
    EXPECT_EQ(+conf->t_slot, 0x1e);
    EXPECT_EQ(+conf->turn_around, 0x34);
    EXPECT_EQ(+conf->silence, 0x2d);
    EXPECT_EQ(+conf->frame_type, 2);
    EXPECT_EQ(+conf->is_arbiter, 0);
    // Even with no instructions, the reader gives an arbiter block whose subscriber limit is 255.
    EXPECT_EQ(+conf->arbiter->ba_max_subscriber_number, 255);
    EXPECT_EQ(+conf->arbiter->ba_priority + conf->arbiter->ba_max_priority + conf->arbiter->ba_optimization, 0);
    EXPECT_EQ(+conf->arbiter->nb_ba_1_instructions + conf->arbiter->nb_ba_2_instructions, 0);
    EXPECT_EQ(+conf->nb_messages + conf->nb_variables + conf->nb_tags, 0);
    EXPECT_EQ(+conf->tags, nullptr);
    EXPECT_EQ(+conf->this_station->subscriber_number, 0);
    EXPECT_STREQ(conf->this_station->subscriber_name, "");

    // A longer file is accepted: nothing after the variables is read.
    EXPECT_TRUE(readCnf(dir, bytes + "trailing bytes"));
}

TEST(CnfReader, RecordsMapOntoTheirFields)
{
    TempDir dir;
    CnfImage image;
    // The second entry is 16 bytes long; bytes() cuts it to 15 and the reader stops at the NUL, so
    // it reads as "WAIT_TIME(9)".
    image.table1 = {"SEND_ID_DAT(5)", std::string("WAIT_TIME(9)\0xyz", 16)};
    image.table2 = {"NEXT_MACRO()", "TESTP()", "ABCDEFGHIJKLMNO"};  // the last one has no NUL
    image.messages = {{0x0205, 0x0301, 1, 2, 0x81}, {0x0301, 0x0205, 2, 1, 0x00}};
    // Identifiers 0x0106, 0x0105, 0x0105 in file order; the reader sorts them, so the 0x0105 with
    // pdu 0x50 comes first and the 0x0106 comes last.
    image.variables = {{0x0106, 0x40, 8, 3, 0, 1, 0, 0x42, 100, 0},
                       {0x0105, 0x50, 4, -1, 1, 2, 1, 0x01, 0x64, 250},
                       {0x0105, 0x40, 2, 0, 1, 0, 0, 0, 0, 0}};
    Conf conf = readCnf(dir, image.bytes());
    ASSERT_TRUE(conf);

    const FIP_USERARBITER* ba = conf->arbiter;
    ASSERT_EQ(+ba->nb_ba_1_instructions, 2);
    EXPECT_STREQ(ba->ba_1_instructions[0], "SEND_ID_DAT(5)");
    EXPECT_STREQ(ba->ba_1_instructions[1], "WAIT_TIME(9)");
    ASSERT_EQ(+ba->nb_ba_2_instructions, 3);
    EXPECT_STREQ(ba->ba_2_instructions[1], "TESTP()");
    EXPECT_STREQ(ba->ba_2_instructions[2], "ABCDEFGHIJKLMN");  // cut to 14 characters

    ASSERT_EQ(+conf->nb_messages, 2);
    const FIP_USERMSG& m = conf->messages[0];
    EXPECT_EQ(+m.source_identifier, 0x0205);
    EXPECT_EQ(+m.destination_identifier, 0x0301);
    EXPECT_EQ(+m.source_segment, 1);
    EXPECT_EQ(+m.destination_segment, 2);
    EXPECT_EQ(+m.type, 0x81);
    // The record carries neither channel nor acknowledgement, so both must read as zero; the sum
    // tests both at once.
    EXPECT_EQ(+m.channel + m.acknowledgment, 0);
    EXPECT_STREQ(m.name, "");

    // Identifier order, equal identifiers in file order.
    ASSERT_EQ(+conf->nb_variables, 3);
    EXPECT_EQ(+conf->variables[0].identifier, 0x0105);
    EXPECT_EQ(+conf->variables[0].pdu, 0x50);
    EXPECT_EQ(+conf->variables[1].identifier, 0x0105);
    EXPECT_EQ(+conf->variables[1].length, 2);
    const FIP_USERVAR& v = conf->variables[0];
    EXPECT_EQ(+v.length, 4);
    // The -1 written as FF FF reads back signed.
    EXPECT_EQ(+v.msg_channel, -1);
    EXPECT_EQ(+v.type, 1);
    EXPECT_EQ(+v.refreshment_type, 2);
    EXPECT_EQ(+v.promptitude_type, 1);
    EXPECT_EQ(+v.messages_service, 0x01);
    EXPECT_EQ(+v.refreshment_period, 0x64);
    EXPECT_EQ(+v.promptitude_period, 250);
    EXPECT_EQ(+conf->variables[2].identifier, 0x0106);
    EXPECT_EQ(+conf->variables[2].msg_channel, 3);
    EXPECT_STREQ(conf->variables[2].name, "");
}

// Malformed images all give a null result, and each case expects the code in its row.
TEST(CnfReader, BrokenFilesGiveNullAndTheirCode)
{
    TempDir dir;
    CnfImage image;
    image.messages = {{1, 2, 0, 0, 1}};
    image.variables = {{1, 0x40, 2, 0, 0, 0, 0, 0, 0, 0}};
    const std::string good = image.bytes();
    // Keeps the header's first 273 bytes, then claims 65535 entries in table 1 but supplies only
    // 11 text bytes, so the reader has to stop at the end of the data.
    std::string huge_count = CnfImage().bytes().substr(0, 273);
    huge_count += std::string("\xFF\xFF", 2) + "SEND_MSG(1)";  // 65535 texts claimed, one started

    struct Case {
        const char* name;
        std::string bytes;
        QDX_ERROR_CODE code;
    };
    // The good image has one message and one variable: 315 + 527 + 566 = 1408 bytes. Cutting it at
    // 300 lands inside the message record, which starts at byte 279.
    const Case cases[] = {
        {"one byte short", CnfImage().bytes().substr(0, 314), 0x30006004},
        {"truncated in a variable", good.substr(0, good.size() - 1), 0x30006004},
        {"truncated in a message", good.substr(0, 300), 0x30006004},
        {"truncated header", good.substr(0, 100), 0x30006004},
        {"empty", "", 0x30006004},
        {"wrong character", "VAVAZ 4.01" + good.substr(10), 0x30006004},
        {"blank instead of NUL", "VAVAZ 4.00 " + good.substr(11), 0x30006004},
        {"lower case", "vavaz 4.00" + good.substr(10), 0x30006004},
        {"an XML file", "<?xml version=\"1.0\"?><StationConfiguration/>", 0x30006004},
        {"huge count, little data", huge_count, 0x30006004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to zero, so a matching non-zero code proves that the reader wrote it.
        QDX_ERROR_CODE error = 0;
        EXPECT_FALSE(readCnf(dir, c.bytes, &error));
        EXPECT_EQ(error, c.code) << std::hex << error;
    }
}

TEST(CnfReader, SystemFailuresCarryErrno)
{
    TempDir dir;
    QDX_ERROR_CODE error = 0;
    EXPECT_EQ(cnf_to_fipuserconf(dir.file("none.cnf").c_str(), &error), nullptr);
    // An open failure reports 0x80000000 with errno in the low bits.
    EXPECT_EQ(error, 0x80000000u | ENOENT);
    // A folder opens but cannot be read.
    EXPECT_EQ(cnf_to_fipuserconf(dir.file("").c_str(), &error), nullptr);
    EXPECT_EQ(error, 0x80000000u | EISDIR);
    EXPECT_EQ(cnf_to_fipuserconf(nullptr, &error), nullptr);
    EXPECT_EQ(error, 0x30008007u);
}

// 65535 variables of 566 bytes each make a file of about 37 MB; all share identifier 7, so sorting
// must keep all of them and the last index is 0xFFFE.
TEST(CnfReader, LargestCountsLoad)
{
    TempDir dir;
    CnfImage image;
    image.variables.assign(0xFFFF, CnfVariable{7, 0x40, 1, 0, 0, 0, 0, 0, 0, 0});
    Conf conf = readCnf(dir, image.bytes());
    ASSERT_TRUE(conf);
    EXPECT_EQ(+conf->nb_variables, 0xFFFF);
    EXPECT_EQ(+conf->variables[0xFFFE].identifier, 7);
}

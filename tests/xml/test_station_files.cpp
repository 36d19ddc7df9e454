// Every sample station file loads with the XML reader and holds the
// identifiers, messages and tags its sample program uses.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "BusKernMemMng.h"
#include "ParseConfFile.h"

// Fields of packed records are compared as values (+record.field).

namespace {

struct ConfDeleter {
    // freeFipUserConf runs when a Conf goes out of scope, including when an ASSERT returns early.
    void operator()(FIP_USERCONF* c) const { freeFipUserConf(c); }
};
using Conf = std::unique_ptr<FIP_USERCONF, ConfDeleter>;

// The position of each text matches the speed value that expectCommon expects in conf.speed.
const char* const kSpeeds[] = {"31K25", "1M", "2M5", "5M"};

Conf load(const std::string& name)
{
    // error starts nonzero, so the check below passes only if the reader sets it to 0.
    QDX_ERROR_CODE error = 1;
    Conf conf(xml_to_fipuserconf((std::string(QUENDRIX_XML_DIR) + "/" + name).c_str(), &error));
    // An EXPECT, not an ASSERT, so the config is still returned. Callers check it with
    // ASSERT_TRUE.
    EXPECT_EQ(error, 0u) << name;
    return conf;
}

const FIP_USERVAR* variable(const FIP_USERCONF& conf, uint16_t id)
{
    // Linear search. The first matching identifier wins, and nullptr means there is none.
    for (uint16_t i = 0; i < conf.nb_variables; ++i)
        if (conf.variables[i].identifier == id)
            return &conf.variables[i];
    return nullptr;
}

const FIP_USERMSG* message(const FIP_USERCONF& conf, uint16_t source, uint16_t destination)
{
    // Source and destination have to match in that order, so the reversed pair finds the other
    // direction's message.
    for (uint16_t i = 0; i < conf.nb_messages; ++i)
        if (conf.messages[i].source_identifier == source && conf.messages[i].destination_identifier == destination)
            return &conf.messages[i];
    return nullptr;
}

const FIP_USERTAG* tag(const FIP_USERCONF& conf, const char* name)
{
    for (uint16_t i = 0; i < conf.nb_tags; ++i)
        if (strncmp(conf.tags[i].tag_name, name, FIP_TEXT_SIZE) == 0)
            return &conf.tags[i];
    return nullptr;
}

// The variable exists with the given direction (produced 0, consumed 1).
::testing::AssertionResult hasVariable(const FIP_USERCONF& conf, uint16_t id, int type)
{
    // Returning an AssertionResult lets a failure name the identifier in hex and the type it
    // actually found.
    const FIP_USERVAR* v = variable(conf, id);
    if (!v)
        return ::testing::AssertionFailure() << "no variable 0x" << std::hex << id;
    if (v->type != type)
        return ::testing::AssertionFailure() << "variable 0x" << std::hex << id << " has type " << +v->type;
    return ::testing::AssertionSuccess();
}

void expectCommon(const FIP_USERCONF& conf, int speed)
{
    // Unary + prints byte-sized fields as numbers in failure messages.
    EXPECT_EQ(+conf.speed, speed);
    EXPECT_EQ(+conf.frame_type, FRAME_TYPE_WORLDFIP);
    // Every sample starts the bus arbiter on macrocycle 1.
    EXPECT_EQ(+conf.is_arbiter, 1);
    EXPECT_GT(+conf.arbiter->nb_ba_1_instructions, 0);
}

TEST(StationFiles, PerformanceStations)
{
    for (int station = 0; station < 2; ++station) {
        // Each station's own identifiers are the other station's consumed ones, so the two files
        // mirror each other.
        const uint16_t own = station == 0 ? 0x3001 : 0x3101;
        const uint16_t other = station == 0 ? 0x3101 : 0x3001;
        for (int speed = 0; speed < 4; ++speed) {
            // For example, station 0 at index 0 loads "sta0_tst_perf_31K25.xml".
            const std::string name = "sta" + std::to_string(station) + "_tst_perf_" + kSpeeds[speed] + ".xml";
            SCOPED_TRACE(name);
            Conf conf = load(name);
            ASSERT_TRUE(conf);
            expectCommon(*conf, speed);
            // 252 is 125 produced plus 125 consumed identifiers, plus the two time variables
            // checked below.
            EXPECT_EQ(+conf->nb_variables, 252);
            for (uint16_t k = 0; k < 125; ++k) {
                EXPECT_TRUE(hasVariable(*conf, uint16_t(own + k), VAR_TYPE_PRODUCED));
                EXPECT_TRUE(hasVariable(*conf, uint16_t(other + k), VAR_TYPE_CONSUMED));
            }
            EXPECT_TRUE(hasVariable(*conf, uint16_t(own + 0xFE), VAR_TYPE_PRODUCED)); // 0x30FF / 0x31FF
            EXPECT_TRUE(hasVariable(*conf, uint16_t(other + 0xFE), VAR_TYPE_CONSUMED));
            // The time variables carry their production time: the tool reads them with their times.
            for (const uint16_t time_id : {uint16_t(own + 0xFE), uint16_t(other + 0xFE)}) {
                const FIP_USERVAR* v = variable(*conf, time_id);
                ASSERT_NE(v, nullptr);
                // Both time variables, produced and consumed, are 8 bytes long.
                EXPECT_EQ(+v->refreshment_type, 2) << std::hex << time_id;
                EXPECT_EQ(+v->length, 8);
            }
            // Messages of up to 256 data bytes go out from the own first variable.
            const FIP_USERMSG* out = message(*conf, own, other);
            ASSERT_NE(out, nullptr);
            // type is a bit set, so the emitted flag is tested by mask.
            EXPECT_TRUE(out->type & MSG_TYPE_EMITTED);
            EXPECT_EQ(+out->channel, 0);
            const FIP_USERMSG* in = message(*conf, other, own);
            ASSERT_NE(in, nullptr);
            EXPECT_FALSE(in->type & MSG_TYPE_EMITTED);
        }
    }
}

struct TagCase {
    const char* name;
    uint16_t identifier;
    uint16_t type_id;
    // start and stop are inclusive bit positions, so 0 to 31 covers 32 bits.
    uint16_t start, stop;
};

// Bits laid out by hand: two floats, a 16-bit pressure and two bytes; the
// notification holds 11 characters with its end mark.
const TagCase kPumpTags[] = {
    {"TA.PumpTemperature", 0x8426, TAG_TYPE_FLOAT, 0, 31}, {"TA.PumpAmps", 0x8426, TAG_TYPE_FLOAT, 32, 63},
    {"TA.PumpPressure", 0x8426, TAG_TYPE_UINT16, 64, 79},  {"TA.PumpAlarm", 0x8426, TAG_TYPE_UINT8, 80, 87},
    {"TA.Volume", 0x8426, TAG_TYPE_UINT8, 88, 95},         {"TA.Notification", 0x8322, TAG_TYPE_ASCII, 0, 87},
    {"TB.PumpTemperature", 0x8427, TAG_TYPE_FLOAT, 0, 31}, {"TB.PumpAmps", 0x8427, TAG_TYPE_FLOAT, 32, 63},
    {"TB.PumpPressure", 0x8427, TAG_TYPE_UINT16, 64, 79},  {"TB.PumpAlarm", 0x8427, TAG_TYPE_UINT8, 80, 87},
    {"TB.Volume", 0x8427, TAG_TYPE_UINT8, 88, 95},
};

TEST(StationFiles, TagSampleStations)
{
    for (int station = 0; station < 2; ++station) {
        const uint16_t own = station == 0 ? 0x8426 : 0x8427;
        const uint16_t other = station == 0 ? 0x8427 : 0x8426;
        for (int speed = 0; speed < 4; ++speed) {
            const std::string name = "sta" + std::to_string(station) + "_worldfip_" + kSpeeds[speed] + ".xml";
            SCOPED_TRACE(name);
            Conf conf = load(name);
            ASSERT_TRUE(conf);
            expectCommon(*conf, speed);
            EXPECT_TRUE(hasVariable(*conf, own, VAR_TYPE_PRODUCED));
            EXPECT_TRUE(hasVariable(*conf, other, VAR_TYPE_CONSUMED));
            // Only station 0 produces 0x0001 and 0x8322. The ASSERT protects the pointer that the
            // next line dereferences.
            if (station == 0) {
                EXPECT_TRUE(hasVariable(*conf, 0x0001, VAR_TYPE_PRODUCED));
                ASSERT_TRUE(hasVariable(*conf, 0x8322, VAR_TYPE_PRODUCED));
                EXPECT_NE(variable(*conf, 0x8322)->messages_service, 0) << "aperiodic requests";
            }
            for (const TagCase& c : kPumpTags) {
                const FIP_USERTAG* t = tag(*conf, c.name);
                ASSERT_NE(t, nullptr) << c.name;
                EXPECT_EQ(+t->identifier, c.identifier) << c.name;
                EXPECT_EQ(+t->type_id, c.type_id) << c.name;
                EXPECT_EQ(+t->start_bit, c.start) << c.name;
                EXPECT_EQ(+t->stop_bit, c.stop) << c.name;
                // A station writes only the tags of what it produces.
                const bool produced = (c.identifier == own) || (station == 0 && c.identifier == 0x8322);
                EXPECT_EQ(+t->access_rights, produced ? 0 : 1) << c.name;
                const FIP_USERVAR* v = variable(*conf, c.identifier);
                ASSERT_NE(v, nullptr) << c.name;
                // The last bit has to fall inside the variable, for example stop 95 needs a length
                // of at least 12 bytes.
                EXPECT_GT(v->length * 8, c.stop) << c.name;
            }
        }
    }
}

TEST(StationFiles, FileTransferStations)
{
    for (int station = 0; station < 2; ++station) {
        for (int speed = 0; speed < 4; ++speed) {
            const std::string name =
                "sta" + std::to_string(station) + "_file_transfer_" + kSpeeds[speed] + ".xml";
            SCOPED_TRACE(name);
            Conf conf = load(name);
            ASSERT_TRUE(conf);
            expectCommon(*conf, speed);
            // Station 0 produces 0x8426 and station 1 produces 0x8427, the reverse of what each
            // consumes.
            EXPECT_TRUE(hasVariable(*conf, 0x8426, station == 0 ? VAR_TYPE_PRODUCED : VAR_TYPE_CONSUMED));
            EXPECT_TRUE(hasVariable(*conf, 0x8427, station == 0 ? VAR_TYPE_CONSUMED : VAR_TYPE_PRODUCED));
            const FIP_USERMSG* m = message(*conf, 0x8426, 0x8427);
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(m->type & MSG_TYPE_FILE_TRANSFER);
            // The same message record appears in both files, but only station 0 marks it as
            // emitted.
            EXPECT_EQ((m->type & MSG_TYPE_EMITTED) != 0, station == 0);
            EXPECT_EQ(+m->destination_segment, 0);
            EXPECT_EQ(+m->source_segment, 0);
        }
    }
}

} // namespace

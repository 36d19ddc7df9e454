// Variables by identifier and by key, event definitions, the event read and
// the tag operations of the flat interface on one station of an in-process
// simulated board.
#include <gtest/gtest.h>

#include "FileTransferStations.h"

namespace {

// 0x0101 produced (2 bytes) carries three tags packed in its first 9 bits;
// 0x0201 consumed (3 bytes) carries a tag read from the network.
const char kStation[] = R"(<?xml version="1.0" encoding="utf-8"?>
<StationConfiguration version="1.1">
 <SubscriberName>S</SubscriberName><SubscriberNumber>1</SubscriberNumber>
 <Speed>1</Speed><TSlot>0</TSlot><Silence>30</Silence><TurnAround>45</TurnAround>
 <FrameType>WorldFIP</FrameType>
 <BusArbiter enabled="false"/>
 <Variables>
  <Variable><Name>Out</Name><ID>0x0101</ID><PDU>0x40</PDU><Length>2</Length><Type>0</Type></Variable>
  <Variable><Name>In</Name><ID>0x0201</ID><PDU>0x40</PDU><Length>3</Length><Type>1</Type></Variable>
 </Variables>
 <Tags>
  <Tag><TagName>Nibble</TagName><TagId>1</TagId><TypeName>UInt8</TypeName><AccessRights>0</AccessRights>
   <Description>low nibble</Description><Identifier>0x0101</Identifier><StartBit>0</StartBit><StopBit>3</StopBit></Tag>
  <Tag><TagName>Signed</TagName><TagId>2</TagId><TypeName>Int8</TypeName><AccessRights>0</AccessRights>
   <Description>high nibble</Description><Identifier>0x0101</Identifier><StartBit>4</StartBit><StopBit>7</StopBit></Tag>
  <Tag><TagName>Flag</TagName><TagId>3</TagId><TypeName>Bool</TypeName><AccessRights>0</AccessRights>
   <Description>bit 8</Description><Identifier>0x0101</Identifier><StartBit>8</StartBit><StopBit>8</StopBit></Tag>
  <Tag><TagName>Remote</TagName><TagId>4</TagId><TypeName>UInt16</TypeName><AccessRights>1</AccessRights>
   <Description>from the bus</Description><Identifier>0x0201</Identifier><StartBit>0</StartBit><StopBit>15</StopBit>
   <Endianness>0</Endianness></Tag>
  <Tag><TagName>Beyond</TagName><TagId>5</TagId><TypeName>UInt8</TypeName><AccessRights>0</AccessRights>
   <Description>past the variable</Description><Identifier>0x0101</Identifier><StartBit>16</StartBit><StopBit>23</StopBit></Tag>
 </Tags>
</StationConfiguration>
)";

// Fixture: each test names its bus and board serial after itself, so every test gets its own
// simulated board and controller memory.
class Variables : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string bus = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // QDX_BOARDS must point at the boards file before the station opens board 0; TearDown
        // removes it so later tests see no board list.
        setenv("QDX_BOARDS", dir_.write("boards", "sim serial=" + bus + " speed=1 bus=" + bus + "\n").c_str(), 1);
        serial_ = bus;
        s_.open(0);
        s_.load(dir_.write("s.xml", kStation));
    }
    void TearDown() override { unsetenv("QDX_BOARDS"); }
    buskern_device_handle h() const { return s_.session(); }
    // The session's own copy of a variable's data, `var->length` bytes long; `v` is used as
    // returned, so only identifiers in kStation may be passed.
    std::vector<uint8_t> copyOf(uint16_t identifier) const
    {
        const FIP_VAR_CTX* v = buskern_get_var_ctx_ptr_by_id(h(), identifier);
        return std::vector<uint8_t>(v->data, v->data + v->var->length);
    }

    TempDir dir_;
    std::string serial_;
    ft::Station s_;
};

// Writing by identifier updates the session's copy (only the variable's 2 bytes of the 126 given);
// writing by key goes past it and leaves the copy as it was.
TEST_F(Variables, ByIdentifierKeepsACopyByKeyDoesNot)
{
    uint8_t value[126] = {0x12, 0x34, 0x56};
    ASSERT_EQ(buskern_write_var_by_id(h(), 0x0101, value), 0u);
    EXPECT_EQ(copyOf(0x0101), (std::vector<uint8_t>{0x12, 0x34}));
    uint16_t key = 0;
    ASSERT_EQ(GET_ACCESSKEY(h(), 0x0101, 0, &key), 0u);
    uint8_t other[126] = {9, 9};
    ASSERT_EQ(buskern_write_var_by_key(h(), key, other), 0u);
    EXPECT_EQ(copyOf(0x0101), (std::vector<uint8_t>{0x12, 0x34}));

    // 0x0101 has no consumed descriptor: refused before any command, copy kept.
    uint8_t data[FIP_VAR_BUFFER_SIZE] = {};
    uint8_t prompt = 0, refreshed = 0;
    EXPECT_EQ(buskern_read_var_by_id(h(), 0x0101, data, &prompt, &refreshed), 0x30005006u);
    EXPECT_EQ(copyOf(0x0101), (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(buskern_read_var_by_id(nullptr, 0x0201, data, &prompt, &refreshed), 0x30004009u);
    EXPECT_EQ(buskern_write_var_by_id(nullptr, 0x0101, value), 0x30004009u);
    // 0x0201 is consumed in kStation, so an aperiodic request for it is refused with the same code
    // as reading the produced 0x0101.
    EXPECT_EQ(buskern_send_aper_by_id(h(), 0x0201, 0), 0x30005006u);
}

// Each accepted event word lands in word 8 of the written descriptor's 16-word block, at base *
// 1024 + key * 16 + 8, the base coming from word 1 of the network configuration.
TEST_F(Variables, EventDefinitionsGoToTheDescriptorsEventWord)
{
    struct Row {
        uint16_t identifier, word;
        uint8_t direction;  // of the descriptor written
        QDX_ERROR_CODE code;
    } const rows[] = {
        {0x0101, 0x8100, 0, 0},           {0x0101, 0x0100, 0, 0},
        {0x0201, 0x8200, 1, 0},           {0x0201, 0x0200, 1, 0},
        {0x0201, 0x0000, 1, 0},  // "no event" also on a consumed variable
        {0x0101, 0x0000, 0, 0},           {0x0101, 0x8200, 1, 0x30005006u},
        {0x0999, 0x0000, 0, 0x30005006u},
        {0x0201, 0x0100, 0, 0x30005006u}, {0x0101, 0x0300, 0, 0x30008006u},
    };
    // A word outside 0x0000, 0x0100 and 0x8100 to 0x8200 as rows use them, such as 0x0300, answers
    // 0x30008006; a direction the variable lacks or an unknown identifier answers 0x30005006.
    simfip::Controller* controller = hwx::simulatedController(serial_);
    const uint16_t base = getNetworkConf(h())[1];
    for (const Row& r : rows) {
        SCOPED_TRACE(r.word);
        EXPECT_EQ(buskern_def_var_event_by_id(h(), r.identifier, r.word), r.code);
        uint16_t key = 0;
        // Only accepted rows are checked, and only when a key exists for that direction.
        if (r.code == 0 && GET_ACCESSKEY(h(), r.identifier, r.direction, &key) == 0) {
            EXPECT_EQ(controller->word(base * 1024u + key * 16u + 8u), r.word);
        }
    }
    // The event word is checked before the session.
    EXPECT_EQ(buskern_def_var_event_by_id(nullptr, 0x0101, 0x0300), 0x30008006u);
    EXPECT_EQ(buskern_def_var_event_by_id(nullptr, 0x0101, 0x0100), 0x30004009u);
}

// An empty queue answers 0x60000004 and writes neither output word; an event pushed into the
// controller is then read back.
TEST_F(Variables, AnEmptyEventQueueLeavesTheCallersWords)
{
    uint16_t code = 0xAAAA, parameter = 0x5555;
    EXPECT_EQ(buskern_read_evt(h(), &code, &parameter), 0x60000004u);
    EXPECT_EQ(code, 0xAAAA);
    EXPECT_EQ(parameter, 0x5555);
    hwx::simulatedController(serial_)->pushEvent({0x0240, 0});
    EXPECT_EQ(buskern_read_evt(h(), &code, &parameter), 0u);
    EXPECT_EQ(code, 0x0240);
    EXPECT_EQ(buskern_read_evt(nullptr, &code, &parameter), 0x30004009u);
}

// Three tags share 0x0101 and each write keeps the others' bits: 9 is 1001 in bits 0-3, -3 is 1101
// in bits 4-7, giving 0xD9, and the flag sets bit 8, byte 1 0x01.
TEST_F(Variables, TagsOfOneVariableKeepEachOther)
{
    const uint8_t nibble = 9, flag = 1;
    const int8_t negative = -3;
    ASSERT_EQ(buskern_write_tag_by_name(h(), "Nibble", &nibble), 0u);
    ASSERT_EQ(buskern_write_tag_by_id(h(), 2, &negative), 0u);
    ASSERT_EQ(buskern_write_tag_by_name(h(), "Flag", &flag), 0u);
    // 9 in bits 0-3, -3 (1101) in bits 4-7, bit 8 set.
    EXPECT_EQ(copyOf(0x0101), (std::vector<uint8_t>{0xD9, 0x01}));
    uint8_t u = 0;
    int8_t i = 0;
    EXPECT_EQ(buskern_read_tag_by_id(h(), 1, &u), 0u);
    EXPECT_EQ(u, 9);
    // The 4-bit Int8 field reads back 1101 sign-extended to -3.
    EXPECT_EQ(buskern_read_tag_by_name(h(), "Signed", &i), 0u);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(buskern_read_tag_by_id(h(), 3, &u), 0u);
    EXPECT_EQ(u, 1);
}

// The calls run while `rows` is built, in order, before any check; none may change `out` or the
// copy of 0x0101.
TEST_F(Variables, TagRefusals)
{
    const uint16_t value = 7;
    uint16_t out = 0xBEEF;
    const std::vector<uint8_t> start = copyOf(0x0101);
    struct Row {
        const char* what;
        QDX_ERROR_CODE code;
        QDX_ERROR_CODE rc;
    };
    // Names match exactly ("nibble" is not "Nibble"); a null session here answers 0x30008009, not
    // the session code the variable calls give.
    const Row rows[] = {
        {"unknown tag written", 0x30008009u, buskern_write_tag_by_id(h(), 99, &value)},
        {"unknown tag read", 0x30008009u, buskern_read_tag_by_name(h(), "nibble", &out)},
        {"null value written", 0x30008007u, buskern_write_tag_by_id(h(), 1, nullptr)},
        {"null value read", 0x30008007u, buskern_read_tag_by_id(h(), 1, nullptr)},
        {"read-only tag written", 0x30008008u, buskern_write_tag_by_name(h(), "Remote", &value)},
        {"field past the variable read", 0x30008009u, buskern_read_tag_by_id(h(), 5, &out)},
        {"field past the variable written", 0x30008009u, buskern_write_tag_by_name(h(), "Beyond", &value)},
        {"no session", 0x30008009u, buskern_read_tag_by_id(nullptr, 1, &out)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.rc, r.code) << r.what;
    EXPECT_EQ(out, 0xBEEF);
    EXPECT_EQ(copyOf(0x0101), start);

    // A type the codec does not know, in both directions, changes nothing.
    buskern_get_tag_config_ptr_by_id(h(), 1)->type_id = 12;
    const std::vector<uint8_t> before = copyOf(0x0101);
    EXPECT_EQ(buskern_write_tag_by_id(h(), 1, &value), 0x3000800Au);
    EXPECT_EQ(buskern_read_tag_by_id(h(), 1, &out), 0x3000800Au);
    EXPECT_EQ(copyOf(0x0101), before);
}

} // namespace

// Configuration lookups: by identifier, name and message header, as copies,
// record pointers and contexts; first match in record order; and the
// identifier <-> access key translations of a loaded station.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "BusKern.h"
#include "BusKernMemMng.h"
#include "FipContext.h"
#include "ParseConfFile.h"
#include "TwoStations.h"

namespace {

// Two variables share 0x0201, two tags share id 7, two connections share a
// header: the first of each in file order is "First".
const char kStation[] = R"(<?xml version="1.0" encoding="utf-8"?>
<StationConfiguration version="1.1">
 <SubscriberName>L</SubscriberName><SubscriberNumber>3</SubscriberNumber>
 <Speed>1</Speed><TSlot>0</TSlot><Silence>30</Silence><TurnAround>45</TurnAround><FrameType>WorldFIP</FrameType>
 <BusArbiter enabled="false"/>
 <Variables>
  <Variable><Name>Other</Name><ID>0x0300</ID><PDU>0x40</PDU><Length>2</Length><Type>0</Type></Variable>
  <Variable><Name>First</Name><ID>0x0201</ID><PDU>0x40</PDU><Length>4</Length><Type>0</Type></Variable>
  <Variable><Name>Second</Name><ID>0x0201</ID><PDU>0x40</PDU><Length>6</Length><Type>1</Type></Variable>
 </Variables>
 <Messages>
  <Message><Name>First</Name><SourceID>0x0201</SourceID><SourceSegment>1</SourceSegment>
   <DestinationID>0x0300</DestinationID><DestinationSegment>2</DestinationSegment>
   <Type emissionChannel="0" ackRequestEnabled="true" fileTransferEnabled="false">toSend</Type></Message>
  <Message><Name>Second</Name><SourceID>0x0201</SourceID><SourceSegment>1</SourceSegment>
   <DestinationID>0x0300</DestinationID><DestinationSegment>2</DestinationSegment>
   <Type emissionChannel="0" ackRequestEnabled="false" fileTransferEnabled="false">toReceive</Type></Message>
 </Messages>
 <Tags>
  <Tag><TagName>First</TagName><TagId>7</TagId><TypeName>UInt8</TypeName><AccessRights>0</AccessRights>
   <Identifier>0x0201</Identifier><StartBit>0</StartBit><StopBit>7</StopBit></Tag>
  <Tag><TagName>Second</TagName><TagId>7</TagId><TypeName>UInt16</TypeName><AccessRights>1</AccessRights>
   <Identifier>0x0201</Identifier><StartBit>8</StartBit><StopBit>23</StopBit></Tag>
 </Tags>
</StationConfiguration>
)";

// A session holding the station and its context, as an initialisation
// leaves them (no board needed for the lookups).
class Lookups : public ::testing::Test {
protected:
    // Each step feeds the next: the XML written to the temporary directory is parsed into a
    // configuration, the session takes that configuration, and the context is built from it; a
    // failed ASSERT ends SetUp early, but TearDown still runs and clears the session.
    void SetUp() override
    {
        session_ = createBusKernSession();
        FIP_USERCONF* conf = xml_to_fipuserconf(dir_.write("l.xml", kStation).c_str());
        ASSERT_NE(conf, nullptr);
        ASSERT_EQ(setFipUserConf(session_, conf), 0u);
        // The context-pointer lookups search this context, whose entries point back at records of
        // the configuration handed over on the line before.
        ASSERT_EQ(setFipContext(session_, create_fip_context(session_, conf)), 0u);
    }
    void TearDown() override { clearBusKernSession(session_); }
    buskern_device_handle session_ = nullptr;
    TempDir dir_;
};

// Each lookup comes in up to three forms: a copy filled into the caller's struct with a 0 return,
// a pointer into the loaded configuration's arrays, and a context pointer whose var, msg or tag
// field leads back to the record.
TEST_F(Lookups, EachKeyFindsTheFirstRecordInOrderInAllThreeForms)
{
    const buskern_device_handle h = session_;
    FIP_USERVAR var = {};
    ASSERT_EQ(buskern_get_var_config_by_id(h, 0x0201, &var), 0u);
    EXPECT_STREQ(var.name, "First");
    // The match sits at index 0 of the loaded variables although the file lists Other first, so
    // the loaded order is not the file order, yet First still precedes Second.
    EXPECT_EQ(buskern_get_var_config_ptr_by_id(h, 0x0201), &getFipUserConf(h)->variables[0]);
    ASSERT_NE(buskern_get_var_ctx_ptr_by_id(h, 0x0201), nullptr);
    EXPECT_STREQ(buskern_get_var_ctx_ptr_by_id(h, 0x0201)->var->name, "First");
    ASSERT_EQ(buskern_get_var_config_by_name(h, "Second", &var), 0u);
    // The unary plus promotes a small integer field to int, so gtest prints a number rather than a
    // character when the check fails.
    EXPECT_EQ(+var.length, 6);
    EXPECT_EQ(+buskern_get_var_ctx_ptr_by_name(h, "Other")->var->identifier, 0x0300);

    FIP_USERMSG msg = {};
    // The header is given as destination identifier and segment, then source identifier and
    // segment: 0x0300/2 and 0x0201/1 in the file, matching both messages.
    ASSERT_EQ(buskern_get_msg_config_by_header(h, 0x0300, 2, 0x0201, 1, &msg), 0u);
    EXPECT_STREQ(msg.name, "First");
    EXPECT_STREQ(buskern_get_msg_config_ptr_by_header(h, 0x0300, 2, 0x0201, 1)->name, "First");
    EXPECT_STREQ(buskern_get_msg_ctx_ptr_by_header(h, 0x0300, 2, 0x0201, 1)->msg->name, "First");

    FIP_USERTAG tag = {};
    // Both tags carry id 7; the copy must be the UInt8 tag named First, bits 0 to 7.
    ASSERT_EQ(buskern_get_tag_config_by_id(h, 7, &tag), 0u);
    EXPECT_STREQ(tag.tag_name, "First");
    EXPECT_EQ(+buskern_get_tag_ctx_ptr_by_id(h, 7)->tag->type_id, TAG_TYPE_UINT8);
    ASSERT_EQ(buskern_get_tag_config_by_name(h, "Second", &tag), 0u);
    EXPECT_EQ(+tag.type_id, TAG_TYPE_UINT16);
    EXPECT_STREQ(buskern_get_tag_config_ptr_by_name(h, "Second")->type_name, "UInt16");
    EXPECT_EQ(+buskern_get_tag_ctx_ptr_by_name(h, "Second")->tag->start_bit, 8);

    // The head copy gives the counts and the station's own fields, here 3 variables, 2 tags and
    // subscriber number 3 from the file.
    FIP_USERCONF head = {};
    ASSERT_EQ(buskern_get_config(h, &head), 0u);
    EXPECT_EQ(+head.nb_variables, 3);
    EXPECT_EQ(+head.nb_tags, 2);
    EXPECT_EQ(+head.this_station->subscriber_number, 3);
}

// Keys that match nothing: a wrong field of the header, a name that differs
// in case or is longer, an unknown identifier.
TEST_F(Lookups, KeysThatMatchNothingGiveNullOrConfigurationNotFound)
{
    // Name lookups compare the whole name with case, so "first" and "Firsts" both miss; a null
    // name gives a null context pointer.
    const buskern_device_handle h = session_;
    FIP_USERVAR var = {};
    FIP_USERMSG msg = {};
    FIP_USERTAG tag = {};
    EXPECT_EQ(buskern_get_var_config_by_name(h, "first", &var), 0x30008009u);
    EXPECT_EQ(buskern_get_var_config_by_name(h, "Firsts", &var), 0x30008009u);
    EXPECT_EQ(buskern_get_var_ctx_ptr_by_name(h, nullptr), nullptr);
    EXPECT_EQ(buskern_get_var_config_by_id(h, 0x0202, &var), 0x30008009u);
    EXPECT_EQ(buskern_get_var_ctx_ptr_by_id(h, 0x0202), nullptr);
    EXPECT_EQ(buskern_get_tag_config_by_name(h, "SECOND", &tag), 0x30008009u);
    EXPECT_EQ(buskern_get_tag_ctx_ptr_by_id(h, 8), nullptr);
    // Each row alters one field of the matching header 0x0300/2/0x0201/1, so every field is shown
    // to take part in the match.
    const uint16_t headers[][4] = {{0x0301, 2, 0x0201, 1}, {0x0300, 3, 0x0201, 1}, {0x0300, 2, 0x0200, 1},
                                   {0x0300, 2, 0x0201, 0}};
    for (const auto& k : headers) {
        // The segment columns are narrowed to the uint8_t the lookup takes.
        EXPECT_EQ(buskern_get_msg_config_by_header(h, k[0], static_cast<uint8_t>(k[1]), k[2],
                                                   static_cast<uint8_t>(k[3]), &msg),
                  0x30008009u);
        EXPECT_EQ(buskern_get_msg_ctx_ptr_by_header(h, k[0], static_cast<uint8_t>(k[1]), k[2],
                                                    static_cast<uint8_t>(k[3])),
                  nullptr);
    }
}

// A context entry whose record pointer is null is passed over, and the search goes on to the next
// entry with the same key.
TEST_F(Lookups, ContextsWithoutARecordAreSkipped)
{
    FIPCONTEXT* ctx = getFipContext(session_);
    FIP_VAR_CTX* first = buskern_get_var_ctx_ptr_by_id(session_, 0x0201);
    // This edits the session's own context in place; the session keeps it until TearDown clears
    // it.
    first->var = nullptr;
    ASSERT_NE(buskern_get_var_ctx_ptr_by_id(session_, 0x0201), nullptr);
    EXPECT_STREQ(buskern_get_var_ctx_ptr_by_id(session_, 0x0201)->var->name, "Second");
    // The only context named First now has no record, and Second's name differs, so the name
    // lookup finds nothing.
    EXPECT_EQ(buskern_get_var_ctx_ptr_by_name(session_, "First"), nullptr);
    ctx->messages[0].msg = nullptr;
    EXPECT_STREQ(buskern_get_msg_ctx_ptr_by_header(session_, 0x0300, 2, 0x0201, 1)->msg->name, "Second");
    ctx->tags[0].tag = nullptr;
    EXPECT_STREQ(buskern_get_tag_ctx_ptr_by_id(session_, 7)->tag->tag_name, "Second");
    // The records themselves are still found.
    EXPECT_STREQ(buskern_get_var_config_ptr_by_id(session_, 0x0201)->name, "First");
}

// The session never receives a configuration or context: copy lookups answer the not-found code,
// pointer forms give null, and the head copy and the key translations each answer a code of their
// own.
TEST(LookupsBeforeInit, PointerFormsAreNullAndCopiesNotFound)
{
    buskern_device_handle h = createBusKernSession();
    FIP_USERVAR var = {};
    FIP_USERMSG msg = {};
    FIP_USERTAG tag = {};
    FIP_USERCONF head = {};
    EXPECT_EQ(buskern_get_config(h, &head), 0x30005002u);
    EXPECT_EQ(buskern_get_var_config_by_id(h, 1, &var), 0x30008009u);
    EXPECT_EQ(buskern_get_var_config_by_name(h, "x", &var), 0x30008009u);
    EXPECT_EQ(buskern_get_msg_config_by_header(h, 1, 0, 2, 0, &msg), 0x30008009u);
    EXPECT_EQ(buskern_get_tag_config_by_id(h, 1, &tag), 0x30008009u);
    EXPECT_EQ(buskern_get_tag_config_by_name(h, "x", &tag), 0x30008009u);
    EXPECT_EQ(buskern_get_var_config_ptr_by_id(h, 1), nullptr);
    EXPECT_EQ(buskern_get_var_ctx_ptr_by_name(h, "x"), nullptr);
    EXPECT_EQ(buskern_get_msg_config_ptr_by_header(h, 1, 0, 2, 0), nullptr);
    EXPECT_EQ(buskern_get_tag_ctx_ptr_by_name(h, "x"), nullptr);
    // A null handle gives null as well.
    EXPECT_EQ(buskern_get_var_ctx_ptr_by_id(nullptr, 1), nullptr);
    uint16_t key = 0, id = 0;
    uint8_t direction = 0;
    // Both directions of the identifier and access key translation refuse with the same code
    // before initialisation.
    EXPECT_EQ(buskern_get_var_key_by_id(h, 1, 0, &key), 0x30005005u);
    EXPECT_EQ(buskern_get_var_id_by_key(h, 1, &id, &direction), 0x30005005u);
    // Without a fixture this test clears the session it created itself.
    clearBusKernSession(h);
}

} // namespace

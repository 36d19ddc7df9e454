/*
 * Checks the context that create_fip_context builds from a configuration assembled in memory. Each
 * test fills a configuration from newConf and passes it to sessionWith, which stores it in a new
 * session and attaches the built context. The test then reads the context back through the session
 * getters. The Session pointer clears the whole session when it leaves scope, so no test frees
 * anything by hand. Cases cover a null configuration, empty arrays, per-variable and per-message
 * contexts, tag buffers by type, and clearing while a transfer file is open.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "BusKernMemMng.h"
#include "FipContext.h"
#include "TempDir.h"

// Fields of packed records are compared as values (+record.field): the
// assertion macros take references, and a reference to a misaligned field is
// undefined behaviour.

namespace {

// Lets unique_ptr end a session through clearBusKernSession, which also frees the configuration
// stored in that session.
struct SessionDeleter {
    void operator()(BUSKERN_SESSION* s) const { clearBusKernSession(s); }
};
using Session = std::unique_ptr<BUSKERN_SESSION, SessionDeleter>;

// A configuration built in memory; the session store frees it with the session.
FIP_USERCONF* newConf(uint16_t nvars, uint16_t nmsgs, uint16_t ntags)
{
    // Each record comes from calloc, so every field a test leaves unset is zero. A count of zero
    // leaves its array null, which the empty-configuration test relies on.
    auto* conf = static_cast<FIP_USERCONF*>(calloc(1, sizeof(FIP_USERCONF)));
    conf->this_station = static_cast<FIP_USERSTATION*>(calloc(1, sizeof(FIP_USERSTATION)));
    conf->arbiter = static_cast<FIP_USERARBITER*>(calloc(1, sizeof(FIP_USERARBITER)));
    conf->nb_variables = nvars;
    conf->variables = nvars ? static_cast<FIP_USERVAR*>(calloc(nvars, sizeof(FIP_USERVAR))) : nullptr;
    conf->nb_messages = nmsgs;
    conf->messages = nmsgs ? static_cast<FIP_USERMSG*>(calloc(nmsgs, sizeof(FIP_USERMSG))) : nullptr;
    conf->nb_tags = ntags;
    conf->tags = ntags ? static_cast<FIP_USERTAG*>(calloc(ntags, sizeof(FIP_USERTAG))) : nullptr;
    return conf;
}

Session sessionWith(FIP_USERCONF* conf)
{
    Session s(createBusKernSession());
    setFipUserConf(s.get(), conf);
    // The context is built from the same configuration just stored, and it is attached to the
    // session that the getters read.
    setFipContext(s.get(), create_fip_context(s.get(), conf));
    return s;
}

} // namespace

TEST(FipContext, NullConfigurationGivesNoContext)
{
    // With no configuration the result is a null context, not an empty one.
    EXPECT_EQ(create_fip_context(nullptr, nullptr), nullptr);
}

TEST(FipContext, EmptyConfigurationHasNoArrays)
{
    Session s = sessionWith(newConf(0, 0, 0));
    FIPCONTEXT* ctx = getFipContext(s.get());
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(getNbTagsCtx(s.get()), 0);
    EXPECT_EQ(getTagsCtx(s.get()), nullptr);
    EXPECT_EQ(getVariablesCtx(s.get()), nullptr);
    EXPECT_EQ(getMessagesCtx(s.get()), nullptr);
    // A zeroed context reads as an empty reception path, no callbacks, no emission and no
    // interrupt thread.
    EXPECT_STREQ(ctx->file_reception_dir_path, "");
    EXPECT_EQ(+ctx->callbacks.cb_event, nullptr);
    EXPECT_EQ(+ctx->file_emission_ctx, nullptr);
    EXPECT_EQ(+ctx->irq_thread_running, 0);
}

TEST(FipContext, VariableContextsPointAtTheirRecords)
{
    FIP_USERCONF* conf = newConf(2, 0, 0);
    // Variable 0 has length zero but must still get a non-null buffer; all 256 bytes of variable 1
    // must read zero.
    conf->variables[0].length = 0;
    conf->variables[1].length = 256;
    Session s = sessionWith(conf);
    ASSERT_EQ(getNbVariablesCtx(s.get()), 2);
    FIP_VAR_CTX* vars = getVariablesCtx(s.get());
    EXPECT_EQ(+vars[1].session, s.get());
    EXPECT_EQ(+vars[1].var, &conf->variables[1]);
    EXPECT_NE(+vars[0].data, nullptr);  // an empty buffer, still a buffer
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(+vars[1].data[i], 0);
}

TEST(FipContext, MessageContextsGetTransferBlocksByType)
{
    FIP_USERCONF* conf = newConf(0, 3, 0);
    conf->messages[0] = FIP_USERMSG{};
    // Type 0x81 must get a transfer block with a prepared emission header, 0x80 a block without
    // one, and 0x01 no block but a data buffer.
    conf->messages[0].type = 0x81;
    conf->messages[0].destination_identifier = 0x1234;
    conf->messages[0].destination_segment = 0x05;
    conf->messages[0].source_identifier = 0xABCD;
    conf->messages[0].source_segment = 0x06;
    conf->messages[1].type = 0x80;
    conf->messages[2].type = 0x01;
    Session s = sessionWith(conf);
    FIP_MSG_CTX* msgs = getMessagesCtx(s.get());
    ASSERT_NE(msgs, nullptr);

    ASSERT_NE(+msgs[0].file_transfer, nullptr);
    const auto* head = reinterpret_cast<const uint8_t*>(msgs[0].file_transfer->emission_msg);
    ASSERT_NE(head, nullptr);
    // Bytes 4 to 9 hold the configured addresses: destination identifier 0x1234 high byte first,
    // segment 0x05, then source identifier 0xABCD and segment 0x06.
    const uint8_t expected[10] = {0x00, 0x10, 0x00, 0x00, 0x12, 0x34, 0x05, 0xAB, 0xCD, 0x06};
    EXPECT_EQ(memcmp(head, expected, sizeof expected), 0);
    EXPECT_EQ(+msgs[0].file_transfer->active, 0);
    EXPECT_EQ(+msgs[0].length, 0);

    ASSERT_NE(+msgs[1].file_transfer, nullptr);
    EXPECT_EQ(+msgs[1].file_transfer->emission_msg, nullptr);
    EXPECT_EQ(+msgs[2].file_transfer, nullptr);
    EXPECT_NE(+msgs[2].data, nullptr);
}

TEST(FipContext, TagValueBuffersFollowTheType)
{
    struct Case {
        uint16_t type_id, start_bit, stop_bit;
        uint32_t size;
        bool buffer;
    };
    // For ASCII and HEXA the expected size is the bit span divided by eight, rounded down. Bits
    // 0..11 span 12 bits and give 1; bits 4..19 give 2; bits 0..65535 give 8192. Type ids 12, 13
    // and 15 expect size 0 and no buffer.
    const Case cases[] = {
        {TAG_TYPE_BOOL, 3, 3, 1, true},    {TAG_TYPE_UINT8, 0, 7, 1, true},   {TAG_TYPE_INT16, 0, 15, 2, true},
        {TAG_TYPE_FLOAT, 0, 31, 4, true},  {TAG_TYPE_UINT32, 0, 31, 4, true}, {TAG_TYPE_DOUBLE, 0, 63, 8, true},
        {TAG_TYPE_INT64, 0, 63, 8, true},  {TAG_TYPE_ASCII, 0, 11, 1, true},  {TAG_TYPE_ASCII, 4, 19, 2, true},
        {TAG_TYPE_HEXA, 0, 65535, 8192, true}, {12, 0, 7, 0, false},          {13, 0, 7, 0, false},
        {15, 0, 7, 0, false},
    };
    const uint16_t n = sizeof cases / sizeof cases[0];
    FIP_USERCONF* conf = newConf(0, 0, n);
    for (uint16_t i = 0; i < n; ++i) {
        conf->tags[i].type_id = cases[i].type_id;
        conf->tags[i].start_bit = cases[i].start_bit;
        conf->tags[i].stop_bit = cases[i].stop_bit;
    }
    Session s = sessionWith(conf);
    FIP_TAG_CTX* tags = getTagsCtx(s.get());
    for (uint16_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tagValueSize(&conf->tags[i]), cases[i].size);
        EXPECT_EQ(+tags[i].value != nullptr, cases[i].buffer);
        EXPECT_EQ(+tags[i].tag, &conf->tags[i]);
    }
    // A bit range turned upside down after load gives no size, not a huge one.
    FIP_USERTAG reversed{};
    reversed.type_id = TAG_TYPE_ASCII;
    reversed.start_bit = 9;
    reversed.stop_bit = 2;
    // With stop at 9 and start at 2, subtracting in unsigned arithmetic would wrap around, so zero
    // is the expected result.
    EXPECT_EQ(tagValueSize(&reversed), 0u);
}

TEST(FipContext, ClearingClosesAnOpenTransferFile)
{
    TempDir dir;
    FIP_USERCONF* conf = newConf(0, 1, 0);
    conf->messages[0].type = 0x81;
    Session s = sessionWith(conf);
    FIP_FILE_TRANSFER* ft = getMessagesCtx(s.get())[0].file_transfer;
    // The test opens the stream itself and marks the transfer active, so the stream is left for
    // clearFipContext to close.
    ft->file = fopen(dir.file("part.dltemp").c_str(), "wb");
    ASSERT_NE(+ft->file, nullptr);
    fputs("half a file", ft->file);
    ft->active = 1;
    clearFipContext(s.get());
    // Only the context is removed; the session itself lives on until the deleter runs at the end
    // of the test.
    EXPECT_EQ(getFipContext(s.get()), nullptr);
    // Closed, hence flushed (LeakSanitizer would report a stream left open).
    EXPECT_EQ(readWholeFile(dir.file("part.dltemp")), "half a file");
}

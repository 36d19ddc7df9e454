// Run-time context: built from a loaded configuration, freed with it.
#include "FipContext.h"

#include <stdio.h>
#include <stdlib.h>

#include "BusKernAlloc.h"
#include "BusKernMemMng.h"

namespace {

// Emission buffer of a connection this station emits files on: the message
// header is written once here and only the length and data change per chunk.
FIP_MSG* newEmissionMsg(const FIP_USERMSG& msg)
{
    // calloc leaves every field not set below at zero, including the length and data that change
    // per chunk.
    auto* m = static_cast<FIP_MSG*>(calloc(1, sizeof(FIP_MSG)));
    if (m == nullptr)
        return nullptr;
    m->head = 0x00;
    m->flags = FIP_MSG_FLAG_ACKNOWLEDGED;
    // The identifiers are stored most significant byte first; for example, 0x1234 becomes {0x12,
    // 0x34}.
    m->destination_identifier[0] = static_cast<uint8_t>(msg.destination_identifier >> 8);
    m->destination_identifier[1] = static_cast<uint8_t>(msg.destination_identifier & 0xFF);
    m->destination_segment = msg.destination_segment;
    m->source_identifier[0] = static_cast<uint8_t>(msg.source_identifier >> 8);
    m->source_identifier[1] = static_cast<uint8_t>(msg.source_identifier & 0xFF);
    m->source_segment = msg.source_segment;
    return m;
}

// Accepts null, so a message without a file transfer needs no check at the call.
void freeFileTransfer(FIP_FILE_TRANSFER* ft)
{
    if (ft == nullptr)
        return;
    // A transfer cut short by an unload must not leave its stream open.
    if (ft->file != nullptr)
        fclose(ft->file);
    free(ft->emission_msg);
    free(ft);
}

// A zero-filled buffer; a size of 0 still gets a distinct (empty) buffer so
// that every variable context has data to point at.
uint8_t* newBuffer(size_t size)
{
    return static_cast<uint8_t*>(calloc(size != 0 ? size : 1, 1));
}

bool fillVariables(FIPCONTEXT* ctx, buskern_device_handle session, FIP_USERCONF* conf)
{
    // The count is set before allocating, so freeFipContext walks the zero-filled array even when
    // a later buffer fails.
    ctx->nb_variables = conf->nb_variables;
    if (!buskern::allocRecords(&ctx->variables, conf->nb_variables) ||
        !buskern::allocRecords(&ctx->variables_in_doubt, conf->nb_variables))
        return false;
    for (uint16_t i = 0; i < conf->nb_variables; ++i) {
        FIP_VAR_CTX& v = ctx->variables[i];
        v.session = session;
        v.var = &conf->variables[i];
        v.data = newBuffer(conf->variables[i].length);
        if (v.data == nullptr)
            return false;
    }
    return true;
}

bool fillMessages(FIPCONTEXT* ctx, buskern_device_handle session, FIP_USERCONF* conf)
{
    ctx->nb_messages = conf->nb_messages;
    if (!buskern::allocRecords(&ctx->messages, conf->nb_messages))
        return false;
    for (uint16_t i = 0; i < conf->nb_messages; ++i) {
        FIP_MSG_CTX& m = ctx->messages[i];
        const FIP_USERMSG& rec = conf->messages[i];
        m.session = session;
        m.msg = &conf->messages[i];
        m.length = 0;
        m.data = newBuffer(FIP_MSG_DATA_SIZE);
        if (m.data == nullptr)
            return false;
        // Only file-transfer messages get a transfer record, and only emitted ones also get an
        // emission header.
        if ((rec.type & MSG_TYPE_FILE_TRANSFER) == 0)
            continue;
        m.file_transfer = static_cast<FIP_FILE_TRANSFER*>(calloc(1, sizeof(FIP_FILE_TRANSFER)));
        if (m.file_transfer == nullptr)
            return false;
        if ((rec.type & MSG_TYPE_EMITTED) != 0) {
            m.file_transfer->emission_msg = newEmissionMsg(rec);
            if (m.file_transfer->emission_msg == nullptr)
                return false;
        }
    }
    return true;
}

// Known types are those up to TAG_TYPE_ASCII, plus TAG_TYPE_HEXA; tags of any other type keep a
// null value.
bool knownTagType(uint16_t type_id)
{
    return type_id <= TAG_TYPE_ASCII || type_id == TAG_TYPE_HEXA;
}

bool fillTags(FIPCONTEXT* ctx, buskern_device_handle session, FIP_USERCONF* conf)
{
    ctx->nb_tags = conf->nb_tags;
    if (!buskern::allocRecords(&ctx->tags, conf->nb_tags))
        return false;
    for (uint16_t i = 0; i < conf->nb_tags; ++i) {
        FIP_TAG_CTX& t = ctx->tags[i];
        t.session = session;
        t.tag = &conf->tags[i];
        if (!knownTagType(t.tag->type_id))
            continue;
        t.value = newBuffer(tagValueSize(t.tag));
        if (t.value == nullptr)
            return false;
    }
    return true;
}

} // namespace

extern "C" {

uint32_t tagValueSize(const FIP_USERTAG* tag)
{
    switch (tag->type_id) {
    case TAG_TYPE_BOOL:
    case TAG_TYPE_INT8:
    case TAG_TYPE_UINT8:
        return 1;
    case TAG_TYPE_INT16:
    case TAG_TYPE_UINT16:
        return 2;
    case TAG_TYPE_INT32:
    case TAG_TYPE_UINT32:
    case TAG_TYPE_FLOAT:
        return 4;
    case TAG_TYPE_INT64:
    case TAG_TYPE_UINT64:
    case TAG_TYPE_DOUBLE:
        return 8;
    case TAG_TYPE_ASCII:
    case TAG_TYPE_HEXA:
        // Readers refuse a stop bit below the start bit; a record changed
        // afterwards still gets no negative size.
        if (tag->stop_bit < tag->start_bit)
            return 0;
        // Partial bytes are dropped; for example, bits 0 to 63 give 8 bytes, and bits 0 to 11 give
        // 12 / 8 = 1.
        return (static_cast<uint32_t>(tag->stop_bit) - tag->start_bit + 1) / 8;
    default:
        return 0;
    }
}

FIPCONTEXT* create_fip_context(buskern_device_handle session, FIP_USERCONF* conf)
{
    if (conf == nullptr)
        return nullptr;
    auto* ctx = static_cast<FIPCONTEXT*>(calloc(1, sizeof(FIPCONTEXT)));
    if (ctx == nullptr)
        return nullptr;
    // Variables, messages and tags are filled in that order, and the first failure ends the build
    // and frees what was built.
    if (!fillVariables(ctx, session, conf) || !fillMessages(ctx, session, conf) || !fillTags(ctx, session, conf)) {
        // The arrays are zero-filled, so a half-built context frees cleanly.
        freeFipContext(ctx);
        return nullptr;
    }
    return ctx;
}

void freeFipContext(FIPCONTEXT* ctx)
{
    if (ctx == nullptr)
        return;
    // Each array is checked for null, since a failed build can stop before later arrays are
    // allocated.
    for (uint16_t i = 0; ctx->variables != nullptr && i < ctx->nb_variables; ++i)
        free(ctx->variables[i].data);
    free(ctx->variables);
    free(ctx->variables_in_doubt);
    for (uint16_t i = 0; ctx->messages != nullptr && i < ctx->nb_messages; ++i) {
        free(ctx->messages[i].data);
        freeFileTransfer(ctx->messages[i].file_transfer);
    }
    free(ctx->messages);
    for (uint16_t i = 0; ctx->tags != nullptr && i < ctx->nb_tags; ++i)
        free(ctx->tags[i].value);
    free(ctx->tags);
    free(ctx);
}

void clearFipContext(buskern_device_handle session)
{
    if (session == nullptr || session->context == nullptr)
        return;
    freeFipContext(session->context);
    // Cleared after freeing, so a second call finds no context and does nothing.
    session->context = nullptr;
}

} // extern "C"

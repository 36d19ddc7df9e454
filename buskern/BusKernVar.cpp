// Variables, aperiodic requests, event definitions and the event read of the
// flat interface. The operations by identifier keep a copy of the value in
// the variable's context for the tag codec; buskern_read_evt also advances
// the session's file transfers.
//
// Every write of a produced variable leaves the variable's copy honest about
// the bus: the value written once the board answered a write by identifier;
// in doubt (the copy unchanged, the flag set) when the board did not answer
// (the write may still be carried out), and after a write by access key that
// may have reached the bus, which keeps no copy; untouched by a write that
// was never sent or that the board refused.
#include <string.h>

#include "BusKern.h"
#include "BusKernFileTransfer.h"
#include "BusKernSession.h"
#include "BusKernWriteOutcome.h"
#include "ByteOrder.h"
#include "FipCodeAccess.h"
#include "FipCodeErrors.h"
#include "FipContext.h"

namespace {

constexpr uint8_t kProduced = 0, kConsumed = 1;
// Offset of the data in the read buffers: PDU type and length come first.
constexpr uint32_t kReadDataOffset = 2;
// Event configuration word of a variable descriptor (16 words from the
// variable zone's base, FIP_Base_1 x 1024).
constexpr uint32_t kDescriptorWords = 16, kEventWord = 8, kBaseUnit = 1024;

// The access key of a variable of the session's station, checked first for a board.
QDX_ERROR_CODE keyOf(buskern_device_handle session, uint16_t identifier, uint8_t direction, uint16_t* key)
{
    return buskern::onBoard(session,
                            [&](int32_t, int32_t) { return GET_ACCESSKEY(session, identifier, direction, key); });
}

// The variable context's copy of its last value.
void keepCopy(buskern_device_handle session, uint16_t identifier, const uint8_t* data)
{
    FIP_VAR_CTX* ctx = buskern_get_var_ctx_ptr_by_id(session, identifier);
    if (ctx != nullptr && ctx->var != nullptr && ctx->data != nullptr)
        memcpy(ctx->data, data, ctx->var->length);
}

// The produced variable of the session's station that an access key
// writes; false when the key is no produced variable's.
bool producedByKey(buskern_device_handle session, uint16_t key, uint16_t* identifier)
{
    uint8_t direction = kConsumed;
    return GET_ID(session, key, identifier, &direction) == 0 && direction == kProduced;
}

// The three reads by identifier: the consumed key, the read, then the copy
// of the data that follow the PDU type and length.
template <class Read>
QDX_ERROR_CODE readById(buskern_device_handle session, uint16_t identifier, const uint8_t* value, Read read)
{
    uint16_t key = 0;
    if (const QDX_ERROR_CODE rc = keyOf(session, identifier, kConsumed, &key))
        return rc;
    if (const QDX_ERROR_CODE rc = read(key))
        return rc;
    keepCopy(session, identifier, value + kReadDataOffset);
    return 0;
}

// The event configuration word of the variable's descriptor in that direction.
QDX_ERROR_CODE writeEventWord(buskern_device_handle session, const uint16_t* network, uint16_t identifier,
                              uint8_t direction, uint16_t event_definition)
{
    uint16_t key = 0;
    if (const QDX_ERROR_CODE rc = GET_ACCESSKEY(session, identifier, direction, &key))
        return rc;
    // The controller holds its words most significant byte first.
    uint16_t word = event_definition;
    Swap16(&word);
    return FIP_WRITE_WORD(session, network[1] * kBaseUnit + key * kDescriptorWords + kEventWord, word);
}

bool knownEventDefinition(uint16_t word)
{
    return word == 0x0000 || word == 0x0100 || word == 0x0200 || word == 0x8100 || word == 0x8200;
}

} // namespace

extern "C" {

QDX_ERROR_CODE buskern_write_var_by_id(buskern_device_handle handle, uint16_t identifier, const uint8_t* value)
{
    uint16_t key = 0;
    if (const QDX_ERROR_CODE rc = keyOf(handle, identifier, kProduced, &key))
        return rc;
    if (value == nullptr)
        return BK_ERR_NULL_POINTER;
    const QDX_ERROR_CODE rc = FIP_WRITE_VAR(handle, key, value);
    if (rc == 0)
        keepCopy(handle, identifier, value);
    // The copy stays what it was when the board did not answer: the bus may
    // or may not carry the written value until a write is answered again.
    if (rc == 0 || buskern::outcomeUnknown(rc))
        buskern::setVariableInDoubt(handle, identifier, rc != 0);
    return rc;
}

QDX_ERROR_CODE buskern_write_var_by_key(buskern_device_handle handle, uint16_t access_key, const uint8_t* value)
{
    const QDX_ERROR_CODE rc = buskern::onBoard(handle, [&](int32_t, int32_t) {
        return value != nullptr ? FIP_WRITE_VAR(handle, access_key, value) : BK_ERR_NULL_POINTER;
    });
    // No copy is kept: once the write may have reached the bus, the copy is
    // no longer what the bus carries, until a write by identifier of the
    // variable is answered.
    uint16_t identifier = 0;
    if ((rc == 0 || buskern::outcomeUnknown(rc)) && producedByKey(handle, access_key, &identifier))
        buskern::setVariableInDoubt(handle, identifier, true);
    return rc;
}

QDX_ERROR_CODE buskern_read_var_by_id(buskern_device_handle handle, uint16_t identifier, uint8_t* value,
                                      uint8_t* is_prompt, uint8_t* is_refreshed)
{
    return readById(handle, identifier, value, [&](uint16_t key) {
        return FIP_READ_VAR(handle, key, value, is_prompt, is_refreshed);
    });
}

QDX_ERROR_CODE buskern_read_var_by_key(buskern_device_handle handle, uint16_t access_key, uint8_t* value,
                                       uint8_t* is_prompt, uint8_t* is_refreshed)
{
    return FIP_READ_VAR(handle, access_key, value, is_prompt, is_refreshed);
}

QDX_ERROR_CODE buskern_read_var_svf_by_id(buskern_device_handle handle, uint16_t identifier, uint8_t* value,
                                          uint8_t* is_prompt, uint8_t* is_refreshed)
{
    return readById(handle, identifier, value, [&](uint16_t key) {
        return FIP_READ_VAR_SVF(handle, key, value, is_prompt, is_refreshed);
    });
}

QDX_ERROR_CODE buskern_read_var_time_by_id(buskern_device_handle handle, uint16_t identifier, uint8_t* value,
                                           uint32_t* production_time, uint32_t* transmission_time,
                                           uint32_t* consumption_time, uint32_t* reception_time,
                                           uint8_t* is_prompt, uint8_t* is_refreshed)
{
    return readById(handle, identifier, value, [&](uint16_t key) {
        return FIP_READ_VAR_TIME(handle, key, value, production_time, transmission_time, consumption_time,
                                 reception_time, is_prompt, is_refreshed);
    });
}

QDX_ERROR_CODE buskern_send_aper_by_id(buskern_device_handle handle, uint16_t identifier, uint8_t queue)
{
    uint16_t key = 0;
    if (const QDX_ERROR_CODE rc = keyOf(handle, identifier, kProduced, &key))
        return rc;
    return FIP_SEND_APER(handle, key, queue);
}

QDX_ERROR_CODE buskern_purge_aper(buskern_device_handle handle, uint8_t queue)
{
    return buskern::onBoard(handle, [&](int32_t, int32_t) { return FIP_PURGE_APER(handle, queue); });
}

QDX_ERROR_CODE buskern_read_lstpresent(buskern_device_handle handle, uint8_t* list)
{
    return buskern::onBoard(handle, [&](int32_t, int32_t) { return FIP_READ_LSTPRESENT(handle, list); });
}

QDX_ERROR_CODE buskern_def_var_event_by_id(buskern_device_handle handle, uint16_t identifier,
                                           uint16_t event_definition)
{
    if (!knownEventDefinition(event_definition))
        return BK_ERR_EVENT_DEFINITION;
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    const uint16_t* network = getNetworkConf(handle);
    if (network == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    if (event_definition != 0x0000) {
        const uint8_t direction = (event_definition & 0x0200) != 0 ? kConsumed : kProduced;
        return writeEventWord(handle, network, identifier, direction, event_definition);
    }
    // "No event" ends the events of the variable whichever way it goes: a
    // consumed variable's reception events too.
    const QDX_ERROR_CODE produced = writeEventWord(handle, network, identifier, kProduced, 0);
    const QDX_ERROR_CODE consumed = writeEventWord(handle, network, identifier, kConsumed, 0);
    if (produced == BK_ERR_NO_ACCESS_KEY)
        return consumed;
    return produced != 0 ? produced : (consumed == BK_ERR_NO_ACCESS_KEY ? 0 : consumed);
}

QDX_ERROR_CODE buskern_read_evt(buskern_device_handle handle, uint16_t* event_code, uint16_t* event_parameter)
{
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    uint16_t code = 0, parameter = 0;
    const QDX_ERROR_CODE rc = FIP_READ_EVT(handle, &code, &parameter);
    if (rc == 0) {
        if (event_code != nullptr)
            *event_code = code;
        if (event_parameter != nullptr)
            *event_parameter = parameter;
    }
    if (getFipContext(handle) == nullptr)
        return rc;
    const buskern::ReadEvent event = {rc == 0, code, parameter};
    if (buskern::fileEmissionStep(handle, event))
        return rc;
    buskern::fileReceptionTimeouts(handle, event);
    return rc;
}

} // extern "C"

// Tags of the flat interface: a tag is written by packing it into its
// variable's last data and writing the variable, so the other tags of the
// variable keep their values; it is read from the variable's last data,
// after reading the variable from the network when the tag says so.
#include <string.h>

#include "BusKern.h"
#include "BusKernTagCodec.h"
#include "FipCodeAccess.h"

namespace {

QDX_ERROR_CODE writeTag(buskern_device_handle handle, FIP_TAG_CTX* tag, const void* value)
{
    if (value == nullptr)
        return BK_ERR_NULL_POINTER;
    if (tag == nullptr || tag->tag == nullptr)
        return BK_ERR_NOT_FOUND;
    if (tag->tag->access_rights != TAG_ACCESS_WRITE)
        return BK_ERR_ACCESS_RIGHTS;
    const FIP_VAR_CTX* var = buskern_get_var_ctx_ptr_by_id(handle, tag->tag->identifier);
    if (var == nullptr || var->var == nullptr)
        return BK_ERR_NOT_FOUND;
    // The variable carries only its own bytes of the frame: a value packed
    // past them would be dropped while the write answered done.
    if (!tagFieldInVariable(tag->tag, var))
        return BK_ERR_TAG_RANGE;
    uint8_t frame[FIP_VAR_WRITE_SIZE] = {};
    const uint32_t length = var->var->length < sizeof frame ? var->var->length : sizeof frame;
    memcpy(frame, var->data, length);
    if (const QDX_ERROR_CODE rc = writeTagToFrame(tag, value, frame))
        return rc;
    return buskern_write_var_by_id(handle, tag->tag->identifier, frame);
}

QDX_ERROR_CODE readTag(buskern_device_handle handle, FIP_TAG_CTX* tag, void* value)
{
    if (value == nullptr)
        return BK_ERR_NULL_POINTER;
    if (tag == nullptr || tag->tag == nullptr)
        return BK_ERR_NOT_FOUND;
    if (tag->tag->access_rights == TAG_ACCESS_READ) {
        uint8_t buffer[FIP_VAR_BUFFER_SIZE] = {};
        uint8_t prompt = 0, refreshed = 0;
        if (const QDX_ERROR_CODE rc =
                buskern_read_var_by_id(handle, tag->tag->identifier, buffer, &prompt, &refreshed))
            return rc;
    }
    const FIP_VAR_CTX* var = buskern_get_var_ctx_ptr_by_id(handle, tag->tag->identifier);
    if (var == nullptr || var->var == nullptr)
        return BK_ERR_NOT_FOUND;
    return readTagInVariable(tag, value, var);
}

} // namespace

extern "C" {

QDX_ERROR_CODE buskern_write_tag_by_id(buskern_device_handle handle, uint16_t tag_identifier, const void* value)
{
    return writeTag(handle, buskern_get_tag_ctx_ptr_by_id(handle, tag_identifier), value);
}

QDX_ERROR_CODE buskern_write_tag_by_name(buskern_device_handle handle, const char* tag_name, const void* value)
{
    return writeTag(handle, tag_name != nullptr ? buskern_get_tag_ctx_ptr_by_name(handle, tag_name) : nullptr,
                    value);
}

QDX_ERROR_CODE buskern_read_tag_by_id(buskern_device_handle handle, uint16_t tag_identifier, void* value)
{
    return readTag(handle, buskern_get_tag_ctx_ptr_by_id(handle, tag_identifier), value);
}

QDX_ERROR_CODE buskern_read_tag_by_name(buskern_device_handle handle, const char* tag_name, void* value)
{
    return readTag(handle, tag_name != nullptr ? buskern_get_tag_ctx_ptr_by_name(handle, tag_name) : nullptr,
                   value);
}

} // extern "C"

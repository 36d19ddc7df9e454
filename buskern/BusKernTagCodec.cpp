// Tag codec: typed values in bit ranges of a variable's data bytes.
//
// A field is written right-aligned: bit j of the value (bytes as the host's
// little-endian order, reversed first when the tag travels most significant
// byte first) goes to data bit start + j; field bits beyond the type's width
// carry its extension. Reading is the inverse: the field's bits land in the
// low bits of the value, which is then sign- or zero-extended to the type's
// width, so a 4-bit UInt8 field holding 9 reads 9 and a 4-bit Int8 field
// holding 0xF reads -1. The bits on the bus are the same as a write of the
// full width would give.
#include <string.h>

#include "BusKern.h"
#include "BusKernErrors.h"
#include "BusKernTagCodec.h"
#include "ByteOrder.h"

namespace {

struct TypeShape {
    uint32_t bytes;  // in-memory size; 0 for the text types, which size by the field
    bool extends;    // bits beyond the value copy its top bit
};

bool shapeOf(uint16_t type_id, TypeShape* shape)
{
    switch (type_id) {
    case TAG_TYPE_BOOL: *shape = {1, false}; return true;
    case TAG_TYPE_INT8: *shape = {1, true}; return true;
    case TAG_TYPE_UINT8: *shape = {1, false}; return true;
    case TAG_TYPE_INT16: *shape = {2, true}; return true;
    case TAG_TYPE_UINT16: *shape = {2, false}; return true;
    case TAG_TYPE_INT32: *shape = {4, true}; return true;
    case TAG_TYPE_UINT32: *shape = {4, false}; return true;
    case TAG_TYPE_INT64: *shape = {8, true}; return true;
    case TAG_TYPE_UINT64: *shape = {8, false}; return true;
    case TAG_TYPE_FLOAT: *shape = {4, true}; return true;
    case TAG_TYPE_DOUBLE: *shape = {8, true}; return true;
    case TAG_TYPE_ASCII:
    case TAG_TYPE_HEXA: *shape = {0, false}; return true;
    default: return false;
    }
}

bool bigEndian(const FIP_USERTAG& tag)
{
    return tag.endianness == 0;
}

uint64_t loadLittle(const uint8_t* bytes, uint32_t n)
{
    uint64_t v = 0;
    for (uint32_t k = 0; k < n; ++k)
        v |= static_cast<uint64_t>(bytes[k]) << (8 * k);
    return v;
}

void storeLittle(uint64_t v, uint8_t* bytes, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
        bytes[k] = static_cast<uint8_t>(v >> (8 * k));
}

void putBit(uint8_t* data, uint32_t bit, bool on)
{
    if (on)
        SetBit(data, static_cast<uint16_t>(bit));
    else
        ClearBit(data, static_cast<uint16_t>(bit));
}

void writeNumber(const FIP_USERTAG& tag, const TypeShape& shape, const uint8_t* value, uint8_t* data)
{
    uint8_t work[8] = {};
    memcpy(work, value, shape.bytes);
    if (bigEndian(tag))
        SwapBytes(work, static_cast<int32_t>(shape.bytes));
    const uint64_t v = loadLittle(work, shape.bytes);
    const uint32_t width = 8 * shape.bytes;
    const bool top = ((v >> (width - 1)) & 1) != 0;
    for (uint32_t i = tag.start_bit; i <= tag.stop_bit; ++i) {
        const uint32_t j = i - tag.start_bit;
        putBit(data, i, j < width ? ((v >> j) & 1) != 0 : (shape.extends && top));
    }
}

void readNumber(const FIP_USERTAG& tag, const TypeShape& shape, const uint8_t* data, uint8_t* out)
{
    const uint32_t width = 8 * shape.bytes;
    const uint32_t n = static_cast<uint32_t>(tag.stop_bit) - tag.start_bit + 1;
    const uint32_t used = n < width ? n : width;
    uint64_t v = 0;
    for (uint32_t j = 0; j < used; ++j)
        if (TestBit(data, static_cast<uint16_t>(tag.start_bit + j)))
            v |= uint64_t{1} << j;
    if (used < width && shape.extends && ((v >> (used - 1)) & 1) != 0)
        v |= ~uint64_t{0} << used;
    storeLittle(v, out, shape.bytes);
    if (bigEndian(tag))
        SwapBytes(out, static_cast<int32_t>(shape.bytes));
}

void writeBytes(const FIP_USERTAG& tag, uint32_t m, const uint8_t* value, uint8_t* data)
{
    uint8_t work[FIP_VAR_WRITE_SIZE] = {};
    memcpy(work, value, m);
    if (bigEndian(tag))
        SwapBytes(work, static_cast<int32_t>(m));
    for (uint32_t j = 0; j < 8 * m; ++j)
        putBit(data, tag.start_bit + j, TestBit(work, static_cast<uint16_t>(j)) != 0);
}

void readBytes(const FIP_USERTAG& tag, uint32_t m, const uint8_t* data, uint8_t* out)
{
    memset(out, 0, m);
    for (uint32_t j = 0; j < 8 * m; ++j)
        if (TestBit(data, static_cast<uint16_t>(tag.start_bit + j)))
            SetBit(out, static_cast<uint16_t>(j));
    if (bigEndian(tag))
        SwapBytes(out, static_cast<int32_t>(m));
}

// Whether the low n of the width's bits, extended as a read extends them,
// give the value again.
bool keptWhole(uint64_t v, uint32_t n, uint32_t width, bool extends)
{
    if (n >= width)
        return true;
    const uint64_t typeMask = width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    uint64_t field = v & ((uint64_t{1} << n) - 1);
    if (extends && ((field >> (n - 1)) & 1) != 0)
        field |= ~uint64_t{0} << n;
    return (field & typeMask) == (v & typeMask);
}

// The field must lie inside the frame; a text field is whole bytes.
bool fieldFits(const FIP_USERTAG& tag, uint32_t limit_bits)
{
    if (tag.start_bit > tag.stop_bit || tag.stop_bit >= limit_bits)
        return false;
    if (tag.type_id == TAG_TYPE_ASCII || tag.type_id == TAG_TYPE_HEXA)
        return (static_cast<uint32_t>(tag.stop_bit) - tag.start_bit + 1) % 8 == 0;
    return true;
}

// The checks both directions make before touching a bit: arguments, type, field.
QDX_ERROR_CODE checkTag(const FIP_TAG_CTX* ctx, const void* value, const uint8_t* data, TypeShape* shape)
{
    if (ctx == nullptr || value == nullptr || data == nullptr || ctx->tag == nullptr)
        return BK_ERR_NULL_POINTER;
    if (!shapeOf(ctx->tag->type_id, shape) || ctx->value == nullptr)
        return BK_ERR_TAG_TYPE;
    if (!fieldFits(*ctx->tag, 8 * FIP_VAR_WRITE_SIZE))
        return BK_ERR_TAG_RANGE;
    return 0;
}

} // namespace

extern "C" {

uint8_t SetBit(uint8_t* array, uint16_t bit)
{
    array[bit / 8] = static_cast<uint8_t>(array[bit / 8] | (1u << (bit % 8)));
    return 1;
}

uint8_t ClearBit(uint8_t* array, uint16_t bit)
{
    array[bit / 8] = static_cast<uint8_t>(array[bit / 8] & ~(1u << (bit % 8)));
    return 1;
}

uint8_t TestBit(const uint8_t* array, uint16_t bit)
{
    return static_cast<uint8_t>((array[bit / 8] >> (bit % 8)) & 1u);
}

QDX_ERROR_CODE writeTagToFrame(FIP_TAG_CTX* ctx, const void* value, uint8_t* data)
{
    TypeShape shape;
    if (const QDX_ERROR_CODE rc = checkTag(ctx, value, data, &shape))
        return rc;
    const FIP_USERTAG& tag = *ctx->tag;
    const auto* in = static_cast<const uint8_t*>(value);
    if (tag.type_id == TAG_TYPE_BOOL) {
        ctx->value[0] = in[0];
        putBit(data, tag.start_bit, in[0] != 0);
    } else if (shape.bytes != 0) {
        memcpy(ctx->value, in, shape.bytes);
        writeNumber(tag, shape, in, data);
    } else {
        const uint32_t m = (static_cast<uint32_t>(tag.stop_bit) - tag.start_bit + 1) / 8;
        memcpy(ctx->value, in, m);
        writeBytes(tag, m, in, data);
    }
    return 0;
}

QDX_ERROR_CODE readTagFromFrame(FIP_TAG_CTX* ctx, void* value, const uint8_t* data)
{
    // Callers holding a variable's data check its length first (readTagInVariable).
    TypeShape shape;
    if (const QDX_ERROR_CODE rc = checkTag(ctx, value, data, &shape))
        return rc;
    const FIP_USERTAG& tag = *ctx->tag;
    auto* out = static_cast<uint8_t*>(value);
    if (tag.type_id == TAG_TYPE_BOOL) {
        out[0] = TestBit(data, tag.start_bit);
        ctx->value[0] = out[0];
        return 0;
    }
    const uint32_t size =
        shape.bytes != 0 ? shape.bytes : (static_cast<uint32_t>(tag.stop_bit) - tag.start_bit + 1) / 8;
    uint8_t decoded[FIP_VAR_WRITE_SIZE];
    if (shape.bytes != 0)
        readNumber(tag, shape, data, decoded);
    else
        readBytes(tag, size, data, decoded);
    memcpy(out, decoded, size);
    memcpy(ctx->value, decoded, size);
    return 0;
}

uint8_t tagValueFitsField(const FIP_USERTAG* tag, const void* value)
{
    TypeShape shape;
    if (tag == nullptr || value == nullptr || !shapeOf(tag->type_id, &shape) || tag->type_id == TAG_TYPE_BOOL ||
        shape.bytes == 0 || tag->start_bit > tag->stop_bit)
        return 1;
    // The bits the field takes are those writeNumber takes.
    uint8_t work[8] = {};
    memcpy(work, value, shape.bytes);
    if (bigEndian(*tag))
        SwapBytes(work, static_cast<int32_t>(shape.bytes));
    const uint32_t n = static_cast<uint32_t>(tag->stop_bit) - tag->start_bit + 1;
    return keptWhole(loadLittle(work, shape.bytes), n, 8 * shape.bytes, shape.extends) ? 1 : 0;
}

uint8_t tagFieldInVariable(const FIP_USERTAG* tag, const FIP_VAR_CTX* var)
{
    return fieldFits(*tag, 8u * var->var->length) ? 1 : 0;
}

QDX_ERROR_CODE readTagInVariable(FIP_TAG_CTX* ctx, void* value, const FIP_VAR_CTX* var)
{
    if (ctx != nullptr && ctx->tag != nullptr && var != nullptr && var->var != nullptr &&
        !tagFieldInVariable(ctx->tag, var))
        return BK_ERR_TAG_RANGE;
    return readTagFromFrame(ctx, value, var != nullptr ? var->data : nullptr);
}

} // extern "C"

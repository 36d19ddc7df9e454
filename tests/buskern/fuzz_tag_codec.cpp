// A client's value of any tag type, written into a tag layout taken from the
// input and read back, as the gateway does it: the variable's last data is
// copied into a zero-filled 126-byte frame, the value is packed into the
// frame, the variable keeps its own bytes of the frame, and the tag is read
// from the variable's data. Every buffer the codec gets (frame, variable
// data, value in and out, the tag's value buffer) has exactly the size the
// codec may touch, so the address sanitizer catches any access past it.
//
// The results are checked against a bit model of the layout kept here:
// which values the field holds whole, the frame after the write (the field's
// bits, and every other bit unchanged), the value read back (the value
// itself when it fits), and the refusals (code, and nothing written).
//
// Input: type, endianness, variable length, placement, two 16-bit layout
// words, then the value's bytes and the variable's previous data.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "BusKern.h"
#include "BusKernTagCodec.h"

namespace {

constexpr QDX_ERROR_CODE kNotFound = 0x30008009u;    // no field of the variable
constexpr QDX_ERROR_CODE kTypeUnknown = 0x3000800Au;
constexpr uint32_t kFrameBytes = 126;                 // data bytes of a variable write
constexpr uint32_t kLongestVariable = 126;            // what a station may declare

void check(bool ok)
{
    if (!ok)
        abort();
}

// Bytes of the input, then zeros.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word()
    {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }
};

using Bytes = std::unique_ptr<uint8_t[]>;

Bytes exactly(uint32_t n)
{
    return Bytes(new uint8_t[n]);
}

// What the model knows of a tag type.
struct Kind {
    bool known;
    bool boolean;
    bool text;
    uint32_t bytes;  // numbers: in-memory size
    bool signedish;  // the bits above the value copy its top bit
};

Kind kindOf(uint16_t type)
{
    switch (type) {
    case 0: return {true, true, false, 1, false};
    case 1: return {true, false, false, 1, true};
    case 2: return {true, false, false, 1, false};
    case 3: return {true, false, false, 2, true};
    case 4: return {true, false, false, 2, false};
    case 5: return {true, false, false, 4, true};
    case 6: return {true, false, false, 4, false};
    case 7: return {true, false, false, 8, true};
    case 8: return {true, false, false, 8, false};
    case 9: return {true, false, false, 4, true};    // float, as its bit pattern
    case 10: return {true, false, false, 8, true};   // double, as its bit pattern
    case 11:
    case 14: return {true, false, true, 0, false};   // text of whole bytes
    default: return {false, false, false, 0, false};
    }
}

// The natural field width of a type: its bits, one for a Bool, whole bytes
// for text (how many chosen by `pick`).
int32_t naturalWidth(const Kind& k, uint16_t pick)
{
    if (!k.known)
        return 8;
    if (k.boolean)
        return 1;
    if (k.text)
        return 8 * (1 + pick % kFrameBytes);
    return static_cast<int32_t>(8 * k.bytes);
}

// The value as the field sees it: bytes taken most significant first when
// the tag says so (endianness 0), else least significant first.
uint64_t orderedValue(const uint8_t* value, uint32_t bytes, bool bigEndian)
{
    uint64_t v = 0;
    for (uint32_t k = 0; k < bytes; ++k) {
        const uint32_t weight = bigEndian ? bytes - 1 - k : k;
        v |= static_cast<uint64_t>(value[k]) << (8 * weight);
    }
    return v;
}

// Whether a w-bit number holds v (of `bits` bits) whole, by range.
bool holds(uint64_t v, uint32_t bits, uint32_t w, bool signedish)
{
    if (w >= bits)
        return true;
    if (!signedish)
        return (v >> w) == 0;
    // v sign-extended from `bits`; then -2^(w-1) <= v < 2^(w-1).
    const int64_t s = bits == 64 ? static_cast<int64_t>(v)
                                 : static_cast<int64_t>(v << (64 - bits)) >> (64 - bits);
    const int64_t half = int64_t{1} << (w - 1);
    return s >= -half && s < half;
}

bool bitOf(const uint8_t* bytes, uint32_t i)
{
    return ((bytes[i / 8] >> (i % 8)) & 1) != 0;
}

void setBitOf(uint8_t* bytes, uint32_t i, bool on)
{
    const uint8_t mask = static_cast<uint8_t>(1u << (i % 8));
    bytes[i / 8] = static_cast<uint8_t>(on ? bytes[i / 8] | mask : bytes[i / 8] & ~mask);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};

    // Layout.
    const uint8_t typeByte = in.byte();
    uint16_t type = typeByte & 0x0F;  // 12, 13 and 15 are no type
    if (typeByte & 0x10)
        type |= 0x0100;               // nor is a known type's code with high bits
    const int8_t endianness = static_cast<int8_t>(in.byte());
    const uint32_t length = in.byte() % (kLongestVariable + 1);
    const uint8_t placement = in.byte();
    const uint16_t where = in.word();
    const uint16_t wide = in.word();

    const Kind kind = kindOf(type);
    // Width: about the type's own (a few bits either way, down to empty), or any.
    const int32_t n = (placement & 0x04) != 0 ? static_cast<int32_t>(wide % 1100)
                                              : naturalWidth(kind, wide) + (placement >> 4) - 8;
    // Placement: anywhere in the frame and a bit beyond, ending near the
    // variable's last bit or the frame's, or at any 16-bit start.
    int32_t start = 0;
    switch (placement & 0x03) {
    case 0: start = where % 1024; break;
    case 1: start = (static_cast<int32_t>(8 * length) - 1 - (where % 64 - 4)) - n + 1; break;
    case 2: start = (static_cast<int32_t>(8 * kFrameBytes) - 1 - (where % 64 - 4)) - n + 1; break;
    default: start = where; break;
    }
    FIP_USERTAG record;
    memset(&record, 0, sizeof record);
    record.type_id = type;
    record.access_rights = TAG_ACCESS_WRITE;
    record.start_bit = static_cast<uint16_t>(start);
    record.stop_bit = static_cast<uint16_t>(start + n - 1);
    record.endianness = endianness;

    const uint32_t first = record.start_bit, last = record.stop_bit;
    const bool ordered = first <= last;
    const uint32_t width = ordered ? last - first + 1 : 0;
    const bool bigEndian = endianness == 0;
    const bool wholeBytes = !kind.text || width % 8 == 0;
    const bool inFrame = ordered && last < 8 * kFrameBytes && wholeBytes;
    const bool inVariable = ordered && last < 8 * length && wholeBytes;

    // The value, as many bytes as the gateway hands over for the type.
    const uint32_t valueBytes = kind.text ? width / 8 : kind.known ? kind.bytes : 8;
    Bytes value = exactly(valueBytes);
    for (uint32_t k = 0; k < valueBytes; ++k)
        value[k] = in.byte();

    // The variable's previous data, from the rest of the input.
    Bytes variable = exactly(length);
    const size_t restAt = in.at;
    const size_t rest = size > restAt ? size - restAt : 0;
    for (uint32_t k = 0; k < length; ++k)
        variable[k] = rest != 0 ? data[restAt + k % rest] : 0;

    // The tag's context, with a value buffer of its type's size.
    Bytes tagValue = exactly(valueBytes);
    memset(tagValue.get(), 0xA5, valueBytes);
    FIP_TAG_CTX ctx = {nullptr, &record, tagValue.get()};

    // Does the value fit its field? Numbers by range, in the tag's byte order.
    const bool number = kind.known && !kind.text && !kind.boolean;
    const uint64_t v = number ? orderedValue(value.get(), kind.bytes, bigEndian) : 0;
    const uint32_t typeBits = 8 * kind.bytes;
    const bool fits = !number || !ordered || holds(v, typeBits, width, kind.signedish);
    check((tagValueFitsField(&record, value.get()) != 0) == fits);

    // Write into the frame.
    Bytes frame = exactly(kFrameBytes);
    memset(frame.get(), 0, kFrameBytes);
    if (length != 0)
        memcpy(frame.get(), variable.get(), length);
    uint8_t before[kFrameBytes];
    memcpy(before, frame.get(), kFrameBytes);
    const QDX_ERROR_CODE written = writeTagToFrame(&ctx, value.get(), frame.get());
    if (!kind.known || !inFrame) {
        // Refused: by type or by field, either when both are wrong.
        check((!kind.known && written == kTypeUnknown) || (!inFrame && written == kNotFound));
        check(memcmp(frame.get(), before, kFrameBytes) == 0);
        for (uint32_t k = 0; k < valueBytes; ++k)
            check(tagValue[k] == 0xA5);
    } else {
        check(written == 0);
        check(memcmp(tagValue.get(), value.get(), valueBytes) == 0);
        // The frame: the field's bits from the model, every other bit as before.
        uint8_t expected[kFrameBytes];
        memcpy(expected, before, kFrameBytes);
        if (kind.boolean) {
            setBitOf(expected, first, value[0] != 0);
        } else if (kind.text) {
            for (uint32_t j = 0; j < width; ++j) {
                const uint32_t byte = bigEndian ? valueBytes - 1 - j / 8 : j / 8;
                setBitOf(expected, first + j, ((value[byte] >> (j % 8)) & 1) != 0);
            }
        } else {
            const bool top = ((v >> (typeBits - 1)) & 1) != 0;
            for (uint32_t j = 0; j < width; ++j)
                setBitOf(expected, first + j, j < typeBits ? ((v >> j) & 1) != 0 : kind.signedish && top);
        }
        check(memcmp(frame.get(), expected, kFrameBytes) == 0);
        // The variable keeps its own bytes of the frame.
        if (length != 0)
            memcpy(variable.get(), frame.get(), length);
    }

    // Read back from the variable's data.
    FIP_USERVAR var;
    memset(&var, 0, sizeof var);
    var.length = static_cast<uint16_t>(length);
    FIP_VAR_CTX varCtx = {nullptr, &var, variable.get()};
    Bytes out = exactly(valueBytes);
    memset(out.get(), 0x5A, valueBytes);
    memset(tagValue.get(), 0xC3, valueBytes);
    const QDX_ERROR_CODE read = readTagInVariable(&ctx, out.get(), &varCtx);
    if (!kind.known || !inVariable) {
        check((!kind.known && read == kTypeUnknown) || (!inVariable && read == kNotFound));
        for (uint32_t k = 0; k < valueBytes; ++k)
            check(out[k] == 0x5A && tagValue[k] == 0xC3);
        return 0;
    }
    check(read == 0);
    check(memcmp(tagValue.get(), out.get(), valueBytes) == 0);
    // What the field reads as: its bits in the low bits of the type, extended
    // as the type extends, in the tag's byte order.
    Bytes model = exactly(valueBytes);
    if (kind.boolean) {
        model[0] = bitOf(variable.get(), first) ? 1 : 0;
        check(model[0] == (value[0] != 0 ? 1 : 0));
    } else if (kind.text) {
        for (uint32_t k = 0; k < valueBytes; ++k) {
            uint8_t b = 0;
            for (uint32_t h = 0; h < 8; ++h)
                b = static_cast<uint8_t>(b | (bitOf(variable.get(), first + 8 * k + h) ? 1u << h : 0u));
            model[bigEndian ? valueBytes - 1 - k : k] = b;
        }
    } else {
        const uint32_t used = width < typeBits ? width : typeBits;
        uint64_t r = 0;
        for (uint32_t j = 0; j < used; ++j)
            if (bitOf(variable.get(), first + j))
                r |= uint64_t{1} << j;
        if (used < typeBits && kind.signedish && ((r >> (used - 1)) & 1) != 0)
            r |= ~uint64_t{0} << used;
        for (uint32_t k = 0; k < kind.bytes; ++k)
            model[k] = static_cast<uint8_t>(r >> (8 * (bigEndian ? kind.bytes - 1 - k : k)));
    }
    check(memcmp(out.get(), model.get(), valueBytes) == 0);
    // A value the field holds comes back as it was written.
    if (fits && !kind.boolean)
        check(memcmp(out.get(), value.get(), valueBytes) == 0);
    return 0;
}

// What the two-station road checks of the data paths: tags of every type
// written on A and read on B from the network, and acknowledged messages.
#ifndef TESTS_BUSKERN_TWOSTATIONSDATA_H
#define TESTS_BUSKERN_TWOSTATIONSDATA_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "BusKern.h"
#include "TwoStations.h"

namespace twostations {

// One tag of 0x0101 (TwoStations.h): a value written on A, what B reads.
struct TagTrip {
    int id;
    const char* name;
    uint32_t size;    // bytes of the value
    uint64_t value;   // least significant byte first
    uint64_t reads;
};

// Every type, the non-byte-aligned fields and the sign rules (values worked
// out by hand: a 12-bit -1000 keeps its sign, a 7-bit -64 sign-extends to
// 32 bits, a 4-bit 9 reads 9, a Bool written 2 reads 1).
inline const TagTrip kTagTrips[] = {
    {1, "T.Word", 2, 0x1234, 0x1234},
    {2, "T.Nibble", 1, 9, 9},
    {3, "T.Signed", 1, 0x9C, 0x9C},
    {4, "T.Flag", 1, 2, 1},
    {5, "T.Small", 2, 0xFC18, 0xFC18},
    {6, "T.Text", 2, 0x6948, 0x6948},  // "Hi"
    {7, "T.Int32", 4, 0xFFFE1DC0, 0xFFFE1DC0},  // -123456
    {8, "T.UInt32", 4, 0xDEADBEEF, 0xDEADBEEF},
    {9, "T.Int64", 8, 0xFFFFFFFFFFFFFFFBull, 0xFFFFFFFFFFFFFFFBull},  // -5
    {10, "T.UInt64", 8, 0x0102030405060708ull, 0x0102030405060708ull},
    {11, "T.Float", 4, 0x40500000, 0x40500000},                     // 3.25f
    {12, "T.Double", 8, 0xC004000000000000ull, 0xC004000000000000ull},  // -2.5
    {13, "T.Hexa", 4, 0xBEBAFECA, 0xBEBAFECA},
    {14, "T.Tiny", 4, 0xFFFFFFC0, 0xFFFFFFC0},  // -64 in 7 bits
};

inline uint64_t littleEndian(const uint8_t* bytes, uint32_t size)
{
    uint64_t v = 0;
    for (uint32_t k = 0; k < size; ++k)
        v |= static_cast<uint64_t>(bytes[k]) << (8 * k);
    return v;
}

// Each tag written on A (by name and by identifier in turn) until B reads it back.
inline void checkTagRoundTrips(buskern_device_handle a, buskern_device_handle b)
{
    for (const TagTrip& t : kTagTrips) {
        SCOPED_TRACE(t.name);
        uint8_t in[8] = {};
        for (uint32_t k = 0; k < t.size; ++k)
            in[k] = static_cast<uint8_t>(t.value >> (8 * k));
        const QDX_ERROR_CODE rc = t.id % 2 == 0 ? buskern_write_tag_by_id(a, static_cast<uint16_t>(t.id), in)
                                                : buskern_write_tag_by_name(a, t.name, in);
        ASSERT_EQ(rc, 0u);
        uint8_t out[8] = {};
        EXPECT_TRUE(eventually([&] {
            return buskern_read_tag_by_name(b, t.name, out) == 0 && littleEndian(out, t.size) == t.reads;
        })) << std::hex << littleEndian(out, t.size);
        // A reads its own copy back the same.
        uint8_t own[8] = {};
        ASSERT_EQ(buskern_read_tag_by_id(a, static_cast<uint16_t>(t.id), own), 0u);
        EXPECT_EQ(littleEndian(own, t.size), t.reads);
    }
    // B's tags are read from the network: it may not write them.
    const uint16_t word = 1;
    EXPECT_EQ(buskern_write_tag_by_id(b, 1, &word), 0x30008008u);
}

// The next event of `code` on a station, read through buskern_read_evt.
inline bool readsEvent(buskern_device_handle h, uint16_t code, uint16_t* parameter = nullptr)
{
    return eventually([&] {
        uint16_t c = 0, p = 0;
        while (buskern_read_evt(h, &c, &p) == 0)
            if (c == code) {
                if (parameter != nullptr)
                    *parameter = p;
                return true;
            }
        return false;
    });
}

// An acknowledged message on the connection source -> destination.
inline FIP_MSG acknowledgedMessage(uint16_t source, uint16_t destination, const std::string& text)
{
    FIP_MSG out = {};
    out.flags = FIP_MSG_FLAG_ACKNOWLEDGED;
    const uint16_t length = static_cast<uint16_t>(6 + text.size());
    reinterpret_cast<uint8_t*>(&out.length)[0] = static_cast<uint8_t>(length >> 8);
    reinterpret_cast<uint8_t*>(&out.length)[1] = static_cast<uint8_t>(length);
    out.destination_identifier[0] = static_cast<uint8_t>(destination >> 8);
    out.destination_identifier[1] = static_cast<uint8_t>(destination);
    out.source_identifier[0] = static_cast<uint8_t>(source >> 8);
    out.source_identifier[1] = static_cast<uint8_t>(source);
    memcpy(out.data, text.data(), text.size());
    return out;
}

// An acknowledged message from `from` to `to` on the connection
// source -> destination: read on `to`, kept in its connection's context, and
// reported delivered to `from`.
inline void exchangeMessage(buskern_device_handle from, buskern_device_handle to, uint16_t source,
                            uint16_t destination, const std::string& text)
{
    FIP_MSG out = acknowledgedMessage(source, destination, text);
    ASSERT_EQ(buskern_write_msg(from, 0, &out), 0u);
    FIP_MSG in = {};
    EXPECT_TRUE(eventually([&] {
        while (buskern_read_msg(to, &in) == 0)
            if (in.length == text.size() && memcmp(in.data, text.data(), text.size()) == 0)
                return true;
        return false;
    }));
    const FIP_MSG_CTX* kept = buskern_get_msg_ctx_ptr_by_header(to, destination, 0, source, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->data), kept->length), text);
    uint16_t report = 0;
    EXPECT_TRUE(readsEvent(from, 0x0140, &report));
    EXPECT_EQ(report & 0x5000, 0x1000) << std::hex << report;  // delivered and acknowledged
}

} // namespace twostations

#endif

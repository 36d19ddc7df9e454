// Small builders of encoded TLV records for the frame-record tests.
#ifndef QUENDRIX_TLV_TEST_UTIL_H
#define QUENDRIX_TLV_TEST_UTIL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <boost/make_shared.hpp>

#include "CTLV.h"

typedef std::vector<uint8_t> Bytes;

// One encoded record: tag, length field of the tag's width, value.
// The record is sized once and filled in place: growing a one-byte vector
// with push_back trips GCC 12's -Warray-bounds (a false positive) in the
// sanitized 32-bit ARM build.
inline Bytes record(uint8_t tag, const Bytes& value)
{
    const bool two_byte_length = TLV::tag_has_two_byte_length(tag);
    const size_t head = two_byte_length ? 3 : 2;
    Bytes out(head + value.size());
    out[0] = tag;
    if (two_byte_length)
        out[1] = uint8_t(value.size() >> 8);
    out[head - 1] = uint8_t(value.size());
    std::copy(value.begin(), value.end(), out.begin() + head);
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A node record of `tag` holding the given records.
inline Bytes node_record(uint8_t tag, std::initializer_list<Bytes> children)
{
    return record(tag, concat(children));
}

inline boost::shared_ptr<CTLVNode> parse_node(const Bytes& bytes)
{
    return boost::make_shared<CTLVNode>(bytes.data(), uint32_t(bytes.size()));
}

#endif

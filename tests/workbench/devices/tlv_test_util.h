// Small builders of encoded TLV records for the frame-record tests.
#ifndef QUENDRIX_TLV_TEST_UTIL_H
#define QUENDRIX_TLV_TEST_UTIL_H

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <boost/make_shared.hpp>

#include "CTLV.h"

typedef std::vector<uint8_t> Bytes;

// One encoded record: tag, length field of the tag's width, value.
inline Bytes record(uint8_t tag, const Bytes& value)
{
    Bytes out{tag};
    if (TLV::tag_has_two_byte_length(tag))
        out.push_back(uint8_t(value.size() >> 8));
    out.push_back(uint8_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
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

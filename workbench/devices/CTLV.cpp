#include "CTLV.h"

#include <cstdio>
#include <string>

namespace {

struct RecordHeader
{
    uint32_t header_size; // tag and length field
    uint32_t value_length;
};

// Reads the header of the record at `offset` (< size); false when the buffer
// ends inside it.
bool read_header(const uint8_t* data, uint32_t size, uint32_t offset, RecordHeader& header)
{
    const uint32_t left = size - offset;
    if (TLV::tag_has_two_byte_length(data[offset])) {
        if (left < 3)
            return false;
        header = {3, uint32_t(data[offset + 1]) << 8 | data[offset + 2]};
    } else {
        if (left < 2)
            return false;
        header = {2, data[offset + 1]};
    }
    return true;
}

// Where a walk over the records stopped: the offset at which the next tag was
// expected (the buffer size when every record was whole), and whether the last
// record's value ran past the end of the buffer.
struct WalkEnd
{
    uint64_t next_tag;
    bool value_overrun;
};

// Calls visit(offset, record size) for each complete record in buffer order.
// A header or a value cut by the end of the buffer ends the walk.
template <class Visit>
WalkEnd for_each_record_quietly(const uint8_t* data, uint32_t size, Visit visit)
{
    uint32_t offset = 0;
    while (offset < size) {
        RecordHeader header;
        if (!read_header(data, size, offset, header))
            return {offset, false};
        const uint64_t end = uint64_t(offset) + header.header_size + header.value_length;
        if (end > size)
            return {end, true};
        visit(offset, uint32_t(end) - offset);
        offset = uint32_t(end);
    }
    return {offset, false};
}

// As above, with one diagnostic line for a value that runs past the end: its
// length field is wrong. A cut header is silent, since the rest of the record
// has simply not arrived.
template <class Visit>
void for_each_record(const uint8_t* data, uint32_t size, Visit visit)
{
    const WalkEnd walk = for_each_record_quietly(data, size, visit);
    if (walk.value_overrun)
        std::printf("ERROR TLV PACKET SPLIT !! LEN field too important"
                    " - cframe_start_value_index + cframe_value_length = %04llx - frame size = %04x\n",
                    static_cast<unsigned long long>(walk.next_tag), size);
}

std::string hex_bytes(const CTLVComponent::ValueBytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 5);
    for (uint8_t b : bytes) {
        out += " 0x";
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

} // namespace

namespace TLV {

bool is_tlv_consistent_packet(const uint8_t* data, uint32_t size)
{
    const WalkEnd walk = for_each_record_quietly(data, size, [](uint32_t, uint32_t) {});
    if (walk.next_tag == size)
        return true;
    std::printf("non consistent tlv packet, tag_offset: %04llx, size: %04x\n",
                static_cast<unsigned long long>(walk.next_tag), size);
    return false;
}

std::vector<std::vector<uint8_t>> tlv_packet_split(const uint8_t* data, uint32_t size)
{
    std::vector<std::vector<uint8_t>> records;
    for_each_record(data, size, [&](uint32_t offset, uint32_t record_size) {
        records.emplace_back(data + offset, data + offset + record_size);
    });
    return records;
}

} // namespace TLV

// ---------------------------------------------------------------------------
// CTLVComponent

CTLVComponent::CTLVComponent()
    : m_tag(0), m_length(0), m_is_node(false), m_two_byte_length(false)
{
}

CTLVComponent::CTLVComponent(uint8_t tag)
    : m_tag(tag), m_length(0), m_is_node(TLV::tag_is_node(tag)),
      m_two_byte_length(TLV::tag_has_two_byte_length(tag))
{
}

CTLVComponent::CTLVComponent(const boost::shared_ptr<CTLVComponent>& other)
    : CTLVComponent()
{
    copy_from(other.get());
}

void CTLVComponent::copy_from(const CTLVComponent* other)
{
    if (!other)
        return;
    m_tag = other->m_tag;
    m_length = other->m_length;
    m_value = other->m_value;
    m_is_node = other->m_is_node;
    m_two_byte_length = other->m_two_byte_length;
    m_children = other->m_children;
}

CTLVComponent::~CTLVComponent() = default;

bool CTLVComponent::set_tag(uint8_t tag)
{
    if (m_length > TLV::max_value_length(tag))
        return false;
    m_tag = tag;
    take_flags(tag);
    return true;
}

void CTLVComponent::take_flags(uint8_t tag)
{
    m_is_node = TLV::tag_is_node(tag);
    m_two_byte_length = TLV::tag_has_two_byte_length(tag);
}

bool CTLVComponent::set_length(uint32_t length)
{
    if (!fits(length))
        return false;
    m_length = length;
    return true;
}

bool CTLVComponent::set_value(const uint8_t* data, uint32_t size)
{
    if (!fits(size))
        return false;
    m_value.assign(data, data + size);
    m_length = size;
    return true;
}

bool CTLVComponent::parse_record(const uint8_t* record, uint32_t size, bool node)
{
    if (size == 0)
        return false;
    take_flags(record[0]);
    const uint32_t header_size = 1 + TLV::length_field_size(record[0]);
    if (m_is_node != node || size < header_size)
        return false;
    set_tag(record[0]);
    return set_value(record + header_size, size - header_size);
}

void CTLVComponent::set_tlv_children(const CTLVComponentList& children)
{
    m_children = children;
}

void CTLVComponent::append_header(std::vector<uint8_t>& out) const
{
    out.push_back(m_tag);
    if (m_two_byte_length)
        out.push_back(uint8_t(m_length >> 8));
    out.push_back(uint8_t(m_length));
}

// ---------------------------------------------------------------------------
// CTLVLeaf

CTLVLeaf::CTLVLeaf() = default;

CTLVLeaf::CTLVLeaf(uint8_t tag) : CTLVComponent(tag) {}

CTLVLeaf::CTLVLeaf(uint8_t tag, const uint8_t* data, uint32_t size) : CTLVComponent(tag)
{
    if (!m_is_node)
        set_value(data, size);
}

CTLVLeaf::CTLVLeaf(const uint8_t* record, uint32_t size)
{
    parse_record(record, size, false);
}

void CTLVLeaf::ls_r() const
{
    char head[64];
    std::snprintf(head, sizeof head, "    [TLV BASIC] [tag: %02x - two_byte_length(%d)] -", m_tag,
                  m_two_byte_length ? 1 : 0);
    std::string line(head);
    line += m_value.empty() ? std::string(" none") : hex_bytes(m_value);
    line += '\n';
    std::fputs(line.c_str(), stdout);
}

std::vector<uint8_t> CTLVLeaf::get_frame() const
{
    std::vector<uint8_t> out;
    out.reserve(3 + m_value.size());
    append_header(out);
    out.insert(out.end(), m_value.begin(), m_value.end());
    return out;
}

bool CTLVLeaf::add_value(const uint8_t* data, uint32_t size)
{
    if (!fits(uint64_t(m_value.size()) + size))
        return false;
    m_value.insert(m_value.end(), data, data + size);
    m_length = uint32_t(m_value.size());
    return true;
}

// ---------------------------------------------------------------------------
// CTLVNode

CTLVNode::CTLVNode() = default;

CTLVNode::CTLVNode(uint8_t tag) : CTLVComponent(tag) {}

CTLVNode::CTLVNode(uint8_t tag, const CTLVComponentList& children) : CTLVComponent(tag)
{
    if (!m_is_node)
        return;
    for (const auto& child : children) {
        if (!add(child)) {
            m_children.clear();
            m_length = 0;
            return;
        }
    }
}

CTLVNode::CTLVNode(const uint8_t* record, uint32_t size)
{
    parse(record, size, 0);
}

CTLVNode::CTLVNode(const boost::shared_ptr<CTLVNode>& other)
{
    copy_from(other.get());
}

void CTLVNode::parse(const uint8_t* record, uint32_t size, unsigned depth)
{
    if (!parse_record(record, size, true))
        return;
    if (depth < max_depth)
        m_children = create_tlv_components(m_value.data(), uint32_t(m_value.size()), depth + 1);
}

void CTLVNode::ls_r() const
{
    for (const auto& child : m_children)
        child->ls_r();
}

std::vector<uint8_t> CTLVNode::get_frame() const
{
    std::vector<uint8_t> out;
    out.reserve(3 + m_length);
    append_header(out);
    for (const auto& child : m_children) {
        const std::vector<uint8_t> bytes = child->get_frame();
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

bool CTLVNode::add(const CTLVComponentPtr& child)
{
    if (!child)
        return false;
    const uint64_t grown = uint64_t(m_length) + 2 + (child->is_two_byte_length() ? 1 : 0) + child->get_length();
    if (!fits(grown))
        return false;
    m_children.push_back(child);
    m_length = uint32_t(grown);
    return true;
}

CTLVComponentList CTLVNode::create_tlv_components(const uint8_t* data, uint32_t size)
{
    return create_tlv_components(data, size, 0);
}

CTLVComponentList CTLVNode::create_tlv_components(const uint8_t* data, uint32_t size, unsigned depth)
{
    // The watcher sends thousands of frame records a second, each with about
    // ten small leaves. The leaves of one buffer therefore share a single
    // block, and each child is a shared pointer into it: the block lives as
    // long as any of them does. Counting first sizes the block and the list.
    size_t count = 0;
    size_t leaf_count = 0;
    for_each_record_quietly(data, size, [&](uint32_t offset, uint32_t) {
        ++count;
        leaf_count += !TLV::tag_is_node(data[offset]);
    });
    CTLVComponentList components;
    components.reserve(count);
    boost::shared_ptr<std::vector<CTLVLeaf>> leaves;
    if (leaf_count != 0) {
        leaves.reset(new std::vector<CTLVLeaf>());
        leaves->reserve(leaf_count); // never reallocated below: the children point into it
    }
    for_each_record(data, size, [&](uint32_t offset, uint32_t record_size) {
        const uint8_t* record = data + offset;
        if (TLV::tag_is_node(record[0])) {
            boost::shared_ptr<CTLVNode> node(new CTLVNode());
            node->parse(record, record_size, depth);
            components.push_back(std::move(node));
        } else {
            leaves->emplace_back(record, record_size);
            components.push_back(CTLVComponentPtr(leaves, &leaves->back()));
        }
    });
    return components;
}

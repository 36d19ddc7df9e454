// TLV record codec of the watcher board's capture records.
//
// A record is a tag byte, a length (two bytes big-endian when bit 7 of the tag
// is set, else one byte) and that many value bytes. Bit 6 of the tag marks a
// node, whose value is itself a sequence of records. The codec never throws on
// bad input: it reports on standard output and returns what it could read.
#ifndef QUENDRIX_CTLV_H
#define QUENDRIX_CTLV_H

#include <cstdint>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/shared_ptr.hpp>

namespace TLV {

inline bool tag_is_node(uint8_t tag)
{
    return (tag & 0x40) != 0;
}

inline bool tag_has_two_byte_length(uint8_t tag)
{
    return (tag & 0x80) != 0;
}

// Size of the length field of a tag: 1 or 2 bytes.
inline uint32_t length_field_size(uint8_t tag)
{
    return tag_has_two_byte_length(tag) ? 2 : 1;
}

// Largest value a tag's length field can carry (255 or 65535).
inline uint32_t max_value_length(uint8_t tag)
{
    return tag_has_two_byte_length(tag) ? 0xFFFF : 0xFF;
}

// True when the buffer is an exact sequence of records. An inconsistent buffer
// prints one line with the offset reached and the size.
bool is_tlv_consistent_packet(const uint8_t* data, uint32_t size);

// One byte vector per complete record (tag, length field and value), in buffer
// order. A record cut by the end of the buffer is dropped with the records
// after it; a value running past the end prints one diagnostic line.
std::vector<std::vector<uint8_t>> tlv_packet_split(const uint8_t* data, uint32_t size);

} // namespace TLV

class CTLVComponent;
typedef boost::shared_ptr<CTLVComponent> CTLVComponentPtr;
typedef std::vector<CTLVComponentPtr> CTLVComponentList;

class CTLVComponent
{
public:
    // Value bytes. Most leaves of the capture records carry 1 to 8 bytes: they
    // are kept inside the component, which spares one allocation per leaf when
    // thousands of frame records arrive each second.
    typedef boost::container::small_vector<uint8_t, 8> ValueBytes;

    CTLVComponent();
    explicit CTLVComponent(uint8_t tag);
    explicit CTLVComponent(const boost::shared_ptr<CTLVComponent>& other);

    // Prints the component on standard output.
    virtual void ls_r() const = 0;
    // Encodes the component: header from the stored length, then the value.
    virtual std::vector<uint8_t> get_frame() const = 0;
    virtual ~CTLVComponent();

    uint8_t get_tag() const { return m_tag; }
    uint32_t get_length() const { return m_length; }
    std::vector<uint8_t> get_value() const { return std::vector<uint8_t>(m_value.begin(), m_value.end()); }
    // The value without a copy, for decoders that only read it.
    const ValueBytes& value_bytes() const { return m_value; }
    CTLVComponentList get_tlv_children() const { return m_children; }
    bool is_node() const { return m_is_node; }
    bool is_two_byte_length() const { return m_two_byte_length; }

    // The writers refuse (return false, change nothing) whatever would leave a
    // length that the tag's length field cannot carry: such a record could only
    // be encoded with a truncated length.
    bool set_tag(uint8_t tag);
    bool set_length(uint32_t length);
    bool set_value(const uint8_t* data, uint32_t size);
    void set_tlv_children(const CTLVComponentList& children);

protected:
    // Copies tag, length, value, flags and the children vector (the children
    // themselves are shared); nothing for a null component.
    void copy_from(const CTLVComponent* other);
    // Sets both flags from the bits of a tag byte, the tag itself left alone.
    void take_flags(uint8_t tag);
    // Reads one encoded record of the wanted kind (node or leaf) into this
    // empty component: flags from the first byte, then, when the kind matches
    // and the header is whole, the tag and every byte after the length field
    // as the value. False when no value was taken.
    bool parse_record(const uint8_t* record, uint32_t size, bool node);
    // Header bytes of the encoding: tag, length field.
    void append_header(std::vector<uint8_t>& out) const;
    // Whether the tag's length field can carry `length`.
    bool fits(uint64_t length) const { return length <= (m_two_byte_length ? 0xFFFFu : 0xFFu); }

    uint8_t m_tag;
    uint32_t m_length;
    ValueBytes m_value;
    bool m_is_node;
    bool m_two_byte_length;
    CTLVComponentList m_children;
};

class CTLVLeaf : public CTLVComponent
{
public:
    CTLVLeaf();
    explicit CTLVLeaf(uint8_t tag);
    // A leaf of a leaf tag holding the bytes; a node tag, or a value too long
    // for the tag, leaves the value empty.
    CTLVLeaf(uint8_t tag, const uint8_t* data, uint32_t size);
    // Parses one encoded record of `size` bytes: the value is every byte after
    // the length field. Both flags come from the record's first byte; a node
    // tag, or a size shorter than the header, then leaves the tag 0 and the
    // value empty.
    CTLVLeaf(const uint8_t* record, uint32_t size);

    void ls_r() const override;
    std::vector<uint8_t> get_frame() const override;

    // Appends bytes to the value; refused when the result would not fit.
    bool add_value(const uint8_t* data, uint32_t size);
};

class CTLVNode : public CTLVComponent
{
public:
    CTLVNode();
    explicit CTLVNode(uint8_t tag);
    // A node of a node tag holding the children, its length their encoded size.
    // Children that do not fit the tag's length field together are refused:
    // the node is then left without children.
    CTLVNode(uint8_t tag, const CTLVComponentList& children);
    // Parses one encoded record: the value is every byte after the length field
    // and the children are parsed from it. Both flags come from the record's
    // first byte; a leaf tag, or a size shorter than the header, then leaves the
    // tag 0 and the node without value or children.
    CTLVNode(const uint8_t* record, uint32_t size);
    explicit CTLVNode(const boost::shared_ptr<CTLVNode>& other);

    void ls_r() const override;
    std::vector<uint8_t> get_frame() const override;

    // Appends a child and grows the length by its encoded size; refused when
    // the node's length field could not carry the new length.
    bool add(const CTLVComponentPtr& child);

    // One component per complete record of the buffer: a CTLVNode for a node
    // tag, a CTLVLeaf otherwise.
    static CTLVComponentList create_tlv_components(const uint8_t* data, uint32_t size);

    // Nodes nested deeper than this keep their value but get no children, so
    // that a hostile buffer cannot exhaust the stack or copy its value once per
    // level. Real capture records nest two levels.
    static const unsigned max_depth = 32;

private:
    // Parses a record into this (empty) node; `depth` counts the enclosing nodes.
    void parse(const uint8_t* record, uint32_t size, unsigned depth);
    static CTLVComponentList create_tlv_components(const uint8_t* data, uint32_t size, unsigned depth);
};

#endif

/*
 * Builds, decodes and prints the bus-statistics record. Both constructors first fill the map of
 * leaves with defaults: every counter is an 8-byte zero and every text is empty. The copying
 * constructor then lets the leaves of a 0xC1 node override those defaults. Every write replaces a
 * whole leaf in the map and then calls update_tlv_children, so the node's children and length are
 * always rebuilt from the map.
 */
#include "CFipStatisticsNode.h"

#include <cinttypes>
#include <cstdio>

#include <boost/make_shared.hpp>

namespace {

typedef CFipStatisticsNode S;

// Pairs a tag with the label printed before its value, so the tables below set the dump order
// apart from tag order.
struct DumpLine
{
    uint8_t tag;
    const char* label;
};

const DumpLine text_lines[] = {
    {S::TAG_FRAME_TYPE, "    Frame Type      : "},
    {S::TAG_SPEED, "    Speed           : "},
    {S::TAG_START_TIME, "    Start Time      : "},
    {S::TAG_END_TIME, "    End Time        : "},
    {S::TAG_DURATION, "    Duration        : "},
    {S::TAG_SILENCE_TIME, "    Silence Time    : "},
    {S::TAG_TURN_AROUND_TIME, "    Turn Around Time: "},
    {S::TAG_MACROCYCLE_TIME, "    Macrocycle Time : "},
};

// Frame counters in tag order, then the error counters with PRE before FSD.
const DumpLine counter_lines[] = {
    {S::TAG_ID_DAT, "    ID_DAT          : "},
    {S::TAG_ID_MSG, "    ID_MSG          : "},
    {S::TAG_ID_RQ1, "    ID_RQ1          : "},
    {S::TAG_ID_RQ2, "    ID_RQ2          : "},
    {S::TAG_RP_DAT, "    RP_DAT          : "},
    {S::TAG_RP_DAT_MSG, "    RP_DAT_MSG      : "},
    {S::TAG_RP_DAT_RQ1, "    RP_DAT_RQ1      : "},
    {S::TAG_RP_DAT_RQ2, "    RP_DAT_RQ2      : "},
    {S::TAG_RP_DAT_RQ1_MSG, "    RP_DAT_RQ1_MSG  : "},
    {S::TAG_RP_DAT_RQ2_MSG, "    RP_DAT_RQ2_MSG  : "},
    {S::TAG_RP_MSG_ACK_EVEN, "    RP_MSG_ACK_EVEN : "},
    {S::TAG_RP_MSG_ACK_ODD, "    RP_MSG_ACK_ODD  : "},
    {S::TAG_RP_MSG_NO_ACK, "    RP_MSG_NO_ACK   : "},
    {S::TAG_RP_ACK_P_EVEN, "    RP_ACK_P_EVEN   : "},
    {S::TAG_RP_ACK_P_ODD, "    RP_ACK_P_ODD    : "},
    {S::TAG_RP_ACK_M_EVEN, "    RP_ACK_M_EVEN   : "},
    {S::TAG_RP_ACK_M_ODD, "    RP_ACK_M_ODD    : "},
    {S::TAG_RP_RQ1, "    RP_RQ1          : "},
    {S::TAG_RP_RQ2, "    RP_RQ2          : "},
    {S::TAG_RP_FIN, "    RP_FIN          : "},
    {S::TAG_ERROR_ACQU, "    Acquisition Interruptions Errors : "},
    {S::TAG_ERROR_PRE, "    PRE Errors                       : "},
    {S::TAG_ERROR_FSD, "    FSD Errors                       : "},
    {S::TAG_ERROR_CONTROL, "    Control Errors                   : "},
    {S::TAG_ERROR_DATA_SIZE, "    Data Size Errors                 : "},
    {S::TAG_ERROR_FCS, "    FCS Errors                       : "},
};

bool is_counter_tag(uint8_t tag)
{
    return tag >= S::FIRST_COUNTER_TAG && tag <= S::LAST_COUNTER_TAG;
}

bool is_text_tag(uint8_t tag)
{
    return tag >= S::FIRST_TEXT_TAG && tag <= S::LAST_TEXT_TAG;
}

// Encodes the value as 8 bytes, least significant first: 0x0102 becomes 02 01 00 00 00 00 00 00.
boost::shared_ptr<CTLVLeaf> counter_leaf(uint8_t tag, uint64_t value)
{
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
    return boost::make_shared<CTLVLeaf>(tag, bytes, 8);
}

} // namespace

// The map is filled before the rebuild, so the new record holds the 34 defaults: 26 counters of 10
// bytes and 8 empty texts of 2 bytes give a length of 276.
CFipStatisticsNode::CFipStatisticsNode(uint8_t tag) : CTLVNode(tag)
{
    init_tlv_children_map();
    update_tlv_children();
}

CFipStatisticsNode::CFipStatisticsNode(const boost::shared_ptr<CTLVNode>& node) : CTLVNode(node)
{
    init_tlv_children_map();
    // A null or non-0xC1 node keeps the children and length copied from it, while the map still
    // holds defaults, so the getters then read zeros and empty texts.
    if (!node || get_tag() != TAG_FIP_STATISTICS_NODE)
        return;
    // A later child with the same tag overwrites an earlier one. A child with an unknown tag, or a
    // counter that is not 8 bytes long, reaches no map entry and so vanishes when
    // update_tlv_children rebuilds the list.
    const CTLVComponentList children = m_children;
    for (const auto& child : children)
        decode_child(*child);
    update_tlv_children();
}

void CFipStatisticsNode::init_tlv_children_map()
{
    m_leaves.clear();
    // These uint8_t loops end only because both last tags are below 0xFF.
    for (uint8_t tag = FIRST_COUNTER_TAG; tag <= LAST_COUNTER_TAG; ++tag)
        m_leaves[tag] = counter_leaf(tag, 0);
    for (uint8_t tag = FIRST_TEXT_TAG; tag <= LAST_TEXT_TAG; ++tag)
        m_leaves[tag] = boost::make_shared<CTLVLeaf>(tag);
}

void CFipStatisticsNode::decode_child(const CTLVComponent& child)
{
    const uint8_t tag = child.get_tag();
    const ValueBytes& v = child.value_bytes();
    // A text leaf takes the bytes as they come; if the leaf refuses the size, its value stays
    // empty.
    if (is_text_tag(tag))
        m_leaves[tag] = boost::make_shared<CTLVLeaf>(tag, v.data(), uint32_t(v.size()));
    else if (is_counter_tag(tag) && v.size() == 8)
        m_leaves[tag] = counter_leaf(tag, vector_to_uint64(v));
}

void CFipStatisticsNode::update_tlv_children()
{
    // add only appends and grows m_length, so without this reset every leaf would be listed twice
    // and the length doubled.
    m_children.clear();
    m_length = 0;
    for (const auto& entry : m_leaves)
        add(entry.second);
}

uint64_t CFipStatisticsNode::counter(uint8_t tag) const
{
    // at throws std::out_of_range for a tag outside the map instead of inserting one.
    return vector_to_uint64(m_leaves.at(tag)->value_bytes());
}

void CFipStatisticsNode::set_counter(uint8_t tag, uint64_t value)
{
    m_leaves[tag] = counter_leaf(tag, value);
    update_tlv_children();
}

std::string CFipStatisticsNode::text(uint8_t tag) const
{
    return vector_to_string(m_leaves.at(tag)->value_bytes());
}

bool CFipStatisticsNode::set_text(uint8_t tag, const std::string& value)
{
    // On refusal the old text and children are left as they were.
    if (value.size() > TLV::max_value_length(tag))
        return false;
    m_leaves[tag] = boost::make_shared<CTLVLeaf>(tag, reinterpret_cast<const uint8_t*>(value.data()),
                                                 uint32_t(value.size()));
    update_tlv_children();
    return true;
}

uint64_t CFipStatisticsNode::vector_to_uint64(const ValueBytes& bytes)
{
    if (bytes.size() != 8)
        return 0;
    uint64_t value = 0;
    // Reads from the last byte down, so 02 01 00 00 00 00 00 00 gives 0x0102.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

std::string CFipStatisticsNode::vector_to_string(const ValueBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

void CFipStatisticsNode::print_fip_stats_node() const
{
    std::printf("[FIP STATISTICS NODE]\n");
    for (const DumpLine& line : text_lines) {
        // Written whole: a text may hold any byte, a zero included.
        const std::string row = line.label + text(line.tag) + '\n';
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
    // PRE Errors is printed before FSD Errors here, although PRE has the higher tag.
    for (const DumpLine& line : counter_lines)
        std::printf("%s%" PRIu64 "\n", line.label, counter(line.tag));
    std::printf("[END:FIP STATISTICS NODE]\n");
}

/*
 * Decodes a FIP node of a TLV tree into fields. The constructor clears every field and takes the
 * known child leaves by tag. It then splits the frame status word into flags and the frame type
 * into its two kinds. The setters redo that split, so the flags follow a newly set word.
 * get_formatted_frame_for_OV turns the fields into a stream of 16-bit symbols, and print_fip_node
 * writes them to standard output.
 */
#include "CFipNode.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// Status word bits.
enum : uint16_t {
    ST_GLITCH = 1u << 0,
    ST_NO_FSD = 1u << 1,
    ST_FSD_UNKNOWN = 1u << 2,
    ST_NO_FED = 1u << 3,
    ST_FC_OVERFLOW = 1u << 4,
    ST_IFC_OVERFLOW = 1u << 5,
    ST_GLC_OVERFLOW = 1u << 6,
    ST_TX_ERR1 = 1u << 8,
    ST_TX_ERR2 = 1u << 9,
    ST_CHANNEL2 = 1u << 10,
};

// Big-endian unsigned number of at most `max_size` bytes (none gives 0);
// false, leaving `out` alone, for a longer value.
bool read_big_endian(const CTLVComponent::ValueBytes& bytes, size_t max_size, uint64_t& out)
{
    // A value longer than max_size bytes is refused rather than truncated; bytes 01 02 read as
    // 0x0102.
    if (bytes.size() > max_size)
        return false;
    uint64_t number = 0;
    for (uint8_t b : bytes)
        number = number << 8 | b;
    out = number;
    return true;
}

const char* truth(bool flag)
{
    return flag ? "true" : "false";
}

} // namespace

CFipNode::CFipNode()
{
    clear_fields();
}

CFipNode::CFipNode(const boost::shared_ptr<CTLVNode>& node) : CTLVNode(node)
{
    clear_fields();
    // A null node or a node of another tag keeps the cleared fields.
    if (!node || get_tag() != TAG_FIP_NODE)
        return;
    for (const auto& child : m_children)
        decode_leaf(*child);
    // Status and type are split only after all leaves are read, so when a tag repeats, the last
    // leaf of that tag decides.
    treat_frame_status();
    treat_frame_type();
}

void CFipNode::clear_fields()
{
    m_frame_status = 0;
    m_channel2 = m_tx_err1 = m_tx_err2 = m_glc_overflow = m_ifc_overflow = false;
    m_fc_overflow = m_no_fed = m_fsd_unknown = m_no_fsd = m_glitch = false;
    m_frame_type = 0;
    m_fip_type = m_worldfip_type = false;
    m_counter = 0;
    m_frame_number = 0;
    m_date_tick = 0;
    m_above_ifc = 0;
    m_next_ifc = 0;
    m_fc = 0;
    m_glc = 0;
    m_jitter_max = 0;
    m_fip_data.clear();
    m_fifo_overflow = false;
}

void CFipNode::decode_leaf(const CTLVComponent& leaf)
{
    const ValueBytes& v = leaf.value_bytes();
    uint64_t number = 0;
    switch (leaf.get_tag()) {
    case TAG_FRAME_STATUS:
        // A fixed-size leaf of the wrong length is skipped, leaving its field at the cleared
        // value; two bytes are taken big-endian.
        if (v.size() == 2)
            m_frame_status = uint16_t(v[0] << 8 | v[1]);
        break;
    case TAG_FRAME_TYPE:
        if (v.size() == 1)
            m_frame_type = v[0];
        break;
    case TAG_COUNTER:
        if (v.size() == 1)
            m_counter = v[0];
        break;
    case TAG_JITTER_MAX:
        if (v.size() == 1)
            m_jitter_max = v[0];
        break;
    case TAG_FC:
        if (v.size() == 2)
            m_fc = uint16_t(v[0] << 8 | v[1]);
        break;
    case TAG_GLC:
        if (v.size() == 2)
            m_glc = uint16_t(v[0] << 8 | v[1]);
        break;
    case TAG_FRAME_NUMBER:
        if (read_big_endian(v, 8, number))
            m_frame_number = number;
        break;
    case TAG_DATE_TICK:
        if (read_big_endian(v, 8, number))
            m_date_tick = number;
        break;
    case TAG_ABOVE_IFC:
        // At most four bytes, so the number fits the 32-bit field.
        if (read_big_endian(v, 4, number))
            m_above_ifc = uint32_t(number);
        break;
    case TAG_FIP_DATA:
        // Data of any length, even empty, replaces what an earlier data leaf set.
        m_fip_data.assign(v.begin(), v.end());
        break;
    default:
        break;
    }
}

void CFipNode::set_frame_status(uint16_t status)
{
    m_frame_status = status;
    treat_frame_status();
}

void CFipNode::set_frame_type(uint8_t type)
{
    m_frame_type = type;
    treat_frame_type();
}

void CFipNode::treat_frame_status()
{
    const uint16_t s = m_frame_status;
    m_glitch = (s & ST_GLITCH) != 0;
    m_no_fsd = (s & ST_NO_FSD) != 0;
    m_fsd_unknown = (s & ST_FSD_UNKNOWN) != 0;
    m_no_fed = (s & ST_NO_FED) != 0;
    m_fc_overflow = (s & ST_FC_OVERFLOW) != 0;
    m_ifc_overflow = (s & ST_IFC_OVERFLOW) != 0;
    m_glc_overflow = (s & ST_GLC_OVERFLOW) != 0;
    m_tx_err1 = (s & ST_TX_ERR1) != 0;
    m_tx_err2 = (s & ST_TX_ERR2) != 0;
    m_channel2 = (s & ST_CHANNEL2) != 0;
}

void CFipNode::treat_frame_type()
{
    // A type other than 1 or 2 sets neither flag.
    m_fip_type = (m_frame_type == 1);
    m_worldfip_type = (m_frame_type == 2);
}

std::vector<uint16_t> CFipNode::get_formatted_frame_for_OV() const
{
    std::vector<uint16_t> symbols;
    symbols.reserve(7 + m_fip_data.size() + 5);
    // The symbol stream marks its special events with a 0x1xx symbol followed
    // by the same low byte; a frame's first byte carries 0x100 as its start.
    if (m_fifo_overflow)
        symbols.insert(symbols.end(), {0x1FC, 0x0FC, 0, 0, 0, 0, 0});
    if (m_glitch) {
        symbols.insert(symbols.end(), {0x1FD, 0x0FD});
    } else if (m_no_fsd || m_fsd_unknown) {
        symbols.insert(symbols.end(), {0x1FE, 0x0FE});
    } else if (m_fip_data.empty()) {
        symbols.push_back(0x100);
    } else {
        // The frame bytes go in as symbols below 0x100, and 0x100 is added to the first one to
        // mark the start; data 03 05 gives 0x103, 0x005.
        const size_t first = symbols.size();
        symbols.insert(symbols.end(), m_fip_data.begin(), m_fip_data.end());
        symbols[first] = uint16_t(symbols[first] + 0x100);
    }
    // The duration goes out as four bytes, most significant first: m_fc 0x0100 and m_next_ifc 0x20
    // give 0x00, 0x00, 0x01, 0x20.
    const uint32_t duration = uint32_t(m_fc) + m_next_ifc;
    for (int shift = 24; shift >= 0; shift -= 8)
        symbols.push_back(uint16_t((duration >> shift) & 0xFF));
    // Bits 8 to 10 of the status word (TX_ERR1, TX_ERR2, CHANNEL2) become bits 0 to 2 of the last
    // symbol. Either overflow flag adds bit 3, the glitch bit 5, no FSD bit 6 and unknown FSD bit
    // 7.
    uint16_t status = (m_frame_status >> 8) & 0x07;
    if (m_ifc_overflow || m_fc_overflow)
        status |= 0x08;
    if (m_glitch)
        status |= 0x20;
    if (m_no_fsd)
        status |= 0x40;
    if (m_fsd_unknown)
        status |= 0x80;
    symbols.push_back(status);
    return symbols;
}

void CFipNode::print_fip_node() const
{
    std::printf("[FIP NODE]\n");
    std::printf("    Frame Type      :%s\n", m_fip_type ? "FIP" : "WorldFIP");
    std::printf("    Channel         :%s\n", m_channel2 ? "canal2" : "canal1");
    std::printf("    Counter (8bits) :%02x\n", m_counter);
    std::printf("    IFC Counter     :%08x\n", m_above_ifc);
    std::printf("    FC Counter      :%04x\n", m_fc);
    std::printf("    GLC Counter     :%04x\n", m_glc);
    std::printf("    Jitter Max      :%02x\n", m_jitter_max);
    std::printf("    Date Tick       :%016" PRIx64 "\n", m_date_tick);
    std::printf("    No PRE          :%s\n", truth(m_glitch));
    std::printf("    No FSD          :%s\n", truth(m_no_fsd));
    std::printf("    Unknown FSD     :%s\n", truth(m_fsd_unknown));
    std::printf("    No FED          :%s\n", truth(m_no_fed));
    std::printf("    FC Overflow     :%s\n", truth(m_fc_overflow));
    std::printf("    IFC Overflow    :%s\n", truth(m_ifc_overflow));
    std::printf("    GLC Overflow    :%s\n", truth(m_glc_overflow));
    std::printf("    TXERR1          :%s\n", truth(m_tx_err1));
    std::printf("    TXERR2          :%s\n", truth(m_tx_err2));
    std::printf("    Data Length     :%04zx\n", m_fip_data.size());
    std::string data("    Data :");
    char hex[8];
    for (uint8_t b : m_fip_data) {
        // Each byte takes five characters plus the terminator, which fits the eight-byte buffer.
        std::snprintf(hex, sizeof hex, " 0x%02x", b);
        data += hex;
    }
    std::printf("%s\n", data.c_str());
    std::printf("[END:FIP NODE]\n");
}

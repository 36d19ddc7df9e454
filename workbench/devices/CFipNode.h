// One frame captured on the FIP bus by the watcher board: a TLV node of tag
// 0xC0 whose leaves carry the frame's status word, type, counters and bytes.
#ifndef QUENDRIX_CFIPNODE_H
#define QUENDRIX_CFIPNODE_H

#include <cstdint>
#include <vector>

#include "CTLV.h"

class CFipNode : public CTLVNode
{
public:
    enum : uint8_t {
        TAG_FIP_NODE = 0xC0,
        TAG_FRAME_STATUS = 0x20,
        TAG_FRAME_TYPE = 0x21,
        TAG_COUNTER = 0x22,
        TAG_FRAME_NUMBER = 0x23,
        TAG_ABOVE_IFC = 0x30,
        TAG_FC = 0x31,
        TAG_GLC = 0x32,
        TAG_JITTER_MAX = 0x33,
        TAG_DATE_TICK = 0x34,
        TAG_FIP_DATA = 0x90,
    };

    CFipNode();
    // Copies the node and, when its tag is 0xC0, decodes its leaves; leaves of
    // a size that does not fit their field and unknown tags are skipped.
    explicit CFipNode(const boost::shared_ptr<CTLVNode>& node);

    uint16_t get_frame_status() const { return m_frame_status; }
    void set_frame_status(uint16_t status);
    uint8_t get_frame_type() const { return m_frame_type; }
    void set_frame_type(uint8_t type);
    uint8_t get_counter() const { return m_counter; }
    void set_counter(uint8_t counter) { m_counter = counter; }
    uint64_t get_frame_number() const { return m_frame_number; }
    void set_frame_number(uint64_t number) { m_frame_number = number; }

    // Channel 2 when the channel bit is set, else channel 1.
    uint8_t get_CHSL() const { return m_channel2 ? 2 : 1; }
    void set_CHSL(uint8_t channel) { m_channel2 = (channel == 2); }
    bool is_TXErr1() const { return m_tx_err1; }
    void set_TXErr1(bool on) { m_tx_err1 = on; }
    bool is_TXErr2() const { return m_tx_err2; }
    void set_TXErr2(bool on) { m_tx_err2 = on; }
    bool is_GLC_overflow() const { return m_glc_overflow; }
    void set_GLC_overflow(bool on) { m_glc_overflow = on; }
    bool is_IFC_overflow() const { return m_ifc_overflow; }
    void set_IFC_overflow(bool on) { m_ifc_overflow = on; }
    bool is_FC_overflow() const { return m_fc_overflow; }
    void set_FC_overflow(bool on) { m_fc_overflow = on; }
    bool is_no_FED() const { return m_no_fed; }
    void set_no_FED(bool on) { m_no_fed = on; }
    bool is_FSD_unknown() const { return m_fsd_unknown; }
    void set_FSD_unknown(bool on) { m_fsd_unknown = on; }
    bool is_no_FSD() const { return m_no_fsd; }
    void set_no_FSD(bool on) { m_no_fsd = on; }
    bool is_glitch() const { return m_glitch; }
    void set_glitch(bool on) { m_glitch = on; }

    bool is_FIP_type() const { return m_fip_type; }
    void set_FIP_type(bool on) { m_fip_type = on; }
    bool is_WorldFIP_type() const { return m_worldfip_type; }
    void set_WorldFIP_type(bool on) { m_worldfip_type = on; }

    uint32_t get_Above_IFC() const { return m_above_ifc; }
    void set_Above_IFC(uint32_t counter) { m_above_ifc = counter; }
    void set_Next_IFC(uint32_t counter) { m_next_ifc = counter; }
    uint16_t get_FC() const { return m_fc; }
    void set_FC(uint16_t counter) { m_fc = counter; }
    uint16_t get_GLC() const { return m_glc; }
    void set_GLC(uint16_t counter) { m_glc = counter; }
    uint8_t get_jitter_max() const { return m_jitter_max; }
    void set_jitter_max(uint8_t jitter) { m_jitter_max = jitter; }
    uint64_t get_date_tick() const { return m_date_tick; }
    void set_date_tick(uint64_t tick) { m_date_tick = tick; }
    std::vector<uint8_t> get_fip_data() const { return m_fip_data; }
    void set_fip_data(const std::vector<uint8_t>& data) { m_fip_data = data; }
    void set_FIFO_overflow() { m_fifo_overflow = true; }

    // Sets the ten status flags from their bits of the status word.
    void treat_frame_status();
    // Sets the FIP and WorldFIP type flags from the frame type.
    void treat_frame_type();

    // The frame as the 16-bit symbols of the watcher symbol stream.
    std::vector<uint16_t> get_formatted_frame_for_OV() const;
    // Dumps the record on standard output.
    void print_fip_node() const;

private:
    void clear_fields();
    void decode_leaf(const CTLVComponent& leaf);

    uint16_t m_frame_status;
    bool m_channel2;
    bool m_tx_err1;
    bool m_tx_err2;
    bool m_glc_overflow;
    bool m_ifc_overflow;
    bool m_fc_overflow;
    bool m_no_fed;
    bool m_fsd_unknown;
    bool m_no_fsd;
    bool m_glitch;
    uint8_t m_frame_type;
    bool m_fip_type;
    bool m_worldfip_type;
    uint8_t m_counter;
    uint64_t m_frame_number;
    uint64_t m_date_tick;
    uint32_t m_above_ifc;
    uint32_t m_next_ifc;
    uint16_t m_fc;
    uint16_t m_glc;
    uint8_t m_jitter_max;
    std::vector<uint8_t> m_fip_data;
    bool m_fifo_overflow;
};

#endif

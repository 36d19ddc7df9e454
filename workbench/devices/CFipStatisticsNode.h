// Bus-statistics record: a TLV node of tag 0xC1 holding 26 frame and error
// counters and 8 texts, each a leaf with a one-byte length.
//
// Counters travel as 8 bytes, least significant first (unlike the big-endian
// numbers of the capture records). The map of leaves is the record's content;
// the node's children and length are rebuilt from it after every change, so the
// encoded record always lists all 34 leaves in tag order.
#ifndef QUENDRIX_CFIPSTATISTICSNODE_H
#define QUENDRIX_CFIPSTATISTICSNODE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CTLV.h"

// Keeps its content in m_leaves and treats the inherited children and length as an encoding
// derived from it. Any direct edit of the inherited children is undone by the next setter, which
// rebuilds them from the map.
class CFipStatisticsNode : public CTLVNode
{
public:
    // Counter tags and text tags each form one contiguous run. The FIRST and LAST bounds drive the
    // default map, the decoding checks and the rebuild, so a new tag must extend a run and move
    // its bound.
    enum : uint8_t {
        TAG_FIP_STATISTICS_NODE = 0xC1,
        TAG_ID_DAT = 0x01,
        TAG_ID_MSG = 0x02,
        TAG_ID_RQ1 = 0x03,
        TAG_ID_RQ2 = 0x04,
        TAG_RP_DAT = 0x05,
        TAG_RP_DAT_MSG = 0x06,
        TAG_RP_DAT_RQ1 = 0x07,
        TAG_RP_DAT_RQ2 = 0x08,
        TAG_RP_DAT_RQ1_MSG = 0x09,
        TAG_RP_DAT_RQ2_MSG = 0x0A,
        TAG_RP_MSG_ACK_EVEN = 0x0B,
        TAG_RP_MSG_ACK_ODD = 0x0C,
        TAG_RP_MSG_NO_ACK = 0x0D,
        TAG_RP_ACK_P_EVEN = 0x0E,
        TAG_RP_ACK_P_ODD = 0x0F,
        TAG_RP_ACK_M_EVEN = 0x10,
        TAG_RP_ACK_M_ODD = 0x11,
        TAG_RP_RQ1 = 0x12,
        TAG_RP_RQ2 = 0x13,
        TAG_RP_FIN = 0x14,
        TAG_ERROR_ACQU = 0x15,
        // FSD has the lower tag, yet the dump lists PRE first; the getters and the encoding follow
        // tag order.
        TAG_ERROR_FSD = 0x16,
        TAG_ERROR_PRE = 0x17,
        TAG_ERROR_CONTROL = 0x18,
        TAG_ERROR_DATA_SIZE = 0x19,
        TAG_ERROR_FCS = 0x1A,
        TAG_FRAME_TYPE = 0x1B,
        TAG_SPEED = 0x1C,
        TAG_START_TIME = 0x1D,
        TAG_END_TIME = 0x1E,
        TAG_DURATION = 0x1F,
        TAG_SILENCE_TIME = 0x20,
        TAG_TURN_AROUND_TIME = 0x21,
        TAG_MACROCYCLE_TIME = 0x22,
        FIRST_COUNTER_TAG = TAG_ID_DAT,
        LAST_COUNTER_TAG = TAG_ERROR_FCS,
        FIRST_TEXT_TAG = TAG_FRAME_TYPE,
        LAST_TEXT_TAG = TAG_MACROCYCLE_TIME,
    };

    // A record of that tag with every counter 0 and every text empty.
    explicit CFipStatisticsNode(uint8_t tag);
    // Copies the node; for a 0xC1 node, its counter leaves of exactly 8 bytes
    // and its text leaves replace the defaults. Another tag keeps the copied
    // children.
    explicit CFipStatisticsNode(const boost::shared_ptr<CTLVNode>& node);

    // Each getter decodes the counter's 8 bytes, least significant first. Each setter builds a new
    // leaf and rebuilds all 34 children, so setting all 26 counters rebuilds the list 26 times.
    uint64_t get_counter_id_dat() const { return counter(TAG_ID_DAT); }
    void set_counter_id_dat(uint64_t value) { set_counter(TAG_ID_DAT, value); }
    uint64_t get_counter_id_msg() const { return counter(TAG_ID_MSG); }
    void set_counter_id_msg(uint64_t value) { set_counter(TAG_ID_MSG, value); }
    uint64_t get_counter_id_rq1() const { return counter(TAG_ID_RQ1); }
    void set_counter_id_rq1(uint64_t value) { set_counter(TAG_ID_RQ1, value); }
    uint64_t get_counter_id_rq2() const { return counter(TAG_ID_RQ2); }
    void set_counter_id_rq2(uint64_t value) { set_counter(TAG_ID_RQ2, value); }
    uint64_t get_counter_rp_dat() const { return counter(TAG_RP_DAT); }
    void set_counter_rp_dat(uint64_t value) { set_counter(TAG_RP_DAT, value); }
    uint64_t get_counter_rp_dat_msg() const { return counter(TAG_RP_DAT_MSG); }
    void set_counter_rp_dat_msg(uint64_t value) { set_counter(TAG_RP_DAT_MSG, value); }
    uint64_t get_counter_rp_dat_rq1() const { return counter(TAG_RP_DAT_RQ1); }
    void set_counter_rp_dat_rq1(uint64_t value) { set_counter(TAG_RP_DAT_RQ1, value); }
    uint64_t get_counter_rp_dat_rq2() const { return counter(TAG_RP_DAT_RQ2); }
    void set_counter_rp_dat_rq2(uint64_t value) { set_counter(TAG_RP_DAT_RQ2, value); }
    uint64_t get_counter_rp_dat_rq1_msg() const { return counter(TAG_RP_DAT_RQ1_MSG); }
    void set_counter_rp_dat_rq1_msg(uint64_t value) { set_counter(TAG_RP_DAT_RQ1_MSG, value); }
    uint64_t get_counter_rp_dat_rq2_msg() const { return counter(TAG_RP_DAT_RQ2_MSG); }
    void set_counter_rp_dat_rq2_msg(uint64_t value) { set_counter(TAG_RP_DAT_RQ2_MSG, value); }
    uint64_t get_counter_rp_msg_ack_even() const { return counter(TAG_RP_MSG_ACK_EVEN); }
    void set_counter_rp_msg_ack_even(uint64_t value) { set_counter(TAG_RP_MSG_ACK_EVEN, value); }
    uint64_t get_counter_rp_msg_ack_odd() const { return counter(TAG_RP_MSG_ACK_ODD); }
    void set_counter_rp_msg_ack_odd(uint64_t value) { set_counter(TAG_RP_MSG_ACK_ODD, value); }
    uint64_t get_counter_rp_msg_no_ack() const { return counter(TAG_RP_MSG_NO_ACK); }
    void set_counter_rp_msg_no_ack(uint64_t value) { set_counter(TAG_RP_MSG_NO_ACK, value); }
    uint64_t get_counter_rp_ack_p_even() const { return counter(TAG_RP_ACK_P_EVEN); }
    void set_counter_rp_ack_p_even(uint64_t value) { set_counter(TAG_RP_ACK_P_EVEN, value); }
    uint64_t get_counter_rp_ack_p_odd() const { return counter(TAG_RP_ACK_P_ODD); }
    void set_counter_rp_ack_p_odd(uint64_t value) { set_counter(TAG_RP_ACK_P_ODD, value); }
    uint64_t get_counter_rp_ack_m_even() const { return counter(TAG_RP_ACK_M_EVEN); }
    void set_counter_rp_ack_m_even(uint64_t value) { set_counter(TAG_RP_ACK_M_EVEN, value); }
    uint64_t get_counter_rp_ack_m_odd() const { return counter(TAG_RP_ACK_M_ODD); }
    void set_counter_rp_ack_m_odd(uint64_t value) { set_counter(TAG_RP_ACK_M_ODD, value); }
    uint64_t get_counter_rp_rq1() const { return counter(TAG_RP_RQ1); }
    void set_counter_rp_rq1(uint64_t value) { set_counter(TAG_RP_RQ1, value); }
    uint64_t get_counter_rp_rq2() const { return counter(TAG_RP_RQ2); }
    void set_counter_rp_rq2(uint64_t value) { set_counter(TAG_RP_RQ2, value); }
    uint64_t get_counter_rp_fin() const { return counter(TAG_RP_FIN); }
    void set_counter_rp_fin(uint64_t value) { set_counter(TAG_RP_FIN, value); }
    // Error counters 0x15 to 0x1A use the same 8-byte encoding as the frame counters.
    uint64_t get_counter_error_acqu() const { return counter(TAG_ERROR_ACQU); }
    void set_counter_error_acqu(uint64_t value) { set_counter(TAG_ERROR_ACQU, value); }
    uint64_t get_counter_error_fsd() const { return counter(TAG_ERROR_FSD); }
    void set_counter_error_fsd(uint64_t value) { set_counter(TAG_ERROR_FSD, value); }
    uint64_t get_counter_error_pre() const { return counter(TAG_ERROR_PRE); }
    void set_counter_error_pre(uint64_t value) { set_counter(TAG_ERROR_PRE, value); }
    uint64_t get_counter_error_control() const { return counter(TAG_ERROR_CONTROL); }
    void set_counter_error_control(uint64_t value) { set_counter(TAG_ERROR_CONTROL, value); }
    uint64_t get_counter_error_data_size() const { return counter(TAG_ERROR_DATA_SIZE); }
    void set_counter_error_data_size(uint64_t value) { set_counter(TAG_ERROR_DATA_SIZE, value); }
    uint64_t get_counter_error_fcs() const { return counter(TAG_ERROR_FCS); }
    void set_counter_error_fcs(uint64_t value) { set_counter(TAG_ERROR_FCS, value); }

    // Text writers refuse a text of more than 255 bytes, which the leaf's
    // one-byte length cannot carry.
    std::string get_frame_type() const { return text(TAG_FRAME_TYPE); }
    // Here the frame type is a text leaf, unlike CFipNode's one-byte frame type. A false return
    // means the text was too long and nothing changed.
    bool set_frame_type(const std::string& value) { return set_text(TAG_FRAME_TYPE, value); }
    std::string get_speed() const { return text(TAG_SPEED); }
    bool set_speed(const std::string& value) { return set_text(TAG_SPEED, value); }
    std::string get_start_time() const { return text(TAG_START_TIME); }
    bool set_start_time(const std::string& value) { return set_text(TAG_START_TIME, value); }
    std::string get_end_time() const { return text(TAG_END_TIME); }
    bool set_end_time(const std::string& value) { return set_text(TAG_END_TIME, value); }
    std::string get_duration() const { return text(TAG_DURATION); }
    bool set_duration(const std::string& value) { return set_text(TAG_DURATION, value); }
    std::string get_silence_time() const { return text(TAG_SILENCE_TIME); }
    bool set_silence_time(const std::string& value) { return set_text(TAG_SILENCE_TIME, value); }
    std::string get_turn_around_time() const { return text(TAG_TURN_AROUND_TIME); }
    bool set_turn_around_time(const std::string& value) { return set_text(TAG_TURN_AROUND_TIME, value); }
    std::string get_macrocycle_time() const { return text(TAG_MACROCYCLE_TIME); }
    bool set_macrocycle_time(const std::string& value) { return set_text(TAG_MACROCYCLE_TIME, value); }

    // Rebuilds the children and the length from the map, in tag order.
    void update_tlv_children();
    // Dumps the record on standard output.
    void print_fip_stats_node() const;

private:
    // Leaves are never edited in place: a writer swaps in a new leaf, so a child pointer taken
    // before a write keeps the old value.
    typedef boost::shared_ptr<CTLVLeaf> LeafPtr;

    // Resets the map to the 34 defaults: zero counters of 8 bytes and empty texts.
    void init_tlv_children_map();
    // Only updates the map; the caller must run update_tlv_children afterwards for the children to
    // reflect the change.
    void decode_child(const CTLVComponent& child);
    // A value that is not 8 bytes long reads as 0.
    uint64_t counter(uint8_t tag) const;
    // Every call rebuilds the whole child list, even when only one leaf changed.
    void set_counter(uint8_t tag, uint64_t value);
    std::string text(uint8_t tag) const;
    // The length limit comes from TLV::max_value_length for the given tag, so it follows that
    // tag's length field.
    bool set_text(uint8_t tag, const std::string& value);

    // Takes the least significant byte first; any size other than 8 gives 0.
    static uint64_t vector_to_uint64(const ValueBytes& bytes);
    // Keeps every byte, zero bytes included, so the result may hold embedded zeros.
    static std::string vector_to_string(const ValueBytes& bytes);

    // Holds one entry for each tag from 0x01 to 0x22 once init_tlv_children_map has run. std::map
    // walks its keys in ascending order, which gives the rebuilt children their tag order.
    std::map<uint8_t, LeafPtr> m_leaves;
};

#endif

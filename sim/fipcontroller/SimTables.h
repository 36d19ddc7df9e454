// How the simulated controller reads the tables the host wrote into its
// memory: the network configuration (page 128), the variable descriptors of
// the variable zone and the frame descriptors. Words are read most
// significant byte first, as the controller sees them.
#ifndef SIM_FIPCONTROLLER_SIMTABLES_H
#define SIM_FIPCONTROLLER_SIMTABLES_H

#include <stdint.h>

#include "SimController.h"

namespace simfip {

// Network configuration words.
constexpr int FIP_BASE_0_WORD = 0;
constexpr int FIP_BASE_1_WORD = 1;
constexpr int FIP_TIMER_CNT_WORD = 4;
constexpr int FIP_TSLOT_VALUE_WORD = 8;
constexpr int MSG_FIFO_REC_WORD = 16;
constexpr int BA_BASE_B_WORD = 32;
constexpr int BA_SUBSCRIBER_WORD = 36;

// Word address of the variable zone.
inline uint32_t varZone(const Controller& c)
{
    return static_cast<uint32_t>(c.confWord(FIP_BASE_1_WORD)) * 1024u;
}

// One variable descriptor as the controller uses it.
struct VarDescriptor {
    bool valid = false;
    bool produced = false;
    uint16_t key = 0;
    uint16_t identifier = 0;
    uint8_t pdu = 0;
    uint8_t frame_length = 0;    // the L byte of the frame on the bus
    uint32_t value_page = 0;
    bool refreshment = false;    // produced: the controller appends a refreshment status
    bool time_variable = false;  // produced: and the production time before it
    uint16_t prompt_period = 0;  // consumed with promptness check, milliseconds
    uint16_t event_word = 0;     // Config_Evt
};

VarDescriptor descriptor(const Controller& c, uint16_t key);

// Frame descriptor of an identifier; false when the station does not know it.
struct FrameDescriptor {
    uint16_t identifier = 0;
    uint16_t var_desc_ptr = 0;   // word offset in the variable descriptor table
    uint16_t production_period = 0;
    uint8_t msg_channel = 0;
    bool reception = false;      // Type_Descriptor 1: the station takes messages for it
};
bool frameDescriptor(const Controller& c, uint16_t identifier, FrameDescriptor* out);

// Slot time in seconds for a FIP_TSlot_Value (half microseconds).
inline double slotSeconds(uint16_t tslot_value)
{
    return tslot_value > 0 ? tslot_value * 0.5e-6 : 62.5e-6;
}

// Variable periods count milliseconds.
inline double periodSeconds(uint16_t period)
{
    return period * 1e-3;
}

} // namespace simfip

#endif

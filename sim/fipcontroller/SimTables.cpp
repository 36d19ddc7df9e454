// Reading the host's tables out of controller memory (see SimTables.h).
#include "SimTables.h"

namespace simfip {

namespace {
constexpr uint8_t kProduced = 0x01, kConsumed = 0x02, kConsumedPrompt = 0x0A;
constexpr uint32_t kFdtEntryWords = 16;
}

VarDescriptor descriptor(const Controller& c, uint16_t key)
{
    VarDescriptor d;
    const uint8_t type = static_cast<uint8_t>(c.descWord(key, 0) >> 8);
    if (varZone(c) == 0 || c.descWord(key, 1) != key || key < 3)
        return d;
    if (type != kProduced && type != kConsumed && type != kConsumedPrompt)
        return d;
    d.valid = true;
    d.produced = type == kProduced;
    d.key = key;
    d.identifier = c.descWord(key, 15);
    const uint16_t pdu_length = c.descWord(key, 9);
    d.pdu = static_cast<uint8_t>(pdu_length >> 8);
    const uint8_t low = static_cast<uint8_t>(pdu_length);
    // Consumed descriptors count two bytes more than the frame's L byte.
    d.frame_length = d.produced ? low : static_cast<uint8_t>(low >= 2 ? low - 2 : 0);
    d.value_page = c.descWord(key, 3);
    const uint16_t var_type = c.descWord(key, 5);
    d.refreshment = d.produced && (var_type & 0x08) != 0;
    d.time_variable = d.produced && (var_type & 0x0C) == 0x0C;
    d.prompt_period = type == kConsumedPrompt ? c.descWord(key, 10) : 0;
    d.event_word = c.descWord(key, 8);
    return d;
}

// The table is sorted and padded to a power of two: a binary search would do;
// a walk over it keeps the model plain.
bool frameDescriptor(const Controller& c, uint16_t identifier, FrameDescriptor* out)
{
    const uint16_t base0 = c.confWord(FIP_BASE_0_WORD);
    const uint32_t start = (base0 & 0x3FFu) * 1024u;
    const uint32_t entries = 2u << (base0 >> 12);
    if (start == 0)
        return false;
    for (uint32_t e = 0; e < entries; ++e) {
        const uint32_t at = start + kFdtEntryWords * e;
        if (c.memoryWord(at) != identifier)
            continue;
        out->identifier = identifier;
        out->var_desc_ptr = c.memoryWord(at + 2);
        out->production_period = c.memoryWord(at + 6);
        out->msg_channel = static_cast<uint8_t>(c.memoryWord(at + 8));
        out->reception = c.memoryWord(at + 1) == 1;
        return true;
    }
    return false;
}

} // namespace simfip

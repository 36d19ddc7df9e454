// Messaging: the segment table (from which segments the station accepts
// messages), the reception FIFO and the nine emission FIFOs, each a ring of
// blocks that point at 133-word message buffers in the user data zone.
#include "FipCodeAccess.h"
#include "FipCodeErrors.h"
#include "FipCodeInstall.h"
#include "FipCodeInstallPages.h"

using fipcode::roundUp;

namespace {

constexpr uint16_t kSegmentAccepted = 2;
constexpr uint32_t kFifoWords = 120;
constexpr uint32_t kFifoPages = 2;

// Links the reception blocks into a ring: block i points at buffer i, which starts
// FIP_MSG_BUFFER_WORDS*i words past `buffers`, and its word 3 holds the offset of block i+1,
// counted from `first`; the last block points back to `first`. Word 0 of each block is left as it
// is.
void fillReceptionFifo(uint16_t* fifo, uint16_t first, uint32_t buffers)
{
    for (uint32_t i = 0; i < FIPCODE_FIFO_REC_BLOCKS; ++i) {
        uint16_t* block = fifo + FIPCODE_FIFO_REC_WORDS * i;
        const uint32_t buffer = buffers + FIP_MSG_BUFFER_WORDS * i;
        block[1] = fipcode::addressHigh(buffer);
        block[2] = fipcode::addressLow(buffer);
        block[3] = i + 1 < FIPCODE_FIFO_REC_BLOCKS ? static_cast<uint16_t>(first + FIPCODE_FIFO_REC_WORDS * (i + 1))
                                                    : first;
    }
}

// Fills emission FIFO `channel` (at offset `first`) with buffers from `*buffer` on.
void fillEmissionFifo(uint16_t* fifo, uint16_t channel, uint16_t first, uint32_t* buffer)
{
    // Uses the same ring layout, with the link in word 4. Word 3 tags each block with its channel
    // and index, 256*channel + j; for example, channel 2, block 5 gives 517. Each block takes the
    // next buffer, so on return *buffer is the first free buffer for the next channel's FIFO.
    for (uint32_t j = 0; j < FIPCODE_FIFO_EMI_BLOCKS; ++j) {
        uint16_t* block = fifo + FIPCODE_FIFO_EMI_WORDS * j;
        block[1] = fipcode::addressHigh(*buffer);
        block[2] = fipcode::addressLow(*buffer);
        block[3] = static_cast<uint16_t>(256 * channel + j);
        block[4] = j + 1 < FIPCODE_FIFO_EMI_BLOCKS ? static_cast<uint16_t>(first + FIPCODE_FIFO_EMI_WORDS * (j + 1))
                                                    : first;
        *buffer += FIP_MSG_BUFFER_WORDS;
    }
}

} // namespace

extern "C" {

// Each received message, one without MSG_TYPE_EMITTED, marks its destination_segment slot as
// accepted. Emitted messages leave the table unchanged.
QDX_ERROR_CODE CREATE_MESSAGING_SEGMENT_TABLE(buskern_device_handle session)
{
    FIPCODE_CONF* code;
    FIP_USERCONF* user;
    if (const QDX_ERROR_CODE rc = fipcode::builderRecords(session, &code, &user))
        return rc;
    if (!fipcode::attachTable(code->messaging_segment_table, FIPCODE_SEGMENT_WORDS))
        return BK_ERR_NO_MEMORY;
    uint16_t* table = code->messaging_segment_table;
    bool receives = false;
    for (uint16_t i = 0; user->messages != nullptr && i < user->nb_messages; ++i) {
        if ((user->messages[i].type & MSG_TYPE_EMITTED) == 0) {
            table[user->messages[i].destination_segment] = kSegmentAccepted;
            receives = true;
        }
    }
    // Once any message is received, the variables' reception flags are not looked at.
    if (receives)
        return 0;
    // Without message connections to receive, a variable that accepts
    // messages opens the local segment.
    for (uint16_t i = 0; user->variables != nullptr && i < user->nb_variables; ++i)
        if (user->variables[i].messages_service & VAR_MSG_RECEPTION_ENABLED)
            table[0] = kSegmentAccepted;
    return 0;
}

// Must run after CREATE_FRAME_DESCRIPTOR_TABLE, which sets fifo_emission_required, and after
// CREATE_VARIABLE_DESCRIPTOR_TABLE, which sets receive_msg_data_addr. The reception buffers start
// at receive_msg_data_addr; the emission buffers follow them.
QDX_ERROR_CODE CREATE_MESSAGING_FIFOS(buskern_device_handle session)
{
    FIPCODE_CONF* code = getFipCodeConf(session);
    if (code == nullptr || code->network_conf == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    const uint16_t* nc = code->network_conf;
    if (!fipcode::attachTable(code->messaging_fifo_reception, FIPCODE_FIFO_REC_BLOCKS * FIPCODE_FIFO_REC_WORDS))
        return BK_ERR_NO_MEMORY;
    fillReceptionFifo(code->messaging_fifo_reception, nc[MSG_Adr_FIFO_Rec], code->receive_msg_data_addr);

    // Emission buffers start on the first page boundary after the last reception buffer.
    code->send_msg_data_addr =
        roundUp(code->receive_msg_data_addr + FIPCODE_FIFO_REC_BLOCKS * FIP_MSG_BUFFER_WORDS, FIP_PAGE_WORDS);
    if (code->send_msg_data_addr > FIP_CONFIG_END)
        return BK_ERR_CONF_MEMORY;

    if (!fipcode::attachTable(code->messaging_fifo_emission, FIPCODE_EMI_CHANNELS * kFifoWords))
        return BK_ERR_NO_MEMORY;
    uint32_t buffer = code->send_msg_data_addr;
    // Only channels that were flagged get blocks and buffers, so the buffers of flagged channels
    // are packed with no gaps for skipped channels.
    for (uint16_t c = 0; c < FIPCODE_EMI_CHANNELS; ++c)
        if (code->fifo_emission_required[c] != 0)
            fillEmissionFifo(code->messaging_fifo_emission + kFifoWords * c, c, nc[MSG_Adr_FIFO_Emi_0 + c], &buffer);

    // The configuration keeps room for one buffer more than the FIFOs use.
    code->fip_end_config_addr = roundUp(buffer + FIP_MSG_BUFFER_WORDS, FIP_PAGE_WORDS);
    if (code->fip_end_config_addr > FIP_CONFIG_END)
        return BK_ERR_CONF_MEMORY;
    return 0;
}

// Writes the segment table, the reception FIFO and the emission FIFOs to the board. Any write
// failure is reported as BK_ERR_FULLFIP_ACCESS, not as writeTable's own code.
QDX_ERROR_CODE LOAD_MESSAGING(buskern_device_handle session)
{
    FIPCODE_CONF* code = getFipCodeConf(session);
    if (code == nullptr || code->network_conf == nullptr || code->messaging_segment_table == nullptr ||
        code->messaging_fifo_reception == nullptr || code->messaging_fifo_emission == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    const uint16_t* nc = code->network_conf;
    if (fipcode::writeTable(session, code->messaging_segment_table, FIPCODE_SEGMENT_WORDS, FIP_SEGMENT_TABLE_PAGE))
        return BK_ERR_FULLFIP_ACCESS;
    // The board page is the FIFO's offset from the network configuration plus fip_config_var_addr,
    // divided by the page size.
    if (fipcode::writeTable(session, code->messaging_fifo_reception, FIPCODE_FIFO_REC_BLOCKS * FIPCODE_FIFO_REC_WORDS,
                            (code->fip_config_var_addr + nc[MSG_Adr_FIFO_Rec]) / FIP_PAGE_WORDS))
        return BK_ERR_FULLFIP_ACCESS;
    // FIFO c is held at word kFifoWords*c locally but is written kFifoPages*c pages past the
    // first; for example, channel 3 goes 6 pages on.
    const uint32_t first = (code->fip_config_var_addr + nc[MSG_Adr_FIFO_Emi_0]) / FIP_PAGE_WORDS;
    for (uint32_t c = 0; c < FIPCODE_EMI_CHANNELS; ++c)
        if (fipcode::writeTable(session, code->messaging_fifo_emission + kFifoWords * c, kFifoWords,
                                first + kFifoPages * c))
            return BK_ERR_FULLFIP_ACCESS;
    return 0;
}

} // extern "C"

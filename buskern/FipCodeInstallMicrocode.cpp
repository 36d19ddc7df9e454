// Microcode load: every record of the speed's table is written as it stands
// and read back; the first write, read or comparison that fails ends the load.
#include "FipCodeMicrocode.h"

#include <string.h>

#include "FipCodeAccess.h"
#include "FipCodeErrors.h"

namespace fipcode {

namespace {

// Reads a 16-bit value in host byte order through memcpy, so the table's count and its word
// addresses need no alignment.
uint16_t hostU16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

// Speed codes FIP_SPEED_31K25 and FIP_SPEED_5M each have their own table, and every other code
// falls to the 1 Mbit/s table.
MicrocodeTable microcodeForSpeed(uint8_t speed)
{
    switch (speed) {
    case FIP_SPEED_31K25:
        return {fipcod6_3_txt, fipcod6_3_txt_size};
    case FIP_SPEED_5M:
        return {fipcod6_5_txt, fipcod6_5_txt_size};
    default:  // 1 and 2.5 Mbit/s, and any unknown code
        return {fipcod6_1_txt, fipcod6_1_txt_size};
    }
}

QDX_ERROR_CODE loadMicrocodeTable(buskern_device_handle session, MicrocodeTable table, uint16_t* failed_record)
{
    *failed_record = 0;
    // The two-byte record count must at least be present.
    if (table.bytes == nullptr || table.size < 2)
        return BK_ERR_FIPCODE_CHECK;
    const uint16_t count = hostU16(table.bytes);
    // The whole claimed length is checked before anything is written; for example, N = 8 needs 2 +
    // 8 * 130 = 1042 bytes.
    if (table.size < 2 + static_cast<size_t>(count) * FIPCODE_RECORD_BYTES)
        return BK_ERR_FIPCODE_CHECK;
    for (uint16_t i = 0; i < count; ++i) {
        *failed_record = i;
        const uint8_t* record = table.bytes + 2 + static_cast<size_t>(i) * FIPCODE_RECORD_BYTES;
        // The record's word address becomes a page number, and any remainder is dropped; with
        // 64-word pages, word 0x0400 gives page 16.
        const uint16_t page = static_cast<uint16_t>(hostU16(record) / FIP_PAGE_WORDS);
        const uint8_t* bytes = record + 2;
        if (const QDX_ERROR_CODE rc = FIP_WRITE_PHY(session, page, bytes))
            return rc;
        uint8_t back[FIP_PAGE_BYTES] = {};
        if (const QDX_ERROR_CODE rc = FIP_READ_PHY(session, page, back))
            return rc;
        if (memcmp(back, bytes, FIP_PAGE_BYTES) != 0)
            return BK_ERR_FIPCODE_CHECK;
    }
    return 0;
}

} // namespace fipcode

// A null failed_record is accepted: the index then goes to a local that nobody reads.
extern "C" QDX_ERROR_CODE LOAD_FIPCODE(buskern_device_handle session, const FIP_USERCONF* user,
                                       uint16_t* failed_record)
{
    uint16_t ignored = 0;
    uint16_t* failed = failed_record != nullptr ? failed_record : &ignored;
    *failed = 0;
    if (user == nullptr)
        return BK_ERR_INVALID_USERCONF;
    return fipcode::loadMicrocodeTable(session, fipcode::microcodeForSpeed(user->speed), failed);
}

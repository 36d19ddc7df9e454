// The FullFIP controller's microcode: three tables, one per bus speed family,
// each a block of bytes laid out as
//   u16 N (host order), then N records of u16 word address (host order) and
//   the page's 128 bytes (already in controller byte order).
// The library carries them as read-only data; LOAD_FIPCODE writes the table
// of the station's speed page by page and reads every page back.
#ifndef BUSKERN_FIPCODEMICROCODE_H
#define BUSKERN_FIPCODEMICROCODE_H

#include <stddef.h>
#include <stdint.h>

#include "BusKernMemMng.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FIPCODE_RECORD_BYTES 130  // word address and one page

// 31.25 kbit/s, 1 and 2.5 Mbit/s, 5 Mbit/s.
extern const uint8_t* const fipcod6_3_txt;
extern const size_t fipcod6_3_txt_size;
extern const uint8_t* const fipcod6_1_txt;
extern const size_t fipcod6_1_txt_size;
extern const uint8_t* const fipcod6_5_txt;
extern const size_t fipcod6_5_txt_size;

// Writes the microcode of the station's speed and checks every page read
// back. On failure `failed_record` holds the index of the record that failed.
QDX_ERROR_CODE LOAD_FIPCODE(buskern_device_handle session, const FIP_USERCONF* user, uint16_t* failed_record);

#ifdef __cplusplus
}

namespace fipcode {

struct MicrocodeTable {
    const uint8_t* bytes;
    size_t size;
};

// The table that a station speed code selects.
MicrocodeTable microcodeForSpeed(uint8_t speed);

// Writes one table (any table of the layout above) and checks it. A table
// shorter than its N records claim is refused before anything is written.
QDX_ERROR_CODE loadMicrocodeTable(buskern_device_handle session, MicrocodeTable table, uint16_t* failed_record);

} // namespace fipcode
#endif

#endif

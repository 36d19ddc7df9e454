// Page arithmetic and table writes shared by the configuration builders.
#ifndef BUSKERN_FIPCODEINSTALLPAGES_H
#define BUSKERN_FIPCODEINSTALLPAGES_H

#include <stdint.h>
#include <stdlib.h>

#include "BusKernMemMng.h"

namespace fipcode {

// Rounds a word count or address up to whole pages / to a multiple of `unit`.
inline uint32_t roundUp(uint32_t value, uint32_t unit)
{
    return (value + unit - 1) / unit * unit;
}

// A zero-filled table of `words` words, null when memory runs out.
inline uint16_t* allocTable(uint32_t words)
{
    return static_cast<uint16_t*>(calloc(words > 0 ? words : 1, sizeof(uint16_t)));
}

// The session's controller configuration and station configuration, or the
// code that says which is missing (0x30005001, 0x30005002).
QDX_ERROR_CODE builderRecords(buskern_device_handle session, FIPCODE_CONF** code, FIP_USERCONF** user);

// A controller address split the way the controller takes it: bits 10 to 19
// and bits 0 to 9.
inline uint16_t addressHigh(uint32_t address)
{
    return static_cast<uint16_t>((address >> 10) & 0x3FF);
}
inline uint16_t addressLow(uint32_t address)
{
    return static_cast<uint16_t>(address & 0x3FF);
}

// Replaces the table in `slot` by a new zero-filled one; false without memory.
bool attachTable(uint16_t*& slot, uint32_t words);

// Writes the `words` words of `table` from page `first_page` on: each page is
// copied into a zero-filled 64-word buffer, swapped to most significant byte
// first and written with FIP_WRITE_PHY. Returns the first failing write's code.
QDX_ERROR_CODE writeTable(buskern_device_handle session, const uint16_t* table, uint32_t words,
                          uint32_t first_page);

} // namespace fipcode

#endif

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

// Replaces the table in `slot` by a new zero-filled one; false without memory.
bool attachTable(uint16_t*& slot, uint32_t words);

// Writes the `words` words of `table` from page `first_page` on: each page is
// copied into a zero-filled 64-word buffer, swapped to most significant byte
// first and written with FIP_WRITE_PHY. Returns the first failing write's code.
QDX_ERROR_CODE writeTable(buskern_device_handle session, const uint16_t* table, uint32_t words,
                          uint32_t first_page);

} // namespace fipcode

#endif

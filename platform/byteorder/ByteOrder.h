// Byte-order helpers of the network core. The FullFIP controller keeps 16-bit
// words most significant byte first while the host is little-endian; each
// helper works in place and applying it twice restores the original bytes.
#ifndef QUENDRIX_BYTEORDER_H
#define QUENDRIX_BYTEORDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Swaps the two bytes of each of `count` words.
void LsbMsbToMsbLsb(uint16_t count, uint16_t* words);

// Swaps the two bytes of one word.
void Swap16(uint16_t* word);

// Reverses the order of `count` bytes (a number of 2, 4 or 8 bytes, or any
// byte array); a count of 0 or less leaves the data alone.
void SwapBytes(void* data, int32_t count);

#ifdef __cplusplus
}
#endif

#endif

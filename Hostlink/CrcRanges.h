// CRC-16/CCITT-FALSE of any stretch of a byte buffer in constant time.
//
// The hunt after damage checks the CRC of every frame it might find, and
// frames found at neighbouring offsets overlap: computed one by one, bytes
// built for it could cost a whole 64 KiB frame per byte received. The CRC
// register is linear in its input, so keeping the register after every byte
// of the buffer (one table step a byte) lets the CRC of any stretch be read
// off two of them: CRC[a, b) = R(b) ^ Z^(b-a)(R(a) ^ 0xFFFF), where Z is the
// step over one zero byte, applied in at most 20 squarings.
#ifndef HOSTLINK_CRCRANGES_H
#define HOSTLINK_CRCRANGES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace Crc16 {

static const uint16_t PRESET = 0xFFFF;

// One register step of CRC-16/CCITT-FALSE (polynomial 0x1021, no reflection).
uint16_t step(uint16_t crc, uint8_t byte);
uint16_t of(const uint8_t* data, size_t length, uint16_t crc = PRESET);

} // namespace Crc16

class CrcRanges {
public:
    void clear();
    void push(uint8_t byte);
    // Forgets the registers of the first `count` bytes.
    void drop_front(size_t count);
    // The CRC (preset 0xFFFF) of buffer bytes [from, to), by index since the last drop.
    uint16_t crc(size_t from, size_t to) const;

private:
    // m_registers[i]: the register after the buffer's bytes before index i.
    std::vector<uint16_t> m_registers{Crc16::PRESET};
};

#endif

/*
 * Builds the CRC-16 step table and the zero-byte power tables once, at static initialisation, and
 * keeps one register per byte pushed so that the CRC of any stretch comes from two stored
 * registers and one lookup pair per set bit of its length.
 */
#include "CrcRanges.h"

namespace {

struct Tables {
    uint16_t bytes[256];
    // Z^(2^j) as two tables, for the register's low and high byte.
    uint16_t zeros_low[32][256];
    uint16_t zeros_high[32][256];

    Tables()
    {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = static_cast<uint16_t>(i << 8);
            for (int k = 0; k < 8; ++k)
                c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
            bytes[i] = c;
        }
        for (unsigned j = 0; j < 32; ++j) {
            for (unsigned i = 0; i < 256; ++i) {
                // Z is linear, so Z(r) is Z of r's low byte XOR Z of its high byte; row 0 is one
                // zero byte, and row j applies row j-1 twice, reading rows already built.
                zeros_low[j][i] = j == 0 ? zero_byte(static_cast<uint16_t>(i)) : apply(j - 1, apply(j - 1, static_cast<uint16_t>(i)));
                zeros_high[j][i] = j == 0 ? zero_byte(static_cast<uint16_t>(i << 8))
                                          : apply(j - 1, apply(j - 1, static_cast<uint16_t>(i << 8)));
            }
        }
    }

    uint16_t zero_byte(uint16_t r) const { return static_cast<uint16_t>((r << 8) ^ bytes[r >> 8]); }

    uint16_t apply(unsigned j, uint16_t r) const
    {
        return static_cast<uint16_t>(zeros_low[j][r & 0xFF] ^ zeros_high[j][r >> 8]);
    }

    // The register after `count` zero bytes.
    uint16_t zeros_after(uint16_t r, size_t count) const
    {
        // Each set bit j of count applies Z^(2^j): a count of 5 applies rows 0 and 2; a zero
        // register stays zero, so the loop may stop early.
        for (unsigned j = 0; count != 0 && r != 0; ++j, count >>= 1) {
            if (count & 1)
                r = apply(j, r);
        }
        return r;
    }
};

const Tables kTables;

const Tables& tables()
{
    return kTables;
}

} // namespace

uint16_t Crc16::step(uint16_t crc, uint8_t byte)
{
    return static_cast<uint16_t>((crc << 8) ^ tables().bytes[((crc >> 8) ^ byte) & 0xFF]);
}

uint16_t Crc16::of(const uint8_t* data, size_t length, uint16_t crc)
{
    const uint16_t* table = tables().bytes;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

void CrcRanges::clear()
{
    m_registers.assign(1, Crc16::PRESET);
}

void CrcRanges::push(uint8_t byte)
{
    const uint16_t crc = m_registers.back();
    m_registers.push_back(static_cast<uint16_t>((crc << 8) ^ kTables.bytes[((crc >> 8) ^ byte) & 0xFF]));
}

void CrcRanges::drop_front(size_t count)
{
    m_registers.erase(m_registers.begin(), m_registers.begin() + static_cast<std::ptrdiff_t>(count));
}

uint16_t CrcRanges::crc(size_t from, size_t to) const
{
    // With from equal to to, shifted is R(from)^0xFFFF and the result is the preset 0xFFFF, the
    // CRC of no bytes.
    const uint16_t shifted = tables().zeros_after(static_cast<uint16_t>(m_registers[from] ^ Crc16::PRESET), to - from);
    return static_cast<uint16_t>(m_registers[to] ^ shifted);
}

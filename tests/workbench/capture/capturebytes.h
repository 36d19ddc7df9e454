// Watcher blocks written byte by byte from their record layouts, for the
// capture analyzer's tests, fuzzer seeds and bench. The frame check sequence
// is computed bit by bit here, apart from the code under test.
#ifndef QUENDRIX_TESTS_CAPTUREBYTES_H
#define QUENDRIX_TESTS_CAPTUREBYTES_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <QByteArray>

namespace capturebytes {

typedef std::vector<uint8_t> Bytes;

// CRC-16 with generator 0x1021, register 0, complemented: the FIP FCS.
inline uint16_t fipFcs(const Bytes& body)
{
    uint16_t reg = 0;
    for (uint8_t b : body) {
        reg = uint16_t(reg ^ (b << 8));
        for (int i = 0; i < 8; ++i)
            reg = uint16_t((reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1);
    }
    return uint16_t(~reg);
}

inline void put(Bytes& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// A frame: its bytes followed by their FCS, high byte first.
inline Bytes frame(std::initializer_list<uint8_t> body)
{
    Bytes f(body);
    put(f, fipFcs(f), 2);
    return f;
}
inline Bytes idDat(uint16_t id, uint8_t ctrl = 0x03)
{
    return frame({ctrl, uint8_t(id >> 8), uint8_t(id)});
}
// A variable response: control, PDU 0x40, length, data.
inline Bytes rpDat(const Bytes& data, uint8_t ctrl = 0x02)
{
    Bytes f{ctrl, 0x40, uint8_t(data.size())};
    append(f, data);
    put(f, fipFcs(f), 2);
    return f;
}

struct Fields
{
    uint16_t status = 0;
    uint8_t type = 1;
    uint32_t aboveIfc = 0; // ticks
    uint16_t fc = 0;       // ticks
    uint16_t glc = 0;
    uint8_t jitter = 0;
};

// The 0xC0 TLV frame node of card event data.
inline Bytes tlvRecord(const Bytes& frameBytes, const Fields& f = Fields())
{
    Bytes v;
    v.push_back(0x20); v.push_back(2); put(v, f.status, 2);
    v.push_back(0x21); v.push_back(1); v.push_back(f.type);
    v.push_back(0x30); v.push_back(4); put(v, f.aboveIfc, 4);
    v.push_back(0x31); v.push_back(2); put(v, f.fc, 2);
    v.push_back(0x32); v.push_back(2); put(v, f.glc, 2);
    v.push_back(0x33); v.push_back(1); v.push_back(f.jitter);
    v.push_back(0x90); put(v, frameBytes.size(), 2); append(v, frameBytes);
    Bytes r{0xC0};
    put(r, v.size(), 2);
    append(r, v);
    return r;
}

// A card event record: CLA ID CP SW LEN DATA [CRC].
inline Bytes eventRecord(uint8_t cp, const Bytes& data, uint16_t sw = 0xA000, bool crc = false)
{
    Bytes r{uint8_t(crc ? 0x41 : 0x40), 0x01, cp};
    put(r, sw, 2);
    put(r, data.size(), 2);
    append(r, data);
    if (crc)
        put(r, 0xBEEF, 2); // carried, never checked
    return r;
}

struct PacketFields
{
    uint16_t status = 0;     // low bits: frame status
    uint8_t speedBits = 2;   // speed code + 1 (2 = 1 Mbit/s)
    uint8_t type = 1;
    uint64_t stampUs = 0;
    uint32_t fc = 0;         // tenths of a microsecond
    uint32_t silence = 0;    // tenths of a microsecond
    uint16_t glc = 0;
    uint8_t jitter = 0;      // half percents of a bit time
};

// The 0xC0 frame record of a watcher packet.
inline Bytes packetRecord(const Bytes& frameBytes, const PacketFields& f = PacketFields())
{
    Bytes r{0xC0};
    put(r, 30 + frameBytes.size(), 2);
    put(r, uint16_t(f.speedBits << 13 | f.type << 11 | (f.status & 0x07FF)), 2);
    put(r, 0, 8);
    put(r, f.stampUs, 8);
    put(r, f.fc, 3);
    put(r, f.silence, 3);
    put(r, f.glc, 2);
    r.push_back(f.jitter);
    append(r, frameBytes);
    return r;
}

inline Bytes packet(uint64_t counter, const std::vector<Bytes>& records, uint32_t count)
{
    Bytes p{'O', 'V', 0, 0};
    put(p, counter, 8);
    put(p, count, 4);
    for (const Bytes& r : records)
        append(p, r);
    return p;
}
inline Bytes packet(uint64_t counter, const std::vector<Bytes>& records)
{
    return packet(counter, records, uint32_t(records.size()));
}

inline QByteArray qbytes(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size()));
}

} // namespace capturebytes

#endif

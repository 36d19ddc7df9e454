// Fuzz target: the Mnemonic codec on any field over any bytes. Bytes 0 to 5
// give the field (type, byte order, start and stop bits, least significant
// byte first), the rest is the data, copied to a buffer of its exact size.
// The bit extraction is checked against a bit-by-bit reading, and a decoded
// integer written back as its text must give the same bits again.
#include <cstdint>
#include <cstdlib>

#include "mnemocodec.h"
#include "mnemoencoder.h"

namespace {

bool bitOf(const QByteArray& data, int k)
{
    return (quint8(data.at(k / 8)) >> (k % 8)) & 1;
}

// The bits start..stop (inclusive) as the codec documents them, or empty.
QByteArray expectedBits(const QByteArray& data, int start, int stop, bool* ok)
{
    *ok = stop < data.size() * 8 && stop + 1 >= start;
    if (!*ok)
        return QByteArray();
    QByteArray out((stop - start + 1 + 7) / 8, '\0');
    for (int i = 0; i <= stop - start; ++i)
        if (bitOf(data, start + i))
            out[i / 8] = char(quint8(out.at(i / 8)) | (1u << (i % 8)));
    return out;
}

// The bits of an integer type; 0 for the others.
int integerBits(MnemoType type)
{
    switch (type) {
    case MnemoType::Bool:
        return 1;
    case MnemoType::UInt8:
    case MnemoType::Int8:
        return 8;
    case MnemoType::UInt16:
    case MnemoType::Int16:
        return 16;
    case MnemoType::UInt32:
    case MnemoType::Int32:
        return 32;
    case MnemoType::UInt64:
    case MnemoType::Int64:
        return 64;
    default:
        return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 6)
        return 0;
    MnemoField field;
    field.type = MnemoType(bytes[0] % 14);
    field.bigEndian = bytes[1] & 1;
    field.startBit = quint16(bytes[2] | bytes[3] << 8);
    field.stopBit = quint16(bytes[4] | bytes[5] << 8);
    // A deep copy: the codec must not read past the data it is given.
    const QByteArray data(reinterpret_cast<const char*>(bytes + 6), int(size - 6));

    bool packed = false;
    bool expected = false;
    const QByteArray bits = MnemoCodec::packBits(data, field.startBit, field.stopBit, &packed);
    if (bits != expectedBits(data, field.startBit, field.stopBit, &expected) || packed != expected)
        std::abort();

    const MnemoValue value = MnemoCodec::decode(field, data);
    const QString text = MnemoCodec::text(value);
    MnemoCodec::variant(value);
    if (value.ok && !expected)
        std::abort(); // a value read from bits the data does not hold

    // An integer field exactly as wide as its type holds again what its own
    // text writes (a narrower field reads 0, a wider one reads the type's
    // bits of it).
    const int typeBits = integerBits(field.type);
    if (value.ok && typeBits > 0 && field.width() == typeBits) {
        QByteArray written = data;
        if (!MnemoEncoder::write(field, text, written))
            std::abort();
        if (written != data || MnemoCodec::text(MnemoCodec::decode(field, written)) != text)
            std::abort();
    }
    return 0;
}

// Fuzz target: the Mnemonic codec on any field over any bytes. Bytes 0 to 5
// give the field (type, byte order, start and stop bits, least significant
// byte first), the rest is the data, copied to a buffer of its exact size.
// The bit extraction is checked against a bit-by-bit reading, and a decoded
// value written back as its text must read back as that text: an integer
// gives the same bits again; a floating value (its text has 6 significant
// digits) the same text, or is refused when it is not finite; a text or
// hexadecimal field the same text.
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

bool isFloating(MnemoType type)
{
    return type == MnemoType::Float || type == MnemoType::Double;
}

// The width a floating type reads whole.
int floatingBits(MnemoType type)
{
    return type == MnemoType::Float ? 32 : 64;
}

// Writes the value's own text back into a copy of the data: refused only
// for what the type cannot hold (a floating value that is not finite, a
// text whose UTF-8 bytes are not the field's), otherwise it reads back as
// the same text, and the bits outside the field stay.
void checkTextRoundTrip(const MnemoField& field, const QByteArray& data, const MnemoValue& value, const QString& text)
{
    QByteArray written = data;
    const bool accepted = MnemoEncoder::write(field, text, written);
    if (!accepted) {
        if (written != data)
            std::abort();
        bool mustAccept = false;
        if (isFloating(field.type))
            mustAccept = !text.contains(QLatin1String("nan")) && !text.contains(QLatin1String("inf"));
        else if (field.type == MnemoType::Ascii)
            mustAccept = value.bytes.startsWith(text.toUtf8());
        else
            mustAccept = !text.isEmpty(); // Hexa
        if (mustAccept)
            std::abort();
        return;
    }
    if (MnemoCodec::text(MnemoCodec::decode(field, written)) != text)
        std::abort();
    for (int k = 0; k < data.size() * 8; ++k)
        if ((k < field.startBit || k > field.stopBit) && bitOf(written, k) != bitOf(data, k))
            std::abort();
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
    const bool floatingWhole = isFloating(field.type) && field.width() == floatingBits(field.type);
    // A text field holds whole characters: whole bytes.
    const bool textual = (field.type == MnemoType::Ascii && field.width() % 8 == 0) || field.type == MnemoType::Hexa;
    if (value.ok && field.startBit <= field.stopBit && (floatingWhole || textual))
        checkTextRoundTrip(field, data, value, text);
    return 0;
}

/*
 * Turns an edited text into the bytes of a mnemonic's type and lays them bit by bit into a field
 * of a byte string. valueBytes parses the text with one helper per type; each helper gives its
 * bytes least significant first and clears its ok flag on any refusal. integerRange supplies the
 * bounds the integer helpers check. write first checks that the field lies within the data, sizes
 * it in bytes, encodes, reverses for big-endian fields and only then changes `data`, so a refused
 * text leaves it untouched.
 */
#include "mnemoencoder.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QByteArray littleEndian(quint64 value, int size)
{
    // Byte i holds bits 8i to 8i+7: 0x1234 with size 2 gives 34 12, and bits above `size` bytes
    // are dropped.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(quint8(value >> (8 * i)));
    return bytes;
}

QByteArray unsignedBytes(const QString& text, quint64 max, int size, bool* ok)
{
    // Only base-10 digits are accepted after trimming, so "0x10" is refused.
    const quint64 value = text.trimmed().toULongLong(ok, 10);
    if (!*ok || value > max) {
        *ok = false;
        return QByteArray();
    }
    return littleEndian(value, size);
}

QByteArray signedBytes(const QString& text, qint64 min, qint64 max, int size, bool* ok)
{
    const qint64 value = text.trimmed().toLongLong(ok, 10);
    if (!*ok || value < min || value > max) {
        *ok = false;
        return QByteArray();
    }
    return littleEndian(quint64(value), size);
}

QByteArray integerBytes(const QString& text, qint64 min, quint64 max, int size, bool* ok)
{
    // The sign of the minimum picks the parser, so UInt64's maximum is never cast to a negative
    // qint64 bound.
    return min < 0 ? signedBytes(text, min, qint64(max), size, ok) : unsignedBytes(text, max, size, ok);
}

QByteArray floatBytes(const QString& text, bool* ok)
{
    const double value = text.trimmed().toDouble(ok);
    // A finite double beyond FLT_MAX is refused instead of becoming an infinite float; smaller
    // values are rounded to the nearest float.
    if (!*ok || !std::isfinite(value) || std::fabs(value) > double(FLT_MAX)) {
        *ok = false;
        return QByteArray();
    }
    const float narrow = float(value);
    quint32 bits;
    // memcpy takes the float's IEEE bit pattern as an integer without reading the float through an
    // integer pointer.
    std::memcpy(&bits, &narrow, sizeof bits);
    return littleEndian(bits, 4);
}

QByteArray doubleBytes(const QString& text, bool* ok)
{
    const double value = text.trimmed().toDouble(ok);
    // NaN and infinities are refused; any other double is stored with every bit.
    if (!*ok || !std::isfinite(value)) {
        *ok = false;
        return QByteArray();
    }
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return littleEndian(bits, 8);
}

QByteArray asciiBytes(const QString& text, int fieldBytes, bool* ok)
{
    // The length counts UTF-8 bytes, not characters ("é" takes 2); shorter texts get trailing
    // zeros up to fieldBytes.
    QByteArray bytes = text.toUtf8();
    *ok = bytes.size() <= fieldBytes;
    if (!*ok)
        return QByteArray();
    bytes.append(QByteArray(fieldBytes - bytes.size(), '\0'));
    return bytes;
}

QByteArray hexaBytes(const QString& text, int fieldBytes, bool* ok)
{
    QString digits = text.trimmed();
    // Every "0x" or "0X" is removed, wherever it occurs in the text.
    digits.remove(QStringLiteral("0x"), Qt::CaseInsensitive);
    *ok = !digits.isEmpty();
    // Each character must be an ASCII hexadecimal digit; one failure keeps ok false for the rest
    // of the loop.
    for (const QChar c : digits)
        *ok = *ok && c.unicode() < 0x80 && std::isxdigit(c.toLatin1());
    // An odd count gets a leading zero: "ABC" becomes "0ABC", bytes 0A BC.
    if (digits.size() % 2 != 0)
        digits.prepend(QLatin1Char('0'));
    QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
    *ok = *ok && bytes.size() <= fieldBytes;
    if (!*ok)
        return QByteArray();
    // Last pair first, so 0A BC becomes BC 0A, the least-significant-first order the numbers use
    // too.
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

} // namespace

bool MnemoEncoder::integerRange(MnemoType type, qint64* minimum, quint64* maximum)
{
    const auto range = [&](qint64 low, quint64 high) {
        *minimum = low;
        *maximum = high;
        return true;
    };
    switch (type) {
    case MnemoType::UInt8: return range(0, std::numeric_limits<quint8>::max());
    case MnemoType::UInt16: return range(0, std::numeric_limits<quint16>::max());
    case MnemoType::UInt32: return range(0, std::numeric_limits<quint32>::max());
    case MnemoType::UInt64: return range(0, std::numeric_limits<quint64>::max());
    case MnemoType::Int8: return range(std::numeric_limits<qint8>::min(), std::numeric_limits<qint8>::max());
    case MnemoType::Int16: return range(std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    case MnemoType::Int32: return range(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    case MnemoType::Int64: return range(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    default: return false;
    }
}

QByteArray MnemoEncoder::valueBytes(MnemoType type, const QString& text, int fieldBytes, bool* ok)
{
    bool parsed = false;
    QByteArray bytes;
    qint64 minimum = 0;
    quint64 maximum = 0;
    // Looked up for every type; for non-integer types it returns false and the zeros above stay,
    // unused.
    integerRange(type, &minimum, &maximum);
    switch (type) {
    // Bool accepts only the values 0 and 1, as one unsigned byte.
    case MnemoType::Bool: bytes = unsignedBytes(text, 1, 1, &parsed); break;
    case MnemoType::UInt8: case MnemoType::Int8: bytes = integerBytes(text, minimum, maximum, 1, &parsed); break;
    case MnemoType::UInt16: case MnemoType::Int16: bytes = integerBytes(text, minimum, maximum, 2, &parsed); break;
    case MnemoType::UInt32: case MnemoType::Int32: bytes = integerBytes(text, minimum, maximum, 4, &parsed); break;
    case MnemoType::UInt64: case MnemoType::Int64: bytes = integerBytes(text, minimum, maximum, 8, &parsed); break;
    case MnemoType::Float: bytes = floatBytes(text, &parsed); break;
    case MnemoType::Double: bytes = doubleBytes(text, &parsed); break;
    case MnemoType::Ascii: bytes = asciiBytes(text, fieldBytes, &parsed); break;
    case MnemoType::Hexa: bytes = hexaBytes(text, fieldBytes, &parsed); break;
    case MnemoType::Unknown: break;
    }
    if (ok)
        *ok = parsed;
    return bytes;
}

bool MnemoEncoder::write(const MnemoField& field, const QString& text, QByteArray& data)
{
    const int bitCount = data.size() * 8;
    // A reversed field, or one reaching past the data, is refused before the text is parsed.
    if (field.startBit > field.stopBit || field.stopBit >= bitCount)
        return false;
    const int width = field.stopBit - field.startBit + 1;
    bool ok = false;
    // A text fills whole bytes of the field; hexadecimal digits may also
    // fill the part of a byte that ends it.
    const int fieldBytes = field.type == MnemoType::Hexa ? (width + 7) / 8 : width / 8;
    QByteArray value = valueBytes(field.type, text, fieldBytes, &ok);
    if (!ok)
        return false;
    // Big-endian fields take the bytes reversed: an Int16 of 0x1234 becomes 12 34 before the bits
    // are laid out.
    if (field.bigEndian)
        std::reverse(value.begin(), value.end());
    // Bit n of the field is bit n%8 of value byte n/8 and goes to absolute bit startBit+n; with
    // startBit 4 and value 0xAB in 8 bits, B fills the top of byte 0 and A the bottom of byte 1.
    for (int n = 0; n < width; ++n) {
        const int k = n / 8;
        // Field bits beyond the value's bytes, such as bits 8 to 15 of a 16-bit field holding a
        // one-byte Bool, are written as 0.
        const bool bit = k < value.size() && ((quint8(value.at(k)) >> (n % 8)) & 1u);
        const int position = field.startBit + n;
        const quint8 mask = quint8(1u << (position % 8));
        const quint8 byte = quint8(data.at(position / 8));
        data[position / 8] = char(bit ? byte | mask : byte & ~mask);
    }
    return true;
}

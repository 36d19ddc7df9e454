/*
 * Cuts mnemonic values out of raw bytes and turns them into text or QVariants. decode chooses by
 * type: Bool reads one bit, the one-byte integers read eight bits in place, and the wider numbers,
 * Ascii and Hexa go through packBits, which gathers the field's bits into whole bytes from bit 0.
 * Numbers are then assembled with the field's endianness and text bytes are put in reading order.
 * text and variant read only the MnemoValue and ignore ok, so a field that failed still converts,
 * to 0 or to no bytes.
 */
#include "mnemocodec.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace {

int bitCount(const QByteArray& data)
{
    return data.size() * 8;
}

bool bitAt(const QByteArray& data, int position)
{
    // Bit `position` of the bit string: position 11 is bit 3 of byte 1. The caller must keep
    // position below bitCount.
    return (quint8(data.at(position / 8)) >> (position % 8)) & 1u;
}

// Bytes of the numbers read from packed bytes; 0 for the types that are
// not read that way.
int numberSize(MnemoType type)
{
    switch (type) {
    case MnemoType::UInt16:
    case MnemoType::Int16:
        return 2;
    case MnemoType::UInt32:
    case MnemoType::Int32:
    case MnemoType::Float:
        return 4;
    case MnemoType::UInt64:
    case MnemoType::Int64:
    case MnemoType::Double:
        return 8;
    default:
        return 0;
    }
}

quint64 readNumber(const QByteArray& packed, int size, bool bigEndian)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i) {
        // With size 2 and bytes 0x12 0x34, big-endian gives the first byte shift 8 and yields
        // 0x1234; little-endian yields 0x3412.
        const int shift = 8 * (bigEndian ? size - 1 - i : i);
        value |= quint64(quint8(packed.at(i))) << shift;
    }
    return value;
}

// The one-byte types read their eight bits in place, without packing. A
// start above the stop cannot hold them, even when the 16-bit width wraps
// round to 8.
MnemoValue decodeByte(const MnemoField& field, const QByteArray& data)
{
    MnemoValue value;
    value.type = field.type;
    // With a width of 8 and start not above stop, stop is start + 7, so checking stop against the
    // data size covers all eight bits.
    value.ok = field.width() == 8 && field.startBit <= field.stopBit && field.stopBit < bitCount(data);
    if (!value.ok)
        return value;
    // Bit k of the value is data bit start + k, so a byte field need not start on a byte boundary.
    for (int k = 0; k < 8; ++k)
        value.bits |= quint64(bitAt(data, field.startBit + k)) << k;
    return value;
}

MnemoValue decodeBool(const MnemoField& field, const QByteArray& data)
{
    MnemoValue value;
    value.type = field.type;
    // A width of 1 means stop equals start, so only the start is checked against the data size.
    value.ok = field.width() == 1 && field.startBit < bitCount(data);
    if (value.ok)
        value.bits = bitAt(data, field.startBit);
    return value;
}

MnemoValue decodePacked(const MnemoField& field, const QByteArray& data)
{
    MnemoValue value;
    value.type = field.type;
    // A failed pack leaves ok false and packed empty, so numbers keep bits 0 and text gets no
    // bytes.
    QByteArray packed = MnemoCodec::packBits(data, field.startBit, field.stopBit, &value.ok);
    if (field.type == MnemoType::Ascii || field.type == MnemoType::Hexa) {
        // Text reads in byte order; hexadecimal shows the most significant
        // byte first, so it is the little-endian field that is turned round.
        const bool reverse = (field.type == MnemoType::Ascii) == field.bigEndian;
        if (reverse)
            std::reverse(packed.begin(), packed.end());
        value.bytes = packed;
        return value;
    }
    const int size = numberSize(field.type);
    // A field narrower than its type, say 12 bits for UInt32, packs into 2 bytes, fewer than the 4
    // needed, so bits stays 0; a wider field reads only its first `size` bytes.
    if (packed.size() >= size)
        value.bits = readNumber(packed, size, field.bigEndian);
    return value;
}

template <typename Float, typename Bits>
Float floatFromBits(quint64 bits)
{
    // The pattern is narrowed to the floating type's width first, so memcpy copies exactly that
    // many bytes.
    const Bits narrow = Bits(bits);
    Float number;
    std::memcpy(&number, &narrow, sizeof number);
    return number;
}

template <typename Float, typename Bits>
Bits bitsOfFloat(Float number)
{
    Bits bits;
    std::memcpy(&bits, &number, sizeof bits);
    return bits;
}

}  // namespace

MnemoType MnemoCodec::typeFromName(const QString& name)
{
    // Built once, on the first call; the lookup is exact, so "uint8" gives Unknown.
    static const QHash<QString, MnemoType> types{
        {QStringLiteral("Bool"), MnemoType::Bool},     {QStringLiteral("UInt8"), MnemoType::UInt8},
        {QStringLiteral("UInt16"), MnemoType::UInt16}, {QStringLiteral("UInt32"), MnemoType::UInt32},
        {QStringLiteral("UInt64"), MnemoType::UInt64}, {QStringLiteral("Int8"), MnemoType::Int8},
        {QStringLiteral("Int16"), MnemoType::Int16},   {QStringLiteral("Int32"), MnemoType::Int32},
        {QStringLiteral("Int64"), MnemoType::Int64},   {QStringLiteral("Float"), MnemoType::Float},
        {QStringLiteral("Double"), MnemoType::Double}, {QStringLiteral("Ascii"), MnemoType::Ascii},
        {QStringLiteral("Hexa"), MnemoType::Hexa}};
    return types.value(name, MnemoType::Unknown);
}

bool MnemoCodec::isBigEndian(const QString& endianness)
{
    return endianness == QLatin1String("Big-Endian");
}

MnemoValue MnemoCodec::decode(const MnemoField& field, const QByteArray& data)
{
    switch (field.type) {
    case MnemoType::Unknown:
        // A default MnemoValue: type Unknown, ok false.
        return MnemoValue();
    case MnemoType::Bool:
        return decodeBool(field, data);
    case MnemoType::UInt8:
    case MnemoType::Int8:
        return decodeByte(field, data);
    default:
        return decodePacked(field, data);
    }
}

QString MnemoCodec::text(const MnemoValue& value)
{
    switch (value.type) {
    case MnemoType::Unknown:
        return QString();
    case MnemoType::Bool:
    case MnemoType::UInt8:
    case MnemoType::UInt16:
    case MnemoType::UInt32:
    case MnemoType::UInt64:
        return QString::number(value.bits);
    case MnemoType::Int8:
        // The signed types cast the zero-extended pattern back to their width, so bits 0xFF prints
        // -1 as Int8.
        return QString::number(qint8(value.bits));
    case MnemoType::Int16:
        return QString::number(qint16(value.bits));
    case MnemoType::Int32:
        return QString::number(qint32(value.bits));
    case MnemoType::Int64:
        return QString::number(qint64(value.bits));
    case MnemoType::Float:
        return QString::number(double(floatFromBits<float, quint32>(value.bits)), 'g', 6);
    case MnemoType::Double:
        return QString::number(floatFromBits<double, quint64>(value.bits), 'g', 6);
    case MnemoType::Ascii: {
        // The text stops at the first zero byte; without one, every byte is decoded as UTF-8.
        const int end = value.bytes.indexOf('\0');
        return QString::fromUtf8(value.bytes.constData(), end < 0 ? value.bytes.size() : end);
    }
    case MnemoType::Hexa:
        // Empty bytes give empty text rather than a bare "0x".
        if (value.bytes.isEmpty())
            return QString();
        return QStringLiteral("0x") + QString::fromLatin1(value.bytes.toHex());
    }
    return QString();
}

QVariant MnemoCodec::variant(const MnemoValue& value)
{
    switch (value.type) {
    case MnemoType::Unknown:
        return QVariant();
    case MnemoType::Bool:
        return QVariant(value.bits != 0);
    case MnemoType::UInt8:
    case MnemoType::UInt16:
        // UInt8 and UInt16 fit in int, while UInt32 is given as uint.
        return QVariant(int(value.bits));
    case MnemoType::Int8:
        return QVariant(int(qint8(value.bits)));
    case MnemoType::Int16:
        return QVariant(int(qint16(value.bits)));
    case MnemoType::Int32:
        return QVariant(int(qint32(value.bits)));
    case MnemoType::UInt32:
        return QVariant(uint(value.bits));
    case MnemoType::UInt64:
        return QVariant(qulonglong(value.bits));
    case MnemoType::Int64:
        return QVariant(qlonglong(value.bits));
    case MnemoType::Float:
        return QVariant(floatFromBits<float, quint32>(value.bits));
    case MnemoType::Double:
        return QVariant(floatFromBits<double, quint64>(value.bits));
    case MnemoType::Ascii:
        return QVariant(value.bytes);
    case MnemoType::Hexa:
        return QVariant(value.bytes.toHex());
    }
    return QVariant();
}

QByteArray MnemoCodec::packBits(const QByteArray& data, quint16 startBit, quint16 stopBit, bool* ok)
{
    if (ok)
        *ok = false;
    // The test runs in int after promotion, so start 5 with stop 4 passes as a zero-width field
    // and returns no bytes with ok true, while start 5 with stop 3 fails; even a zero-width field
    // needs its stop inside the data.
    if (stopBit >= bitCount(data) || stopBit + 1 < startBit)
        return QByteArray();
    if (ok)
        *ok = true;
    const int width = stopBit + 1 - startBit;
    // Example: start 3, stop 12 gives width 10, two packed bytes, first 0, shift 3, last 1; byte 0
    // is data byte 0 shifted right 3 with data byte 1's low 5 bits above it, byte 1 is data byte 1
    // shifted right 3, and the mask then keeps its low 2 bits.
    QByteArray packed((width + 7) / 8, '\0');
    const int first = startBit / 8;
    const int shift = startBit % 8;
    const int last = stopBit / 8;
    // Each packed byte takes the high bits of one data byte and the low bits
    // of the next; the bits above the stop are masked off at the end.
    for (int i = 0; i < packed.size(); ++i) {
        unsigned byte = quint8(data.at(first + i)) >> shift;
        // The next data byte is read only while it still holds bits of the field, so the read
        // never passes the byte of stopBit.
        if (shift != 0 && first + i + 1 <= last)
            byte |= unsigned(quint8(data.at(first + i + 1))) << (8 - shift);
        packed[i] = char(byte);
    }
    if (width % 8 != 0)
        packed[packed.size() - 1] = char(quint8(packed.at(packed.size() - 1)) & ((1u << (width % 8)) - 1));
    return packed;
}

bool MnemoCodec::sameValue(const QVariant& a, const QVariant& b)
{
    const auto isFloating = [](const QVariant& v) {
        return v.userType() == QMetaType::Float || v.userType() == QMetaType::Double;
    };
    // A floating value against a non-floating one, or two non-floating values, fall back to
    // QVariant equality.
    if (!isFloating(a) || !isFloating(b))
        return a == b;
    if (a.userType() == QMetaType::Float && b.userType() == QMetaType::Float)
        return bitsOfFloat<float, quint32>(a.toFloat()) == bitsOfFloat<float, quint32>(b.toFloat());
    // A float against a double compares as doubles; widening a float is exact, so a float equals
    // the double it widens to.
    return bitsOfFloat<double, quint64>(a.toDouble()) == bitsOfFloat<double, quint64>(b.toDouble());
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The data types a mnemonic can have, by their design names.
enum class MnemoType : quint8 {
    Unknown,
    Bool,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Int8,
    Int16,
    Int32,
    Int64,
    Float,
    Double,
    Ascii,
    Hexa
};

// Where a mnemonic sits in its variable's or message's bytes and how it reads.
// The bytes form one bit string in which bit k is bit (k mod 8), counted from
// the least significant, of byte (k div 8); startBit and stopBit are inclusive
// positions in that string.
struct MnemoField
{
    MnemoType type = MnemoType::Unknown;
    bool bigEndian = false;
    quint16 startBit = 0;
    quint16 stopBit = 0;

    // Kept to 16 bits like the bit positions: a stop below the start wraps.
    quint16 width() const { return quint16(stopBit - startBit + 1); }
};

// One mnemonic value cut out of a byte string. `ok` tells whether the
// mnemonic's bits were all there (and, for the one-byte and one-bit types,
// whether its width fits the type); without them a number reads 0 and the
// byte types read no bytes.
struct MnemoValue
{
    MnemoType type = MnemoType::Unknown;
    bool ok = false;
    quint64 bits = 0;  // Numbers and Bool: the value's bit pattern, zero-extended.
    QByteArray bytes;  // Ascii and Hexa: the field's bytes in reading order.
};

// Decodes mnemonic fields. Stateless; the capture decoder runs it for every
// mnemonic of every received variable, so it reads the bits straight from the
// bytes instead of building a bit string.
class MnemoCodec
{
public:
    // The type of an exact, case-sensitive design type name; Unknown otherwise.
    static MnemoType typeFromName(const QString& name);
    // "Big-Endian" exactly; every other text reads as little-endian.
    static bool isBigEndian(const QString& endianness);

    static MnemoValue decode(const MnemoField& field, const QByteArray& data);
    // Decimal for integers, "0" or "1" for Bool, 6 significant digits for
    // floating values, the text up to the first zero byte for Ascii and "0x"
    // with lower-case digits for Hexa; empty for an unknown type.
    static QString text(const MnemoValue& value);
    // The typed value (bool, int, uint, qulonglong, qlonglong, float,
    // double, or the bytes); invalid for an unknown type.
    static QVariant variant(const MnemoValue& value);

    // Bits startBit..stopBit of `data` packed least significant bit first
    // into (width + 7) div 8 bytes, bit startBit becoming bit 0 of the first.
    // Empty, and *ok false, when the stop bit lies outside the data or more
    // than one below the start (a stop one below the start is the empty range
    // of a zero-size field). ok may be null.
    static QByteArray packBits(const QByteArray& data, quint16 startBit, quint16 stopBit, bool* ok);

    // Equality that misses no edit: two floating values compare by bit
    // pattern (so -0 differs from 0 and a NaN equals itself); anything else
    // compares as QVariant does.
    static bool sameValue(const QVariant& a, const QVariant& b);
};

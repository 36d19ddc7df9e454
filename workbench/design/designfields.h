#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// The field a Mnemonic names in a variable's or message's data: a type placed
// at a start bit, with a byte size for "Ascii" and "Hexa". A station file
// names bits with 16-bit numbers, so every field lies within bits 0 to 65535;
// on an Output Variable it also ends within the variable's length. The editor
// (a Mnemonic's type, start bit and size, a variable's length and direction,
// a Mnemonic drop) and the check of a loaded project file hold fields to
// these same rules. The arithmetic runs in 64 bits, so that no large start
// bit or size wraps round into range.
namespace DesignFields {

// The bit positions a station file can name.
constexpr quint64 BitPositions = 65536;

struct Field {
    QString type;
    quint64 start = 0;
    quint64 byteSize = 0;
};

// A cell read as an unsigned number; 0 when it is not one (a negative number
// included, as its text would not read either).
quint64 numberOf(const QVariant& cell);

// The field of the type, start bit and byte size cells.
Field fieldOf(const QVariant& type, const QVariant& start, const QVariant& byteSize);

// The bits of the field: the byte size times 8 for "Ascii" and "Hexa",
// otherwise the type's size in typeSizes, 1 for a type it does not name.
quint64 bitsOf(const Field& field, const QMap<QString, quint16>& typeSizes);

// The first bit after the field.
quint64 endOf(const Field& field, const QMap<QString, quint16>& typeSizes);

// The stop bit the editor gives the field: its last bit, and for a field of
// no bits at bit 0 the 16-bit form 65535.
quint64 stopBit(const Field& field, const QMap<QString, quint16>& typeSizes);

// Whether the field starts and ends within bits 0 to 65535.
bool withinPositions(const Field& field, const QMap<QString, quint16>& typeSizes);

// Whether the field ends within an Output Variable of lengthBytes bytes.
bool fitsLength(const Field& field, quint64 lengthBytes, const QMap<QString, quint16>& typeSizes);

// The bytes a variable needs to hold data ending before bit `end`.
quint64 bytesHolding(quint64 end);

}  // namespace DesignFields

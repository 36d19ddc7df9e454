#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// The ranges of the design cells that name something on the bus or in the
// station files: segment numbers, station addresses, priority levels, scan
// table numbers, identifiers, data lengths, and every other number a station
// file carries in a narrower field (network maxima, slot code, silence and
// turnaround parameters, slot multiples, emission channels, bit positions). The editor's rules, the check
// of a loaded project file and the station-file export hold cells to the same
// ranges, so that no value a station file cannot carry reaches the export
// and the export never has to cut one down to its field.
namespace DesignLimits {

// The data lengths the network core accepts for a variable's kind of
// refreshment: without refreshment 0 to 126, with plain refreshment 0 to
// 125, with dynamic refreshment an even length from 6 to 120.
bool lengthAllowed(uint length, bool refreshment, bool dynamic);

// An identifier text, read decimal first and then hexadecimal (a leading
// "0x" allowed), that lies within 16 bits.
bool identifierAllowed(const QString& text);

// How far a data length is checked: against the editor's rule for the
// variable's refreshment (its columns 35 and 36), or only against the byte
// the station file gives it (the network core then names a length it
// refuses for the refreshment).
struct Length {
    bool refreshment = false;
    bool dynamic = false;
    bool fieldOnly = false;
};

// Why the value of a cell of an item of the class is out of its range, or
// an empty text when it is within. Only the cells named above are checked;
// an empty value is not (the item has none).
QString refusal(int itemClass, int column, const QVariant& value, const Length& length);

// Whether a Mnemonic's field (its type, start bit and byte size, the byte
// size counting for "Ascii" and "Hexa" only) ends within an Output Variable
// of lengthBytes bytes; typeSizes gives the bits of the other types, 1 for a
// type it does not name. The arithmetic runs in 64 bits, so that no large
// start bit or size wraps round into range.
bool bitRangeFits(const QString& type, quint64 startBit, quint64 byteSize, quint64 lengthBytes,
                  const QMap<QString, quint16>& typeSizes);

// The item and the cell a refusal is about, as messages name them:
// <class> "<name>", <column header>.
QString cellName(int itemClass, const QString& itemName, int column);

}  // namespace DesignLimits

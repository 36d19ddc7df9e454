#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The limits a design is held to wherever a design comes in or goes out:
// the editor's rules refuse a value outside them when it is typed, the check
// of a loaded project file refuses the file, and the station-file export
// refuses to write. One table serves all three, so that what the editor
// accepts a project file takes back and the export writes.
//
// The table covers the cells that name something on the bus or in the
// station files: segment numbers, station addresses, priority levels, scan
// table numbers, identifiers, data lengths, and every other number a station
// file carries in a narrower field (network maxima, slot code, silence and
// turnaround parameters, slot multiples, emission channels, bit positions),
// so that no value a station file cannot carry reaches the export and the
// export never has to cut one down to its field. The numbers that name one
// item, and the instructions a bus arbiter knows, are listed here too; the
// fields of Mnemonics are in designfields.h.
namespace DesignLimits {

// The largest identifier: identifiers are 16 bits.
constexpr quint32 LargestIdentifier = 0xFFFFu;

// Identifier 0x0000 is the bus controller's own, the first entry of its
// frame table: a station that declared it would never be served on it, and
// the network core refuses its file. The editor never hands it out and
// refuses it when typed; the station-file export refuses a station whose
// variable holds it. A project file that holds it still opens, so that the
// user can give the variable another identifier.
constexpr quint16 ControllerIdentifier = 0x0000;
// Whether an identifier text reads as the controller's own.
bool isControllerIdentifier(const QString& identifier);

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

// A cell of an item class held to a range.
struct LimitedCell {
    int itemClass;
    int column;
};
// Every cell of the table.
QList<LimitedCell> limitedCells();

// Whether a cell of the table must hold a value: the numbers that name an
// item in the station files (station addresses, priority levels, scan table
// numbers, Output Variable identifiers) and a Mnemonic's start and stop bits.
// The editor never leaves them empty; a station file would carry an empty one
// as 0.
bool required(int itemClass, int column);

// Why the value of a cell of an item of the class is out of its range, or
// an empty text when it is within. Only the cells of the table are checked.
// A cleared cell (an invalid value) is never refused; an empty text is
// refused only in a required cell.
QString refusal(int itemClass, int column, const QVariant& value, const Length& length);

// A number that names one item: of the whole design, or of the children of
// one parent (scan tables of one arbiter). Identifiers are read as the
// design reads them (decimal first), the other numbers as decimal.
struct UniqueNumber {
    int itemClass;
    int column;
    bool withinParent;
    bool identifier;
};
QList<UniqueNumber> uniqueNumbers();
// The number a cell holds, as the uniqueness compares it; false when the
// text is no number.
bool uniqueKey(const UniqueNumber& unique, const QString& text, uint* key);

// The nine instructions of the bus arbiter's program.
bool instructionKnown(const QString& type);

// The thirteen data types of a Mnemonic, the type names the network core's
// tags know.
bool mnemonicTypeKnown(const QString& type);

// The item and the cell a refusal is about, as messages name them:
// <class> "<name>", <column header>.
QString cellName(int itemClass, const QString& itemName, int column);

}  // namespace DesignLimits

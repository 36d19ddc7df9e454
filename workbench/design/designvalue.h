#pragma once

#include <QString>
#include <QVariant>

// Readers of design cells. Cells loaded from a project file hold text while
// cells written by the editors hold numbers or booleans, so every reader
// converts where it reads and never relies on the stored type.
namespace DesignValue {

// An identifier text is read as decimal first and, only when that fails, as
// hexadecimal (a leading "0x" allowed): "12" is twelve, never eighteen, and
// "1f" is 31. The value is kept to its low 16 bits. Empty text, or text that
// reads in neither base, is no identifier: *ok is false and the result 0.
quint16 readIdentifier(const QString& text, bool* ok);

// A number kept as text (a time, a period, a silence): decimal first and,
// only when that fails, hexadecimal (a leading "0x" allowed), to its low 16
// bits; *ok false for empty text or text that reads in neither base.
quint16 readNumberText(const QString& text, bool* ok);

// A cell read as an unsigned number (a stored number, or text of decimal
// digits); *ok tells whether it converted.
uint readNumber(const QVariant& cell, bool* ok);

// The item class held in column 2: a cell that does not convert reads as 0.
inline quint8 readClass(const QVariant& cell) { return static_cast<quint8>(cell.toUInt()); }

// "0x" and four lower-case hexadecimal digits, the stored form of identifiers.
QString identifierText(quint16 identifier);

}  // namespace DesignValue

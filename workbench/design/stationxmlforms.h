#pragma once

#include <QString>

// The written forms of values in a station configuration file. The network
// core reads every number there as a C literal (decimal, "0x" hexadecimal,
// and octal after a leading 0), while the design keeps some numbers as text
// read decimal first and hexadecimal second ("0012" is twelve, "1f" is 31).
// Such texts are therefore written again in hexadecimal with "0x", so that
// both sides read the same value.
namespace StationXmlForms {

// "0x" and two lower-case hexadecimal digits of the low 8 bits.
QString hex2(uint value);
// "0x" and four lower-case hexadecimal digits of the low 16 bits.
QString hex4(uint value);

// A number the design keeps as text, in hex2 (bits 8) or hex4 (bits 16)
// form; empty when the text holds no number, which the reader takes as 0.
QString numberText(const QString& text, int bits);
// An identifier the design keeps as text (decimal first, then hexadecimal),
// in hex4 form; empty when the text holds no identifier.
QString identifierText(const QString& text);

// The text's Latin-1 bytes read back as UTF-8: ASCII passes unchanged, a
// character outside Latin-1 becomes "?" and a lone byte above 0x7F the
// replacement character. Tag texts go through it before they are compared
// or written.
QString reducedToAscii(const QString& text);

}  // namespace StationXmlForms

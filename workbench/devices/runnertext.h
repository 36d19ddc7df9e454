#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Texts of the live cells that a station runner reads and writes.
namespace RunnerText {

// A data cell's tokens: the text split at single blanks, empty parts dropped.
QStringList dataTokens(const QString& text);
// A token read as hexadecimal and cut to 8 bits; 0 when it does not read.
quint8 tokenByte(const QString& token);
// Each byte as two upper-case hexadecimal digits followed by one blank.
QString dataText(const unsigned char* bytes, int count);
// A report code cell read as hexadecimal ("0x" allowed).
quint32 readCode(const QString& text, bool* ok);
// "0x" and eight lower-case hexadecimal digits.
QString codeText(quint32 code);
// A number in lower-case hexadecimal without leading zeros.
QString hex(quint32 value);

}  // namespace RunnerText

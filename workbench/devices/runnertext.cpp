/*
 * Converts runner cell texts to and from bytes and codes, all in hexadecimal: data cells split
 * into byte tokens, and bytes or codes are written back as text.
 */
#include "runnertext.h"

namespace RunnerText {

QStringList dataTokens(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

quint8 tokenByte(const QString& token)
{
    bool ok = false;
    const uint value = token.toUInt(&ok, 16);
    // "1FF" reads as 511 and keeps only its low byte, 0xFF; an unreadable token gives 0.
    return ok ? static_cast<quint8>(value & 0xFFu) : 0;
}

QString dataText(const unsigned char* bytes, int count)
{
    QString text;
    text.reserve(count * 3);
    for (int i = 0; i < count; ++i)
        text += QString::asprintf("%2.2x ", bytes[i]).toUpper();
    return text;
}

quint32 readCode(const QString& text, bool* ok)
{
    return text.toUInt(ok, 16);
}

QString codeText(quint32 code)
{
    return QString::asprintf("0x%8.8x", code);
}

QString hex(quint32 value)
{
    return QString::number(value, 16);
}

}  // namespace RunnerText

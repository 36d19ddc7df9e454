#include "stationxmlforms.h"

#include "designvalue.h"

namespace StationXmlForms {

QString hex2(uint value)
{
    return QString::asprintf("0x%2.2x", value & 0xFFu);
}

QString hex4(uint value)
{
    return QString::asprintf("0x%4.4x", value & 0xFFFFu);
}

QString numberText(const QString& text, int bits)
{
    bool ok = false;
    const uint value = DesignValue::readNumberText(text, &ok);
    if (!ok)
        return QString();
    return bits == 8 ? hex2(value) : hex4(value);
}

QString identifierText(const QString& text)
{
    bool ok = false;
    const quint16 value = DesignValue::readIdentifier(text, &ok);
    return ok ? hex4(value) : QString();
}

namespace {

bool allowed(uint code)
{
    if (code < 0x20)
        return code == 0x09 || code == 0x0A || code == 0x0D;
    if (code >= 0xD800 && code <= 0xDFFF)
        return false;  // a surrogate that is not part of a pair
    return code != 0xFFFE && code != 0xFFFF;
}

}  // namespace

QString xmlSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe += c;
            safe += text.at(++i);
        } else if (allowed(c.unicode())) {
            safe += c;
        }
    }
    return safe;
}

QString reducedToAscii(const QString& text)
{
    return QString::fromUtf8(text.toLatin1());
}

}  // namespace StationXmlForms

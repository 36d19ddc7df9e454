/*
 * Rewrites numbers the design keeps as text in fixed-width "0x" hexadecimal, so the network core's
 * C-literal reader gets the same value; a text that does not read gives an empty string.
 */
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
    // Any bits other than 8 gives four digits; 300 with bits 8 is masked to 0x2c.
    return bits == 8 ? hex2(value) : hex4(value);
}

QString identifierText(const QString& text)
{
    bool ok = false;
    const quint16 value = DesignValue::readIdentifier(text, &ok);
    return ok ? hex4(value) : QString();
}

QString reducedToAscii(const QString& text)
{
    return QString::fromUtf8(text.toLatin1());
}

}  // namespace StationXmlForms

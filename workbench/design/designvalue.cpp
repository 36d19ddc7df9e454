#include "designvalue.h"

namespace DesignValue {

quint16 readIdentifier(const QString& text, bool* ok)
{
    // The same reading as any number kept as text: the editors store typed
    // decimal unchanged and hexadecimal as "0x%4.4x", and project files
    // written by hand or by older versions hold either.
    return readNumberText(text, ok);
}

quint16 readNumberText(const QString& text, bool* ok)
{
    bool read = false;
    uint value = 0;
    if (!text.isEmpty()) {
        value = text.toUInt(&read, 10);
        if (!read)
            value = text.toUInt(&read, 16);
    }
    if (ok)
        *ok = read;
    return read ? static_cast<quint16>(value & 0xFFFFu) : 0;
}

uint readNumber(const QVariant& cell, bool* ok)
{
    return cell.toUInt(ok);
}

QString identifierText(quint16 identifier)
{
    return QString::asprintf("0x%4.4x", identifier);
}

}  // namespace DesignValue

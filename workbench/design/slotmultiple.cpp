/*
 * Converts milliseconds to whole multiples of a station's slot time, clamped to 16 bits, and
 * formats each multiple as four hex digits.
 */
#include "slotmultiple.h"

#include "FipCalculator.h"

#include <cmath>

namespace SlotMultiple {

float slotTime(const QString& speed, const QVariant& tslot)
{
    const float slot = FipCalculator().getFloatMsTSlotTime(speed, quint8(tslot.toUInt() & 0xFFu));
    return slot > 0.0f ? slot : 0.0f;
}

quint16 count(float wantedMs, float slotMs)
{
    const double multiple = std::round(double(wantedMs / slotMs));
    // Also catches NaN, which a zero time over a zero slot gives.
    if (!(multiple > 0.0))
        return 0;
    return multiple >= 65535.0 ? quint16(65535) : quint16(multiple);
}

QString text(quint16 multiple)
{
    return QString::asprintf("0x%4.4x", uint(multiple));
}

}  // namespace SlotMultiple

#pragma once

#include <QString>
#include <QVariant>

// Times held as whole multiples of a station's slot time: what the station
// files carry (production and consumption periods, instruction times) is the
// multiple, the design shows the time it stands for.
namespace SlotMultiple {

// The slot time in milliseconds of a station with the TSlot parameter
// `tslot` (its low 8 bits) on a network of the speed text; 0 for a speed the
// calculator does not know.
float slotTime(const QString& speed, const QVariant& tslot);

// The nearest whole number of slots to `wantedMs`, halves away from zero;
// never negative, at most 65535.
quint16 count(float wantedMs, float slotMs);

// The multiple as the design holds it: "0x%4.4x".
QString text(quint16 multiple);

}  // namespace SlotMultiple

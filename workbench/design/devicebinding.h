#pragma once

#include "designboard.h"

#include <QColor>
#include <QMap>
#include <QString>

// The texts and colours by which a station is bound to a detected board. The
// binding editor and the main window's automatic binding both build the
// binding text here, and the raw write of column 107 parses it: index, kind,
// speed and product number joined by " - ".
namespace DeviceBinding {

// The text of an unbound station.
QString unboundText();
// "USB", the PCI model name of the board's sub-system identifier, or "Unknown".
QString kindText(const DesignBoard& board, const QMap<unsigned short, QString>& subSysIds);
// The speed map's text for the low 8 bits of the speed code, or "Unknown".
QString speedText(const DesignBoard& board, const QMap<unsigned char, QString>& speeds);
QString bindingText(const DesignBoard& board, const QMap<unsigned short, QString>& subSysIds,
                    const QMap<unsigned char, QString>& speeds);

// The colour of an LED colour code: red 255 when bit 2 is set, green when
// bit 1 is, blue when bit 0 is.
QColor ledColor(quint32 code, int alpha);
// The colour code whose name in the colour map is `name`; 0 when none is.
unsigned char colorCodeOfName(const QMap<unsigned char, QString>& colors, const QString& name);

}  // namespace DeviceBinding

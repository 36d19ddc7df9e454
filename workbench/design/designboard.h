#pragma once

#include <QtGlobal>

// A detected FIP board as the design model and its delegate read it: the
// fields of the board description and its LED colour that the device binding
// and the binding editor use. The main window fills these from the boards that
// its detection reports.
struct DesignBoard
{
    quint32 deviceType = 0;  // 1 PCI/PCIe, 2 USB
    quint8 deviceIndex = 0;
    quint32 productNumber = 0;
    quint8 version[3] = {0, 0, 0};
    quint32 speed = 0;      // speed code; its low 8 bits key the speed map
    quint32 impedance = 0;  // 0 150 ohm, 1 120 ohm
    quint16 subSystemId = 0;  // names the kind of a PCI/PCIe board
    quint32 ledColor = 0;     // bit 0 blue, bit 1 green, bit 2 red
};

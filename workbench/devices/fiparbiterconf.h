#pragma once

#include "buskernapi.h"

#include <QList>
#include <QMetaType>

// One detected FIP board as the workbench keeps it: the board description as
// the network core lists it, and the colour its RGB LED showed when it was
// listed (0 when the board did not open or the LED read failed).
#pragma pack(push, 1)
struct FIP_ARBITERCONF {
    FIP_DEVICECONF device;
    LED_RGB_COLOR led;
};
#pragma pack(pop)
static_assert(sizeof(FIP_ARBITERCONF) == 31, "board description followed by its LED colour");

Q_DECLARE_METATYPE(FIP_ARBITERCONF)

#pragma once

#include "BusKernTypes.h"

#include <QList>
#include <QMetaType>

#include <stdint.h>

// RGB LED colour of a board: bit 0 blue, bit 1 green, bit 2 red.
typedef uint32_t LED_RGB_COLOR;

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

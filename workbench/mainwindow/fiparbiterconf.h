#pragma once

#include "BusKernTypes.h"

#include <QList>
#include <QMetaType>

// Colour of a board's RGB LED: bit 2 red, bit 1 green, bit 0 blue.
enum LED_RGB_COLOR : quint32 {
    LED_RGB_BLACK = 0,
    LED_RGB_BLUE = 1,
    LED_RGB_GREEN = 2,
    LED_RGB_CYAN = 3,
    LED_RGB_RED = 4,
    LED_RGB_MAGENTA = 5,
    LED_RGB_YELLOW = 6,
    LED_RGB_WHITE = 7,
};

// One detected board as the workbench keeps it: its description and the
// colour its LED showed when it was listed (black when it did not open).
struct FIP_ARBITERCONF
{
    FIP_DEVICECONF device{};
    LED_RGB_COLOR ledColor = LED_RGB_BLACK;
};

Q_DECLARE_METATYPE(LED_RGB_COLOR)
Q_DECLARE_METATYPE(FIP_ARBITERCONF)

// Bit and slot times of the bus speeds, in tenths of a microsecond so that
// every time the controller tables and replies need is exact integer work.
#ifndef BUSKERN_FIPCODETIMING_H
#define BUSKERN_FIPCODETIMING_H

#include <stdint.h>

#include "BusKernTypes.h"

namespace fipcode {

// By the station's speed code; unknown codes count as 1 Mbit/s.
inline uint32_t bitTimeTenths(int32_t speed)
{
    switch (speed) {
    case FIP_SPEED_31K25:
        return 320;
    case FIP_SPEED_2M5:
        return 4;
    case FIP_SPEED_5M:
        return 2;
    default:
        return 10;
    }
}

// By the speed and the slot code (the low two bits of t_slot).
inline uint32_t slotTimeTenths(int32_t speed, int32_t t_slot)
{
    static const uint32_t k31k25[4] = {1000, 4000, 10000, 40000};
    static const uint32_t kFast[4] = {500, 2000, 5000, 20000};
    static const uint32_t k1M[4] = {625, 2500, 6250, 25000};
    const int code = t_slot & 3;
    if (speed == FIP_SPEED_31K25)
        return k31k25[code];
    if (speed == FIP_SPEED_2M5 || speed == FIP_SPEED_5M)
        return kFast[code];
    return k1M[code];
}

} // namespace fipcode

#endif

// Physical-layer constants of the four FIP speeds, indexed by speed code
// (0 31.25 kbit/s, 1 1 Mbit/s, 2 2.5 Mbit/s, 3 5 Mbit/s).
#ifndef QUENDRIX_TPARAMETERS_H
#define QUENDRIX_TPARAMETERS_H

#include <cstdint>

struct TParameters
{
    TParameters();

    uint8_t silenceMin[4];
    uint8_t silenceMax[4];
    uint8_t silenceDefault[4];
    uint8_t turnAroundMin[4];
    uint8_t turnAroundMax[4];
    uint8_t turnAroundDefault[4];
    float silenceUnitUs[4];
    float turnAroundUnitUs[4];
    float tBitUs[4];
};

#endif

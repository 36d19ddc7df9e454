// Card requests of a board's firmware beside the controller commands: the
// board-level services of the device-access layer on boards reached through
// the card library. Exec-by-id identifiers, station 1; the reply data are
// r0, a status byte r1 (0 = done), then the data.
#ifndef PLATFORM_DEVICEACCESS_CARDBOARDIDS_H
#define PLATFORM_DEVICEACCESS_CARDBOARDIDS_H

#include <stdint.h>

namespace hwx {

enum CardBoardId : uint8_t {
    kCardReset = 0xF0,        // FullFIP controller reset
    kCardGetLed = 0xF1,       // r2 = LED register
    kCardSetLed = 0xF2,       // request: LED register
    kCardMonitoring = 0xF3,   // r2.. = HWX_MONITORING
    kCardStats = 0xF4,        // r2.. = HWX_STATS
    kCardResetStats = 0xF5,
    kCardFieldual = 0xF6,     // r2 = FIELDUAL status byte
    kCardDescription = 0xF7,  // r2.. = product (u32 LE), version (3 bytes), speed code, impedance
};

// Event identifiers of the board's interrupt frames.
constexpr uint8_t kCardEventIrq = 0xE0;
constexpr uint8_t kCardEventEndOfCycle = 0xE1;

} // namespace hwx

#endif

// Small station configurations and sessions for the controller tests: a
// configuration is built in the session store's own allocations, so the
// session frees it like one a station file reader made.
#ifndef TESTS_BUSKERN_STATION_H
#define TESTS_BUSKERN_STATION_H

#include <string>
#include <vector>

#include "BusKernMemMng.h"

namespace fake {

struct Var {
    uint16_t identifier;
    uint8_t type = VAR_TYPE_PRODUCED;
    uint16_t length = 2;
    uint8_t refreshment_type = 0;
    uint16_t refreshment_period = 0;
    uint8_t promptitude_type = 0;
    uint16_t promptitude_period = 0;
    int16_t msg_channel = 0;
    uint8_t messages_service = 0;
    uint16_t pdu = 0x40;
};

struct Msg {
    uint8_t type = 0;  // MSG_TYPE_* bits
    uint8_t channel = 0;
    uint16_t destination_identifier = 0;
    uint8_t destination_segment = 0;
    uint16_t source_identifier = 0;
    uint8_t source_segment = 0;
};

struct Station {
    int8_t subscriber = 1;
    uint8_t speed = FIP_SPEED_1M;
    uint8_t t_slot = 0, silence = 0, turn_around = 0;
    uint8_t frame_type = FRAME_TYPE_WORLDFIP;
    bool arbiter = false;
    uint8_t ba_max_subscriber = 255, ba_priority = 0, ba_max_priority = 0, ba_optimization = 0;
    std::vector<std::string> macrocycle1, macrocycle2;
    std::vector<Var> variables;
    std::vector<Msg> messages;

    // A new configuration in malloc'd memory, as the readers build one.
    FIP_USERCONF* build() const;
};

// A session on a board of this kind and handle, holding `station` when given
// (access mode as given).
buskern_device_handle makeSession(int32_t type, int32_t handle, const Station* station = nullptr,
                                  uint8_t access_mode = 0);

// A session on a board of this kind and handle whose station has one
// variable, a consumed time variable 0x0205 of 10 bytes (variable record 0,
// access key 11), with a network configuration in place: what the
// controller commands need to run.
buskern_device_handle makeCommandSession(int32_t type, int32_t handle);

} // namespace fake

#endif

// The device-access layer as the tests see it: every call is counted, the
// controller reset and the FIELDUAL chip answer what the test sets.
#ifndef TESTS_BUSKERN_FAKEDEVICEACCESS_H
#define TESTS_BUSKERN_FAKEDEVICEACCESS_H

#include <stdint.h>

#include "BusKernTypes.h"

namespace fake {

struct DeviceAccess {
    int resets = 0;                   // _HWX_FULLFIP_RESET calls
    int32_t last_type = 0, last_handle = 0;
    QDX_ERROR_CODE reset_result = 0;
    uint8_t fieldual = 0;             // what _HWX_FIELDUAL_GET_MEDIUM reads
    QDX_ERROR_CODE fieldual_result = 0;
    int fieldual_reads = 0;
};

// The state of the layer; tests reset it with `deviceAccess() = {}`.
DeviceAccess& deviceAccess();

} // namespace fake

#endif

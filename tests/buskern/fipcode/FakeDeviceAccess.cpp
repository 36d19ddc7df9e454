// Device-access layer for the tests: the calls the controller commands and
// the builder make are recorded; the others answer "not implemented".
#include "FakeDeviceAccess.h"

#include "QdxDeviceAccess.h"

namespace fake {

// One record is shared by the whole test program and is built on first use; tests set and read its
// fields around their calls.
DeviceAccess& deviceAccess()
{
    static DeviceAccess state;
    return state;
}

} // namespace fake

namespace {
// The code returned by every device call this layer does not record.
constexpr QDX_ERROR_CODE kNotHere = 0x30008000u;
}

extern "C" {

QDX_ERROR_CODE HWX_GET_DEVICES_NUMBER(uint8_t*) { return kNotHere; }
QDX_ERROR_CODE HWX_GET_DEVICES_LIST(FIP_DEVICECONF*, uint8_t*) { return kNotHere; }
QDX_ERROR_CODE HWX_GET_DEVICECONF(int32_t, uint8_t, FIP_DEVICECONF*) { return kNotHere; }
// Opening always fails, with handle -1.
int32_t HWX_OPEN_DEVICE(int32_t, uint16_t) { return -1; }
QDX_ERROR_CODE HWX_CLOSE_DEVICE(int32_t, int32_t) { return kNotHere; }
QDX_ERROR_CODE _HWX_GET_ACCESS_MODE(int32_t, int32_t, uint8_t*) { return kNotHere; }
QDX_ERROR_CODE _HWX_SET_ACCESS_MODE(int32_t, int32_t, uint8_t) { return kNotHere; }
QDX_ERROR_CODE _HWX_GET_RGB_LED(int32_t, int32_t, uint8_t*) { return kNotHere; }
QDX_ERROR_CODE _HWX_SET_RGB_LED(int32_t, int32_t, uint8_t) { return kNotHere; }
QDX_ERROR_CODE _HWX_GET_MONITORING_INFOS(int32_t, int32_t, void*) { return kNotHere; }
QDX_ERROR_CODE _HWX_RESET_STATS(int32_t, int32_t) { return kNotHere; }
QDX_ERROR_CODE _HWX_GET_STATS(int32_t, int32_t, void*) { return kNotHere; }
QDX_ERROR_CODE _HWX_IRQ_WAIT_FOR(int32_t, int32_t, uint8_t*, uint8_t*) { return kNotHere; }
QDX_ERROR_CODE _HWX_IRQ_RESUME(int32_t, int32_t) { return kNotHere; }
QDX_ERROR_CODE _HWX_IRQ_REARM(int32_t, int32_t) { return kNotHere; }
CHostlink* _HWX_GET_CARD_CLIENT(int32_t, int32_t) { return nullptr; }
int _HWX_IOCTL(int32_t, unsigned long, void*) { return -1; }

QDX_ERROR_CODE _HWX_FULLFIP_RESET(int32_t type, int32_t handle)
{
    fake::DeviceAccess& d = fake::deviceAccess();
    // Counts the reset, remembers which type and handle it was asked for, and answers whatever the
    // test put in reset_result.
    ++d.resets;
    d.last_type = type;
    d.last_handle = handle;
    return d.reset_result;
}

QDX_ERROR_CODE _HWX_FIELDUAL_GET_MEDIUM(int32_t, int32_t, uint8_t* status)
{
    fake::DeviceAccess& d = fake::deviceAccess();
    ++d.fieldual_reads;
    // The status is written only on success, so a failing read leaves the caller's byte as it was.
    if (d.fieldual_result == 0)
        *status = d.fieldual;
    return d.fieldual_result;
}

} // extern "C"

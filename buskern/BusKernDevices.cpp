// Boards and sessions: board listing, session open and close, and the board
// settings that need no station configuration (access mode, LED, monitoring).
#include "BusKern.h"

#include "BusKernSession.h"
#include "FipCodeErrors.h"
#include "QdxDeviceAccess.h"
#include "QdxErrors.h"

namespace {

constexpr QDX_ERROR_CODE kCannotOpen = 0x30000002u;      // "Cannot open driver."
constexpr QDX_ERROR_CODE kAfterInit = 0x30008018u;       // "This operation must be done before the FIP network initialization."

// PCI/PCIe boards keep the colour one bit to the left in their LED register.
uint8_t ledToRegister(int32_t type, LED_RGB_COLOR colour)
{
    const uint8_t code = static_cast<uint8_t>(colour & 0xFF);
    return type == PCI_PCIE_TYPE ? static_cast<uint8_t>(code << 1) : code;
}

LED_RGB_COLOR ledFromRegister(int32_t type, uint8_t value)
{
    return static_cast<LED_RGB_COLOR>(type == PCI_PCIE_TYPE ? value >> 1 : value);
}

} // namespace

namespace buskern {

QDX_ERROR_CODE sessionBoard(buskern_device_handle session, int32_t* type, int32_t* handle)
{
    const int32_t h = getDeviceHandle(session);
    if (h == -1)
        return BK_ERR_NO_SESSION_DATA;
    *type = getDeviceType(session);
    *handle = h;
    return 0;
}

} // namespace buskern

extern "C" {

QDX_ERROR_CODE buskern_get_devices_number(uint8_t* count)
{
    return HWX_GET_DEVICES_NUMBER(count);
}

QDX_ERROR_CODE buskern_get_devices_list(FIP_DEVICECONF* list, uint8_t* count)
{
    return HWX_GET_DEVICES_LIST(list, count);
}

QDX_ERROR_CODE buskern_get_deviceconf(int32_t device_type, uint8_t device_index, FIP_DEVICECONF* conf)
{
    const QDX_ERROR_CODE rc = HWX_GET_DEVICECONF(device_type, device_index, conf);
    if (conf != nullptr)
        conf->device_is_used = 0;
    return rc;
}

buskern_device_handle buskern_device_open(int32_t device_type, uint8_t device_index, QDX_ERROR_CODE* error)
{
    QDX_ERROR_CODE ignored = 0;
    if (error == nullptr)
        error = &ignored;
    *error = 0;
    buskern_device_handle session = createBusKernSession();
    if (session == nullptr || getFipDeviceConf(session) == nullptr) {
        clearBusKernSession(session);
        *error = BK_ERR_INIT;
        return nullptr;
    }
    const int32_t handle = HWX_OPEN_DEVICE(device_type, device_index);
    if (handle == -1) {
        clearBusKernSession(session);
        *error = kCannotOpen;
        return nullptr;
    }
    setDeviceType(session, device_type);
    setDeviceIndex(session, device_index);
    setDeviceIsUsed(session, 0);
    setDeviceHandle(session, handle);
    return session;
}

// A session that still holds a station is stopped first: its interrupt
// thread and gateway use the context that closing frees. A gateway loop
// that does not end, or an interrupt thread that is not joined (a close
// from a callback, of this session or another), keeps the session open
// with the stop's code. The close marks the session's
// end from its start until the session is freed, so that a gateway's
// start-up on another thread never takes it meanwhile.
QDX_ERROR_CODE buskern_device_close(buskern_device_handle handle)
{
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    buskern::markSessionEnd(handle, +1);
    if (getFipContext(handle) != nullptr || getFipUserConf(handle) != nullptr) {
        const QDX_ERROR_CODE stopped = buskern_stop_network(handle);
        if (stopped == buskern::kGatewayStillServes || stopped == buskern::kIrqThreadError) {
            buskern::markSessionEnd(handle, -1);
            return stopped;
        }
    }
    const QDX_ERROR_CODE rc = HWX_CLOSE_DEVICE(type, board);
    clearBusKernSession(handle);  // forgets the session with its mark
    return rc;
}

QDX_ERROR_CODE buskern_get_access_mode(buskern_device_handle handle, uint8_t* mode)
{
    return buskern::onBoard(handle, [&](int32_t type, int32_t board) { return _HWX_GET_ACCESS_MODE(type, board, mode); });
}

// The configuration load reads the mode back from the board, so the mode
// in force while the station runs is the one set before initialisation.
QDX_ERROR_CODE buskern_set_access_mode(buskern_device_handle handle, uint8_t mode)
{
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    if (getFipUserConf(handle) != nullptr)
        return kAfterInit;
    return _HWX_SET_ACCESS_MODE(type, board, mode);
}

QDX_ERROR_CODE buskern_get_rgb_led(buskern_device_handle handle, LED_RGB_COLOR* colour)
{
    int32_t type = 0, board = -1;
    if (const QDX_ERROR_CODE rc = buskern::sessionBoard(handle, &type, &board))
        return rc;
    if (colour == nullptr)
        return BK_ERR_NULL_POINTER;
    uint8_t value = 0;
    const QDX_ERROR_CODE rc = _HWX_GET_RGB_LED(type, board, &value);
    if (rc == 0)
        *colour = ledFromRegister(type, value);
    return rc;
}

QDX_ERROR_CODE buskern_set_rgb_led(buskern_device_handle handle, LED_RGB_COLOR colour)
{
    return buskern::onBoard(handle, [&](int32_t type, int32_t board) { return _HWX_SET_RGB_LED(type, board, ledToRegister(type, colour)); });
}

QDX_ERROR_CODE buskern_get_monitoring_infos(buskern_device_handle handle, void* record)
{
    return buskern::onBoard(handle, [&](int32_t type, int32_t board) { return _HWX_GET_MONITORING_INFOS(type, board, record); });
}

const char* buskern_get_error_str(uint32_t code)
{
    return get_qdx_error(code);
}

} // extern "C"

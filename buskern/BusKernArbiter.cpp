// Bus arbiter control: start and stop on one of the two programs, switching
// between them, resuming a suspended program, synchronisation and
// parameters; and the time-slot conversion helper.
#include "BusKern.h"
#include "BusKernSession.h"
#include "FipCodeAccess.h"
#include "FipCodeErrors.h"

namespace {

// The program address of macrocycle 1 for number 1, of macrocycle 2 for 0
// and 2; above 2 is refused.
QDX_ERROR_CODE programAddress(buskern_device_handle session, uint8_t macrocycle, uint16_t* address)
{
    if (macrocycle > 2)
        return BK_ERR_BA_PROGRAM_NUMBER;
    uint16_t first = 0, second = 0;
    if (const QDX_ERROR_CODE rc = GET_MACROCYCLE_ADDRESS(session, &first, &second))
        return rc;
    *address = macrocycle == 1 ? first : second;
    return 0;
}

QDX_ERROR_CODE noBoard(buskern_device_handle session)
{
    return getDeviceHandle(session) == -1 ? BK_ERR_NO_SESSION_DATA : 0;
}

} // namespace

extern "C" {

// A controller that still reports its arbiter stopped after the start
// command gets the command once more.
QDX_ERROR_CODE buskern_start_ba(buskern_device_handle handle, uint8_t macrocycle)
{
    if (const QDX_ERROR_CODE rc = noBoard(handle))
        return rc;
    if (macrocycle > 2)
        return BK_ERR_BA_PROGRAM_NUMBER;
    if (getNetworkConf(handle) == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    uint16_t address = 0;
    if (const QDX_ERROR_CODE rc = programAddress(handle, macrocycle, &address))
        return rc;
    if (const QDX_ERROR_CODE rc = FIP_START_BA(handle, address))
        return rc;
    FIP_MEDIUM medium = {};
    if (const QDX_ERROR_CODE rc = FIP_GET_MEDIUM(handle, &medium))
        return rc;
    if (medium.BA_Status == BA_STATUS_STOPPED)
        return FIP_START_BA(handle, address);
    return 0;
}

QDX_ERROR_CODE buskern_stop_ba(buskern_device_handle handle)
{
    if (const QDX_ERROR_CODE rc = noBoard(handle))
        return rc;
    if (const QDX_ERROR_CODE rc = FIP_STOP_BA(handle))
        return rc;
    return getNetworkConf(handle) == nullptr ? BK_ERR_NO_MEM_CODECONF : 0;
}

QDX_ERROR_CODE buskern_continue_ba(buskern_device_handle handle, uint16_t address)
{
    if (const QDX_ERROR_CODE rc = noBoard(handle))
        return rc;
    return FIP_CONTINUE_BA(handle, address);
}

QDX_ERROR_CODE buskern_change_macrocycle(buskern_device_handle handle, uint8_t macrocycle)
{
    if (const QDX_ERROR_CODE rc = noBoard(handle))
        return rc;
    uint16_t address = 0;
    if (const QDX_ERROR_CODE rc = programAddress(handle, macrocycle, &address))
        return rc;
    return FIP_CHANGE_MACROCYCLE(handle, address);
}

QDX_ERROR_CODE buskern_synchro_ba(buskern_device_handle handle)
{
    if (const QDX_ERROR_CODE rc = noBoard(handle))
        return rc;
    return FIP_SYNCHRO_BA(handle);
}

QDX_ERROR_CODE buskern_change_param_ba(buskern_device_handle handle, const uint16_t* parameters)
{
    if (const QDX_ERROR_CODE rc = noBoard(handle))
        return rc;
    return FIP_CHANGE_PARAM_BA(handle, parameters);
}

// Time slots per millisecond by time-slot code (rows) and speed: 31.25
// kbit/s, 2.5 and 5 Mbit/s, 1 Mbit/s and every other speed code. Code 3
// gives 0.
uint16_t MsToTSlot(uint8_t speed, uint8_t t_slot, uint16_t milliseconds)
{
    static const double kFactor[4][3] = {{10, 20, 16}, {2, 5, 4}, {1, 2, 1}, {0, 0, 0}};
    const int column = speed == 0 ? 0 : (speed == 2 || speed == 3) ? 1 : 2;
    return static_cast<uint16_t>(static_cast<uint32_t>(milliseconds * kFactor[t_slot & 3][column]));
}

} // extern "C"

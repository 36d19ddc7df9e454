// The installed roads of the controller commands.
#include "FipCodeRoads.h"

#include "QdxDeviceAccess.h"

namespace {

// The device-access layer passes the request to the board's driver, or to
// the controller of a simulated board.
int systemIoctl(int32_t handle, unsigned long request, FIP_DRIVER_REQUEST* block)
{
    return _HWX_IOCTL(handle, request, block);
}

FipIoctlRoad ioctlRoad = systemIoctl;
FipExecByIdRoad execByIdRoad = fipCardExecById;

} // namespace

extern "C" {

FipIoctlRoad fipSetIoctlRoad(FipIoctlRoad road)
{
    FipIoctlRoad previous = ioctlRoad;
    ioctlRoad = road != nullptr ? road : systemIoctl;
    return previous;
}

FipExecByIdRoad fipSetExecByIdRoad(FipExecByIdRoad road)
{
    FipExecByIdRoad previous = execByIdRoad;
    execByIdRoad = road != nullptr ? road : fipCardExecById;
    return previous;
}

int fipIoctl(int32_t handle, unsigned long request, FIP_DRIVER_REQUEST* block)
{
    return ioctlRoad(handle, request, block);
}

QDX_ERROR_CODE fipExecById(int32_t handle, uint8_t destination, uint8_t id, uint16_t length, uint8_t* data,
                           uint16_t* reply_length, uint8_t* reply_data, uint8_t crc)
{
    return execByIdRoad(handle, destination, id, length, data, reply_length, reply_data, crc);
}

} // extern "C"

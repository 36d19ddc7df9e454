// USB road of a build without the card library: no USB board can be driven.
#include "FipCodeRoads.h"

#include "FipCodeErrors.h"

extern "C" QDX_ERROR_CODE fipCardExecById(int32_t, uint8_t, uint8_t, uint16_t, uint8_t*, uint16_t* reply_length,
                                          uint8_t*, uint8_t)
{
    if (reply_length != nullptr)
        *reply_length = 0;
    return BK_ERR_NOT_IMPLEMENTED;
}

extern "C" uint8_t fipCardLinkClosed(int32_t)
{
    return 0;
}

// The production USB road through the card library: the device-access layer
// maps the board's handle to its connected card client, which sends the
// exec-by-id request and waits for the card's reply.
#include <stdint.h>

#include "FipCodeRoads.h"
#include "HLInterface.h"
#include "QdxDeviceAccess.h"

#define BK_ERR_INVALID_HANDLE 0x30000001u  // "Invalid driver handle."

// The card client copies a reply into the caller's buffer only up to this
// capacity; the commands hand it their reply buffer of that size.
static_assert(FIP_USB_BUFFER_SIZE == HL_EXEC_BY_ID_REPLY_CAPACITY, "USB reply buffer and card client capacity");

extern "C" QDX_ERROR_CODE fipCardExecById(int32_t handle, uint8_t destination, uint8_t id, uint16_t length,
                                          uint8_t* data, uint16_t* reply_length, uint8_t* reply_data,
                                          uint8_t crc)
{
    CHostlink* card = _HWX_GET_CARD_CLIENT(USB_TYPE, handle);
    if (card == nullptr)
        return BK_ERR_INVALID_HANDLE;
    return HLExecByIdRq(card, destination, id, length, data, reply_length, reply_data, crc != 0);
}

extern "C" uint8_t fipCardLinkClosed(int32_t handle)
{
    CHostlink* card = _HWX_GET_CARD_CLIENT(USB_TYPE, handle);
    return card != nullptr && !HLIsOpen(card) ? 1 : 0;
}

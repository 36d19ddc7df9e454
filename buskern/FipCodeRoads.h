// The two roads by which a controller command reaches a board, each behind a
// replaceable function so that tests can stand in for the kernel driver and
// for the card:
//  - PCI/PCIe boards: one ioctl on the device node with a FIP_DRIVER_REQUEST;
//  - USB boards: one exec-by-id card request to station 1, without CRC.
// Both roads take the board's 32-bit handle as the device-access layer gave
// it; the USB road turns it into the card client only at the last moment.
#ifndef BUSKERN_FIPCODEROADS_H
#define BUSKERN_FIPCODEROADS_H

#include <linux/ioctl.h>
#include <stddef.h>
#include <stdint.h>

#include "BusKernTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
// The block whose address the ioctl carries into the driver. 20 bytes with the
// target's 32-bit addresses; on a 64-bit host the addresses are native.
typedef struct FIP_DRIVER_REQUEST {
    void* in_data;       // request bytes, null when the command sends none
    void* out_data;      // reply area
    uint32_t in_size;    // request bytes
    uint32_t out_size;   // reply bytes expected
    uint32_t done_size;  // reply bytes the driver delivered
} FIP_DRIVER_REQUEST;
#pragma pack(pop)

// Read-write ioctl of type 0xFF with a 4-byte argument: 0xC004FF00 + number.
#define FIP_IOCTL_REQUEST(number) ((unsigned long)_IOWR(0xFF, (number), int32_t))

// USB road: request and reply buffers of every command, card station 1.
#define FIP_USB_BUFFER_SIZE 512
#define FIP_USB_DESTINATION 1

typedef int (*FipIoctlRoad)(int32_t handle, unsigned long request, FIP_DRIVER_REQUEST* block);
typedef QDX_ERROR_CODE (*FipExecByIdRoad)(int32_t handle, uint8_t destination, uint8_t id, uint16_t length,
                                          uint8_t* data, uint16_t* reply_length, uint8_t* reply_data,
                                          uint8_t crc);

// Install a road; null puts the production road back. Each returns the road
// it replaced. Meant for tests: set before commands run, not while they do.
FipIoctlRoad fipSetIoctlRoad(FipIoctlRoad road);
FipExecByIdRoad fipSetExecByIdRoad(FipExecByIdRoad road);

// Send through the installed road.
int fipIoctl(int32_t handle, unsigned long request, FIP_DRIVER_REQUEST* block);
QDX_ERROR_CODE fipExecById(int32_t handle, uint8_t destination, uint8_t id, uint16_t length, uint8_t* data,
                           uint16_t* reply_length, uint8_t* reply_data, uint8_t crc);

// The production USB road: the card client behind the handle, asked through
// the card library. Built without the card library it answers 0x30008000.
QDX_ERROR_CODE fipCardExecById(int32_t handle, uint8_t destination, uint8_t id, uint16_t length, uint8_t* data,
                               uint16_t* reply_length, uint8_t* reply_data, uint8_t crc);
// Nonzero when the USB road's handle names a card client whose link has
// ended by itself (a TCP board's connection closed, a USB board gone): no
// command reaches that board again through it. Asks nothing of the board.
// 0 for a handle without a card client, and without the card library.
uint8_t fipCardLinkClosed(int32_t handle);

#ifdef __cplusplus
}
static_assert(offsetof(FIP_DRIVER_REQUEST, in_size) == 2 * sizeof(void*) &&
                  offsetof(FIP_DRIVER_REQUEST, done_size) == 2 * sizeof(void*) + 8,
              "FIP_DRIVER_REQUEST layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(FIP_DRIVER_REQUEST) == 20, "FIP_DRIVER_REQUEST is 20 bytes on the target");
#endif
#endif

#endif

// Device-access layer: the board-level (HWX_) and per-board (_HWX_) functions
// through which the network core lists, opens and drives its FIP boards.
//
// Every function returns a QDX_ERROR_CODE (0 = success, layer codes
// 0x30000000 to 0x3000000D) except HWX_OPEN_DEVICE, which returns the board's
// 32-bit handle or -1. Per-board functions take the device type (1 PCI/PCIe,
// 2 USB) and that handle first.
//
// A handle is a plain 32-bit number on every host: the device node's file
// descriptor for a PCI/PCIe board, a small number for a USB board that the
// layer maps to its connected card client (_HWX_GET_CARD_CLIENT). No pointer
// ever travels in a handle.
#ifndef QUENDRIX_QDXDEVICEACCESS_H
#define QUENDRIX_QDXDEVICEACCESS_H

#include <stdint.h>

#include "BusKernTypes.h"

#ifdef __cplusplus
class CHostlink;
#else
typedef struct CHostlink CHostlink;
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Most boards a list holds.
#define HWX_MAX_DEVICES 20

#pragma pack(push, 1)
// What _HWX_GET_MONITORING_INFOS fills.
typedef struct HWX_MONITORING {
    float temperature;      // degrees Celsius
    float supply_voltage;   // volts
    uint32_t uptime;        // seconds since the board's last reset
} HWX_MONITORING;

// What _HWX_GET_STATS fills: frames seen by the board since the last reset
// of the statistics.
typedef struct HWX_STATS {
    uint32_t frames_ok;
    uint32_t frames_error;
    uint32_t no_echo;
} HWX_STATS;
#pragma pack(pop)

// --- Board level ------------------------------------------------------------
QDX_ERROR_CODE HWX_GET_DEVICES_NUMBER(uint8_t* count);
// Fills one record per board (at most HWX_MAX_DEVICES) and the count filled.
QDX_ERROR_CODE HWX_GET_DEVICES_LIST(FIP_DEVICECONF* list, uint8_t* count);
QDX_ERROR_CODE HWX_GET_DEVICECONF(int32_t device_type, uint8_t index, FIP_DEVICECONF* conf);
// The board's handle, -1 on failure.
int32_t HWX_OPEN_DEVICE(int32_t device_type, uint16_t index);
QDX_ERROR_CODE HWX_CLOSE_DEVICE(int32_t device_type, int32_t handle);

// --- Per board --------------------------------------------------------------
// Access mode: 0 conventional 8-bit port access, 1 free (direct) access.
QDX_ERROR_CODE _HWX_GET_ACCESS_MODE(int32_t device_type, int32_t handle, uint8_t* mode);
QDX_ERROR_CODE _HWX_SET_ACCESS_MODE(int32_t device_type, int32_t handle, uint8_t mode);
// Raw LED register byte.
QDX_ERROR_CODE _HWX_GET_RGB_LED(int32_t device_type, int32_t handle, uint8_t* led);
QDX_ERROR_CODE _HWX_SET_RGB_LED(int32_t device_type, int32_t handle, uint8_t led);
// The record starts with the board temperature in degrees Celsius (32-bit float).
QDX_ERROR_CODE _HWX_GET_MONITORING_INFOS(int32_t device_type, int32_t handle, void* record);
QDX_ERROR_CODE _HWX_RESET_STATS(int32_t device_type, int32_t handle);
QDX_ERROR_CODE _HWX_GET_STATS(int32_t device_type, int32_t handle, void* record);
// Blocks until an interrupt and sets the flags that apply; also returns when
// _HWX_IRQ_RESUME is called from another thread, and may be cancelled.
QDX_ERROR_CODE _HWX_IRQ_WAIT_FOR(int32_t device_type, int32_t handle, uint8_t* event, uint8_t* end_of_cycle);
QDX_ERROR_CODE _HWX_IRQ_RESUME(int32_t device_type, int32_t handle);
QDX_ERROR_CODE _HWX_IRQ_REARM(int32_t device_type, int32_t handle);
QDX_ERROR_CODE _HWX_FULLFIP_RESET(int32_t device_type, int32_t handle);
QDX_ERROR_CODE _HWX_FIELDUAL_GET_MEDIUM(int32_t device_type, int32_t handle, uint8_t* status);

// The connected card client behind a USB board's handle, null when the handle
// names none. The controller commands of a USB board travel through it.
CHostlink* _HWX_GET_CARD_CLIENT(int32_t device_type, int32_t handle);

// One controller command on the ioctl road of a PCI/PCIe handle: a simulated
// board's controller answers it, any other handle goes to the kernel driver.
// The result is the ioctl's (-1 on failure).
int _HWX_IOCTL(int32_t handle, unsigned long request, void* block);

#ifdef __cplusplus
}
static_assert(sizeof(HWX_MONITORING) == 12 && sizeof(HWX_STATS) == 12, "board records layout");
#endif

#endif

/* The FTDI D2XX functions that our programs call, as our own library
 * (libftd2xx, built over libftdi1) provides them on Linux.
 *
 * Only what the card library, the workbench and the watcher server use is
 * here: device listing, open and close, the serial set-up of a board link,
 * reading and writing, queue and device status, receive notification, and
 * the vendor/product pair that listing recognises besides FTDI's own.
 *
 * Every function returns an FT_STATUS; FT_OK (0) is success. Handles are
 * opaque: a handle that is not open gives FT_INVALID_HANDLE. */
#ifndef PLATFORM_FTD2XX_D2XXAPI_H
#define PLATFORM_FTD2XX_D2XXAPI_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t FT_STATUS;
typedef void* FT_HANDLE;

enum {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
    FT_DEVICE_LIST_NOT_READY = 19,
};

/* FT_Purge masks. */
enum { FT_PURGE_RX = 1, FT_PURGE_TX = 2 };

/* FT_SetDataCharacteristics codes. */
enum { FT_BITS_7 = 7, FT_BITS_8 = 8 };
enum { FT_STOP_BITS_1 = 0, FT_STOP_BITS_2 = 2 };
enum { FT_PARITY_NONE = 0, FT_PARITY_ODD = 1, FT_PARITY_EVEN = 2, FT_PARITY_MARK = 3, FT_PARITY_SPACE = 4 };

/* FT_SetFlowControl modes. */
enum { FT_FLOW_NONE = 0x0000, FT_FLOW_RTS_CTS = 0x0100, FT_FLOW_DTR_DSR = 0x0200, FT_FLOW_XON_XOFF = 0x0400 };

/* FT_SetEventNotification mask: characters were received. */
enum { FT_EVENT_RXCHAR = 1 };

/* Flags of a device-list node. */
enum { FT_FLAGS_OPENED = 1, FT_FLAGS_HISPEED = 2 };

/* Chip types of a device-list node. */
enum {
    FT_DEVICE_BM = 0,
    FT_DEVICE_AM = 1,
    FT_DEVICE_100AX = 2,
    FT_DEVICE_UNKNOWN = 3,
    FT_DEVICE_2232C = 4,
    FT_DEVICE_232R = 5,
    FT_DEVICE_2232H = 6,
    FT_DEVICE_4232H = 7,
    FT_DEVICE_232H = 8,
    FT_DEVICE_X_SERIES = 9,
};

/* One entry of the device list, as FT_GetDeviceInfoList fills it.
 * ID is the vendor identifier in the high 16 bits and the product identifier
 * in the low 16 bits; LocId is the USB bus number times 256 plus the device
 * address. Texts are zero-terminated. */
typedef struct FT_DEVICE_LIST_INFO_NODE {
    uint32_t Flags;
    uint32_t Type;
    uint32_t ID;
    uint32_t LocId;
    char SerialNumber[16];
    char Description[64];
    FT_HANDLE ftHandle; /* the handle while this process holds the device, else null */
} FT_DEVICE_LIST_INFO_NODE;

/* The caller's notification record. The library, when an event of the
 * registered mask occurs, locks `mutex`, sets `pending` to 1, broadcasts
 * `cond` and unlocks. The caller initialises the mutex and the condition
 * (default attributes: the condition's clock is the wall clock) and clears
 * `pending` when it has seen the event. */
typedef struct FT_EVENT_HANDLE {
    pthread_cond_t cond;
    pthread_mutex_t mutex;
    int pending;
} FT_EVENT_HANDLE;

/* Builds the library's device list and gives its length. */
FT_STATUS FT_CreateDeviceInfoList(uint32_t* count);
/* Copies the list built by the last FT_CreateDeviceInfoList into `nodes`,
 * which must hold `*count` nodes on entry; `*count` is set to the number
 * copied (at most the list's length). */
FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count);
/* Opens the device at `index` of the device list. */
FT_STATUS FT_Open(int index, FT_HANDLE* handle);
FT_STATUS FT_Close(FT_HANDLE handle);
FT_STATUS FT_ResetDevice(FT_HANDLE handle);
FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask);
/* USB transfer sizes in bytes, IN then OUT. */
FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, uint32_t in_size, uint32_t out_size);
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baud_rate);
/* Time-outs in milliseconds. A read time-out of 0 makes FT_Read wait until it
 * has every byte asked for; a write time-out of 0 does not bound a write. */
FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t read_timeout, uint32_t write_timeout);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t word_length, uint8_t stop_bits, uint8_t parity);
FT_STATUS FT_SetFlowControl(FT_HANDLE handle, uint16_t mode, uint8_t xon, uint8_t xoff);
FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t milliseconds);
/* Registers `record` (an FT_EVENT_HANDLE*) for the events of `mask`; a null
 * record or a mask of 0 unregisters. Closing the device unregisters too. */
FT_STATUS FT_SetEventNotification(FT_HANDLE handle, uint32_t mask, void* record);
/* Number of received bytes waiting to be read. */
FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rx_bytes);
/* Received bytes waiting, bytes waiting to go out, and the pending event bits.
 * A device that failed or was unplugged gives FT_IO_ERROR. */
FT_STATUS FT_GetStatus(FT_HANDLE handle, uint32_t* rx_bytes, uint32_t* tx_bytes, uint32_t* event_status);
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t count, uint32_t* read);
FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t count, uint32_t* written);
/* A vendor/product pair that listing and opening recognise besides FTDI's own. */
FT_STATUS FT_SetVIDPID(uint32_t vendor, uint32_t product);

#ifdef __cplusplus
}
#endif

#endif

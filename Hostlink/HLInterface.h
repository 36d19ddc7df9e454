// The flat interface of libhostlink: C functions that list the reachable ports
// and create, connect, query and destroy a card client and send its requests.
#ifndef HOSTLINK_HLINTERFACE_H
#define HOSTLINK_HLINTERFACE_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifndef QDX_ERROR_CODE_DEFINED
#define QDX_ERROR_CODE_DEFINED
typedef uint32_t QDX_ERROR_CODE;
#endif

#ifdef __cplusplus
class CHostlink;
#else
typedef struct CHostlink CHostlink;
#endif

// One port description, 268 bytes; callers pass arrays of up to 255 records.
typedef struct stComInfo {
    char SerialNumber[128]; // zero-terminated
    char Name[128];         // the port's description, zero-terminated
    uint32_t Index;         // the number HLConnect takes
    uint8_t IsUsed;         // 1 when another user holds the port
    uint8_t TypeCo;         // port type: 0 FTDI D2XX, 1 Cypress, 4 TCP, 5 libusb, 255 unset
    uint16_t VendorID;      // libusb ports only, else 0
    uint16_t ProductID;     // libusb ports only, else 0
} stComInfo;

#ifdef __cplusplus
static_assert(sizeof(stComInfo) == 268, "stComInfo is a 268-byte record");
static_assert(offsetof(stComInfo, Index) == 256 && offsetof(stComInfo, TypeCo) == 261 &&
                  offsetof(stComInfo, ProductID) == 264,
              "stComInfo field offsets");
#endif

// Most records HLGetComInfoList fills: its count is one byte.
#define HL_COM_INFO_LIST_MAX 255

// Reply buffers the flat requests assume their callers pass: the watcher probe
// reads by id into 256 bytes, the network core executes commands into 512.
// A longer reply is refused with 0x3010000D and nothing is copied.
#define HL_READ_BY_ID_REPLY_CAPACITY 256
#define HL_EXEC_BY_ID_REPLY_CAPACITY 512

#ifdef __cplusplus
extern "C" {
#endif

CHostlink* HLGetInstance(uint32_t port_type);
void HLCloseInstance(CHostlink* card);
QDX_ERROR_CODE HLConnect(CHostlink* card, uint8_t index);
bool HLIsOpen(CHostlink* card);
QDX_ERROR_CODE HLDisconnect(CHostlink* card);
void* HLGetComHandle(CHostlink* card);
void HLGetComInfo(CHostlink* card, stComInfo* info);
void HLGetComInfoList(stComInfo* list, uint8_t* count);

QDX_ERROR_CODE HLReadMemoryRq(CHostlink* card, uint8_t dst, uint8_t offset, uint8_t count, bool crc);
QDX_ERROR_CODE HLReadByIdRq(CHostlink* card, uint8_t dst, uint8_t id, uint8_t mode, uint16_t* reply_length,
                            uint8_t* reply_data, bool crc);
QDX_ERROR_CODE HLReadSnRq(CHostlink* card, uint8_t dst, bool crc);
QDX_ERROR_CODE HLReadLastSwRq(CHostlink* card, uint8_t dst, bool crc);
QDX_ERROR_CODE HLReadErrorRq(CHostlink* card, uint8_t dst, bool crc);
QDX_ERROR_CODE HLWriteMemoryRq(CHostlink* card, uint8_t dst, uint8_t offset, uint16_t length, uint8_t* data,
                               bool crc);
QDX_ERROR_CODE HLWriteByIdRq(CHostlink* card, uint8_t dst, uint8_t id, uint16_t length, uint8_t* data, bool crc);
QDX_ERROR_CODE HLExecByIdRq(CHostlink* card, uint8_t dst, uint8_t id, uint16_t length, uint8_t* data,
                            uint16_t* reply_length, uint8_t* reply_data, bool crc);
QDX_ERROR_CODE HLResetRq(CHostlink* card, uint8_t dst, uint8_t type, bool crc);
QDX_ERROR_CODE HLSetModeRq(CHostlink* card, uint8_t dst, uint8_t mode, bool crc);
QDX_ERROR_CODE HLGetModeRq(CHostlink* card, uint8_t dst, bool crc);

#ifdef __cplusplus
}
#endif

#endif

// Controller commands: one C function per command of the board's FullFIP
// communication controller. Each sends exactly one command (FIP_VALID_MEDIUM
// in FIELDUAL mode on a USB board sends up to four) by the road of the board:
// one ioctl on a PCI/PCIe board's device node, one exec-by-id card request on
// a USB board (FipCodeRoads.h), turns the controller's reply into a code and
// copies reply data to the caller. The layer keeps no state of its own.
//
// Every function takes the session first and returns a QDX_ERROR_CODE, except
// the self-tests, which return a verdict (1 passed, 0 failed). Codes:
//   0x30004009  no board in the session (handle -1, unknown kind)
//   0xFFFFFFFF  the ioctl system call failed
//   0x3000000D  the reply does not hold what the command expects
//   0x6000000x  the controller refused the command (status bit 7, reason x)
//   0x30008000  a PCI-only command on a USB board
//   and the card library's codes on the USB road.
#ifndef BUSKERN_FIPCODEACCESS_H
#define BUSKERN_FIPCODEACCESS_H

#include "BusKernMemMng.h"
#include "BusKernTypes.h"

#ifdef __cplusplus
extern "C" {
#endif


// Controller memory: 16-bit words in pages of 64 words.
#define FIP_PAGE_WORDS 64
#define FIP_PAGE_BYTES 128
#define FIP_PAGE_LIMIT 0x4000u        // page numbers run below this
#define FIP_WORD_ADDRESS_LIMIT 0x100000u
// Data buffer of the variable reads: PDU type, length, value; the refreshment
// status goes to byte 130, the production status and time to bytes 130 to 134.
#define FIP_VAR_BUFFER_SIZE 131
#define FIP_VAR_TIME_BUFFER_SIZE 135
#define FIP_VAR_STATUS_OFFSET 130
#define FIP_LSTPRESENT_SIZE 70
#define FIP_PURGE_MSG_MAX_WORDS 64
#define FIP_MSG_CHANNEL_MAX 8
#define FIP_BA_PARAM_WORDS 5

QDX_ERROR_CODE FIP_START_CIRCUIT(buskern_device_handle session);
uint8_t FIP_TEST_W_FIFO(buskern_device_handle session);
uint8_t FIP_TEST_R_FIFO(buskern_device_handle session);
uint8_t FIP_TEST_IRQ(buskern_device_handle session);
uint8_t FIP_TEST_REGISTERS(buskern_device_handle session);
uint8_t FIP_TEST_TIMERS(buskern_device_handle session);
QDX_ERROR_CODE FIP_VALID_CIRCUIT(buskern_device_handle session);
QDX_ERROR_CODE FIP_GET_MEDIUM(buskern_device_handle session, FIP_MEDIUM* medium);
// redundancy 1: the controller handles both channels; 0: the FIELDUAL chip does.
QDX_ERROR_CODE FIP_VALID_MEDIUM(buskern_device_handle session, uint8_t redundancy, uint16_t command);
QDX_ERROR_CODE FIP_NOISE_MANAGEMENT(buskern_device_handle session, uint8_t on);
QDX_ERROR_CODE FIP_WRITE_PHY(buskern_device_handle session, uint16_t page, const uint8_t* data);
QDX_ERROR_CODE FIP_READ_PHY(buskern_device_handle session, uint16_t page, uint8_t* data);
QDX_ERROR_CODE FIP_WRITE_WORD(buskern_device_handle session, uint32_t address, uint16_t value);
QDX_ERROR_CODE FIP_READ_WORD(buskern_device_handle session, uint32_t address, uint16_t* value);
QDX_ERROR_CODE FIP_WRITE_DESC(buskern_device_handle session, uint32_t address, const uint16_t* words);
QDX_ERROR_CODE FIP_WRITE_VAR(buskern_device_handle session, uint16_t key, const uint8_t* value);
QDX_ERROR_CODE FIP_READ_VAR(buskern_device_handle session, uint16_t key, uint8_t* data, uint8_t* is_prompt,
                            uint8_t* is_refreshed);
QDX_ERROR_CODE FIP_READ_VAR_SVF(buskern_device_handle session, uint16_t key, uint8_t* data, uint8_t* is_prompt,
                                uint8_t* is_refreshed);
QDX_ERROR_CODE FIP_READ_VAR_TIME(buskern_device_handle session, uint16_t key, uint8_t* data,
                                 uint32_t* production_time, uint32_t* transmission_time,
                                 uint32_t* consumption_time, uint32_t* reception_time, uint8_t* is_prompt,
                                 uint8_t* is_refreshed);
QDX_ERROR_CODE FIP_READ_LSTPRESENT(buskern_device_handle session, uint8_t* list);
QDX_ERROR_CODE FIP_SEND_APER(buskern_device_handle session, uint16_t key, uint8_t queue);
QDX_ERROR_CODE FIP_PURGE_APER(buskern_device_handle session, uint8_t queue);
QDX_ERROR_CODE FIP_READ_EVT(buskern_device_handle session, uint16_t* code, uint16_t* parameter);
QDX_ERROR_CODE FIP_ACQ_EOC(buskern_device_handle session, uint16_t value);
QDX_ERROR_CODE FIP_WRITE_MSG(buskern_device_handle session, uint16_t channel, const FIP_MSG* msg, uint8_t* status);
QDX_ERROR_CODE FIP_READ_MSG(buskern_device_handle session, FIP_MSG* msg);
QDX_ERROR_CODE FIP_PURGE_MSG(buskern_device_handle session, uint16_t channel, uint16_t* count, uint16_t* words);
QDX_ERROR_CODE FIP_START_BA(buskern_device_handle session, uint16_t macrocycle);
QDX_ERROR_CODE FIP_STOP_BA(buskern_device_handle session);
QDX_ERROR_CODE FIP_CONTINUE_BA(buskern_device_handle session, uint16_t macrocycle);
QDX_ERROR_CODE FIP_CHANGE_MACROCYCLE(buskern_device_handle session, uint16_t macrocycle);
QDX_ERROR_CODE FIP_SYNCHRO_BA(buskern_device_handle session);
QDX_ERROR_CODE FIP_CHANGE_PARAM_BA(buskern_device_handle session, const uint16_t* parameters);

// --- Controller memory and configuration as a whole -------------------------
// Clears controller pages 0 to 2047 (a USB board clears its memory itself).
QDX_ERROR_CODE FULLFIP_RAZ_MEMORY(buskern_device_handle session);
// The eight-step load, traced on standard output: device record, controller
// reset, memory clear, microcode, station configuration (the session takes
// `user` over; on any failure it is freed unless the session keeps it),
// controller configuration record, install, and the unload after a failure
// from step 5 on.
QDX_ERROR_CODE LOAD_CONF(buskern_device_handle session, const FIP_DEVICECONF* device, FIP_USERCONF* user);
// Controller reset, memory clear, and the session's controller configuration,
// station configuration and context dropped.
QDX_ERROR_CODE UNLOAD_CONF(buskern_device_handle session);
// direction 0: a variable the station produces, 1: one it consumes.
QDX_ERROR_CODE GET_ACCESSKEY(buskern_device_handle session, uint16_t identifier, uint8_t direction, uint16_t* key);
QDX_ERROR_CODE GET_ID(buskern_device_handle session, uint16_t key, uint16_t* identifier, uint8_t* direction);
// Word offsets of the two macrocycle programs in the bus arbitrator zone.
QDX_ERROR_CODE GET_MACROCYCLE_ADDRESS(buskern_device_handle session, uint16_t* macrocycle1, uint16_t* macrocycle2);

// --- Debugging dumps on standard output -------------------------------------
void test_read_page_by_phy(buskern_device_handle session, uint16_t page);
void test_read_fipcode_conf_fullfip_memory(buskern_device_handle session);
void test_fipuserconf_times(buskern_device_handle session);

#ifdef __cplusplus
}
#endif

#endif

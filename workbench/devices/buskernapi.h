#pragma once

// The network core's flat operations that the workbench calls: board listing
// and sessions for the board detection, and the station life cycle, exchanges
// and bus arbiter commands for the station runners. The workbench links either
// libbuskern or, in its tests, a recording stand-in with the same symbols.
#include "BusKernTypes.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// RGB LED colour of a board: bit 0 blue, bit 1 green, bit 2 red.
typedef uint32_t LED_RGB_COLOR;

#ifndef FIP_MEDIUM_DEFINED
#define FIP_MEDIUM_DEFINED
#pragma pack(push, 1)
// Medium and bus arbiter status, ten 16-bit words.
typedef struct FIP_MEDIUM {
    uint16_t No_Error_Channel1;
    uint16_t No_Error_Channel2;
    uint16_t Error_Channel1;
    uint16_t Error_Channel2;
    uint16_t Error_No_Echo;
    uint16_t Error_Testp_Channel1;
    uint16_t Error_Testp_Channel2;
    uint16_t BA_Current_Macrocyle;
    uint16_t BA_Status;
    uint16_t FIELDUAL_Status;  // bits 0/1 channel active, 2/3 transmit error, 4/5 watchdog error
} FIP_MEDIUM;
#pragma pack(pop)
#endif

// --- boards and sessions ---
QDX_ERROR_CODE buskern_get_devices_number(uint8_t* count);
QDX_ERROR_CODE buskern_get_devices_list(FIP_DEVICECONF* list, uint8_t* count);
buskern_device_handle buskern_device_open(int32_t device_type, uint8_t device_index, QDX_ERROR_CODE* error);
QDX_ERROR_CODE buskern_device_close(buskern_device_handle session);
QDX_ERROR_CODE buskern_get_rgb_led(buskern_device_handle session, LED_RGB_COLOR* colour);
QDX_ERROR_CODE buskern_set_rgb_led(buskern_device_handle session, LED_RGB_COLOR colour);
QDX_ERROR_CODE buskern_get_monitoring_infos(buskern_device_handle session, void* record);
const char* buskern_get_error_str(QDX_ERROR_CODE code);

// --- station and network ---
QDX_ERROR_CODE buskern_init_network(buskern_device_handle session, uint32_t format, const char* path,
                                    FIP_CALLBACKS* callbacks);
QDX_ERROR_CODE buskern_start_network(buskern_device_handle session);
QDX_ERROR_CODE buskern_stop_network(buskern_device_handle session);
QDX_ERROR_CODE buskern_set_file_reception_dir_path(buskern_device_handle session, const char* dir);

// --- medium and bus arbiter ---
QDX_ERROR_CODE buskern_get_medium(buskern_device_handle session, FIP_MEDIUM* medium);
QDX_ERROR_CODE buskern_set_medium_cmd(buskern_device_handle session, uint16_t command);
QDX_ERROR_CODE buskern_start_ba(buskern_device_handle session, uint8_t macrocycle);
QDX_ERROR_CODE buskern_stop_ba(buskern_device_handle session);
QDX_ERROR_CODE buskern_change_macrocycle(buskern_device_handle session, uint8_t macrocycle);

// --- variables, messages, events, files ---
QDX_ERROR_CODE buskern_write_var_by_id(buskern_device_handle session, uint16_t identifier, const uint8_t* value);
QDX_ERROR_CODE buskern_read_var_by_id(buskern_device_handle session, uint16_t identifier, uint8_t* buffer,
                                      uint8_t* promptness, uint8_t* refreshment);
QDX_ERROR_CODE buskern_send_aper_by_id(buskern_device_handle session, uint16_t identifier, uint8_t mode);
QDX_ERROR_CODE buskern_purge_aper(buskern_device_handle session, uint8_t mode);
QDX_ERROR_CODE buskern_read_evt(buskern_device_handle session, uint16_t* code, uint16_t* parameter);
QDX_ERROR_CODE buskern_write_msg(buskern_device_handle session, uint16_t channel, FIP_MSG* message);
QDX_ERROR_CODE buskern_read_msg(buskern_device_handle session, FIP_MSG* message);
QDX_ERROR_CODE buskern_purge_msg(buskern_device_handle session, uint16_t channel, uint16_t* count,
                                 uint16_t* blocks);
QDX_ERROR_CODE buskern_send_file(buskern_device_handle session, uint16_t channel, uint16_t destination_identifier,
                                 uint8_t destination_segment, uint16_t source_identifier, uint8_t source_segment,
                                 const char* path);
QDX_ERROR_CODE buskern_abort_file_emission(buskern_device_handle session);

#ifdef __cplusplus
}
static_assert(sizeof(FIP_MEDIUM) == 20, "medium record layout");
#endif

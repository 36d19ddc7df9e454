// The network core's flat interface: boards and sessions, network life cycle,
// configuration lookups, variables, aperiodic requests and events, tags,
// messages and file transfer, and bus arbiter control.
//
// Every operation returns a QDX_ERROR_CODE (0 = success) unless said
// otherwise, and every session operation takes the session handle first.
// A null handle is a session without data: 0x30004009.
//
// Threads: a session is used by one thread at a time. The event and
// end-of-cycle callbacks run on the session's interrupt thread and count as
// the caller's use; the file-transfer callbacks run inside buskern_read_evt,
// buskern_read_msg and buskern_abort_file_emission on the caller's thread.
#ifndef BUSKERN_BUSKERN_H
#define BUSKERN_BUSKERN_H

#include "BusKernTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// RGB LED colour: bit 0 blue, bit 1 green, bit 2 red.
typedef enum LED_RGB_COLOR {
    LED_RGB_BLACK = 0,
    LED_RGB_BLUE = 1,
    LED_RGB_GREEN = 2,
    LED_RGB_CYAN = 3,
    LED_RGB_RED = 4,
    LED_RGB_MAGENTA = 5,
    LED_RGB_YELLOW = 6,
    LED_RGB_WHITE = 7
} LED_RGB_COLOR;

// buskern_init_network file types.
enum { BUSKERN_FILE_XML = 0, BUSKERN_FILE_BINARY = 1 };

// FIP_MEDIUM.BA_Status values.
enum {
    BA_STATUS_STOPPED = 0x0000,
    BA_STATUS_STARTING = 0x0003,
    BA_STATUS_IDLE = 0x0007,
    BA_STATUS_APER_MSG_WINDOW = 0x8004,
    BA_STATUS_APER_VAR_WINDOW = 0x800B,
    BA_STATUS_WAITING_TIME = 0x8010,
    BA_STATUS_MACRO_END = 0x8022,
    BA_STATUS_SENDING_ID_DAT = 0x8023,
    BA_STATUS_SENDING_ID_MSG = 0x8025,
    BA_STATUS_TESTING = 0x8028,
    BA_STATUS_TESTING_END = 0x8029,
    BA_STATUS_WAITING_SYNC = 0x8031,
    BA_STATUS_WAITING_SYNC_SILENT = 0x8032,
    BA_STATUS_PENDING = 0x8038
};

// Controller event codes read by buskern_read_evt (0x05nn: BA_SUSPEND number nn).
enum {
    EVT_SEND_VAR_T = 0x0100,
    EVT_SEND_APU = 0x0130,
    EVT_SEND_APN = 0x0131,
    EVT_SEND_MSG = 0x0140,
    EVT_RECEIVE_VAR_T = 0x0200,
    EVT_RECEIVE_MSG = 0x0240,
    EVT_BA_ACTIVITY = 0x0400,
    EVT_BA_STOP1 = 0x0401,
    EVT_BA_STOP2 = 0x0402,
    EVT_BA_STOP3 = 0x0404,
    EVT_BA_IDLE = 0x0408,
    EVT_BA_SUSPEND = 0x0500,
    EVT_SEND_VAR_P = 0x8100,
    EVT_RECEIVE_VAR_P = 0x8200
};

// ---------------------------------------------------------------------------
// Boards and sessions
// ---------------------------------------------------------------------------

BUSKERN_API QDX_ERROR_CODE buskern_get_devices_number(uint8_t* count);
// Fills one record per board (room for 20) and the count.
BUSKERN_API QDX_ERROR_CODE buskern_get_devices_list(FIP_DEVICECONF* list, uint8_t* count);
// The board's record; its in-use byte is always left 0.
BUSKERN_API QDX_ERROR_CODE buskern_get_deviceconf(int32_t device_type, uint8_t device_index, FIP_DEVICECONF* conf);
// A new session on the board, or null with the reason in *error.
BUSKERN_API buskern_device_handle buskern_device_open(int32_t device_type, uint8_t device_index,
                                                      QDX_ERROR_CODE* error);
// Stops a network that still runs, closes the board and frees the session.
BUSKERN_API QDX_ERROR_CODE buskern_device_close(buskern_device_handle handle);
BUSKERN_API QDX_ERROR_CODE buskern_get_access_mode(buskern_device_handle handle, uint8_t* mode);
// Only before buskern_init_network (0x30008018 afterwards).
BUSKERN_API QDX_ERROR_CODE buskern_set_access_mode(buskern_device_handle handle, uint8_t mode);
BUSKERN_API QDX_ERROR_CODE buskern_get_rgb_led(buskern_device_handle handle, LED_RGB_COLOR* colour);
BUSKERN_API QDX_ERROR_CODE buskern_set_rgb_led(buskern_device_handle handle, LED_RGB_COLOR colour);
// `record` is the device-access layer's monitoring record (HWX_MONITORING),
// which begins with the board temperature in degrees Celsius as a float.
BUSKERN_API QDX_ERROR_CODE buskern_get_monitoring_infos(buskern_device_handle handle, void* record);
// Text of any code of the suite, in a buffer that the next call overwrites.
BUSKERN_API const char* buskern_get_error_str(uint32_t code);

// ---------------------------------------------------------------------------
// Network life cycle
// ---------------------------------------------------------------------------

// Reads the station file (BUSKERN_FILE_XML or BUSKERN_FILE_BINARY), builds the
// run-time context, loads the controller and copies the callback block.
BUSKERN_API QDX_ERROR_CODE buskern_init_network(buskern_device_handle handle, int32_t file_type, const char* path,
                                                const FIP_CALLBACKS* callbacks);
// The line of the XML station file at which this thread's last
// buskern_init_network refused it (0x30006000: the parser's error, 0x30006002:
// an element it cannot take, such as a tag type name the codec does not
// know), so that a program can point its user at it; 0 when that call
// succeeded, read no XML file or the failure has no line.
BUSKERN_API uint32_t buskern_get_station_file_line(void);
BUSKERN_API QDX_ERROR_CODE buskern_start_network(buskern_device_handle handle);
BUSKERN_API QDX_ERROR_CODE buskern_stop_network(buskern_device_handle handle);
BUSKERN_API QDX_ERROR_CODE buskern_get_medium(buskern_device_handle handle, FIP_MEDIUM* medium);
BUSKERN_API QDX_ERROR_CODE buskern_set_medium_cmd(buskern_device_handle handle, uint16_t command);
BUSKERN_API QDX_ERROR_CODE buskern_irq_wait_for(buskern_device_handle handle, uint8_t* event, uint8_t* end_of_cycle);
BUSKERN_API QDX_ERROR_CODE buskern_irq_resume(buskern_device_handle handle);
BUSKERN_API QDX_ERROR_CODE buskern_irq_rearm(buskern_device_handle handle);
BUSKERN_API QDX_ERROR_CODE buskern_reset_stats(buskern_device_handle handle);
// `record` is the device-access layer's statistics record (HWX_STATS).
BUSKERN_API QDX_ERROR_CODE buskern_get_stats(buskern_device_handle handle, void* record);

// ---------------------------------------------------------------------------
// Configuration lookups (pointers stay valid until the network is stopped
// or the session closed; the caller never frees them)
// ---------------------------------------------------------------------------

// Copies the 32-byte head of the station configuration.
BUSKERN_API QDX_ERROR_CODE buskern_get_config(buskern_device_handle handle, FIP_USERCONF* head);
BUSKERN_API QDX_ERROR_CODE buskern_get_var_config_by_id(buskern_device_handle handle, uint16_t identifier,
                                                        FIP_USERVAR* out);
BUSKERN_API FIP_USERVAR* buskern_get_var_config_ptr_by_id(buskern_device_handle handle, uint16_t identifier);
BUSKERN_API FIP_VAR_CTX* buskern_get_var_ctx_ptr_by_id(buskern_device_handle handle, uint16_t identifier);
BUSKERN_API QDX_ERROR_CODE buskern_get_var_config_by_name(buskern_device_handle handle, const char* name,
                                                          FIP_USERVAR* out);
BUSKERN_API FIP_USERVAR* buskern_get_var_config_ptr_by_name(buskern_device_handle handle, const char* name);
BUSKERN_API FIP_VAR_CTX* buskern_get_var_ctx_ptr_by_name(buskern_device_handle handle, const char* name);
BUSKERN_API QDX_ERROR_CODE buskern_get_msg_config_by_header(buskern_device_handle handle,
                                                            uint16_t destination_identifier,
                                                            uint8_t destination_segment, uint16_t source_identifier,
                                                            uint8_t source_segment, FIP_USERMSG* out);
BUSKERN_API FIP_USERMSG* buskern_get_msg_config_ptr_by_header(buskern_device_handle handle,
                                                              uint16_t destination_identifier,
                                                              uint8_t destination_segment,
                                                              uint16_t source_identifier, uint8_t source_segment);
BUSKERN_API FIP_MSG_CTX* buskern_get_msg_ctx_ptr_by_header(buskern_device_handle handle,
                                                           uint16_t destination_identifier,
                                                           uint8_t destination_segment, uint16_t source_identifier,
                                                           uint8_t source_segment);
BUSKERN_API QDX_ERROR_CODE buskern_get_tag_config_by_id(buskern_device_handle handle, uint16_t tag_identifier,
                                                        FIP_USERTAG* out);
BUSKERN_API FIP_USERTAG* buskern_get_tag_config_ptr_by_id(buskern_device_handle handle, uint16_t tag_identifier);
BUSKERN_API FIP_TAG_CTX* buskern_get_tag_ctx_ptr_by_id(buskern_device_handle handle, uint16_t tag_identifier);
BUSKERN_API QDX_ERROR_CODE buskern_get_tag_config_by_name(buskern_device_handle handle, const char* name,
                                                          FIP_USERTAG* out);
BUSKERN_API FIP_USERTAG* buskern_get_tag_config_ptr_by_name(buskern_device_handle handle, const char* name);
BUSKERN_API FIP_TAG_CTX* buskern_get_tag_ctx_ptr_by_name(buskern_device_handle handle, const char* name);
// direction 0: a variable the station produces, 1: one it consumes.
BUSKERN_API QDX_ERROR_CODE buskern_get_var_key_by_id(buskern_device_handle handle, uint16_t identifier,
                                                     uint8_t direction, uint16_t* access_key);
BUSKERN_API QDX_ERROR_CODE buskern_get_var_id_by_key(buskern_device_handle handle, uint16_t access_key,
                                                     uint16_t* identifier, uint8_t* direction);

// ---------------------------------------------------------------------------
// Variables, aperiodic requests and events
// ---------------------------------------------------------------------------

// `value`: 126 data bytes. Read buffers: at least 131 bytes (135 for the time
// read), byte 0 the PDU type, byte 1 the length, the data from byte 2.
// A write by identifier keeps a copy of the value in the variable's context
// once the board answers it; a write by access key keeps none. Either leaves
// the variable in doubt when the board did not answer it (the card link's
// code of a request that got no answer: the write may still be carried
// out), and so does an answered write by key, until a write by identifier
// is answered; the OPC UA gateway shows such a variable as not Good. A null
// value is refused (0x30008007).
BUSKERN_API QDX_ERROR_CODE buskern_write_var_by_id(buskern_device_handle handle, uint16_t identifier,
                                                   const uint8_t* value);
BUSKERN_API QDX_ERROR_CODE buskern_write_var_by_key(buskern_device_handle handle, uint16_t access_key,
                                                    const uint8_t* value);
BUSKERN_API QDX_ERROR_CODE buskern_read_var_by_id(buskern_device_handle handle, uint16_t identifier, uint8_t* value,
                                                  uint8_t* is_prompt, uint8_t* is_refreshed);
BUSKERN_API QDX_ERROR_CODE buskern_read_var_by_key(buskern_device_handle handle, uint16_t access_key, uint8_t* value,
                                                   uint8_t* is_prompt, uint8_t* is_refreshed);
BUSKERN_API QDX_ERROR_CODE buskern_read_var_svf_by_id(buskern_device_handle handle, uint16_t identifier,
                                                      uint8_t* value, uint8_t* is_prompt, uint8_t* is_refreshed);
BUSKERN_API QDX_ERROR_CODE buskern_read_var_time_by_id(buskern_device_handle handle, uint16_t identifier,
                                                       uint8_t* value, uint32_t* production_time,
                                                       uint32_t* transmission_time, uint32_t* consumption_time,
                                                       uint32_t* reception_time, uint8_t* is_prompt,
                                                       uint8_t* is_refreshed);
BUSKERN_API QDX_ERROR_CODE buskern_send_aper_by_id(buskern_device_handle handle, uint16_t identifier, uint8_t queue);
BUSKERN_API QDX_ERROR_CODE buskern_purge_aper(buskern_device_handle handle, uint8_t queue);
BUSKERN_API QDX_ERROR_CODE buskern_def_var_event_by_id(buskern_device_handle handle, uint16_t identifier,
                                                       uint16_t event_definition);
// `list`: 70 bytes.
BUSKERN_API QDX_ERROR_CODE buskern_read_lstpresent(buskern_device_handle handle, uint8_t* list);
// Reads one controller event and advances the file transfers.
BUSKERN_API QDX_ERROR_CODE buskern_read_evt(buskern_device_handle handle, uint16_t* event_code,
                                            uint16_t* event_parameter);

// ---------------------------------------------------------------------------
// Tags
// ---------------------------------------------------------------------------

// Bit i of a byte array is bit (i mod 8) of byte (i div 8). SetBit and
// ClearBit return 1; TestBit returns the bit.
BUSKERN_API uint8_t SetBit(uint8_t* array, uint16_t bit);
BUSKERN_API uint8_t ClearBit(uint8_t* array, uint16_t bit);
BUSKERN_API uint8_t TestBit(const uint8_t* array, uint16_t bit);
// Pack a typed value into, and unpack it from, the tag's bit range of a
// variable's data bytes.
BUSKERN_API QDX_ERROR_CODE writeTagToFrame(FIP_TAG_CTX* tag, const void* value, uint8_t* data);
BUSKERN_API QDX_ERROR_CODE readTagFromFrame(FIP_TAG_CTX* tag, void* value, const uint8_t* data);

BUSKERN_API QDX_ERROR_CODE buskern_write_tag_by_id(buskern_device_handle handle, uint16_t tag_identifier,
                                                   const void* value);
BUSKERN_API QDX_ERROR_CODE buskern_write_tag_by_name(buskern_device_handle handle, const char* tag_name,
                                                     const void* value);
BUSKERN_API QDX_ERROR_CODE buskern_read_tag_by_id(buskern_device_handle handle, uint16_t tag_identifier, void* value);
BUSKERN_API QDX_ERROR_CODE buskern_read_tag_by_name(buskern_device_handle handle, const char* tag_name,
                                                    void* value);

// ---------------------------------------------------------------------------
// Messages and file transfer
// ---------------------------------------------------------------------------

// channel: emission channel 0 to 8.
BUSKERN_API QDX_ERROR_CODE buskern_write_msg(buskern_device_handle handle, uint16_t channel, const FIP_MSG* msg);
BUSKERN_API QDX_ERROR_CODE buskern_read_msg(buskern_device_handle handle, FIP_MSG* msg);
BUSKERN_API QDX_ERROR_CODE buskern_purge_msg(buskern_device_handle handle, uint16_t channel, uint16_t* count,
                                             uint16_t* list);
// Starts the session's file emission on the connection of these addresses;
// the chunks go to emission channel 0 whatever `channel` says.
BUSKERN_API QDX_ERROR_CODE buskern_send_file(buskern_device_handle handle, uint16_t channel,
                                             uint16_t destination_identifier, uint8_t destination_segment,
                                             uint16_t source_identifier, uint8_t source_segment, const char* path);
BUSKERN_API QDX_ERROR_CODE buskern_abort_file_emission(buskern_device_handle handle);
// The directory is prepended unchanged: give it with its trailing "/".
BUSKERN_API QDX_ERROR_CODE buskern_set_file_reception_dir_path(buskern_device_handle handle, const char* directory);
// Ends the transfer on that connection with `report` (0 for a complete one).
BUSKERN_API QDX_ERROR_CODE buskern_end_file_transfer(buskern_device_handle handle, FIP_MSG_CTX* msg_ctx,
                                                     uint32_t report);
// 1 when the file can be opened for reading, else 0.
BUSKERN_API int fileExists(const char* path);

// ---------------------------------------------------------------------------
// Bus arbiter control
// ---------------------------------------------------------------------------

// macrocycle 1 selects program 1, 0 and 2 program 2; above 2: 0x30003002.
BUSKERN_API QDX_ERROR_CODE buskern_start_ba(buskern_device_handle handle, uint8_t macrocycle);
BUSKERN_API QDX_ERROR_CODE buskern_stop_ba(buskern_device_handle handle);
// `address`: the one a BA_SUSPEND event reported.
BUSKERN_API QDX_ERROR_CODE buskern_continue_ba(buskern_device_handle handle, uint16_t address);
BUSKERN_API QDX_ERROR_CODE buskern_change_macrocycle(buskern_device_handle handle, uint8_t macrocycle);
BUSKERN_API QDX_ERROR_CODE buskern_synchro_ba(buskern_device_handle handle);
// `parameters`: five bus arbiter parameter words in host order.
BUSKERN_API QDX_ERROR_CODE buskern_change_param_ba(buskern_device_handle handle, const uint16_t* parameters);

// Time slots in `milliseconds` at a speed code (0 to 3) and time-slot code.
BUSKERN_API uint16_t MsToTSlot(uint8_t speed, uint8_t t_slot, uint16_t milliseconds);

#ifdef __cplusplus
}
static_assert(sizeof(LED_RGB_COLOR) == 4, "LED_RGB_COLOR is a 32-bit code");
#endif

#endif

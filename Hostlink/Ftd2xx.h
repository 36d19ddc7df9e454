// Thin wrappers over the FTDI D2XX functions, compiled into every program
// that includes this header. Each passes its arguments unchanged to one D2XX
// function and returns that function's status unchanged (no mapping to our
// error codes). Our D2XX library on Linux provides the functions the card
// library and the programs need; the wrappers of the others return
// FT_NOT_SUPPORTED without doing anything.
#ifndef HOSTLINK_FTD2XX_H
#define HOSTLINK_FTD2XX_H

#include <stdint.h>

#include "D2xxApi.h"

namespace Ftd2xx {

// Provided by our D2XX library.
static inline FT_STATUS open(int16_t index, FT_HANDLE* handle) { return FT_Open(index, handle); }
// The caller's handle is left as it was; it still holds the closed value.
static inline FT_STATUS close(FT_HANDLE handle) { return FT_Close(handle); }
// `*read` gets the count actually read, which may be fewer than `count` once the read timeout set
// by set_timeouts runs out.
static inline FT_STATUS read(FT_HANDLE handle, void* buffer, uint32_t count, uint32_t* read)
{
    return FT_Read(handle, buffer, count, read);
}
// `*written` may be fewer than `count`; the caller must check it to know what was sent.
static inline FT_STATUS write(FT_HANDLE handle, const void* buffer, uint32_t count, uint32_t* written)
{
    return FT_Write(handle, buffer, count, written);
}
// Call this first: its count tells how many nodes get_device_info_list needs room for.
static inline FT_STATUS create_device_info_list(uint32_t* count) { return FT_CreateDeviceInfoList(count); }
static inline FT_STATUS get_device_info_list(FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count)
{
    return FT_GetDeviceInfoList(nodes, count);
}
static inline FT_STATUS set_baudrate(FT_HANDLE handle, uint32_t baud_rate) { return FT_SetBaudRate(handle, baud_rate); }
// The three values are the D2XX constants for word length, stop bits and parity, passed as they
// are.
static inline FT_STATUS set_data_characteristics(FT_HANDLE handle, uint8_t word_length, uint8_t stop_bits,
                                                 uint8_t parity)
{
    return FT_SetDataCharacteristics(handle, word_length, stop_bits, parity);
}
// Both timeouts are in milliseconds, as D2XX takes them.
static inline FT_STATUS set_timeouts(FT_HANDLE handle, uint32_t read_timeout, uint32_t write_timeout)
{
    return FT_SetTimeouts(handle, read_timeout, write_timeout);
}
// `xon` and `xoff` matter only when `mode` selects XON/XOFF flow control.
static inline FT_STATUS set_flow_control(FT_HANDLE handle, uint16_t mode, uint8_t xon, uint8_t xoff)
{
    return FT_SetFlowControl(handle, mode, xon, xoff);
}
// `*rx_bytes` is the number of bytes waiting in the receive queue, which a read of that size can
// take without waiting.
static inline FT_STATUS get_queue_status(FT_HANDLE handle, uint32_t* rx_bytes)
{
    return FT_GetQueueStatus(handle, rx_bytes);
}
static inline FT_STATUS get_status(FT_HANDLE handle, uint32_t* rx_bytes, uint32_t* tx_bytes, uint32_t* event_status)
{
    return FT_GetStatus(handle, rx_bytes, tx_bytes, event_status);
}
// `record` is handed on untouched; what it must point to is set by the D2XX function and the
// platform.
static inline FT_STATUS set_event_notification(FT_HANDLE handle, uint32_t mask, void* record)
{
    return FT_SetEventNotification(handle, mask, record);
}
// `mask` chooses which buffers are cleared: receive, transmit or both.
static inline FT_STATUS purge(FT_HANDLE handle, uint32_t mask) { return FT_Purge(handle, mask); }
// Despite its name, this resets the device through FT_ResetDevice.
static inline FT_STATUS reset_com(FT_HANDLE handle) { return FT_ResetDevice(handle); }
// The timer is a uint8_t, so at most 255 milliseconds can be set.
static inline FT_STATUS set_latency_timer(FT_HANDLE handle, uint8_t milliseconds)
{
    return FT_SetLatencyTimer(handle, milliseconds);
}
static inline FT_STATUS set_usb_parameters(FT_HANDLE handle, uint32_t in_size, uint32_t out_size)
{
    return FT_SetUSBParameters(handle, in_size, out_size);
}
// No handle is taken: the vendor and product ids apply to the library as a whole, so they must be
// set before open to find such a device.
static inline FT_STATUS set_vid_pid(uint32_t vendor, uint32_t product) { return FT_SetVIDPID(vendor, product); }

// Not provided on this platform.
static inline FT_STATUS open_ex(void*, uint32_t, FT_HANDLE*) { return FT_NOT_SUPPORTED; }
// Out-parameters of the unsupported wrappers are never written; a caller must not read them after
// FT_NOT_SUPPORTED.
static inline FT_STATUS get_device_info_detail(uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, void*, void*,
                                               FT_HANDLE*)
{
    return FT_NOT_SUPPORTED;
}
static inline FT_STATUS list_devices(void*, void*, uint32_t) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS set_divisor(FT_HANDLE, uint16_t) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS set_dtr(FT_HANDLE) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS clr_dtr(FT_HANDLE) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS set_rts(FT_HANDLE) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS clr_rts(FT_HANDLE) { return FT_NOT_SUPPORTED; }
// The modem line status stays unknown, and set_dtr and set_rts leave the lines as they are.
static inline FT_STATUS get_modem_status(FT_HANDLE, uint32_t*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS get_device_info(FT_HANDLE, uint32_t*, uint32_t*, char*, char*, void*)
{
    return FT_NOT_SUPPORTED;
}
static inline FT_STATUS get_driver_version(FT_HANDLE, uint32_t*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS get_library_version(uint32_t*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS get_com_port_number(FT_HANDLE, int32_t*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS set_chars(FT_HANDLE, uint8_t, uint8_t, uint8_t, uint8_t) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS set_break_on(FT_HANDLE) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS set_break_off(FT_HANDLE) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS cycle_port(FT_HANDLE) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS rescan() { return FT_NOT_SUPPORTED; }
static inline FT_STATUS reload(uint16_t, uint16_t) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS set_reset_pipe_retry_count(FT_HANDLE, uint32_t) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS stop_in_task(FT_HANDLE) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS restart_in_task(FT_HANDLE) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS set_deadman_timeout(FT_HANDLE, uint32_t) { return FT_NOT_SUPPORTED; }
// The ids given to set_vid_pid cannot be read back here.
static inline FT_STATUS get_vid_pid(uint32_t*, uint32_t*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS get_device_loc_id(FT_HANDLE, uint32_t*) { return FT_NOT_SUPPORTED; }
// `*value` keeps whatever it held before the call.
static inline FT_STATUS read_ee(FT_HANDLE, uint32_t, uint16_t*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS write_ee(FT_HANDLE, uint32_t, uint16_t) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS erase_ee(FT_HANDLE) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS ee_read(FT_HANDLE, void*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS ee_read_ex(FT_HANDLE, void*, char*, char*, char*, char*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS ee_program(FT_HANDLE, void*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS ee_program_ex(FT_HANDLE, void*, char*, char*, char*, char*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS ee_ua_size(FT_HANDLE, uint32_t*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS ee_ua_read(FT_HANDLE, uint8_t*, uint32_t, uint32_t*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS ee_ua_write(FT_HANDLE, uint8_t*, uint32_t) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS eeprom_read(FT_HANDLE, void*, uint32_t, char*, char*, char*, char*)
{
    return FT_NOT_SUPPORTED;
}
static inline FT_STATUS eeprom_program(FT_HANDLE, void*, uint32_t, char*, char*, char*, char*)
{
    return FT_NOT_SUPPORTED;
}
// The value given to set_latency_timer cannot be read back, so a caller must keep it itself.
static inline FT_STATUS get_latency_timer(FT_HANDLE, uint8_t*) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS set_bit_mode(FT_HANDLE, uint8_t, uint8_t) { return FT_NOT_SUPPORTED; }
static inline FT_STATUS get_bit_mode(FT_HANDLE, uint8_t*) { return FT_NOT_SUPPORTED; }

} // namespace Ftd2xx

#endif

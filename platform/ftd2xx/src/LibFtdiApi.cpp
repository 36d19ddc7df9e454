/*
 * Keeps the table of libftdi1 and libusb entry points that libftdi_api() hands out, starting with
 * one bound to the real library functions; set_libftdi_api swaps it atomically.
 */
#include "LibFtdiApi.h"

#include <atomic>

namespace d2xx {

namespace {

// Positional aggregate initialization, so entries must follow the field order of LibFtdiApi.
const LibFtdiApi kLibFtdi = {
    ftdi_new,
    ftdi_free,
    ftdi_usb_find_all,
    ftdi_list_free,
    ftdi_usb_get_strings,
    ftdi_usb_open_dev,
    ftdi_usb_close,
    ftdi_usb_reset,
    ftdi_tciflush,
    ftdi_tcoflush,
    ftdi_read_data_set_chunksize,
    ftdi_write_data_set_chunksize,
    ftdi_set_baudrate,
    ftdi_set_line_property,
    ftdi_setflowctrl,
    ftdi_setflowctrl_xonxoff,
    ftdi_set_latency_timer,
    ftdi_read_data,
    ftdi_write_data,
    libusb_ref_device,
    libusb_unref_device,
    libusb_get_device_descriptor,
    libusb_get_bus_number,
    libusb_get_device_address,
    libusb_get_device_speed,
};

std::atomic<const LibFtdiApi*> g_api{&kLibFtdi};

} // namespace

const LibFtdiApi& libftdi_api()
{
    return *g_api.load();
}

void set_libftdi_api(const LibFtdiApi* api)
{
    // Null falls back to the real table, so the load above never dereferences null.
    g_api.store(api ? api : &kLibFtdi);
}

} // namespace d2xx

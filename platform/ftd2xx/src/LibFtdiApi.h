// The libftdi1 and libusb calls of our D2XX library, gathered behind one
// table of function pointers so that tests can stand in for an FTDI device
// (see the card library's LibUsbApi for the same seam over libusb). The
// table in use is the real libraries' unless a test installs its own.
#ifndef PLATFORM_FTD2XX_LIBFTDIAPI_H
#define PLATFORM_FTD2XX_LIBFTDIAPI_H

#include <stdint.h>

#include <libftdi1/ftdi.h>
#include <libusb.h>

namespace d2xx {

struct LibFtdiApi {
    ftdi_context* (*new_context)();
    void (*free_context)(ftdi_context* ftdi);
    int (*usb_find_all)(ftdi_context* ftdi, ftdi_device_list** list, int vendor, int product);
    void (*list_free)(ftdi_device_list** list);
    int (*usb_get_strings)(ftdi_context* ftdi, libusb_device* dev, char* manufacturer, int manufacturer_length,
                           char* description, int description_length, char* serial, int serial_length);
    int (*usb_open_dev)(ftdi_context* ftdi, libusb_device* dev);
    int (*usb_close)(ftdi_context* ftdi);
    int (*usb_reset)(ftdi_context* ftdi);
    int (*tciflush)(ftdi_context* ftdi);
    int (*tcoflush)(ftdi_context* ftdi);
    int (*read_data_set_chunksize)(ftdi_context* ftdi, unsigned int size);
    int (*write_data_set_chunksize)(ftdi_context* ftdi, unsigned int size);
    int (*set_baudrate)(ftdi_context* ftdi, int baud_rate);
    int (*set_line_property)(ftdi_context* ftdi, ftdi_bits_type bits, ftdi_stopbits_type stop_bits,
                             ftdi_parity_type parity);
    int (*setflowctrl)(ftdi_context* ftdi, int flow_control);
    int (*setflowctrl_xonxoff)(ftdi_context* ftdi, unsigned char xon, unsigned char xoff);
    int (*set_latency_timer)(ftdi_context* ftdi, unsigned char latency);
    int (*read_data)(ftdi_context* ftdi, unsigned char* buffer, int size);
    int (*write_data)(ftdi_context* ftdi, const unsigned char* buffer, int size);

    libusb_device* (*ref_device)(libusb_device* dev);
    void (*unref_device)(libusb_device* dev);
    int (*get_device_descriptor)(libusb_device* dev, libusb_device_descriptor* descriptor);
    uint8_t (*get_bus_number)(libusb_device* dev);
    uint8_t (*get_device_address)(libusb_device* dev);
    int (*get_device_speed)(libusb_device* dev);
};

// The table in use.
const LibFtdiApi& libftdi_api();
// Installs a table (tests); null restores the real libraries. The table must
// outlive its use, and no device may be open across the change.
void set_libftdi_api(const LibFtdiApi* api);

} // namespace d2xx

#endif

// The libusb calls of the libusb transport, gathered behind one table of
// function pointers so that tests can stand in for the USB bus. The table in
// use is libusb itself unless a test installs its own.
#ifndef HOSTLINK_LIBUSBAPI_H
#define HOSTLINK_LIBUSBAPI_H

#include <stdint.h>
#include <sys/types.h>

#include <libusb.h>

struct LibUsbApi {
    int (*init)(libusb_context** context);
    void (*exit)(libusb_context* context);
    ssize_t (*get_device_list)(libusb_context* context, libusb_device*** list);
    void (*free_device_list)(libusb_device** list, int unref_devices);
    int (*get_device_descriptor)(libusb_device* device, libusb_device_descriptor* descriptor);
    int (*get_device_speed)(libusb_device* device);
    int (*open)(libusb_device* device, libusb_device_handle** handle);
    void (*close)(libusb_device_handle* handle);
    int (*claim_interface)(libusb_device_handle* handle, int interface_number);
    int (*release_interface)(libusb_device_handle* handle, int interface_number);
    int (*get_string_descriptor_ascii)(libusb_device_handle* handle, uint8_t index, unsigned char* data, int length);
    int (*get_config_descriptor)(libusb_device* device, uint8_t index, libusb_config_descriptor** config);
    void (*free_config_descriptor)(libusb_config_descriptor* config);
    int (*bulk_transfer)(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                         int* transferred, unsigned int timeout);
};

// The table in use.
const LibUsbApi& libusb_api();
// Installs a table (tests); null restores libusb. The table must outlive its use.
void set_libusb_api(const LibUsbApi* api);

#endif

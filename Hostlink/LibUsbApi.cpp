/*
 * Keeps the libusb function table in use: a fixed table of the real libusb calls, and an atomic
 * pointer that tests may swap.
 */
#include "LibUsbApi.h"

#include <atomic>

namespace {

const LibUsbApi kLibUsb = {
    libusb_init,
    libusb_exit,
    libusb_get_device_list,
    libusb_free_device_list,
    libusb_get_device_descriptor,
    libusb_get_device_speed,
    libusb_open,
    libusb_close,
    libusb_claim_interface,
    libusb_release_interface,
    libusb_get_string_descriptor_ascii,
    libusb_get_config_descriptor,
    libusb_free_config_descriptor,
    libusb_bulk_transfer,
};

// Atomic, so a swap is seen whole by other threads.
std::atomic<const LibUsbApi*> g_api{&kLibUsb};

} // namespace

const LibUsbApi& libusb_api()
{
    return *g_api.load();
}

void set_libusb_api(const LibUsbApi* api)
{
    g_api.store(api ? api : &kLibUsb);
}

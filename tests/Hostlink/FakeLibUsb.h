// A USB bus in memory behind the libusb seam: devices with descriptors,
// strings and bulk endpoints, scripted failures, and bulk pipes the test
// feeds and reads. Installed for the lifetime of the object.
#ifndef TESTS_HOSTLINK_FAKELIBUSB_H
#define TESTS_HOSTLINK_FAKELIBUSB_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LibUsbApi.h"

// Each libusb callback below is static and reaches the bus through s_fake, so the instance
// constructed last answers them, and destroying any instance uninstalls the table. A device
// pointer doubles as the libusb_device and as the handle opened on it.
class FakeLibUsb {
public:
    // Each *_status field left at zero lets its call succeed; any non-zero value is returned by
    // that call in place of doing the work.
    struct Device {
        uint16_t vendor = 0;
        uint16_t product = 0;
        std::string product_string;
        std::string serial_string;
        int speed = LIBUSB_SPEED_FULL;
        // Bit 0x80 marks an IN endpoint, the same test bulk uses to tell direction.
        std::vector<uint8_t> endpoints{0x81, 0x02};
        int open_status = 0;
        int claim_status = 0;
        int descriptor_status = 0;
        // Bulk pipes while open.
        std::deque<std::vector<uint8_t>> in_chunks; // each chunk is one IN transfer's data
        // bulk never clears this, and it is checked before any queued chunk, so it keeps failing
        // IN transfers until the test resets it.
        int in_status = 0;                          // returned by the next IN transfer when non-zero
        int out_status = 0;                         // returned by every OUT transfer when non-zero
        int out_short = -1;                         // bytes an OUT transfer moves (-1: all)
        std::vector<uint8_t> out_bytes;
        // Every OUT transfer records its timeout, including those that then fail on out_status.
        std::vector<unsigned int> out_timeouts;
        bool open = false;
        bool claimed = false;
    };

    FakeLibUsb()
    {
        s_fake = this;
        set_libusb_api(&kApi);
    }
    ~FakeLibUsb()
    {
        set_libusb_api(nullptr);
        s_fake = nullptr;
    }

    // The returned index is what with and get take. Devices live behind unique_ptr so the raw
    // pointers handed out as devices and handles stay valid while the vector grows.
    size_t add(const Device& device)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.emplace_back(new Device(device));
        return m_devices.size() - 1;
    }

    // Runs `f` on device `i` under the bus lock and wakes waiting transfers.
    template <typename F>
    void with(size_t i, F f)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            f(*m_devices[i]);
        }
        m_cond.notify_all();
    }
    template <typename T, typename F>
    T get(size_t i, F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(*m_devices[i]);
    }

    // A negative init_status fails init without counting a context; a negative list_status fails
    // get_device_list before anything is allocated.
    int init_status = 0;
    ssize_t list_status = 0;
    // Counts init calls minus exit calls.
    int contexts() const { return m_contexts; }

private:
    static Device* dev(libusb_device* d) { return reinterpret_cast<Device*>(d); }
    static Device* dev(libusb_device_handle* h) { return reinterpret_cast<Device*>(h); }

    static int init(libusb_context**)
    {
        if (s_fake->init_status < 0)
            return s_fake->init_status;
        ++s_fake->m_contexts;
        return 0;
    }
    static void exit(libusb_context*) { --s_fake->m_contexts; }
    // The list holds n + 1 entries with a null terminator and is released with delete[] in
    // free_device_list.
    static ssize_t get_device_list(libusb_context*, libusb_device*** list)
    {
        if (s_fake->list_status < 0)
            return s_fake->list_status;
        std::lock_guard<std::mutex> lock(s_fake->m_mutex);
        const size_t n = s_fake->m_devices.size();
        libusb_device** l = new libusb_device*[n + 1];
        for (size_t i = 0; i < n; ++i)
            l[i] = reinterpret_cast<libusb_device*>(s_fake->m_devices[i].get());
        l[n] = nullptr;
        *list = l;
        return static_cast<ssize_t>(n);
    }
    static void free_device_list(libusb_device** list, int) { delete[] list; }
    static int get_device_descriptor(libusb_device* d, libusb_device_descriptor* desc)
    {
        memset(desc, 0, sizeof *desc);
        if (dev(d)->descriptor_status)
            return dev(d)->descriptor_status;
        desc->idVendor = dev(d)->vendor;
        desc->idProduct = dev(d)->product;
        // String index 1 names the product string and 2 the serial; 0 means the device has none.
        // get_string reads the serial for any index other than 1.
        desc->iProduct = dev(d)->product_string.empty() ? 0 : 1;
        desc->iSerialNumber = dev(d)->serial_string.empty() ? 0 : 2;
        return 0;
    }
    static int get_device_speed(libusb_device* d) { return dev(d)->speed; }
    static int open(libusb_device* d, libusb_device_handle** h)
    {
        if (dev(d)->open_status)
            return dev(d)->open_status;
        dev(d)->open = true;
        *h = reinterpret_cast<libusb_device_handle*>(d);
        return 0;
    }
    static void close(libusb_device_handle* h)
    {
        std::lock_guard<std::mutex> lock(s_fake->m_mutex);
        dev(h)->open = false;
    }
    static int claim_interface(libusb_device_handle* h, int)
    {
        if (dev(h)->claim_status)
            return dev(h)->claim_status;
        dev(h)->claimed = true;
        return 0;
    }
    static int release_interface(libusb_device_handle* h, int)
    {
        dev(h)->claimed = false;
        return 0;
    }
    // At most length - 1 bytes are copied before the terminating NUL. For example, "SIMCARD1" with
    // length 5 yields "SIMC" and returns 4.
    static int get_string(libusb_device_handle* h, uint8_t index, unsigned char* data, int length)
    {
        const std::string& s = index == 1 ? dev(h)->product_string : dev(h)->serial_string;
        const int n = std::min<int>(static_cast<int>(s.size()), length - 1);
        memcpy(data, s.data(), n);
        data[n] = 0;
        return n;
    }
    // The config index is ignored. One interface with one alternate setting is built, and the
    // endpoint array gets one extra zeroed entry. free_config releases these pieces innermost
    // first.
    static int get_config(libusb_device* d, uint8_t, libusb_config_descriptor** config)
    {
        auto* endpoints = new libusb_endpoint_descriptor[dev(d)->endpoints.size() + 1]();
        for (size_t i = 0; i < dev(d)->endpoints.size(); ++i)
            endpoints[i].bEndpointAddress = dev(d)->endpoints[i];
        auto* setting = new libusb_interface_descriptor();
        setting->bNumEndpoints = static_cast<uint8_t>(dev(d)->endpoints.size());
        setting->endpoint = endpoints;
        auto* interface = new libusb_interface();
        interface->altsetting = setting;
        interface->num_altsetting = 1;
        auto* c = new libusb_config_descriptor();
        c->bNumInterfaces = 1;
        c->interface = interface;
        *config = c;
        return 0;
    }
    static void free_config(libusb_config_descriptor* c)
    {
        delete[] c->interface->altsetting->endpoint;
        delete c->interface->altsetting;
        delete c->interface;
        delete c;
    }
    // An OUT transfer moves bytes straight into out_bytes. An IN transfer blocks until a chunk is
    // queued or in_status is set, and a timeout of 0 waits 60 s here.
    static int bulk(libusb_device_handle* h, unsigned char endpoint, unsigned char* data, int length,
                    int* transferred, unsigned int timeout)
    {
        *transferred = 0;
        Device& d = *dev(h);
        std::unique_lock<std::mutex> lock(s_fake->m_mutex);
        if (!(endpoint & 0x80)) {
            d.out_timeouts.push_back(timeout);
            if (d.out_status)
                return d.out_status;
            const int n = d.out_short >= 0 ? std::min(d.out_short, length) : length;
            d.out_bytes.insert(d.out_bytes.end(), data, data + n);
            *transferred = n;
            return 0;
        }
        auto ready = [&] { return !d.in_chunks.empty() || d.in_status != 0; };
        // wait_for with a predicate reports false only when the time ran out and nothing is ready.
        if (!s_fake->m_cond.wait_for(lock, std::chrono::milliseconds(timeout ? timeout : 60000), ready))
            return LIBUSB_ERROR_TIMEOUT;
        if (d.in_status)
            return d.in_status;
        // One transfer never joins chunks. A 10-byte chunk read with length 4 returns 4 bytes and
        // leaves 6 at the front for the next transfer.
        std::vector<uint8_t>& chunk = d.in_chunks.front();
        const int n = std::min<int>(length, static_cast<int>(chunk.size()));
        memcpy(data, chunk.data(), n);
        chunk.erase(chunk.begin(), chunk.begin() + n);
        if (chunk.empty())
            d.in_chunks.pop_front();
        *transferred = n;
        return 0;
    }

    // Aggregate initialization is positional, so this order must match the field order of
    // LibUsbApi.
    static constexpr LibUsbApi kApi = {init,  exit,          get_device_list, free_device_list, get_device_descriptor,
                                       get_device_speed, open, close, claim_interface, release_interface,
                                       get_string, get_config, free_config, bulk};
    static inline FakeLibUsb* s_fake = nullptr;

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::unique_ptr<Device>> m_devices;
    // This is atomic because init and exit change it without taking m_mutex.
    std::atomic<int> m_contexts{0};
};

#endif

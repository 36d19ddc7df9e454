// FTDI devices in memory behind our D2XX library's libftdi1 seam: the test
// declares devices (descriptors, strings, where they sit on the bus), scripts
// what the chip delivers to each read and when it fails, and looks at what
// the library did to it (bytes written, flushes, serial set-up, references).
// Installed for the lifetime of the object.
#ifndef TESTS_PLATFORM_FTD2XX_SCRIPTEDFTDI_H
#define TESTS_PLATFORM_FTD2XX_SCRIPTEDFTDI_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LibFtdiApi.h"

// Each entry of kApi is a static function that reaches the single live instance through s_fake and
// works under m_mutex. A libusb_device* handed to the library is the address of a Device. An
// ftdi_context* is tied to its Device in m_open once opened, so calls on a context never opened,
// or already closed, find no device.
class ScriptedFtdi {
public:
    // The default vendor 0x0403 is what find_all matches when asked for vendor 0. Fields above the
    // chunks are the script, and the fields below are filled in by the library's calls.
    struct Device {
        uint16_t vendor = 0x0403;
        uint16_t product = 0x6014;
        uint16_t bcd_device = 0x0900; // an FT232H
        uint8_t bus = 1;
        uint8_t address = 4;
        int speed = LIBUSB_SPEED_HIGH;
        std::string description;
        std::string serial;
        int open_status = 0; // ftdi_usb_open_dev's result when non-zero

        // What the chip delivers: each chunk is one read's data.
        std::deque<std::vector<uint8_t>> chunks;
        int read_status = 0; // every read fails with it when non-zero

        // What the library did.
        bool open = false;
        // Every write_data appends here in call order, and nothing in the fake clears it.
        std::vector<uint8_t> written;
        int rx_flushes = 0;
        int tx_flushes = 0;
        int resets = 0;
        int baud_rate = 0;
        int latency = 0;
        // The last sizes the library set, or zero if it never set them.
        unsigned int read_chunk = 0;
        unsigned int write_chunk = 0;
        // Stays -1 until set. setflowctrl stores its argument, and setflowctrl_xonxoff stores
        // 0x400 whatever characters it is given.
        int flow_control = -1;
        // Raised by each listing node and by ref_device, lowered by list_free and unref_device.
        // Zero after a test means the library gave back every reference it took.
        int references = 0;
    };

    ScriptedFtdi()
    {
        // s_fake is set before the table is installed, so no call through the table finds it null,
        // and the destructor undoes both in reverse order. Because s_fake is static, only one
        // instance can be installed at a time.
        s_fake = this;
        d2xx::set_libftdi_api(&kApi);
    }
    ~ScriptedFtdi()
    {
        d2xx::set_libftdi_api(nullptr);
        s_fake = nullptr;
    }

    size_t add(const Device& device)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Each Device lives on the heap, so its address stays the same as m_devices grows;
        // find_all hands that address out as the libusb_device*. The returned index is what with()
        // and get() take.
        m_devices.emplace_back(new Device(device));
        return m_devices.size() - 1;
    }

    // The bus shows no device from now on: the next listing lets go of the
    // devices it held (they live only as long as this object).
    void unplug_all()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // No member sets m_listed back to true, so the bus stays empty for the rest of this
        // object's life.
        m_listed = false;
    }

    // Runs `f` on device `i` under the fake's lock and wakes a waiting read.
    template <typename F>
    void with(size_t i, F f)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            f(*m_devices[i]);
        }
        // Notified after the lock is released, so a read_data blocked in wait_for re-checks its
        // chunks, read_status and open state right away.
        m_cond.notify_all();
    }
    // Reads a value from device i under the lock. T is not deduced and must be named, as in
    // get<int>(i, f).
    template <typename T, typename F>
    T get(size_t i, F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(*m_devices[i]);
    }

private:
    static Device* dev(libusb_device* d) { return reinterpret_cast<Device*>(d); }
    // Callers must hold m_mutex. Returns null for a context that open_dev never took or usb_close
    // released.
    static Device* held(ftdi_context* ftdi)
    {
        const auto it = s_fake->m_open.find(ftdi);
        return it == s_fake->m_open.end() ? nullptr : it->second;
    }
    template <typename F>
    static int on_device(ftdi_context* ftdi, F f)
    {
        std::lock_guard<std::mutex> lock(s_fake->m_mutex);
        Device* d = held(ftdi);
        // A context with no open device makes every such call return -1 without running f.
        return d ? f(*d) : -1;
    }

    static ftdi_context* new_context() { return new ftdi_context(); }
    static void free_context(ftdi_context* ftdi) { delete ftdi; }
    // Lists devices in the order they were added, appending through tail. A vendor of 0 matches
    // any device with vendor 0x0403 whatever its product; otherwise both ids must match. Of
    // devices 0x0403/0x6014 and 0x0403/0x6001, a query for 0x0403/0x6001 yields one node. Each
    // node takes a reference on its device.
    static int find_all(ftdi_context*, ftdi_device_list** list, int vendor, int product)
    {
        std::lock_guard<std::mutex> lock(s_fake->m_mutex);
        *list = nullptr;
        ftdi_device_list** tail = list;
        int n = 0;
        for (const auto& d : s_fake->m_devices) {
            // After unplug_all the list stays null and the count is 0.
            if (!s_fake->m_listed)
                break;
            const bool match = vendor == 0 ? d->vendor == 0x0403 : (d->vendor == vendor && d->product == product);
            if (!match)
                continue;
            auto* node = new ftdi_device_list();
            node->dev = reinterpret_cast<libusb_device*>(d.get());
            ++d->references;
            *tail = node;
            tail = &node->next;
            ++n;
        }
        return n;
    }
    static void list_free(ftdi_device_list** list)
    {
        std::lock_guard<std::mutex> lock(s_fake->m_mutex);
        for (ftdi_device_list* node = *list; node;) {
            ftdi_device_list* next = node->next;
            // Gives back the reference that find_all took for this node.
            --dev(node->dev)->references;
            delete node;
            node = next;
        }
        *list = nullptr;
    }
    static int get_strings(ftdi_context*, libusb_device* d, char*, int, char* description, int description_length,
                           char* serial, int serial_length)
    {
        std::lock_guard<std::mutex> lock(s_fake->m_mutex);
        if (dev(d)->open)
            return -4; // held: its strings cannot be read
        // snprintf cuts each string to the length the caller gave, terminator included.
        snprintf(description, description_length, "%s", dev(d)->description.c_str());
        snprintf(serial, serial_length, "%s", dev(d)->serial.c_str());
        return 0;
    }
    static int open_dev(ftdi_context* ftdi, libusb_device* d)
    {
        std::lock_guard<std::mutex> lock(s_fake->m_mutex);
        // A scripted open_status is returned as is and leaves the device closed and out of m_open.
        if (dev(d)->open_status)
            return dev(d)->open_status;
        dev(d)->open = true;
        s_fake->m_open[ftdi] = dev(d);
        return 0;
    }
    static int usb_close(ftdi_context* ftdi)
    {
        std::lock_guard<std::mutex> lock(s_fake->m_mutex);
        Device* d = held(ftdi);
        if (!d)
            return -1;
        d->open = false;
        s_fake->m_open.erase(ftdi);
        return 0;
    }
    static int usb_reset(ftdi_context* ftdi)
    {
        return on_device(ftdi, [](Device& d) { return ++d.resets, 0; });
    }
    static int tciflush(ftdi_context* ftdi)
    {
        return on_device(ftdi, [](Device& d) {
            // Flushing the receive side throws away every scripted chunk not yet read, so chunks
            // queued before the library flushes are lost.
            d.chunks.clear();
            return ++d.rx_flushes, 0;
        });
    }
    static int tcoflush(ftdi_context* ftdi)
    {
        return on_device(ftdi, [](Device& d) { return ++d.tx_flushes, 0; });
    }
    static int read_chunksize(ftdi_context* ftdi, unsigned int size)
    {
        return on_device(ftdi, [=](Device& d) { return d.read_chunk = size, 0; });
    }
    static int write_chunksize(ftdi_context* ftdi, unsigned int size)
    {
        return on_device(ftdi, [=](Device& d) { return d.write_chunk = size, 0; });
    }
    static int set_baudrate(ftdi_context* ftdi, int baud_rate)
    {
        return on_device(ftdi, [=](Device& d) { return d.baud_rate = baud_rate, 0; });
    }
    static int set_line_property(ftdi_context* ftdi, ftdi_bits_type, ftdi_stopbits_type, ftdi_parity_type)
    {
        return on_device(ftdi, [](Device&) { return 0; });
    }
    static int setflowctrl(ftdi_context* ftdi, int flow)
    {
        return on_device(ftdi, [=](Device& d) { return d.flow_control = flow, 0; });
    }
    static int setflowctrl_xonxoff(ftdi_context* ftdi, unsigned char, unsigned char)
    {
        return on_device(ftdi, [](Device& d) { return d.flow_control = 0x400, 0; });
    }
    static int set_latency_timer(ftdi_context* ftdi, unsigned char latency)
    {
        return on_device(ftdi, [=](Device& d) { return d.latency = latency, 0; });
    }
    // One read as the chip answers it: the next scripted chunk (up to `size`
    // bytes), or nothing once the context's read time-out has passed.
    static int read_data(ftdi_context* ftdi, unsigned char* buffer, int size)
    {
        std::unique_lock<std::mutex> lock(s_fake->m_mutex);
        Device* d = held(ftdi);
        if (!d)
            return -1;
        auto ready = [&] { return !d->chunks.empty() || d->read_status != 0 || !d->open; };
        // Waits up to the context's usb_read_timeout in milliseconds. With a timeout of 0 it
        // checks once and returns.
        s_fake->m_cond.wait_for(lock, std::chrono::milliseconds(ftdi->usb_read_timeout), ready);
        // A non-zero read_status wins over any queued chunk.
        if (d->read_status)
            return d->read_status;
        if (d->chunks.empty())
            return 0;
        std::vector<uint8_t>& chunk = d->chunks.front();
        // A chunk larger than size is handed out in parts. With a 10-byte chunk and size 4 this
        // returns 4 and leaves 6 at the front. The next read returns those 6 alone, never joined
        // with the following chunk.
        const int n = std::min<int>(size, static_cast<int>(chunk.size()));
        memcpy(buffer, chunk.data(), n);
        chunk.erase(chunk.begin(), chunk.begin() + n);
        if (chunk.empty())
            d->chunks.pop_front();
        return n;
    }
    static int write_data(ftdi_context* ftdi, const unsigned char* buffer, int size)
    {
        return on_device(ftdi, [=](Device& d) {
            // Takes every byte and reports the full size, so a write never comes back short.
            d.written.insert(d.written.end(), buffer, buffer + size);
            return size;
        });
    }
    static libusb_device* ref_device(libusb_device* d)
    {
        std::lock_guard<std::mutex> lock(s_fake->m_mutex);
        ++dev(d)->references;
        return d;
    }
    static void unref_device(libusb_device* d)
    {
        std::lock_guard<std::mutex> lock(s_fake->m_mutex);
        --dev(d)->references;
    }
    static int get_descriptor(libusb_device* d, libusb_device_descriptor* descriptor)
    {
        // Only vendor, product and bcdDevice are filled in, and every other descriptor field is
        // zero.
        memset(descriptor, 0, sizeof *descriptor);
        descriptor->idVendor = dev(d)->vendor;
        descriptor->idProduct = dev(d)->product;
        descriptor->bcdDevice = dev(d)->bcd_device;
        return 0;
    }
    static uint8_t bus_number(libusb_device* d) { return dev(d)->bus; }
    static uint8_t device_address(libusb_device* d) { return dev(d)->address; }
    static int device_speed(libusb_device* d) { return dev(d)->speed; }

    // Positional aggregate initialization, so the order must follow the members of
    // d2xx::LibFtdiApi one for one.
    static constexpr d2xx::LibFtdiApi kApi = {
        new_context,     free_context,    find_all,          list_free,       get_strings,
        open_dev,        usb_close,       usb_reset,         tciflush,        tcoflush,
        read_chunksize,  write_chunksize, set_baudrate,      set_line_property, setflowctrl,
        setflowctrl_xonxoff, set_latency_timer, read_data,  write_data,      ref_device,
        unref_device,    get_descriptor,  bus_number,        device_address,  device_speed};
    static inline ScriptedFtdi* s_fake = nullptr;

    // Guards the devices, m_open and m_listed for both the test's calls and the library's calls
    // through kApi.
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::unique_ptr<Device>> m_devices;
    // Maps each context that opened a device to that device. held() reads it to route every
    // per-context call.
    std::map<ftdi_context*, Device*> m_open;
    bool m_listed = true;
};

#endif

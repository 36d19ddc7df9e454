// One FTDI device held open by this process through libftdi1.
//
// A reader thread of its own pulls the device's bytes into a bounded receive
// queue and signals the caller's notification record, so callers see the
// event-driven reception they expect from a D2XX library.
#ifndef PLATFORM_FTD2XX_FTDIDEVICE_H
#define PLATFORM_FTD2XX_FTDIDEVICE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "D2xxApi.h"

struct ftdi_context;
struct libusb_device;

namespace d2xx {

class FtdiDevice {
public:
    // Bytes kept for a caller that does not read: past this the oldest go.
    static constexpr size_t RX_QUEUE_LIMIT = 1u << 20;

    ~FtdiDevice();
    FtdiDevice(const FtdiDevice&) = delete;
    FtdiDevice& operator=(const FtdiDevice&) = delete;

    static FT_STATUS open(libusb_device* device, std::shared_ptr<FtdiDevice>& opened);
    // Stops the reader, wakes every waiting read and releases the device.
    FT_STATUS close();

    libusb_device* usb_device() const { return m_device; }
    FT_STATUS reset();
    FT_STATUS purge(uint32_t mask);
    FT_STATUS set_usb_parameters(uint32_t in_size, uint32_t out_size);
    FT_STATUS set_baud_rate(uint32_t baud_rate);
    FT_STATUS set_timeouts(uint32_t read_timeout, uint32_t write_timeout);
    FT_STATUS set_data_characteristics(uint8_t word_length, uint8_t stop_bits, uint8_t parity);
    FT_STATUS set_flow_control(uint16_t mode, uint8_t xon, uint8_t xoff);
    FT_STATUS set_latency_timer(uint8_t milliseconds);
    FT_STATUS set_event_notification(uint32_t mask, void* record);
    FT_STATUS queue_status(uint32_t* rx_bytes);
    FT_STATUS status(uint32_t* rx_bytes, uint32_t* tx_bytes, uint32_t* event_status);
    FT_STATUS read(void* buffer, uint32_t count, uint32_t* read);
    FT_STATUS write(const void* buffer, uint32_t count, uint32_t* written);

private:
    FtdiDevice(ftdi_context* context, libusb_device* device);
    void reader_loop();
    void append(const uint8_t* data, size_t length);
    void notify(uint32_t event);
    FT_STATUS checked(int result) const;

    ftdi_context* m_ctx;
    libusb_device* m_device;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    // Serialises the reader's transfers with what resets libftdi's read buffer.
    std::mutex m_usb_read_mutex;
    size_t m_read_chunk = 4096;

    std::mutex m_mutex; // receive queue, failure and closed flags, read time-out
    std::condition_variable m_cond;
    std::deque<uint8_t> m_rx;
    bool m_failed = false;
    bool m_closed = false;
    uint32_t m_read_timeout_ms = 0;

    std::mutex m_event_mutex; // the registered record is only signalled under it
    uint32_t m_event_mask = 0;
    FT_EVENT_HANDLE* m_event_record = nullptr;
    uint32_t m_event_bits = 0;
};

} // namespace d2xx

#endif

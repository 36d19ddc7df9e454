// Transport to a board reached by raw USB bulk transfers through libusb:
// lists every USB device (no filter), opens one by its list index, claims
// interface 0, polls the bulk IN endpoint from a receive thread and writes
// requests to the bulk OUT endpoint. libusb is reached through LibUsbApi.
#ifndef HOSTLINK_CUSBLIBUSBCOM_H
#define HOSTLINK_CUSBLIBUSBCOM_H

#include <stdint.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "CAbstractCom.h"

struct libusb_device;

static const QDX_ERROR_CODE HL_ERR_LIBUSB_IO = 0x30105000;        // "Input/output error."
static const QDX_ERROR_CODE HL_ERR_LIBUSB_NOT_FOUND = 0x30105004; // "Entity not found."
static const QDX_ERROR_CODE HL_ERR_LIBUSB_TIMEOUT = 0x30105006;   // "Operation timed out."
static const QDX_ERROR_CODE HL_ERR_LIBUSB_OTHER = 0x3010500C;     // "Other error."

class CUsbLibUsbCom : public CAbstractCom {
public:
    static constexpr int RX_TRANSFER_SIZE = 16384;
    static constexpr unsigned int RX_POLL_TIMEOUT_MS = 50;

    CUsbLibUsbCom();
    ~CUsbLibUsbCom() override;

    // Listings; each takes a fresh one. Failures give a shorter or empty list.
    static std::vector<boost::shared_ptr<CUsbLibUsbComInfo>> get_all_com_info_list();
    static boost::shared_ptr<CUsbLibUsbComInfo> get_com_info_by_index(uint8_t index);
    static std::vector<boost::shared_ptr<CUsbLibUsbComInfo>> get_com_info_by_name(const std::string& description);
    static std::vector<boost::shared_ptr<CUsbLibUsbComInfo>> get_com_info_by_sn(const std::string& serial_number);

    QDX_ERROR_CODE load() override;
    QDX_ERROR_CODE open_by_index(uint8_t index) override;
    QDX_ERROR_CODE open_by_name(const std::string& description) override;
    QDX_ERROR_CODE open_by_sn(const std::string& serial_number) override;
    QDX_ERROR_CODE open_by_location(uint32_t location) override;
    QDX_ERROR_CODE open_by_tcpip(const std::string& address, int32_t port) override;
    QDX_ERROR_CODE close() override;
    // Waits as long as it takes for `length` bytes, but holds the device only
    // for one short transfer at a time: writes and close go on meanwhile, and
    // close ends the wait (HL_ERR_COM_CLOSED).
    QDX_ERROR_CODE read(uint8_t* data, uint32_t length) override;
    // Bounded by the write time-out; a transfer that moves fewer bytes than
    // asked is an input/output error.
    QDX_ERROR_CODE write(const uint8_t* data, uint32_t length) override;
    QDX_ERROR_CODE purge_tx() override;
    QDX_ERROR_CODE purge_rx() override;

    QDX_ERROR_CODE start_listening_thread();
    QDX_ERROR_CODE stop_listening_thread();
    uint16_t get_cp_listening_loop() const { return m_cp_loop.load(); }
    uint16_t get_cp_listening_loop_with_data() const { return m_cp_loop_with_data.load(); }

    void init_mapping_error();
    // The code of a libusb status; a status outside the table is "Other error.".
    QDX_ERROR_CODE map_status(int status);

private:
    QDX_ERROR_CODE open_device(libusb_device* device, uint8_t index);
    boost::shared_ptr<CUsbLibUsbComInfo> port_record(uint8_t index);
    void listening_loop();
    void release_device();
    void end_context();
    void join_listening_thread();

    std::map<uint16_t, QDX_ERROR_CODE> m_status_map;
    uint8_t m_status_map_built = 0;
    boost::mutex m_map_mutex;

    boost::thread m_thread;
    std::atomic<uint8_t> m_loop_stop{1};
    std::atomic<bool> m_thread_running{false};
    std::atomic<bool> m_listening{false};         // the receive thread's first transfer went well
    std::atomic<QDX_ERROR_CODE> m_fatal_code{0};  // why the receive thread ended, 0 when stopped
    std::atomic<uint16_t> m_cp_loop{0};
    std::atomic<uint16_t> m_cp_loop_with_data{0};
    uint8_t m_endpoint_in = 0;
    uint8_t m_endpoint_out = 0;
    std::vector<boost::shared_ptr<CUsbLibUsbComInfo>> m_port_list;

    // Held by every use of the device handle, so the receive thread's closing
    // after a transfer error never races with a write.
    boost::mutex m_device_mutex;
    // The open holds one reference to libusb's default context, which other
    // users of libusb in the process share: it is given back exactly once.
    // Under the device mutex.
    bool m_context_held = false;
};

#endif

// Transport to a board behind an FTDI USB-serial chip, through the D2XX
// library: lists the FTDI devices, opens one by its list index with the
// board's fixed serial set-up, and runs a receive thread that the library
// wakes when characters arrive.
#ifndef HOSTLINK_CUSBFTD2XXCOM_H
#define HOSTLINK_CUSBFTD2XXCOM_H

#include <stdint.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "CAbstractCom.h"
#include "D2xxApi.h"

static const QDX_ERROR_CODE HL_ERR_FTDI_SHORT_WRITE = 0x30102002;  // "Cannot write all data to buffer."
static const QDX_ERROR_CODE HL_ERR_FTDI_OTHER_ERROR = 0x3010204E;  // "Other error."

class CUsbFtd2xxCom : public CAbstractCom {
public:
    // Serial set-up of a board link.
    static constexpr uint32_t BAUD_RATE = 115200;
    static constexpr uint32_t USB_IN_TRANSFER_SIZE = 8192;
    static constexpr uint32_t USB_OUT_TRANSFER_SIZE = 16384;
    static constexpr uint8_t LATENCY_MS = 10;
    // One pass of the receive loop moves at most this many bytes per read.
    static constexpr uint32_t PASS_BUFFER_SIZE = 65536;
    // How often a read that waits for bytes looks again.
    static constexpr uint32_t READ_POLL_MS = 2;

    CUsbFtd2xxCom();
    ~CUsbFtd2xxCom() override;

    // Listings; each takes a fresh one and opens no device. Failures give an empty list.
    static std::vector<boost::shared_ptr<CUsbFtd2xxComInfo>> get_all_com_info_list();
    // The record at that position, or a default record (port type 255).
    static boost::shared_ptr<CUsbFtd2xxComInfo> get_com_info_by_index(uint8_t index);
    static std::vector<boost::shared_ptr<CUsbFtd2xxComInfo>> get_com_info_by_id(uint32_t id);
    static std::vector<boost::shared_ptr<CUsbFtd2xxComInfo>> get_com_info_by_name(const std::string& description);
    static std::vector<boost::shared_ptr<CUsbFtd2xxComInfo>> get_com_info_by_sn(const std::string& serial_number);
    // The last record with that location, or a default record.
    static boost::shared_ptr<CUsbFtd2xxComInfo> get_com_info_by_locid(uint32_t location);

    QDX_ERROR_CODE load() override;
    QDX_ERROR_CODE open_by_index(uint8_t index) override;
    QDX_ERROR_CODE open_by_name(const std::string& description) override;
    QDX_ERROR_CODE open_by_sn(const std::string& serial_number) override;
    QDX_ERROR_CODE open_by_location(uint32_t location) override;
    QDX_ERROR_CODE open_by_tcpip(const std::string& address, int32_t port) override;
    QDX_ERROR_CODE close() override;
    // Waits as long as it takes for `length` bytes without holding the device
    // across the wait: writes and close go on meanwhile, and close ends the
    // wait (HL_ERR_COM_CLOSED).
    QDX_ERROR_CODE read(uint8_t* data, uint32_t length) override;
    QDX_ERROR_CODE write(const uint8_t* data, uint32_t length) override;
    QDX_ERROR_CODE purge_tx() override;
    QDX_ERROR_CODE purge_rx() override;

    QDX_ERROR_CODE start_listening_thread();
    QDX_ERROR_CODE stop_listening_thread();
    uint16_t get_cp_listening_loop() const { return m_cp_loop.load(); }
    uint16_t get_cp_listening_loop_with_data() const { return m_cp_loop_with_data.load(); }

    void init_mapping_error();
    // The code of a D2XX status; a status outside the table is "Other error.".
    QDX_ERROR_CODE map_status(FT_STATUS status);

private:
    void listening_loop();
    bool wait_for_event();
    QDX_ERROR_CODE receive_waiting(uint32_t waiting);
    QDX_ERROR_CODE device_status();
    void close_after_fatal_error();
    QDX_ERROR_CODE configure_device();
    void join_listening_thread();

    std::map<uint16_t, QDX_ERROR_CODE> m_status_map;
    uint8_t m_status_map_built = 0;
    boost::mutex m_map_mutex;

    // The library signals it while the device is open; initialised once, as
    // the library may still hold it between a stop and the close.
    FT_EVENT_HANDLE m_event;
    boost::shared_ptr<boost::thread> m_thread;
    std::atomic<uint8_t> m_loop_stop{1};
    std::atomic<bool> m_thread_running{false};
    std::atomic<QDX_ERROR_CODE> m_fatal_code{0}; // why the receive thread ended, 0 when stopped
    std::atomic<uint16_t> m_cp_loop{0};
    std::atomic<uint16_t> m_cp_loop_with_data{0};
    std::vector<uint8_t> m_pass_buffer; // receive thread only

    // Held by every use of the device handle, so the receive thread's closing
    // after a fatal error never races with a write, a read or a purge.
    boost::mutex m_device_mutex;
};

#endif

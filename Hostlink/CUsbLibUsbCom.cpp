#include "CUsbLibUsbCom.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "LibUsbApi.h"

namespace {

// libusb statuses -1 to -12 and their codes, in status order; -99 is "Other error.".
const QDX_ERROR_CODE kFirstStatusCode = 0x30105000;
const int kLastMappedStatus = -12;
const int kOtherStatus = -99;

// A libusb status truncated to 16 bits, the map's key.
uint16_t status_key(int status)
{
    return static_cast<uint16_t>(status);
}

std::string read_string(libusb_device_handle* handle, uint8_t index)
{
    unsigned char text[256];
    const int n = libusb_api().get_string_descriptor_ascii(handle, index, text, sizeof text);
    return n > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(n)) : std::string();
}

// Bulk endpoints of alternate setting 0 of interface 0 of configuration 0.
void read_endpoints(libusb_device* device, CUsbLibUsbComInfo& info)
{
    libusb_config_descriptor* config = nullptr;
    if (libusb_api().get_config_descriptor(device, 0, &config) != 0 || !config)
        return;
    if (config->bNumInterfaces >= 1 && config->interface[0].num_altsetting >= 1) {
        const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
        for (uint8_t e = 0; e < setting.bNumEndpoints; ++e) {
            const uint8_t address = setting.endpoint[e].bEndpointAddress;
            if (address & 0x80)
                info.EndPointIn = address;
            else
                info.EndPointOut = address;
        }
    }
    libusb_api().free_config_descriptor(config);
}

boost::shared_ptr<CUsbLibUsbComInfo> describe(libusb_device* device, const libusb_device_descriptor& descriptor,
                                              uint32_t index)
{
    const LibUsbApi& usb = libusb_api();
    boost::shared_ptr<CUsbLibUsbComInfo> info = boost::make_shared<CUsbLibUsbComInfo>();
    info->Index = index;
    info->VendorID = descriptor.idVendor;
    info->ProductID = descriptor.idProduct;
    info->TypeCo = PORT_TYPE_LIBUSB;
    const int speed = usb.get_device_speed(device);
    info->IsHighSpeed = speed == LIBUSB_SPEED_HIGH;
    info->IsSuperSpeed = speed == LIBUSB_SPEED_SUPER;
    libusb_device_handle* handle = nullptr;
    if (usb.open(device, &handle) != 0 || !handle)
        return info;
    if (usb.claim_interface(handle, 0) == 0)
        usb.release_interface(handle, 0);
    else
        info->IsUsed = 1;
    if (descriptor.iProduct)
        info->Description = read_string(handle, descriptor.iProduct);
    if (descriptor.iSerialNumber)
        info->SerialNumber = read_string(handle, descriptor.iSerialNumber);
    read_endpoints(device, *info);
    usb.close(handle);
    return info;
}

template <typename Keep>
std::vector<boost::shared_ptr<CUsbLibUsbComInfo>> listed_where(Keep keep)
{
    std::vector<boost::shared_ptr<CUsbLibUsbComInfo>> found;
    for (const auto& info : CUsbLibUsbCom::get_all_com_info_list())
        if (keep(*info))
            found.push_back(info);
    return found;
}

} // namespace

CUsbLibUsbCom::CUsbLibUsbCom()
    : m_port_list(get_all_com_info_list())
{
}

CUsbLibUsbCom::~CUsbLibUsbCom()
{
    try {
        close();
    } catch (...) {
    }
    join_listening_thread();
}

// Every USB device of the machine, in libusb's list order. No USB bus at all
// (or no libusb context) gives an empty list.
std::vector<boost::shared_ptr<CUsbLibUsbComInfo>> CUsbLibUsbCom::get_all_com_info_list()
{
    const LibUsbApi& usb = libusb_api();
    std::vector<boost::shared_ptr<CUsbLibUsbComInfo>> list;
    if (usb.init(nullptr) < 0)
        return list;
    libusb_device** devices = nullptr;
    const ssize_t count = usb.get_device_list(nullptr, &devices);
    if (count < 0) {
        usb.exit(nullptr);
        return list;
    }
    for (ssize_t i = 0; i < count && devices[i]; ++i) {
        libusb_device_descriptor descriptor;
        if (usb.get_device_descriptor(devices[i], &descriptor) < 0)
            break;
        list.push_back(describe(devices[i], descriptor, static_cast<uint32_t>(i)));
    }
    usb.free_device_list(devices, 1);
    usb.exit(nullptr);
    return list;
}

boost::shared_ptr<CUsbLibUsbComInfo> CUsbLibUsbCom::get_com_info_by_index(uint8_t index)
{
    for (const auto& info : get_all_com_info_list())
        if (info->Index == index)
            return info;
    return boost::make_shared<CUsbLibUsbComInfo>();
}

std::vector<boost::shared_ptr<CUsbLibUsbComInfo>> CUsbLibUsbCom::get_com_info_by_name(const std::string& description)
{
    return listed_where([&](const CUsbLibUsbComInfo& info) { return info.Description == description; });
}

std::vector<boost::shared_ptr<CUsbLibUsbComInfo>> CUsbLibUsbCom::get_com_info_by_sn(const std::string& serial_number)
{
    return listed_where([&](const CUsbLibUsbComInfo& info) { return info.SerialNumber == serial_number; });
}

void CUsbLibUsbCom::init_mapping_error()
{
    boost::mutex::scoped_lock lock(m_map_mutex);
    if (m_status_map_built)
        return;
    m_status_map[0] = 0;
    for (int status = -1; status >= kLastMappedStatus; --status)
        m_status_map[status_key(status)] = kFirstStatusCode + static_cast<QDX_ERROR_CODE>(-1 - status);
    m_status_map[status_key(kOtherStatus)] = HL_ERR_LIBUSB_OTHER;
    m_status_map_built = 1;
}

// An unknown status is a failure all the same: it must never read as success.
QDX_ERROR_CODE CUsbLibUsbCom::map_status(int status)
{
    init_mapping_error();
    boost::mutex::scoped_lock lock(m_map_mutex);
    const auto it = m_status_map.find(status_key(status));
    if (it == m_status_map.end() || (it->second == 0 && status != 0))
        return HL_ERR_LIBUSB_OTHER;
    return it->second;
}

QDX_ERROR_CODE CUsbLibUsbCom::load()
{
    init_mapping_error();
    return 0;
}

QDX_ERROR_CODE CUsbLibUsbCom::open_by_index(uint8_t index)
{
    const LibUsbApi& usb = libusb_api();
    // Opening an open transport opens it afresh; joining its receive thread
    // first would wait for ever.
    if (is_open())
        close();
    join_listening_thread();
    const int init = usb.init(nullptr);
    if (init < 0)
        return map_status(init);
    {
        boost::mutex::scoped_lock lock(m_device_mutex);
        m_context_held = true;
    }
    libusb_device** devices = nullptr;
    const ssize_t count = usb.get_device_list(nullptr, &devices);
    if (count < 0) {
        end_context();
        return HL_ERR_COM_CLOSED;
    }
    // An index past the end of the list is a device that does not exist.
    QDX_ERROR_CODE rc = HL_ERR_LIBUSB_NOT_FOUND;
    if (index < count && devices[index])
        rc = open_device(devices[index], index);
    usb.free_device_list(devices, 1);
    // The context lives only as long as the open device; a device that the
    // receive thread closed during the open has given it back already.
    if (!is_open())
        end_context();
    return rc;
}

// Gives back the open's reference to the default context, once.
void CUsbLibUsbCom::end_context()
{
    boost::mutex::scoped_lock lock(m_device_mutex);
    if (m_context_held)
        libusb_api().exit(nullptr);
    m_context_held = false;
}

QDX_ERROR_CODE CUsbLibUsbCom::open_device(libusb_device* device, uint8_t index)
{
    const LibUsbApi& usb = libusb_api();
    libusb_device_handle* handle = nullptr;
    const int opened = usb.open(device, &handle);
    if (opened != 0 || !handle)
        return map_status(opened != 0 ? opened : LIBUSB_ERROR_OTHER);
    set_com_info(boost::make_shared<CComInfo>());
    const int claimed = usb.claim_interface(handle, 0);
    if (claimed != 0) {
        usb.close(handle);
        return map_status(claimed);
    }
    const boost::shared_ptr<CUsbLibUsbComInfo> record = port_record(index);
    if (!record) {
        usb.release_interface(handle, 0);
        usb.close(handle);
        return HL_ERR_LIBUSB_NOT_FOUND;
    }
    m_endpoint_in = record->EndPointIn;
    m_endpoint_out = record->EndPointOut;
    set_handle(handle);
    const QDX_ERROR_CODE rc = start_listening_thread();
    record->IsUsed = 1;
    set_com_info(record);
    return rc;
}

// The port record of the list taken at construction; a device attached since
// then is looked up in a fresh listing.
boost::shared_ptr<CUsbLibUsbComInfo> CUsbLibUsbCom::port_record(uint8_t index)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const auto& info : m_port_list)
            if (info->Index == index)
                return info;
        if (attempt == 0)
            m_port_list = get_all_com_info_list();
    }
    return boost::shared_ptr<CUsbLibUsbComInfo>();
}

QDX_ERROR_CODE CUsbLibUsbCom::open_by_name(const std::string&)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CUsbLibUsbCom::open_by_sn(const std::string&)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CUsbLibUsbCom::open_by_location(uint32_t)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CUsbLibUsbCom::open_by_tcpip(const std::string&, int32_t)
{
    return HL_ERR_NOT_IMPLEMENTED;
}

QDX_ERROR_CODE CUsbLibUsbCom::close()
{
    if (!is_open())
        return HL_ERR_COM_CLOSED;
    // The receive thread takes the transport mutex to deliver: stop it first.
    stop_listening_thread();
    {
        boost::mutex::scoped_lock lock(m_device_mutex);
        if (!is_open())
            return HL_ERR_COM_CLOSED; // closed by the receive thread after a transfer error
        release_device();
    }
    return 0;
}

// Releases interface 0, closes the device, clears the handle and the receive
// buffer, and ends the library context the open began (once). Under the
// device mutex.
void CUsbLibUsbCom::release_device()
{
    const LibUsbApi& usb = libusb_api();
    libusb_device_handle* handle = static_cast<libusb_device_handle*>(get_com_handle());
    usb.release_interface(handle, 0);
    usb.close(handle);
    set_handle(nullptr);
    clear_rx_buffer();
    if (m_context_held)
        usb.exit(nullptr);
    m_context_held = false;
}

QDX_ERROR_CODE CUsbLibUsbCom::read(uint8_t* data, uint32_t length)
{
    uint32_t got = 0;
    for (;;) {
        boost::mutex::scoped_lock lock(m_device_mutex);
        if (!is_open())
            return HL_ERR_COM_CLOSED;
        int transferred = 0;
        const int status = libusb_api().bulk_transfer(static_cast<libusb_device_handle*>(get_com_handle()),
                                                      m_endpoint_in, data + got, static_cast<int>(length - got),
                                                      &transferred, RX_POLL_TIMEOUT_MS);
        got += static_cast<uint32_t>(std::max(0, std::min<int>(transferred, static_cast<int>(length - got))));
        if (status != 0 && status != LIBUSB_ERROR_TIMEOUT)
            return map_status(status);
        if (got >= length)
            return 0;
    }
}

QDX_ERROR_CODE CUsbLibUsbCom::write(const uint8_t* data, uint32_t length)
{
    boost::mutex::scoped_lock lock(m_device_mutex);
    if (!is_open())
        return HL_ERR_COM_CLOSED;
    // Replies already received belong to earlier requests.
    set_write_boundary(get_rx_delivered());
    // libusb reads a time-out of 0 as no limit: the shortest bound it knows stands in.
    const unsigned int timeout = std::max<uint32_t>(get_write_timeout(), 1);
    int transferred = 0;
    const int status = libusb_api().bulk_transfer(static_cast<libusb_device_handle*>(get_com_handle()),
                                                  m_endpoint_out, const_cast<uint8_t*>(data),
                                                  static_cast<int>(length), &transferred, timeout);
    if (status != 0)
        return map_status(status);
    return transferred == static_cast<int>(length) ? 0 : HL_ERR_LIBUSB_IO;
}

QDX_ERROR_CODE CUsbLibUsbCom::purge_tx()
{
    return 0;
}

QDX_ERROR_CODE CUsbLibUsbCom::purge_rx()
{
    return 0;
}

QDX_ERROR_CODE CUsbLibUsbCom::start_listening_thread()
{
    if (!is_open())
        return HL_ERR_COM_CLOSED;
    purge_tx();
    purge_rx();
    join_listening_thread();
    m_loop_stop = 1;
    m_listening = false;
    m_fatal_code = 0;
    m_thread_running = true;
    m_thread = boost::thread(&CUsbLibUsbCom::listening_loop, this);
    // Waits for the first transfer: a board that is gone (or a device that is
    // not a board) fails it, and the open must not report a link that is not there.
    while (!m_listening && m_thread_running)
        boost::this_thread::sleep(boost::posix_time::milliseconds(2));
    return is_open() ? 0 : m_fatal_code.load();
}

QDX_ERROR_CODE CUsbLibUsbCom::stop_listening_thread()
{
    m_loop_stop = 1;
    set_rx_stop(true);
    purge_tx();
    purge_rx();
    join_listening_thread();
    reset_rx_state();
    return 0;
}

void CUsbLibUsbCom::join_listening_thread()
{
    if (m_thread.joinable() && m_thread.get_id() != boost::this_thread::get_id())
        m_thread.join();
}

void CUsbLibUsbCom::listening_loop()
{
    m_cp_loop = 0;
    m_cp_loop_with_data = 0;
    libusb_device_handle* handle = static_cast<libusb_device_handle*>(get_com_handle());
    purge_rx();
    boost::this_thread::sleep(boost::posix_time::milliseconds(10));
    m_loop_stop = 0;
    std::vector<uint8_t> buffer(RX_TRANSFER_SIZE);
    bool failed = false;
    while (!m_loop_stop) {
        int transferred = 0;
        const int status = libusb_api().bulk_transfer(handle, m_endpoint_in, buffer.data(), RX_TRANSFER_SIZE,
                                                      &transferred, RX_POLL_TIMEOUT_MS);
        if (status == 0 && transferred > 0 && !m_loop_stop) {
            deliver_rx_bytes(buffer.data(), static_cast<size_t>(std::min(transferred, RX_TRANSFER_SIZE)));
            ++m_cp_loop_with_data;
        } else if (status != 0 && status != LIBUSB_ERROR_TIMEOUT) {
            m_fatal_code = map_status(status);
            m_loop_stop = 1;
            failed = true;
        }
        ++m_cp_loop;
        if (!failed)
            m_listening = true;
    }
    if (failed) {
        // The board is gone or failing: close it, so the card client sees the link lost.
        set_rx_stop(true);
        {
            boost::mutex::scoped_lock lock(m_device_mutex);
            release_device();
        }
        reset_rx_state();
    }
    m_thread_running = false;
}

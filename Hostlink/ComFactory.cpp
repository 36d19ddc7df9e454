/*
 * Maps a port type to a new transport object, and widens each USB transport's port listing to a
 * list of the common port description type.
 */
#include "ComFactory.h"

#include <boost/make_shared.hpp>

#include "CTcpIpCom.h"
#include "CUsbFtd2xxCom.h"
#include "CUsbLibUsbCom.h"

boost::shared_ptr<CAbstractCom> create_com(uint32_t port_type, boost::asio::io_context& io)
{
    switch (port_type) {
    case PORT_TYPE_TCPIP:
        // boost::ref passes the caller's io_context itself to the TCP transport.
        return boost::make_shared<CTcpIpCom>(boost::ref(io));
    case PORT_TYPE_FTD2XX:
        return boost::make_shared<CUsbFtd2xxCom>();
    case PORT_TYPE_LIBUSB:
        return boost::make_shared<CUsbLibUsbCom>();
    default:
        // Any other port type gives an empty pointer, so callers must check the result.
        return boost::shared_ptr<CAbstractCom>();
    }
}

std::vector<boost::shared_ptr<CComInfo>> list_ftd2xx_ports()
{
    const auto ports = CUsbFtd2xxCom::get_all_com_info_list();
    return std::vector<boost::shared_ptr<CComInfo>>(ports.begin(), ports.end());
}

std::vector<boost::shared_ptr<CComInfo>> list_libusb_ports()
{
    const auto ports = CUsbLibUsbCom::get_all_com_info_list();
    return std::vector<boost::shared_ptr<CComInfo>>(ports.begin(), ports.end());
}

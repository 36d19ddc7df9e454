#include "ComFactory.h"

#include <boost/make_shared.hpp>

#include "CTcpIpCom.h"

boost::shared_ptr<CAbstractCom> create_com(uint32_t port_type, boost::asio::io_context& io)
{
    switch (port_type) {
    case PORT_TYPE_TCPIP:
        return boost::make_shared<CTcpIpCom>(boost::ref(io));
    case PORT_TYPE_FTD2XX:
        // FTDI D2XX transport: not built yet; until then the client has no transport.
        return boost::shared_ptr<CAbstractCom>();
    case PORT_TYPE_LIBUSB:
        // libusb transport: not built yet; until then the client has no transport.
        return boost::shared_ptr<CAbstractCom>();
    default:
        return boost::shared_ptr<CAbstractCom>();
    }
}

std::vector<boost::shared_ptr<CComInfo>> list_ftd2xx_ports()
{
    // Filled by the FTDI D2XX transport's listing once it exists.
    return std::vector<boost::shared_ptr<CComInfo>>();
}

std::vector<boost::shared_ptr<CComInfo>> list_libusb_ports()
{
    // Filled by the libusb transport's listing once it exists.
    return std::vector<boost::shared_ptr<CComInfo>>();
}

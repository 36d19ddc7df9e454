// Which transport serves which port type, and which ports can be reached.
// The USB transports plug in here; everything else asks this file.
#ifndef HOSTLINK_COMFACTORY_H
#define HOSTLINK_COMFACTORY_H

#include <stdint.h>

#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/shared_ptr.hpp>

#include "CAbstractCom.h"
#include "CComInfo.h"

// A new closed transport for the port type, or an empty pointer for a port
// type without transport (1, 255 and every unknown value).
boost::shared_ptr<CAbstractCom> create_com(uint32_t port_type, boost::asio::io_context& io);

// Descriptions of the reachable FTDI D2XX ports (port type 0), in listing order.
std::vector<boost::shared_ptr<CComInfo>> list_ftd2xx_ports();
// Descriptions of the reachable libusb ports (port type 5), in listing order.
std::vector<boost::shared_ptr<CComInfo>> list_libusb_ports();

#endif

// Description of one port: what the port listings return, what an open
// transport reports about the port it holds, and what the flat interface
// copies into its stComInfo records.
#ifndef HOSTLINK_CCOMINFO_H
#define HOSTLINK_CCOMINFO_H

#include <stdint.h>

#include <string>

// Port types: the CHostlink constructor's argument and a description's port type.
enum : uint8_t {
    PORT_TYPE_FTD2XX = 0,  // USB through the FTDI D2XX library
    PORT_TYPE_CYPRESS = 1, // USB through a Cypress library: listed, no transport
    PORT_TYPE_TCPIP = 4,   // a TCP byte stream to a gateway
    PORT_TYPE_LIBUSB = 5,  // raw USB bulk transfers through libusb
    PORT_TYPE_UNSET = 255, // a description that no listing or open has filled
};

// Always held through a boost::shared_ptr; a reader that needs the fields of a
// subclass casts by the port type (0: CUsbFtd2xxComInfo, 5: CUsbLibUsbComInfo).
class CComInfo {
public:
    std::string SerialNumber;
    std::string Description; // shown as the port's name
    uint32_t Index = 0;      // position in the listing; what open_by_index takes
    uint8_t IsUsed = 0;      // 1 when another user holds the device
    uint8_t TypeCo = PORT_TYPE_UNSET;
    std::string IpAddress; // TCP only
    int32_t TcpPort = 0;   // TCP only
};

// An FTDI D2XX port: the fields of the D2XX device-list node, unchanged.
class CUsbFtd2xxComInfo : public CComInfo {
public:
    uint32_t Flags = 0;
    uint32_t Type = 0;
    uint32_t ID = 0;
    uint32_t LocId = 0;
};

// A libusb port.
class CUsbLibUsbComInfo : public CComInfo {
public:
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    uint8_t IsHighSpeed = 0;
    uint8_t IsSuperSpeed = 0;
    uint8_t EndPointIn = 0;
    uint8_t EndPointOut = 0;
};

#endif

/*
 * Prints bytes, requests, reply and event frames, port descriptions and error texts for the
 * console. print_bytes underlies the request and frame printouts, writing each byte as two hex
 * digits and a space. Ports come in two forms: a flat stComInfo record, and a CComInfo
 * description. A description's transport-specific subclass is printed in full when both the given
 * type and its own type agree.
 */
#include "ConsolePrint.h"

#include <stdio.h>

#include "IProtocol.h"
#include "QdxErrors.h"

// No line end is written, so callers finish the line themselves.
void print_bytes(const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        printf("%02x ", b);
}

// Each symbol as a blank and four hex digits, again with no line end.
void print_symbols(const std::vector<uint16_t>& symbols)
{
    for (uint16_t s : symbols)
        printf(" 0x%04x", s);
}

void print_request(const std::vector<uint8_t>& request)
{
    printf("request sent! - ");
    print_bytes(request);
    printf("\n");
}

// The frame records print themselves only in the programs that show them.
void IProtocol::REPLY_FRAME::print()
{
    // LEN is the field carried by the frame and DATA size is the count of bytes held; both are
    // shown.
    printf("REPLY: CLA: %02x - SW: %04x - LEN: %04x - DATA size: %04x - DATA: ", CLA, SW, LEN,
           static_cast<unsigned>(DATA.size()));
    print_bytes(DATA);
    printf("\n");
}

void IProtocol::EVENT_FRAME::print()
{
    printf("EVENT: CLA: %02x - ID: %02x - CP: %02x - SW: %04x - LEN: %04x - DATA size: %04x - DATA: ", CLA, ID,
           CP, SW, LEN, static_cast<unsigned>(DATA.size()));
    print_bytes(DATA);
    printf("\n");
}

static const char* port_type_line(uint8_t type)
{
    switch (type) {
    case PORT_TYPE_FTD2XX:
        return " TypeCo       = USB FTD2XX";
    case PORT_TYPE_CYPRESS:
        return " TypeCo       = USB CYPRESS";
    case PORT_TYPE_TCPIP:
        return " TypeCo       = TCP/IP";
    case PORT_TYPE_LIBUSB:
        return " TypeCo       = USB LIBUSB";
    default:
        // Any other type code prints as UNKNOWN.
        return " TypeCo       = UNKNOWN";
    }
}

void print_com_info(const stComInfo* record)
{
    // Nothing is printed for a null record or one marked in use (IsUsed 1), so the IsUsed line
    // below never shows 1.
    if (!record || record->IsUsed == 1)
        return;
    printf(" Index        = %d\n", static_cast<int>(record->Index));
    // The precision caps each text at 128 characters, so printing stops there even without a
    // closing null byte.
    printf(" Name         = %.128s\n", record->Name);
    printf(" SerialNumber = %.128s\n", record->SerialNumber);
    printf(" Vendor ID    = 0x%04x\n", record->VendorID);
    printf(" Product ID   = 0x%04x\n", record->ProductID);
    printf("%s\n", port_type_line(record->TypeCo));
    printf(" IsUsed       = %d\n\n", record->IsUsed);
}

static void print_ftd2xx_info(const CUsbFtd2xxComInfo& d)
{
    printf(" Index        = %d\n", static_cast<int>(d.Index));
    printf(" Name         = %s\n", d.Description.c_str());
    printf(" SerialNumber = %s\n", d.SerialNumber.c_str());
    printf(" Flags        = 0x%x\n", d.Flags);
    printf(" Type         = 0x%x\n", d.Type);
    printf(" ID           = 0x%x\n", d.ID);
    printf(" LocId        = 0x%x\n", d.LocId);
    printf(" TypeCo       = USB FTD2XX\n");
    printf(" IsUsed       = %d\n\n", d.IsUsed);
}

static void print_libusb_info(const CUsbLibUsbComInfo& d)
{
    printf(" Index          = %d\n", static_cast<int>(d.Index));
    printf(" Name           = %s\n", d.Description.c_str());
    printf(" SerialNumber   = %s\n", d.SerialNumber.c_str());
    printf(" VendorID       = 0x%04x\n", d.VendorID);
    printf(" ProductID      = 0x%04x\n", d.ProductID);
    printf(" EndPointIn     = 0x%02x\n", d.EndPointIn);
    printf(" EndPointOut    = 0x%02x\n", d.EndPointOut);
    printf(" IsHighSpeed    = %d\n", d.IsHighSpeed);
    printf(" IsSuperSpeed   = %d\n", d.IsSuperSpeed);
    printf(" TypeCo         = USB LIBUSB\n");
    printf(" IsUsed         = %d\n\n", d.IsUsed);
}

void print_cominf(uint8_t type, const CComInfo* description)
{
    if (!description)
        return;
    // The transports describe their ports with the class of their type, and
    // the caller passes that description's own type: the cast matches.
    if (type == PORT_TYPE_FTD2XX && description->TypeCo == PORT_TYPE_FTD2XX) {
        print_ftd2xx_info(*static_cast<const CUsbFtd2xxComInfo*>(description));
    } else if (type == PORT_TYPE_LIBUSB && description->TypeCo == PORT_TYPE_LIBUSB) {
        print_libusb_info(*static_cast<const CUsbLibUsbComInfo*>(description));
    } else {
        // Any other pairing prints only the fields that every description has.
        printf(" Index        = %d\n", static_cast<int>(description->Index));
        printf(" Name         = %s\n", description->Description.c_str());
        printf(" SerialNumber = %s\n", description->SerialNumber.c_str());
        printf(" IsUsed      = %d\n\n", description->IsUsed);
    }
}

void getError(uint32_t code)
{
    // get_qdx_error supplies the text printed for the code.
    printf("%s\n", get_qdx_error(code));
}

/*
 * Exposes the card client to C callers: each function takes the opaque CHostlink pointer made by
 * HLGetInstance, forwards to its method and returns that method's error code unchanged. Port
 * descriptions become fixed stComInfo records through fill_record, which shortens strings to fit
 * and reads USB identifiers only for libusb ports. HLGetComInfoList needs no client; it merges the
 * D2XX and libusb listings. A client lives from HLGetInstance until HLCloseInstance.
 */
#include "HLInterface.h"

#include <string.h>

#include <algorithm>
#include <string>

#include "CHostlink.h"
#include "ComFactory.h"

namespace {

// Copies at most size - 1 bytes and always ends with a zero, so a 200-character serial number
// becomes 127 characters plus '\0' in a 128-byte field; size must be at least 1.
void copy_text(char* field, size_t size, const std::string& text)
{
    const size_t n = std::min(text.size(), size - 1);
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Fills a record from a port description; the USB identifiers only for libusb ports.
void fill_record(stComInfo& record, const CComInfo& info)
{
    copy_text(record.SerialNumber, sizeof record.SerialNumber, info.SerialNumber);
    copy_text(record.Name, sizeof record.Name, info.Description);
    record.Index = info.Index;
    record.IsUsed = info.IsUsed;
    record.TypeCo = info.TypeCo;
    // Zeroed first so that non-libusb ports report 0 rather than stale values.
    record.VendorID = 0;
    record.ProductID = 0;
    if (info.TypeCo == PORT_TYPE_LIBUSB) {
        // Holds only while every description tagged PORT_TYPE_LIBUSB is built as a
        // CUsbLibUsbComInfo; keep the tag and the class in step.
        const CUsbLibUsbComInfo& usb = static_cast<const CUsbLibUsbComInfo&>(info);
        record.VendorID = usb.VendorID;
        record.ProductID = usb.ProductID;
    }
}

} // namespace

extern "C" {

CHostlink* HLGetInstance(uint32_t port_type)
{
    // The caller owns the client and must release it with HLCloseInstance.
    return new CHostlink(port_type);
}

void HLCloseInstance(CHostlink* card)
{
    delete card;
}

QDX_ERROR_CODE HLConnect(CHostlink* card, uint8_t index)
{
    return card->connect(index);
}

bool HLIsOpen(CHostlink* card)
{
    return card->is_open();
}

QDX_ERROR_CODE HLDisconnect(CHostlink* card)
{
    return card->disconnect();
}

void* HLGetComHandle(CHostlink* card)
{
    const boost::shared_ptr<CAbstractCom> com = card->get_com();
    // Null when the client has no transport, so callers must check the handle before use.
    return com ? com->get_com_handle() : nullptr;
}

// A client without transport is described as an unset port (empty strings, port type 255).
void HLGetComInfo(CHostlink* card, stComInfo* info)
{
    const boost::shared_ptr<CAbstractCom> com = card->get_com();
    const boost::shared_ptr<CComInfo> description = com ? com->get_com_info() : boost::shared_ptr<CComInfo>();
    // Not a conditional expression: that would copy the description as a bare
    // CComInfo and lose the libusb identifiers that fill_record reads.
    if (description)
        fill_record(*info, *description);
    else
        fill_record(*info, CComInfo());
}

void HLGetComInfoList(stComInfo* list, uint8_t* count)
{
    // Records come out with D2XX ports first, then libusb ports.
    std::vector<boost::shared_ptr<CComInfo>> ports = list_ftd2xx_ports();
    const std::vector<boost::shared_ptr<CComInfo>> usb = list_libusb_ports();
    ports.insert(ports.end(), usb.begin(), usb.end());
    size_t filled = 0;
    for (const auto& port : ports) {
        // Stops at 255 records so the count fits its one byte; the caller's array must hold that
        // many.
        if (filled == HL_COM_INFO_LIST_MAX)
            break;
        // A null description is skipped without taking a slot.
        if (port)
            fill_record(list[filled++], *port);
    }
    *count = static_cast<uint8_t>(filled);
}

QDX_ERROR_CODE HLReadMemoryRq(CHostlink* card, uint8_t dst, uint8_t offset, uint8_t count, bool crc)
{
    return card->rq_read_memory(dst, offset, count, crc);
}

QDX_ERROR_CODE HLReadByIdRq(CHostlink* card, uint8_t dst, uint8_t id, uint8_t mode, uint16_t* reply_length,
                            uint8_t* reply_data, bool crc)
{
    // The caller passes no buffer size; reply_data is assumed to hold HL_READ_BY_ID_REPLY_CAPACITY
    // bytes.
    return card->rq_read_by_id(dst, id, mode, reply_length, reply_data, HL_READ_BY_ID_REPLY_CAPACITY, crc);
}

QDX_ERROR_CODE HLReadSnRq(CHostlink* card, uint8_t dst, bool crc)
{
    return card->rq_read_sn(dst, crc);
}

QDX_ERROR_CODE HLReadLastSwRq(CHostlink* card, uint8_t dst, bool crc)
{
    return card->rq_read_last_sw(dst, crc);
}

QDX_ERROR_CODE HLReadErrorRq(CHostlink* card, uint8_t dst, bool crc)
{
    return card->rq_read_error(dst, crc);
}

QDX_ERROR_CODE HLWriteMemoryRq(CHostlink* card, uint8_t dst, uint8_t offset, uint16_t length, uint8_t* data,
                               bool crc)
{
    return card->rq_write_memory(dst, offset, length, data, crc);
}

QDX_ERROR_CODE HLWriteByIdRq(CHostlink* card, uint8_t dst, uint8_t id, uint16_t length, uint8_t* data, bool crc)
{
    return card->rq_write_by_id(dst, id, length, data, crc);
}

QDX_ERROR_CODE HLExecByIdRq(CHostlink* card, uint8_t dst, uint8_t id, uint16_t length, uint8_t* data,
                            uint16_t* reply_length, uint8_t* reply_data, bool crc)
{
    // reply_data is assumed to hold HL_EXEC_BY_ID_REPLY_CAPACITY bytes, as the caller gives no
    // size.
    return card->rq_exec_by_id(dst, id, length, data, reply_length, reply_data, HL_EXEC_BY_ID_REPLY_CAPACITY, crc);
}

QDX_ERROR_CODE HLResetRq(CHostlink* card, uint8_t dst, uint8_t type, bool crc)
{
    return card->rq_reset(dst, type, crc);
}

QDX_ERROR_CODE HLSetModeRq(CHostlink* card, uint8_t dst, uint8_t mode, bool crc)
{
    return card->rq_set_mode(dst, mode, crc);
}

QDX_ERROR_CODE HLGetModeRq(CHostlink* card, uint8_t dst, bool crc)
{
    return card->rq_get_mode(dst, crc);
}

} // extern "C"

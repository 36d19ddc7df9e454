/*
 * Turns a 32-bit error code into one line of text of the form "Error 0x%08x - ...", written into a
 * buffer local to the calling thread. get_qdx_error tries four cases in order. Code zero comes
 * first. Then a binary search of the sorted static table, whose rows pair each listed code with a
 * family label and a message. Then any remaining code with the top bit set, read as a POSIX errno
 * in its low 31 bits and formatted by write_posix_text. Last comes a generic unknown text. The
 * table is read-only, and each thread formats into its own buffer, so threads never share mutable
 * state here.
 */
#include "QdxErrors.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>

namespace {

// One row of the lookup table: a code with its family label and its message, both string literals
// that snprintf copies into the output, so rows own no memory.
struct ErrorEntry {
    // Key of the binary search: rows must stay in ascending order of this field. If two rows
    // shared a code, lower_bound would stop at the first and the second would never be returned.
    uint32_t code;
    // Printed between the code and the word "Type", as in "TcpIpCom Type".
    const char* family;
    // Printed last; the whole formatted line, prefix included, must fit in kErrorMessageSize - 1
    // characters or snprintf cuts it short.
    const char* text;
};

// Sorted by code: looked up by binary search.
const ErrorEntry kErrorTable[] = {
    {0x20100000, "OrvigilCard", "Invalid object."},
    {0x20100001, "OrvigilCard", "The device is already locally opened."},
    {0x20100002, "OrvigilCard", "The device is already remotely opened."},
    {0x20100003, "OrvigilCard", "Orvigil remote connection timeout."},
    {0x20100004, "OrvigilCard", "Orvigil remote disconnection timeout."},
    {0x20100005, "OrvigilCard", "Connection to the server has been interrupted."},
    {0x20100006, "OrvigilCard", "Invalid input parameters."},
    {0x20100007, "OrvigilCard", "Function not supported in remote connection."},
    {0x20100008, "OrvigilCard", "Device not opened."},
    {0x20100009, "OrvigilCard", "Invalid reply size."},
    {0x2010000A, "OrvigilCard", "The server's board was lost."},
    {0x30000000, "QdxDeviceAccess", "Cannot locally open driver."},
    {0x30000001, "QdxDeviceAccess", "Invalid driver handle."},
    {0x30000002, "QdxDeviceAccess", "Cannot open driver."},
    {0x30000003, "QdxDeviceAccess", "Cannot close driver."},
    {0x30000004, "QdxDeviceAccess", "Driver handle is stored in TLS, therefore driver hasn't been closed."},
    {0x30000005, "QdxDeviceAccess", "Driver is already in used."},
    {0x30000006, "QdxDeviceAccess", "Invalid range address."},
    {0x30000007, "QdxDeviceAccess", "Invalid read range."},
    {0x30000008, "QdxDeviceAccess", "Data not entirely written."},
    {0x30000009, "QdxDeviceAccess", "Invalid SubSystem ID."},
    {0x3000000A, "QdxDeviceAccess", "Invalid FIP speed."},
    {0x3000000B, "QdxDeviceAccess", "Invalid FIP impedance."},
    {0x3000000C, "QdxDeviceAccess", "Error in IOCTL call."},
    {0x3000000D, "QdxDeviceAccess", "Invalid output parameter after IOCTL call."},
    {0x30002000, "FipCodeInstall", "Periodic channel unknown during frame descriptors table creation."},
    {0x30002001, "FipCodeInstall", "Variable length error during variable descriptors table creation."},
    {0x30002002, "FipCodeInstall", "Refresh type unknown during variable descriptors table creation."},
    {0x30002003, "FipCodeInstall", "Variable type unknown during variable descriptors table creation."},
    {0x30002004, "FipCodeInstall", "FullFIP access error."},
    {0x30002005, "FipCodeInstall", "Wrong bus arbitrator file format."},
    {0x30002006, "FipCodeInstall", "Unknown bus arbitrator instruction."},
    {0x30002007, "FipCodeInstall", "Cannot open fipcode file."},
    {0x30002008, "FipCodeInstall", "Fipcode checking failed."},
    {0x30002009, "FipCodeInstall", "Illegal bus arbitrator parameter."},
    {0x3000200A, "FipCodeInstall", "Too many frame descriptors."},
    {0x3000200B, "FipCodeInstall", "Not enough memory for configuration."},
    {0x3000200C, "FipCodeInstall", "Too many variable descriptors."},
    {0x3000200D, "FipCodeInstall", "Wrong frame type in configuration file."},
    {0x3000200E, "FipCodeInstall", "Not enough memory for message FIFO."},
    {0x3000200F, "FipCodeInstall", "Not enough memory for bus arbitrator."},
    {0x30002010, "FipCodeInstall", "Not enough memory for bus arbitrator number 1."},
    {0x30002011, "FipCodeInstall", "Not enough memory for bus arbitrator number 2."},
    {0x30002012, "FipCodeInstall",
     "Identifier 0x0000 is reserved by the controller: a variable or message cannot use it."},
    {0x30003000, "FipCodeAccess", "Invalid FIP user configuration."},
    {0x30003001, "FipCodeAccess", "Invalid FIP device configuration."},
    {0x30003002, "FipCodeAccess", "Unknown Bus Arbitrator program number."},
    {0x30004000, "FipCodeAccess", "Invalid page number. Range is [0x0000; 0x3FFF]"},
    {0x30004001, "FipCodeAccess", "Page is not entirely read."},
    {0x30004002, "FipCodeAccess", "Page is not entirely write."},
    {0x30004003, "FipCodeAccess", "Invalid address."},
    {0x30004004, "FipCodeAccess", "Invalid Ack/Eoc."},
    {0x30004005, "FipCodeAccess", "Invalid channel number."},
    {0x30004006, "FipCodeAccess", "Variable length isn't equal to Size16."},
    {0x30004007, "FipCodeAccess", "Not a time variable."},
    {0x30004008, "FipCodeAccess", "Software isn't operational."},
    {0x30004009, "FipCodeAccess", "Error in data thread storage."},
    {0x30005000, "FipCodeAccess", "No memory for FIPCODEACCESS."},
    {0x30005001, "FipCodeAccess", "No memory for FIPCODECONF."},
    {0x30005002, "FipCodeAccess", "No memory for FIPUSERCONF."},
    {0x30005003, "FipCodeAccess", "No memory for FIPDEVICECONF."},
    {0x30005004, "FipCodeAccess", "No memory for FIPCONTEXT."},
    {0x30005005, "FipCodeAccess", "No memory for Variable Descriptors Table."},
    {0x30005006, "FipCodeAccess", "No access key found for this identifier."},
    {0x30005007, "FipCodeAccess", "Memory is already allocated for the OPC UA server."},
    {0x30005008, "FipCodeAccess", "No memory for OPC UA server."},
    {0x30005009, "FipCodeAccess", "No identifier found for this access key."},
    {0x30006000, "ParseConfile", "Error in XML parsing."},
    {0x30006001, "ParseConfile", "Error in getting of XML root element."},
    {0x30006002, "ParseConfile", "Error in getting of XML element."},
    {0x30006003, "ParseConfile", "Invalid XML root element."},
    {0x30006004, "ParseConfile", "Invalid Quendrix file type."},
    {0x30007000, "BusKernMemMng", "Error during initialization."},
    {0x30008000, "BusKern", "Function not implemented for this Quendrix device type."},
    {0x30008001, "BusKern", "Error in FIFO write test."},
    {0x30008002, "BusKern", "Error in FIFO read test."},
    {0x30008003, "BusKern", "Error in IRQ test."},
    {0x30008004, "BusKern", "Error in registers test."},
    {0x30008005, "BusKern", "Error in timers test."},
    {0x30008006, "BusKern", "Invalid event definition parameter."},
    {0x30008007, "BusKern", "Null pointer assignment."},
    {0x30008008, "BusKern", "Invalid access rights for this operation."},
    {0x30008009, "BusKern", "Configuration not found."},
    {0x3000800A, "BusKern", "Tag ID type unknown."},
    {0x3000800B, "BusKern", "The file is already allocated."},
    {0x3000800C, "BusKern", "File transfer timeout."},
    {0x3000800D, "BusKern", "A transfer is already in progress."},
    {0x3000800E, "BusKern", "Transfer retries exceeded limit."},
    {0x3000800F, "BusKern", "Error in retrieving file name."},
    {0x30008010, "BusKern", "Transfer aborted by user."},
    {0x30008011, "BusKern", "File renaming error."},
    {0x30008012, "BusKern", "Error in file reading."},
    {0x30008013, "BusKern", "Error in file writing."},
    {0x30008014, "BusKern", "End of file reached."},
    {0x30008015, "BusKern", "The specified message doesn't support file transfer."},
    {0x30008016, "BusKern", "Chunks lost during file reception."},
    {0x30008017, "BusKern", "IRQ management thread error."},
    {0x30008018, "BusKern", "This operation must be done before the FIP network initialization."},
    {0x30009017, "BusKern", "The server is already started."},
    {0x30009018, "BusKern", "The server is already stopped."},
    {0x30009019, "BusKern", "Error on OPC UA server startup."},
    {0x30100001, "Hostlink", "No abstract communication associated."},
    {0x30100002, "Hostlink", "No reply received to 'read memory' request."},
    {0x30100003, "Hostlink", "No reply received to 'read by ID' request."},
    {0x30100004, "Hostlink", "No reply received to 'read serial number' request."},
    {0x30100005, "Hostlink", "No reply received to 'read last sw' request."},
    {0x30100006, "Hostlink", "No reply received to 'read error' request."},
    {0x30100007, "Hostlink", "No reply received to 'write memory' request."},
    {0x30100008, "Hostlink", "No reply received to 'write by ID' request."},
    {0x30100009, "Hostlink", "No reply received to 'exec by id' request."},
    {0x3010000A, "Hostlink", "No reply received to 'reset' request."},
    {0x3010000B, "Hostlink", "No reply received to 'set mode' request."},
    {0x3010000C, "Hostlink", "No reply received to 'get mode' request."},
    {0x3010000D, "Hostlink", "Read data size doesn't match."},
    {0x3010000E, "Hostlink", "Timeout for reply has expired."},
    {0x3010000F, "Hostlink", "Inconsistent IProtocol frame read."},
    {0x30100010, "Hostlink", "More than one frame has been received in the data packet."},
    {0x30100011, "Hostlink", "Not implemented function."},
    {0x30100012, "Hostlink", "Timeout for event has expired."},
    {0x30100013, "Hostlink", "Unknown status word received."},
    {0x30101000, "AbstractCom", "Action not allowed. The communication is closed."},
    {0x30102000, "UsbFtd2xxCom", "Cannot load ftd2xx library."},
    {0x30102001, "UsbFtd2xxCom", "Cannot read all data from buffer."},
    {0x30102002, "UsbFtd2xxCom", "Cannot write all data to buffer."},
    {0x30102003, "UsbFtd2xxCom", "Cannot find FTSETVIDPID function."},
    {0x30102004, "UsbFtd2xxCom", "Cannot find FTGETVIDPID function."},
    {0x30102005, "UsbFtd2xxCom", "Cannot find FTCREATEDEVICEINFOLIST function."},
    {0x30102006, "UsbFtd2xxCom", "Cannot find FTGETDEVICEINFOLIST function."},
    {0x30102007, "UsbFtd2xxCom", "Cannot find FTGETDEVICEINFODETAIL function."},
    {0x30102008, "UsbFtd2xxCom", "Cannot find FTLISTDEVICES function."},
    {0x30102009, "UsbFtd2xxCom", "Cannot find FTOPEN function."},
    {0x3010200A, "UsbFtd2xxCom", "Cannot find FTOPENEX function."},
    {0x3010200B, "UsbFtd2xxCom", "Cannot find FTCLOSE function."},
    {0x3010200C, "UsbFtd2xxCom", "Cannot find FTREAD function."},
    {0x3010200D, "UsbFtd2xxCom", "Cannot find FTWRITE function."},
    {0x3010200E, "UsbFtd2xxCom", "Cannot find FTSETBAUDRATE function."},
    {0x3010200F, "UsbFtd2xxCom", "Cannot find FTSETDIVISOR function."},
    {0x30102010, "UsbFtd2xxCom", "Cannot find FTSETDATACHARACTERISTICS function."},
    {0x30102011, "UsbFtd2xxCom", "Cannot find FTSETTIMEOUTS function."},
    {0x30102012, "UsbFtd2xxCom", "Cannot find FTSETFLOWCONTROL function."},
    {0x30102013, "UsbFtd2xxCom", "Cannot find FTSETDTR function."},
    {0x30102014, "UsbFtd2xxCom", "Cannot find FTCLRDTR function."},
    {0x30102015, "UsbFtd2xxCom", "Cannot find FTSETRTS function."},
    {0x30102016, "UsbFtd2xxCom", "Cannot find FTCLRRTS function."},
    {0x30102017, "UsbFtd2xxCom", "Cannot find FTGETMODEMSTATUS function."},
    {0x30102018, "UsbFtd2xxCom", "Cannot find FTGETQUEUESTATUS function."},
    {0x30102019, "UsbFtd2xxCom", "Cannot find FTGETDEVICEINFO function."},
    {0x3010201A, "UsbFtd2xxCom", "Cannot find FTGETDRIVERVERSION function."},
    {0x3010201B, "UsbFtd2xxCom", "Cannot find FTGETLIBRARYVERSION function."},
    {0x3010201C, "UsbFtd2xxCom", "Cannot find FTGETCOMPORTNUMBER function."},
    {0x3010201D, "UsbFtd2xxCom", "Cannot find FTGETSTATUS function."},
    {0x3010201E, "UsbFtd2xxCom", "Cannot find FTSETEVENTNOTIFICATION function."},
    {0x3010201F, "UsbFtd2xxCom", "Cannot find FTSETCHARS function."},
    {0x30102020, "UsbFtd2xxCom", "Cannot find FTSETBREAKON function."},
    {0x30102021, "UsbFtd2xxCom", "Cannot find FTSETBREAKOFF function."},
    {0x30102022, "UsbFtd2xxCom", "Cannot find FTPURGE function."},
    {0x30102023, "UsbFtd2xxCom", "Cannot find FTRESETCOM function."},
    {0x30102024, "UsbFtd2xxCom", "Cannot find FTRESETPORT function."},
    {0x30102025, "UsbFtd2xxCom", "Cannot find FTCYCLEPORT function."},
    {0x30102026, "UsbFtd2xxCom", "Cannot find FTRESCAN function."},
    {0x30102027, "UsbFtd2xxCom", "Cannot find FTRELOAD function."},
    {0x30102028, "UsbFtd2xxCom", "Cannot find FTSETRESETPIPERETRYCOUNT function."},
    {0x30102029, "UsbFtd2xxCom", "Cannot find FTSTOPINTASK function."},
    {0x3010202A, "UsbFtd2xxCom", "Cannot find FTRESTARTINTASK function."},
    {0x3010202B, "UsbFtd2xxCom", "Cannot find FTSETDEADMANTIMEOUT function."},
    {0x3010202C, "UsbFtd2xxCom", "Cannot find FTREADEE function."},
    {0x3010202D, "UsbFtd2xxCom", "Cannot find FTWRITEEE function."},
    {0x3010202E, "UsbFtd2xxCom", "Cannot find FTERASEEE function."},
    {0x3010202F, "UsbFtd2xxCom", "Cannot find FTEEREAD function."},
    {0x30102030, "UsbFtd2xxCom", "Cannot find FTEEREADEX function."},
    {0x30102031, "UsbFtd2xxCom", "Cannot find FTEEPROGRAM function."},
    {0x30102032, "UsbFtd2xxCom", "Cannot find FTEEPROGRAMEX function."},
    {0x30102033, "UsbFtd2xxCom", "Cannot find FTEEUASIZE function."},
    {0x30102034, "UsbFtd2xxCom", "Cannot find FTEEUAREAD function."},
    {0x30102035, "UsbFtd2xxCom", "Cannot find FTEEUAWRITE function."},
    {0x30102036, "UsbFtd2xxCom", "Cannot find FTEEPROMREAD function."},
    {0x30102037, "UsbFtd2xxCom", "Cannot find FTEEPROMPROGRAM function."},
    {0x30102038, "UsbFtd2xxCom", "Cannot find FTSETLATENCYTIMER function."},
    {0x30102039, "UsbFtd2xxCom", "Cannot find FTGETLATENCYTIMER function."},
    {0x3010203A, "UsbFtd2xxCom", "Cannot find FTSETBITMODE function."},
    {0x3010203B, "UsbFtd2xxCom", "Cannot find FTGETBITMODE function."},
    {0x3010203C, "UsbFtd2xxCom", "Cannot find FTSETUSBPARAMETERS function."},
    {0x3010203D, "UsbFtd2xxCom", "Invalid handle."},
    {0x3010203E, "UsbFtd2xxCom", "Cannot find device."},
    {0x3010203F, "UsbFtd2xxCom", "Cannot open device."},
    {0x30102040, "UsbFtd2xxCom", "IO error."},
    {0x30102041, "UsbFtd2xxCom", "Insufficient resources."},
    {0x30102042, "UsbFtd2xxCom", "Invalid parameter."},
    {0x30102043, "UsbFtd2xxCom", "Invalid baudrate."},
    {0x30102044, "UsbFtd2xxCom", "Device not opened for erase."},
    {0x30102045, "UsbFtd2xxCom", "Device not opened for write."},
    {0x30102046, "UsbFtd2xxCom", "Failed to write device."},
    {0x30102047, "UsbFtd2xxCom", "Eeprom read failed."},
    {0x30102048, "UsbFtd2xxCom", "Eeprom write failed."},
    {0x30102049, "UsbFtd2xxCom", "Eeprom erase failed."},
    {0x3010204A, "UsbFtd2xxCom", "Eeprom not present."},
    {0x3010204B, "UsbFtd2xxCom", "Eeprom not programmed."},
    {0x3010204C, "UsbFtd2xxCom", "Invalid arguments."},
    {0x3010204D, "UsbFtd2xxCom", "Not supported."},
    {0x3010204E, "UsbFtd2xxCom", "Other error."},
    {0x3010204F, "UsbFtd2xxCom", "Device list not ready."},
    {0x30103000, "UsbCypCom", "Invalid usb end point."},
    {0x30103001, "UsbCypCom", "Timeout on end point IN."},
    {0x30103002, "UsbCypCom", "Timeout on end point OUT."},
    {0x30103003, "UsbCypCom", "Cannot open device."},
    {0x30104000, "TcpIpCom", "Writing error on the socket."},
    {0x30104001, "TcpIpCom", "Cannot connect to the socket."},
    {0x30104002, "TcpIpCom", "Invalid record header received on the socket."},
    {0x30104003, "TcpIpCom", "Reading error on the socket."},
    {0x30105000, "CUsbLibUsbCom", "Input/output error."},
    {0x30105001, "CUsbLibUsbCom", "Invalid parameter."},
    {0x30105002, "CUsbLibUsbCom", "Access denied (insufficient permissions)."},
    {0x30105003, "CUsbLibUsbCom", "No such device (it may have been disconnected)."},
    {0x30105004, "CUsbLibUsbCom", "Entity not found."},
    {0x30105005, "CUsbLibUsbCom", "Resource busy."},
    {0x30105006, "CUsbLibUsbCom", "Operation timed out."},
    {0x30105007, "CUsbLibUsbCom", "Overflow."},
    {0x30105008, "CUsbLibUsbCom", "Pipe error."},
    {0x30105009, "CUsbLibUsbCom", "System call interrupted (perhaps due to signal)."},
    {0x3010500A, "CUsbLibUsbCom", "Insufficient memory."},
    {0x3010500B, "CUsbLibUsbCom", "Operation not supported or unimplemented on this platform."},
    {0x3010500C, "CUsbLibUsbCom", "Other error."},
    {0x30200001, "Larkspan", "FIP network not started."},
    {0x60000000, "FipCode", "Non significant variable during a read (value never received from the network or meaningless action)."},
    {0x60000001, "FipCode", "Non-producing variable."},
    {0x60000002, "FipCode", "Non-consuming variable."},
    {0x60000003, "FipCode", "Non-compatible variable."},
    {0x60000004, "FipCode", "Event FIFO empty."},
    {0x60000005, "FipCode", "Aperiodic FIFO full."},
    {0x60000006, "FipCode", "Unknown command by FIPCODE microcode."},
    {0x60000007, "FipCode", "Overflow error."},
    {0x60000008, "FipCode", "Unknown sending FIFO."},
    {0x60000009, "FipCode", "Sending FIFO is full."},
    {0x6000000A, "FipCode", "Sending FIFO is empty."},
    {0x6000000B, "FipCode", "Receiving FIFO is empty."},
    {0x6000000C, "FipCode", "Underflow error."},
    {0x6000000D, "FipCode", "Error on BA operating mode command."},
    {0x6000000E, "FipCode", "Error on EOC signal acknowledgment command."},
    {0x70000001, "IProtocol", "SW: Warning."},
    {0x70000002, "IProtocol", "SW: Read Partial."},
    {0x70000003, "IProtocol", "SW: Fail."},
    {0x70000004, "IProtocol", "SW: Empty."},
    {0x70000005, "IProtocol", "SW: Bad Length."},
    {0x70000006, "IProtocol", "SW: Not Found."},
    {0x70000007, "IProtocol", "SW: Bad Request."},
    {0x70000008, "IProtocol", "SW: Bad CLA in request."},
    {0x70000009, "IProtocol", "SW: Bad CTL in request."},
    {0x7000000A, "IProtocol", "SW: Bad P1 parameter in request."},
    {0x7000000B, "IProtocol", "SW: Bad P2 parameter in request."},
    {0x7000000C, "IProtocol", "SW: Data Too Short."},
    {0x7000000D, "IProtocol", "SW: Data Too Long."},
    {0x7000000E, "IProtocol", "SW: Bad CRC."},
    {0x7000000F, "IProtocol", "SW: CTL Not Supported."},
    {0x70000010, "IProtocol", "SW: Read Error."},
    {0x70000011, "IProtocol", "SW: ID Not Exist."},
    {0x70000012, "IProtocol", "SW: Bad DST in request."},
};

// Capacity of the per-thread buffer including its terminating zero, so a formatted line keeps at
// most 249 visible characters; this is the 250 that the header promises callers.
constexpr size_t kErrorMessageSize = 250;

// One buffer per thread: callers keep "valid until the next call" within
// their own thread, and two threads never write over each other's text.
thread_local char error_message[kErrorMessageSize];

// Returns the row whose code equals `code`, or nullptr. lower_bound yields the first row whose
// code is not below `code`. For 0x30008019, which is not listed, that is the 0x30009017 row; its
// code differs, so the result is nullptr. A code above the last row yields end, which also gives
// nullptr.
const ErrorEntry* find_entry(uint32_t code)
{
    // The end pointer bounds the search and is also the "ran off the table" result tested on the
    // return line.
    const ErrorEntry* end = std::end(kErrorTable);
    // The comparator takes a row and the bare code, the mixed form lower_bound accepts, so no
    // ErrorEntry has to be built for the key.
    const ErrorEntry* it = std::lower_bound(
        std::begin(kErrorTable), end, code,
        [](const ErrorEntry& e, uint32_t c) { return e.code < c; });
    // Both tests are needed: `it` may equal end, which must not be dereferenced, or point at the
    // next larger code rather than an exact match.
    return (it != end && it->code == code) ? it : nullptr;
}

// strerror_r comes in two flavours; both overloads give back the text.
[[maybe_unused]] inline const char* pick_strerror(int result, const char* buf)
{
    // Overload picked when strerror_r is the XSI form returning int: zero means buf was filled
    // with the text, and any other value means it was not, so a fixed fallback text is used
    // instead.
    return result == 0 ? buf : "Unknown error";
}
[[maybe_unused]] inline const char* pick_strerror(const char* result, const char*)
{
    // Overload picked when strerror_r is the GNU form returning char*: the text is whatever
    // pointer it returns, which need not be buf. Only one overload is called in a given build,
    // hence [[maybe_unused]] on both.
    return result;
}

// Formats a code whose top bit is set as an operating-system error, described by strerror_r.
// Example: 0x80000002 gives errno 2 and the line "Error 0x80000002 - POSIX Type - " followed by
// the system text for errno 2.
void write_posix_text(uint32_t code)
{
    // Scratch space that strerror_r writes into; it is separate from the 250-byte output, which
    // snprintf fills afterwards.
    char buf[160];
    buf[0] = '\0';
    // Clearing bit 31 leaves a value below 2^31, so the cast to int can never be negative;
    // 0x80000016 becomes 22.
    const int err = static_cast<int>(code & 0x7FFFFFFFu);
    // The return type of strerror_r selects the pick_strerror overload, so this one line builds
    // against either variant of the function.
    const char* text = pick_strerror(strerror_r(err, buf, sizeof buf), buf);
    // The full 32-bit code, top bit included, is printed, so the caller sees the value it passed
    // in rather than the errno.
    snprintf(error_message, kErrorMessageSize, "Error 0x%08x - POSIX Type - %s", code, text);
}

} // namespace

// C linkage gives C callers and the exported symbol an unmangled name. The pointer returned
// addresses this thread's buffer and is overwritten by the next call on the same thread. A caller
// that needs the text longer must copy it.
extern "C" const char* get_qdx_error(uint32_t code)
{
    // Zeroing first means every byte past the new terminator is zero as well, whichever branch
    // writes the text.
    memset(error_message, 0, kErrorMessageSize);
    // Zero is handled before the table search, since it has no row; it gives "Error 0x00000000 -
    // No error detected.".
    if (code == 0) {
        snprintf(error_message, kErrorMessageSize, "Error 0x%08x - %s", code, "No error detected.");
    } else if (const ErrorEntry* e = find_entry(code)) {
        // Table rows are checked before the top-bit test, so a listed code is described by its
        // row. Example: 0x30104001 gives "Error 0x30104001 - TcpIpCom Type - Cannot connect to the
        // socket.".
        snprintf(error_message, kErrorMessageSize, "Error 0x%08x - %s Type - %s", code, e->family, e->text);
    } else if (code & 0x80000000u) {
        // Only codes absent from the table with bit 31 set reach this branch.
        write_posix_text(code);
    } else {
        // Every other code ends here. An example is 0x30008019, which falls between rows of the
        // table and gives "Error 0x30008019 - Unknown Error.".
        snprintf(error_message, kErrorMessageSize, "Error 0x%08x - %s", code, "Unknown Error.");
    }
    // The same thread-local buffer is returned on every branch, so the result is never nullptr.
    return error_message;
}

// test_hostlink_iprotocol: maintenance console of the card's request/reply
// protocol. Lists the machine's card ports, connects to the one named on the
// command line, then runs a command loop on standard input beside a thread
// that traces the replies, events and FIP frames the card sends.
//
// Usage: test_hostlink_iprotocol co_type device_index
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>

#include "ConsoleCommands.h"
#include "ConsolePrint.h"
#include "ConsoleState.h"
#include "HLInterface.h"
#include "ScanLoop.h"

namespace {

const char* const kTcpAddress = "127.0.0.1";
const int kTcpPort = 7171;

// An argument that must be a decimal number from 0 to 255 and nothing else.
bool decimal_argument(const char* text, uint8_t* value)
{
    uint32_t number = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + static_cast<uint32_t>(*p - '0');
        if (number > 255)
            return false;
    }
    if (p == text || *p != '\0')
        return false;
    *value = static_cast<uint8_t>(number);
    return true;
}

// The port types this console can open.
bool known_port_type(uint8_t co_type)
{
    return co_type == PORT_TYPE_FTD2XX || co_type == PORT_TYPE_CYPRESS || co_type == PORT_TYPE_TCPIP ||
           co_type == PORT_TYPE_LIBUSB;
}

// Reads one line of standard input without its end; false at the end of input
// with nothing read. A line longer than MAX_COMMAND_LINE is consumed whole and
// flagged, never kept.
bool read_line(std::string& line, bool& too_long)
{
    line.clear();
    too_long = false;
    int c = 0;
    bool any = false;
    while ((c = getchar()) != EOF) {
        any = true;
        if (c == '\n')
            return true;
        if (line.size() < MAX_COMMAND_LINE)
            line += static_cast<char>(c);
        else
            too_long = true;
    }
    return any;
}

void list_ports()
{
    static stComInfo list[HL_COM_INFO_LIST_MAX];
    memset(list, 0, sizeof list);
    uint8_t count = 0;
    HLGetComInfoList(list, &count);
    printf("Total number of devices detected on this machine: %d\n", count);
    printf("Note: Only free devices are printed below:\n");
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        if (list[i].IsUsed == 1)
            continue;
        printf("*** Device [%d] ***********************\n", ++shown);
        print_com_info(&list[i]);
    }
    printf("\n\n");
}

void usage()
{
    printf("This application must have this form: test_hostlink_iprotocol.exe 'co_type' 'device_index'\n");
    printf("'co_type': 0: USB (FTDI library) - 1: USB (Cypress library) - 4: TCP/IP - 5: USB (libusb)\n");
    printf("'device_index': 0 to 255\n");
    printf("TCP/IP always opens %s port %d; 'device_index' is not used there.\n", kTcpAddress, kTcpPort);
}

void command_loop()
{
    print_prompt();
    std::string line;
    bool too_long = false;
    while (read_line(line, too_long)) {
        const std::vector<std::string> words = split_words(line);
        if (!too_long && !words.empty() && words[0] == "exit")
            return;
        uint32_t code = 0;
        if (too_long)
            printf("command line too long (more than %u characters)\n", static_cast<unsigned>(MAX_COMMAND_LINE));
        else
            code = execute_command(words);
        if (code != 0) {
            // Lets the scan thread trace the reply before the error text.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            getError(code);
        }
        print_prompt();
    }
}

void stop_scan_thread()
{
    if (!scan_thread_stop) {
        scan_thread_stop = 1;
        if (scan_thread)
            scan_thread->join();
    }
    scan_thread.reset();
    printf("INFO: end of scan\n");
}

void scanIPROTOCOLFRAME(CHostlink& client)
{
    trace_reply_on = 1;
    trace_event_on = 0;
    trace_fip_on = 0;
    trace_last_event = 0;
    printf("INFO: hostlink -> device info : \n\n");
    printf("*** Device opened ********************\n");
    const boost::shared_ptr<CComInfo> info = client.get_com() ? client.get_com()->get_com_info() : nullptr;
    if (info)
        print_cominf(info->TypeCo, info.get());
    uint32_t purge = client.purge_rx();
    if (purge == 0)
        purge = client.purge_tx();
    if (purge != 0) {
        getError(purge);
        return;
    }
    raise_thread_priority();
    printf("********************* IPROTOCOL - Scan (see 'help') *********************\n\n");
    printf("INFO: scan is running ...\n");
    scan_thread_stop = 0;
    scan_thread.reset(new boost::thread(scan_loop));
    command_loop();
    stop_scan_thread();
}

// The console's run; false when the port could not be opened.
bool connect_and_scan(uint8_t co_type, uint8_t device_index)
{
    phostlink = new CHostlink(co_type);
    uint32_t connected = 0;
    if (co_type == PORT_TYPE_TCPIP) {
        printf("\nINFO: hostlink -> opening device: ip: %s tcp: %d ... \n", kTcpAddress, kTcpPort);
        fflush(stdout);
        connected = phostlink->connect(kTcpAddress, kTcpPort);
    } else {
        printf("\nINFO: hostlink -> opening device index %d ... \n", device_index);
        fflush(stdout);
        connected = phostlink->connect(device_index);
    }
    const bool open = phostlink->is_open();
    if (connected == 0 && open) {
        scanIPROTOCOLFRAME(*phostlink);
    } else {
        printf("ERROR: hostlink -> device not opened\n");
        getError(connected != 0 ? connected : HL_ERR_COM_CLOSED);
    }
    if (open) {
        phostlink->disconnect();
        if (!phostlink->is_open())
            printf("INFO: hostlink -> device closing ... OK\n");
        else
            printf("WARNING: hostlink -> device is not correctly closed\n");
    }
    delete phostlink;
    phostlink = nullptr;
    return connected == 0 && open;
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the process's file-size limit then fails (EFBIG) and is
    // reported like any failed write, instead of the signal ending the program.
    signal(SIGXFSZ, SIG_IGN);
    // Line by line even through a pipe: the two threads write in turns.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // The command line first: a wrong one touches no port.
    uint8_t co_type = 0, device_index = 0;
    if (argc != 3 || !decimal_argument(argv[1], &co_type) || !known_port_type(co_type) ||
        !decimal_argument(argv[2], &device_index)) {
        usage();
        return 2;
    }
    list_ports();
    const bool ran = connect_and_scan(co_type, device_index);
    fflush(stdout);
    return ran ? 0 : 1;
}

// Console helpers of the sample programs (see SampleConsole.h).
#include "SampleConsole.h"

#include <ctype.h>
#include <stdio.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Shared by the two calls of changemode: oldt keeps the mode saved by changemode(1) for the
// restore.
struct termios oldt, newt;

const char kBanner[] = "/*****************************************************************************/";

} // namespace

void changemode(int direction)
{
    if (direction == 1) {
        tcgetattr(STDIN_FILENO, &oldt);
        newt = oldt;
        // Clears only canonical input and echo, so keys arrive one by one without being shown, and
        // every other flag keeps its saved value.
        newt.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &newt);
    } else {
        // Puts back whatever oldt holds.
        tcsetattr(STDIN_FILENO, TCSANOW, &oldt);
    }
}

int kbhit(void)
{
    // A zero timeout turns select into a poll, so the call returns at once, and the pending input
    // is left unread.
    struct timeval none = {0, 0};
    fd_set in;
    FD_ZERO(&in);
    FD_SET(STDIN_FILENO, &in);
    // An error from select counts as no input.
    return select(STDIN_FILENO + 1, &in, nullptr, nullptr, &none) > 0 && FD_ISSET(STDIN_FILENO, &in) ? 1 : 0;
}

void print_device_info(const FIP_DEVICECONF* device)
{
    const int32_t type = device->device_type;
    const uint32_t speed = device->fip_speed;
    const uint32_t impedance = device->fip_impedance;
    // Codes other than the two known types print as UNKNOWN_TYPE.
    puts(type == PCI_PCIE_TYPE ? "   device_type     : PCI_PCIE_TYPE "
         : type == USB_TYPE    ? "   device_type     : USB_TYPE "
                               : "   device_type     : UNKNOWN_TYPE ");
    printf("   device_index    : %d \n", device->device_index);
    printf("   product_number  : 0x%08x \n", static_cast<unsigned>(device->product_number));
    printf("   device_version  : %d.%d.%d \n", device->device_version[0], device->device_version[1],
           device->device_version[2]);
    // Code 2 prints both speed names, and codes above 2 print UNKNOWN_SPEED.
    puts(speed == 0   ? "   fip_speed       : SPEED_31K25 "
         : speed == 1 ? "   fip_speed       : SPEED_1M "
         : speed == 2 ? "   fip_speed       : SPEED_2M5 or SPEED_5M "
                      : "   fip_speed       : UNKNOWN_SPEED ");
    puts(impedance == 0   ? "   fip_impedance   : IMPEDANCE_150 \n"
         : impedance == 1 ? "   fip_impedance   : IMPEDANCE_120 \n"
                          : "   fip_impedance   : UNKNOWN_IMPEDANCE \n");
}

bool print_devices_on_computer(FIP_DEVICECONF* list, uint8_t* count)
{
    puts(kBanner);
    puts("/*                          DEVICES ON COMPUTER                              */");
    puts(kBanner);
    // Gets the count first, then the list. Either failure prints the call with its error text and
    // returns false.
    QDX_ERROR_CODE rc = buskern_get_devices_number(count);
    if (rc != 0) {
        printf("buskern_get_devices_number - %s\n", buskern_get_error_str(rc));
        return false;
    }
    printf("NUMBER OF DETECTED DEVICES - %d\n", *count);
    rc = buskern_get_devices_list(list, count);
    if (rc != 0) {
        printf("buskern_get_devices_list - %s\n", buskern_get_error_str(rc));
        return false;
    }
    // Prints as many boards as *count holds after buskern_get_devices_list.
    for (uint8_t i = 0; i < *count; ++i)
        print_device_info(&list[i]);
    return true;
}

bool argument_u8(const char* text, uint8_t* value)
{
    unsigned number = 0;
    size_t digits = 0;
    // Accepts decimal digits only, so a sign, a space or an empty text fails. The check after each
    // digit stops early: "256" fails at its third digit, while "0255" gives 255.
    for (; isdigit(static_cast<unsigned char>(text[digits])); ++digits) {
        number = number * 10 + static_cast<unsigned>(text[digits] - '0');
        if (number > 255)
            return false;
    }
    // Refuses text with no digits or with anything after them, such as "" or "12a".
    if (digits == 0 || text[digits] != '\0')
        return false;
    *value = static_cast<uint8_t>(number);
    return true;
}

bool named_argument_u8(const char* text, const char* name, uint8_t* value)
{
    if (argument_u8(text, value))
        return true;
    printf("Invalid '%s' parameter.\n", name);
    return false;
}

// Prints the text of every code of every error family, one line per code.
#include <signal.h>
#include <stdint.h>
#include <stdio.h>

#include "QdxErrors.h"

namespace {

struct CodeRange {
    uint32_t first;
    uint32_t last;
};

const CodeRange kRanges[] = {
    {0x60000000, 0x6000000E}, // controller status codes
    {0x70000001, 0x70000012}, // card status words
    {0x30000000, 0x3000000D}, // network core
    {0x30002000, 0x30002012},
    {0x30003000, 0x30003002},
    {0x30004000, 0x30004009},
    {0x30005000, 0x30005009},
    {0x30006000, 0x30006004},
    {0x30007000, 0x30007000},
    {0x30008000, 0x30008018}, // network core (file transfer)
    {0x30009017, 0x30009019},
    {0x30100001, 0x30100012}, // card library
    {0x30101000, 0x30101000},
    {0x30102000, 0x3010204F}, // card library (FTDI transport)
    {0x30103000, 0x30103003},
    {0x30104000, 0x30104000},
    {0x30105000, 0x3010500C}, // card library (libusb transport)
    {0x30200001, 0x30200001}, // single-code family
    {0x20100000, 0x2010000A}, // watcher source
};

void test_qdxerrors()
{
    for (const CodeRange& r : kRanges) {
        for (uint32_t code = r.first;; ++code) {
            printf("%s\n", get_qdx_error(code));
            if (code == r.last)
                break;
        }
    }
}

} // namespace

int main()
{
    // A write past the process's file-size limit then fails (EFBIG) and is
    // reported like any failed write, instead of the signal ending the program.
    signal(SIGXFSZ, SIG_IGN);
    test_qdxerrors();
    return 0;
}

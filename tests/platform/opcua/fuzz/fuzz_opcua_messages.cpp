// libFuzzer harness of the message decoding. The first byte picks the mode:
//  even: the rest is a byte stream from a client (HEL, OPN, MSG, CLO ...)
//        fed to one connection of a fresh server, with a session already open
//        under the authentication token ns=0;i=4242 so that every service
//        is reachable;
//  odd:  the second byte picks a type of the type table and the rest is
//        decoded as that type; what decodes must encode and decode again to
//        the same bytes.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        opcuafuzz::decodeValue(data + 1, size - 1);
    else
        opcuafuzz::serveClientStream(data + 1, size - 1);
    return 0;
}

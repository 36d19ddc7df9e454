// The byte stream of a client of the message fuzzer: HEL, OPN with policy
// None, and requests on channel 1 under the session token ns=0;i=4242 that
// the harness opens beforehand. Used to write the seed corpus and by the
// harness's own test.
#pragma once

#include <open62541/server.h>

#include "../raw_client.h"

namespace opcuafuzz {

using opcuatest::Bytes;

class ClientStream {
public:
    Bytes hello();
    Bytes openChannel();
    // One request (its header's token and handle are set here).
    Bytes request(void* request, const UA_DataType* type);

private:
    uint32_t sequence_ = 0;
};

// The parts joined behind the harness's mode byte for a client stream (0).
Bytes streamInput(const std::vector<Bytes>& parts);

} // namespace opcuafuzz

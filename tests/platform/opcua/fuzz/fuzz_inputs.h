// The two modes of the OPC UA message fuzzer, apart from its entry point so
// that the harness's own test can run them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace opcuafuzz {

// Feeds a client's byte stream to one connection of a fresh server that has
// a session open under the token ns=0;i=4242; returns what the server sent.
std::vector<uint8_t> serveClientStream(const uint8_t* data, size_t size);

// Decodes a value of the type that data[0] picks; what decodes must encode
// and decode again to the same bytes (aborts otherwise).
void decodeValue(const uint8_t* data, size_t size);

} // namespace opcuafuzz

// OPC UA Binary encoding of the described types, with bounded decoding: every
// length, count and nesting depth read from the wire is checked before
// anything is allocated for it.
#pragma once

#include <open62541/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qopcua {

struct DecodeLimits {
    size_t maxStringLength = 1u << 20;
    size_t maxArrayLength = 1u << 20;
    unsigned maxDepth = 32;
    // Heap the decoding of one message may take; a few bytes on the wire can
    // otherwise ask for much more memory (a count of empty structures).
    size_t allocationBudget = 64u << 20;
};

using Bytes = std::vector<uint8_t>;

// Appends the encoding of one value.
UA_StatusCode encodeBinary(const void* src, const UA_DataType* type, Bytes& out);

// Decodes one value from data[*offset, size). dst must be zeroed; on failure
// it is cleared again. BadDecodingError for malformed input,
// BadEncodingLimitsExceeded when a limit is passed.
UA_StatusCode decodeBinary(const uint8_t* data, size_t size, size_t* offset, void* dst, const UA_DataType* type,
                           const DecodeLimits& limits);

// Looks a structure up by its binary encoding id (namespace 0).
const UA_DataType* findTypeByEncodingId(const UA_NodeId& encodingId);

// Little-endian helpers shared with the transport.
void putUInt32(Bytes& out, uint32_t v);
uint32_t readUInt32(const uint8_t* p);
void writeUInt32At(uint8_t* p, uint32_t v);

} // namespace qopcua

// A station's OPC UA server, and a write to one of its nodes as the
// application's own (no client session).
#ifndef TESTS_BUSKERN_OPCUASTATIONWRITE_H
#define TESTS_BUSKERN_OPCUASTATIONWRITE_H

#include <string>

#include <open62541/server.h>

#include "FipContext.h"
#include "TwoStations.h"

namespace twostations {

inline UA_Server* server(const Station& s)
{
    return (UA_Server*)getFipContext(s.h)->opcua_server;
}

inline UA_StatusCode writeBytes(const Station& s, const UA_NodeId& id, const std::string& bytes)
{
    UA_ByteString b{bytes.size(), (UA_Byte*)bytes.data()};
    UA_Variant value;
    UA_Variant_setScalar(&value, &b, &UA_TYPES[UA_TYPES_BYTESTRING]);
    return UA_Server_writeValue(server(s), id, value);
}

} // namespace twostations

#endif

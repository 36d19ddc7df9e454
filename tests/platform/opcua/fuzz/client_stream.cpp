/*
 * Builds the client side of an OPC UA binary byte stream for the message fuzzer: a HEL, an OPN on
 * policy None, and MSG requests that carry the session token ns=0;i=4242. The class holds one
 * running counter, sequence_, which openChannel and each request advance, so the calls have to be
 * made in the order their messages appear in the stream. streamInput then joins the messages
 * behind the mode byte that selects the harness's client-stream mode.
 */
#include "client_stream.h"

namespace opcuafuzz {

using opcuatest::frame;
using opcuatest::put32;
using opcuatest::putEncoded;

Bytes ClientStream::hello()
{
    Bytes body;
    put32(body, 0);
    put32(body, 65535);
    put32(body, 65535);
    put32(body, 0);
    put32(body, 0);
    UA_String url = UA_STRING("opc.tcp://localhost:4840");
    putEncoded(body, &url, &UA_TYPES[UA_TYPES_STRING]);
    return frame("HEL", 'F', body);
}

Bytes ClientStream::openChannel()
{
    Bytes body;
    // Channel id 0 asks for a new channel. The policy URI and two null byte strings follow: the
    // sender certificate and the receiver thumbprint, which policy None leaves empty.
    put32(body, 0);
    UA_String policy = UA_STRING("http://opcfoundation.org/UA/SecurityPolicy#None");
    putEncoded(body, &policy, &UA_TYPES[UA_TYPES_STRING]);
    putEncoded(body, &UA_BYTESTRING_NULL, &UA_TYPES[UA_TYPES_BYTESTRING]);
    putEncoded(body, &UA_BYTESTRING_NULL, &UA_TYPES[UA_TYPES_BYTESTRING]);
    // The first OPN of a fresh stream takes sequence number 1, and its request id is 1.
    put32(body, ++sequence_);
    put32(body, 1);
    UA_OpenSecureChannelRequest req;
    UA_OpenSecureChannelRequest_init(&req);
    req.securityMode = UA_MESSAGESECURITYMODE_NONE;
    req.requestedLifetime = 600000;
    putEncoded(body, &UA_TYPES[UA_TYPES_OPENSECURECHANNELREQUEST].binaryEncodingId, &UA_TYPES[UA_TYPES_NODEID]);
    putEncoded(body, &req, &UA_TYPES[UA_TYPES_OPENSECURECHANNELREQUEST]);
    return frame("OPN", 'F', body);
}

// Casting to UA_RequestHeader* only works because every open62541 request struct starts with its
// request header.
Bytes ClientStream::request(void* request, const UA_DataType* type)
{
    UA_RequestHeader* h = static_cast<UA_RequestHeader*>(request);
    h->authenticationToken = UA_NODEID_NUMERIC(0, 4242);
    // The handle is read before sequence_ is incremented. After openChannel, the first request
    // gets handle 1, sequence number 2 and request id 2.
    h->requestHandle = sequence_;
    Bytes body;
    // Secure channel id 1 and token id 1, the values the fuzz server gives its pre-opened channel.
    put32(body, 1);
    put32(body, 1);
    put32(body, ++sequence_);
    put32(body, sequence_);
    putEncoded(body, &type->binaryEncodingId, &UA_TYPES[UA_TYPES_NODEID]);
    putEncoded(body, request, type);
    return frame("MSG", 'F', body);
}

Bytes streamInput(const std::vector<Bytes>& parts)
{
    // The leading 0x00 is the mode byte, and any even value selects client-stream mode. With no
    // parts the result is just that one byte.
    Bytes all{0x00};
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace opcuafuzz

// OPC UA TCP and the secure channel: HEL/ACK, ERR, OPN, CLO and chunked MSG,
// with policy None or an encrypting policy (channel_security.cpp). Any violation of the framing closes the
// connection with an ERR carrying the status; the other connections go on.
#include "channel_security.h"
#include "server_internal.h"

#include <unistd.h>

#include <algorithm>

#include <cstring>

namespace qopcua {

namespace {

// The smallest buffer size a HEL may announce. It is also the largest message accepted before the
// HEL.
constexpr uint32_t kMinBufferSize = 8192;
// Three type bytes, one chunk byte, and a four-byte total size.
constexpr size_t kMessageHeaderSize = 8;
// Secure channel id, token id, sequence number, request id.
constexpr size_t kSymmetricHeadersSize = 16;
constexpr size_t kMaxEndpointUrlLength = 4096;
// Past this much unsent output the peer is not reading: drop it.
constexpr size_t kMaxPendingOutput = 16u << 20;

// Packs the three type bytes into one 24-bit number so that types compare as integers. The chunk
// byte is left out.
uint32_t tag(const uint8_t* p)
{
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The same packing for a literal at compile time; the fourth array slot is the literal's
// terminating zero and is ignored.
constexpr uint32_t tag(const char (&s)[4])
{
    return uint32_t(uint8_t(s[0])) << 16 | uint32_t(uint8_t(s[1])) << 8 | uint8_t(s[2]);
}

// size is the total message length, including these 8 header bytes.
void appendHeader(Bytes& out, const char* type, char chunk, uint32_t size)
{
    out.insert(out.end(), type, type + 3);
    out.push_back(uint8_t(chunk));
    putUInt32(out, size);
}

// The pending amount is out.size() minus outSent, because the sent prefix stays in the buffer.
// Going over the limit closes the connection and queues nothing.
void queueOutput(Connection& c, const Bytes& message)
{
    if (c.out.size() - c.outSent + message.size() > kMaxPendingOutput) {
        c.state = Connection::State::Closed;
        return;
    }
    c.out.insert(c.out.end(), message.begin(), message.end());
}

// Zeroing first gives the decoder an empty value to fill, using the server's decode limits.
UA_StatusCode decodeOne(UA_Server* server, const uint8_t* data, size_t size, size_t* pos, void* dst,
                        const UA_DataType* type)
{
    memset(dst, 0, type->memSize);
    return decodeBinary(data, size, pos, dst, type, decodeLimits(server));
}

// Accepted only as the first message. The body holds the protocol version at 0 (not read), the
// receive and send buffer sizes at 4 and 8, the maximum message size and chunk count at 12 and 16,
// and the endpoint URL from 20.
void processHello(UA_Server* server, Connection& c, const uint8_t* body, size_t len)
{
    if (c.state != Connection::State::AwaitingHello) {
        sendError(c, UA_STATUSCODE_BADTCPMESSAGETYPEINVALID, "Unexpected HEL");
        return;
    }
    if (len < 20) {
        sendError(c, UA_STATUSCODE_BADDECODINGERROR, "Short HEL");
        return;
    }
    const uint32_t peerReceive = readUInt32(body + 4);
    const uint32_t peerSend = readUInt32(body + 8);
    const uint32_t peerMaxMessage = readUInt32(body + 12);
    const uint32_t peerMaxChunks = readUInt32(body + 16);
    UA_String url{};
    size_t pos = 20;
    DecodeLimits limits = decodeLimits(server);
    limits.maxStringLength = kMaxEndpointUrlLength;
    // The URL is decoded, with a 4096-byte limit, only to check that it is well formed; it is then
    // discarded.
    if (decodeBinary(body, len, &pos, &url, &UA_TYPES[UA_TYPES_STRING], limits) != UA_STATUSCODE_GOOD) {
        sendError(c, UA_STATUSCODE_BADTCPENDPOINTURLINVALID, "Invalid endpoint URL");
        return;
    }
    UA_String_clear(&url);
    if (peerReceive < kMinBufferSize || peerSend < kMinBufferSize) {
        sendError(c, UA_STATUSCODE_BADCONNECTIONREJECTED, "Buffer sizes below 8192 bytes");
        return;
    }
    const UA_ServerNetworkLayer& layer = server->config.networkLayers[0];
    // Each size is the smaller of the first network layer's setting and the peer's opposite
    // direction. For example, our 65536 receive buffer with a peer send buffer of 16384 gives
    // 16384.
    c.recvBufferSize = std::min(layer.recvBufferSize, peerSend);
    c.sendBufferSize = std::min(layer.sendBufferSize, peerReceive);
    c.peerMaxMessageSize = peerMaxMessage;
    c.peerMaxChunkCount = peerMaxChunks;

    Bytes ack;
    // 28 bytes: the 8-byte header plus five 4-byte fields.
    appendHeader(ack, "ACK", 'F', 28);
    putUInt32(ack, 0); // protocol version
    putUInt32(ack, c.recvBufferSize);
    putUInt32(ack, c.sendBufferSize);
    putUInt32(ack, server->config.maxMessageSize);
    putUInt32(ack, server->config.maxChunkCount);
    queueOutput(c, ack);
    // From now on a second HEL is refused as unexpected.
    c.state = Connection::State::AwaitingOpen;
    markHandshakeProgress(c, HandshakeStage::Greeted);
}

// Owns the decoded strings, so every return path frees them.
struct AsymmetricHeader {
    UA_String policy{};
    UA_ByteString certificate{};
    UA_ByteString thumbprint{};
    ~AsymmetricHeader()
    {
        UA_String_clear(&policy);
        UA_ByteString_clear(&certificate);
        UA_ByteString_clear(&thumbprint);
    }
};

// Stops at the first error; fields already decoded stay in header for its destructor to free.
UA_StatusCode readAsymmetricHeader(UA_Server* server, const uint8_t* body, size_t len, size_t* pos,
                                   AsymmetricHeader& header)
{
    UA_StatusCode rv = decodeOne(server, body, len, pos, &header.policy, &UA_TYPES[UA_TYPES_STRING]);
    if (rv == UA_STATUSCODE_GOOD)
        rv = decodeOne(server, body, len, pos, &header.certificate, &UA_TYPES[UA_TYPES_BYTESTRING]);
    if (rv == UA_STATUSCODE_GOOD)
        rv = decodeOne(server, body, len, pos, &header.thumbprint, &UA_TYPES[UA_TYPES_BYTESTRING]);
    return rv;
}

// The security the request asks for against what the channel has and what
// the endpoints offer.
UA_StatusCode checkRequestedSecurity(const UA_Server* server, const Connection& c, const PolicyContext* policy,
                                     const UA_OpenSecureChannelRequest& req, bool renew)
{
    // A null policy means policy None, which allows only security mode None.
    if (!policy)
        return req.securityMode == UA_MESSAGESECURITYMODE_NONE ? UA_STATUSCODE_GOOD
                                                               : UA_STATUSCODE_BADSECURITYMODEREJECTED;
    // A renewal cannot change the security mode of the channel.
    if (renew && req.securityMode != c.security.mode)
        return UA_STATUSCODE_BADSECURITYMODEREJECTED;
    UA_String uri = UA_STRING(const_cast<char*>(policy->algorithms->uri));
    // Only Sign or SignAndEncrypt pass, and only if some configured endpoint offers that policy
    // with that mode.
    if ((req.securityMode != UA_MESSAGESECURITYMODE_SIGN &&
         req.securityMode != UA_MESSAGESECURITYMODE_SIGNANDENCRYPT) ||
        !offersEndpoint(server, uri, req.securityMode))
        return UA_STATUSCODE_BADSECURITYMODEREJECTED;
    // The client nonce must match the policy's nonce length exactly.
    if (req.clientNonce.length != policy->algorithms->nonceLength)
        return UA_STATUSCODE_BADNONCEINVALID;
    return UA_STATUSCODE_GOOD;
}

// OPN and MSG share one counter. The first number received is taken as it is; after that, each
// number must be the last plus one, or a wrap.
bool acceptSequenceNumber(Connection& c, uint32_t sequenceNumber)
{
    // Numbers rise by one; they may wrap to a small value near the top.
    if (c.receivedAnySequence) {
        const uint32_t expected = c.lastReceivedSequenceNumber + 1;
        // For example, after UINT32_MAX - 5, an incoming 3 is accepted as a wrap. At UINT32_MAX
        // itself, last plus one becomes 0 through unsigned overflow.
        const bool wrapped = c.lastReceivedSequenceNumber > UINT32_MAX - 1024 && sequenceNumber < 1024;
        if (sequenceNumber != expected && !wrapped)
            return false;
    }
    c.receivedAnySequence = true;
    c.lastReceivedSequenceNumber = sequenceNumber;
    return true;
}

// The sequence header and body of an OPN: as they stand for policy None,
// verified and decrypted for the others.
UA_StatusCode openPlainPart(UA_Server* server, Connection& c, const uint8_t* msg, size_t size,
                            const PolicyContext** policy, Bytes& plain)
{
    // pos starts at 4 to skip the secure channel id that leads the body.
    const uint8_t* body = msg + kMessageHeaderSize;
    const size_t len = size - kMessageHeaderSize;
    size_t pos = 4;
    AsymmetricHeader header;
    UA_StatusCode rv = readAsymmetricHeader(server, body, len, &pos, header);
    if (rv != UA_STATUSCODE_GOOD)
        return rv;
    UA_String none = UA_STRING(kSecurityPolicyNoneUri);
    if (UA_String_equal(&header.policy, &none)) {
        // A channel that is open with a policy cannot be renewed under None.
        if (c.state == Connection::State::Open && c.security.policy)
            return UA_STATUSCODE_BADSECURITYPOLICYREJECTED;
        *policy = nullptr;
        // Under None the rest of the body is used as it stands.
        plain.assign(body + pos, body + len);
        return UA_STATUSCODE_GOOD;
    }
    *policy = findPolicyContext(server, header.policy);
    if (!*policy)
        return UA_STATUSCODE_BADSECURITYPOLICYREJECTED;
    // The offset of the sequence header within the whole message is passed as the header size plus
    // pos.
    rv = unprotectOpen(server, c, **policy, msg, size, kMessageHeaderSize + pos, header.certificate,
                       header.thumbprint, plain);
    if (rv != UA_STATUSCODE_GOOD)
        UA_LOG_WARNING(&server->config.logger, UA_LOGCATEGORY_SECURECHANNEL,
                       "Connection %u: secure channel refused (%s)", c.id, UA_StatusCode_name(rv));
    return rv;
}

// Only after HEL, and only as a single final chunk. Decoding and checks come first; token, keys
// and state change only once the request has been accepted.
void processOpen(UA_Server* server, Connection& c, const uint8_t* msg, size_t size, char chunk)
{
    if (c.state == Connection::State::AwaitingHello || chunk != 'F') {
        sendError(c, UA_STATUSCODE_BADTCPMESSAGETYPEINVALID, "Unexpected OPN");
        return;
    }
    if (size < kMessageHeaderSize + 4) {
        sendError(c, UA_STATUSCODE_BADDECODINGERROR, "Short OPN");
        return;
    }
    const uint32_t channelId = readUInt32(msg + kMessageHeaderSize);
    const PolicyContext* policy = nullptr;
    Bytes plain;
    UA_StatusCode rv = openPlainPart(server, c, msg, size, &policy, plain);
    if (rv != UA_STATUSCODE_GOOD) {
        sendError(c, rv, UA_StatusCode_name(rv));
        return;
    }
    // The plain part must hold at least the sequence number and the request id.
    if (plain.size() < 8) {
        sendError(c, UA_STATUSCODE_BADDECODINGERROR, "Short OPN");
        return;
    }
    const uint32_t sequenceNumber = readUInt32(plain.data());
    const uint32_t requestId = readUInt32(plain.data() + 4);
    size_t pos = 8;
    if (!acceptSequenceNumber(c, sequenceNumber)) {
        sendError(c, UA_STATUSCODE_BADSEQUENCENUMBERINVALID, "Sequence number out of order");
        return;
    }
    UA_NodeId typeId{};
    rv = decodeOne(server, plain.data(), plain.size(), &pos, &typeId, &UA_TYPES[UA_TYPES_NODEID]);
    const UA_NodeId expected = UA_TYPES[UA_TYPES_OPENSECURECHANNELREQUEST].binaryEncodingId;
    if (rv != UA_STATUSCODE_GOOD || !UA_NodeId_equal(&typeId, &expected)) {
        UA_NodeId_clear(&typeId);
        sendError(c, UA_STATUSCODE_BADDECODINGERROR, "Not an OpenSecureChannel request");
        return;
    }
    UA_OpenSecureChannelRequest req;
    rv = decodeOne(server, plain.data(), plain.size(), &pos, &req, &UA_TYPES[UA_TYPES_OPENSECURECHANNELREQUEST]);
    if (rv != UA_STATUSCODE_GOOD) {
        sendError(c, rv, "Malformed OpenSecureChannel request");
        return;
    }
    const bool renew = req.requestType == UA_SECURITYTOKENREQUESTTYPE_RENEW;
    // Issue is valid only before the channel is open, and renew only after; any other request type
    // is refused.
    if (renew != (c.state == Connection::State::Open) ||
        (req.requestType != UA_SECURITYTOKENREQUESTTYPE_ISSUE && !renew)) {
        rv = UA_STATUSCODE_BADREQUESTTYPEINVALID;
    } else if (renew && channelId != c.id) {
        rv = UA_STATUSCODE_BADSECURECHANNELIDINVALID;
    } else {
        rv = checkRequestedSecurity(server, c, policy, req, renew);
    }
    if (rv != UA_STATUSCODE_GOOD) {
        UA_OpenSecureChannelRequest_clear(&req);
        sendError(c, rv, "OpenSecureChannel refused");
        return;
    }

    uint32_t lifetime = req.requestedLifetime;
    // Zero or too long becomes the maximum. For example, with a maximum of 600000 ms, a request of
    // 0 is revised to 600000.
    if (lifetime == 0 || lifetime > server->config.maxSecurityTokenLifetime)
        lifetime = server->config.maxSecurityTokenLifetime;
    // The old token stays valid, so messages sent under it are still accepted after a renewal.
    c.previousTokenId = c.tokenId;
    c.tokenId += 1;
    // The client renews at 75 % of the lifetime; allow a margin past it.
    c.tokenExpiry = UA_DateTime_nowMonotonic() + UA_DateTime(lifetime) * UA_DATETIME_MSEC * 5 / 4;
    c.state = Connection::State::Open;

    Bytes serverNonce;
    if (policy) {
        c.security.policy = policy;
        c.security.mode = req.securityMode;
        serverNonce.resize(policy->algorithms->nonceLength);
        secureRandom(serverNonce.data(), serverNonce.size());
        const Bytes clientNonce(req.clientNonce.data, req.clientNonce.data + req.clientNonce.length);
        // The previous keys are kept alongside the new ones for messages still sent under the old
        // token.
        c.security.previous = std::move(c.security.current);
        deriveKeys(*policy->algorithms, clientNonce, serverNonce, c.security.current);
        // Keys change for what we send once the client uses the new token.
        if (!renew)
            c.sendTokenId = c.tokenId;
    } else {
        c.sendTokenId = c.tokenId;
    }

    UA_OpenSecureChannelResponse resp;
    UA_OpenSecureChannelResponse_init(&resp);
    initResponseHeader(resp.responseHeader, req.requestHeader, UA_STATUSCODE_GOOD);
    resp.serverProtocolVersion = 0;
    resp.securityToken.channelId = c.id;
    resp.securityToken.tokenId = c.tokenId;
    resp.securityToken.createdAt = UA_DateTime_now();
    resp.securityToken.revisedLifetime = lifetime;
    // The nonce only borrows the local vector; it is set to null before the clear below.
    resp.serverNonce = UA_ByteString{serverNonce.size(), serverNonce.data()};
    UA_OpenSecureChannelRequest_clear(&req);

    Bytes sequenceAndBody;
    // Pre-increment, so the first number we send is 1.
    putUInt32(sequenceAndBody, ++c.sendSequenceNumber);
    putUInt32(sequenceAndBody, requestId);
    encodeBinary(&UA_TYPES[UA_TYPES_OPENSECURECHANNELRESPONSE].binaryEncodingId, &UA_TYPES[UA_TYPES_NODEID],
                 sequenceAndBody);
    encodeBinary(&resp, &UA_TYPES[UA_TYPES_OPENSECURECHANNELRESPONSE], sequenceAndBody);
    resp.serverNonce = UA_BYTESTRING_NULL; // not ours to free
    UA_OpenSecureChannelResponse_clear(&resp);

    Bytes message;
    if (policy) {
        if (!protectOpen(c, sequenceAndBody, message)) {
            sendError(c, UA_STATUSCODE_BADSECURITYCHECKSFAILED, "Cannot secure the response");
            return;
        }
    } else {
        // Policy None: an asymmetric header with the None URI and a null certificate and
        // thumbprint.
        Bytes payload;
        UA_String none = UA_STRING(kSecurityPolicyNoneUri);
        encodeBinary(&none, &UA_TYPES[UA_TYPES_STRING], payload);
        encodeBinary(&UA_BYTESTRING_NULL, &UA_TYPES[UA_TYPES_BYTESTRING], payload);
        encodeBinary(&UA_BYTESTRING_NULL, &UA_TYPES[UA_TYPES_BYTESTRING], payload);
        payload.insert(payload.end(), sequenceAndBody.begin(), sequenceAndBody.end());
        // Size counts the 8-byte header, the 4-byte channel id and the payload.
        appendHeader(message, "OPN", 'F', uint32_t(kMessageHeaderSize + 4 + payload.size()));
        putUInt32(message, c.id);
        message.insert(message.end(), payload.begin(), payload.end());
    }
    queueOutput(c, message);
    // Counted from our answer, which the client's next stage awaits: the
    // time our keys took is not the client's.
    markHandshakeProgress(c, HandshakeStage::ChannelOpen);
}

// Handles MSG and CLO. The body holds the channel id, the token id at 4, the sequence number at 8
// and the request id at 12. CLO closes only after security and sequence checks pass.
void processMessage(UA_Server* server, Connection& c, uint8_t* msg, size_t size, char chunk, bool close)
{
    if (c.state != Connection::State::Open) {
        sendError(c, UA_STATUSCODE_BADTCPSECURECHANNELUNKNOWN, "No open secure channel");
        return;
    }
    if (size < kMessageHeaderSize + kSymmetricHeadersSize) {
        sendError(c, UA_STATUSCODE_BADDECODINGERROR, "Short message");
        return;
    }
    const uint32_t channelId = readUInt32(msg + kMessageHeaderSize);
    const uint32_t tokenId = readUInt32(msg + kMessageHeaderSize + 4);
    if (channelId != c.id) {
        sendError(c, UA_STATUSCODE_BADSECURECHANNELIDINVALID, "Wrong secure channel id");
        return;
    }
    if (tokenId != c.tokenId && tokenId != c.previousTokenId) {
        sendError(c, UA_STATUSCODE_BADSECURECHANNELTOKENUNKNOWN, "Unknown security token");
        return;
    }
    size_t plainEnd = size;
    // plainEnd starts at size and, after a successful check, marks where the plain content ends.
    const UA_StatusCode rv = unprotectSymmetric(c, msg, size, plainEnd);
    if (rv != UA_STATUSCODE_GOOD) {
        sendError(c, rv, "Message security check failed");
        return;
    }
    // The client's first message under the new token moves our sending onto it as well.
    if (tokenId == c.tokenId)
        c.sendTokenId = tokenId;
    const uint8_t* body = msg + kMessageHeaderSize;
    const size_t len = plainEnd - kMessageHeaderSize;
    const uint32_t sequenceNumber = readUInt32(body + 8);
    const uint32_t requestId = readUInt32(body + 12);
    if (!acceptSequenceNumber(c, sequenceNumber)) {
        sendError(c, UA_STATUSCODE_BADSEQUENCENUMBERINVALID, "Sequence number out of order");
        return;
    }
    if (close) {
        closeConnection(server, c);
        return;
    }
    const uint8_t* payload = body + kSymmetricHeadersSize;
    const size_t payloadLen = len - kSymmetricHeadersSize;
    // An abort chunk drops whatever has been assembled so far.
    if (chunk == 'A') {
        c.assembling = false;
        c.assembled.clear();
        return;
    }
    // Chunks from two requests cannot be mixed while one is being assembled.
    if (c.assembling && requestId != c.assemblingRequestId) {
        sendError(c, UA_STATUSCODE_BADTCPMESSAGETYPEINVALID, "Interleaved chunks");
        return;
    }
    if (chunk == 'C' || c.assembling) {
        if (!c.assembling) {
            c.assembling = true;
            c.assemblingRequestId = requestId;
            c.assembledChunks = 0;
            c.assembled.clear();
        }
        ++c.assembledChunks;
        // Limits are checked before appending, and 0 means no limit. For example, with
        // maxChunkCount 5, the sixth chunk is refused.
        if ((server->config.maxChunkCount && c.assembledChunks > server->config.maxChunkCount) ||
            (server->config.maxMessageSize && c.assembled.size() + payloadLen > server->config.maxMessageSize)) {
            sendError(c, UA_STATUSCODE_BADTCPMESSAGETOOLARGE, "Message too large");
            return;
        }
        c.assembled.insert(c.assembled.end(), payload, payload + payloadLen);
        if (chunk == 'C')
            return;
        // The swap moves the data out and leaves c.assembled empty for the next message.
        Bytes whole;
        whole.swap(c.assembled);
        c.assembling = false;
        processRequest(server, c, requestId, whole.data(), whole.size());
        return;
    }
    processRequest(server, c, requestId, payload, payloadLen);
}

} // namespace

bool offersEndpoint(const UA_Server* server, const UA_String& policyUri, UA_MessageSecurityMode mode)
{
    for (size_t i = 0; i < server->config.endpointsSize; ++i) {
        const UA_EndpointDescription& ep = server->config.endpoints[i];
        if (ep.securityMode == mode && UA_String_equal(&ep.securityPolicyUri, &policyUri))
            return true;
    }
    return false;
}

// Does nothing on a closed connection. Setting closeWhenSent stops receiveBytes from parsing more
// input and stops sendResponse from queueing.
void sendError(Connection& c, UA_StatusCode error, const char* reason)
{
    if (c.state == Connection::State::Closed)
        return;
    Bytes body;
    putUInt32(body, error);
    UA_String text = UA_STRING(reason);
    encodeBinary(&text, &UA_TYPES[UA_TYPES_STRING], body);
    Bytes message;
    appendHeader(message, "ERR", 'F', uint32_t(kMessageHeaderSize + body.size()));
    message.insert(message.end(), body.begin(), body.end());
    queueOutput(c, message);
    c.closeWhenSent = true;
}

// Appends the new bytes, then handles every complete message in the buffer. A partial message
// stays buffered for the next call.
void receiveBytes(UA_Server* server, Connection& c, const uint8_t* data, size_t len)
{
    c.in.insert(c.in.end(), data, data + len);
    size_t consumed = 0;
    while (!c.closeWhenSent && c.state != Connection::State::Closed && c.in.size() - consumed >= kMessageHeaderSize) {
        uint8_t* header = c.in.data() + consumed;
        const uint32_t size = readUInt32(header + 4);
        const uint32_t limit = c.state == Connection::State::AwaitingHello ? kMinBufferSize : c.recvBufferSize;
        // The declared size is checked before waiting for the rest of the message, so an oversized
        // message is refused without buffering it.
        if (size < kMessageHeaderSize || size > limit) {
            sendError(c, UA_STATUSCODE_BADTCPMESSAGETOOLARGE, "Invalid message size");
            break;
        }
        if (c.in.size() - consumed < size)
            break;
        const uint32_t type = tag(header);
        const char chunk = char(header[3]);
        const uint8_t* body = header + kMessageHeaderSize;
        const size_t bodyLen = size - kMessageHeaderSize;
        // The message counts as consumed before it is handled, so a handler that fails does not
        // see it again.
        consumed += size;
        // Final, continuation and abort are the only chunk types.
        if (chunk != 'F' && chunk != 'C' && chunk != 'A') {
            sendError(c, UA_STATUSCODE_BADTCPMESSAGETYPEINVALID, "Invalid chunk type");
            break;
        }
        // A token renewal is no step of the handshake: an idle channel
        // renews too.
        if (type == tag("HEL") || type == tag("MSG") || (type == tag("OPN") && c.state != Connection::State::Open))
            markHandshakeStep(c);
        if (type == tag("HEL")) {
            processHello(server, c, body, bodyLen);
        } else if (type == tag("OPN")) {
            // OPN and MSG get the whole message including its header, because the security
            // functions take the full message.
            processOpen(server, c, header, size, chunk);
        } else if (type == tag("MSG")) {
            processMessage(server, c, header, size, chunk, false);
            // Its first request, answered (clients ask for the endpoints
            // before they create a session).
            if (c.state == Connection::State::Open)
                markHandshakeProgress(c, HandshakeStage::Requested);
        } else if (type == tag("CLO")) {
            processMessage(server, c, header, size, chunk, true);
        } else {
            sendError(c, UA_STATUSCODE_BADTCPMESSAGETYPEINVALID, "Unknown message type");
        }
    }
    // The min keeps the erase within the buffer.
    c.in.erase(c.in.begin(), c.in.begin() + long(std::min(consumed, c.in.size())));
}

// Encodes the type id and the response, splits it into chunks of at most maxChunkBody bytes, and
// checks the peer's limits and our own before queueing.
void sendResponse(UA_Server* server, Connection& c, uint32_t requestId, const void* response,
                  const UA_DataType* type)
{
    if (c.state != Connection::State::Open || c.closeWhenSent)
        return;
    Bytes body;
    encodeBinary(&type->binaryEncodingId, &UA_TYPES[UA_TYPES_NODEID], body);
    encodeBinary(response, type, body);

    const size_t perChunk = maxChunkBody(c);
    // For example, a 10000-byte body with 4000 bytes per chunk gives 3 chunks; an empty body still
    // takes one.
    const size_t chunks = body.empty() ? 1 : (body.size() + perChunk - 1) / perChunk;
    // Our own message limit bounds what we queue for one slow reader too.
    const bool tooLarge = (c.peerMaxMessageSize && body.size() > c.peerMaxMessageSize) ||
                          (c.peerMaxChunkCount && chunks > c.peerMaxChunkCount) ||
                          (server->config.maxMessageSize && body.size() > server->config.maxMessageSize);
    if (tooLarge && type == &UA_TYPES[UA_TYPES_SERVICEFAULT]) {
        // Not even a fault fits what the client accepts.
        sendError(c, UA_STATUSCODE_BADRESPONSETOOLARGE, "Response too large");
        return;
    }
    if (tooLarge) {
        // Answer with a fault that fits instead of the response.
        const UA_ResponseHeader* original = (const UA_ResponseHeader*)response;
        // A fault that is itself too large goes to the ERR branch above, so this substitution
        // happens at most once.
        sendServiceFault(server, c, requestId, original->requestHandle, UA_STATUSCODE_BADRESPONSETOOLARGE);
        return;
    }
    Bytes message;
    // Each chunk adds up to sendBufferSize minus perChunk bytes of overhead beyond its body.
    message.reserve(body.size() + chunks * (c.sendBufferSize - perChunk));
    for (size_t i = 0; i < chunks; ++i) {
        const size_t from = i * perChunk;
        const size_t n = std::min(perChunk, body.size() - from);
        // Only the last chunk is marked final.
        appendSymmetricChunk(c, message, i + 1 == chunks ? 'F' : 'C', requestId, body.data() + from, n);
    }
    queueOutput(c, message);
}

void sendServiceFault(UA_Server* server, Connection& c, uint32_t requestId, uint32_t requestHandle,
                      UA_StatusCode status)
{
    UA_ServiceFault fault;
    UA_ServiceFault_init(&fault);
    fault.responseHeader.requestHandle = requestHandle;
    fault.responseHeader.timestamp = UA_DateTime_now();
    fault.responseHeader.serviceResult = status;
    sendResponse(server, c, requestId, &fault, &UA_TYPES[UA_TYPES_SERVICEFAULT]);
}

// Setting fd to -1 keeps a later call from closing the descriptor a second time.
void closeConnection(UA_Server* server, Connection& c)
{
    (void)server;
    if (c.fd >= 0)
        ::close(c.fd);
    c.fd = -1;
    c.state = Connection::State::Closed;
}

} // namespace qopcua

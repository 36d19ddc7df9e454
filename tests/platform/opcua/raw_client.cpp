/*
 * A hand-built OPC UA binary client on a loopback TCP socket that drives an in-process server on
 * the same thread: every step that waits calls UA_Server_run_iterate itself, so the server only
 * makes progress inside these calls. Outgoing messages are built by frame and pushed by sendRaw;
 * pump fills in_ from the socket and receive cuts complete frames off its front. The steps go
 * Hello, then OPN (policy None), then CreateSession and ActivateSession, then call per service.
 * channelId, tokenId, sequenceNumber, requestId and authenticationToken carry over between calls,
 * so one object must take these steps in that order.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace opcuatest {

namespace {

// Upper bound for sendRaw, receive and waitClosed; each of them gives up after this instead of
// blocking.
constexpr auto kWait = std::chrono::seconds(10);

// Little-endian, as the OPC UA binary headers are; the reverse of put32.
uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// Appends little-endian: 0x12345678 becomes 78 56 34 12.
void put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Encodes with the library's binary encoder into a temporary buffer, appends it and frees the
// buffer.
void putEncoded(Bytes& out, const void* value, const UA_DataType* type)
{
    UA_ByteString bs;
    UA_encodeBinary(value, type, &bs);
    out.insert(out.end(), bs.data, bs.data + bs.length);
    UA_ByteString_clear(&bs);
}

// The size field counts the 8-byte header too: a 20-byte body gives a size of 28. Only the first 3
// characters of type are used.
Bytes frame(const char* type, char chunk, const Bytes& body)
{
    Bytes out(type, type + 3);
    out.push_back(uint8_t(chunk));
    put32(out, uint32_t(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Parses like the test server's portOf, but std::stoi throws when no number follows the last
// colon.
int serverPort(UA_Server* server)
{
    const UA_String& url = UA_Server_getConfig(server)->networkLayers[0].discoveryUrl;
    const std::string s((const char*)url.data, url.length);
    return std::stoi(s.substr(s.rfind(':') + 1));
}

// SO_RCVBUF is set before connect. If connect fails, fd_ is -1 and the object stays usable only as
// a failed client.
RawClient::RawClient(UA_Server* server, int port, int socketReceiveBuffer) : server_(server)
{
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (socketReceiveBuffer > 0)
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &socketReceiveBuffer, sizeof(socketReceiveBuffer));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, (sockaddr*)&addr, sizeof(addr)) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    // Non-blocking, so send and recv return at once and the loops can run the server in between. A
    // blocking call would wait on a server that only runs inside these loops.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
    // Let the server accept.
    UA_Server_run_iterate(server_, false);
}

// Frees the copied session token, and runs one more server iteration so the server sees the closed
// socket.
RawClient::~RawClient()
{
    if (fd_ >= 0)
        close(fd_);
    UA_NodeId_clear(&authenticationToken);
    UA_Server_run_iterate(server_, false);
}

// When the socket is full or send fails, one server iteration lets the server drain it. After
// kWait it gives up silently, possibly with bytes unsent.
void RawClient::sendRaw(const Bytes& bytes)
{
    size_t sent = 0;
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (sent < bytes.size() && std::chrono::steady_clock::now() < end) {
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        else
            UA_Server_run_iterate(server_, false);
    }
}

// One waiting server iteration, then recv until it would block. An n of 0 means the server closed
// the connection; other errors just end the drain without setting closed_.
void RawClient::pump()
{
    UA_Server_run_iterate(server_, true);
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = recv(fd_, buf, sizeof(buf), 0);
        if (n > 0) {
            in_.insert(in_.end(), buf, buf + n);
            continue;
        }
        if (n == 0)
            closed_ = true;
        return;
    }
}

// Returns the oldest complete frame from in_: with 30 buffered bytes and a size field of 28, the
// message gets a 20-byte body and 2 bytes stay in in_. On close or timeout it returns an empty
// Message, whose type is "", so callers check type.
Message RawClient::receive()
{
    const auto end = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        if (in_.size() >= 8) {
            const uint32_t size = get32(&in_[4]);
            if (size >= 8 && in_.size() >= size) {
                Message m;
                m.type.assign((const char*)in_.data(), 3);
                m.chunk = char(in_[3]);
                m.body.assign(in_.begin() + 8, in_.begin() + size);
                in_.erase(in_.begin(), in_.begin() + size);
                return m;
            }
        }
        if (closed_ || std::chrono::steady_clock::now() > end)
            return Message{};
        pump();
    }
}

bool RawClient::waitClosed()
{
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (!closed_ && std::chrono::steady_clock::now() < end)
        pump();
    return closed_;
}

// The wire order is version 0, receive buffer, send buffer, max message size, max chunk count,
// then the URL; maxMessage goes before maxChunks, unlike the parameter order.
void RawClient::sendHello(uint32_t receiveBuffer, uint32_t sendBuffer, uint32_t maxChunks, uint32_t maxMessage)
{
    Bytes body;
    put32(body, 0);
    put32(body, receiveBuffer);
    put32(body, sendBuffer);
    put32(body, maxMessage);
    put32(body, maxChunks);
    UA_String url = UA_STRING("opc.tcp://localhost");
    putEncoded(body, &url, &UA_TYPES[UA_TYPES_STRING]);
    sendRaw(frame("HEL", 'F', body));
}

// Returns the server's reply frame, for example ACK or ERR, or an empty Message on close or
// timeout.
Message RawClient::hello(uint32_t receiveBuffer, uint32_t sendBuffer, uint32_t maxChunks, uint32_t maxMessage)
{
    sendHello(receiveBuffer, sendBuffer, maxChunks, maxMessage);
    return receive();
}

// The send buffer is fixed at 65535; anything but ACK stops before OPN.
bool RawClient::open(uint32_t receiveBuffer, uint32_t maxChunks, uint32_t maxMessage)
{
    if (hello(receiveBuffer, 65535, maxChunks, maxMessage).type != "ACK")
        return false;
    return issue();
}

bool RawClient::issue()
{
    return sendOpen(UA_SECURITYTOKENREQUESTTYPE_ISSUE);
}

bool RawClient::renew()
{
    return sendOpen(UA_SECURITYTOKENREQUESTTYPE_RENEW);
}

// Sends an asymmetric header (channelId, policy None URI, null certificate and thumbprint), the
// sequence header, then the type id and the request. channelId is whatever an earlier OPN stored,
// so a renew reuses the server's id.
bool RawClient::sendOpen(UA_SecurityTokenRequestType type)
{
    Bytes body;
    put32(body, channelId);
    UA_String policy = UA_STRING("http://opcfoundation.org/UA/SecurityPolicy#None");
    putEncoded(body, &policy, &UA_TYPES[UA_TYPES_STRING]);
    putEncoded(body, &UA_BYTESTRING_NULL, &UA_TYPES[UA_TYPES_BYTESTRING]);
    putEncoded(body, &UA_BYTESTRING_NULL, &UA_TYPES[UA_TYPES_BYTESTRING]);
    put32(body, ++sequenceNumber);
    put32(body, ++requestId);
    UA_OpenSecureChannelRequest req;
    UA_OpenSecureChannelRequest_init(&req);
    req.requestType = type;
    req.securityMode = UA_MESSAGESECURITYMODE_NONE;
    req.requestedLifetime = 600000;
    putEncoded(body, &UA_TYPES[UA_TYPES_OPENSECURECHANNELREQUEST].binaryEncodingId, &UA_TYPES[UA_TYPES_NODEID]);
    putEncoded(body, &req, &UA_TYPES[UA_TYPES_OPENSECURECHANNELREQUEST]);
    sendRaw(frame("OPN", 'F', body));
    Message m = receive();
    if (m.type != "OPN")
        return false;
    // Reply layout: skip the 4-byte channel id and the three strings of the security header, then
    // the 8-byte sequence header and the type id.
    size_t pos = 4;
    UA_ByteString bs{m.body.size(), m.body.data()};
    UA_String s;
    for (int i = 0; i < 3; ++i) {
        UA_decodeBinary(&bs, &pos, &s, &UA_TYPES[UA_TYPES_STRING], nullptr);
        UA_String_clear(&s);
    }
    pos += 8;
    UA_NodeId typeId;
    UA_decodeBinary(&bs, &pos, &typeId, &UA_TYPES[UA_TYPES_NODEID], nullptr);
    UA_OpenSecureChannelResponse resp;
    if (UA_decodeBinary(&bs, &pos, &resp, &UA_TYPES[UA_TYPES_OPENSECURECHANNELRESPONSE], nullptr) !=
        UA_STATUSCODE_GOOD)
        return false;
    // Only the ids are kept; sequenceNumber and requestId keep counting on from their current
    // values.
    channelId = resp.securityToken.channelId;
    tokenId = resp.securityToken.tokenId;
    UA_OpenSecureChannelResponse_clear(&resp);
    return true;
}

// All chunks share one requestId, while each chunk gets the next sequence number. `from == 0`
// makes an empty body still produce one final chunk. A 10000-byte body with chunkBody 4096 gives
// chunks of 4096, 4096 and 1808 bytes, marked C, C and F, sent in one sendRaw.
void RawClient::sendRequest(const void* request, const UA_DataType* type, size_t chunkBody)
{
    Bytes body;
    putEncoded(body, &type->binaryEncodingId, &UA_TYPES[UA_TYPES_NODEID]);
    putEncoded(body, request, type);
    ++requestId;
    Bytes all;
    for (size_t from = 0; from < body.size() || from == 0; from += chunkBody) {
        const size_t n = std::min(chunkBody, body.size() - from);
        Bytes chunk;
        put32(chunk, channelId);
        put32(chunk, tokenId);
        put32(chunk, ++sequenceNumber);
        put32(chunk, requestId);
        chunk.insert(chunk.end(), body.begin() + long(from), body.begin() + long(from + n));
        const Bytes f = frame("MSG", from + n >= body.size() ? 'F' : 'C', chunk);
        all.insert(all.end(), f.begin(), f.end());
        if (from + n >= body.size())
            break;
    }
    sendRaw(all);
}

// Strips the 16-byte symmetric header from every chunk, appends the rest and stops at an F chunk,
// counting chunks in chunksOfLastResponse. Only the numeric part of the type id is compared. A
// ServiceFault reports its serviceResult and returns false. Success needs a full decode that uses
// every byte, and response is filled only when decoding runs.
bool RawClient::receiveResponse(void* response, const UA_DataType* expected, UA_StatusCode* faultStatus)
{
    Bytes whole;
    chunksOfLastResponse = 0;
    for (;;) {
        Message m = receive();
        if (m.type != "MSG")
            return false;
        ++chunksOfLastResponse;
        whole.insert(whole.end(), m.body.begin() + 16, m.body.end());
        if (m.chunk == 'F')
            break;
    }
    UA_ByteString bs{whole.size(), whole.data()};
    size_t pos = 0;
    UA_NodeId typeId;
    UA_decodeBinary(&bs, &pos, &typeId, &UA_TYPES[UA_TYPES_NODEID], nullptr);
    const bool isFault = typeId.identifier.numeric == UA_TYPES[UA_TYPES_SERVICEFAULT].binaryEncodingId.identifier.numeric;
    if (isFault) {
        UA_ServiceFault fault;
        UA_decodeBinary(&bs, &pos, &fault, &UA_TYPES[UA_TYPES_SERVICEFAULT], nullptr);
        if (faultStatus)
            *faultStatus = fault.responseHeader.serviceResult;
        UA_ServiceFault_clear(&fault);
        return false;
    }
    if (typeId.identifier.numeric != expected->binaryEncodingId.identifier.numeric)
        return false;
    return UA_decodeBinary(&bs, &pos, response, expected, nullptr) == UA_STATUSCODE_GOOD && pos == whole.size();
}

// The cast relies on every request struct starting with its UA_RequestHeader. requestHandle is set
// to the requestId that sendRequest is about to use.
bool RawClient::call(const void* request, const UA_DataType* requestType, void* response,
                     const UA_DataType* responseType, UA_StatusCode* faultStatus)
{
    // The session's token goes in for the send only; the request keeps its own.
    UA_RequestHeader* header = (UA_RequestHeader*)const_cast<void*>(request);
    const UA_NodeId own = header->authenticationToken;
    header->authenticationToken = authenticationToken;
    header->requestHandle = requestId + 1;
    sendRequest(request, requestType);
    // Restoring the caller's token keeps the request from pointing at this client's token once the
    // call returns.
    header->authenticationToken = own;
    return receiveResponse(response, responseType, faultStatus);
}

bool RawClient::createSession(UA_StatusCode* activateStatus, const char* user, const char* password)
{
    return create() && activate(activateStatus, user, password);
}

// status receives the fault's code, and stays Good when the failure was not a fault, for example a
// timeout. The stored token is replaced only on success.
bool RawClient::create(UA_StatusCode* status)
{
    UA_CreateSessionRequest cs;
    UA_CreateSessionRequest_init(&cs);
    cs.requestedSessionTimeout = 60000;
    UA_CreateSessionResponse csr;
    UA_StatusCode fault = UA_STATUSCODE_GOOD;
    const bool ok = call(&cs, &UA_TYPES[UA_TYPES_CREATESESSIONREQUEST], &csr,
                         &UA_TYPES[UA_TYPES_CREATESESSIONRESPONSE], &fault);
    if (status)
        *status = fault;
    if (!ok)
        return false;
    UA_NodeId_clear(&authenticationToken);
    UA_NodeId_copy(&csr.authenticationToken, &authenticationToken);
    UA_CreateSessionResponse_clear(&csr);
    return true;
}

// The identity token lives on the stack, so the extension object is marked NODELETE. The password
// goes out as a plain string, not encrypted.
bool RawClient::activate(UA_StatusCode* status, const char* user, const char* password)
{
    UA_ActivateSessionRequest as;
    UA_ActivateSessionRequest_init(&as);
    UA_UserNameIdentityToken userToken;
    UA_AnonymousIdentityToken anonymous;
    UA_AnonymousIdentityToken_init(&anonymous);
    as.userIdentityToken.encoding = UA_EXTENSIONOBJECT_DECODED_NODELETE;
    if (user) {
        UA_UserNameIdentityToken_init(&userToken);
        userToken.policyId = UA_STRING("username");
        userToken.userName = UA_STRING(user);
        userToken.password = UA_STRING(password);
        as.userIdentityToken.content.decoded.type = &UA_TYPES[UA_TYPES_USERNAMEIDENTITYTOKEN];
        as.userIdentityToken.content.decoded.data = &userToken;
    } else {
        anonymous.policyId = UA_STRING("anonymous");
        as.userIdentityToken.content.decoded.type = &UA_TYPES[UA_TYPES_ANONYMOUSIDENTITYTOKEN];
        as.userIdentityToken.content.decoded.data = &anonymous;
    }
    UA_ActivateSessionResponse asr;
    UA_StatusCode fault = UA_STATUSCODE_GOOD;
    const bool ok = call(&as, &UA_TYPES[UA_TYPES_ACTIVATESESSIONREQUEST], &asr,
                         &UA_TYPES[UA_TYPES_ACTIVATESESSIONRESPONSE], &fault);
    if (ok)
        UA_ActivateSessionResponse_clear(&asr);
    if (status)
        *status = fault;
    return ok;
}

// range is an OPC UA index range string. The result is an empty DataValue (hasValue false) when
// the call fails or the result count is not 1; otherwise it is a copy the caller must clear.
UA_DataValue RawClient::readAttribute(const UA_NodeId& id, UA_UInt32 attribute, const char* range,
                                      UA_TimestampsToReturn timestamps)
{
    UA_ReadValueId rv;
    UA_ReadValueId_init(&rv);
    rv.nodeId = id;
    rv.attributeId = attribute;
    if (range)
        rv.indexRange = UA_STRING(range);
    UA_ReadRequest req;
    UA_ReadRequest_init(&req);
    req.timestampsToReturn = timestamps;
    req.nodesToRead = &rv;
    req.nodesToReadSize = 1;
    UA_ReadResponse resp;
    UA_DataValue out;
    UA_DataValue_init(&out);
    if (call(&req, &UA_TYPES[UA_TYPES_READREQUEST], &resp, &UA_TYPES[UA_TYPES_READRESPONSE])) {
        if (resp.resultsSize == 1)
            UA_DataValue_copy(&resp.results[0], &out);
        UA_ReadResponse_clear(&resp);
    }
    return out;
}

// UA_Variant_setScalar does not copy, so data must outlive the request. request points at this
// object's own value member, so a copied OneWrite would still point at the original's value.
OneWrite::OneWrite(const UA_NodeId& id, void* data, const UA_DataType* type)
{
    UA_WriteValue_init(&value);
    value.nodeId = id;
    value.attributeId = UA_ATTRIBUTEID_VALUE;
    UA_Variant_setScalar(&value.value.value, data, type);
    value.value.hasValue = true;
    UA_WriteRequest_init(&request);
    request.nodesToWrite = &value;
    request.nodesToWriteSize = 1;
}

// BadCommunicationError covers both transport failures and faults; a reply without exactly one
// result gives BadUnexpectedError.
UA_StatusCode RawClient::writeValue(const UA_NodeId& id, void* value, const UA_DataType* type)
{
    OneWrite write(id, value, type);
    UA_WriteResponse resp;
    if (!call(&write.request, &UA_TYPES[UA_TYPES_WRITEREQUEST], &resp, &UA_TYPES[UA_TYPES_WRITERESPONSE]))
        return UA_STATUSCODE_BADCOMMUNICATIONERROR;
    const UA_StatusCode status = resp.resultsSize == 1 ? resp.results[0] : UA_STATUSCODE_BADUNEXPECTEDERROR;
    UA_WriteResponse_clear(&resp);
    return status;
}

} // namespace opcuatest

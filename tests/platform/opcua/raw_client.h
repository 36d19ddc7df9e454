// A minimal OPC UA client over a raw socket for the server tests: it frames
// HEL/OPN/MSG by hand so that tests can also send what a real client never
// would. The server under test runs in the same thread: every wait pumps
// UA_Server_run_iterate until the expected bytes arrive (bounded).
#pragma once

#include <open62541/server.h>

#include <cstdint>
#include <string>
#include <vector>

namespace opcuatest {

using Bytes = std::vector<uint8_t>;

struct Message {
    std::string type; // "ACK", "ERR", "OPN", "MSG"
    char chunk = 0;
    Bytes body; // after the 8-byte header
};

// A write request of one value attribute. The request points at the write
// value beside it, so the record is neither copied nor moved.
struct OneWrite {
    UA_WriteValue value;
    UA_WriteRequest request;

    OneWrite(const UA_NodeId& id, void* data, const UA_DataType* type);
    OneWrite(const OneWrite&) = delete;
    OneWrite& operator=(const OneWrite&) = delete;
};

class RawClient {
public:
    // socketReceiveBuffer (bytes, 0 = the system's) makes a slow reader: the
    // server can only push that much ahead of what the test takes.
    RawClient(UA_Server* server, int port, int socketReceiveBuffer = 0);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void sendRaw(const Bytes& bytes);
    // Next whole message, or type "" when none came in time or the
    // connection closed.
    Message receive();
    // True when the server closed the connection (within the bound).
    bool waitClosed();

    // HEL with these buffer sizes; returns the ACK (or ERR).
    Message hello(uint32_t receiveBuffer = 65535, uint32_t sendBuffer = 65535, uint32_t maxChunks = 0,
                  uint32_t maxMessage = 0);
    // HEL sent, its answer not awaited.
    void sendHello(uint32_t receiveBuffer = 65535, uint32_t sendBuffer = 65535, uint32_t maxChunks = 0,
                   uint32_t maxMessage = 0);
    // HEL + OPN with policy None; true on success.
    bool open(uint32_t receiveBuffer = 65535, uint32_t maxChunks = 0, uint32_t maxMessage = 0);
    // OPN issuing the first token, after hello(); true on success.
    bool issue();
    // OPN renewing the token of the open channel; true on success.
    bool renew();
    // Encodes a request as MSG chunks of at most chunkBody body bytes.
    void sendRequest(const void* request, const UA_DataType* type, size_t chunkBody = 60000);
    // Reassembles the response; its type is reported in *type (its encoding
    // id picks the structure). Returns false on ERR/close/time-out.
    bool receiveResponse(void* response, const UA_DataType* expected, UA_StatusCode* faultStatus = nullptr);
    // Request + response in one, under the session's token.
    bool call(const void* request, const UA_DataType* requestType, void* response, const UA_DataType* responseType,
              UA_StatusCode* faultStatus = nullptr);
    // CreateSession + ActivateSession (anonymous unless a user is given).
    bool createSession(UA_StatusCode* activateStatus = nullptr, const char* user = nullptr,
                       const char* password = nullptr);
    // CreateSession alone (its fault's status in *status); the token is kept.
    bool create(UA_StatusCode* status = nullptr);
    // ActivateSession of the session created last (its fault's status in
    // *status), anonymous unless a user is given.
    bool activate(UA_StatusCode* status = nullptr, const char* user = nullptr, const char* password = nullptr);
    // Reads one attribute; the result is the caller's (empty when the call failed).
    UA_DataValue readAttribute(const UA_NodeId& id, UA_UInt32 attribute = UA_ATTRIBUTEID_VALUE,
                               const char* range = nullptr,
                               UA_TimestampsToReturn timestamps = UA_TIMESTAMPSTORETURN_SOURCE);
    // Writes one value attribute; the operation's status (a failed call:
    // Bad_CommunicationError; not one result: Bad_UnexpectedError).
    UA_StatusCode writeValue(const UA_NodeId& id, void* value, const UA_DataType* type);

    uint32_t channelId = 0;
    uint32_t tokenId = 0;
    uint32_t sequenceNumber = 0;
    uint32_t requestId = 0;
    UA_NodeId authenticationToken{};
    uint32_t chunksOfLastResponse = 0;

private:
    bool sendOpen(UA_SecurityTokenRequestType type);
    void pump();
    UA_Server* server_;
    int fd_ = -1;
    Bytes in_;
    bool closed_ = false;
};

Bytes frame(const char* type, char chunk, const Bytes& body);
void put32(Bytes& out, uint32_t v);
void putEncoded(Bytes& out, const void* value, const UA_DataType* type);
int serverPort(UA_Server* server);

} // namespace opcuatest

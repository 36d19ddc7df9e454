// What the server keeps between iterations: listeners, connections with their
// secure channel, sessions with their subscriptions, the address space.
#pragma once

#include "address_space.h"
#include "binary_codec.h"
#include "crypto.h"

#include <open62541/server.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qopcua {

constexpr const char* kSecurityPolicyNoneUri = "http://opcfoundation.org/UA/SecurityPolicy#None";
constexpr const char* kTransportProfileBinary = "http://opcfoundation.org/UA-Profile/Transport/uatcp-uasc-uabinary";

// ---- Connections and their secure channel ----

// How far a connection's handshake has come: each stage reached for the
// first time since the handshake began is progress.
enum class HandshakeStage : uint8_t { Arrived, Greeted, ChannelOpen, Requested, SessionCreated };

// What an encrypting security policy of the configuration holds: its
// algorithms, the server certificate in DER and the private key.
struct PolicyContext {
    const PolicyAlgorithms* algorithms = nullptr;
    Bytes certificate;
    PkeyPtr privateKey;
};

// The keys one side signs and encrypts with, for one security token.
struct SymmetricKeys {
    Bytes signing;
    Bytes encrypting;
    Bytes iv;
};

struct TokenKeys {
    SymmetricKeys client; // what the client sends
    SymmetricKeys server; // what we send
};

// The security of an open channel; policy null for policy None.
struct ChannelSecurity {
    const PolicyContext* policy = nullptr;
    UA_MessageSecurityMode mode = UA_MESSAGESECURITYMODE_NONE;
    Bytes peerCertificate; // DER, as the client sent it
    PkeyPtr peerKey;
    TokenKeys current;
    TokenKeys previous;
};

struct Connection {
    enum class State { AwaitingHello, AwaitingOpen, Open, Closed };

    int fd = -1;
    uint32_t id = 0; // also the secure channel id
    State state = State::AwaitingHello;
    Bytes in;
    Bytes out;
    size_t outSent = 0;
    bool closeWhenSent = false;
    UA_DateTime openDeadline = 0; // monotonic: HEL and OPN must come before
    // Monotonic: when accepted, then the last time seen with an activated
    // session; the handshake begins there.
    UA_DateTime lastWithSession = 0;
    // Monotonic: the last HEL, OPN issuing a token, or request.
    UA_DateTime lastHandshakeStep = 0;
    // The stage the handshake has reached, and when (monotonic).
    HandshakeStage handshakeStage = HandshakeStage::Arrived;
    UA_DateTime lastHandshakeProgress = 0;
    // Sessions created on it since it last activated one.
    uint32_t createdSinceActivation = 0;

    // Negotiated in HEL/ACK: what we accept and what we may send.
    uint32_t recvBufferSize = 0;
    uint32_t sendBufferSize = 0;
    uint32_t peerMaxMessageSize = 0; // 0 = no limit
    uint32_t peerMaxChunkCount = 0;

    // Secure channel.
    uint32_t tokenId = 0;
    uint32_t previousTokenId = 0;
    // After a renewal we keep sending with the previous token until the
    // client has used the new one.
    uint32_t sendTokenId = 0;
    ChannelSecurity security;
    UA_DateTime tokenExpiry = 0; // monotonic
    uint32_t sendSequenceNumber = 0;
    uint32_t lastReceivedSequenceNumber = 0;
    bool receivedAnySequence = false;

    // A request arriving in several chunks.
    bool assembling = false;
    uint32_t assemblingRequestId = 0;
    uint32_t assembledChunks = 0;
    Bytes assembled;
};

// ---- Subscriptions ----

struct MonitoredItem {
    uint32_t id = 0;
    uint32_t clientHandle = 0;
    UA_ReadValueId itemToMonitor{};
    UA_TimestampsToReturn timestampsToReturn = UA_TIMESTAMPSTORETURN_SOURCE;
    UA_MonitoringMode mode = UA_MONITORINGMODE_REPORTING;
    UA_DataChangeTrigger trigger = UA_DATACHANGETRIGGER_STATUSVALUE;
    double samplingInterval = 0;
    uint32_t queueSize = 1;
    bool discardOldest = true;
    UA_DateTime nextSample = 0;
    bool hasLastSample = false;
    Bytes lastSample; // encoding of the compared parts of the last value
    std::deque<UA_DataValue> queue;

    MonitoredItem() = default;
    MonitoredItem(const MonitoredItem&) = delete;
    MonitoredItem& operator=(const MonitoredItem&) = delete;
    ~MonitoredItem();
};

struct SentNotification {
    uint32_t sequenceNumber;
    UA_NotificationMessage message;
};

struct Subscription {
    uint32_t id = 0;
    double publishingInterval = 0;
    uint32_t lifetimeCount = 0;
    uint32_t maxKeepAliveCount = 0;
    uint32_t maxNotificationsPerPublish = 0;
    bool publishingEnabled = true;
    uint8_t priority = 0;
    std::map<uint32_t, std::unique_ptr<MonitoredItem>> items;
    uint32_t nextItemId = 1;
    UA_DateTime nextPublish = 0;
    uint32_t keepAliveCounter = 0;
    uint32_t lifetimeCounter = 0;
    uint32_t nextSequenceNumber = 1;
    bool late = false; // had something to send but no publish request
    std::deque<SentNotification> retransmission;

    Subscription() = default;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();
};

// ---- Sessions ----

struct PendingPublish {
    uint32_t connectionId;
    uint32_t requestId;
    uint32_t requestHandle;
    UA_DateTime deadline; // monotonic, 0 = none
    std::vector<UA_StatusCode> acknowledgementResults;
};

struct ContinuationPoint {
    std::vector<UA_ReferenceDescription> remaining; // owned
    size_t next = 0;
    uint32_t maxReferences = 0;
    ~ContinuationPoint();
};

struct Session {
    UA_NodeId sessionId{};
    UA_NodeId authenticationToken{};
    uint32_t connectionId = 0;
    bool activated = false;
    bool anonymous = false; // logged in without a user name
    // Its place in the run of sessions its connection created without
    // activating one (1 for the first): the further in, the sooner it gives
    // way to a new session.
    uint32_t runPosition = 0;
    double timeoutMs = 0;
    UA_DateTime expiry = 0; // monotonic
    std::string name;
    UA_ByteString serverNonce{};
    std::deque<PendingPublish> publishRequests;
    std::map<uint32_t, std::unique_ptr<Subscription>> subscriptions;
    std::map<std::string, std::unique_ptr<ContinuationPoint>> continuationPoints;
    uint32_t nextContinuationPoint = 1;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();
};

// The state one service call sees.
struct ServiceContext {
    UA_Server* server;
    Connection* connection;
    Session* session; // null for the services without a session
    uint32_t requestId;
    bool deferred = false; // the response is sent later (Publish)
};

} // namespace qopcua

struct UA_Server {
    UA_ServerConfig config{};
    qopcua::AddressSpace addressSpace;
    std::vector<std::string> namespaces;
    std::vector<std::unique_ptr<qopcua::Connection>> connections;
    std::vector<std::unique_ptr<qopcua::Session>> sessions;
    bool running = false;
    UA_DateTime startTime = 0;
    uint32_t nextConnectionId = 1;
    uint32_t nextSessionNumber = 1;
    uint32_t nextSubscriptionId = 1;
    size_t subscriptionCount = 0;
    size_t monitoredItemCount = 0;
};

namespace qopcua {

// server.cpp
Connection* findConnection(UA_Server* server, uint32_t id);
qopcua::DecodeLimits decodeLimits(const UA_Server* server);
void randomBytes(uint8_t* out, size_t len);
// Sends what the connection has queued, as far as the socket takes it; closes
// it when all is sent and it is to close.
void flushConnection(UA_Server* server, Connection& c);

// secure_channel.cpp
void receiveBytes(UA_Server* server, Connection& c, const uint8_t* data, size_t len);
// Sends a response (any structure) on the channel, chunked as negotiated.
void sendResponse(UA_Server* server, Connection& c, uint32_t requestId, const void* response,
                  const UA_DataType* type);
// A ServiceFault with the status in place of a response.
void sendServiceFault(UA_Server* server, Connection& c, uint32_t requestId, uint32_t requestHandle,
                      UA_StatusCode status);
// Answers a waiting publish request with a fault, if its channel is still there.
void answerPublishWithFault(UA_Server* server, const PendingPublish& request, UA_StatusCode status);
// ERR message, then the connection closes once it is sent.
void sendError(Connection& c, UA_StatusCode error, const char* reason);
void closeConnection(UA_Server* server, Connection& c);
// True when an endpoint offers this policy in this mode.
bool offersEndpoint(const UA_Server* server, const UA_String& policyUri, UA_MessageSecurityMode mode);

// service_dispatch.cpp: one complete request on an open channel.
void processRequest(UA_Server* server, Connection& c, uint32_t requestId, const uint8_t* body, size_t len);

// Services.
void serviceGetEndpoints(ServiceContext& ctx, const UA_GetEndpointsRequest* req, UA_GetEndpointsResponse* resp);
void serviceFindServers(ServiceContext& ctx, const UA_FindServersRequest* req, UA_FindServersResponse* resp);
void serviceCreateSession(ServiceContext& ctx, const UA_CreateSessionRequest* req, UA_CreateSessionResponse* resp);
void serviceActivateSession(ServiceContext& ctx, const UA_ActivateSessionRequest* req,
                            UA_ActivateSessionResponse* resp);
void serviceCloseSession(ServiceContext& ctx, const UA_CloseSessionRequest* req, UA_CloseSessionResponse* resp);
void serviceBrowse(ServiceContext& ctx, const UA_BrowseRequest* req, UA_BrowseResponse* resp);
void serviceBrowseNext(ServiceContext& ctx, const UA_BrowseNextRequest* req, UA_BrowseNextResponse* resp);
void serviceTranslateBrowsePaths(ServiceContext& ctx, const UA_TranslateBrowsePathsToNodeIdsRequest* req,
                                 UA_TranslateBrowsePathsToNodeIdsResponse* resp);
void serviceRegisterNodes(ServiceContext& ctx, const UA_RegisterNodesRequest* req, UA_RegisterNodesResponse* resp);
void serviceUnregisterNodes(ServiceContext& ctx, const UA_UnregisterNodesRequest* req,
                            UA_UnregisterNodesResponse* resp);
void serviceRead(ServiceContext& ctx, const UA_ReadRequest* req, UA_ReadResponse* resp);
void serviceWrite(ServiceContext& ctx, const UA_WriteRequest* req, UA_WriteResponse* resp);
void serviceCall(ServiceContext& ctx, const UA_CallRequest* req, UA_CallResponse* resp);
void serviceCreateSubscription(ServiceContext& ctx, const UA_CreateSubscriptionRequest* req,
                               UA_CreateSubscriptionResponse* resp);
void serviceModifySubscription(ServiceContext& ctx, const UA_ModifySubscriptionRequest* req,
                               UA_ModifySubscriptionResponse* resp);
void serviceSetPublishingMode(ServiceContext& ctx, const UA_SetPublishingModeRequest* req,
                              UA_SetPublishingModeResponse* resp);
void serviceDeleteSubscriptions(ServiceContext& ctx, const UA_DeleteSubscriptionsRequest* req,
                                UA_DeleteSubscriptionsResponse* resp);
void serviceCreateMonitoredItems(ServiceContext& ctx, const UA_CreateMonitoredItemsRequest* req,
                                 UA_CreateMonitoredItemsResponse* resp);
void serviceModifyMonitoredItems(ServiceContext& ctx, const UA_ModifyMonitoredItemsRequest* req,
                                 UA_ModifyMonitoredItemsResponse* resp);
void serviceSetMonitoringMode(ServiceContext& ctx, const UA_SetMonitoringModeRequest* req,
                              UA_SetMonitoringModeResponse* resp);
void serviceDeleteMonitoredItems(ServiceContext& ctx, const UA_DeleteMonitoredItemsRequest* req,
                                 UA_DeleteMonitoredItemsResponse* resp);
void servicePublish(ServiceContext& ctx, const UA_PublishRequest* req, UA_PublishResponse* resp);
void serviceRepublish(ServiceContext& ctx, const UA_RepublishRequest* req, UA_RepublishResponse* resp);

// services_attribute.cpp: one attribute read as a client sees it.
void readAttribute(UA_Server* server, const Session* session, const UA_ReadValueId& id,
                   UA_TimestampsToReturn timestamps, UA_DataValue* out);
UA_StatusCode writeAttribute(UA_Server* server, const Session* session, const UA_WriteValue& wv);

// sessions.cpp
Session* findSessionByToken(UA_Server* server, const UA_NodeId& token);
// The id callbacks receive as the session: the client's, or for what the
// application does itself (UA_Server_readValue and the like) the server's
// own, so that it is never null.
const UA_NodeId* callbackSessionId(const Session* session);
void removeSession(UA_Server* server, Session* session);
// True when the access control keeps this (anonymous) session from writing
// and calling methods.
bool sessionReadOnly(const UA_Server* server, const Session* session);
// The password of an encrypted user-name token: length, password and the
// nonce we gave last, encrypted with our certificate's key as the token's
// policy (or else the channel's) says. BadIdentityTokenInvalid when the
// algorithm, the decryption, the length or the nonce is wrong.
UA_StatusCode decryptUserPassword(const UA_Server* server, const PolicyContext* channelPolicy,
                                  const UA_String& tokenPolicyUri, const UA_ByteString& nonce,
                                  const UA_UserNameIdentityToken& token, Bytes& password);
void expireSessions(UA_Server* server, UA_DateTime now);

// session_places.cpp: how long a session holds its place, and who may take
// the last places.
// From now on: the session's time-out once activated, before that only a
// short activation window.
void renewSession(Session& session, UA_DateTime now);
// The session's channel has closed: it keeps its place no longer than a
// short grace, in which its client may activate it on a new channel.
void orphanSession(Session& session, UA_DateTime now);
// True when a new session of the connection has a place, if need be once a
// session never activated gives way (the connection's own first; see
// session_places.cpp).
bool makeRoomForSession(UA_Server* server, const Connection& connection);
// True when the session may be activated anonymously on the connection:
// anonymous sessions leave some places to the users of the logins, among the
// sessions and among the connections. A session of the anonymous side not
// yet activated may give way for it.
bool takeAnonymousPlace(UA_Server* server, const Session& session, const Connection& connection);

// channel_places.cpp: how long connections hold their places, and which
// gives way to a newcomer. waiting: the newcomers waiting for a place, the
// one to be seated among them; the more wait, the sooner handshakes give way.
// True when a new connection is to stay unaccepted for now: every place is
// taken, none may give way yet, and one will free or may give way later
// (a handshake in progress, a connection closing).
bool newcomerWaits(const UA_Server* server, UA_DateTime now, size_t waiting);
// True when a new connection has a place, if need be once the oldest
// connection whose handshake stalled or went on too long is closed; false:
// every place carries an activated session.
bool makeRoomForChannel(UA_Server* server, UA_DateTime now, size_t waiting);
// A step of the connection's handshake came: HEL, OPN issuing a token, or a
// request.
void markHandshakeStep(Connection& c);
// The connection's handshake reached this stage: progress when it had not
// reached it yet since the handshake began.
void markHandshakeProgress(Connection& c, HandshakeStage reached);
// Closes the connections that have been without an activated session
// longer than the configuration allows.
void closeSessionlessChannels(UA_Server* server, UA_DateTime now);

// subscriptions.cpp: the sampling and publishing engine.
void runSubscriptions(UA_Server* server, UA_DateTime now);
// Earliest monotonic time anything in the subscriptions is due.
UA_DateTime nextSubscriptionEvent(UA_Server* server);
void deleteSubscription(UA_Server* server, Session& session, uint32_t subscriptionId);
void answerPublishRequests(UA_Server* server, Session& session, UA_DateTime now);
void sampleItem(UA_Server* server, Session& session, MonitoredItem& item);

// namespace_zero.cpp
void buildNamespaceZero(UA_Server* server);

// node_management.cpp
UA_StatusCode addNode(UA_Server* server, UA_NodeClass nodeClass, const UA_NodeId& requestedId,
                      const UA_NodeId& parentId, const UA_NodeId& referenceTypeId,
                      const UA_QualifiedName& browseName, const UA_NodeId& typeDefinition, const void* attributes,
                      const UA_DataType* attributesType, void* context, UA_NodeId* outNewNodeId);

// BadNothingToDo for no operation, BadTooManyOperations past the limit:
// false then, with the status in the header.
bool checkOperationCount(UA_ResponseHeader& header, size_t count, UA_UInt32 limit);

// Allocates the results of a response; BadOutOfMemory in the header and
// false when that fails.
template <typename T>
bool allocateArray(UA_ResponseHeader& header, T*& array, size_t& arraySize, size_t count, const UA_DataType* type)
{
    array = (T*)UA_Array_new(count, type);
    if (!array) {
        header.serviceResult = UA_STATUSCODE_BADOUTOFMEMORY;
        return false;
    }
    arraySize = count;
    return true;
}

// Fills the common fields of a response header.
void initResponseHeader(UA_ResponseHeader& header, const UA_RequestHeader& request, UA_StatusCode result);

} // namespace qopcua

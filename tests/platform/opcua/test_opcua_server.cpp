// The server over real sockets, driven by a raw client in the same thread:
// framing and its faults, chunking, limits, logins and the services'
// edge cases that a well-behaved client never shows.
#include "raw_client.h"

#include <open62541/server.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the AddressSanitizer run-time: its heap does not show in mallinfo2.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

using namespace opcuatest;

namespace {

// Reads the first four bytes of an ERR body as a little-endian status code. A body shorter than
// four bytes gives 0, the value of UA_STATUSCODE_GOOD, so a missing or cut-off ERR cannot match an
// expected Bad status.
uint32_t errorStatus(const Message& m)
{
    return m.body.size() >= 4 ? uint32_t(m.body[0]) | uint32_t(m.body[1]) << 8 | uint32_t(m.body[2]) << 16 |
                                    uint32_t(m.body[3]) << 24
                              : 0;
}

// Context of the probe variable node. The read and write callbacks reach it through the node
// context, so a test can set value directly and see it in reads and publishes, and can check
// sawRange after a ranged read.
struct DataSourceProbe {
    // Set by probeRead the first time a read carries an index range and not reset afterwards, so
    // it stays true for the rest of the test.
    bool sawRange = false;
    // The initial 5 is what the subscription tests expect in their first publish.
    UA_Int32 value = 5;
};

// Data-source read for node 1:20001. With an index range it puts the refusal into the DataValue's
// status and still returns Good, so the fault reaches the client as that value's status instead of
// failing the operation. Without a range it returns the probe's Int32.
UA_StatusCode probeRead(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* context, UA_Boolean,
                        const UA_NumericRange* range, UA_DataValue* value)
{
    DataSourceProbe* probe = (DataSourceProbe*)context;
    if (range) {
        probe->sawRange = true;
        value->hasStatus = true;
        value->status = UA_STATUSCODE_BADINDEXRANGEINVALID;
        return UA_STATUSCODE_GOOD;
    }
    value->hasValue = true;
    // The variant gets its own copy, so the server can free it after encoding while the probe
    // keeps its value.
    return UA_Variant_setScalarCopy(&value->value, &probe->value, &UA_TYPES[UA_TYPES_INT32]);
}

// Data-source write: a ranged write is refused, and an Int32 scalar replaces the probe's value. A
// value of another type is dropped, yet the write still reports Good.
UA_StatusCode probeWrite(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* context,
                         const UA_NumericRange* range, const UA_DataValue* value)
{
    DataSourceProbe* probe = (DataSourceProbe*)context;
    if (range)
        return UA_STATUSCODE_BADINDEXRANGEINVALID;
    if (UA_Variant_hasScalarType(&value->value, &UA_TYPES[UA_TYPES_INT32]))
        probe->value = *(const UA_Int32*)value->value.data;
    return UA_STATUSCODE_GOOD;
}

// A ByteString just under the decoder's string limit: one read gives a
// response far larger than the socket buffers.
UA_StatusCode readLargeBytes(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void*, UA_Boolean,
                             const UA_NumericRange*, UA_DataValue* value)
{
    // 960 << 10 is 983040 bytes. The vector is static, so it is built once and shared by every
    // read; the copy below gives each response its own buffer of that size.
    static const std::vector<UA_Byte> bytes(960u << 10, 0x5A);
    // The ByteString only points at the static buffer. setScalarCopy reads from it and copies, so
    // the const_cast never leads to a write.
    UA_ByteString bs{bytes.size(), const_cast<UA_Byte*>(bytes.data())};
    value->hasValue = true;
    return UA_Variant_setScalarCopy(&value->value, &bs, &UA_TYPES[UA_TYPES_BYTESTRING]);
}

// Heap in use by the whole process.
size_t allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer replaces the allocator, so its own counter is the one that sees the test's
    // heap.
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks counts bytes in use in the main heap and hblkhd those in separately mapped blocks.
    // The sum also covers the response buffers of nearly 1 MiB.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // large blocks are mapped on their own
#endif
}

// n reads of the value of one node of namespace 0.
std::vector<UA_ReadValueId> valueReads(size_t n, UA_UInt32 node)
{
    // Each entry reads the same numeric node, which owns no heap memory, so the vector can lend
    // its entries to a request that is never cleared.
    std::vector<UA_ReadValueId> ids(n);
    for (auto& id : ids) {
        UA_ReadValueId_init(&id);
        id.nodeId = UA_NODEID_NUMERIC(0, node);
        id.attributeId = UA_ATTRIBUTEID_VALUE;
    }
    return ids;
}

// Reads 600 strings (about 18 KiB of response); the fault status, or Good
// when the response came.
UA_StatusCode faultOfLongRead(RawClient& c)
{
    // The request stays small while the response repeats one string 600 times, so response size
    // limits are reached without a large request.
    std::vector<UA_ReadValueId> ids = valueReads(600, UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_PRODUCTNAME);
    UA_ReadRequest req;
    UA_ReadRequest_init(&req);
    req.nodesToRead = ids.data();
    req.nodesToReadSize = ids.size();
    UA_ReadResponse resp;
    // Stays Good when the call returns a response, so a Good result means the read went through.
    UA_StatusCode fault = UA_STATUSCODE_GOOD;
    // Only a successful call leaves a decoded response to clear.
    if (c.call(&req, &UA_TYPES[UA_TYPES_READREQUEST], &resp, &UA_TYPES[UA_TYPES_READRESPONSE], &fault))
        UA_ReadResponse_clear(&resp);
    return fault;
}

// Fixture with one server per test. A test calls start(), optionally changing the config first,
// then makes raw clients that get the server pointer along with the port. TearDown shuts the
// server down and deletes it, and freshServer does the same between the cases of a table.
class OpcuaServer : public ::testing::Test {
protected:
    // The server is created unstarted, so a test can add nodes before start() configures
    // networking and policies.
    void SetUp() override { server = UA_Server_new(); }

    // A table's next case starts on a server of its own.
    void freshServer()
    {
        // Zero network layers means start() has not configured this server yet, so there is
        // nothing to replace.
        if (UA_Server_getConfig(server)->networkLayersSize == 0)
            return;
        // Shutdown comes before delete, so the previous case's connections are closed before the
        // new server is created with its own port and limits.
        UA_Server_run_shutdown(server);
        UA_Server_delete(server);
        server = UA_Server_new();
    }

    // Configures and starts the server in this order: logging off, TCP on a system-chosen port,
    // the None policy, the caller's changes, default access control unless those changes installed
    // one, endpoints, the probe node, then startup. Endpoints come after the policy and access
    // control they describe, and the port is read only once startup has bound it.
    void start(const std::function<void(UA_ServerConfig*)>& adjust = nullptr)
    {
        UA_ServerConfig* config = UA_Server_getConfig(server);
        config->logger.log = nullptr;
        // Port 0 lets the system pick a free port, which serverPort reads back after startup.
        ASSERT_EQ(UA_ServerConfig_addNetworkLayerTCP(config, 0, 0, 0), UA_STATUSCODE_GOOD);
        ASSERT_EQ(UA_ServerConfig_addSecurityPolicyNone(config, nullptr), UA_STATUSCODE_GOOD);
        if (adjust)
            adjust(config);
        // A set clear hook means adjust already installed access control, for example one with a
        // login list, and replacing it would lose that list. Otherwise anonymous sessions are
        // allowed (true) with no users.
        if (!config->accessControl.clear) {
            ASSERT_EQ(UA_AccessControl_default(config, true, nullptr, 0, nullptr), UA_STATUSCODE_GOOD);
        }
        // Comes after adjust and the policy setup, so the endpoints reflect the final policies and
        // access control.
        ASSERT_EQ(UA_ServerConfig_addAllEndpoints(config), UA_STATUSCODE_GOOD);
        UA_VariableAttributes attr = UA_VariableAttributes_default;
        // Read and write access lets both the read and the write tests reach the probe's
        // callbacks.
        attr.accessLevel = UA_ACCESSLEVELMASK_READ | UA_ACCESSLEVELMASK_WRITE;
        attr.displayName = UA_LOCALIZEDTEXT("en_US", "Probe");
        // The node's context is the fixture's probe, so probeRead and probeWrite act on this
        // test's probe object.
        ASSERT_EQ(UA_Server_addDataSourceVariableNode(
                      server, UA_NODEID_NUMERIC(1, 20001), UA_NODEID_NUMERIC(0, UA_NS0ID_OBJECTSFOLDER),
                      UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES), UA_QUALIFIEDNAME(1, "Probe"),
                      UA_NODEID_NUMERIC(0, UA_NS0ID_BASEDATAVARIABLETYPE), attr, {probeRead, probeWrite}, &probe,
                      nullptr),
                  UA_STATUSCODE_GOOD);
        ASSERT_EQ(UA_Server_run_startup(server), UA_STATUSCODE_GOOD);
        // Read after startup, once the system has assigned the port requested as 0.
        port = serverPort(server);
    }

    void TearDown() override
    {
        UA_Server_run_shutdown(server);
        UA_Server_delete(server);
    }

    // A raw client aimed at this server. How far the handshake goes is up to the test: hello only,
    // an open channel or a full session.
    std::unique_ptr<RawClient> client()
    {
        return std::make_unique<RawClient>(server, port);
    }

    // Hello, secure channel, then an activated session. EXPECT instead of ASSERT lets this helper
    // return a client after a refusal; callers that must stop there check HasFailure().
    std::unique_ptr<RawClient> session()
    {
        auto c = client();
        EXPECT_TRUE(c->open());
        EXPECT_TRUE(c->createSession());
        return c;
    }

    // Writes the probe's value; the operation's status.
    UA_StatusCode writeProbe(RawClient& c, UA_Int32 value)
    {
        // Goes through probeWrite, so a Good status for an Int32 also means probe.value has
        // changed.
        return c.writeValue(UA_NODEID_NUMERIC(1, 20001), &value, &UA_TYPES[UA_TYPES_INT32]);
    }

    // range is the index range as text, null for none. The caller owns the returned DataValue and
    // must clear it.
    UA_DataValue read(RawClient& c, const UA_NodeId& id, UA_UInt32 attribute = UA_ATTRIBUTEID_VALUE,
                      const char* range = nullptr)
    {
        return c.readAttribute(id, attribute, range);
    }

    // A subscription publishing every 20 ms; its id.
    UA_UInt32 createSubscription(RawClient& c)
    {
        // Requests a 20 ms publishing interval, a keep-alive after 5 empty intervals (about 100
        // ms) and a lifetime of 100 intervals, so a publish without changes is answered within a
        // short wait.
        UA_CreateSubscriptionRequest cs;
        UA_CreateSubscriptionRequest_init(&cs);
        cs.requestedPublishingInterval = 20;
        cs.requestedMaxKeepAliveCount = 5;
        cs.requestedLifetimeCount = 100;
        cs.publishingEnabled = true;
        UA_CreateSubscriptionResponse csr;
        // 0 stands for failure; callers assert that the id is non-zero.
        if (!c.call(&cs, &UA_TYPES[UA_TYPES_CREATESUBSCRIPTIONREQUEST], &csr,
                    &UA_TYPES[UA_TYPES_CREATESUBSCRIPTIONRESPONSE]))
            return 0;
        return csr.subscriptionId;
    }

    // Monitored items on the values of these nodes (client handles 0, 1 ...).
    std::vector<UA_MonitoredItemCreateResult> createItems(RawClient& c, UA_UInt32 subscriptionId,
                                                          const std::vector<UA_NodeId>& nodes)
    {
        // One request per node. Client handle i ties a notification back to position i of the node
        // list.
        std::vector<UA_MonitoredItemCreateRequest> items(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            UA_MonitoredItemCreateRequest_init(&items[i]);
            items[i].itemToMonitor.nodeId = nodes[i];
            items[i].itemToMonitor.attributeId = UA_ATTRIBUTEID_VALUE;
            items[i].monitoringMode = UA_MONITORINGMODE_REPORTING;
            items[i].requestedParameters.clientHandle = UA_UInt32(i);
            // Samples every 10 ms, twice per publishing interval, with a queue of one so that only
            // the latest value is reported.
            items[i].requestedParameters.samplingInterval = 10;
            items[i].requestedParameters.queueSize = 1;
        }
        UA_CreateMonitoredItemsRequest cm;
        UA_CreateMonitoredItemsRequest_init(&cm);
        cm.subscriptionId = subscriptionId;
        cm.timestampsToReturn = UA_TIMESTAMPSTORETURN_BOTH;
        cm.itemsToCreate = items.data();
        cm.itemsToCreateSize = items.size();
        UA_CreateMonitoredItemsResponse cmr;
        std::vector<UA_MonitoredItemCreateResult> results;
        if (c.call(&cm, &UA_TYPES[UA_TYPES_CREATEMONITOREDITEMSREQUEST], &cmr,
                   &UA_TYPES[UA_TYPES_CREATEMONITOREDITEMSRESPONSE])) {
            // The copied results are shallow copies of the response's entries.
            results.assign(cmr.results, cmr.results + cmr.resultsSize);
            // filterResult is the only member of a result that owns heap memory. Resetting it in
            // the copies before the response is cleared leaves them no pointers into freed memory.
            for (auto& r : results)
                UA_ExtensionObject_init(&r.filterResult);
            UA_CreateMonitoredItemsResponse_clear(&cmr);
        }
        return results;
    }

    // The Int32 values of the next publish response (empty for a keep-alive).
    std::vector<UA_Int32> publishedValues(RawClient& c, UA_UInt32* sequenceNumber = nullptr)
    {
        // An empty publish request acknowledges nothing, so the server keeps the sent
        // notifications for Republish.
        UA_PublishRequest pub;
        UA_PublishRequest_init(&pub);
        UA_PublishResponse pr;
        std::vector<UA_Int32> values;
        if (!c.call(&pub, &UA_TYPES[UA_TYPES_PUBLISHREQUEST], &pr, &UA_TYPES[UA_TYPES_PUBLISHRESPONSE]))
            return {-1};
        if (sequenceNumber)
            *sequenceNumber = pr.notificationMessage.sequenceNumber;
        // Every notification is read as a DataChangeNotification of Int32 values. This holds here
        // because the items only monitor the probe's Int32.
        for (size_t n = 0; n < pr.notificationMessage.notificationDataSize; ++n) {
            const UA_DataChangeNotification* dcn =
                (const UA_DataChangeNotification*)pr.notificationMessage.notificationData[n].content.decoded.data;
            for (size_t i = 0; i < dcn->monitoredItemsSize; ++i)
                values.push_back(*(const UA_Int32*)dcn->monitoredItems[i].value.value.data);
        }
        UA_PublishResponse_clear(&pr);
        return values;
    }

    // Created in SetUp, replaced by freshServer, and deleted in TearDown.
    UA_Server* server = nullptr;
    // The port the system chose; set by start() and again after a restart.
    int port = 0;
    // Shared with the probe node through its context, so tests read and set the data source's
    // state directly.
    DataSourceProbe probe;
};

TEST_F(OpcuaServer, HelloIsAcknowledgedWithTheSmallerBufferSizes)
{
    start();
    auto c = client();
    // The ACK body holds the protocol version, the server's receive and send buffer sizes, then
    // its message size and chunk limits. Only the first three are compared.
    Message ack = c->hello(8192, 16384);
    ASSERT_EQ(ack.type, "ACK");
    // Five UInt32 fields, 5 × 4 = 20 bytes.
    ASSERT_EQ(ack.body.size(), 20u);
    Bytes expected;
    put32(expected, 0);
    put32(expected, 16384); // what we receive: the client's send buffer
    put32(expected, 8192);  // what we send: the client's receive buffer
    EXPECT_EQ(Bytes(ack.body.begin(), ack.body.begin() + 12), expected);
}

TEST_F(OpcuaServer, StartUpFailsOnAPortInUse)
{
    start();
    UA_Server* second = UA_Server_new();
    UA_ServerConfig* config = UA_Server_getConfig(second);
    config->logger.log = nullptr;
    ASSERT_EQ(UA_ServerConfig_setMinimal(config, UA_UInt16(port), nullptr), UA_STATUSCODE_GOOD);
    // setMinimal installs a new logger, so its log function is cleared once more.
    config->logger.log = nullptr;
    EXPECT_EQ(UA_Server_run_startup(second), UA_STATUSCODE_BADCOMMUNICATIONERROR);
    // Without a network layer there is nothing to start.
    UA_ServerConfig_clean(config);
    // clean removed the network layer that setMinimal added. setBasics restores the rest of the
    // config without one, so startup has nothing to listen on.
    UA_ServerConfig_setBasics(config);
    config->logger.log = nullptr;
    EXPECT_EQ(UA_Server_run_startup(second), UA_STATUSCODE_BADCONFIGURATIONERROR);
    UA_Server_delete(second);
}

TEST_F(OpcuaServer, StartsAgainAfterShutdownAndRunsUntilTold)
{
    start();
    ASSERT_EQ(UA_Server_run_shutdown(server), UA_STATUSCODE_GOOD);
    EXPECT_EQ(UA_Server_run_iterate(server, false), 0); // stopped: nothing to do
    // The blocking loop returns at once when its flag is already cleared.
    const volatile UA_Boolean running = false;
    EXPECT_EQ(UA_Server_run(server, &running), UA_STATUSCODE_GOOD);
    ASSERT_EQ(UA_Server_run_startup(server), UA_STATUSCODE_GOOD);
    // The restarted server listens on a new system-chosen port, so the stored one is refreshed
    // before connecting.
    port = serverPort(server);
    auto c = session();
    // A value read through the data source shows that the probe node survived the shutdown and the
    // restart.
    UA_DataValue v = read(*c, UA_NODEID_NUMERIC(1, 20001));
    EXPECT_TRUE(v.hasValue);
    UA_DataValue_clear(&v);
}

TEST_F(OpcuaServer, FramingFaultsCloseOnlyThatConnectionWithTheirStatus)
{
    start();
    auto healthy = session();
    // Each case sends its fault and returns the first answer that is not
    // part of the normal opening.
    const struct {
        // Each case has a label, a function that drives a fresh client to its fault and returns
        // the next message, and the ERR status expected.
        const char* what;
        std::function<Message(RawClient&)> send;
        UA_StatusCode status;
    } cases[] = {
        {"message before hello",
         [](RawClient& c) {
             // Sixteen zero bytes as a final MSG chunk, with no hello or channel before it.
             c.sendRaw(frame("MSG", 'F', Bytes(16, 0)));
             return c.receive();
         },
         UA_STATUSCODE_BADTCPSECURECHANNELUNKNOWN},
        {"unknown message type",
         [](RawClient& c) {
             // A three-letter message type that the protocol does not define.
             c.sendRaw(frame("XYZ", 'F', Bytes(4, 0)));
             return c.receive();
         },
         UA_STATUSCODE_BADTCPMESSAGETYPEINVALID},
        {"oversized first message",
         [](RawClient& c) {
             Bytes b = frame("HEL", 'F', {});
             // The size field is bytes 4 to 7, little-endian. Setting bytes 4 to 6 gives
             // 0x00100000 = 1048576, while only the 8-byte header is sent, so the server must
             // refuse on the announced size alone.
             b[4] = 0x00;
             b[5] = 0x00;
             b[6] = 0x10; // 1 MiB announced
             c.sendRaw(b);
             return c.receive();
         },
         UA_STATUSCODE_BADTCPMESSAGETOOLARGE},
        {"buffer sizes below the minimum", [](RawClient& c) { return c.hello(1024, 1024); },
         UA_STATUSCODE_BADCONNECTIONREJECTED},
        {"second hello",
         [](RawClient& c) {
             // The first hello is acknowledged; only the second one is a fault.
             c.hello();
             return c.hello();
         },
         UA_STATUSCODE_BADTCPMESSAGETYPEINVALID},
        {"encrypting policy",
         [](RawClient& c) {
             c.hello();
             Bytes body;
             // Secure channel id 0, since no channel exists yet.
             put32(body, 0);
             UA_String policy =
                 UA_STRING("http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256");
             putEncoded(body, &policy, &UA_TYPES[UA_TYPES_STRING]);
             // A null sender certificate and a null receiver thumbprint, as an unsecured open
             // request has.
             putEncoded(body, &UA_BYTESTRING_NULL, &UA_TYPES[UA_TYPES_BYTESTRING]);
             putEncoded(body, &UA_BYTESTRING_NULL, &UA_TYPES[UA_TYPES_BYTESTRING]);
             // start() configured only the None policy, so a request for another policy is
             // refused.
             c.sendRaw(frame("OPN", 'F', body));
             return c.receive();
         },
         UA_STATUSCODE_BADSECURITYPOLICYREJECTED},
        {"garbage request body",
         [](RawClient& c) {
             c.open();
             Bytes body;
             // A valid channel, token and next sequence number, with request id 1, so only the
             // body can fail to decode.
             put32(body, c.channelId);
             put32(body, c.tokenId);
             put32(body, ++c.sequenceNumber);
             put32(body, 1);
             body.insert(body.end(), {0x01, 0x00, 0x77, 0x02, 0xFF, 0xFF, 0xFF, 0x7F}); // ReadRequest, then junk
             // The body stops right after a few bytes that do not form a whole request, so
             // decoding fails.
             c.sendRaw(frame("MSG", 'F', body));
             return c.receive();
         },
         UA_STATUSCODE_BADDECODINGERROR},
        {"wrong secure channel id",
         [](RawClient& c) {
             c.open();
             Bytes body;
             // An offset of 1000 from the real id, so it matches no open channel.
             put32(body, c.channelId + 1000);
             put32(body, c.tokenId);
             put32(body, ++c.sequenceNumber);
             put32(body, 1);
             c.sendRaw(frame("MSG", 'F', body));
             return c.receive();
         },
         UA_STATUSCODE_BADSECURECHANNELIDINVALID},
        {"sequence number jump",
         [](RawClient& c) {
             c.open();
             // Skips five numbers. The server expects each message's sequence number to follow the
             // previous one.
             c.sequenceNumber += 5;
             UA_ReadRequest req;
             UA_ReadRequest_init(&req);
             // Its empty body does not matter; the skipped sequence number is the fault.
             c.sendRequest(&req, &UA_TYPES[UA_TYPES_READREQUEST]);
             return c.receive();
         },
         UA_STATUSCODE_BADSEQUENCENUMBERINVALID},
    };
    // Each case runs on its own connection, so one case's closed connection cannot affect the next
    // case or the healthy session.
    for (const auto& tc : cases) {
        auto c = client();
        const Message m = tc.send(*c);
        EXPECT_EQ(m.type, "ERR") << tc.what;
        EXPECT_EQ(errorStatus(m), tc.status) << tc.what << ": " << UA_StatusCode_name(errorStatus(m));
        // After the ERR the server must also close the connection.
        EXPECT_TRUE(c->waitClosed()) << tc.what;
    }
    // The well-behaved client never noticed.
    UA_DataValue state = read(*healthy, UA_NODEID_NUMERIC(0, UA_NS0ID_SERVER_SERVERSTATUS_STATE));
    ASSERT_TRUE(state.hasValue);
    // In the OPC UA ServerState enumeration, 0 is Running.
    EXPECT_EQ(*(const UA_Int32*)state.value.data, 0);
    UA_DataValue_clear(&state);
}

TEST_F(OpcuaServer, RenewedTokensAndTheirPredecessorAreAccepted)
{
    start();
    auto c = session();
    const uint32_t first = c->tokenId;
    // renew() sends a renewing OPN; the server's next token id is the previous id plus one.
    ASSERT_TRUE(c->renew());
    EXPECT_EQ(c->tokenId, first + 1);
    UA_DataValue v = read(*c, UA_NODEID_NUMERIC(1, 20001));
    EXPECT_TRUE(v.hasValue);
    UA_DataValue_clear(&v);
    // Messages already under way with the previous token still count.
    c->tokenId = first;
    v = read(*c, UA_NODEID_NUMERIC(1, 20001));
    EXPECT_TRUE(v.hasValue);
    UA_DataValue_clear(&v);
    // An older one does not.
    c->tokenId = first - 1;
    UA_ReadRequest req;
    UA_ReadRequest_init(&req);
    c->sendRequest(&req, &UA_TYPES[UA_TYPES_READREQUEST]);
    Message m = c->receive();
    EXPECT_EQ(m.type, "ERR");
    // An unknown token is a channel fault, so the answer is an ERR message and not a service
    // fault.
    EXPECT_EQ(errorStatus(m), UA_STATUSCODE_BADSECURECHANNELTOKENUNKNOWN);
}

TEST_F(OpcuaServer, IdleSessionsTimeOut)
{
    start();
    auto c = client();
    ASSERT_TRUE(c->open());
    UA_CreateSessionRequest cs;
    UA_CreateSessionRequest_init(&cs);
    cs.requestedSessionTimeout = 1; // raised to the one-second minimum
    UA_CreateSessionResponse csr;
    ASSERT_TRUE(c->call(&cs, &UA_TYPES[UA_TYPES_CREATESESSIONREQUEST], &csr, &UA_TYPES[UA_TYPES_CREATESESSIONRESPONSE]));
    // The 1 ms request is raised to a revised 1000 ms.
    EXPECT_EQ(csr.revisedSessionTimeout, 1000.0);
    // Copied because the response is cleared next; later requests on this channel carry this
    // token.
    UA_NodeId_copy(&csr.authenticationToken, &c->authenticationToken);
    UA_CreateSessionResponse_clear(&csr);
    // 1500 ms leaves half a second over the 1000 ms time-out. The server's timers only run while
    // this loop calls run_iterate.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end)
        UA_Server_run_iterate(server, true);
    UA_ActivateSessionRequest as;
    UA_ActivateSessionRequest_init(&as);
    UA_ActivateSessionResponse asr;
    UA_StatusCode fault = UA_STATUSCODE_GOOD;
    // By now the session has timed out and been removed, so it is unknown.
    EXPECT_FALSE(c->call(&as, &UA_TYPES[UA_TYPES_ACTIVATESESSIONREQUEST], &asr,
                         &UA_TYPES[UA_TYPES_ACTIVATESESSIONRESPONSE], &fault));
    EXPECT_EQ(fault, UA_STATUSCODE_BADSESSIONIDINVALID);
}

TEST_F(OpcuaServer, RequestsAndResponsesTravelInChunks)
{
    start();
    auto c = client();
    // 8192 is announced as the client's buffer size, so a response larger than that must come in
    // several chunks.
    ASSERT_TRUE(c->open(8192));
    ASSERT_TRUE(c->createSession());
    // 600 reads: the request goes in 1 KiB chunks, the response exceeds 8 KiB.
    std::vector<UA_ReadValueId> ids = valueReads(600, UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_MANUFACTURERNAME);
    UA_ReadRequest req;
    UA_ReadRequest_init(&req);
    // The token is borrowed and req is never cleared, so the client stays its only owner.
    req.requestHeader.authenticationToken = c->authenticationToken; // borrowed
    req.nodesToRead = ids.data();
    req.nodesToReadSize = ids.size();
    // 1024 is the chunk size for this request. The 600 entries span several chunks, which the
    // server must join before decoding.
    c->sendRequest(&req, &UA_TYPES[UA_TYPES_READREQUEST], 1024);
    UA_ReadResponse resp;
    ASSERT_TRUE(c->receiveResponse(&resp, &UA_TYPES[UA_TYPES_READRESPONSE]));
    // The response arrived in more than one chunk.
    EXPECT_GT(c->chunksOfLastResponse, 1u);
    ASSERT_EQ(resp.resultsSize, 600u);
    const UA_String quendrix = UA_STRING("Quendrix");
    // The last of 600 results arriving intact shows the chunks were joined in order to the end.
    EXPECT_TRUE(UA_String_equal((const UA_String*)resp.results[599].value.data, &quendrix));
    UA_ReadResponse_clear(&resp);
}

TEST_F(OpcuaServer, ResponsesBeyondTheClientsLimitsBecomeFaults)
{
    start();
    // One chunk of 8 KiB at most: a long read answers with a fault.
    auto c = client();
    // An 8192-byte buffer and at most one chunk, so a response of about 18 KiB cannot be sent.
    ASSERT_TRUE(c->open(8192, 1));
    ASSERT_TRUE(c->createSession());
    // The oversized response is replaced by a service fault on the same request.
    EXPECT_EQ(faultOfLongRead(*c), UA_STATUSCODE_BADRESPONSETOOLARGE);

    // A limit below any message: the channel closes instead of looping.
    auto tiny = client();
    // A message size limit of 1 byte. Not even the fault fits, so the server sends ERR and closes
    // the channel instead of retrying with the fault.
    ASSERT_TRUE(tiny->open(8192, 0, 1));
    UA_GetEndpointsRequest ge;
    UA_GetEndpointsRequest_init(&ge);
    // GetEndpoints needs no session, so the open channel is enough.
    tiny->sendRequest(&ge, &UA_TYPES[UA_TYPES_GETENDPOINTSREQUEST]);
    Message m = tiny->receive();
    EXPECT_EQ(m.type, "ERR");
    EXPECT_EQ(errorStatus(m), UA_STATUSCODE_BADRESPONSETOOLARGE);
    EXPECT_TRUE(tiny->waitClosed());
}

TEST_F(OpcuaServer, ResponsesBeyondTheServersOwnLimitBecomeFaults)
{
    // A 16384-byte limit on the server's own messages, below the response of about 18 KiB.
    start([](UA_ServerConfig* config) { config->maxMessageSize = 16384; });
    auto c = session();
    EXPECT_EQ(faultOfLongRead(*c), UA_STATUSCODE_BADRESPONSETOOLARGE);
}

TEST_F(OpcuaServer, OutputForAReaderThatNeverCatchesUpStaysBounded)
{
    // Added before start() so that the node exists before any connection. It reads through
    // readLargeBytes and has no write callback.
    ASSERT_EQ(UA_Server_addDataSourceVariableNode(
                  server, UA_NODEID_NUMERIC(1, 20002), UA_NODEID_NUMERIC(0, UA_NS0ID_OBJECTSFOLDER),
                  UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES), UA_QUALIFIEDNAME(1, "Large"),
                  UA_NODEID_NUMERIC(0, UA_NS0ID_BASEDATAVARIABLETYPE), UA_VariableAttributes_default,
                  {readLargeBytes, nullptr}, nullptr, nullptr),
              UA_STATUSCODE_GOOD);
    start();
    // Fourteen responses of nearly 1 MiB stay in flight, well beyond what
    // the socket buffers hold, so the server always has output waiting
    // (yet less than the 16 MiB after which it drops the reader).
    RawClient c(server, port, 64 << 10);
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.createSession());
    // valueReads(1, 0) only gives one initialised entry; its node id is replaced by the large node
    // right after.
    std::vector<UA_ReadValueId> ids = valueReads(1, 0);
    ids[0].nodeId = UA_NODEID_NUMERIC(1, 20002);
    UA_ReadRequest req;
    UA_ReadRequest_init(&req);
    // Borrowed token: req is never cleared.
    req.requestHeader.authenticationToken = c.authenticationToken;
    req.nodesToRead = ids.data();
    req.nodesToReadSize = 1;
    // Takes one response and checks that it carries the value rather than a fault.
    const auto response = [&] {
        UA_ReadResponse resp;
        if (!c.receiveResponse(&resp, &UA_TYPES[UA_TYPES_READRESPONSE]))
            return false;
        const bool whole = resp.resultsSize == 1 && resp.results[0].hasValue;
        UA_ReadResponse_clear(&resp);
        return whole;
    };
    // 14 × 983040 bytes is about 13.1 MiB of responses requested at once, below the 16 MiB at
    // which the server drops a reader.
    for (int i = 0; i < 14; ++i)
        c.sendRequest(&req, &UA_TYPES[UA_TYPES_READREQUEST]);
    size_t settled = 0;
    // Each step takes one response and sends one request, so 14 requests stay in flight
    // throughout.
    for (int step = 0; step < 80; ++step) {
        ASSERT_TRUE(response()) << step;
        c.sendRequest(&req, &UA_TYPES[UA_TYPES_READREQUEST]);
        // Measured at step 15, once output is already piling up. The remaining 64 steps must not
        // grow the heap by their volume.
        if (step == 15)
            settled = allocatedBytes();
    }
    // 64 more responses (about 60 MiB) went through since.
    EXPECT_LT(allocatedBytes(), settled + (16u << 20));
    // Drains the last 14, so every request got its whole response.
    for (int i = 0; i < 14; ++i)
        ASSERT_TRUE(response());
}

TEST_F(OpcuaServer, AbortedChunksAreDropped)
{
    start();
    auto c = session();
    Bytes body;
    put32(body, c->channelId);
    put32(body, c->tokenId);
    put32(body, ++c->sequenceNumber);
    // Request id 77, shared by the partial chunk and by the abort that follows.
    put32(body, 77);
    // Only the start of a body. 'C' marks an intermediate chunk, so the server holds it while
    // waiting for more.
    body.insert(body.end(), {0x01, 0x00, 0x77, 0x02});
    c->sendRaw(frame("MSG", 'C', body));
    Bytes abort;
    put32(abort, c->channelId);
    put32(abort, c->tokenId);
    put32(abort, ++c->sequenceNumber);
    put32(abort, 77);
    // The abort body carries the status that gives the reason for cancelling.
    put32(abort, UA_STATUSCODE_BADREQUESTCANCELLEDBYCLIENT);
    // 'A' tells the server to drop what it has gathered for request 77. It takes its own sequence
    // number like any chunk.
    c->sendRaw(frame("MSG", 'A', abort));
    // A normal read afterwards works: nothing of the aborted request was joined with it, and the
    // sequence numbers carried on.
    UA_DataValue v = read(*c, UA_NODEID_NUMERIC(1, 20001));
    EXPECT_TRUE(v.hasValue);
    UA_DataValue_clear(&v);
}

TEST_F(OpcuaServer, TooManyChunksCloseTheChannel)
{
    start([](UA_ServerConfig* config) { config->maxChunkCount = 4; });
    auto c = session();
    std::vector<UA_ReadValueId> ids = valueReads(400, UA_NS0ID_SERVER_SERVERSTATUS_STATE);
    UA_ReadRequest req;
    UA_ReadRequest_init(&req);
    req.nodesToRead = ids.data();
    req.nodesToReadSize = ids.size();
    // 400 entries in 512-byte chunks need far more than the four chunks allowed.
    c->sendRequest(&req, &UA_TYPES[UA_TYPES_READREQUEST], 512);
    Message m = c->receive();
    EXPECT_EQ(m.type, "ERR");
    // Too many chunks is a transport fault: ERR, then the connection closes.
    EXPECT_EQ(errorStatus(m), UA_STATUSCODE_BADTCPMESSAGETOOLARGE);
    EXPECT_TRUE(c->waitClosed());
}

// Both channels carry a session: a new session and a new connection are
// refused.
TEST_F(OpcuaServer, ChannelAndSessionLimitsAnswerWithTheirStatus)
{
    // Two places each for channels and sessions, both filled by the two sessions below.
    start([](UA_ServerConfig* config) {
        config->maxSecureChannels = 2;
        config->maxSessions = 2;
    });
    auto first = session();
    auto second = session();
    UA_CreateSessionRequest cs;
    UA_CreateSessionRequest_init(&cs);
    UA_CreateSessionResponse csr;
    UA_StatusCode fault = UA_STATUSCODE_GOOD;
    // A second session on an existing channel passes the channel limit but not the session limit.
    EXPECT_FALSE(second->call(&cs, &UA_TYPES[UA_TYPES_CREATESESSIONREQUEST], &csr,
                              &UA_TYPES[UA_TYPES_CREATESESSIONRESPONSE], &fault));
    EXPECT_EQ(fault, UA_STATUSCODE_BADTOOMANYSESSIONS);
    // A third connection exceeds the channel limit. The server sends ERR before the client has
    // said anything.
    auto third = client();
    Message m = third->receive();
    EXPECT_EQ(m.type, "ERR");
    EXPECT_EQ(errorStatus(m), UA_STATUSCODE_BADTCPSERVERTOOBUSY);
}

TEST_F(OpcuaServer, RequestsWithoutAnActivatedSessionAreRefused)
{
    start();
    auto c = client();
    ASSERT_TRUE(c->open());
    UA_StatusCode fault = UA_STATUSCODE_GOOD;
    UA_ReadRequest req;
    UA_ReadRequest_init(&req);
    UA_ReadResponse resp;
    // The channel is open but holds no session, so a read has no session to run in.
    EXPECT_FALSE(c->call(&req, &UA_TYPES[UA_TYPES_READREQUEST], &resp, &UA_TYPES[UA_TYPES_READRESPONSE], &fault));
    EXPECT_EQ(fault, UA_STATUSCODE_BADSESSIONIDINVALID);
}

TEST_F(OpcuaServer, LoginsFollowTheAccessControl)
{
    start([](UA_ServerConfig* config) {
        UA_UsernamePasswordLogin login = {UA_STRING("op"), UA_STRING("s3cret")};
        // false refuses anonymous logins, and one user is configured.
        UA_AccessControl_default(config, false, nullptr, 1, &login);
    });
    // user null means anonymous. allowClearPassword decides whether a password may travel over the
    // None policy, the only policy configured.
    const struct {
        const char* user;
        const char* password;
        bool allowClearPassword;
        UA_StatusCode expected;
    } cases[] = {
        {nullptr, nullptr, true, UA_STATUSCODE_BADIDENTITYTOKENINVALID},  // anonymous refused
        {"op", "s3cret", false, UA_STATUSCODE_BADIDENTITYTOKENREJECTED},  // password in clear refused
        {"op", "s3cret", true, UA_STATUSCODE_GOOD},
        {"op", "wrong", true, UA_STATUSCODE_BADUSERACCESSDENIED},
        {"nobody", "s3cret", true, UA_STATUSCODE_BADUSERACCESSDENIED},
    };
    for (const auto& tc : cases) {
        // Changed on the running server between cases, before each new client connects.
        UA_Server_getConfig(server)->allowNonePolicyPassword = tc.allowClearPassword;
        auto c = client();
        ASSERT_TRUE(c->open());
        UA_StatusCode status = UA_STATUSCODE_GOOD;
        // The return value is not needed; the outcome is in status.
        c->createSession(&status, tc.user, tc.password);
        EXPECT_EQ(status, tc.expected) << (tc.user ? tc.user : "anonymous") << " " << UA_StatusCode_name(status);
    }
}

TEST_F(OpcuaServer, DataSourcesSeeIndexRangesAndWrites)
{
    start();
    auto c = session();
    // "0:1" is a well-formed range, so the server hands it to probeRead, which refuses it through
    // the value's status.
    UA_DataValue v = read(*c, UA_NODEID_NUMERIC(1, 20001), UA_ATTRIBUTEID_VALUE, "0:1");
    EXPECT_TRUE(probe.sawRange);
    // With a status and no value, the DataValue itself carries the failure while the service
    // succeeds.
    EXPECT_FALSE(v.hasValue);
    EXPECT_TRUE(v.hasStatus);
    EXPECT_EQ(v.status, UA_STATUSCODE_BADINDEXRANGEINVALID);
    UA_DataValue_clear(&v);

    // "x" does not parse as a range, and it yields the same status.
    v = read(*c, UA_NODEID_NUMERIC(1, 20001), UA_ATTRIBUTEID_VALUE, "x");
    EXPECT_EQ(v.status, UA_STATUSCODE_BADINDEXRANGEINVALID);
    UA_DataValue_clear(&v);

    // The write reaches probeWrite, which stores the Int32.
    EXPECT_EQ(writeProbe(*c, 99), UA_STATUSCODE_GOOD);
    EXPECT_EQ(probe.value, 99);
}

TEST_F(OpcuaServer, AttributesOfTheStandardNodes)
{
    start();
    auto c = session();
    // type is an index into UA_TYPES, or -1 to skip the type check; status is the DataValue's
    // expected status.
    const struct {
        UA_UInt32 node;
        UA_UInt32 attribute;
        int type;
        UA_StatusCode status;
    } cases[] = {
        {UA_NS0ID_OBJECTSFOLDER, UA_ATTRIBUTEID_BROWSENAME, UA_TYPES_QUALIFIEDNAME, UA_STATUSCODE_GOOD},
        {UA_NS0ID_OBJECTSFOLDER, UA_ATTRIBUTEID_NODECLASS, UA_TYPES_INT32, UA_STATUSCODE_GOOD},
        {UA_NS0ID_OBJECTSFOLDER, UA_ATTRIBUTEID_VALUE, -1, UA_STATUSCODE_BADATTRIBUTEIDINVALID},
        {UA_NS0ID_ORGANIZES, UA_ATTRIBUTEID_INVERSENAME, UA_TYPES_LOCALIZEDTEXT, UA_STATUSCODE_GOOD},
        {UA_NS0ID_SERVER_NAMESPACEARRAY, UA_ATTRIBUTEID_VALUE, UA_TYPES_STRING, UA_STATUSCODE_GOOD},
        {UA_NS0ID_SERVER_SERVERSTATUS_STARTTIME, UA_ATTRIBUTEID_VALUE, UA_TYPES_DATETIME, UA_STATUSCODE_GOOD},
        {UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO, UA_ATTRIBUTEID_VALUE, UA_TYPES_EXTENSIONOBJECT,
         UA_STATUSCODE_GOOD},
        {UA_NS0ID_SERVER_SERVERSTATUS_STATE, UA_ATTRIBUTEID_DATATYPE, UA_TYPES_NODEID, UA_STATUSCODE_GOOD},
        {99999, UA_ATTRIBUTEID_VALUE, -1, UA_STATUSCODE_BADNODEIDUNKNOWN},
        {UA_NS0ID_OBJECTSFOLDER, 99, -1, UA_STATUSCODE_BADATTRIBUTEIDINVALID},
    };
    for (const auto& tc : cases) {
        UA_DataValue v = read(*c, UA_NODEID_NUMERIC(0, tc.node), tc.attribute);
        // A DataValue without a status counts as Good.
        EXPECT_EQ(v.hasStatus ? v.status : UA_STATUSCODE_GOOD, tc.status) << tc.node << "/" << tc.attribute;
        if (tc.type >= 0) {
            EXPECT_EQ(v.value.type, &UA_TYPES[tc.type]) << tc.node << "/" << tc.attribute;
        }
        UA_DataValue_clear(&v);
    }
}

TEST_F(OpcuaServer, BrowseHandsOutContinuationPoints)
{
    start();
    auto c = session();
    UA_BrowseDescription bd;
    UA_BrowseDescription_init(&bd);
    bd.nodeId = UA_NODEID_NUMERIC(0, UA_NS0ID_ROOTFOLDER);
    bd.browseDirection = UA_BROWSEDIRECTION_FORWARD;
    bd.referenceTypeId = UA_NODEID_NUMERIC(0, UA_NS0ID_HIERARCHICALREFERENCES);
    bd.includeSubtypes = true;
    // 0x3F asks for all six fields of each reference description.
    bd.resultMask = 0x3F;
    UA_BrowseRequest req;
    UA_BrowseRequest_init(&req);
    req.nodesToBrowse = &bd;
    req.nodesToBrowseSize = 1;
    // One reference per node per page, so every further reference needs a continuation point.
    req.requestedMaxReferencesPerNode = 1;
    UA_BrowseResponse resp;
    ASSERT_TRUE(c->call(&req, &UA_TYPES[UA_TYPES_BROWSEREQUEST], &resp, &UA_TYPES[UA_TYPES_BROWSERESPONSE]));
    ASSERT_EQ(resp.results[0].referencesSize, 1u);
    std::vector<std::string> names{std::string((const char*)resp.results[0].references[0].browseName.name.data,
                                               resp.results[0].references[0].browseName.name.length)};
    UA_ByteString cp;
    // Copied because clearing the response frees the original.
    UA_ByteString_copy(&resp.results[0].continuationPoint, &cp);
    UA_BrowseResponse_clear(&resp);
    // Root organizes Objects, Types and Views: two more pages.
    while (cp.length > 0) {
        // The last page returns an empty continuation point, which ends the loop.
        UA_BrowseNextRequest next;
        UA_BrowseNextRequest_init(&next);
        next.continuationPoints = &cp;
        next.continuationPointsSize = 1;
        UA_BrowseNextResponse nr;
        ASSERT_TRUE(c->call(&next, &UA_TYPES[UA_TYPES_BROWSENEXTREQUEST], &nr, &UA_TYPES[UA_TYPES_BROWSENEXTRESPONSE]));
        ASSERT_EQ(nr.results[0].statusCode, UA_STATUSCODE_GOOD);
        ASSERT_EQ(nr.results[0].referencesSize, 1u);
        const UA_QualifiedName& qn = nr.results[0].references[0].browseName;
        names.emplace_back((const char*)qn.name.data, qn.name.length);
        // The previous point is freed before the next one is copied in.
        UA_ByteString_clear(&cp);
        UA_ByteString_copy(&nr.results[0].continuationPoint, &cp);
        UA_BrowseNextResponse_clear(&nr);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Objects", "Types", "Views"}));

    // A spent point is unknown.
    UA_ByteString spent = UA_BYTESTRING("cp1");
    // The session does not hold this point, so it is unknown, like a point that has been used up.
    UA_BrowseNextRequest next;
    UA_BrowseNextRequest_init(&next);
    next.continuationPoints = &spent;
    next.continuationPointsSize = 1;
    UA_BrowseNextResponse nr;
    ASSERT_TRUE(c->call(&next, &UA_TYPES[UA_TYPES_BROWSENEXTREQUEST], &nr, &UA_TYPES[UA_TYPES_BROWSENEXTRESPONSE]));
    // The failure is per operation; the BrowseNext call itself succeeds.
    EXPECT_EQ(nr.results[0].statusCode, UA_STATUSCODE_BADCONTINUATIONPOINTINVALID);
    UA_BrowseNextResponse_clear(&nr);
}

TEST_F(OpcuaServer, SubscriptionLimitsAndPublishFaults)
{
    start([](UA_ServerConfig* config) {
        config->maxSubscriptionsPerSession = 1;
        config->maxMonitoredItemsPerSubscription = 2;
    });
    auto c = session();
    UA_StatusCode fault = UA_STATUSCODE_GOOD;
    UA_PublishRequest pub;
    UA_PublishRequest_init(&pub);
    UA_PublishResponse pr;
    // Publish needs a subscription first.
    EXPECT_FALSE(c->call(&pub, &UA_TYPES[UA_TYPES_PUBLISHREQUEST], &pr, &UA_TYPES[UA_TYPES_PUBLISHRESPONSE], &fault));
    EXPECT_EQ(fault, UA_STATUSCODE_BADNOSUBSCRIPTION);

    const UA_UInt32 subscriptionId = createSubscription(*c);
    ASSERT_NE(subscriptionId, 0u);
    UA_CreateSubscriptionRequest cs;
    UA_CreateSubscriptionRequest_init(&cs);
    UA_CreateSubscriptionResponse csr;
    // A second subscription exceeds the limit of one.
    EXPECT_FALSE(c->call(&cs, &UA_TYPES[UA_TYPES_CREATESUBSCRIPTIONREQUEST], &csr,
                         &UA_TYPES[UA_TYPES_CREATESUBSCRIPTIONRESPONSE], &fault));
    EXPECT_EQ(fault, UA_STATUSCODE_BADTOOMANYSUBSCRIPTIONS);

    const UA_NodeId probeNode = UA_NODEID_NUMERIC(1, 20001);
    // The item on the unknown node fails and takes no place, so both probe items fit the limit of
    // two.
    auto created = createItems(*c, subscriptionId, {probeNode, UA_NODEID_NUMERIC(1, 424242), probeNode});
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(created[0].statusCode, UA_STATUSCODE_GOOD);
    EXPECT_EQ(created[1].statusCode, UA_STATUSCODE_BADNODEIDUNKNOWN);
    EXPECT_EQ(created[2].statusCode, UA_STATUSCODE_GOOD);
    // One more good item would make three, over the limit of two.
    created = createItems(*c, subscriptionId, {probeNode});
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].statusCode, UA_STATUSCODE_BADTOOMANYMONITOREDITEMS);

    // The first publish carries both initial values; Republish finds it again.
    UA_UInt32 sequence = 0;
    // One value per probe item, both the data source's initial 5.
    EXPECT_EQ(publishedValues(*c, &sequence), (std::vector<UA_Int32>{5, 5}));
    UA_RepublishRequest rep;
    UA_RepublishRequest_init(&rep);
    rep.subscriptionId = subscriptionId;
    // The sequence number from the first publish. publishedValues acknowledged nothing, so the
    // server still holds that message.
    rep.retransmitSequenceNumber = sequence;
    UA_RepublishResponse rr;
    ASSERT_TRUE(c->call(&rep, &UA_TYPES[UA_TYPES_REPUBLISHREQUEST], &rr, &UA_TYPES[UA_TYPES_REPUBLISHRESPONSE]));
    EXPECT_EQ(rr.notificationMessage.sequenceNumber, sequence);
    UA_RepublishResponse_clear(&rr);
    // sequence + 100 was never sent.
    rep.retransmitSequenceNumber = sequence + 100;
    EXPECT_FALSE(c->call(&rep, &UA_TYPES[UA_TYPES_REPUBLISHREQUEST], &rr, &UA_TYPES[UA_TYPES_REPUBLISHRESPONSE],
                         &fault));
    EXPECT_EQ(fault, UA_STATUSCODE_BADMESSAGENOTAVAILABLE);

    // A change of the data source reaches the next publish.
    probe.value = 1234;
    // Sampling every 10 ms picks up the new value from the data source, and both items report it.
    EXPECT_EQ(publishedValues(*c), (std::vector<UA_Int32>{1234, 1234}));
}

TEST_F(OpcuaServer, MonitoringModesAndItemChanges)
{
    start();
    auto c = session();
    const UA_UInt32 subscriptionId = createSubscription(*c);
    auto created = createItems(*c, subscriptionId, {UA_NODEID_NUMERIC(1, 20001)});
    ASSERT_EQ(created.size(), 1u);
    UA_UInt32 itemId = created[0].monitoredItemId;
    // The first publish carries the initial value.
    EXPECT_EQ(publishedValues(*c), (std::vector<UA_Int32>{5}));

    // Disabled: changes are not reported, only keep-alives come.
    UA_SetMonitoringModeRequest smm;
    // Reused below for switching reporting back on, with the same subscription and item.
    UA_SetMonitoringModeRequest_init(&smm);
    smm.subscriptionId = subscriptionId;
    smm.monitoringMode = UA_MONITORINGMODE_DISABLED;
    smm.monitoredItemIds = &itemId;
    smm.monitoredItemIdsSize = 1;
    UA_SetMonitoringModeResponse smr;
    ASSERT_TRUE(c->call(&smm, &UA_TYPES[UA_TYPES_SETMONITORINGMODEREQUEST], &smr,
                        &UA_TYPES[UA_TYPES_SETMONITORINGMODERESPONSE]));
    EXPECT_EQ(smr.results[0], UA_STATUSCODE_GOOD);
    UA_SetMonitoringModeResponse_clear(&smr);
    // Changed while the item is disabled.
    probe.value = 6;
    // With nothing to report, the publish is answered by a keep-alive after the keep-alive count
    // of intervals.
    EXPECT_EQ(publishedValues(*c), std::vector<UA_Int32>{});

    // Reporting again: the current value comes at once.
    smm.monitoringMode = UA_MONITORINGMODE_REPORTING;
    ASSERT_TRUE(c->call(&smm, &UA_TYPES[UA_TYPES_SETMONITORINGMODEREQUEST], &smr,
                        &UA_TYPES[UA_TYPES_SETMONITORINGMODERESPONSE]));
    UA_SetMonitoringModeResponse_clear(&smr);
    // 6, the value set while the item was disabled.
    EXPECT_EQ(publishedValues(*c), (std::vector<UA_Int32>{6}));

    // Modify revises the parameters within the limits.
    UA_MonitoredItemModifyRequest mod;
    UA_MonitoredItemModifyRequest_init(&mod);
    mod.monitoredItemId = itemId;
    mod.requestedParameters.samplingInterval = 0; // fastest: the lower limit
    mod.requestedParameters.queueSize = 100000;   // the upper limit
    UA_ModifyMonitoredItemsRequest mm;
    UA_ModifyMonitoredItemsRequest_init(&mm);
    mm.subscriptionId = subscriptionId;
    mm.itemsToModify = &mod;
    mm.itemsToModifySize = 1;
    UA_ModifyMonitoredItemsResponse mmr;
    ASSERT_TRUE(c->call(&mm, &UA_TYPES[UA_TYPES_MODIFYMONITOREDITEMSREQUEST], &mmr,
                        &UA_TYPES[UA_TYPES_MODIFYMONITOREDITEMSRESPONSE]));
    // Each request out of range is moved to the server's configured limit.
    EXPECT_EQ(mmr.results[0].revisedSamplingInterval, UA_Server_getConfig(server)->samplingIntervalLimits.min);
    EXPECT_EQ(mmr.results[0].revisedQueueSize, UA_Server_getConfig(server)->queueSizeLimits.max);
    UA_ModifyMonitoredItemsResponse_clear(&mmr);

    // Unknown ids answer per operation.
    UA_UInt32 unknown = itemId + 50;
    // itemId + 50 matches no item, since only one was created.
    UA_DeleteMonitoredItemsRequest dm;
    UA_DeleteMonitoredItemsRequest_init(&dm);
    dm.subscriptionId = subscriptionId;
    dm.monitoredItemIds = &unknown;
    dm.monitoredItemIdsSize = 1;
    UA_DeleteMonitoredItemsResponse dmr;
    ASSERT_TRUE(c->call(&dm, &UA_TYPES[UA_TYPES_DELETEMONITOREDITEMSREQUEST], &dmr,
                        &UA_TYPES[UA_TYPES_DELETEMONITOREDITEMSRESPONSE]));
    EXPECT_EQ(dmr.results[0], UA_STATUSCODE_BADMONITOREDITEMIDINVALID);
    UA_DeleteMonitoredItemsResponse_clear(&dmr);
    // subscriptionId + 50 likewise matches no subscription of this session.
    UA_UInt32 unknownSubscription = subscriptionId + 50;
    UA_SetPublishingModeRequest spm;
    UA_SetPublishingModeRequest_init(&spm);
    spm.subscriptionIds = &unknownSubscription;
    spm.subscriptionIdsSize = 1;
    UA_SetPublishingModeResponse spr;
    ASSERT_TRUE(c->call(&spm, &UA_TYPES[UA_TYPES_SETPUBLISHINGMODEREQUEST], &spr,
                        &UA_TYPES[UA_TYPES_SETPUBLISHINGMODERESPONSE]));
    // The failure is per operation; the service call succeeds.
    EXPECT_EQ(spr.results[0], UA_STATUSCODE_BADSUBSCRIPTIONIDINVALID);
    UA_SetPublishingModeResponse_clear(&spr);
}

TEST_F(OpcuaServer, SubscriptionWithoutPublishRequestsExpires)
{
    start();
    auto c = session();
    UA_CreateSubscriptionRequest cs;
    UA_CreateSubscriptionRequest_init(&cs);
    // A 10 ms interval, keep-alive after 1 interval and a lifetime of 3 intervals. Without publish
    // requests the subscription expires after about 30 ms.
    cs.requestedPublishingInterval = 10;
    cs.requestedMaxKeepAliveCount = 1;
    cs.requestedLifetimeCount = 3;
    UA_CreateSubscriptionResponse csr;
    ASSERT_TRUE(c->call(&cs, &UA_TYPES[UA_TYPES_CREATESUBSCRIPTIONREQUEST], &csr,
                        &UA_TYPES[UA_TYPES_CREATESUBSCRIPTIONRESPONSE]));
    // 3 is accepted unchanged: the lifetime must be at least three times the keep-alive count, and
    // 3 × 1 = 3.
    EXPECT_EQ(csr.revisedLifetimeCount, 3u);
    UA_UInt32 id = csr.subscriptionId;
    // SetPublishingMode only serves to test whether the subscription still exists. Its
    // publishingEnabled stays at the default of false.
    UA_SetPublishingModeRequest spm;
    UA_SetPublishingModeRequest_init(&spm);
    spm.subscriptionIds = &id;
    spm.subscriptionIdsSize = 1;
    UA_StatusCode result = UA_STATUSCODE_GOOD;
    // 10 s is far longer than the expected 30 ms, so the cap only stops a subscription that never
    // expires.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result == UA_STATUSCODE_GOOD && std::chrono::steady_clock::now() < end) {
        // The server only advances the subscription's timers inside run_iterate.
        UA_Server_run_iterate(server, true);
        UA_SetPublishingModeResponse r;
        ASSERT_TRUE(c->call(&spm, &UA_TYPES[UA_TYPES_SETPUBLISHINGMODEREQUEST], &r,
                            &UA_TYPES[UA_TYPES_SETPUBLISHINGMODERESPONSE]));
        result = r.results[0];
        UA_SetPublishingModeResponse_clear(&r);
    }
    EXPECT_EQ(result, UA_STATUSCODE_BADSUBSCRIPTIONIDINVALID);
}

TEST_F(OpcuaServer, AddingNodesChecksIdsParentsAndTypes)
{
    start();
    UA_ObjectAttributes oa = UA_ObjectAttributes_default;
    const UA_NodeId objects = UA_NODEID_NUMERIC(0, UA_NS0ID_OBJECTSFOLDER);
    const UA_NodeId organizes = UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES);
    const UA_NodeId folderType = UA_NODEID_NUMERIC(0, UA_NS0ID_FOLDERTYPE);
    // Each case gives the node's id, parent, reference type, type definition and the status
    // expected.
    const struct {
        UA_NodeId id;
        UA_NodeId parent;
        UA_NodeId reference;
        UA_NodeId type;
        UA_StatusCode expected;
    } cases[] = {
        {UA_NODEID_NUMERIC(1, 10000), objects, organizes, folderType, UA_STATUSCODE_GOOD},
        {UA_NODEID_NUMERIC(1, 10000), objects, organizes, folderType, UA_STATUSCODE_BADNODEIDEXISTS},
        {UA_NODEID_NUMERIC(1, 10001), UA_NODEID_NUMERIC(1, 1), organizes, folderType,
         UA_STATUSCODE_BADPARENTNODEIDINVALID},
        {UA_NODEID_NUMERIC(1, 10002), objects, objects, folderType, UA_STATUSCODE_BADREFERENCETYPEIDINVALID},
        {UA_NODEID_NUMERIC(1, 10003), objects, organizes, UA_NODEID_NUMERIC(0, UA_NS0ID_BASEDATAVARIABLETYPE),
         UA_STATUSCODE_BADTYPEDEFINITIONINVALID},
    };
    // The cases run in order. The second reuses the first case's id, so it depends on the first
    // succeeding.
    for (const auto& tc : cases) {
        EXPECT_EQ(UA_Server_addObjectNode(server, tc.id, tc.parent, tc.reference,
                                          UA_QUALIFIEDNAME(1, "F"), tc.type, oa, nullptr, nullptr),
                  tc.expected);
    }
    // Preset to &probe; getNodeContext overwrites it with the context stored on the node.
    void* context = &probe;
    ASSERT_EQ(UA_Server_getNodeContext(server, UA_NODEID_NUMERIC(1, 20001), &context), UA_STATUSCODE_GOOD);
    EXPECT_EQ(context, &probe);
    UA_Variant v;
    // Reading on the server side also goes through the data source, so it returns the probe's 5.
    ASSERT_EQ(UA_Server_readValue(server, UA_NODEID_NUMERIC(1, 20001), &v), UA_STATUSCODE_GOOD);
    EXPECT_EQ(*(const UA_Int32*)v.data, 5);
    UA_Variant_clear(&v);
}

} // namespace

TEST_F(OpcuaServer, ReadOnlyAnonymousSessionsMayReadButNotWriteOrCall)
{
    start([](UA_ServerConfig* config) {
        UA_UsernamePasswordLogin login = {UA_STRING("op"), UA_STRING("s3cret")};
        // true allows anonymous sessions; anonymousReadOnly then limits them to reading.
        UA_AccessControl_default(config, true, nullptr, 1, &login);
        config->accessControl.anonymousReadOnly = true;
        // Lets the user's password travel over the None policy, the only one configured.
        config->allowNonePolicyPassword = true;
    });
    UA_CallMethodRequest call;
    UA_CallMethodRequest_init(&call);
    call.objectId = UA_NODEID_NUMERIC(0, UA_NS0ID_OBJECTSFOLDER);
    // No node 1:424242 is added on this server, so this method does not exist.
    call.methodId = UA_NODEID_NUMERIC(1, 424242);
    UA_CallRequest callReq;
    UA_CallRequest_init(&callReq);
    callReq.methodsToCall = &call;
    callReq.methodsToCallSize = 1;

    // For each kind of session: the write status and the call's per-method status.
    const struct {
        const char* user;
        UA_StatusCode write;
        UA_StatusCode call;
    } cases[] = {
        {nullptr, UA_STATUSCODE_BADUSERACCESSDENIED, UA_STATUSCODE_BADUSERACCESSDENIED},
        // A user reaches the node: the write lands, the unknown method is not found.
        {"op", UA_STATUSCODE_GOOD, UA_STATUSCODE_BADMETHODINVALID},
    };
    for (const auto& tc : cases) {
        // Reset so the check below shows whether this case's write landed.
        probe.value = 0;
        auto c = client();
        ASSERT_TRUE(c->open());
        UA_StatusCode status = UA_STATUSCODE_GOOD;
        // The anonymous case passes no password.
        ASSERT_TRUE(c->createSession(&status, tc.user, tc.user ? "s3cret" : nullptr));
        UA_DataValue v = read(*c, UA_NODEID_NUMERIC(1, 20001));
        EXPECT_TRUE(v.hasValue);
        UA_DataValue_clear(&v);
        EXPECT_EQ(writeProbe(*c, 5), tc.write) << (tc.user ? tc.user : "anonymous");
        // A refused write must leave the 0 in place.
        EXPECT_EQ(probe.value, tc.write == UA_STATUSCODE_GOOD ? 5 : 0);
        UA_CallResponse callResp;
        ASSERT_TRUE(c->call(&callReq, &UA_TYPES[UA_TYPES_CALLREQUEST], &callResp, &UA_TYPES[UA_TYPES_CALLRESPONSE]));
        ASSERT_EQ(callResp.resultsSize, 1u);
        EXPECT_EQ(callResp.results[0].statusCode, tc.call) << UA_StatusCode_name(callResp.results[0].statusCode);
        UA_CallResponse_clear(&callResp);
    }
}

namespace {

// A one-value read under the client's token: Good, or the fault's status.
UA_StatusCode readStatus(RawClient& c)
{
    // ServerStatus State always exists on the server, so a fault points to the session or channel
    // rather than the node.
    UA_ReadValueId id;
    UA_ReadValueId_init(&id);
    id.nodeId = UA_NODEID_NUMERIC(0, UA_NS0ID_SERVER_SERVERSTATUS_STATE);
    id.attributeId = UA_ATTRIBUTEID_VALUE;
    UA_ReadRequest req;
    UA_ReadRequest_init(&req);
    req.nodesToRead = &id;
    req.nodesToReadSize = 1;
    UA_ReadResponse resp;
    UA_StatusCode fault = UA_STATUSCODE_GOOD;
    if (c.call(&req, &UA_TYPES[UA_TYPES_READREQUEST], &resp, &UA_TYPES[UA_TYPES_READRESPONSE], &fault))
        UA_ReadResponse_clear(&resp);
    return fault;
}

} // namespace

// Sessions of a one-hour time-out that their clients left behind: one never
// activated, one whose channel closed. A read under their tokens tells
// whether they still hold a place (not activated; activated on another
// channel) or are gone (unknown session); both go within seconds.
TEST_F(OpcuaServer, SessionsLeftBehindGiveUpTheirPlacesWithinSeconds)
{
    start();
    auto waiting = client();
    ASSERT_TRUE(waiting->open());
    UA_CreateSessionRequest cs;
    UA_CreateSessionRequest_init(&cs);
    // 3600000 ms is one hour, so session time-outs play no part within this test.
    cs.requestedSessionTimeout = 3600000;
    UA_CreateSessionResponse csr;
    ASSERT_TRUE(waiting->call(&cs, &UA_TYPES[UA_TYPES_CREATESESSIONREQUEST], &csr,
                              &UA_TYPES[UA_TYPES_CREATESESSIONRESPONSE]));
    // Copied so that requests on this channel carry the new session's token.
    UA_NodeId_copy(&csr.authenticationToken, &waiting->authenticationToken);
    UA_CreateSessionResponse_clear(&csr);

    auto left = client();
    ASSERT_TRUE(left->open());
    ASSERT_TRUE(left->createSession());
    UA_NodeId token;
    // Kept before the client is destroyed, because reset frees the client's own token.
    UA_NodeId_copy(&left->authenticationToken, &token);
    // Destroying the client closes its connection, leaving its activated session without a
    // channel.
    left.reset();
    auto other = client();
    ASSERT_TRUE(other->open());
    // other's own token is cleared and replaced by the kept copy, which other now owns.
    UA_NodeId_clear(&other->authenticationToken);
    other->authenticationToken = token;

    // The session exists but was created without being activated.
    EXPECT_EQ(readStatus(*waiting), UA_STATUSCODE_BADSESSIONNOTACTIVATED);
    // The session exists but belongs to a channel that has closed.
    EXPECT_EQ(readStatus(*other), UA_STATUSCODE_BADSECURECHANNELIDINVALID);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool gone = false;
    // For up to 30 s, the server iterates until both tokens name unknown sessions.
    while (!gone && std::chrono::steady_clock::now() < end) {
        UA_Server_run_iterate(server, true);
        gone = readStatus(*waiting) == UA_STATUSCODE_BADSESSIONIDINVALID &&
               readStatus(*other) == UA_STATUSCODE_BADSESSIONIDINVALID;
    }
    EXPECT_TRUE(gone) << "never activated: " << UA_StatusCode_name(readStatus(*waiting))
                      << ", channel closed: " << UA_StatusCode_name(readStatus(*other));
}

// With logins configured, anonymous sessions leave a tenth of the places
// to the users: of 10, anonymous sessions take 9, a user the tenth; a new
// session on the full server takes the place of one never activated.
TEST_F(OpcuaServer, AnonymousSessionsLeavePlacesToUsers)
{
    start([](UA_ServerConfig* config) {
        UA_UsernamePasswordLogin login = {UA_STRING("op"), UA_STRING("s3cret")};
        UA_AccessControl_default(config, true, nullptr, 1, &login);
        config->allowNonePolicyPassword = true;
        // 10 sessions: a tenth of them, one, is kept for users.
        config->maxSessions = 10;
    });
    std::vector<std::unique_ptr<RawClient>> held;
    // Nine anonymous sessions fill what anonymous clients may take.
    for (int n = 0; n < 9; ++n) {
        held.push_back(session());
        ASSERT_FALSE(HasFailure()) << "anonymous session " << n + 1;
    }
    auto refused = client();
    ASSERT_TRUE(refused->open());
    UA_StatusCode status = UA_STATUSCODE_GOOD;
    // The return value is not needed; the refusal is in status.
    refused->createSession(&status);
    EXPECT_EQ(status, UA_STATUSCODE_BADTOOMANYSESSIONS) << UA_StatusCode_name(status);
    // The refused session waits for an activation, and gives way.
    auto user = client();
    ASSERT_TRUE(user->open());
    // The user's login takes the tenth place.
    EXPECT_TRUE(user->createSession(&status, "op", "s3cret"));
    EXPECT_EQ(status, UA_STATUSCODE_GOOD) << UA_StatusCode_name(status);
    // The user's session answers reads, so it was activated.
    EXPECT_EQ(readStatus(*user), UA_STATUSCODE_GOOD);
}

// Anonymous sessions keep places for users only where a user can log in:
// with a login whose password may travel in clear, 9 of 10 anonymous
// clients get in (a tenth of the sessions and of the connections is kept);
// with the same login refused in clear and no encrypting policy, no user
// can log in and all 10 get in.
TEST_F(OpcuaServer, AnonymousSessionsKeepPlacesOnlyForUsersWhoCanLogIn)
{
    // what labels the case; passwordInClear sets allowNonePolicyPassword; admitted counts the
    // anonymous sessions expected of ten clients.
    const struct {
        const char* what;
        bool passwordInClear;
        int admitted;
    } cases[] = {{"a user can log in", true, 9}, {"no user can log in", false, 10}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        // Each case gets its own server, so the previous case's ten connections and sessions do
        // not count.
        freshServer();
        start([&](UA_ServerConfig* config) {
            UA_UsernamePasswordLogin login = {UA_STRING("op"), UA_STRING("s3cret")};
            UA_AccessControl_default(config, true, nullptr, 1, &login);
            // With false, only the None policy exists and no password can be sent, so no user
            // could log in.
            config->allowNonePolicyPassword = tc.passwordInClear;
            config->maxSessions = 10;
            // With the channel limit equal to the session limit, a kept place among the channels
            // would also shrink the count.
            config->maxSecureChannels = 10;
        });
        std::vector<std::unique_ptr<RawClient>> clients;
        int admitted = 0;
        for (int n = 0; n < 10; ++n) {
            clients.push_back(client());
            ASSERT_TRUE(clients.back()->open()) << "client " << n + 1;
            UA_StatusCode status = UA_STATUSCODE_GOOD;
            const bool created = clients.back()->createSession(&status);
            // A refused session must fail with BadTooManySessions, not with another status.
            if (created && status == UA_STATUSCODE_GOOD)
                ++admitted;
            else
                EXPECT_EQ(status, UA_STATUSCODE_BADTOOMANYSESSIONS) << UA_StatusCode_name(status);
        }
        EXPECT_EQ(admitted, tc.admitted);
    }
}

// Clients that keep creating sessions they never activate, on connections
// that carry an anonymous session or on connections without one, push out
// their own first: a user's session created among them on the full server
// (10 places) is still there after 300 more creations, and logs in; so does
// a second user then.
TEST_F(OpcuaServer, ASessionFloodPushesOutItsOwnSessionsNotANewcomers)
{
    const struct {
        const char* what;
        bool anonymousSessionFirst;
    } cases[] = {{"flooders with an anonymous session", true}, {"flooders without a session", false}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        freshServer();
        start([](UA_ServerConfig* config) {
            UA_UsernamePasswordLogin login = {UA_STRING("op"), UA_STRING("s3cret")};
            UA_AccessControl_default(config, true, nullptr, 1, &login);
            config->allowNonePolicyPassword = true;
            config->maxSessions = 10;
        });
        std::vector<std::unique_ptr<RawClient>> flooders;
        for (int n = 0; n < 3; ++n) {
            // session() gives an activated anonymous session; client() followed by open() gives a
            // channel without one.
            flooders.push_back(tc.anonymousSessionFirst ? session() : client());
            if (!tc.anonymousSessionFirst) {
                ASSERT_TRUE(flooders.back()->open());
            }
        }
        ASSERT_FALSE(HasFailure());
        // In each round every flooder creates one more session without activating it.
        const auto flood = [&](int rounds) {
            for (int r = 0; r < rounds; ++r) {
                for (auto& f : flooders)
                    f->create();
            }
        };
        // 3 × 4 = 12 creations, already more than the 10 places.
        flood(4);
        auto user = client();
        ASSERT_TRUE(user->open());
        UA_StatusCode status = UA_STATUSCODE_GOOD;
        // Created but not activated, so the user's session waits just like the flood's.
        ASSERT_TRUE(user->create(&status)) << UA_StatusCode_name(status);
        // 3 × 100 = 300 more creations, which the user's waiting session must outlast.
        flood(100);
        // Activates the waiting session with the user's login.
        EXPECT_TRUE(user->activate(&status, "op", "s3cret"));
        EXPECT_EQ(status, UA_STATUSCODE_GOOD) << UA_StatusCode_name(status);
        EXPECT_EQ(readStatus(*user), UA_STATUSCODE_GOOD);
        // After the flood, a second user still finds a place.
        auto second = client();
        ASSERT_TRUE(second->open());
        EXPECT_TRUE(second->createSession(&status, "op", "s3cret"));
        EXPECT_EQ(status, UA_STATUSCODE_GOOD) << "second user: " << UA_StatusCode_name(status);
    }
}

namespace {

// CreateSession alone, with a one-hour time-out: the session waits for its
// activation. True when the server created it.
bool createWithoutActivating(RawClient& c)
{
    UA_CreateSessionRequest cs;
    UA_CreateSessionRequest_init(&cs);
    // One hour, so the session cannot time out during a test.
    cs.requestedSessionTimeout = 3600000;
    UA_CreateSessionResponse csr;
    if (!c.call(&cs, &UA_TYPES[UA_TYPES_CREATESESSIONREQUEST], &csr, &UA_TYPES[UA_TYPES_CREATESESSIONRESPONSE]))
        return false;
    // Copied because the response is cleared next.
    UA_NodeId_copy(&csr.authenticationToken, &c.authenticationToken);
    UA_CreateSessionResponse_clear(&csr);
    return true;
}

// True when the server sent this ERR and closed the connection.
::testing::AssertionResult closedWith(RawClient& c, UA_StatusCode status)
{
    // An empty type means nothing came before receive gave up.
    const Message m = c.receive();
    if (m.type != "ERR" || errorStatus(m) != status)
        return ::testing::AssertionFailure() << "got " << (m.type.empty() ? "nothing" : m.type) << " "
                                             << UA_StatusCode_name(errorStatus(m)) << ", not ERR "
                                             << UA_StatusCode_name(status);
    // The server must close the connection after the ERR, not just report.
    if (!c.waitClosed())
        return ::testing::AssertionFailure() << "ERR but the connection stays open";
    return ::testing::AssertionSuccess();
}

} // namespace

// Four places: a session, an open channel, a channel whose session was
// never activated, a connection that has only said hello. Once their
// handshakes have stalled (200 ms without a step), each newcomer takes the
// place of the oldest of those without an activated session; once every
// place has one, the next newcomer is refused.
TEST_F(OpcuaServer, NewcomersTakeThePlacesOfConnectionsWithoutASession)
{
    start([](UA_ServerConfig* config) {
        config->maxSecureChannels = 4;
        // 200 ms without a step counts as a stalled handshake.
        config->handshakeStallTimeout = 200;
    });
    auto user = session();
    // idle, waiting and greeted hold places without an activated session, in that order of
    // arrival.
    auto idle = client();
    ASSERT_TRUE(idle->open());
    auto waiting = client();
    ASSERT_TRUE(waiting->open());
    ASSERT_TRUE(createWithoutActivating(*waiting));
    auto greeted = client();
    ASSERT_EQ(greeted->hello().type, "ACK");

    std::vector<std::unique_ptr<RawClient>> newcomers;
    // The expected order of eviction is the order of arrival: idle, then waiting, then greeted.
    for (RawClient* leaving : {idle.get(), waiting.get(), greeted.get()}) {
        // The newcomer completes its session only once a place has been freed for it.
        newcomers.push_back(session());
        ASSERT_FALSE(HasFailure()) << "newcomer " << newcomers.size();
        EXPECT_TRUE(closedWith(*leaving, UA_STATUSCODE_BADTCPSERVERTOOBUSY)) << "newcomer " << newcomers.size();
    }
    // All four places now hold activated sessions: the user's and three newcomers'.
    auto refused = client();
    EXPECT_TRUE(closedWith(*refused, UA_STATUSCODE_BADTCPSERVERTOOBUSY));
    EXPECT_EQ(readStatus(*user), UA_STATUSCODE_GOOD);
    for (auto& n : newcomers)
        EXPECT_EQ(readStatus(*n), UA_STATUSCODE_GOOD);
}

// With logins configured, anonymous sessions leave a tenth of the
// connections to users: of 10 places, anonymous sessions hold 9 connections
// and are refused on the tenth, though sessions are left (100); a second one
// on a connection they hold takes no place and is served. A user arriving
// then takes the tenth place once the refused connection's handshake has
// stalled, and logs in.
TEST_F(OpcuaServer, AnonymousSessionsLeaveConnectionsToUsers)
{
    start([](UA_ServerConfig* config) {
        UA_UsernamePasswordLogin login = {UA_STRING("op"), UA_STRING("s3cret")};
        UA_AccessControl_default(config, true, nullptr, 1, &login);
        config->allowNonePolicyPassword = true;
        // 10 channels: anonymous sessions may hold 9 of them.
        config->maxSecureChannels = 10;
        config->handshakeStallTimeout = 200;
    });
    std::vector<std::unique_ptr<RawClient>> held;
    for (int n = 0; n < 9; ++n) {
        held.push_back(session());
        ASSERT_FALSE(HasFailure()) << "anonymous connection " << n + 1;
    }
    auto refused = client();
    ASSERT_TRUE(refused->open());
    UA_StatusCode status = UA_STATUSCODE_GOOD;
    // The tenth connection opens, but its anonymous session is refused, so the connection stays
    // without an activated session.
    refused->createSession(&status);
    EXPECT_EQ(status, UA_STATUSCODE_BADTOOMANYSESSIONS) << UA_StatusCode_name(status);
    // A second session on a connection already held takes no channel place.
    ASSERT_TRUE(held[0]->createSession(&status));
    EXPECT_EQ(status, UA_STATUSCODE_GOOD) << "second session on a held connection: " << UA_StatusCode_name(status);

    // An eleventh connection. It gets in once the refused connection has gone 200 ms without a
    // step and is closed.
    auto user = client();
    ASSERT_TRUE(user->open());
    EXPECT_TRUE(user->createSession(&status, "op", "s3cret"));
    EXPECT_EQ(status, UA_STATUSCODE_GOOD) << UA_StatusCode_name(status);
    EXPECT_EQ(readStatus(*user), UA_STATUSCODE_GOOD);
    // The refused connection is the one that gave way.
    EXPECT_TRUE(closedWith(*refused, UA_STATUSCODE_BADTCPSERVERTOOBUSY));
    for (auto& h : held)
        EXPECT_EQ(readStatus(*h), UA_STATUSCODE_GOOD);
}

// With a one-second bound: a channel that never opens a session, though it
// renews its token, and a channel whose session has closed are closed, the
// first no sooner than a second after it came; a channel with a session
// stays.
TEST_F(OpcuaServer, ChannelsWithoutASessionCloseAfterTheirTimeout)
{
    // Channels without a session are closed after 1000 ms.
    start([](UA_ServerConfig* config) { config->sessionlessChannelTimeout = 1000; });
    const auto bound = std::chrono::milliseconds(1000);
    // user keeps an activated session and must stay open.
    auto user = session();
    auto left = session();
    UA_CloseSessionRequest close;
    UA_CloseSessionRequest_init(&close);
    UA_CloseSessionResponse closed;
    // Closing the session leaves left's channel open without one.
    ASSERT_TRUE(left->call(&close, &UA_TYPES[UA_TYPES_CLOSESESSIONREQUEST], &closed,
                           &UA_TYPES[UA_TYPES_CLOSESESSIONRESPONSE]));
    UA_CloseSessionResponse_clear(&closed);
    // Taken before idle connects, so the elapsed time covers idle's whole life.
    const auto before = std::chrono::steady_clock::now();
    auto idle = client();
    ASSERT_TRUE(idle->open());
    // A renewal is activity on the channel, but it does not give the channel a session.
    ASSERT_TRUE(idle->renew());

    EXPECT_TRUE(closedWith(*idle, UA_STATUSCODE_BADTIMEOUT));
    EXPECT_TRUE(closedWith(*left, UA_STATUSCODE_BADTIMEOUT));
    EXPECT_GE(std::chrono::steady_clock::now() - before, bound);
    EXPECT_EQ(readStatus(*user), UA_STATUSCODE_GOOD);
}

namespace {

// Serves for this long, as the server does between the steps of a client
// behind a slow link.
void serveFor(UA_Server* server, std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    // Only the client waits; the server keeps iterating, as it would while a slow client's next
    // message is on its way.
    while (std::chrono::steady_clock::now() < end)
        UA_Server_run_iterate(server, true);
}

// A GetEndpoints request on the channel; true when answered.
bool askEndpoints(RawClient& c)
{
    // GetEndpoints needs no session, so it is traffic on an open channel that does not move a
    // handshake to its next stage.
    UA_GetEndpointsRequest req;
    UA_GetEndpointsRequest_init(&req);
    UA_GetEndpointsResponse resp;
    if (!c.call(&req, &UA_TYPES[UA_TYPES_GETENDPOINTSREQUEST], &resp, &UA_TYPES[UA_TYPES_GETENDPOINTSRESPONSE]))
        return false;
    UA_GetEndpointsResponse_clear(&resp);
    return true;
}

} // namespace

// Two places: a session holds one, a client's handshake the other when a
// newcomer arrives. A handshake whose steps keep coming within its bounds,
// or whose stages (HEL, the channel, its first request, CreateSession) each
// come within the bound of the one before however long it takes in all, is
// never cut: the newcomer waits unaccepted, and is refused once the
// handshake has ended in a session. A handshake that stalls (no step for its bound), or makes no
// progress for longer than its bound however busy, gives way to the
// newcomer, not before its bound.
TEST_F(OpcuaServer, AHandshakeGivesWayOnlyPastItsBounds)
{
    // What the honest client does after its hello.
    enum class Then { Completes, ProgressesSlowly, Stalls, KeepsAsking };
    const struct {
        const char* what;
        Then then;
        // stallMs is the time without any step before a handshake counts as stalled. handshakeMs
        // bounds how long it may go without reaching its next stage. cutAfterMs is the least time
        // the case must take, 0 for none.
        UA_UInt32 stallMs, handshakeMs, cutAfterMs;
    } cases[] = {
        {"a handshake step by step", Then::Completes, 5000, 10000, 0},
        {"a handshake whose every stage comes within the bound of the one before", Then::ProgressesSlowly, 5000,
         1000, 2400},
        {"a handshake that stalls after OPN", Then::Stalls, 300, 0, 300},
        {"a handshake that asks for endpoints again and again", Then::KeepsAsking, 5000, 600, 600},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        freshServer();
        // Captures tc by reference, which is fine because start() runs the lambda at once.
        start([&](UA_ServerConfig* config) {
            config->maxSecureChannels = 2;
            config->handshakeStallTimeout = tc.stallMs;
            config->handshakeTimeout = tc.handshakeMs;
        });
        // An activated session takes one place, so the honest client holds the last one.
        auto user = session();
        const auto begun = std::chrono::steady_clock::now();
        auto honest = client();
        // The honest client has only completed its hello.
        ASSERT_EQ(honest->hello().type, "ACK");
        auto newcomer = client();
        // The newcomer's hello is sent without waiting; it is only answered if the newcomer gets a
        // place.
        newcomer->sendHello();
        switch (tc.then) {
        case Then::Completes:
            // issue() opens the secure channel after the hello.
            ASSERT_TRUE(honest->issue());
            ASSERT_TRUE(honest->createSession());
            EXPECT_EQ(readStatus(*honest), UA_STATUSCODE_GOOD);
            // Both places now hold sessions, so the waiting newcomer is refused.
            EXPECT_TRUE(closedWith(*newcomer, UA_STATUSCODE_BADTCPSERVERTOOBUSY));
            break;
        case Then::ProgressesSlowly:
            // A client behind a slow link: a round trip of 600 ms between
            // its stages, 2.4 s in all, more than twice the bound.
            serveFor(server, std::chrono::milliseconds(600));
            // Four gaps of 600 ms make 2400 ms in all. Each gap is below the 1000 ms bound, and
            // the total is more than twice that bound.
            ASSERT_TRUE(honest->issue());
            serveFor(server, std::chrono::milliseconds(600));
            ASSERT_TRUE(askEndpoints(*honest));
            serveFor(server, std::chrono::milliseconds(600));
            ASSERT_TRUE(honest->create());
            serveFor(server, std::chrono::milliseconds(600));
            ASSERT_TRUE(honest->activate());
            EXPECT_EQ(readStatus(*honest), UA_STATUSCODE_GOOD);
            EXPECT_TRUE(closedWith(*newcomer, UA_STATUSCODE_BADTCPSERVERTOOBUSY));
            break;
        case Then::Stalls:
            // After the OPN the honest client sends nothing. 300 ms later it counts as stalled,
            // and the newcomer gets its ACK.
            ASSERT_TRUE(honest->issue());
            EXPECT_EQ(newcomer->receive().type, "ACK");
            EXPECT_TRUE(closedWith(*honest, UA_STATUSCODE_BADTCPSERVERTOOBUSY));
            break;
        case Then::KeepsAsking:
            ASSERT_TRUE(honest->issue());
            // Each answered request is a step, so the handshake never stalls, but it reaches no
            // new stage. After 600 ms the server closes it. The 20 s cap ends the loop if that
            // never happens.
            while (askEndpoints(*honest) && std::chrono::steady_clock::now() - begun < std::chrono::seconds(20)) {
            }
            EXPECT_TRUE(honest->waitClosed());
            EXPECT_EQ(newcomer->receive().type, "ACK");
            break;
        }
        // The outcome may not come before the case's bound.
        EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(tc.cutAfterMs));
        // The activated session is untouched in every case.
        EXPECT_EQ(readStatus(*user), UA_STATUSCODE_GOOD);
    }
}

namespace {

// Whether the system tells how many connections wait in a listener's queue
// (Linux does; qemu's user-mode emulation does not pass the call on).
bool systemTellsAListenersQueue()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // Port 0 lets the system pick a free port, which getsockname reads back for connect.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bool told = false;
    // connect completes in the kernel's accept queue without accept being called, so exactly one
    // connection waits.
    if (listener >= 0 && client >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        listen(listener, 4) == 0 && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        tcp_info info{};
        socklen_t len = sizeof(info);
        // For a listening socket, Linux's TCP_INFO reports the accept queue's length in
        // tcpi_unacked, so 1 shows that the count is available.
        told = getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TCP_LISTEN &&
               info.tcpi_unacked == 1;
    }
    // Both sockets are closed whichever step failed.
    if (client >= 0)
        close(client);
    if (listener >= 0)
        close(listener);
    return told;
}

} // namespace

// The more newcomers wait, the sooner a handshake gives way: with one place
// without a session, a handshake that neither stalls nor reaches its own
// bound (20 s) holds it 4 s x 1 place / the newcomers waiting, but never less
// than a second: 2 s behind two newcomers, 1 s behind eight.
TEST_F(OpcuaServer, AHandshakeGivesWaySoonerTheMoreNewcomersWait)
{
    if (!systemTellsAListenersQueue())
        GTEST_SKIP() << "the system does not tell how many connections a listener holds (an emulator): "
                        "a waiting newcomer counts as one";
    const struct {
        int newcomers;
        int holdMs;
    } cases[] = {{2, 2000}, {8, 1000}};
    // 4000 ms × 1 place / 2 = 2000 ms. 4000 / 8 = 500 ms, which is raised to the 1000 ms floor.
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.newcomers) + " newcomers");
        freshServer();
        start([](UA_ServerConfig* config) {
            config->maxSecureChannels = 2;
            // Both bounds are 20 s, so neither comes into play; only the number of waiting
            // newcomers cuts the hold.
            config->handshakeStallTimeout = 20000;
            config->handshakeTimeout = 20000;
        });
        auto user = session();
        const auto begun = std::chrono::steady_clock::now();
        auto holder = client();
        // An open channel without a session, the only place that can be given up.
        ASSERT_TRUE(holder->open());
        std::vector<std::unique_ptr<RawClient>> newcomers;
        for (int n = 0; n < tc.newcomers; ++n) {
            newcomers.push_back(client());
            // Hellos only, so each newcomer waits in the listener's queue without being accepted.
            newcomers.back()->sendHello();
        }
        EXPECT_TRUE(closedWith(*holder, UA_STATUSCODE_BADTCPSERVERTOOBUSY));
        const auto held = std::chrono::steady_clock::now() - begun;
        EXPECT_GE(held, std::chrono::milliseconds(tc.holdMs));
        // 1.5 s of slack above the expected hold.
        EXPECT_LT(held, std::chrono::milliseconds(tc.holdMs + 1500));
        // The first newcomer takes the freed place and gets its ACK.
        EXPECT_EQ(newcomers.front()->receive().type, "ACK");
        EXPECT_EQ(readStatus(*user), UA_STATUSCODE_GOOD);
    }
}

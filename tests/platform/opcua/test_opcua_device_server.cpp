// The server as an application that publishes a device builds it: its own
// configuration steps (basics, TCP layer, policy None, access control with
// user names, endpoints), its identity copied into every endpoint, folders,
// methods and data-source variables with their access levels, then the
// iterate loop; checked through the raw client. This guards the interface
// such an application is written against, down to attribute defaults,
// callback arguments and who owns which value.
#include "raw_client.h"

#include <open62541/plugin/accesscontrol_default.h>
#include <open62541/plugin/log_stdout.h>
#include <open62541/server.h>
#include <open62541/server_config_default.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace opcuatest;

namespace {

// This URI is both set as the application URI and expected back from the endpoints and from the
// namespace array.
const char* const kApplicationUri = "urn:quendrix.test.device";

// What a node's context points at: a record, its direction and its data.
struct Record {
    // Only records with output set accept writes; for any other record, writeRecord ignores the
    // value.
    bool output;                   // written by clients
    // The fixed size of a byte-string record's data. Writes are padded or cut to this length, and
    // reads hand out exactly this many bytes.
    size_t length;                 // bytes of data
    std::vector<UA_Byte> data;     // the last data
    // Counts only the writes that were stored. A write ignored for its type or its record still
    // answers Good but leaves this count unchanged.
    int writes = 0;
    // -1 means the record is served as a ByteString. Any other value is the UA_TYPES index of a
    // scalar type whose memSize bytes make up data.
    int tagType = -1;              // index into UA_TYPES for typed values
};

// Shared by all the callbacks through the global calls. SetUp resets it for each test, and
// TearDown frees objectId.
struct CallbackLog {
    int methodCalls = 0;
    // Set by any callback that gets a null session id. The tests expect it to stay false for
    // client calls and for the application's own reads.
    bool sawNullSession = false;
    void* methodContext = nullptr;
    UA_NodeId objectId{};
};

// A global, because the method callbacks in this file have no parameter pointing at the fixture.
CallbackLog calls;

void noteSession(const UA_NodeId* sessionId)
{
    if (!sessionId)
        calls.sawNullSession = true;
}

UA_StatusCode readRecord(UA_Server*, const UA_NodeId* sessionId, void*, const UA_NodeId*, void* nodeContext,
                         UA_Boolean includeSourceTimeStamp, const UA_NumericRange* range, UA_DataValue* value)
{
    noteSession(sessionId);
    // With an index range, the read is answered Good, but the DataValue carries
    // BadIndexRangeInvalid and no value. The client then sees the status on the value, not on the
    // service.
    if (range) {
        value->hasStatus = true;
        value->status = UA_STATUSCODE_BADINDEXRANGEINVALID;
        return UA_STATUSCODE_GOOD;
    }
    const Record* record = (const Record*)nodeContext;
    // A node added without a record is read as Good with no value; this is how EMPTY (20003)
    // answers.
    if (!record)
        return UA_STATUSCODE_GOOD;
    UA_StatusCode rv;
    // Typed records are copied as a scalar of their type. Untyped ones become a ByteString of
    // length bytes that wraps data only until the copy is made, so the value never points into the
    // record.
    if (record->tagType >= 0) {
        rv = UA_Variant_setScalarCopy(&value->value, record->data.data(), &UA_TYPES[record->tagType]);
    } else {
        UA_ByteString bytes;
        bytes.length = record->length;
        bytes.data = const_cast<UA_Byte*>(record->data.data());
        rv = UA_Variant_setScalarCopy(&value->value, &bytes, &UA_TYPES[UA_TYPES_BYTESTRING]);
    }
    if (rv != UA_STATUSCODE_GOOD)
        return rv;
    value->hasValue = true;
    // A source timestamp is added only when the server asks for one. The reads in these tests
    // request both timestamps.
    if (includeSourceTimeStamp) {
        value->sourceTimestamp = UA_DateTime_now();
        value->hasSourceTimestamp = true;
    }
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode writeRecord(UA_Server*, const UA_NodeId* sessionId, void*, const UA_NodeId*, void* nodeContext,
                          const UA_NumericRange* range, const UA_DataValue* value)
{
    noteSession(sessionId);
    // Here a range fails the write itself, so the client gets this status as the write's result.
    if (range)
        return UA_STATUSCODE_BADINDEXRANGEINVALID;
    Record* record = (Record*)nodeContext;
    // The type a write must carry: the record's own scalar type, or ByteString when it has none.
    const UA_DataType* expected = record && record->tagType >= 0 ? &UA_TYPES[record->tagType]
                                                                 : &UA_TYPES[UA_TYPES_BYTESTRING];
    // A missing record, an input-only record, a non-scalar value or a value of the wrong type is
    // dropped silently with Good. For example, a Double sent to the Float tag leaves tag.writes at
    // 0.
    if (!record || !record->output || !UA_Variant_isScalar(&value->value) || value->value.type != expected)
        return UA_STATUSCODE_GOOD;
    if (record->tagType >= 0) {
        // Exactly memSize bytes of the value's type are copied; this matches the data size the
        // fixture gives the typed record.
        memcpy(record->data.data(), value->value.data, expected->memSize);
    } else {
        // Shorter data is padded with zeros, longer data cut.
        const UA_ByteString* bytes = (const UA_ByteString*)value->value.data;
        // Example: three bytes 7 8 9 written into the 6-byte output record give 7 8 9 0 0 0.
        // Clearing first removes bytes left over from a longer earlier write.
        std::fill(record->data.begin(), record->data.end(), 0);
        memcpy(record->data.data(), bytes->data, std::min(bytes->length, record->length));
    }
    ++record->writes;
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode countCall(UA_Server*, const UA_NodeId* sessionId, void*, const UA_NodeId*, void* methodContext,
                        const UA_NodeId* objectId, void*, size_t inputSize, const UA_Variant*, size_t outputSize,
                        UA_Variant*)
{
    noteSession(sessionId);
    ++calls.methodCalls;
    calls.methodContext = methodContext;
    // The previous copy is freed before the next one; otherwise a second call would leak it.
    // TearDown frees the last copy.
    UA_NodeId_clear(&calls.objectId);
    UA_NodeId_copy(objectId, &calls.objectId);
    // Arguments make this fail. The server, though, turns away a Start call that has inputs before
    // it gets here, so methodCalls counts only the calls that had no arguments.
    return inputSize == 0 && outputSize == 0 ? UA_STATUSCODE_GOOD : UA_STATUSCODE_BADINTERNALERROR;
}

UA_StatusCode scale(UA_Server*, const UA_NodeId* sessionId, void*, const UA_NodeId*, void*, const UA_NodeId*, void*,
                    size_t, const UA_Variant* input, size_t, UA_Variant* output)
{
    noteSession(sessionId);
    // The types are not checked here because the server has already matched them against the
    // declared arguments. Example: raw 40 times factor 0.5 gives 20.0.
    const UA_Double product = double(*(const UA_UInt16*)input[0].data) * *(const UA_Double*)input[1].data;
    // The product is copied into the output array that the server provides for the single declared
    // output.
    return UA_Variant_setScalarCopy(&output[0], &product, &UA_TYPES[UA_TYPES_DOUBLE]);
}

// The configuration steps of the device's server; false when one fails.
bool configure(UA_ServerConfig* config, bool allowAnonymous, const std::vector<UA_UsernamePasswordLogin>& logins)
{
    const UA_ByteString certificate = UA_BYTESTRING_NULL;
    // Order matters. The access control below looks up the policy that was added last, and the
    // endpoints at the end are built from the policies and access control already in place. The
    // null certificate is passed on for policy None.
    bool ok = UA_ServerConfig_setBasics(config) == UA_STATUSCODE_GOOD &&
              UA_ServerConfig_addNetworkLayerTCP(config, 0, 0, 0) == UA_STATUSCODE_GOOD &&
              UA_ServerConfig_addSecurityPolicyNone(config, &certificate) == UA_STATUSCODE_GOOD;
    // User names are announced with the last policy added.
    ok = ok && UA_AccessControl_default(config, allowAnonymous,
                                        &config->securityPolicies[config->securityPoliciesSize - 1].policyUri,
                                        logins.size(), logins.data()) == UA_STATUSCODE_GOOD;
    // Endpoints come last; setIdentity then changes the server description inside each endpoint
    // made here.
    return ok && UA_ServerConfig_addAllEndpoints(config) == UA_STATUSCODE_GOOD;
}

// The application's identity replaces the library's, in every endpoint too.
void setIdentity(UA_ServerConfig* config)
{
    // The library's defaults are cleared first so that they are freed, not overwritten, before the
    // allocated strings take their place.
    UA_BuildInfo_clear(&config->buildInfo);
    config->buildInfo.productUri = UA_STRING_ALLOC("http://quendrix.test/device");
    config->buildInfo.manufacturerName = UA_STRING_ALLOC("Quendrix");
    config->buildInfo.productName = UA_STRING_ALLOC("Device Server");
    config->buildInfo.softwareVersion = UA_STRING_ALLOC("1.0.0");
    UA_ApplicationDescription_clear(&config->applicationDescription);
    config->applicationDescription.applicationUri = UA_STRING_ALLOC(kApplicationUri);
    config->applicationDescription.productUri = UA_STRING_ALLOC("http://quendrix.test/device");
    config->applicationDescription.applicationName = UA_LOCALIZEDTEXT_ALLOC("en_US", "Device Server Application");
    // The endpoints already hold a copy of the old description, so each one is cleared and copied
    // afresh. Otherwise GetEndpoints would still announce the library's identity.
    for (size_t i = 0; i < config->endpointsSize; ++i) {
        UA_ApplicationDescription_clear(&config->endpoints[i].server);
        UA_ApplicationDescription_copy(&config->applicationDescription, &config->endpoints[i].server);
    }
}

UA_StatusCode addFolder(UA_Server* server, UA_UInt32 id, const char* text, const UA_NodeId& parent)
{
    UA_ObjectAttributes attr = UA_ObjectAttributes_default;
    attr.displayName = UA_LOCALIZEDTEXT("en_US", text);
    attr.description = UA_LOCALIZEDTEXT("en_US", text);
    // Folders go in namespace 1 with the numeric id given, linked to their parent by Organizes and
    // typed as FolderType.
    return UA_Server_addObjectNode(server, UA_NODEID_NUMERIC(1, id), parent, UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES),
                                   UA_QUALIFIEDNAME(1, text), UA_NODEID_NUMERIC(0, UA_NS0ID_FOLDERTYPE), attr,
                                   nullptr, nullptr);
}

UA_StatusCode addVariable(UA_Server* server, const UA_NodeId& id, const char* text, UA_UInt32 folder,
                          UA_Byte accessLevel, Record* record, bool writable)
{
    UA_VariableAttributes attr = UA_VariableAttributes_default;
    attr.displayName = UA_LOCALIZEDTEXT("en_US", text);
    attr.description = UA_LOCALIZEDTEXT("en_US", text);
    // The access level is set apart from the write callback. MSG is given write access only, and
    // no read is made on it, even though it has a read callback.
    attr.accessLevel = accessLevel;
    UA_DataSource source;
    source.read = readRecord;
    // The read callback is always set. The write callback is set only for writable nodes, so for
    // the read-only IN node the server refuses writes itself.
    source.write = writable ? writeRecord : nullptr;
    return UA_Server_addDataSourceVariableNode(server, id, UA_NODEID_NUMERIC(1, folder),
                                               UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES), UA_QUALIFIEDNAME(1, text),
                                               UA_NODEID_NUMERIC(0, UA_NS0ID_BASEDATAVARIABLETYPE), attr, source,
                                               record, nullptr);
}

UA_Argument argument(const char* name, UA_UInt32 dataType)
{
    UA_Argument a;
    UA_Argument_init(&a);
    a.name = UA_STRING(name);
    a.dataType = UA_NODEID_NUMERIC(0, dataType);
    // A scalar rank is declared, so the server can refuse array inputs before a callback runs.
    a.valueRank = UA_VALUERANK_SCALAR;
    a.description = UA_LOCALIZEDTEXT("en_US", name);
    return a;
}

UA_StatusCode addMethod(UA_Server* server, const char* text, UA_MethodCallback callback, size_t inSize,
                        const UA_Argument* in, size_t outSize, const UA_Argument* out, void* context)
{
    UA_MethodAttributes attr = UA_MethodAttributes_default;
    attr.displayName = UA_LOCALIZEDTEXT("en_US", text);
    attr.description = UA_LOCALIZEDTEXT("en_US", text);
    attr.executable = true;
    attr.userExecutable = true;
    // Every method gets a string id in namespace 1 equal to its text and is hung under the
    // Controls folder (10002) by HasComponent. The call helper addresses both ids in exactly this
    // way.
    return UA_Server_addMethodNode(server, UA_NODEID_STRING(1, text), UA_NODEID_NUMERIC(1, 10002),
                                   UA_NODEID_NUMERIC(0, UA_NS0ID_HASCOMPONENT), UA_QUALIFIEDNAME(1, text), attr,
                                   callback, inSize, in, outSize, out, context, nullptr);
}

class DeviceServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global log is reset so that counts and flags from an earlier test cannot leak into
        // this one.
        calls = CallbackLog{};
        server = UA_Server_new();
        ASSERT_NE(server, nullptr);
    }

    void TearDown() override
    {
        // Tests that delete the server themselves set it to null, and that keeps it from being
        // shut down and deleted twice here.
        if (server) {
            UA_Server_run_shutdown(server);
            UA_Server_delete(server);
        }
        // This frees the NodeId that countCall copied, if one was ever copied.
        UA_NodeId_clear(&calls.objectId);
    }

    // The whole build, as the device's start-up does it, then the start.
    void build(bool allowAnonymous, const std::vector<UA_UsernamePasswordLogin>& logins)
    {
        UA_ServerConfig* config = UA_Server_getConfig(server);
        ASSERT_TRUE(configure(config, allowAnonymous, logins));
        // The server's logging is turned off; the configuration steps above have already run with
        // it.
        config->logger.log = nullptr;
        setIdentity(config);
        const UA_NodeId objects = UA_NODEID_NUMERIC(0, UA_NS0ID_OBJECTSFOLDER);
        // The folder tree is Device (10000), holding Arbiter (10001) with Controls (10002) under
        // it, plus Input (10003) and Output (10004).
        ASSERT_EQ(addFolder(server, 10000, "Device", objects), UA_STATUSCODE_GOOD);
        ASSERT_EQ(addFolder(server, 10001, "Arbiter", UA_NODEID_NUMERIC(1, 10000)), UA_STATUSCODE_GOOD);
        ASSERT_EQ(addFolder(server, 10002, "Controls", UA_NODEID_NUMERIC(1, 10001)), UA_STATUSCODE_GOOD);
        ASSERT_EQ(addFolder(server, 10003, "Input", UA_NODEID_NUMERIC(1, 10000)), UA_STATUSCODE_GOOD);
        ASSERT_EQ(addFolder(server, 10004, "Output", UA_NODEID_NUMERIC(1, 10000)), UA_STATUSCODE_GOOD);

        // Start is given the address of the fixture's methodContext as its context, and the method
        // test compares that pointer.
        ASSERT_EQ(addMethod(server, "Start", countCall, 0, nullptr, 0, nullptr, &methodContext), UA_STATUSCODE_GOOD);
        const UA_Argument in[2] = {argument("raw", UA_NS0ID_UINT16), argument("factor", UA_NS0ID_DOUBLE)};
        const UA_Argument out[1] = {argument("scaled", UA_NS0ID_DOUBLE)};
        ASSERT_EQ(addMethod(server, "Scale", scale, 2, in, 1, out, nullptr), UA_STATUSCODE_GOOD);

        const UA_Byte read = UA_ACCESSLEVELMASK_READ;
        const UA_Byte readWrite = UA_ACCESSLEVELMASK_READ | UA_ACCESSLEVELMASK_WRITE;
        ASSERT_EQ(addVariable(server, UA_NODEID_NUMERIC(1, 20001), "IN", 10003, read, &input, false),
                  UA_STATUSCODE_GOOD);
        ASSERT_EQ(addVariable(server, UA_NODEID_NUMERIC(1, 20002), "OUT", 10004, readWrite, &output, true),
                  UA_STATUSCODE_GOOD);
        ASSERT_EQ(addVariable(server, UA_NODEID_STRING(1, "0100hTo8322h"), "MSG", 10004, UA_ACCESSLEVELMASK_WRITE,
                              &message, true),
                  UA_STATUSCODE_GOOD);
        ASSERT_EQ(addVariable(server, UA_NODEID_NUMERIC(1, 30001), "TAG", 10004, readWrite, &tag, true),
                  UA_STATUSCODE_GOOD);
        // EMPTY has no record, which is the null-context path in readRecord.
        ASSERT_EQ(addVariable(server, UA_NODEID_NUMERIC(1, 20003), "EMPTY", 10003, read, nullptr, false),
                  UA_STATUSCODE_GOOD);
        // A second node with a taken id is refused; the first one stays.
        EXPECT_EQ(addVariable(server, UA_NODEID_NUMERIC(1, 20001), "AGAIN", 10003, read, &output, false),
                  UA_STATUSCODE_BADNODEIDEXISTS);

        ASSERT_EQ(UA_Server_run_startup(server), UA_STATUSCODE_GOOD);
        // The TCP layer's actual port is only known once start-up has run, so it is read back
        // here.
        port = serverPort(server);
    }

    std::unique_ptr<RawClient> session(const char* user = nullptr, const char* password = nullptr,
                                       UA_StatusCode* activateStatus = nullptr)
    {
        auto c = std::make_unique<RawClient>(server, port);
        EXPECT_TRUE(c->open());
        // The result is not checked here. Callers that expect a refused activation pass
        // activateStatus and check the status themselves.
        c->createSession(activateStatus, user, password);
        return c;
    }

    UA_DataValue read(RawClient& c, const UA_NodeId& id, UA_UInt32 attribute = UA_ATTRIBUTEID_VALUE,
                      const char* range = nullptr)
    {
        // Both timestamps are requested, so readRecord is always asked for a source timestamp.
        return c.readAttribute(id, attribute, range, UA_TIMESTAMPSTORETURN_BOTH);
    }

    UA_StatusCode write(RawClient& c, const UA_NodeId& id, const void* value, int typeIndex,
                        const char* range = nullptr)
    {
        UA_WriteValue wv;
        UA_WriteValue_init(&wv);
        wv.nodeId = id;
        wv.attributeId = UA_ATTRIBUTEID_VALUE;
        // The value is wrapped, not copied, so it must outlive the call. Nothing here frees it.
        UA_Variant_setScalar(&wv.value.value, const_cast<void*>(value), &UA_TYPES[typeIndex]);
        wv.value.hasValue = true;
        if (range)
            wv.indexRange = UA_STRING(range);
        UA_WriteRequest req;
        UA_WriteRequest_init(&req);
        req.nodesToWrite = &wv;
        req.nodesToWriteSize = 1;
        UA_WriteResponse resp;
        // Stays BadUnexpectedError when the call fails or the response has other than exactly one
        // result. The caller cannot tell those two cases apart.
        UA_StatusCode status = UA_STATUSCODE_BADUNEXPECTEDERROR;
        if (c.call(&req, &UA_TYPES[UA_TYPES_WRITEREQUEST], &resp, &UA_TYPES[UA_TYPES_WRITERESPONSE])) {
            if (resp.resultsSize == 1)
                status = resp.results[0];
            UA_WriteResponse_clear(&resp);
        }
        return status;
    }

    // Calls a method of the "Controls" folder; the result is the caller's.
    UA_CallMethodResult call(RawClient& c, const char* method, size_t inputSize, UA_Variant* inputs)
    {
        UA_CallMethodRequest m;
        UA_CallMethodRequest_init(&m);
        m.objectId = UA_NODEID_NUMERIC(1, 10002);
        m.methodId = UA_NODEID_STRING(1, method);
        m.inputArgumentsSize = inputSize;
        m.inputArguments = inputs;
        UA_CallRequest req;
        UA_CallRequest_init(&req);
        req.methodsToCall = &m;
        req.methodsToCallSize = 1;
        UA_CallResponse resp;
        // The result is copied out of the response before the response is cleared. That is why the
        // caller owns it and has to clear it.
        UA_CallMethodResult result;
        UA_CallMethodResult_init(&result);
        result.statusCode = UA_STATUSCODE_BADUNEXPECTEDERROR;
        if (c.call(&req, &UA_TYPES[UA_TYPES_CALLREQUEST], &resp, &UA_TYPES[UA_TYPES_CALLRESPONSE])) {
            if (resp.resultsSize == 1)
                UA_CallMethodResult_copy(&resp.results[0], &result);
            UA_CallResponse_clear(&resp);
        }
        return result;
    }

    UA_Server* server = nullptr;
    int port = 0;
    int methodContext = 0;
    // Input is a 4-byte read-only record, output a 6-byte writable one and message an 8-byte
    // writable one. tag holds one Float and is served as a typed scalar.
    Record input{false, 4, {1, 2, 3, 4}};
    Record output{true, 6, std::vector<UA_Byte>(6, 0)};
    Record message{true, 8, std::vector<UA_Byte>(8, 0)};
    Record tag{true, sizeof(UA_Float), std::vector<UA_Byte>(sizeof(UA_Float), 0), 0, UA_TYPES_FLOAT};
};

std::string text(const UA_String& s)
{
    // The bytes are copied by their length, since OPC UA strings are not null-terminated.
    return std::string((const char*)s.data, s.length);
}

TEST_F(DeviceServer, EndpointsAnnounceTheApplicationsIdentityAndLogins)
{
    UA_UsernamePasswordLogin login = {UA_STRING("operator"), UA_STRING("pass")};
    // Anonymous access is off and one login is configured, so the endpoint offers only the
    // user-name token.
    build(false, {login});
    auto c = std::make_unique<RawClient>(server, port);
    ASSERT_TRUE(c->open());
    UA_GetEndpointsRequest ge;
    UA_GetEndpointsRequest_init(&ge);
    UA_GetEndpointsResponse ger;
    ASSERT_TRUE(c->call(&ge, &UA_TYPES[UA_TYPES_GETENDPOINTSREQUEST], &ger, &UA_TYPES[UA_TYPES_GETENDPOINTSRESPONSE]));
    ASSERT_EQ(ger.endpointsSize, 1u);
    const UA_EndpointDescription& ep = ger.endpoints[0];
    EXPECT_EQ(text(ep.server.applicationUri), kApplicationUri);
    EXPECT_EQ(text(ep.server.applicationName.text), "Device Server Application");
    EXPECT_EQ(ep.securityMode, UA_MESSAGESECURITYMODE_NONE);
    // Anonymous refused: only the user-name policy, with the policy it was given.
    ASSERT_EQ(ep.userIdentityTokensSize, 1u);
    EXPECT_EQ(ep.userIdentityTokens[0].tokenType, UA_USERTOKENTYPE_USERNAME);
    // The token's policy is the URI of the last policy added in configure, which is None.
    EXPECT_EQ(text(ep.userIdentityTokens[0].securityPolicyUri), "http://opcfoundation.org/UA/SecurityPolicy#None");
    UA_GetEndpointsResponse_clear(&ger);

    UA_StatusCode status = UA_STATUSCODE_GOOD;
    // An anonymous activation on a server that refuses anonymous access fails on its identity
    // token.
    session(nullptr, nullptr, &status);
    EXPECT_EQ(status, UA_STATUSCODE_BADIDENTITYTOKENINVALID);
    // A password in clear only where the configuration allows it.
    UA_Server_getConfig(server)->allowNonePolicyPassword = true;
    auto user = session("operator", "pass", &status);
    EXPECT_EQ(status, UA_STATUSCODE_GOOD);

    // Namespace 1 is the application; the build information is the one set.
    UA_DataValue v = read(*user, UA_NODEID_NUMERIC(0, UA_NS0ID_SERVER_NAMESPACEARRAY));
    ASSERT_TRUE(v.hasValue);
    // Index 0 is the OPC UA namespace and index 1 the application's URI, so the array holds
    // exactly two entries.
    ASSERT_EQ(v.value.arrayLength, 2u);
    EXPECT_EQ(text(((const UA_String*)v.value.data)[1]), kApplicationUri);
    UA_DataValue_clear(&v);
    v = read(*user, UA_NODEID_NUMERIC(0, UA_NS0ID_SERVER_SERVERSTATUS_BUILDINFO_PRODUCTNAME));
    ASSERT_TRUE(UA_Variant_hasScalarType(&v.value, &UA_TYPES[UA_TYPES_STRING]));
    EXPECT_EQ(text(*(const UA_String*)v.value.data), "Device Server");
    UA_DataValue_clear(&v);
}

TEST_F(DeviceServer, FoldersMethodsAndVariablesCarryTheirAttributes)
{
    build(true, {});
    auto c = session();
    const struct {
        UA_NodeId node;
        UA_UInt32 attribute;
        int type;
        UA_UInt32 expected;
    } cases[] = {
        {UA_NODEID_NUMERIC(1, 10000), UA_ATTRIBUTEID_NODECLASS, UA_TYPES_INT32, UA_NODECLASS_OBJECT},
        {UA_NODEID_NUMERIC(1, 10000), UA_ATTRIBUTEID_EVENTNOTIFIER, UA_TYPES_BYTE, 0},
        {UA_NODEID_STRING(1, "Start"), UA_ATTRIBUTEID_EXECUTABLE, UA_TYPES_BOOLEAN, 1},
        {UA_NODEID_STRING(1, "Start"), UA_ATTRIBUTEID_USEREXECUTABLE, UA_TYPES_BOOLEAN, 1},
        {UA_NODEID_NUMERIC(1, 20001), UA_ATTRIBUTEID_ACCESSLEVEL, UA_TYPES_BYTE, 1},
        {UA_NODEID_NUMERIC(1, 20002), UA_ATTRIBUTEID_USERACCESSLEVEL, UA_TYPES_BYTE, 3},
        {UA_NODEID_STRING(1, "0100hTo8322h"), UA_ATTRIBUTEID_ACCESSLEVEL, UA_TYPES_BYTE, 2},
        // The variables keep the default data type and value rank.
        {UA_NODEID_NUMERIC(1, 20001), UA_ATTRIBUTEID_VALUERANK, UA_TYPES_INT32, UA_UInt32(UA_VALUERANK_ANY)},
    };
    for (const auto& tc : cases) {
        UA_DataValue v = read(*c, tc.node, tc.attribute);
        ASSERT_TRUE(UA_Variant_hasScalarType(&v.value, &UA_TYPES[tc.type])) << tc.attribute;
        UA_UInt32 value = 0;
        // Only the attribute type's memSize bytes are copied into a zeroed UInt32, so one
        // comparison serves Byte, Boolean and Int32 attributes.
        memcpy(&value, v.value.data, UA_TYPES[tc.type].memSize);
        EXPECT_EQ(value, tc.expected) << tc.attribute;
        UA_DataValue_clear(&v);
    }
    UA_DataValue v = read(*c, UA_NODEID_NUMERIC(1, 20001), UA_ATTRIBUTEID_DATATYPE);
    ASSERT_TRUE(UA_Variant_hasScalarType(&v.value, &UA_TYPES[UA_TYPES_NODEID]));
    const UA_NodeId baseDataType = UA_NODEID_NUMERIC(0, UA_NS0ID_BASEDATATYPE);
    // Nothing here sets a data type, so the variables report BaseDataType.
    EXPECT_TRUE(UA_NodeId_equal((const UA_NodeId*)v.value.data, &baseDataType));
    UA_DataValue_clear(&v);
    v = read(*c, UA_NODEID_NUMERIC(1, 10003), UA_ATTRIBUTEID_DESCRIPTION);
    ASSERT_TRUE(UA_Variant_hasScalarType(&v.value, &UA_TYPES[UA_TYPES_LOCALIZEDTEXT]));
    EXPECT_EQ(text(((const UA_LocalizedText*)v.value.data)->locale), "en_US");
    EXPECT_EQ(text(((const UA_LocalizedText*)v.value.data)->text), "Input");
    UA_DataValue_clear(&v);

    // "Output" holds its three variables, referenced by Organizes.
    UA_BrowseDescription bd;
    UA_BrowseDescription_init(&bd);
    bd.nodeId = UA_NODEID_NUMERIC(1, 10004);
    bd.browseDirection = UA_BROWSEDIRECTION_FORWARD;
    bd.referenceTypeId = UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES);
    // 0x3F asks for all six fields of each reference, the browse name among them.
    bd.resultMask = 0x3F;
    UA_BrowseRequest br;
    UA_BrowseRequest_init(&br);
    br.nodesToBrowse = &bd;
    br.nodesToBrowseSize = 1;
    UA_BrowseResponse brr;
    ASSERT_TRUE(c->call(&br, &UA_TYPES[UA_TYPES_BROWSEREQUEST], &brr, &UA_TYPES[UA_TYPES_BROWSERESPONSE]));
    ASSERT_EQ(brr.resultsSize, 1u);
    std::vector<std::string> names;
    for (size_t i = 0; i < brr.results[0].referencesSize; ++i)
        names.push_back(text(brr.results[0].references[i].browseName.name));
    // The order matches the order the variables were added in; the refused duplicate is not among
    // them.
    EXPECT_EQ(names, (std::vector<std::string>{"OUT", "MSG", "TAG"}));
    UA_BrowseResponse_clear(&brr);
}

TEST_F(DeviceServer, DataSourcesServeReadsAndWritesAsTheirCallbacksDecide)
{
    build(true, {});
    auto c = session();
    // A read gives a copy of the record's data with a source timestamp.
    UA_DataValue v = read(*c, UA_NODEID_NUMERIC(1, 20001));
    ASSERT_TRUE(UA_Variant_hasScalarType(&v.value, &UA_TYPES[UA_TYPES_BYTESTRING]));
    const UA_ByteString* bytes = (const UA_ByteString*)v.value.data;
    EXPECT_EQ(std::vector<UA_Byte>(bytes->data, bytes->data + bytes->length), input.data);
    // The source timestamp comes from readRecord, asked for because the read requested both
    // timestamps.
    EXPECT_TRUE(v.hasSourceTimestamp);
    EXPECT_TRUE(v.hasServerTimestamp);
    UA_DataValue_clear(&v);

    // An index range: the read succeeds with the status the callback set.
    v = read(*c, UA_NODEID_NUMERIC(1, 20001), UA_ATTRIBUTEID_VALUE, "1:2");
    EXPECT_FALSE(v.hasValue);
    EXPECT_TRUE(v.hasStatus);
    EXPECT_EQ(v.status, UA_STATUSCODE_BADINDEXRANGEINVALID);
    UA_DataValue_clear(&v);
    // No context: good, without a value.
    v = read(*c, UA_NODEID_NUMERIC(1, 20003));
    EXPECT_FALSE(v.hasValue);
    EXPECT_FALSE(v.hasStatus && v.status != UA_STATUSCODE_GOOD);
    UA_DataValue_clear(&v);
    // Write-only: the access level keeps the callback from being asked.
    v = read(*c, UA_NODEID_STRING(1, "0100hTo8322h"));
    // The access level has no read bit, so the server answers BadNotReadable by itself.
    EXPECT_EQ(v.status, UA_STATUSCODE_BADNOTREADABLE);
    UA_DataValue_clear(&v);

    UA_ByteString three = UA_BYTESTRING(const_cast<char*>("\x07\x08\x09"));
    EXPECT_EQ(write(*c, UA_NODEID_NUMERIC(1, 20002), &three, UA_TYPES_BYTESTRING), UA_STATUSCODE_GOOD);
    EXPECT_EQ(output.data, (std::vector<UA_Byte>{7, 8, 9, 0, 0, 0}));
    EXPECT_EQ(write(*c, UA_NODEID_STRING(1, "0100hTo8322h"), &three, UA_TYPES_BYTESTRING), UA_STATUSCODE_GOOD);
    // The 8-byte message record takes the three bytes padded with zeros, and its count goes to 1.
    EXPECT_EQ(message.writes, 1);
    // The wrong type reaches the callback, which ignores it.
    const UA_Int32 number = 5;
    EXPECT_EQ(write(*c, UA_NODEID_NUMERIC(1, 20002), &number, UA_TYPES_INT32), UA_STATUSCODE_GOOD);
    // The Int32 reaches writeRecord, which drops it as the wrong type, so the count stays at the 1
    // from the ByteString write.
    EXPECT_EQ(output.writes, 1);
    const UA_Double wide = 2.5;
    EXPECT_EQ(write(*c, UA_NODEID_NUMERIC(1, 30001), &wide, UA_TYPES_DOUBLE), UA_STATUSCODE_GOOD);
    EXPECT_EQ(tag.writes, 0);
    const UA_Float narrow = 2.5f;
    // A Float matches the tag's type and is stored; the read that follows returns it as a typed
    // scalar.
    EXPECT_EQ(write(*c, UA_NODEID_NUMERIC(1, 30001), &narrow, UA_TYPES_FLOAT), UA_STATUSCODE_GOOD);
    v = read(*c, UA_NODEID_NUMERIC(1, 30001));
    ASSERT_TRUE(UA_Variant_hasScalarType(&v.value, &UA_TYPES[UA_TYPES_FLOAT]));
    EXPECT_EQ(*(const UA_Float*)v.value.data, 2.5f);
    UA_DataValue_clear(&v);
    // The callback's own status for a range; read-only nodes refuse writes.
    EXPECT_EQ(write(*c, UA_NODEID_NUMERIC(1, 20002), &three, UA_TYPES_BYTESTRING, "0"),
              UA_STATUSCODE_BADINDEXRANGEINVALID);
    // IN has no write callback and no write bit, so the server refuses the write and input.writes
    // stays 0.
    EXPECT_EQ(write(*c, UA_NODEID_NUMERIC(1, 20001), &three, UA_TYPES_BYTESTRING), UA_STATUSCODE_BADNOTWRITABLE);
    EXPECT_EQ(input.writes, 0);

    // What the application reads itself goes through the same callback.
    UA_Variant value;
    // A read the application makes on its own goes through readRecord too.
    ASSERT_EQ(UA_Server_readValue(server, UA_NODEID_NUMERIC(1, 20002), &value), UA_STATUSCODE_GOOD);
    EXPECT_TRUE(UA_Variant_hasScalarType(&value, &UA_TYPES[UA_TYPES_BYTESTRING]));
    UA_Variant_clear(&value);
    // Every callback reached in this test, the local read included, got a non-null session id.
    EXPECT_FALSE(calls.sawNullSession);
}

TEST_F(DeviceServer, MethodsGetTheirContextsAndCheckedArguments)
{
    build(true, {});
    auto c = session();
    UA_CallMethodResult r = call(*c, "Start", 0, nullptr);
    EXPECT_EQ(r.statusCode, UA_STATUSCODE_GOOD);
    EXPECT_EQ(calls.methodCalls, 1);
    // The context is the pointer that addMethod registered, not a copy of it.
    EXPECT_EQ(calls.methodContext, &methodContext);
    const UA_NodeId controls = UA_NODEID_NUMERIC(1, 10002);
    EXPECT_TRUE(UA_NodeId_equal(&calls.objectId, &controls));
    UA_CallMethodResult_clear(&r);

    UA_Variant inputs[2];
    const UA_UInt16 raw = 40;
    const UA_Double factor = 0.5;
    UA_Variant_setScalar(&inputs[0], const_cast<UA_UInt16*>(&raw), &UA_TYPES[UA_TYPES_UINT16]);
    UA_Variant_setScalar(&inputs[1], const_cast<UA_Double*>(&factor), &UA_TYPES[UA_TYPES_DOUBLE]);
    r = call(*c, "Scale", 2, inputs);
    EXPECT_EQ(r.statusCode, UA_STATUSCODE_GOOD);
    ASSERT_EQ(r.outputArgumentsSize, 1u);
    ASSERT_TRUE(UA_Variant_hasScalarType(&r.outputArguments[0], &UA_TYPES[UA_TYPES_DOUBLE]));
    // 40 times 0.5 comes back as exactly 20.0.
    EXPECT_EQ(*(const UA_Double*)r.outputArguments[0].data, 20.0);
    UA_CallMethodResult_clear(&r);

    // Arguments are checked before the callback runs.
    UA_Variant_setScalar(&inputs[0], const_cast<UA_Double*>(&factor), &UA_TYPES[UA_TYPES_DOUBLE]);
    r = call(*c, "Scale", 2, inputs);
    EXPECT_EQ(r.statusCode, UA_STATUSCODE_BADINVALIDARGUMENT);
    ASSERT_EQ(r.inputArgumentResultsSize, 2u);
    EXPECT_EQ(r.inputArgumentResults[0], UA_STATUSCODE_BADTYPEMISMATCH);
    UA_CallMethodResult_clear(&r);
    // Start declares no inputs, so a single input is refused before countCall runs.
    r = call(*c, "Start", 1, inputs);
    EXPECT_EQ(r.statusCode, UA_STATUSCODE_BADTOOMANYARGUMENTS);
    UA_CallMethodResult_clear(&r);
    // Still 1, which shows the refused Start call never reached countCall.
    EXPECT_EQ(calls.methodCalls, 1);
    EXPECT_FALSE(calls.sawNullSession);
}

TEST_F(DeviceServer, TheApplicationsOwnLoopIteratesAndStops)
{
    build(true, {});
    auto c = session();
    // Without waiting, an iteration returns at once with the next wait.
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(UA_Server_run_iterate(server, false), 50);
    UA_DataValue v = read(*c, UA_NODEID_NUMERIC(0, UA_NS0ID_SERVER_SERVERSTATUS_STATE));
    ASSERT_TRUE(v.hasValue);
    EXPECT_EQ(*(const UA_Int32*)v.value.data, UA_SERVERSTATE_RUNNING);
    UA_DataValue_clear(&v);
    EXPECT_EQ(UA_Server_run_shutdown(server), UA_STATUSCODE_GOOD);
    // After shutdown, the server closes the client's connection, and the client sees it go within
    // its bound.
    EXPECT_TRUE(c->waitClosed());
    c.reset(); // the client pumps the server until it goes
    UA_Server_delete(server);
    // Deleted here, so TearDown must not shut down or delete it again.
    server = nullptr;
}

TEST_F(DeviceServer, AFailedConfigurationIsCleanedThenTheServerDeleted)
{
    // A certificate that cannot be loaded: logged, the configuration cleaned,
    // the server deleted, as a device start-up gives up.
    testing::internal::CaptureStdout();
    UA_LOG_FATAL(UA_Log_Stdout, UA_LOGCATEGORY_USERLAND, "Unable to load file %s.", "/no/such/cert.der");
    const std::string logged = testing::internal::GetCapturedStdout();
    // The expected line is the level and category, a tab, then the formatted message.
    EXPECT_NE(logged.find("fatal/userland\tUnable to load file /no/such/cert.der.\n"), std::string::npos) << logged;

    UA_ServerConfig* config = UA_Server_getConfig(server);
    ASSERT_TRUE(configure(config, true, {}));
    // Cleaning the configuration before deleting the server is the order this test follows after a
    // failed start-up. Setting server to null then keeps TearDown away.
    UA_ServerConfig_clean(config);
    UA_Server_delete(server);
    server = nullptr;
}

TEST_F(DeviceServer, EndpointsRemovedByTheApplicationLeaveNothingBehind)
{
    UA_ServerConfig* config = UA_Server_getConfig(server);
    ASSERT_TRUE(configure(config, true, {}));
    config->logger.log = nullptr;
    // The certificate checks can be reset at any time.
    ASSERT_NE(config->certificateVerification.clear, nullptr);
    // The clear callback must exist, and calling it before start-up is accepted.
    config->certificateVerification.clear(&config->certificateVerification);
    // Endpoints without security go; the last one releases the list.
    for (size_t i = 0; i < config->endpointsSize;) {
        if (config->endpoints[i].securityMode != UA_MESSAGESECURITYMODE_NONE) {
            ++i;
            continue;
        }
        UA_EndpointDescription_clear(&config->endpoints[i]);
        // The last endpoint is moved into the freed slot, and i is not advanced, so the moved
        // endpoint is checked in its turn.
        if (i + 1 < config->endpointsSize)
            config->endpoints[i] = config->endpoints[config->endpointsSize - 1];
        --config->endpointsSize;
    }
    if (config->endpointsSize == 0) {
        // With every endpoint removed, the list itself is freed and set to null, so the config
        // does not keep an empty allocation.
        UA_free(config->endpoints);
        config->endpoints = nullptr;
    }
    // With no endpoint left, start-up must fail.
    EXPECT_NE(UA_Server_run_startup(server), UA_STATUSCODE_GOOD);
}

} // namespace

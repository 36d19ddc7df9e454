// A small OPC UA server over the library, for the real-client tests and the
// bench: prints "PORT <n>" once listening on a free port, then serves until
// SIGTERM/SIGINT or until its parent goes away.
//
// Address space (namespace 1), under Objects/"Test" (ns=1;i=10000):
//   "Counter"  ns=1;i=20001  Int32 data source, read and write
//   "Bytes"    ns=1;i=20002  ByteString data source, read and write
//   "Ticks"    ns=1;i=20003  UInt32 data source, +1 each 100 ms of iterate calls
//   "Increment" ns=1;s=Increment  method without arguments: Counter += 1
//   "Add"       ns=1;s=Add        method (Int32 a, Int32 b) -> Int32 sum
// With --variables N: N more Int32 value variables ns=1;i=100000+k, "V<k>".
// With --user NAME:PASSWORD: user-name logins (sent in clear over policy None).
// With --no-anonymous: anonymous logins refused.
// With --log: the library's log on standard output too.
// With --cert FILE --key FILE --trust DIR [--issuers DIR] [--crl DIR]: the
// encrypting policies too, client certificates checked against the folders;
// passwords are then accepted only encrypted.
#include <open62541/server.h>

#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Written only by onSignal and polled by the main loop between iterations; sig_atomic_t keeps the
// store atomic with respect to the handler.
volatile sig_atomic_t stopRequested = 0;

// Backing values for the data-source variables and the two methods. Counter starts at 0 and Bytes
// at {1, 2, 3, 4}.
struct TestState {
    UA_Int32 counter = 0;
    std::vector<UA_Byte> bytes{1, 2, 3, 4};
    UA_UInt32 ticks = 0;
    UA_DateTime lastTick = 0;
};

// One process-wide instance shared by every session and connection, so a value written by one
// client is what the next client reads, until the process exits.
TestState state;

// Only raises the flag; the loop ends after the current iterate call returns, and shutdown then
// runs outside the handler.
void onSignal(int)
{
    stopRequested = 1;
}

// Refuses any index range, since Counter is a scalar. The counter is copied into the variant, so
// the response does not point into state. A source timestamp is added only when the caller asks
// for one.
UA_StatusCode readCounter(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void*, UA_Boolean sourceTs,
                          const UA_NumericRange* range, UA_DataValue* value)
{
    if (range)
        return UA_STATUSCODE_BADINDEXRANGEINVALID;
    value->hasValue = true;
    if (sourceTs) {
        value->hasSourceTimestamp = true;
        value->sourceTimestamp = UA_DateTime_now();
    }
    return UA_Variant_setScalarCopy(&value->value, &state.counter, &UA_TYPES[UA_TYPES_INT32]);
}

// Only a scalar Int32 is taken: a Double 7.0 or an Int32 array gets BadTypeMismatch and leaves the
// counter unchanged, as does any index range.
UA_StatusCode writeCounter(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void*, const UA_NumericRange* range,
                           const UA_DataValue* value)
{
    if (range)
        return UA_STATUSCODE_BADINDEXRANGEINVALID;
    if (!value->hasValue || !UA_Variant_hasScalarType(&value->value, &UA_TYPES[UA_TYPES_INT32]))
        return UA_STATUSCODE_BADTYPEMISMATCH;
    state.counter = *(const UA_Int32*)value->value.data;
    return UA_STATUSCODE_GOOD;
}

// Wraps the vector's storage in a ByteString view without allocating, then deep-copies it into the
// variant. The response therefore does not share memory with state.bytes, which a later write may
// reallocate.
UA_StatusCode readBytes(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void*, UA_Boolean,
                        const UA_NumericRange* range, UA_DataValue* value)
{
    if (range)
        return UA_STATUSCODE_BADINDEXRANGEINVALID;
    UA_ByteString bs;
    bs.length = state.bytes.size();
    bs.data = state.bytes.data();
    value->hasValue = true;
    return UA_Variant_setScalarCopy(&value->value, &bs, &UA_TYPES[UA_TYPES_BYTESTRING]);
}

// Replaces the whole content with a copy of the written bytes, so the vector owns them once the
// request is freed; any type other than a scalar ByteString is refused.
UA_StatusCode writeBytes(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void*, const UA_NumericRange*,
                         const UA_DataValue* value)
{
    if (!value->hasValue || !UA_Variant_hasScalarType(&value->value, &UA_TYPES[UA_TYPES_BYTESTRING]))
        return UA_STATUSCODE_BADTYPEMISMATCH;
    const UA_ByteString* bs = (const UA_ByteString*)value->value.data;
    state.bytes.assign(bs->data, bs->data + bs->length);
    return UA_STATUSCODE_GOOD;
}

// Ticks advance only when Ticks is read, by at most one per read. A read at least 100 ms
// (monotonic) after the last advance adds one: with the last advance at t, reads at t+50 ms and
// t+250 ms give the same value and then one more, not two more.
UA_StatusCode readTicks(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void*, UA_Boolean,
                        const UA_NumericRange*, UA_DataValue* value)
{
    const UA_DateTime now = UA_DateTime_nowMonotonic();
    if (now - state.lastTick >= 100 * UA_DATETIME_MSEC) {
        state.lastTick = now;
        ++state.ticks;
    }
    value->hasValue = true;
    return UA_Variant_setScalarCopy(&value->value, &state.ticks, &UA_TYPES[UA_TYPES_UINT32]);
}

// Ignores its (empty) inputs and outputs and bumps the shared counter, so a later Counter read
// shows the call.
UA_StatusCode increment(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void*, const UA_NodeId*, void*, size_t,
                        const UA_Variant*, size_t, UA_Variant*)
{
    ++state.counter;
    return UA_STATUSCODE_GOOD;
}

// Dereferences input[0] and input[1] as Int32 without checking their count or type here; the node
// is declared with two scalar Int32 inputs in buildAddressSpace. For a=2, b=3, output[0] is a
// copied Int32 5.
UA_StatusCode add(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void*, const UA_NodeId*, void*, size_t,
                  const UA_Variant* input, size_t, UA_Variant* output)
{
    const UA_Int32 sum = *(const UA_Int32*)input[0].data + *(const UA_Int32*)input[1].data;
    return UA_Variant_setScalarCopy(&output[0], &sum, &UA_TYPES[UA_TYPES_INT32]);
}

// Gives the user the same access mask as the node, so a logged-in user is allowed what the node
// allows. The data type id is taken in namespace 0, so callers pass ns0 ids such as
// UA_NS0ID_INT32.
UA_VariableAttributes variableAttributes(const char* name, UA_Byte accessLevel, UA_UInt32 dataType)
{
    UA_VariableAttributes attr = UA_VariableAttributes_default;
    attr.displayName = UA_LOCALIZEDTEXT("en_US", name);
    attr.description = attr.displayName;
    attr.accessLevel = accessLevel;
    attr.userAccessLevel = accessLevel;
    attr.dataType = UA_NODEID_NUMERIC(0, dataType);
    attr.valueRank = UA_VALUERANK_SCALAR;
    return attr;
}

// Adds ns=1;i=<id> under the Test folder (ns=1;i=10000) through Organizes, with a browse name in
// namespace 1 equal to the display name. The returned status is not checked.
void addDataSource(UA_Server* server, UA_UInt32 id, const char* name, UA_Byte access, UA_UInt32 dataType,
                   UA_DataSource source)
{
    UA_Server_addDataSourceVariableNode(server, UA_NODEID_NUMERIC(1, id), UA_NODEID_NUMERIC(1, 10000),
                                        UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES),
                                        UA_QUALIFIEDNAME(1, name),
                                        UA_NODEID_NUMERIC(0, UA_NS0ID_BASEDATAVARIABLETYPE),
                                        variableAttributes(name, access, dataType), source, nullptr, nullptr);
}

// UA_STRING does not copy, so the name must outlive the argument; only string literals are passed
// here.
UA_Argument int32Argument(const char* name)
{
    UA_Argument a;
    UA_Argument_init(&a);
    a.name = UA_STRING(name);
    a.dataType = UA_NODEID_NUMERIC(0, UA_NS0ID_INT32);
    a.valueRank = UA_VALUERANK_SCALAR;
    return a;
}

// Method ids are string ids ns=1;s=<name>, linked to the folder with HasComponent, not Organizes
// as the variables are.
void addMethod(UA_Server* server, const char* name, UA_MethodCallback cb, size_t inSize, const UA_Argument* in,
               size_t outSize, const UA_Argument* out)
{
    UA_MethodAttributes attr = UA_MethodAttributes_default;
    attr.displayName = UA_LOCALIZEDTEXT("en_US", name);
    attr.executable = true;
    attr.userExecutable = true;
    UA_Server_addMethodNode(server, UA_NODEID_STRING(1, name), UA_NODEID_NUMERIC(1, 10000),
                            UA_NODEID_NUMERIC(0, UA_NS0ID_HASCOMPONENT), UA_QUALIFIEDNAME(1, name),
                            attr, cb, inSize, in, outSize, out, nullptr, nullptr);
}

// The folder has to come first, because every later node names ns=1;i=10000 as its parent. With
// --variables 3 this adds V0, V1 and V2 at ns=1;i=100000 to 100002, holding 0, 1 and 2. A count of
// zero or less adds none.
void buildAddressSpace(UA_Server* server, int extraVariables)
{
    UA_ObjectAttributes folder = UA_ObjectAttributes_default;
    folder.displayName = UA_LOCALIZEDTEXT("en_US", "Test");
    UA_Server_addObjectNode(server, UA_NODEID_NUMERIC(1, 10000), UA_NODEID_NUMERIC(0, UA_NS0ID_OBJECTSFOLDER),
                            UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES), UA_QUALIFIEDNAME(1, "Test"),
                            UA_NODEID_NUMERIC(0, UA_NS0ID_FOLDERTYPE), folder, nullptr, nullptr);
    const UA_Byte rw = UA_ACCESSLEVELMASK_READ | UA_ACCESSLEVELMASK_WRITE;
    addDataSource(server, 20001, "Counter", rw, UA_NS0ID_INT32, {readCounter, writeCounter});
    addDataSource(server, 20002, "Bytes", rw, UA_NS0ID_BYTESTRING, {readBytes, writeBytes});
    // Read-only, with no write callback.
    addDataSource(server, 20003, "Ticks", UA_ACCESSLEVELMASK_READ, UA_NS0ID_UINT32, {readTicks, nullptr});
    addMethod(server, "Increment", increment, 0, nullptr, 0, nullptr);
    const UA_Argument in[2] = {int32Argument("a"), int32Argument("b")};
    const UA_Argument out[1] = {int32Argument("sum")};
    addMethod(server, "Add", add, 2, in, 1, out);
    for (int k = 0; k < extraVariables; ++k) {
        const std::string name = "V" + std::to_string(k);
        UA_VariableAttributes attr = variableAttributes(name.c_str(), UA_ACCESSLEVELMASK_READ, UA_NS0ID_INT32);
        const UA_Int32 value = k;
        UA_Variant_setScalar(&attr.value, const_cast<UA_Int32*>(&value), &UA_TYPES[UA_TYPES_INT32]);
        UA_Server_addVariableNode(server, UA_NODEID_NUMERIC(1, 100000 + UA_UInt32(k)), UA_NODEID_NUMERIC(1, 10000),
                                  UA_NODEID_NUMERIC(0, UA_NS0ID_ORGANIZES),
                                  UA_QUALIFIEDNAME(1, name.c_str()),
                                  UA_NODEID_NUMERIC(0, UA_NS0ID_BASEDATAVARIABLETYPE), attr, nullptr, nullptr);
    }
}

// Reads the whole file in 4096-byte blocks, then copies it into a library-allocated ByteString
// that the caller must clear. If the file cannot be opened, the result is a null ByteString.
UA_ByteString loadFile(const std::string& path)
{
    UA_ByteString out = UA_BYTESTRING_NULL;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    std::vector<UA_Byte> data;
    UA_Byte buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    fclose(f);
    UA_ByteString view{data.size(), data.data()};
    UA_ByteString_copy(&view, &out);
    return out;
}

// Paths from the command line. An empty issuers or crl means that option was not given, and it is
// passed on as null.
struct SecurityArgs {
    std::string cert, key, trust, issuers, crl;
};

// The encrypting policies and the certificate folders; false on failure.
bool addSecurity(UA_ServerConfig* config, const SecurityArgs& args)
{
    UA_ByteString cert = loadFile(args.cert);
    UA_ByteString key = loadFile(args.key);
    // The && chain stops at the first policy that fails. None is registered with the certificate
    // too, so unencrypted connections stay possible.
    bool ok = UA_ServerConfig_addSecurityPolicyNone(config, &cert) == UA_STATUSCODE_GOOD &&
              UA_ServerConfig_addSecurityPolicyBasic128Rsa15(config, &cert, &key) == UA_STATUSCODE_GOOD &&
              UA_ServerConfig_addSecurityPolicyBasic256(config, &cert, &key) == UA_STATUSCODE_GOOD &&
              UA_ServerConfig_addSecurityPolicyBasic256Sha256(config, &cert, &key) == UA_STATUSCODE_GOOD;
    // Both buffers are freed whether or not the policies were added.
    UA_ByteString_clear(&cert);
    UA_ByteString_clear(&key);
    // Certificate folders are configured only if all four policies were added.
    return ok && UA_CertificateVerification_CertFolders(&config->certificateVerification, args.trust.c_str(),
                                                        args.issuers.empty() ? nullptr : args.issuers.c_str(),
                                                        args.crl.empty() ? nullptr : args.crl.c_str()) ==
                     UA_STATUSCODE_GOOD;
}

int portOf(const UA_String& url)
{
    const std::string s((const char*)url.data, url.length);
    return std::atoi(s.substr(s.rfind(':') + 1).c_str());
}

} // namespace

// The order matters: options are parsed, logins split, signals armed, then configuration, address
// space, start-up, the PORT line and the serve loop.
int main(int argc, char** argv)
{
    int extraVariables = 0;
    bool anonymous = true;
    bool log = false;
    std::vector<UA_UsernamePasswordLogin> logins;
    std::vector<std::string> userArgs;
    SecurityArgs security;
    // A value option consumes the next argument only if there is one. Unknown arguments are
    // skipped silently. A repeated option overwrites the earlier value, except --user, which
    // accumulates.
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!strcmp(argv[i], "--cert") && hasValue)
            security.cert = argv[++i];
        else if (!strcmp(argv[i], "--key") && hasValue)
            security.key = argv[++i];
        else if (!strcmp(argv[i], "--trust") && hasValue)
            security.trust = argv[++i];
        else if (!strcmp(argv[i], "--issuers") && hasValue)
            security.issuers = argv[++i];
        else if (!strcmp(argv[i], "--crl") && hasValue)
            security.crl = argv[++i];
        else if (!strcmp(argv[i], "--variables") && hasValue)
            extraVariables = std::atoi(argv[++i]);
        else if (!strcmp(argv[i], "--user") && i + 1 < argc)
            userArgs.push_back(argv[++i]);
        else if (!strcmp(argv[i], "--no-anonymous"))
            anonymous = false;
        else if (!strcmp(argv[i], "--log"))
            log = true;
    }
    // Splits in place at the first colon: the NUL ends the name for UA_STRING's length, and the
    // password starts after it, so "bob:a:b" gives user "bob" and password "a:b". Entries without
    // a colon are dropped. The logins point into userArgs' strings, which must stay unchanged from
    // here on.
    for (std::string& u : userArgs) {
        const size_t colon = u.find(':');
        if (colon == std::string::npos)
            continue;
        u[colon] = '\0';
        logins.push_back({UA_STRING(&u[0]), UA_STRING(&u[colon + 1])});
    }

    // Linux sends SIGTERM when the parent dies, and onSignal turns that into the normal shutdown
    // path.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);

    UA_Server* server = UA_Server_new();
    UA_ServerConfig* config = UA_Server_getConfig(server);
    if (!log)
        config->logger.log = nullptr; // quiet: the tests read stdout for the port
    // Port 0 lets the system pick a free port; the discovery URL shows which one it picked.
    UA_ServerConfig_addNetworkLayerTCP(config, 0, 0, 0);
    // Without a certificate only None exists, and passwords over it are allowed only when at least
    // one --user login was given.
    if (security.cert.empty()) {
        UA_ServerConfig_addSecurityPolicyNone(config, nullptr);
        config->allowNonePolicyPassword = !logins.empty();
    } else if (!addSecurity(config, security)) {
        fprintf(stderr, "cannot set up the security policies\n");
        UA_Server_delete(server);
        return 1;
    }
    UA_AccessControl_default(config, anonymous, nullptr, logins.size(), logins.data());
    UA_ServerConfig_addAllEndpoints(config);
    buildAddressSpace(server, extraVariables);

    if (UA_Server_run_startup(server) != UA_STATUSCODE_GOOD) {
        fprintf(stderr, "start-up failed\n");
        UA_Server_delete(server);
        return 1;
    }
    // The flush is needed because stdout to a pipe is block-buffered, and the parent waits for
    // this line before connecting.
    printf("PORT %d\n", portOf(config->networkLayers[0].discoveryUrl));
    fflush(stdout);
    // The flag is checked after each iteration, so a signal ends the loop once the iteration in
    // progress returns.
    while (!stopRequested)
        UA_Server_run_iterate(server, true);
    UA_Server_run_shutdown(server);
    UA_Server_delete(server);
    return 0;
}

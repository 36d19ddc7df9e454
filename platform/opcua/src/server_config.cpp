// Building and releasing a server configuration: identity, limits, network
// layers, security policies, endpoints and the access control.
#include "crypto.h"
#include "server_internal.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

using namespace qopcua;

namespace {

// Appends one zeroed element to a malloc-style array and returns it. For example, with size 2 it
// reallocates room for 3, zeroes index 2, sets size to 3 and returns &array[2]. If realloc fails,
// the array and size are left as they were and nullptr comes back. Any pointer taken into the
// array before a call may be invalid after it.
template <typename T>
T* growArray(T*& array, size_t& size)
{
    T* grown = (T*)realloc(array, (size + 1) * sizeof(T));
    if (!grown)
        return nullptr;
    array = grown;
    memset(&array[size], 0, sizeof(T));
    return &array[size++];
}

// Installed as the access control's clear callback by UA_AccessControl_default, and also called
// there to release an earlier setup before a new one is built.
void clearAccessControl(UA_AccessControl* ac)
{
    UA_Array_delete(ac->userTokenPolicies, ac->userTokenPoliciesSize, &UA_TYPES[UA_TYPES_USERTOKENPOLICY]);
    for (size_t i = 0; i < ac->usernamePasswordLoginSize; ++i) {
        UA_String_clear(&ac->usernamePasswordLogin[i].username);
        // Wipe the password before the memory goes back to the heap.
        UA_String& pw = ac->usernamePasswordLogin[i].password;
        if (pw.length)
            memset(pw.data, 0, pw.length);
        UA_String_clear(&pw);
    }
    free(ac->usernamePasswordLogin);
    // Zeroing also nulls the clear pointer, so a later UA_ServerConfig_clean will not free these
    // arrays a second time.
    memset(ac, 0, sizeof(*ac));
}

// Grows the policy array first, so a failed string copy still leaves a counted element that
// clearAccessControl frees. An empty securityPolicyUri copies as an empty string.
UA_StatusCode addUserTokenPolicy(UA_AccessControl& ac, const char* policyId, UA_UserTokenType type,
                                 const UA_String& securityPolicyUri)
{
    UA_UserTokenPolicy* p = growArray(ac.userTokenPolicies, ac.userTokenPoliciesSize);
    if (!p)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    p->policyId = UA_String_fromChars(policyId);
    p->tokenType = type;
    return UA_String_copy(&securityPolicyUri, &p->securityPolicyUri);
}

// The certificate in DER, whatever form it was given in; an empty or
// unreadable one is kept as it is (policy None needs none).
UA_StatusCode copyCertificate(const UA_ByteString* certificate, UA_ByteString& out)
{
    // Holds the DER bytes that parseCertificate writes. The view built from it is copied before it
    // goes out of scope.
    Bytes der;
    if (certificate && certificate->length && parseCertificate(certificate->data, certificate->length, &der)) {
        UA_ByteString view{der.size(), der.data()};
        return UA_ByteString_copy(&view, &out);
    }
    // Input that does not parse, or has zero length, is copied byte for byte. A null certificate
    // leaves out zeroed (growArray cleared it) and still returns GOOD.
    if (certificate)
        return UA_ByteString_copy(certificate, &out);
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode addEncryptingPolicy(UA_ServerConfig* config, const char* uri, const UA_ByteString* certificate,
                                  const UA_ByteString* privateKey)
{
    // Certificate, key and their match are all checked before the policy array grows, so bad input
    // adds no policy. The unique_ptr frees the context on each early return.
    if (!config || !certificate || !privateKey)
        return UA_STATUSCODE_BADINVALIDARGUMENT;
    auto context = std::make_unique<PolicyContext>();
    X509Ptr cert = parseCertificate(certificate->data, certificate->length, &context->certificate);
    context->privateKey = parsePrivateKey(privateKey->data, privateKey->length);
    if (!cert || !context->privateKey || !keyMatchesCertificate(context->privateKey.get(), cert.get()))
        return UA_STATUSCODE_BADINVALIDARGUMENT;
    context->algorithms = findPolicyAlgorithms(uri);
    UA_SecurityPolicy* policy = growArray(config->securityPolicies, config->securityPoliciesSize);
    if (!policy)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    policy->policyUri = UA_String_fromChars(uri);
    // The view points into the context's own vector. release() only hands over ownership and does
    // not move the object, so the view stays valid for the copy below. UA_ServerConfig_clean
    // deletes the context.
    UA_ByteString der{context->certificate.size(), context->certificate.data()};
    policy->policyContext = context.release();
    return UA_ByteString_copy(&der, &policy->localCertificate);
}

// Builds one endpoint from the configuration as it is at this moment. The application description
// and user token policies are copied now, so later changes to them do not reach endpoints that
// already exist.
UA_StatusCode addEndpoint(UA_ServerConfig& config, const UA_SecurityPolicy& policy, UA_MessageSecurityMode mode)
{
    UA_EndpointDescription* ep = growArray(config.endpoints, config.endpointsSize);
    if (!ep)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    // Status codes are OR-ed together. Any failure, of whatever kind, is reported as
    // BADOUTOFMEMORY at the end.
    UA_StatusCode rv = UA_ApplicationDescription_copy(&config.applicationDescription, &ep->server);
    rv |= UA_String_copy(&policy.policyUri, &ep->securityPolicyUri);
    rv |= UA_ByteString_copy(&policy.localCertificate, &ep->serverCertificate);
    ep->securityMode = mode;
    // Clients pick the highest level: encryption first, then the stronger hash.
    const PolicyContext* context = (const PolicyContext*)policy.policyContext;
    // None gives 1, Sign gives 2 and SignAndEncrypt gives 10. A policy whose symmetric digest is
    // SHA-256 adds 5, so its Sign endpoint scores 7 and its SignAndEncrypt endpoint 15. An
    // encrypting endpoint with the weaker digest therefore still ranks above any Sign endpoint.
    ep->securityLevel = mode == UA_MESSAGESECURITYMODE_NONE ? 1 : UA_Byte(mode == UA_MESSAGESECURITYMODE_SIGN ? 2 : 10);
    if (context && context->algorithms->symmetricDigest == EVP_sha256)
        ep->securityLevel = UA_Byte(ep->securityLevel + 5);
    ep->transportProfileUri = UA_String_fromChars(kTransportProfileBinary);
    rv |= UA_Array_copy(config.accessControl.userTokenPolicies, config.accessControl.userTokenPoliciesSize,
                        (void**)&ep->userIdentityTokens, &UA_TYPES[UA_TYPES_USERTOKENPOLICY]);
    ep->userIdentityTokensSize = config.accessControl.userTokenPoliciesSize;
    return rv == UA_STATUSCODE_GOOD ? rv : UA_STATUSCODE_BADOUTOFMEMORY;
}

} // namespace

extern "C" {

const UA_ObjectAttributes UA_ObjectAttributes_default = {};
// These brace lists are positional, so their order must follow the field order of each attributes
// struct. Fields left out are zero.
const UA_VariableAttributes UA_VariableAttributes_default = {
    0, {}, {}, 0, 0, {}, {0, UA_NODEIDTYPE_NUMERIC, {UA_NS0ID_BASEDATATYPE}}, UA_VALUERANK_ANY, 0, nullptr,
    UA_ACCESSLEVELMASK_READ, UA_ACCESSLEVELMASK_READ, 0.0, false};
const UA_MethodAttributes UA_MethodAttributes_default = {0, {}, {}, 0, 0, true, true};
const UA_ObjectTypeAttributes UA_ObjectTypeAttributes_default = {};
const UA_VariableTypeAttributes UA_VariableTypeAttributes_default = {
    0, {}, {}, 0, 0, {}, {0, UA_NODEIDTYPE_NUMERIC, {UA_NS0ID_BASEDATATYPE}}, UA_VALUERANK_ANY, 0, nullptr,
    false};
const UA_ReferenceTypeAttributes UA_ReferenceTypeAttributes_default = {};
const UA_DataTypeAttributes UA_DataTypeAttributes_default = {};

// Fills in identity and limits. Strings are cleared before being reassigned, so calling this again
// on a filled config does not leak them. UA_Server_new calls it, and UA_ServerConfig_setMinimal
// calls it again.
UA_StatusCode UA_ServerConfig_setBasics(UA_ServerConfig* config)
{
    if (!config)
        return UA_STATUSCODE_BADINVALIDARGUMENT;
    config->logger = *UA_Log_Stdout;
    // Installs verification that accepts every certificate. Callers replace it if peer
    // certificates must be checked.
    UA_CertificateVerification_AcceptAll(&config->certificateVerification);

    UA_BuildInfo_clear(&config->buildInfo);
    config->buildInfo.productUri = UA_String_fromChars("http://quendrix.example/opcua");
    config->buildInfo.manufacturerName = UA_String_fromChars("Quendrix");
    config->buildInfo.productName = UA_String_fromChars("Quendrix OPC UA Server");
    config->buildInfo.softwareVersion = UA_String_fromChars("1.0.0");
    config->buildInfo.buildNumber = UA_String_fromChars("1");
    config->buildInfo.buildDate = UA_DateTime_now();

    UA_ApplicationDescription_clear(&config->applicationDescription);
    config->applicationDescription.applicationUri = UA_String_fromChars("urn:quendrix:opcua:server");
    config->applicationDescription.productUri = UA_String_fromChars("http://quendrix.example/opcua");
    config->applicationDescription.applicationName = UA_LOCALIZEDTEXT_ALLOC("en", "Quendrix OPC UA Server");
    config->applicationDescription.applicationType = UA_APPLICATIONTYPE_SERVER;

    // Times here are in milliseconds, as the factors show. For example, 10 * 60 * 1000 is a
    // 10-minute token lifetime and 30 * 1000 gives a sessionless channel 30 s.
    config->maxSecureChannels = 40;
    config->maxSecurityTokenLifetime = 10 * 60 * 1000;
    config->sessionlessChannelTimeout = 30 * 1000;
    // Each stage of a client's handshake takes a round trip, well under a
    // second on a loaded machine or a slow link. The bound after the last
    // progress is what each connection ahead in the queue may make a
    // newcomer wait (five times over for one that spaces out its stages), so
    // it is kept as short as an honest handshake allows.
    config->handshakeStallTimeout = 2 * 1000;
    // Overall bound on a handshake. It is kept equal to the stall bound, so a connection gets no
    // extra time beyond that.
    config->handshakeTimeout = 2 * 1000;
    config->maxSessions = 100;
    // 3,600,000 ms, so a client may ask for a session time-out of at most one hour.
    config->maxSessionTimeout = 60.0 * 60.0 * 1000.0;
    config->maxNodesPerRead = 10000;
    config->maxNodesPerWrite = 10000;
    config->maxNodesPerMethodCall = 1000;
    config->maxNodesPerBrowse = 1000;
    config->maxNodesPerTranslateBrowsePathsToNodeIds = 1000;
    config->maxNodesPerMonitoredItems = 1000;
    config->maxReferencesPerNode = 1000;
    config->maxBrowseContinuationPoints = 16;
    config->maxSubscriptions = 500;
    config->maxSubscriptionsPerSession = 50;
    // Each pair is a minimum and maximum. Publishing intervals run from 10 ms to one hour, and
    // sampling intervals from 10 ms to 24 hours.
    config->publishingIntervalLimits = {10.0, 3600.0 * 1000.0};
    config->lifeTimeCountLimits = {3, 15000};
    config->keepAliveCountLimits = {1, 100};
    config->maxNotificationsPerPublish = 1000;
    config->maxRetransmissionQueueSize = 32;
    config->maxMonitoredItems = 10000;
    config->maxMonitoredItemsPerSubscription = 1000;
    config->samplingIntervalLimits = {10.0, 24.0 * 3600.0 * 1000.0};
    config->queueSizeLimits = {1, 100};
    config->maxPublishReqPerSession = 10;
    // 4 << 20 is 4,194,304 bytes per message. 1 << 20 is 1,048,576, the longest string that
    // decodeLimits lets a decoder accept.
    config->maxMessageSize = 4u << 20;
    config->maxChunkCount = 256;
    config->maxStringLength = 1u << 20;
    config->maxArrayLength = 100000;
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode UA_ServerConfig_addNetworkLayerTCP(UA_ServerConfig* config, UA_UInt16 portNumber,
                                                 UA_UInt32 sendBufferSize, UA_UInt32 recvBufferSize)
{
    if (!config)
        return UA_STATUSCODE_BADINVALIDARGUMENT;
    UA_ServerNetworkLayer* layer = growArray(config->networkLayers, config->networkLayersSize);
    if (!layer)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    layer->port = portNumber;
    // 0 selects 65535. Any other value is raised to at least 8192, so 4096 becomes 8192 while
    // 100000 stays as it is.
    layer->sendBufferSize = sendBufferSize ? std::max<UA_UInt32>(sendBufferSize, 8192) : 65535;
    layer->recvBufferSize = recvBufferSize ? std::max<UA_UInt32>(recvBufferSize, 8192) : 65535;
    // -1 marks a layer that is not listening. UA_Server_run_startup opens the socket and fills
    // discoveryUrl, and shutdown sets the socket back to -1.
    layer->socket = -1;
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode UA_ServerConfig_addSecurityPolicyBasic128Rsa15(UA_ServerConfig* config, const UA_ByteString* certificate,
                                                             const UA_ByteString* privateKey)
{
    // Each named policy differs only in the URI passed on. The URI is also what
    // findPolicyAlgorithms uses to choose the algorithm set.
    return addEncryptingPolicy(config, "http://opcfoundation.org/UA/SecurityPolicy#Basic128Rsa15", certificate,
                               privateKey);
}

UA_StatusCode UA_ServerConfig_addSecurityPolicyBasic256(UA_ServerConfig* config, const UA_ByteString* certificate,
                                                        const UA_ByteString* privateKey)
{
    return addEncryptingPolicy(config, "http://opcfoundation.org/UA/SecurityPolicy#Basic256", certificate,
                               privateKey);
}

UA_StatusCode UA_ServerConfig_addSecurityPolicyBasic256Sha256(UA_ServerConfig* config,
                                                              const UA_ByteString* certificate,
                                                              const UA_ByteString* privateKey)
{
    return addEncryptingPolicy(config, "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256", certificate,
                               privateKey);
}

UA_StatusCode UA_ServerConfig_addSecurityPolicyNone(UA_ServerConfig* config, const UA_ByteString* certificate)
{
    if (!config)
        return UA_STATUSCODE_BADINVALIDARGUMENT;
    UA_SecurityPolicy* policy = growArray(config->securityPolicies, config->securityPoliciesSize);
    if (!policy)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    // policyContext stays null from growArray. UA_ServerConfig_addAllEndpoints relies on that null
    // to give this policy a single endpoint with mode None.
    policy->policyUri = UA_String_fromChars(kSecurityPolicyNoneUri);
    return copyCertificate(certificate, policy->localCertificate);
}

UA_StatusCode UA_AccessControl_default(UA_ServerConfig* config, UA_Boolean allowAnonymous,
                                       const UA_ByteString* userTokenPolicyUri, size_t usernamePasswordLoginSize,
                                       const UA_UsernamePasswordLogin* usernamePasswordLogin)
{
    if (!config)
        return UA_STATUSCODE_BADINVALIDARGUMENT;
    UA_AccessControl& ac = config->accessControl;
    // Frees whatever an earlier call set up, then reinstalls the clear callback before anything is
    // allocated. Every path out of this function, failure included, can therefore be released by
    // UA_ServerConfig_clean.
    if (ac.clear)
        ac.clear(&ac);
    ac.clear = clearAccessControl;
    ac.allowAnonymous = allowAnonymous;
    UA_StatusCode rv = UA_STATUSCODE_GOOD;
    if (usernamePasswordLoginSize > 0) {
        // calloc zeroes every entry, so pairs left uncopied after a failure are empty strings that
        // clearAccessControl can still free.
        ac.usernamePasswordLogin =
            (UA_UsernamePasswordLogin*)calloc(usernamePasswordLoginSize, sizeof(UA_UsernamePasswordLogin));
        if (!ac.usernamePasswordLogin)
            return UA_STATUSCODE_BADOUTOFMEMORY;
        ac.usernamePasswordLoginSize = usernamePasswordLoginSize;
        // Copying stops after the first pair that fails. That status then also skips both token
        // policies below.
        for (size_t i = 0; i < usernamePasswordLoginSize && rv == UA_STATUSCODE_GOOD; ++i) {
            rv |= UA_String_copy(&usernamePasswordLogin[i].username, &ac.usernamePasswordLogin[i].username);
            rv |= UA_String_copy(&usernamePasswordLogin[i].password, &ac.usernamePasswordLogin[i].password);
        }
    }
    UA_String policyUri = UA_STRING_NULL;
    // The URI is only viewed here and copied in addUserTokenPolicy. Without an explicit URI, the
    // last security policy added is used, so call order decides which one that is. With no
    // policies at all, the URI stays empty.
    if (userTokenPolicyUri && userTokenPolicyUri->length)
        policyUri = *userTokenPolicyUri;
    else if (config->securityPoliciesSize > 0)
        policyUri = config->securityPolicies[config->securityPoliciesSize - 1].policyUri;
    if (rv == UA_STATUSCODE_GOOD && allowAnonymous)
        rv = addUserTokenPolicy(ac, "anonymous", UA_USERTOKENTYPE_ANONYMOUS, UA_STRING_NULL);
    if (rv == UA_STATUSCODE_GOOD && usernamePasswordLoginSize > 0)
        rv = addUserTokenPolicy(ac, "username", UA_USERTOKENTYPE_USERNAME, policyUri);
    return rv;
}

UA_StatusCode UA_ServerConfig_addAllEndpoints(UA_ServerConfig* config)
{
    if (!config)
        return UA_STATUSCODE_BADINVALIDARGUMENT;
    // Policies with a context get two endpoints, Sign and SignAndEncrypt, and the None policy gets
    // one. For example, None plus Basic256Sha256 yields three. Each call appends, so endpoints
    // already present stay as they are.
    for (size_t i = 0; i < config->securityPoliciesSize; ++i) {
        const UA_SecurityPolicy& policy = config->securityPolicies[i];
        UA_StatusCode rv = UA_STATUSCODE_GOOD;
        if (policy.policyContext) {
            rv = addEndpoint(*config, policy, UA_MESSAGESECURITYMODE_SIGN);
            if (rv == UA_STATUSCODE_GOOD)
                rv = addEndpoint(*config, policy, UA_MESSAGESECURITYMODE_SIGNANDENCRYPT);
        } else {
            rv = addEndpoint(*config, policy, UA_MESSAGESECURITYMODE_NONE);
        }
        if (rv != UA_STATUSCODE_GOOD)
            return rv;
    }
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode UA_ServerConfig_setMinimal(UA_ServerConfig* config, UA_UInt16 portNumber,
                                         const UA_ByteString* certificate)
{
    // Order matters: the None policy must exist before the access control, and the access control
    // before the endpoints, so that every endpoint carries the anonymous token policy. The chain
    // stops at the first failure.
    UA_StatusCode rv = UA_ServerConfig_setBasics(config);
    if (rv == UA_STATUSCODE_GOOD)
        rv = UA_ServerConfig_addNetworkLayerTCP(config, portNumber, 0, 0);
    if (rv == UA_STATUSCODE_GOOD)
        rv = UA_ServerConfig_addSecurityPolicyNone(config, certificate);
    if (rv == UA_STATUSCODE_GOOD)
        rv = UA_AccessControl_default(config, true, nullptr, 0, nullptr);
    if (rv == UA_STATUSCODE_GOOD)
        rv = UA_ServerConfig_addAllEndpoints(config);
    return rv;
}

void UA_ServerConfig_clean(UA_ServerConfig* config)
{
    if (!config)
        return;
    UA_BuildInfo_clear(&config->buildInfo);
    UA_ApplicationDescription_clear(&config->applicationDescription);
    // Listening sockets are not closed here. UA_Server_delete runs UA_Server_run_shutdown first,
    // and that closes them.
    for (size_t i = 0; i < config->networkLayersSize; ++i)
        UA_String_clear(&config->networkLayers[i].discoveryUrl);
    free(config->networkLayers);
    for (size_t i = 0; i < config->securityPoliciesSize; ++i) {
        UA_String_clear(&config->securityPolicies[i].policyUri);
        UA_ByteString_clear(&config->securityPolicies[i].localCertificate);
        // Deletes through the PolicyContext type that addEncryptingPolicy created it as. The None
        // policy's null context deletes nothing.
        delete (PolicyContext*)config->securityPolicies[i].policyContext;
    }
    free(config->securityPolicies);
    UA_Array_delete(config->endpoints, config->endpointsSize, &UA_TYPES[UA_TYPES_ENDPOINTDESCRIPTION]);
    if (config->accessControl.clear)
        config->accessControl.clear(&config->accessControl);
    if (config->certificateVerification.clear)
        config->certificateVerification.clear(&config->certificateVerification);
    if (config->logger.clear)
        config->logger.clear(config->logger.context);
    // With every pointer null and every size zero, a second clean frees nothing more.
    memset(config, 0, sizeof(*config));
}

} // extern "C"

/* The OPC UA server: life cycle, configuration, access control, logging and
 * the nodes an application adds (objects, methods, variables with a value or
 * with a data source).
 *
 * The server has no thread of its own: the application calls
 * UA_Server_run_iterate from its loop; network requests, callbacks of data
 * sources and methods, sampling and publishing all run inside that call. */
#ifndef QUENDRIX_OPCUA_SERVER_H
#define QUENDRIX_OPCUA_SERVER_H

#include <open62541/nodeids.h>
#include <open62541/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Logging ---- */

typedef enum {
    UA_LOGLEVEL_TRACE = 0,
    UA_LOGLEVEL_DEBUG,
    UA_LOGLEVEL_INFO,
    UA_LOGLEVEL_WARNING,
    UA_LOGLEVEL_ERROR,
    UA_LOGLEVEL_FATAL
} UA_LogLevel;

typedef enum {
    UA_LOGCATEGORY_NETWORK = 0,
    UA_LOGCATEGORY_SECURECHANNEL,
    UA_LOGCATEGORY_SESSION,
    UA_LOGCATEGORY_SERVER,
    UA_LOGCATEGORY_CLIENT,
    UA_LOGCATEGORY_USERLAND,
    UA_LOGCATEGORY_SECURITYPOLICY
} UA_LogCategory;

typedef struct {
    void (*log)(void *logContext, UA_LogLevel level, UA_LogCategory category, const char *msg, va_list args);
    void *context;
    void (*clear)(void *context);
} UA_Logger;

/* Writes "[time] level/category<TAB>message" lines on standard output. */
extern const UA_Logger *UA_Log_Stdout;

void UA_Logger_log(const UA_Logger *logger, UA_LogLevel level, UA_LogCategory category, const char *msg, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

#define UA_LOG_TRACE(LOGGER, CATEGORY, ...) UA_Logger_log(LOGGER, UA_LOGLEVEL_TRACE, CATEGORY, __VA_ARGS__)
#define UA_LOG_DEBUG(LOGGER, CATEGORY, ...) UA_Logger_log(LOGGER, UA_LOGLEVEL_DEBUG, CATEGORY, __VA_ARGS__)
#define UA_LOG_INFO(LOGGER, CATEGORY, ...) UA_Logger_log(LOGGER, UA_LOGLEVEL_INFO, CATEGORY, __VA_ARGS__)
#define UA_LOG_WARNING(LOGGER, CATEGORY, ...) UA_Logger_log(LOGGER, UA_LOGLEVEL_WARNING, CATEGORY, __VA_ARGS__)
#define UA_LOG_ERROR(LOGGER, CATEGORY, ...) UA_Logger_log(LOGGER, UA_LOGLEVEL_ERROR, CATEGORY, __VA_ARGS__)
#define UA_LOG_FATAL(LOGGER, CATEGORY, ...) UA_Logger_log(LOGGER, UA_LOGLEVEL_FATAL, CATEGORY, __VA_ARGS__)

/* ---- Attribute constants ---- */

#define UA_ACCESSLEVELMASK_READ 0x01
#define UA_ACCESSLEVELMASK_WRITE 0x02
#define UA_ACCESSLEVELMASK_HISTORYREAD 0x04
#define UA_ACCESSLEVELMASK_HISTORYWRITE 0x08
#define UA_ACCESSLEVELMASK_SEMANTICCHANGE 0x10
#define UA_ACCESSLEVELMASK_STATUSWRITE 0x20
#define UA_ACCESSLEVELMASK_TIMESTAMPWRITE 0x40

#define UA_VALUERANK_SCALAR_OR_ONE_DIMENSION -3
#define UA_VALUERANK_ANY -2
#define UA_VALUERANK_SCALAR -1
#define UA_VALUERANK_ONE_OR_MORE_DIMENSIONS 0
#define UA_VALUERANK_ONE_DIMENSION 1

typedef enum {
    UA_ATTRIBUTEID_NODEID = 1,
    UA_ATTRIBUTEID_NODECLASS = 2,
    UA_ATTRIBUTEID_BROWSENAME = 3,
    UA_ATTRIBUTEID_DISPLAYNAME = 4,
    UA_ATTRIBUTEID_DESCRIPTION = 5,
    UA_ATTRIBUTEID_WRITEMASK = 6,
    UA_ATTRIBUTEID_USERWRITEMASK = 7,
    UA_ATTRIBUTEID_ISABSTRACT = 8,
    UA_ATTRIBUTEID_SYMMETRIC = 9,
    UA_ATTRIBUTEID_INVERSENAME = 10,
    UA_ATTRIBUTEID_CONTAINSNOLOOPS = 11,
    UA_ATTRIBUTEID_EVENTNOTIFIER = 12,
    UA_ATTRIBUTEID_VALUE = 13,
    UA_ATTRIBUTEID_DATATYPE = 14,
    UA_ATTRIBUTEID_VALUERANK = 15,
    UA_ATTRIBUTEID_ARRAYDIMENSIONS = 16,
    UA_ATTRIBUTEID_ACCESSLEVEL = 17,
    UA_ATTRIBUTEID_USERACCESSLEVEL = 18,
    UA_ATTRIBUTEID_MINIMUMSAMPLINGINTERVAL = 19,
    UA_ATTRIBUTEID_HISTORIZING = 20,
    UA_ATTRIBUTEID_EXECUTABLE = 21,
    UA_ATTRIBUTEID_USEREXECUTABLE = 22
} UA_AttributeId;

/* Attribute sets that new nodes start from: empty names, a variable of any
 * type and rank that can be read, an executable method. */
extern const UA_ObjectAttributes UA_ObjectAttributes_default;
extern const UA_VariableAttributes UA_VariableAttributes_default;
extern const UA_MethodAttributes UA_MethodAttributes_default;
extern const UA_ObjectTypeAttributes UA_ObjectTypeAttributes_default;
extern const UA_VariableTypeAttributes UA_VariableTypeAttributes_default;
extern const UA_ReferenceTypeAttributes UA_ReferenceTypeAttributes_default;
extern const UA_DataTypeAttributes UA_DataTypeAttributes_default;

/* ---- Configuration ---- */

struct UA_Server;
typedef struct UA_Server UA_Server;

typedef struct {
    UA_Double min;
    UA_Double max;
} UA_DurationRange;

typedef struct {
    UA_UInt32 min;
    UA_UInt32 max;
} UA_UInt32Range;

/* A TCP listener: the port (0 = any free port) and the buffer sizes offered
 * to clients (0 = the default 65535). After start-up discoveryUrl holds
 * "opc.tcp://host:port" with the port actually bound. */
typedef struct {
    UA_UInt16 port;
    UA_UInt32 sendBufferSize;
    UA_UInt32 recvBufferSize;
    UA_String discoveryUrl;
    int socket; /* -1 while not listening */
} UA_ServerNetworkLayer;

/* A security policy the server offers. localCertificate is the server
 * certificate in DER (a PEM certificate given to the configuration is
 * converted); policyContext holds the private key of the encrypting
 * policies. */
typedef struct {
    UA_String policyUri;
    UA_ByteString localCertificate;
    void *policyContext;
} UA_SecurityPolicy;

typedef struct {
    UA_String username;
    UA_String password;
} UA_UsernamePasswordLogin;

/* Who may open a session. Built by UA_AccessControl_default. */
typedef struct UA_AccessControl {
    UA_Boolean allowAnonymous;
    /* Set: anonymous sessions may browse and read, but their writes and
     * method calls are refused with BadUserAccessDenied. */
    UA_Boolean anonymousReadOnly;
    size_t userTokenPoliciesSize;
    UA_UserTokenPolicy *userTokenPolicies;
    size_t usernamePasswordLoginSize;
    UA_UsernamePasswordLogin *usernamePasswordLogin;
    void (*clear)(struct UA_AccessControl *ac);
} UA_AccessControl;

/* How peer certificates are checked. The basic configuration installs the
 * accept-all verification, so clear may always be called before installing
 * another one. verifyCertificate answers Good, BadCertificateUntrusted,
 * BadCertificateRevoked, BadCertificateTimeInvalid or BadCertificateInvalid
 * for a DER certificate. */
typedef struct UA_CertificateVerification {
    void *context;
    UA_StatusCode (*verifyCertificate)(void *verificationContext, const UA_ByteString *certificate);
    void (*clear)(struct UA_CertificateVerification *cv);
} UA_CertificateVerification;

typedef struct {
    UA_Logger logger;
    UA_BuildInfo buildInfo;
    UA_ApplicationDescription applicationDescription;

    size_t networkLayersSize;
    UA_ServerNetworkLayer *networkLayers;
    size_t securityPoliciesSize;
    UA_SecurityPolicy *securityPolicies;
    size_t endpointsSize;
    UA_EndpointDescription *endpoints;
    UA_AccessControl accessControl;
    UA_CertificateVerification certificateVerification;

    /* A user name and password may travel unencrypted only when this is set;
     * otherwise a user-name login over security policy None is refused. */
    UA_Boolean allowNonePolicyPassword;

    /* Limits. */
    /* When every channel is taken, a new connection takes the place of the
     * oldest channel without an activated session whose handshake has
     * stalled or gone on too long (below); while every such channel is
     * still in its handshake, new connections wait to be accepted. A new
     * connection is refused only when every channel has an activated
     * session. */
    UA_UInt16 maxSecureChannels;
    UA_UInt32 maxSecurityTokenLifetime; /* ms */
    /* A connection closes once it has been this long without an activated
     * session, however often its token is renewed (ms, 0 = no limit). */
    UA_UInt32 sessionlessChannelTimeout;
    /* The handshake of a connection (HEL, OPN, then requests until a session
     * is activated on it) begins when it arrives, or when its last session
     * leaves it. On a full server it gives way to a newcomer once no step
     * has come for handshakeStallTimeout, or once it has made no progress
     * (HEL, the first OPN, the first request, the first CreateSession) for handshakeTimeout
     * (ms, 0 = no limit; token renewals are no step, requests that reach no
     * new stage no progress). Both are 2 s by default: newcomers wait in
     * their order of arrival, and while they wait every place without an
     * activated session turns over within that time after its last
     * progress. */
    UA_UInt32 handshakeStallTimeout;
    UA_UInt32 handshakeTimeout;
    UA_UInt16 maxSessions;
    UA_Double maxSessionTimeout; /* ms */
    UA_UInt32 maxNodesPerRead;
    UA_UInt32 maxNodesPerWrite;
    UA_UInt32 maxNodesPerMethodCall;
    UA_UInt32 maxNodesPerBrowse;
    UA_UInt32 maxNodesPerTranslateBrowsePathsToNodeIds;
    UA_UInt32 maxNodesPerMonitoredItems;
    UA_UInt32 maxReferencesPerNode;
    UA_UInt32 maxBrowseContinuationPoints; /* per session */
    UA_UInt32 maxSubscriptions;
    UA_UInt32 maxSubscriptionsPerSession;
    UA_DurationRange publishingIntervalLimits;
    UA_UInt32Range lifeTimeCountLimits;
    UA_UInt32Range keepAliveCountLimits;
    UA_UInt32 maxNotificationsPerPublish;
    UA_UInt32 maxRetransmissionQueueSize;
    UA_UInt32 maxMonitoredItems;
    UA_UInt32 maxMonitoredItemsPerSubscription;
    UA_DurationRange samplingIntervalLimits;
    UA_UInt32Range queueSizeLimits;
    UA_UInt32 maxPublishReqPerSession;
    UA_UInt32 maxMessageSize;  /* whole message, bytes */
    UA_UInt32 maxChunkCount;
    UA_UInt32 maxStringLength; /* decoded from the wire */
    UA_UInt32 maxArrayLength;
} UA_ServerConfig;

/* Logger, identity and limits, without any network layer, policy or endpoint. */
UA_StatusCode UA_ServerConfig_setBasics(UA_ServerConfig *config);
UA_StatusCode UA_ServerConfig_addNetworkLayerTCP(UA_ServerConfig *config, UA_UInt16 portNumber,
                                                 UA_UInt32 sendBufferSize, UA_UInt32 recvBufferSize);
UA_StatusCode UA_ServerConfig_addSecurityPolicyNone(UA_ServerConfig *config, const UA_ByteString *certificate);
/* The encrypting policies, each with the server certificate and its RSA
 * private key (DER or PEM). BadInvalidArgument when either is missing,
 * cannot be read, or the key does not belong to the certificate. */
UA_StatusCode UA_ServerConfig_addSecurityPolicyBasic128Rsa15(UA_ServerConfig *config,
                                                             const UA_ByteString *certificate,
                                                             const UA_ByteString *privateKey);
UA_StatusCode UA_ServerConfig_addSecurityPolicyBasic256(UA_ServerConfig *config, const UA_ByteString *certificate,
                                                        const UA_ByteString *privateKey);
UA_StatusCode UA_ServerConfig_addSecurityPolicyBasic256Sha256(UA_ServerConfig *config,
                                                              const UA_ByteString *certificate,
                                                              const UA_ByteString *privateKey);
void UA_CertificateVerification_AcceptAll(UA_CertificateVerification *cv);
/* Trusts the certificates of the trust list and those they issue (through
 * the issuer list), refusing what the revocation lists revoke. Entries are
 * DER or PEM. BadCertificateInvalid when an entry cannot be read. */
UA_StatusCode UA_CertificateVerification_Trustlist(UA_CertificateVerification *cv, const UA_ByteString *certificateTrustList,
                                                   size_t certificateTrustListSize,
                                                   const UA_ByteString *certificateIssuerList,
                                                   size_t certificateIssuerListSize,
                                                   const UA_ByteString *certificateRevocationList,
                                                   size_t certificateRevocationListSize);
/* The same from the files of three folders, read again at each check so
 * that a certificate dropped into a folder counts at once. BadNotFound when
 * the trust list folder cannot be read; the other two may be null. */
UA_StatusCode UA_CertificateVerification_CertFolders(UA_CertificateVerification *cv, const char *trustListFolder,
                                                     const char *issuerListFolder, const char *revocationListFolder);
/* One endpoint per security policy and mode: None for policy None, Sign
 * and SignAndEncrypt for the others. */
UA_StatusCode UA_ServerConfig_addAllEndpoints(UA_ServerConfig *config);
/* Basics, a TCP layer on the port, policy None and its endpoint. */
UA_StatusCode UA_ServerConfig_setMinimal(UA_ServerConfig *config, UA_UInt16 portNumber,
                                         const UA_ByteString *certificate);
static inline UA_StatusCode UA_ServerConfig_setDefault(UA_ServerConfig *config)
{
    return UA_ServerConfig_setMinimal(config, 4840, NULL);
}
/* Releases everything the configuration holds and zeroes it. */
void UA_ServerConfig_clean(UA_ServerConfig *config);

/* Anonymous logins when allowAnonymous; user-name logins checked against the
 * list (copied), announced with the given security policy URI (none: the
 * last policy of the configuration). */
UA_StatusCode UA_AccessControl_default(UA_ServerConfig *config, UA_Boolean allowAnonymous,
                                       const UA_ByteString *userTokenPolicyUri, size_t usernamePasswordLoginSize,
                                       const UA_UsernamePasswordLogin *usernamePasswordLogin);

/* ---- Life cycle ---- */

/* A server with the basic configuration (no network layer yet). */
UA_Server *UA_Server_new(void);
void UA_Server_delete(UA_Server *server);
UA_ServerConfig *UA_Server_getConfig(UA_Server *server);

/* Opens the listeners. Bad status when a port cannot be bound. */
UA_StatusCode UA_Server_run_startup(UA_Server *server);
/* One pass of work: network, requests, sampling, publishing, time-outs.
 * With waitInternal the call may block on the network until the next timed
 * event. Returns the milliseconds until the server wants to run again. */
UA_UInt16 UA_Server_run_iterate(UA_Server *server, UA_Boolean waitInternal);
/* Closes every session, channel and listener. */
UA_StatusCode UA_Server_run_shutdown(UA_Server *server);
/* Start-up, iterations while *running, shutdown. */
UA_StatusCode UA_Server_run(UA_Server *server, const volatile UA_Boolean *running);

/* ---- Nodes ---- */

typedef struct {
    UA_StatusCode (*read)(UA_Server *server, const UA_NodeId *sessionId, void *sessionContext,
                          const UA_NodeId *nodeId, void *nodeContext, UA_Boolean includeSourceTimeStamp,
                          const UA_NumericRange *range, UA_DataValue *value);
    UA_StatusCode (*write)(UA_Server *server, const UA_NodeId *sessionId, void *sessionContext,
                           const UA_NodeId *nodeId, void *nodeContext, const UA_NumericRange *range,
                           const UA_DataValue *value);
} UA_DataSource;

typedef UA_StatusCode (*UA_MethodCallback)(UA_Server *server, const UA_NodeId *sessionId, void *sessionContext,
                                           const UA_NodeId *methodId, void *methodContext,
                                           const UA_NodeId *objectId, void *objectContext, size_t inputSize,
                                           const UA_Variant *input, size_t outputSize, UA_Variant *output);

/* Each add copies what it is given. A null requested node id asks for a
 * fresh numeric one in the requested namespace; outNewNodeId (optional)
 * receives the id actually used. BadNodeIdExists for a duplicate,
 * BadParentNodeIdInvalid, BadReferenceTypeIdInvalid, BadTypeDefinitionInvalid. */
UA_StatusCode UA_Server_addObjectNode(UA_Server *server, const UA_NodeId requestedNewNodeId,
                                      const UA_NodeId parentNodeId, const UA_NodeId referenceTypeId,
                                      const UA_QualifiedName browseName, const UA_NodeId typeDefinition,
                                      const UA_ObjectAttributes attr, void *nodeContext, UA_NodeId *outNewNodeId);
UA_StatusCode UA_Server_addVariableNode(UA_Server *server, const UA_NodeId requestedNewNodeId,
                                        const UA_NodeId parentNodeId, const UA_NodeId referenceTypeId,
                                        const UA_QualifiedName browseName, const UA_NodeId typeDefinition,
                                        const UA_VariableAttributes attr, void *nodeContext,
                                        UA_NodeId *outNewNodeId);
UA_StatusCode UA_Server_addDataSourceVariableNode(UA_Server *server, const UA_NodeId requestedNewNodeId,
                                                  const UA_NodeId parentNodeId, const UA_NodeId referenceTypeId,
                                                  const UA_QualifiedName browseName, const UA_NodeId typeDefinition,
                                                  const UA_VariableAttributes attr, const UA_DataSource dataSource,
                                                  void *nodeContext, UA_NodeId *outNewNodeId);
UA_StatusCode UA_Server_addMethodNode(UA_Server *server, const UA_NodeId requestedNewNodeId,
                                      const UA_NodeId parentNodeId, const UA_NodeId referenceTypeId,
                                      const UA_QualifiedName browseName, const UA_MethodAttributes attr,
                                      UA_MethodCallback method, size_t inputArgumentsSize,
                                      const UA_Argument *inputArguments, size_t outputArgumentsSize,
                                      const UA_Argument *outputArguments, void *nodeContext,
                                      UA_NodeId *outNewNodeId);
UA_StatusCode UA_Server_addReference(UA_Server *server, const UA_NodeId sourceId, const UA_NodeId refTypeId,
                                     const UA_ExpandedNodeId targetId, UA_Boolean isForward);
UA_StatusCode UA_Server_deleteNode(UA_Server *server, const UA_NodeId nodeId, UA_Boolean deleteReferences);

UA_StatusCode UA_Server_getNodeContext(UA_Server *server, UA_NodeId nodeId, void **nodeContext);
UA_StatusCode UA_Server_setNodeContext(UA_Server *server, UA_NodeId nodeId, void *nodeContext);
/* Reads or writes a node's value as a client would (data sources included). */
UA_StatusCode UA_Server_readValue(UA_Server *server, const UA_NodeId nodeId, UA_Variant *outValue);
UA_StatusCode UA_Server_writeValue(UA_Server *server, const UA_NodeId nodeId, const UA_Variant value);

/* Registers a namespace URI, returns its index (an existing one's index when
 * already known). Namespace 1 is the application URI. */
UA_UInt16 UA_Server_addNamespace(UA_Server *server, const char *name);

#ifdef __cplusplus
}
#endif

#endif

// Sessions: CreateSession, ActivateSession (anonymous or user name),
// CloseSession, and their time-out (how long each holds its place:
// session_places.cpp).
#include "channel_security.h"
#include "server_internal.h"

#include <algorithm>

#include <cstring>

namespace qopcua {

// CreateSession calls this with no profile filter, so every configured endpoint is returned.
UA_StatusCode copyEndpoints(const UA_Server* server, const UA_String& endpointUrl, size_t profilesSize,
                            const UA_String* profiles, UA_EndpointDescription** out, size_t* outSize);

namespace {

// Server nonces have this length, and on a secure channel CreateSession requires the client nonce
// to have at least this many bytes.
constexpr size_t kNonceLength = 32;
// Lower bound, in milliseconds, on the revised session timeout.
constexpr double kMinSessionTimeout = 1000.0;

// Both session ids come from here: the sessionId in namespace 1 and the authenticationToken in
// namespace 0, which findSessionByToken later matches.
UA_NodeId randomGuidNodeId(UA_UInt16 ns)
{
    UA_Guid g;
    randomBytes((uint8_t*)&g, sizeof(g));
    return UA_NODEID_GUID(ns, g);
}

UA_StatusCode newNonce(UA_ByteString& nonce)
{
    // The old nonce is cleared first, so each call replaces the previous one. This happens on
    // create and on every activation.
    UA_ByteString_clear(&nonce);
    UA_StatusCode rv = UA_ByteString_allocBuffer(&nonce, kNonceLength);
    if (rv == UA_STATUSCODE_GOOD)
        randomBytes(nonce.data, nonce.length);
    return rv;
}

// Compares without an early exit, so the time taken tells nothing.
bool sameSecret(const UA_String& a, const UA_String& b)
{
    // A length mismatch returns at once, so timing can reveal only whether the lengths differ.
    if (a.length != b.length)
        return false;
    uint8_t diff = 0;
    for (size_t i = 0; i < a.length; ++i)
        diff |= a.data[i] ^ b.data[i];
    return diff == 0;
}

// An exact policyId match wins. Otherwise the first policy of the wanted token type is used, and
// null is returned when none has that type. For example, with username policies A then B, id "B"
// gives B and id "X" gives A.
const UA_UserTokenPolicy* findPolicy(const UA_AccessControl& ac, UA_UserTokenType type, const UA_String& policyId)
{
    const UA_UserTokenPolicy* first = nullptr;
    for (size_t i = 0; i < ac.userTokenPoliciesSize; ++i) {
        const UA_UserTokenPolicy& p = ac.userTokenPolicies[i];
        if (p.tokenType != type)
            continue;
        if (UA_String_equal(&p.policyId, &policyId))
            return &p;
        if (!first)
            first = &p;
    }
    return first;
}

bool secureChannel(const Connection& c)
{
    // Secure means a policy object is present and the mode is not None.
    return c.security.policy && c.security.mode != UA_MESSAGESECURITYMODE_NONE;
}

// A channel of policy None stays open for discovery even where no endpoint
// offers it; a session on a channel is only for the security an endpoint
// offers.
bool offeredChannel(const UA_Server* server, const Connection& c)
{
    // A channel without a policy object is checked as the None policy URI.
    const char* uri = c.security.policy ? c.security.policy->algorithms->uri : kSecurityPolicyNoneUri;
    return offersEndpoint(server, UA_STRING(const_cast<char*>(uri)), c.security.mode);
}

UA_StatusCode checkUserName(const ServiceContext& ctx, const UA_UserNameIdentityToken& token)
{
    const UA_ServerConfig& config = ctx.server->config;
    const UA_AccessControl& ac = config.accessControl;
    const UA_UserTokenPolicy* policy = findPolicy(ac, UA_USERTOKENTYPE_USERNAME, token.policyId);
    if (!policy)
        return UA_STATUSCODE_BADIDENTITYTOKENINVALID;
    Bytes password;
    // A password is accepted in one of three ways. If the token names an encryption algorithm, the
    // password is decrypted. If it does not, the clear text is taken when the channel is
    // SignAndEncrypt, or when the channel is unsecured and allowNonePolicyPassword is set. Any
    // other case is rejected, for example a clear password on a Sign-only channel.
    if (token.encryptionAlgorithm.length > 0) {
        const UA_StatusCode rv = decryptUserPassword(ctx.server, ctx.connection->security.policy,
                                                     policy->securityPolicyUri, ctx.session->serverNonce, token,
                                                     password);
        if (rv != UA_STATUSCODE_GOOD)
            return rv;
    } else if (ctx.connection->security.mode == UA_MESSAGESECURITYMODE_SIGNANDENCRYPT ||
               (!secureChannel(*ctx.connection) && config.allowNonePolicyPassword)) {
        // The channel encrypted it, or the configuration allows it in clear.
        password.assign(token.password.data, token.password.data + token.password.length);
    } else {
        return UA_STATUSCODE_BADIDENTITYTOKENREJECTED;
    }
    // An empty user name is refused only after the password has been obtained.
    if (token.userName.length == 0)
        return UA_STATUSCODE_BADIDENTITYTOKENINVALID;
    // This view points into password without copying and stays valid until password is wiped.
    const UA_String given{password.size(), password.data()};
    bool match = false;
    for (size_t i = 0; i < ac.usernamePasswordLoginSize; ++i) {
        const UA_UsernamePasswordLogin& login = ac.usernamePasswordLogin[i];
        // Both checks always run, so a known name answers no faster.
        const bool nameMatches = UA_String_equal(&login.username, &token.userName);
        const bool passwordMatches = sameSecret(login.password, given);
        // The loop never breaks, so every configured login is compared whatever the outcome.
        match = match || (nameMatches && passwordMatches);
    }
    // The plaintext password is zeroed before returning on either result.
    std::fill(password.begin(), password.end(), 0);
    return match ? UA_STATUSCODE_GOOD : UA_STATUSCODE_BADUSERACCESSDENIED;
}

UA_StatusCode checkIdentity(const ServiceContext& ctx, const UA_ExtensionObject& token)
{
    const UA_ServerConfig& config = ctx.server->config;
    // A token with no body at all is treated like an anonymous token.
    if (token.encoding == UA_EXTENSIONOBJECT_ENCODED_NOBODY) {
        // No token at all counts as anonymous.
        return config.accessControl.allowAnonymous ? UA_STATUSCODE_GOOD : UA_STATUSCODE_BADIDENTITYTOKENINVALID;
    }
    // Extension objects left encoded, meaning of a type not decoded, are rejected.
    if (token.encoding != UA_EXTENSIONOBJECT_DECODED)
        return UA_STATUSCODE_BADIDENTITYTOKENINVALID;
    const UA_DataType* type = token.content.decoded.type;
    if (type == &UA_TYPES[UA_TYPES_ANONYMOUSIDENTITYTOKEN])
        return config.accessControl.allowAnonymous ? UA_STATUSCODE_GOOD : UA_STATUSCODE_BADIDENTITYTOKENINVALID;
    if (type == &UA_TYPES[UA_TYPES_USERNAMEIDENTITYTOKEN])
        return checkUserName(ctx, *(const UA_UserNameIdentityToken*)token.content.decoded.data);
    return UA_STATUSCODE_BADIDENTITYTOKENINVALID;
}

// Our signature over the client's certificate and nonce, which proves to the
// client that we hold the key of our certificate.
UA_StatusCode signForClient(const Connection& c, const UA_CreateSessionRequest& req, UA_SignatureData& out)
{
    // This dereferences the channel policy, so it is only called on a secure channel. The signed
    // data is the client certificate bytes followed by the client nonce.
    const PolicyContext& policy = *c.security.policy;
    Bytes data(req.clientCertificate.data, req.clientCertificate.data + req.clientCertificate.length);
    data.insert(data.end(), req.clientNonce.data, req.clientNonce.data + req.clientNonce.length);
    Bytes signature;
    if (!rsaSign(policy.privateKey.get(), policy.algorithms->asymmetricSignatureDigest(), data.data(), data.size(),
                 signature))
        return UA_STATUSCODE_BADINTERNALERROR;
    out.algorithm = UA_String_fromChars(policy.algorithms->asymmetricSignatureUri);
    UA_ByteString view{signature.size(), signature.data()};
    return UA_ByteString_copy(&view, &out.signature);
}

// The client's signature over our certificate and the nonce we gave it.
bool clientSignatureValid(const Connection& c, const Session& session, const UA_SignatureData& signature)
{
    const PolicyContext& policy = *c.security.policy;
    // The client must use exactly the channel policy's signature algorithm. The signed data is our
    // certificate followed by the current server nonce, which newNonce replaces on each
    // activation.
    UA_String algorithm = UA_STRING(const_cast<char*>(policy.algorithms->asymmetricSignatureUri));
    if (!UA_String_equal(&algorithm, &signature.algorithm))
        return false;
    Bytes data = policy.certificate;
    data.insert(data.end(), session.serverNonce.data, session.serverNonce.data + session.serverNonce.length);
    return rsaVerify(c.security.peerKey.get(), policy.algorithms->asymmetricSignatureDigest(), data.data(),
                     data.size(), signature.signature.data, signature.signature.length);
}

bool isUserNameToken(const UA_ExtensionObject& token)
{
    // Every other token, including anonymous or no token, counts as anonymous to the caller.
    return token.encoding == UA_EXTENSIONOBJECT_DECODED &&
           token.content.decoded.type == &UA_TYPES[UA_TYPES_USERNAMEIDENTITYTOKEN];
}

} // namespace

bool sessionReadOnly(const UA_Server* server, const Session* session)
{
    // A null session is never read-only.
    return session && session->anonymous && server->config.accessControl.anonymousReadOnly;
}

UA_StatusCode decryptUserPassword(const UA_Server* server, const PolicyContext* channelPolicy,
                                  const UA_String& tokenPolicyUri, const UA_ByteString& nonce,
                                  const UA_UserNameIdentityToken& token, Bytes& password)
{
    // The token policy's own security URI picks the decryption context, which may differ from the
    // channel's. An empty URI falls back to the channel policy.
    const PolicyContext* context = tokenPolicyUri.length ? findPolicyContext(server, tokenPolicyUri) : channelPolicy;
    if (!context)
        return UA_STATUSCODE_BADIDENTITYTOKENINVALID;
    UA_String algorithm = UA_STRING(const_cast<char*>(context->algorithms->asymmetricEncryptionUri));
    if (!UA_String_equal(&algorithm, &token.encryptionAlgorithm))
        return UA_STATUSCODE_BADIDENTITYTOKENINVALID;
    Bytes plain;
    if (!rsaDecrypt(context->privateKey.get(), context->algorithms->asymmetricPadding, token.password.data,
                    token.password.length, plain))
        return UA_STATUSCODE_BADIDENTITYTOKENINVALID;
    UA_StatusCode rv = UA_STATUSCODE_BADIDENTITYTOKENINVALID;
    // The decrypted layout is a 4-byte length, then the password, then the server nonce. For
    // example, with length 40 and a 32-byte nonce, bytes 12 to 43 must equal the nonce and the
    // password is bytes 4 to 11. The bounds checks keep every read inside plain.
    if (plain.size() >= 4) {
        const size_t length = readUInt32(plain.data());
        if (length <= plain.size() - 4 && length >= nonce.length &&
            sameBytes(plain.data() + 4 + length - nonce.length, nonce.data, nonce.length)) {
            password.assign(plain.begin() + 4, plain.begin() + long(4 + length - nonce.length));
            rv = UA_STATUSCODE_GOOD;
        }
    }
    // The plaintext is wiped on success and on failure.
    std::fill(plain.begin(), plain.end(), 0);
    return rv;
}

Session::~Session()
{
    UA_NodeId_clear(&sessionId);
    UA_NodeId_clear(&authenticationToken);
    UA_ByteString_clear(&serverNonce);
}

ContinuationPoint::~ContinuationPoint()
{
    for (UA_ReferenceDescription& r : remaining)
        UA_ReferenceDescription_clear(&r);
}

const UA_NodeId* callbackSessionId(const Session* session)
{
    // Method callbacks get this fixed id when no session is involved.
    static const UA_NodeId serverSession = UA_NODEID_GUID(0, UA_Guid{1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}});
    return session ? &session->sessionId : &serverSession;
}

Session* findSessionByToken(UA_Server* server, const UA_NodeId& token)
{
    for (auto& s : server->sessions) {
        if (UA_NodeId_equal(&s->authenticationToken, &token))
            return s.get();
    }
    return nullptr;
}

void removeSession(UA_Server* server, Session* session)
{
    // Subscriptions are deleted while the session still exists, always taking the current first
    // entry.
    while (!session->subscriptions.empty())
        deleteSubscription(server, *session, session->subscriptions.begin()->first);
    // Publish requests still waiting learn that their session is gone.
    for (const PendingPublish& p : session->publishRequests)
        answerPublishWithFault(server, p, UA_STATUSCODE_BADSESSIONCLOSED);
    auto& list = server->sessions;
    // Erasing the owning pointer destroys the session, so callers must not use the pointer
    // afterwards; CloseSession clears ctx.session for this reason.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == session) {
            list.erase(it);
            return;
        }
    }
}

void expireSessions(UA_Server* server, UA_DateTime now)
{
    // The index advances only when a session is kept, because removal shifts the next session into
    // slot i.
    for (size_t i = 0; i < server->sessions.size();) {
        Session* s = server->sessions[i].get();
        // expiry is set by renewSession, and a session survives a tick exactly at its expiry.
        if (now > s->expiry) {
            UA_LOG_INFO(&server->config.logger, UA_LOGCATEGORY_SESSION, "Session \"%s\" timed out",
                        s->name.c_str());
            removeSession(server, s);
        } else {
            ++i;
        }
    }
}

void serviceCreateSession(ServiceContext& ctx, const UA_CreateSessionRequest* req, UA_CreateSessionResponse* resp)
{
    UA_Server* server = ctx.server;
    UA_ResponseHeader& rh = resp->responseHeader;
    if (!makeRoomForSession(server, *ctx.connection)) {
        rh.serviceResult = UA_STATUSCODE_BADTOOMANYSESSIONS;
        return;
    }
    auto session = std::make_unique<Session>();
    session->sessionId = randomGuidNodeId(1);
    session->authenticationToken = randomGuidNodeId(0);
    session->connectionId = ctx.connection->id;
    double timeout = req->requestedSessionTimeout;
    // The negated test also catches zero, negative and NaN values. For example, a request of 0
    // becomes maxSessionTimeout, and 500 stays 500 and is then raised to the 1000 ms floor, which
    // wins even over a smaller maximum.
    if (!(timeout > 0) || timeout > server->config.maxSessionTimeout)
        timeout = server->config.maxSessionTimeout;
    session->timeoutMs = std::max(timeout, kMinSessionTimeout);
    renewSession(*session, UA_DateTime_nowMonotonic());
    // The stored name is cut to at most 256 bytes.
    session->name.assign((const char*)req->sessionName.data, std::min<size_t>(req->sessionName.length, 256));

    const bool secure = secureChannel(*ctx.connection);
    // On failure the session is dropped with its unique_ptr and never stored.
    if (secure && req->clientNonce.length < kNonceLength) {
        rh.serviceResult = UA_STATUSCODE_BADNONCEINVALID;
        return;
    }
    UA_StatusCode rv = newNonce(session->serverNonce);
    rv |= UA_NodeId_copy(&session->sessionId, &resp->sessionId);
    rv |= UA_NodeId_copy(&session->authenticationToken, &resp->authenticationToken);
    rv |= UA_ByteString_copy(&session->serverNonce, &resp->serverNonce);
    // Endpoints are copied only if the ids and nonce were copied first.
    if (rv == UA_STATUSCODE_GOOD)
        rv = copyEndpoints(server, req->endpointUrl, 0, nullptr, &resp->serverEndpoints, &resp->serverEndpointsSize);
    if (rv != UA_STATUSCODE_GOOD) {
        rh.serviceResult = UA_STATUSCODE_BADOUTOFMEMORY;
        return;
    }
    resp->revisedSessionTimeout = session->timeoutMs;
    resp->maxRequestMessageSize = server->config.maxMessageSize;
    // A secure channel sends its own certificate and a signature over the client certificate and
    // nonce. An unsecured one sends only the first configured policy's certificate, if there is
    // one.
    if (secure) {
        const Bytes& own = ctx.connection->security.policy->certificate;
        UA_ByteString view{own.size(), const_cast<uint8_t*>(own.data())};
        rv = UA_ByteString_copy(&view, &resp->serverCertificate);
        if (rv == UA_STATUSCODE_GOOD)
            rv = signForClient(*ctx.connection, *req, resp->serverSignature);
        if (rv != UA_STATUSCODE_GOOD) {
            rh.serviceResult = rv;
            return;
        }
    } else if (server->config.securityPoliciesSize > 0) {
        UA_ByteString_copy(&server->config.securityPolicies[0].localCertificate, &resp->serverCertificate);
    }
    // This counts sessions created on the connection since its last successful activation,
    // saturating at UINT32_MAX. Each session records its position, and ActivateSession resets the
    // count to 0.
    uint32_t& run = ctx.connection->createdSinceActivation;
    run += run < UINT32_MAX ? 1 : 0;
    session->runPosition = run;
    markHandshakeProgress(*ctx.connection, HandshakeStage::SessionCreated);
    // The session is stored only after every step has succeeded, and ownership moves into the
    // server's list.
    server->sessions.push_back(std::move(session));
}

void serviceActivateSession(ServiceContext& ctx, const UA_ActivateSessionRequest* req,
                            UA_ActivateSessionResponse* resp)
{
    Session& session = *ctx.session;
    UA_StatusCode rv = UA_STATUSCODE_GOOD;
    // Checks run in order: offered channel security, client signature, identity, then an anonymous
    // place. The first failure is the one reported.
    if (!offeredChannel(ctx.server, *ctx.connection))
        rv = UA_STATUSCODE_BADSECURITYPOLICYREJECTED;
    else if (secureChannel(*ctx.connection) && !clientSignatureValid(*ctx.connection, session, req->clientSignature))
        rv = UA_STATUSCODE_BADAPPLICATIONSIGNATUREINVALID;
    if (rv == UA_STATUSCODE_GOOD)
        rv = checkIdentity(ctx, req->userIdentityToken);
    // This is evaluated after checkIdentity, so only a user name token that passed marks the
    // session as not anonymous.
    const bool anonymous = !isUserNameToken(req->userIdentityToken);
    if (rv == UA_STATUSCODE_GOOD && anonymous && !takeAnonymousPlace(ctx.server, session, *ctx.connection))
        rv = UA_STATUSCODE_BADTOOMANYSESSIONS;
    if (rv != UA_STATUSCODE_GOOD) {
        UA_LOG_INFO(&ctx.server->config.logger, UA_LOGCATEGORY_SESSION, "Session \"%s\": login refused (%s)",
                    session.name.c_str(), UA_StatusCode_name(rv));
        resp->responseHeader.serviceResult = rv;
        return;
    }
    session.activated = true;
    session.anonymous = anonymous;
    // Activation binds the session to the connection of this request, which may differ from the
    // one that created it.
    session.connectionId = ctx.connection->id;
    ctx.connection->createdSinceActivation = 0;
    renewSession(session, UA_DateTime_nowMonotonic());
    // Each activation issues a fresh nonce, so the next ActivateSession must sign, and encrypt any
    // password, against the new one.
    rv = newNonce(session.serverNonce);
    rv |= UA_ByteString_copy(&session.serverNonce, &resp->serverNonce);
    if (rv != UA_STATUSCODE_GOOD)
        resp->responseHeader.serviceResult = UA_STATUSCODE_BADOUTOFMEMORY;
}

void serviceCloseSession(ServiceContext& ctx, const UA_CloseSessionRequest*, UA_CloseSessionResponse*)
{
    removeSession(ctx.server, ctx.session);
    // This is cleared so that nothing later in the request touches the destroyed session.
    ctx.session = nullptr;
}

} // namespace qopcua

// The gateway server's transport, security and users from the settings.
#include "BusKernOpcuaGateway.h"

#include <open62541/plugin/log_stdout.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace buskern {
namespace opcua {

namespace {

// What one configuration pass has loaded; released whatever happens.
struct Loaded {
    // Stays empty when no certificate path is set; policy None is still added with this buffer,
    // empty or not.
    UA_ByteString certificate = UA_BYTESTRING_NULL;
    UA_ByteString privateKey = UA_BYTESTRING_NULL;
    std::vector<UA_UsernamePasswordLogin> logins; // refer to the caller's strings

    ~Loaded()
    {
        // Runs as setServerConfig returns, whether the configuration succeeded or not, so the
        // loaded files last only for the one pass.
        UA_ByteString_clear(&certificate);
        // The key never stays in freed memory.
        if (privateKey.data)
            memset(privateKey.data, 0, privateKey.length);
        UA_ByteString_clear(&privateKey);
    }
};

bool loadLogged(const char* path, UA_ByteString& out)
{
    // loadFile returns an empty buffer on any failure, so a missing, unreadable or empty file all
    // end up here as length 0.
    out = loadFile(path);
    if (out.length == 0)
        UA_LOG_FATAL(UA_Log_Stdout, UA_LOGCATEGORY_USERLAND, "Unable to load file %s.", path);
    return out.length > 0;
}

bool addEncryptingPolicies(UA_ServerConfig* config, const FIP_OPCUA_CONF& s, const Loaded& loaded)
{
    // Every encrypting policy gets the same certificate and key.
    const UA_ByteString* cert = &loaded.certificate;
    const UA_ByteString* key = &loaded.privateKey;
    // A policy is turned off only when its flag is exactly 1; 0 or 2, for example, both leave it
    // on.
    if (s.disable_basic128rsa15 != 1 &&
        UA_ServerConfig_addSecurityPolicyBasic128Rsa15(config, cert, key) != UA_STATUSCODE_GOOD)
        return false;
    if (s.disable_basic256 != 1 && UA_ServerConfig_addSecurityPolicyBasic256(config, cert, key) != UA_STATUSCODE_GOOD)
        return false;
    // Written as the last test so that three disabled policies still give true, leaving only
    // policy None.
    return s.disable_basic256sha256 == 1 ||
           UA_ServerConfig_addSecurityPolicyBasic256Sha256(config, cert, key) == UA_STATUSCODE_GOOD;
}

bool encryptsWith(const UA_ServerConfig* config, const UA_String& policyUri)
{
    // Only a policy that has a policy context and the same URI counts; with no match the token is
    // dropped.
    for (size_t i = 0; i < config->securityPoliciesSize; ++i) {
        const UA_SecurityPolicy& p = config->securityPolicies[i];
        if (p.policyContext && UA_String_equal(&p.policyUri, &policyUri))
            return true;
    }
    return false;
}

// An endpoint offers the user-name login only where the password can travel
// encrypted with one of our keys: never in clear over policy None.
void keepEncryptedUserNames(UA_ServerConfig* config)
{
    for (size_t e = 0; e < config->endpointsSize; ++e) {
        UA_EndpointDescription& ep = config->endpoints[e];
        size_t kept = 0;
        for (size_t i = 0; i < ep.userIdentityTokensSize; ++i) {
            UA_UserTokenPolicy& t = ep.userIdentityTokens[i];
            // A token without its own policy URI travels under its endpoint's policy.
            const UA_String& uri = t.securityPolicyUri.length ? t.securityPolicyUri : ep.securityPolicyUri;
            if (t.tokenType == UA_USERTOKENTYPE_USERNAME && !encryptsWith(config, uri)) {
                UA_UserTokenPolicy_clear(&t);
                continue;
            }
            // Compacts in place: a kept token moves down to index kept and its old slot is reset,
            // so each token is owned once. For [anonymous, user under None, user under Basic256],
            // the second is cleared and the third moves to index 1, giving size 2.
            if (kept != i) {
                ep.userIdentityTokens[kept] = t;
                UA_UserTokenPolicy_init(&t);
            }
            ++kept;
        }
        // The array keeps its allocation; the slots past kept are cleared or reset.
        ep.userIdentityTokensSize = kept;
    }
}

// Without a trust list folder nobody's certificate is trusted; a folder that
// cannot be read fails the start-up.
bool setUpTrust(UA_ServerConfig* config, const FIP_OPCUA_CONF& s)
{
    // Returns without touching the verification, so the empty trust list that configure installed
    // stays in place.
    if (!s.trust_list_folder)
        return true;
    UA_CertificateVerification& cv = config->certificateVerification;
    // Clears the verification in place before the folder-based one replaces it.
    if (cv.clear)
        cv.clear(&cv);
    if (UA_CertificateVerification_CertFolders(&cv, s.trust_list_folder, s.issuer_list_folder,
                                               s.revocation_list_folder) == UA_STATUSCODE_GOOD)
        return true;
    UA_LOG_FATAL(UA_Log_Stdout, UA_LOGCATEGORY_USERLAND, "Unable to load the trust list folder %s.",
                 s.trust_list_folder);
    return false;
}

bool configure(UA_ServerConfig* config, uint16_t port, const FIP_OPCUA_CONF& s, Loaded& loaded)
{
    // A null user name or password becomes an empty string; a null users array gives no logins,
    // whatever nb_users says.
    for (uint16_t i = 0; s.users && i < s.nb_users; ++i)
        loaded.logins.push_back({UA_STRING(const_cast<char*>(s.users[i].user_name ? s.users[i].user_name : "")),
                                 UA_STRING(const_cast<char*>(s.users[i].password ? s.users[i].password : ""))});
    // The certificate is loaded even without encryption, because policy None is given it below.
    if (s.certificate_path && !loadLogged(s.certificate_path, loaded.certificate))
        return false;
    if (s.encryption && s.private_key_path && !loadLogged(s.private_key_path, loaded.privateKey))
        return false;
    if (UA_ServerConfig_setBasics(config) != UA_STATUSCODE_GOOD)
        return false;
    // With encryption, start from an empty trust list; setUpTrust may replace it later.
    if (s.encryption && UA_CertificateVerification_Trustlist(&config->certificateVerification, nullptr, 0, nullptr,
                                                             0, nullptr, 0) != UA_STATUSCODE_GOOD)
        return false;
    // Policy None is always added, so the policy array read next is never empty.
    if (UA_ServerConfig_addNetworkLayerTCP(config, port, 0, 0) != UA_STATUSCODE_GOOD ||
        UA_ServerConfig_addSecurityPolicyNone(config, &loaded.certificate) != UA_STATUSCODE_GOOD)
        return false;
    if (s.encryption && !addEncryptingPolicies(config, s, loaded))
        return false;
    // The last policy added: Basic256Sha256 when all three are on, Basic256 when only
    // Basic256Sha256 is disabled, None without encryption.
    const UA_String& lastPolicy = config->securityPolicies[config->securityPoliciesSize - 1].policyUri;
    // Anonymous logins are allowed only when disable_anonymous is exactly 0.
    if (UA_AccessControl_default(config, s.disable_anonymous == 0, &lastPolicy, loaded.logins.size(),
                                 loaded.logins.data()) != UA_STATUSCODE_GOOD)
        return false;
    // Writes and method calls need a user.
    config->accessControl.anonymousReadOnly = true;
    config->allowNonePolicyPassword = false;
    // Endpoints are built only after every policy and the access control exist;
    // keepEncryptedUserNames then filters the tokens of these endpoints.
    if (UA_ServerConfig_addAllEndpoints(config) != UA_STATUSCODE_GOOD)
        return false;
    keepEncryptedUserNames(config);
    if (s.encryption && !setUpTrust(config, s))
        return false;
    // Only with encryption: without it every endpoint uses mode None, and all of them would be
    // removed.
    if (s.encryption && s.disable_unencrypted)
        disableUnencrypted(config);
    return true;
}

} // namespace

UA_ByteString loadFile(const char* path)
{
    UA_ByteString out = UA_BYTESTRING_NULL;
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        // A failed open leaves errno at 0 for the caller.
        errno = 0;
        return out;
    }
    // When ftell fails (-1) or the file is empty (0), the allocation is skipped and the result is
    // empty.
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    if (size > 0 && fseek(f, 0, SEEK_SET) == 0 && UA_ByteString_allocBuffer(&out, size_t(size)) == UA_STATUSCODE_GOOD) {
        // A short read frees the buffer, so the caller never gets a partial file.
        if (fread(out.data, 1, out.length, f) != out.length)
            UA_ByteString_clear(&out);
    }
    fclose(f);
    return out;
}

void disableUnencrypted(UA_ServerConfig* config)
{
    size_t i = 0;
    // Removes an endpoint by moving the last one into its slot and not advancing i, so the moved
    // endpoint is tested too; order is not kept. [None, Sign, None]: index 0 is cleared and the
    // last None moved there, then cleared again with Sign moved there; size 1.
    while (i < config->endpointsSize) {
        if (config->endpoints[i].securityMode != UA_MESSAGESECURITYMODE_NONE) {
            ++i;
            continue;
        }
        UA_EndpointDescription_clear(&config->endpoints[i]);
        const size_t last = config->endpointsSize - 1;
        if (i != last) {
            config->endpoints[i] = config->endpoints[last];
            UA_EndpointDescription_init(&config->endpoints[last]);
        }
        config->endpointsSize = last;
    }
    // With no endpoint left the array is freed and nulled, so pointer and size agree.
    if (config->endpointsSize == 0) {
        free(config->endpoints);
        config->endpoints = nullptr;
    }
}

int setServerConfig(UA_ServerConfig* config, uint16_t port, const FIP_OPCUA_CONF* settings)
{
    if (!config || !settings)
        return -1;
    Loaded loaded;
    if (configure(config, port, *settings, loaded))
        return 0;
    // On failure the configuration is cleaned before -1 is returned.
    UA_ServerConfig_clean(config);
    return -1;
}

} // namespace opcua
} // namespace buskern

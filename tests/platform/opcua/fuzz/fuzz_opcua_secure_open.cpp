// libFuzzer harness of the encrypting policies' handshake and of the
// decryption of user-name tokens. Keys and certificates are made once with
// the OpenSSL API. The first byte picks the mode:
//  0: the bytes after the security header of an OPN (Basic256Sha256, our
//     client certificate, the right thumbprint) as they stand on the wire;
//  1: the same bytes signed with the client's key and encrypted for the
//     server, so that padding, signature and the request itself are reached;
//  2: the password of a user-name token, encrypted for the server;
//  3: the same unencrypted (the decryption itself meets junk).
// The server is made once: its address space and policies cost far more
// than what one input reaches, and an input, which opens at most a secure
// channel on a connection of its own, leaves nothing in the server (should
// one ever leave a session or a connection, the server is made again).
#include "channel_security.h"
#include "server_internal.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>

using namespace qopcua;

namespace {

const char* const kPolicyUri = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";

struct Identity {
    PkeyPtr key;
    Bytes certificate;
    Bytes keyDer;
};

Identity makeIdentity(const char* name)
{
    Identity id;
    id.key.reset(EVP_RSA_gen(2048));
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, id.key.get());
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, (const unsigned char*)name, -1, -1, 0);
    X509_set_issuer_name(cert, subject);
    X509_sign(cert, id.key.get(), EVP_sha256());
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert, &der);
    id.certificate.assign(der, der + n);
    OPENSSL_free(der);
    X509_free(cert);
    der = nullptr;
    const int k = i2d_PrivateKey(id.key.get(), &der);
    id.keyDer.assign(der, der + k);
    OPENSSL_free(der);
    return id;
}

const Identity& serverIdentity()
{
    static const Identity id = makeIdentity("fuzz server");
    return id;
}

const Identity& clientIdentity()
{
    static const Identity id = makeIdentity("fuzz client");
    return id;
}

UA_Server* makeServer()
{
    UA_Server* server = UA_Server_new();
    UA_ServerConfig* config = UA_Server_getConfig(server);
    config->logger.log = nullptr;
    const Identity& id = serverIdentity();
    UA_ByteString cert{id.certificate.size(), const_cast<uint8_t*>(id.certificate.data())};
    UA_ByteString key{id.keyDer.size(), const_cast<uint8_t*>(id.keyDer.data())};
    UA_ServerConfig_addNetworkLayerTCP(config, 0, 0, 0);
    UA_ServerConfig_addSecurityPolicyNone(config, &cert);
    if (UA_ServerConfig_addSecurityPolicyBasic256Sha256(config, &cert, &key) != UA_STATUSCODE_GOOD)
        abort();
    UA_AccessControl_default(config, true, nullptr, 0, nullptr);
    UA_ServerConfig_addAllEndpoints(config);
    return server;
}

Bytes hello()
{
    Bytes m = {'H', 'E', 'L', 'F'};
    putUInt32(m, 32);
    for (uint32_t v : {0u, 65535u, 65535u, 0u, 0u})
        putUInt32(m, v);
    putUInt32(m, 0xFFFFFFFFu); // no endpoint URL
    return m;
}

// OPN header up to the end of the security header; its size is set later.
Bytes openHeader()
{
    Bytes m = {'O', 'P', 'N', 'F', 0, 0, 0, 0};
    putUInt32(m, 0);
    UA_String uri = UA_STRING(const_cast<char*>(kPolicyUri));
    const Bytes& clientCert = clientIdentity().certificate;
    UA_ByteString cert{clientCert.size(), const_cast<uint8_t*>(clientCert.data())};
    const Bytes& serverCert = serverIdentity().certificate;
    Bytes thumbprint = sha1(serverCert.data(), serverCert.size());
    UA_ByteString thumb{thumbprint.size(), thumbprint.data()};
    encodeBinary(&uri, &UA_TYPES[UA_TYPES_STRING], m);
    encodeBinary(&cert, &UA_TYPES[UA_TYPES_BYTESTRING], m);
    encodeBinary(&thumb, &UA_TYPES[UA_TYPES_BYTESTRING], m);
    return m;
}

UA_Server*& sharedServer()
{
    static UA_Server* server = makeServer();
    return server;
}

// Back to a server as new after an input that left something in it.
void resetServer()
{
    UA_Server*& server = sharedServer();
    if (server->sessions.empty() && server->connections.empty())
        return;
    UA_Server_delete(server);
    server = makeServer();
}

void serve(const Bytes& opn)
{
    Connection c;
    c.id = 1;
    Bytes stream = hello();
    stream.insert(stream.end(), opn.begin(), opn.end());
    receiveBytes(sharedServer(), c, stream.data(), stream.size());
}

void openAsItStands(const uint8_t* data, size_t size)
{
    Bytes m = openHeader();
    m.insert(m.end(), data, data + std::min<size_t>(size, 60000));
    writeUInt32At(m.data() + 4, uint32_t(m.size()));
    serve(m);
}

void openSignedAndEncrypted(const uint8_t* data, size_t size)
{
    EVP_PKEY* serverKey = serverIdentity().key.get();
    EVP_PKEY* clientKey = clientIdentity().key.get();
    const size_t plainBlock = rsaPlainBlockSize(serverKey, RsaPadding::OaepSha1);
    const size_t signatureSize = rsaBlockSize(clientKey);
    // The fuzz bytes fill whole blocks together with the signature.
    Bytes plain(data, data + std::min<size_t>(size, 20 * plainBlock));
    plain.resize(((plain.size() + signatureSize + plainBlock - 1) / plainBlock) * plainBlock - signatureSize);
    Bytes m = openHeader();
    const size_t blocks = (plain.size() + signatureSize) / plainBlock;
    writeUInt32At(m.data() + 4, uint32_t(m.size() + blocks * rsaBlockSize(serverKey)));
    Bytes signedPart = m;
    signedPart.insert(signedPart.end(), plain.begin(), plain.end());
    Bytes signature;
    if (!rsaSign(clientKey, EVP_sha256(), signedPart.data(), signedPart.size(), signature))
        abort();
    plain.insert(plain.end(), signature.begin(), signature.end());
    Bytes encrypted;
    if (!rsaEncrypt(serverKey, RsaPadding::OaepSha1, plain.data(), plain.size(), encrypted))
        abort();
    m.insert(m.end(), encrypted.begin(), encrypted.end());
    serve(m);
}

void userToken(const uint8_t* data, size_t size, bool encrypt)
{
    UA_Server* server = sharedServer();
    Bytes password(data, data + std::min<size_t>(size, 2000));
    if (encrypt) {
        Bytes encrypted;
        if (!rsaEncrypt(serverIdentity().key.get(), RsaPadding::OaepSha1, password.data(), password.size(),
                        encrypted))
            abort();
        password.swap(encrypted);
    }
    UA_UserNameIdentityToken token;
    UA_UserNameIdentityToken_init(&token);
    token.userName = UA_STRING(const_cast<char*>("user"));
    token.password = UA_ByteString{password.size(), password.data()};
    token.encryptionAlgorithm = UA_STRING(const_cast<char*>("http://www.w3.org/2001/04/xmlenc#rsa-oaep"));
    uint8_t nonceBytes[32] = {7, 7, 7};
    UA_ByteString nonce{sizeof nonceBytes, nonceBytes};
    Bytes out;
    UA_String uri = UA_STRING(const_cast<char*>(kPolicyUri));
    if (decryptUserPassword(server, nullptr, uri, nonce, token, out) == UA_STATUSCODE_GOOD && out.size() > size)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 4) {
    case 0:
        openAsItStands(data + 1, size - 1);
        break;
    case 1:
        openSignedAndEncrypted(data + 1, size - 1);
        break;
    default:
        userToken(data + 1, size - 1, data[0] % 4 == 2);
        break;
    }
    resetServer();
    // The refused inputs leave OpenSSL's reasons in this thread's error
    // queue (a bounded ring that the next errors overwrite). Left there, they
    // are allocations that outlive the input, and libFuzzer answers each such
    // input with a scan of the whole heap for leaks, which costs twenty times
    // the input itself.
    ERR_clear_error();
    return 0;
}

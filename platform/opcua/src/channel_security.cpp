/*
 * Protects and unprotects secure channel messages. OpenSecureChannel messages are signed with the
 * sender's RSA key and encrypted to the receiver's; the peer certificate is first checked against
 * the policy's key size range and the server's certificate verification, then kept on the
 * connection for the reply. deriveKeys turns the two nonces into one set of symmetric keys per
 * side, which later MSG chunks use: appendSymmetricChunk pads, HMAC-signs and AES-CBC encrypts
 * each chunk, and unprotectSymmetric reverses this in place.
 */
#include "channel_security.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace qopcua {

namespace {

// Past 2048-bit keys the padding length needs a second byte.
constexpr size_t kOneBytePaddingLimit = 256;

// Incoming chunks use the client's keys (server false) and outgoing ones the server's; any token
// id other than the current one falls back to the previous token's keys.
const SymmetricKeys& keysFor(const Connection& c, uint32_t tokenId, bool server)
{
    const TokenKeys& token = tokenId == c.tokenId ? c.security.current : c.security.previous;
    return server ? token.server : token.client;
}

// Length of the policy's symmetric digest, which is also the HMAC signature length of every
// symmetric chunk.
size_t symmetricSignatureSize(const Connection& c)
{
    return digestSize(c.security.policy->algorithms->symmetricDigest());
}

// Where the body ends before "padding size, padding, [extra size]" ahead of
// signatureStart; false when the padding does not fit.
bool stripPadding(const uint8_t* plain, size_t signatureStart, size_t bodyStart, bool twoBytes, size_t& bodyEnd)
{
    // The count is read backwards from signatureStart: with one byte, the last byte is the count;
    // with two, the last is the high byte and the one before it the low byte. Example, one byte:
    // body then 3,3,3,3 gives padding 3 and bodyEnd four bytes before signatureStart.
    const size_t sizeBytes = twoBytes ? 2 : 1;
    if (signatureStart < bodyStart + sizeBytes)
        return false;
    size_t padding = plain[signatureStart - 1];
    if (twoBytes)
        padding = padding << 8 | plain[signatureStart - 2];
    if (signatureStart - bodyStart < sizeBytes + padding)
        return false;
    bodyEnd = signatureStart - sizeBytes - padding;
    // Every padding byte repeats the low byte of the count.
    uint8_t diff = 0;
    // Covers the padding bytes and the low count byte, but not the high byte, and ORs the
    // differences over every byte rather than stopping at the first.
    for (size_t i = bodyEnd; i < signatureStart - (twoBytes ? 1 : 0); ++i)
        diff |= uint8_t(plain[i] ^ uint8_t(padding));
    return diff == 0;
}

void appendPadding(Bytes& out, size_t padding, bool twoBytes)
{
    // Writes the count byte and the padding bytes together, all equal to the low byte; the high
    // byte, when needed, comes last, as stripPadding expects.
    out.insert(out.end(), padding + 1, uint8_t(padding));
    if (twoBytes)
        out.push_back(uint8_t(padding >> 8));
}

UA_StatusCode readPeerCertificate(UA_Server* server, Connection& c, const PolicyContext& policy,
                                  const UA_ByteString& senderCertificate)
{
    // On an open channel the certificate is neither parsed nor verified again: the same policy
    // object is required, and the sender certificate must begin with the stored DER bytes.
    if (c.state == Connection::State::Open) {
        // A renewal keeps the policy and the client.
        const bool same = c.security.policy == &policy &&
                          senderCertificate.length >= c.security.peerCertificate.size() &&
                          memcmp(senderCertificate.data, c.security.peerCertificate.data(),
                                 c.security.peerCertificate.size()) == 0;
        return same ? UA_STATUSCODE_GOOD : UA_STATUSCODE_BADSECURITYCHECKSFAILED;
    }
    Bytes der;
    // parseCertificate also fills der, and that DER, not the raw sender bytes, is what gets
    // verified and stored.
    X509Ptr cert = parseCertificate(senderCertificate.data, senderCertificate.length, &der);
    if (!cert)
        return UA_STATUSCODE_BADCERTIFICATEINVALID;
    PkeyPtr key = publicKeyOf(cert.get());
    const PolicyAlgorithms& alg = *policy.algorithms;
    // The key size in bits must lie within the policy's range, both ends included.
    if (!key || keyBits(key.get()) < alg.minAsymmetricKeyBits || keyBits(key.get()) > alg.maxAsymmetricKeyBits)
        return UA_STATUSCODE_BADCERTIFICATEINVALID;
    const UA_CertificateVerification& cv = server->config.certificateVerification;
    if (cv.verifyCertificate) {
        UA_ByteString view{der.size(), der.data()};
        const UA_StatusCode rv = cv.verifyCertificate(cv.context, &view);
        if (rv != UA_STATUSCODE_GOOD)
            return rv;
    }
    // Stored only once every check has passed, so a rejected certificate leaves the connection's
    // earlier peer in place.
    c.security.peerCertificate = std::move(der);
    c.security.peerKey = std::move(key);
    return UA_STATUSCODE_GOOD;
}

} // namespace

const PolicyContext* findPolicyContext(const UA_Server* server, const UA_String& uri)
{
    for (size_t i = 0; i < server->config.securityPoliciesSize; ++i) {
        const UA_SecurityPolicy& p = server->config.securityPolicies[i];
        if (p.policyContext && UA_String_equal(&p.policyUri, &uri))
            return (const PolicyContext*)p.policyContext;
    }
    return nullptr;
}

UA_StatusCode unprotectOpen(UA_Server* server, Connection& c, const PolicyContext& policy, const uint8_t* msg,
                            size_t size, size_t headerEnd, const UA_ByteString& senderCertificate,
                            const UA_ByteString& receiverThumbprint, Bytes& plain)
{
    UA_StatusCode rv = readPeerCertificate(server, c, policy, senderCertificate);
    if (rv != UA_STATUSCODE_GOOD)
        return rv;
    // The receiver thumbprint must be exactly the SHA-1 of our own certificate.
    const Bytes ours = sha1(policy.certificate.data(), policy.certificate.size());
    if (receiverThumbprint.length != ours.size() || !sameBytes(receiverThumbprint.data, ours.data(), ours.size()))
        return UA_STATUSCODE_BADCERTIFICATEINVALID;

    const PolicyAlgorithms& alg = *policy.algorithms;
    Bytes decrypted;
    if (!rsaDecrypt(policy.privateKey.get(), alg.asymmetricPadding, msg + headerEnd, size - headerEnd, decrypted))
        return UA_STATUSCODE_BADSECURITYCHECKSFAILED;
    EVP_PKEY* peerKey = c.security.peerKey.get();
    // The signature was made with the peer's private key, so it is one block of the peer's key
    // long.
    const size_t signatureSize = rsaBlockSize(peerKey);
    if (decrypted.size() < signatureSize + kSequenceHeaderSize)
        return UA_STATUSCODE_BADSECURITYCHECKSFAILED;
    const size_t signatureStart = decrypted.size() - signatureSize;
    // The signature covers the clear headers up to headerEnd, followed by the decrypted bytes
    // before the signature.
    Bytes signedPart(msg, msg + headerEnd);
    signedPart.insert(signedPart.end(), decrypted.begin(), decrypted.begin() + long(signatureStart));
    if (!rsaVerify(peerKey, alg.asymmetricSignatureDigest(), signedPart.data(), signedPart.size(),
                   decrypted.data() + signatureStart, signatureSize))
        return UA_STATUSCODE_BADSECURITYCHECKSFAILED;
    size_t bodyEnd = 0;
    // The width of the count follows the key the message was encrypted to, ours, just as
    // protectOpen uses the peer's cipher block.
    const bool twoBytes = rsaBlockSize(policy.privateKey.get()) > kOneBytePaddingLimit;
    if (!stripPadding(decrypted.data(), signatureStart, kSequenceHeaderSize, twoBytes, bodyEnd))
        return UA_STATUSCODE_BADSECURITYCHECKSFAILED;
    // plain keeps the sequence header followed by the body; padding and signature are cut off.
    decrypted.resize(bodyEnd);
    plain.swap(decrypted);
    return UA_STATUSCODE_GOOD;
}

bool protectOpen(const Connection& c, const Bytes& sequenceAndBody, Bytes& out)
{
    const PolicyContext& policy = *c.security.policy;
    const PolicyAlgorithms& alg = *policy.algorithms;
    EVP_PKEY* peerKey = c.security.peerKey.get();
    EVP_PKEY* ownKey = policy.privateKey.get();

    Bytes securityHeader;
    UA_String uri = UA_STRING(const_cast<char*>(alg.uri));
    UA_ByteString certificate{policy.certificate.size(), const_cast<uint8_t*>(policy.certificate.data())};
    Bytes thumbprint = sha1(c.security.peerCertificate.data(), c.security.peerCertificate.size());
    UA_ByteString thumb{thumbprint.size(), thumbprint.data()};
    encodeBinary(&uri, &UA_TYPES[UA_TYPES_STRING], securityHeader);
    encodeBinary(&certificate, &UA_TYPES[UA_TYPES_BYTESTRING], securityHeader);
    encodeBinary(&thumb, &UA_TYPES[UA_TYPES_BYTESTRING], securityHeader);

    const size_t plainBlock = rsaPlainBlockSize(peerKey, alg.asymmetricPadding);
    const size_t cipherBlock = rsaBlockSize(peerKey);
    const size_t signatureSize = rsaBlockSize(ownKey);
    const bool twoBytes = cipherBlock > kOneBytePaddingLimit;
    if (plainBlock == 0)
        return false;
    // Bytes to encrypt before padding: sequence header and body, one count byte, a second for
    // large keys, and our signature. Example: a 214-byte plain block, a 256-byte signature and 100
    // bytes in give 357; padding 71 makes 428, two blocks.
    const size_t unpadded = sequenceAndBody.size() + 1 + (twoBytes ? 1 : 0) + signatureSize;
    const size_t padding = (plainBlock - unpadded % plainBlock) % plainBlock;
    const size_t blocks = (unpadded + padding) / plainBlock;
    // Each plain block becomes one cipher block, so total is known before signing, which it must
    // be, because the size field is covered by the signature.
    const size_t total = kChannelHeaderSize + securityHeader.size() + blocks * cipherBlock;

    out.clear();
    out.insert(out.end(), {'O', 'P', 'N', 'F'});
    putUInt32(out, uint32_t(total));
    putUInt32(out, c.id);
    out.insert(out.end(), securityHeader.begin(), securityHeader.end());
    const size_t encryptedStart = out.size();
    out.insert(out.end(), sequenceAndBody.begin(), sequenceAndBody.end());
    appendPadding(out, padding, twoBytes);
    Bytes signature;
    // Signs everything written so far, message and security headers included, and requires exactly
    // one block of our key.
    if (!rsaSign(ownKey, alg.asymmetricSignatureDigest(), out.data(), out.size(), signature) ||
        signature.size() != signatureSize)
        return false;
    out.insert(out.end(), signature.begin(), signature.end());
    Bytes encrypted;
    if (!rsaEncrypt(peerKey, alg.asymmetricPadding, out.data() + encryptedStart, out.size() - encryptedStart,
                    encrypted))
        return false;
    // Replaces the plaintext from the sequence header on with its ciphertext; a size other than
    // the announced total fails the call.
    out.resize(encryptedStart);
    out.insert(out.end(), encrypted.begin(), encrypted.end());
    return out.size() == total;
}

void deriveKeys(const PolicyAlgorithms& algorithms, const Bytes& clientNonce, const Bytes& serverNonce,
                TokenKeys& keys)
{
    const size_t signing = algorithms.signingKeyLength;
    const size_t encrypting = algorithms.encryptingKeyLength;
    // Each side's material is signing key, encrypting key, then one symmetric block of IV, in that
    // order; split takes the IV as everything past the two keys.
    const size_t length = signing + encrypting + kSymmetricBlockSize;
    auto split = [&](const Bytes& material, SymmetricKeys& out) {
        out.signing.assign(material.begin(), material.begin() + long(signing));
        out.encrypting.assign(material.begin() + long(signing), material.begin() + long(signing + encrypting));
        out.iv.assign(material.begin() + long(signing + encrypting), material.end());
    };
    const EVP_MD* digest = algorithms.symmetricDigest();
    // The client's keys come from our nonce as the secret, ours from its.
    split(pseudoRandom(digest, serverNonce, clientNonce, length), keys.client);
    split(pseudoRandom(digest, clientNonce, serverNonce, length), keys.server);
}

UA_StatusCode unprotectSymmetric(Connection& c, uint8_t* msg, size_t size, size_t& plainEnd)
{
    if (!c.security.policy || c.security.mode == UA_MESSAGESECURITYMODE_NONE) {
        plainEnd = size;
        return UA_STATUSCODE_GOOD;
    }
    const SymmetricKeys& keys = keysFor(c, readUInt32(msg + kChannelHeaderSize), false);
    const bool encrypted = c.security.mode == UA_MESSAGESECURITYMODE_SIGNANDENCRYPT;
    const size_t signatureSize = symmetricSignatureSize(c);
    // The least a secured chunk can hold: both headers, a full signature and, when encrypted, one
    // count byte.
    if (size < kSymmetricChunkHeaderSize + kSequenceHeaderSize + signatureSize + (encrypted ? 1 : 0))
        return UA_STATUSCODE_BADSECURITYCHECKSFAILED;
    // Decrypts in place everything after the chunk header, before the HMAC is checked, so the
    // caller's buffer holds plaintext from here on.
    if (encrypted && !aesCbc(keys.encrypting, keys.iv, false, msg + kSymmetricChunkHeaderSize,
                             size - kSymmetricChunkHeaderSize))
        return UA_STATUSCODE_BADSECURITYCHECKSFAILED;
    const size_t signatureStart = size - signatureSize;
    // The HMAC runs from the start of the message up to the signature, headers included.
    const Bytes mac = hmac(c.security.policy->algorithms->symmetricDigest(), keys.signing, msg, signatureStart);
    if (mac.size() != signatureSize || !sameBytes(mac.data(), msg + signatureStart, signatureSize))
        return UA_STATUSCODE_BADSECURITYCHECKSFAILED;
    plainEnd = signatureStart;
    // Only encrypted chunks carry padding; its count is always one byte here.
    if (encrypted &&
        !stripPadding(msg, signatureStart, kSymmetricChunkHeaderSize + kSequenceHeaderSize, false, plainEnd))
        return UA_STATUSCODE_BADSECURITYCHECKSFAILED;
    return UA_STATUSCODE_GOOD;
}

size_t maxChunkBody(const Connection& c)
{
    const size_t buffer = c.sendBufferSize;
    const size_t fixed = kSymmetricChunkHeaderSize + kSequenceHeaderSize;
    if (!c.security.policy || c.security.mode == UA_MESSAGESECURITYMODE_NONE)
        return buffer - fixed;
    const size_t signatureSize = symmetricSignatureSize(c);
    if (c.security.mode == UA_MESSAGESECURITYMODE_SIGN)
        return buffer - fixed - signatureSize;
    // Only whole AES blocks after the chunk header count. Example with an 8192-byte buffer,
    // 16-byte chunk header and block, 8-byte sequence header and 32-byte signature: 8176 − 8 − 32
    // − 1 = 8135.
    const size_t encryptable = (buffer - kSymmetricChunkHeaderSize) / kSymmetricBlockSize * kSymmetricBlockSize;
    return encryptable - kSequenceHeaderSize - signatureSize - 1;
}

void appendSymmetricChunk(Connection& c, Bytes& out, char chunk, uint32_t requestId, const uint8_t* body,
                          size_t len)
{
    const size_t start = out.size();
    out.insert(out.end(), {'M', 'S', 'G', uint8_t(chunk)});
    // Placeholder until the chunk's final length is known.
    putUInt32(out, 0); // size, set below
    putUInt32(out, c.id);
    putUInt32(out, c.sendTokenId);
    putUInt32(out, ++c.sendSequenceNumber);
    putUInt32(out, requestId);
    out.insert(out.end(), body, body + len);
    const bool secure = c.security.policy && c.security.mode != UA_MESSAGESECURITYMODE_NONE;
    if (!secure) {
        writeUInt32At(out.data() + start + 4, uint32_t(out.size() - start));
        return;
    }
    const bool encrypted = c.security.mode == UA_MESSAGESECURITYMODE_SIGNANDENCRYPT;
    const size_t signatureSize = symmetricSignatureSize(c);
    if (encrypted) {
        // Example with a 16-byte block, 8-byte sequence header, 100-byte body and 32-byte
        // signature: 141 bytes, padding 3, so four bytes (count and three padding) bring it to
        // 144.
        const size_t unpadded = kSequenceHeaderSize + len + 1 + signatureSize;
        appendPadding(out, (kSymmetricBlockSize - unpadded % kSymmetricBlockSize) % kSymmetricBlockSize, false);
    }
    // The size already counts the signature, which is appended later, because the HMAC covers the
    // size field.
    writeUInt32At(out.data() + start + 4, uint32_t(out.size() - start + signatureSize));
    const SymmetricKeys& keys = keysFor(c, c.sendTokenId, true);
    const Bytes mac =
        hmac(c.security.policy->algorithms->symmetricDigest(), keys.signing, out.data() + start, out.size() - start);
    out.insert(out.end(), mac.begin(), mac.end());
    // Runs in place from the sequence header through the signature, after the HMAC was taken over
    // the plaintext.
    if (encrypted)
        aesCbc(keys.encrypting, keys.iv, true, out.data() + start + kSymmetricChunkHeaderSize,
               out.size() - start - kSymmetricChunkHeaderSize);
}

} // namespace qopcua

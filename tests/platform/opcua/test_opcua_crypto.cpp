// The secure channel's cryptography: key derivation against OpenSSL's own
// TLS PRF, and symmetric chunks that come back whole through the receiving
// side for every body length around the block boundaries, and are refused
// once a byte changes.
#include "channel_security.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/kdf.h>

using namespace qopcua;

namespace {

// P_hash is the TLS 1.2 PRF with an empty label: OpenSSL's KDF is the oracle.
Bytes tlsPrf(const char* digest, const Bytes& secret, const Bytes& seed, size_t length)
{
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr);
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(digest), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, const_cast<uint8_t*>(secret.data()),
                                          secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, const_cast<uint8_t*>(seed.data()), seed.size()),
        OSSL_PARAM_construct_end()};
    Bytes out(length);
    const int ok = EVP_KDF_derive(ctx, out.data(), out.size(), params);
    EVP_KDF_CTX_free(ctx);
    EVP_KDF_free(kdf);
    return ok == 1 ? out : Bytes();
}

Bytes pattern(size_t n, uint8_t start)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(start + i * 7);
    return b;
}

} // namespace

TEST(OpcuaCrypto, KeyDerivationMatchesTlsPrf)
{
    const Bytes secret = pattern(32, 1), seed = pattern(32, 90);
    EXPECT_EQ(pseudoRandom(EVP_sha256(), secret, seed, 80), tlsPrf("SHA256", secret, seed, 80));
    // TLS 1.0's PRF mixes MD5 in; with SHA-1 alone the 1.2 form applies.
    EXPECT_EQ(pseudoRandom(EVP_sha1(), secret, seed, 72), tlsPrf("SHA1", secret, seed, 72));
}

TEST(OpcuaCrypto, DerivedKeysHaveThePolicyLengths)
{
    const struct {
        const char* uri;
        size_t signing, encrypting;
    } cases[] = {
        {"http://opcfoundation.org/UA/SecurityPolicy#Basic128Rsa15", 16, 16},
        {"http://opcfoundation.org/UA/SecurityPolicy#Basic256", 24, 32},
        {"http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256", 32, 32},
    };
    const Bytes clientNonce = pattern(32, 3), serverNonce = pattern(32, 200);
    for (const auto& tc : cases) {
        const PolicyAlgorithms* alg = findPolicyAlgorithms(tc.uri);
        ASSERT_NE(alg, nullptr) << tc.uri;
        TokenKeys keys;
        deriveKeys(*alg, clientNonce, serverNonce, keys);
        EXPECT_EQ(keys.client.signing.size(), tc.signing);
        EXPECT_EQ(keys.client.encrypting.size(), tc.encrypting);
        EXPECT_EQ(keys.client.iv.size(), 16u);
        // Each side's keys are the start of its own PRF stream.
        const Bytes client = pseudoRandom(alg->symmetricDigest(), serverNonce, clientNonce, tc.signing);
        EXPECT_EQ(keys.client.signing, client);
        EXPECT_NE(keys.client.signing, keys.server.signing);
    }
    EXPECT_EQ(findPolicyAlgorithms("http://opcfoundation.org/UA/SecurityPolicy#None"), nullptr);
}

TEST(OpcuaCrypto, SymmetricChunksRoundTripAndRefuseTampering)
{
    for (const char* uri : {"http://opcfoundation.org/UA/SecurityPolicy#Basic128Rsa15",
                            "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256"}) {
        PolicyContext policy;
        policy.algorithms = findPolicyAlgorithms(uri);
        for (UA_MessageSecurityMode mode : {UA_MESSAGESECURITYMODE_SIGN, UA_MESSAGESECURITYMODE_SIGNANDENCRYPT}) {
            Connection c;
            c.id = 7;
            c.tokenId = c.sendTokenId = 1;
            c.sendBufferSize = 8192;
            c.security.policy = &policy;
            c.security.mode = mode;
            deriveKeys(*policy.algorithms, pattern(32, 5), pattern(32, 9), c.security.current);
            // What we send must pass our own check when both sides share keys.
            c.security.current.client = c.security.current.server;
            for (size_t len = 0; len < 70; ++len) {
                const Bytes body = pattern(len, uint8_t(len));
                Bytes chunk;
                appendSymmetricChunk(c, chunk, 'F', 42, body.data(), body.size());
                ASSERT_EQ(readUInt32(chunk.data() + 4), chunk.size());
                if (mode == UA_MESSAGESECURITYMODE_SIGNANDENCRYPT) {
                    EXPECT_EQ((chunk.size() - 16) % 16, 0u);
                }
                Bytes copy = chunk;
                size_t end = 0;
                ASSERT_EQ(unprotectSymmetric(c, copy.data(), copy.size(), end), UA_STATUSCODE_GOOD) << len;
                EXPECT_EQ(readUInt32(copy.data() + 20), 42u);
                EXPECT_EQ(Bytes(copy.begin() + 24, copy.begin() + long(end)), body) << uri << " " << len;

                chunk[chunk.size() / 2 + 4] ^= 0x01;
                EXPECT_EQ(unprotectSymmetric(c, chunk.data(), chunk.size(), end),
                          UA_STATUSCODE_BADSECURITYCHECKSFAILED);
            }
            // The largest body we put in one chunk keeps it within the buffer.
            const Bytes largest(maxChunkBody(c), 0xAB);
            Bytes chunk;
            appendSymmetricChunk(c, chunk, 'F', 1, largest.data(), largest.size());
            EXPECT_LE(chunk.size(), 8192u);
            EXPECT_GT(chunk.size(), 8192u - 16);
        }
    }
}

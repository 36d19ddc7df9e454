// The cryptographic primitives of the encrypting security policies, over
// OpenSSL: RSA encryption and signatures, HMAC, AES-CBC, the P_SHA key
// derivation, certificates and private keys in DER or PEM.
#pragma once

#include "binary_codec.h"

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct evp_md_st EVP_MD;
typedef struct evp_cipher_st EVP_CIPHER;

namespace qopcua {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const;
};
struct X509Free {
    void operator()(X509* cert) const;
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

enum class RsaPadding { Pkcs1, OaepSha1 };

// What one security policy uses. The None policy has no entry.
struct PolicyAlgorithms {
    const char* uri;
    RsaPadding asymmetricPadding;
    const char* asymmetricEncryptionUri;
    const EVP_MD* (*asymmetricSignatureDigest)();
    const char* asymmetricSignatureUri;
    const EVP_MD* (*symmetricDigest)(); // HMAC and key derivation
    size_t signingKeyLength;
    size_t encryptingKeyLength;
    size_t nonceLength;
    size_t minAsymmetricKeyBits;
    size_t maxAsymmetricKeyBits;
};

// Null for policy None and for unknown URIs.
const PolicyAlgorithms* findPolicyAlgorithms(const UA_String& uri);
const PolicyAlgorithms* findPolicyAlgorithms(const char* uri);

constexpr size_t kSymmetricBlockSize = 16;

// Plain bytes that fit one RSA block of the key with the padding.
size_t rsaPlainBlockSize(EVP_PKEY* key, RsaPadding padding);
size_t rsaBlockSize(EVP_PKEY* key);
size_t keyBits(EVP_PKEY* key);

// Block by block; false when a block fails.
bool rsaEncrypt(EVP_PKEY* publicKey, RsaPadding padding, const uint8_t* data, size_t len, Bytes& out);
bool rsaDecrypt(EVP_PKEY* privateKey, RsaPadding padding, const uint8_t* data, size_t len, Bytes& out);
bool rsaSign(EVP_PKEY* privateKey, const EVP_MD* digest, const uint8_t* data, size_t len, Bytes& signature);
bool rsaVerify(EVP_PKEY* publicKey, const EVP_MD* digest, const uint8_t* data, size_t len, const uint8_t* signature,
               size_t signatureLen);

size_t digestSize(const EVP_MD* digest);
Bytes hmac(const EVP_MD* digest, const Bytes& key, const uint8_t* data, size_t len);
// In place, without padding of its own: len is a multiple of the block size.
bool aesCbc(const Bytes& key, const Bytes& iv, bool encrypt, uint8_t* data, size_t len);
// P_SHA1 / P_SHA256 of the TLS 1.0/1.2 pseudo-random function.
Bytes pseudoRandom(const EVP_MD* digest, const Bytes& secret, const Bytes& seed, size_t length);
Bytes sha1(const uint8_t* data, size_t len);
bool secureRandom(uint8_t* out, size_t len);
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t len); // constant time

// A certificate in DER or PEM: the parsed certificate and its DER bytes.
X509Ptr parseCertificate(const uint8_t* data, size_t len, Bytes* der = nullptr);
PkeyPtr parsePrivateKey(const uint8_t* data, size_t len);
PkeyPtr publicKeyOf(X509* cert);
bool keyMatchesCertificate(EVP_PKEY* key, X509* cert);

} // namespace qopcua

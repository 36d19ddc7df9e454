/*
 * Implements the security policies' primitives on OpenSSL's EVP interface; failure comes back as
 * false, null or an empty result. kPolicies is the one table of policies. findPolicyAlgorithms
 * picks a row by URI, and that row's padding, digests and key lengths are passed to the other
 * functions. RSA work is split into key-sized blocks, pseudoRandom chains hmac calls to derive
 * keys, and aesCbc uses such keys in place. Certificates and private keys are tried as DER first,
 * then PEM.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstring>

namespace qopcua {

// Deleter of PkeyPtr, so a key from parsePrivateKey or publicKeyOf is released when its pointer
// goes out of scope.
void PkeyFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

// Deleter of X509Ptr, paired with parseCertificate in the same way.
void X509Free::operator()(X509* cert) const
{
    X509_free(cert);
}

namespace {

// Fields follow PolicyAlgorithms: the three numbers of 16 to 32 are the signing key, encrypting
// key and nonce lengths in bytes, and the last two are the allowed RSA key sizes in bits. The
// encrypting key length later selects AES-128 or AES-256 in aesCbc.
const PolicyAlgorithms kPolicies[] = {
    {"http://opcfoundation.org/UA/SecurityPolicy#Basic128Rsa15", RsaPadding::Pkcs1,
     "http://www.w3.org/2001/04/xmlenc#rsa-1_5", EVP_sha1, "http://www.w3.org/2000/09/xmldsig#rsa-sha1", EVP_sha1,
     16, 16, 16, 1024, 2048},
    {"http://opcfoundation.org/UA/SecurityPolicy#Basic256", RsaPadding::OaepSha1,
     "http://www.w3.org/2001/04/xmlenc#rsa-oaep", EVP_sha1, "http://www.w3.org/2000/09/xmldsig#rsa-sha1", EVP_sha1,
     24, 32, 32, 1024, 2048},
    {"http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256", RsaPadding::OaepSha1,
     "http://www.w3.org/2001/04/xmlenc#rsa-oaep", EVP_sha256, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
     EVP_sha256, 32, 32, 32, 2048, 4096},
};

struct CtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// OAEP here always uses SHA-1 for both its hash and MGF1, even for Basic256Sha256; false if
// OpenSSL rejects any one of the settings.
bool setPadding(EVP_PKEY_CTX* ctx, RsaPadding padding)
{
    if (padding == RsaPadding::Pkcs1)
        return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0;
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
           EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) > 0;
}

// An encrypted key file is refused rather than asking for a pass phrase
// on the terminal.
int noPassphrase(char*, int, int, void*)
{
    return 0;
}

} // namespace

const PolicyAlgorithms* findPolicyAlgorithms(const UA_String& uri)
{
    for (const PolicyAlgorithms& p : kPolicies) {
        // The length is compared first, so a URI that is only a prefix of an entry does not match;
        // the None URI has no row and yields null.
        if (uri.length == strlen(p.uri) && memcmp(uri.data, p.uri, uri.length) == 0)
            return &p;
    }
    return nullptr;
}

const PolicyAlgorithms* findPolicyAlgorithms(const char* uri)
{
    UA_String s = UA_STRING(const_cast<char*>(uri));
    return findPolicyAlgorithms(s);
}

size_t rsaBlockSize(EVP_PKEY* key)
{
    return size_t(EVP_PKEY_get_size(key));
}

size_t keyBits(EVP_PKEY* key)
{
    return size_t(EVP_PKEY_get_bits(key));
}

size_t rsaPlainBlockSize(EVP_PKEY* key, RsaPadding padding)
{
    // PKCS#1 v1.5 padding takes 11 bytes per block and OAEP with SHA-1 takes 42. A 2048-bit key
    // has 256-byte blocks, which leaves 245 or 214 plain bytes. A key no larger than the overhead
    // gives 0, which rsaEncrypt treats as failure.
    const size_t overhead = padding == RsaPadding::Pkcs1 ? 11 : 42;
    const size_t block = rsaBlockSize(key);
    return block > overhead ? block - overhead : 0;
}

bool rsaEncrypt(EVP_PKEY* publicKey, RsaPadding padding, const uint8_t* data, size_t len, Bytes& out)
{
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(publicKey, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 || !setPadding(ctx.get(), padding))
        return false;
    const size_t plainBlock = rsaPlainBlockSize(publicKey, padding);
    const size_t block = rsaBlockSize(publicKey);
    if (plainBlock == 0)
        return false;
    out.clear();
    // Each piece of at most plainBlock bytes becomes one full block. For example, 300 bytes under
    // OAEP with a 2048-bit key are split 214 + 86, giving 512 bytes. Empty input gives an empty
    // out and true.
    for (size_t from = 0; from < len; from += plainBlock) {
        const size_t n = std::min(plainBlock, len - from);
        const size_t at = out.size();
        out.resize(at + block);
        size_t written = block;
        // A shorter block fails, so out is always whole blocks, as rsaDecrypt requires.
        if (EVP_PKEY_encrypt(ctx.get(), out.data() + at, &written, data + from, n) <= 0 || written != block)
            return false;
    }
    return true;
}

bool rsaDecrypt(EVP_PKEY* privateKey, RsaPadding padding, const uint8_t* data, size_t len, Bytes& out)
{
    const size_t block = rsaBlockSize(privateKey);
    // Ciphertext must be whole blocks. Unpadding shrinks each block, so only the written bytes are
    // appended.
    if (block == 0 || len % block != 0)
        return false;
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(privateKey, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 || !setPadding(ctx.get(), padding))
        return false;
    out.clear();
    Bytes plain(block);
    for (size_t from = 0; from < len; from += block) {
        size_t written = plain.size();
        if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &written, data + from, block) <= 0)
            return false;
        out.insert(out.end(), plain.begin(), plain.begin() + long(written));
    }
    return true;
}

bool rsaSign(EVP_PKEY* privateKey, const EVP_MD* digest, const uint8_t* data, size_t len, Bytes& signature)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx)
        return false;
    size_t sigLen = 0;
    // The first call only asks for the maximum signature length; the second writes the signature
    // and may report fewer bytes, hence the second resize.
    bool ok = EVP_DigestSignInit(ctx, nullptr, digest, nullptr, privateKey) > 0 &&
              EVP_DigestSign(ctx, nullptr, &sigLen, data, len) > 0;
    if (ok) {
        signature.resize(sigLen);
        ok = EVP_DigestSign(ctx, signature.data(), &sigLen, data, len) > 0;
        signature.resize(sigLen);
    }
    EVP_MD_CTX_free(ctx);
    return ok;
}

bool rsaVerify(EVP_PKEY* publicKey, const EVP_MD* digest, const uint8_t* data, size_t len, const uint8_t* signature,
               size_t signatureLen)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx)
        return false;
    // Only a result of 1 means a valid signature; 0 and negative errors both yield false.
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, digest, nullptr, publicKey) > 0 &&
                    EVP_DigestVerify(ctx, signature, signatureLen, data, len) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

size_t digestSize(const EVP_MD* digest)
{
    return size_t(EVP_MD_get_size(digest));
}

Bytes hmac(const EVP_MD* digest, const Bytes& key, const uint8_t* data, size_t len)
{
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int outLen = 0;
    // Failure gives an empty result, which ends pseudoRandom's loop.
    if (!HMAC(digest, key.data(), int(key.size()), data, len, out.data(), &outLen))
        outLen = 0;
    out.resize(outLen);
    return out;
}

bool aesCbc(const Bytes& key, const Bytes& iv, bool encrypt, uint8_t* data, size_t len)
{
    // The key length selects AES-128 or AES-256. Any other length, an IV not of 16 bytes, or a len
    // not a multiple of 16 fails before any work.
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc() : key.size() == 32 ? EVP_aes_256_cbc() : nullptr;
    if (!cipher || iv.size() != kSymmetricBlockSize || len % kSymmetricBlockSize != 0)
        return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int outLen = 0;
    // With padding off, one update handles all len bytes in place, so outLen must equal len and no
    // final call is needed.
    bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) > 0 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) > 0 && EVP_CipherUpdate(ctx, data, &outLen, data, int(len)) > 0 &&
              size_t(outLen) == len;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

Bytes pseudoRandom(const EVP_MD* digest, const Bytes& secret, const Bytes& seed, size_t length)
{
    // A(0) = seed, A(i) = HMAC(secret, A(i-1)); output HMAC(secret, A(i) + seed)...
    Bytes out;
    Bytes a = hmac(digest, secret, seed.data(), seed.size());
    // Appends one digest-sized block per round, then cuts to length: SHA-256 with length 80 gives
    // three 32-byte blocks, 96 bytes, trimmed to 80.
    while (out.size() < length && !a.empty()) {
        Bytes input = a;
        input.insert(input.end(), seed.begin(), seed.end());
        const Bytes block = hmac(digest, secret, input.data(), input.size());
        out.insert(out.end(), block.begin(), block.end());
        a = hmac(digest, secret, a.data(), a.size());
    }
    out.resize(length);
    return out;
}

Bytes sha1(const uint8_t* data, size_t len)
{
    Bytes out(SHA_DIGEST_LENGTH);
    SHA1(data, len, out.data());
    return out;
}

bool secureRandom(uint8_t* out, size_t len)
{
    return RAND_bytes(out, int(len)) == 1;
}

bool sameBytes(const uint8_t* a, const uint8_t* b, size_t len)
{
    // The time taken does not depend on where the bytes first differ; only equality is reported,
    // not order.
    return CRYPTO_memcmp(a, b, len) == 0;
}

X509Ptr parseCertificate(const uint8_t* data, size_t len, Bytes* der)
{
    // Null, empty and over-16 MiB inputs are refused before any parsing.
    if (!data || len == 0 || len > (1u << 24))
        return nullptr;
    const unsigned char* p = data;
    X509Ptr cert(d2i_X509(nullptr, &p, long(len)));
    if (!cert) {
        BIO* bio = BIO_new_mem_buf(data, int(len));
        if (bio)
            cert.reset(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
        BIO_free(bio);
    }
    // The DER bytes are re-encoded from the parsed certificate, so PEM input yields DER too; if
    // that encoding fails, null is returned.
    if (cert && der) {
        unsigned char* buf = nullptr;
        const int n = i2d_X509(cert.get(), &buf);
        if (n <= 0)
            return nullptr;
        der->assign(buf, buf + n);
        OPENSSL_free(buf);
    }
    return cert;
}

PkeyPtr parsePrivateKey(const uint8_t* data, size_t len)
{
    if (!data || len == 0 || len > (1u << 24))
        return nullptr;
    const unsigned char* p = data;
    PkeyPtr key(d2i_AutoPrivateKey(nullptr, &p, long(len)));
    if (!key) {
        BIO* bio = BIO_new_mem_buf(data, int(len));
        if (bio)
            key.reset(PEM_read_bio_PrivateKey(bio, nullptr, noPassphrase, nullptr));
        BIO_free(bio);
    }
    // Non-RSA keys are refused and freed by the PkeyPtr.
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return nullptr;
    return key;
}

PkeyPtr publicKeyOf(X509* cert)
{
    PkeyPtr key(X509_get_pubkey(cert));
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return nullptr;
    return key;
}

bool keyMatchesCertificate(EVP_PKEY* key, X509* cert)
{
    return X509_check_private_key(cert, key) == 1;
}

} // namespace qopcua

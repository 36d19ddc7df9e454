// Checking a peer's certificate against a trust list, issuer certificates
// and revocation lists, given as byte strings or as folders of files.
#include "crypto.h"
#include "server_internal.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/pem.h>

#include <dirent.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace qopcua;

namespace {

// Files larger than this, 1 MiB, are skipped when a folder is read, as are empty ones.
constexpr size_t kMaxFileSize = 1u << 20;

// Certificates and revocation lists as raw bytes, DER or PEM; verifyAgainst parses them anew on
// each call.
struct TrustLists {
    std::vector<Bytes> trusted;
    std::vector<Bytes> issuers;
    std::vector<Bytes> revocations;
};

// An empty issuer or revocation path means that folder is not read.
struct FolderVerification {
    std::string trustFolder;
    std::string issuerFolder;
    std::string revocationFolder;
};

// Every regular file of the folder; false when the folder cannot be read.
bool readFolder(const std::string& folder, std::vector<Bytes>& out)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    // Entries beginning with a dot are skipped, which covers "." and ".." as well as hidden files;
    // a file that cannot be opened is passed over without failing the folder.
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(folder + "/" + entry->d_name, std::ios::binary);
        if (!in)
            continue;
        Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!data.empty() && data.size() <= kMaxFileSize)
            out.push_back(std::move(data));
    }
    closedir(dir);
    return true;
}

// Tries DER first, then PEM through a memory BIO; returns null when neither parses, and the caller
// frees the result.
X509_CRL* parseCrl(const Bytes& data)
{
    const unsigned char* p = data.data();
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, long(data.size()));
    if (!crl) {
        BIO* bio = BIO_new_mem_buf(data.data(), int(data.size()));
        if (bio)
            crl = PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    }
    return crl;
}

// A missing revocation list means nothing is known revoked by that issuer.
int allowMissingCrl(int ok, X509_STORE_CTX* ctx)
{
    // Only the missing-CRL error becomes success, so an issuer without a loaded list passes while
    // a listed revocation still fails.
    const int error = X509_STORE_CTX_get_error(ctx);
    if (!ok && error == X509_V_ERR_UNABLE_TO_GET_CRL)
        return 1;
    return ok;
}

// Anything not listed, such as an issuer that cannot be found, becomes BadCertificateUntrusted.
UA_StatusCode statusOf(int error)
{
    switch (error) {
    case X509_V_OK:
        return UA_STATUSCODE_GOOD;
    case X509_V_ERR_CERT_REVOKED:
        return UA_STATUSCODE_BADCERTIFICATEREVOKED;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return UA_STATUSCODE_BADCERTIFICATETIMEINVALID;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_CERT_REJECTED:
        return UA_STATUSCODE_BADCERTIFICATEINVALID;
    default:
        return UA_STATUSCODE_BADCERTIFICATEUNTRUSTED;
    }
}

// Builds a fresh store per call: trusted certificates go into the store, issuers only into the
// untrusted pool used to build chains, so an issuer alone never makes a certificate trusted.
UA_StatusCode verifyAgainst(const TrustLists& lists, const UA_ByteString* certificate)
{
    X509Ptr cert = parseCertificate(certificate->data, certificate->length);
    if (!cert)
        return UA_STATUSCODE_BADCERTIFICATEINVALID;
    X509_STORE* store = X509_STORE_new();
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    // A failed allocation of store, stack or context skips to the cleanup and returns this.
    UA_StatusCode rv = UA_STATUSCODE_BADOUTOFMEMORY;
    if (store && untrusted && ctx) {
        for (const Bytes& b : lists.trusted) {
            // Entries that do not parse are skipped; the store takes its own reference, so the
            // X509Ptr frees ours.
            if (X509Ptr c = parseCertificate(b.data(), b.size()))
                X509_STORE_add_cert(store, c.get());
        }
        for (const Bytes& b : lists.issuers) {
            // release hands the certificate to the stack, which sk_X509_pop_free frees below; if
            // the push fails it is freed here.
            if (X509* c = parseCertificate(b.data(), b.size()).release()) {
                if (!sk_X509_push(untrusted, c))
                    X509_free(c);
            }
        }
        bool anyCrl = false;
        for (const Bytes& b : lists.revocations) {
            if (X509_CRL* crl = parseCrl(b)) {
                // The store keeps its own reference; anyCrl turns true only when at least one list
                // was added.
                anyCrl = X509_STORE_add_crl(store, crl) == 1 || anyCrl;
                X509_CRL_free(crl);
            }
        }
        // A certificate in the trust list is trusted itself, CA or not.
        unsigned long flags = X509_V_FLAG_PARTIAL_CHAIN;
        // Revocation is checked for the whole chain only when some list was loaded; with none, no
        // CRL check is asked for.
        if (anyCrl)
            flags |= X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL;
        X509_STORE_set_flags(store, flags);
        X509_STORE_set_verify_cb(store, allowMissingCrl);
        if (X509_STORE_CTX_init(ctx, store, cert.get(), untrusted) == 1) {
            const int ok = X509_verify_cert(ctx);
            rv = ok == 1 ? UA_STATUSCODE_GOOD : statusOf(X509_STORE_CTX_get_error(ctx));
            // A failure that leaves X509_V_OK as the error would map to Good, so it is made
            // untrusted.
            if (ok != 1 && rv == UA_STATUSCODE_GOOD)
                rv = UA_STATUSCODE_BADCERTIFICATEUNTRUSTED;
        }
    }
    X509_STORE_CTX_free(ctx);
    sk_X509_pop_free(untrusted, X509_free);
    X509_STORE_free(store);
    return rv;
}

UA_StatusCode verifyWithLists(void* context, const UA_ByteString* certificate)
{
    return verifyAgainst(*(const TrustLists*)context, certificate);
}

UA_StatusCode verifyWithFolders(void* context, const UA_ByteString* certificate)
{
    // The folders are read again on every verification, so changed files count from the next one;
    // an unreadable trust folder rejects, while unreadable issuer or revocation folders just stay
    // empty.
    const FolderVerification& f = *(const FolderVerification*)context;
    TrustLists lists;
    if (!readFolder(f.trustFolder, lists.trusted))
        return UA_STATUSCODE_BADCERTIFICATEUNTRUSTED;
    if (!f.issuerFolder.empty())
        readFolder(f.issuerFolder, lists.issuers);
    if (!f.revocationFolder.empty())
        readFolder(f.revocationFolder, lists.revocations);
    return verifyAgainst(lists, certificate);
}

UA_StatusCode acceptAll(void*, const UA_ByteString*)
{
    return UA_STATUSCODE_GOOD;
}

// T must be the type that the setup installing this clear function stored in context.
template <typename T>
void clearWith(UA_CertificateVerification* cv)
{
    delete (T*)cv->context;
    memset(cv, 0, sizeof(*cv));
}

void clearAcceptAll(UA_CertificateVerification* cv)
{
    memset(cv, 0, sizeof(*cv));
}

// Runs the previous clear, which frees its context, then zeroes the struct so no old callback or
// context stays.
void replace(UA_CertificateVerification* cv)
{
    if (cv->clear)
        cv->clear(cv);
    memset(cv, 0, sizeof(*cv));
}

// Copies every entry and checks that it parses as a certificate, or as a revocation list when
// certificates is false; stops at the first failure. A size of zero never reads list.
bool copyList(const UA_ByteString* list, size_t size, std::vector<Bytes>& out, bool certificates)
{
    for (size_t i = 0; i < size; ++i) {
        Bytes data(list[i].data, list[i].data + list[i].length);
        if (certificates ? !parseCertificate(data.data(), data.size()) : !parseCrl(data))
            return false;
        out.push_back(std::move(data));
    }
    return true;
}

} // namespace

extern "C" {

void UA_CertificateVerification_AcceptAll(UA_CertificateVerification* cv)
{
    replace(cv);
    cv->verifyCertificate = acceptAll;
    cv->clear = clearAcceptAll;
}

UA_StatusCode UA_CertificateVerification_Trustlist(UA_CertificateVerification* cv,
                                                   const UA_ByteString* certificateTrustList,
                                                   size_t certificateTrustListSize,
                                                   const UA_ByteString* certificateIssuerList,
                                                   size_t certificateIssuerListSize,
                                                   const UA_ByteString* certificateRevocationList,
                                                   size_t certificateRevocationListSize)
{
    if (!cv)
        return UA_STATUSCODE_BADINVALIDARGUMENT;
    auto lists = std::make_unique<TrustLists>();
    // Everything is copied and checked before cv is touched, so on failure the previous
    // verification stays installed and the unique_ptr frees the partial lists.
    if (!copyList(certificateTrustList, certificateTrustListSize, lists->trusted, true) ||
        !copyList(certificateIssuerList, certificateIssuerListSize, lists->issuers, true) ||
        !copyList(certificateRevocationList, certificateRevocationListSize, lists->revocations, false))
        return UA_STATUSCODE_BADCERTIFICATEINVALID;
    replace(cv);
    cv->context = lists.release();
    cv->verifyCertificate = verifyWithLists;
    cv->clear = clearWith<TrustLists>;
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode UA_CertificateVerification_CertFolders(UA_CertificateVerification* cv, const char* trustListFolder,
                                                     const char* issuerListFolder, const char* revocationListFolder)
{
    if (!cv || !trustListFolder)
        return UA_STATUSCODE_BADINVALIDARGUMENT;
    // Read once only to learn the folder can be listed; the contents are discarded.
    std::vector<Bytes> probe;
    if (!readFolder(trustListFolder, probe))
        return UA_STATUSCODE_BADNOTFOUND;
    auto folders = std::make_unique<FolderVerification>();
    folders->trustFolder = trustListFolder;
    // A null folder becomes empty, which verifyWithFolders takes as no folder.
    folders->issuerFolder = issuerListFolder ? issuerListFolder : "";
    folders->revocationFolder = revocationListFolder ? revocationListFolder : "";
    replace(cv);
    cv->context = folders.release();
    cv->verifyCertificate = verifyWithFolders;
    cv->clear = clearWith<FolderVerification>;
    return UA_STATUSCODE_GOOD;
}

} // extern "C"

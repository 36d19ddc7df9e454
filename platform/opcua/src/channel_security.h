// Signing and encryption of the secure channel's chunks: asymmetric for the
// OpenSecureChannel messages, with keys derived from the two nonces for the
// others.
#pragma once

#include "server_internal.h"

namespace qopcua {

// Message header (type, chunk, size) and secure channel id.
constexpr size_t kChannelHeaderSize = 12;
// The symmetric chunk's header: the above and the token id.
constexpr size_t kSymmetricChunkHeaderSize = 16;
constexpr size_t kSequenceHeaderSize = 8;

// The configured encrypting policy of that URI, or null.
const PolicyContext* findPolicyContext(const UA_Server* server, const UA_String& uri);

// Checks an OPN of an encrypting policy for a channel and returns its
// sequence header and body. msg is the whole chunk, headerEnd where the
// asymmetric security header ends. The client's certificate (DER) is read
// into the channel's security when the channel is being opened, and must be
// the one already known when it is being renewed.
UA_StatusCode unprotectOpen(UA_Server* server, Connection& c, const PolicyContext& policy, const uint8_t* msg,
                            size_t size, size_t headerEnd, const UA_ByteString& senderCertificate,
                            const UA_ByteString& receiverThumbprint, Bytes& plain);

// The whole OPN chunk around sequence header and body, signed with our key
// and encrypted for the client.
bool protectOpen(const Connection& c, const Bytes& sequenceAndBody, Bytes& out);

// Keys of the token from both nonces.
void deriveKeys(const PolicyAlgorithms& algorithms, const Bytes& clientNonce, const Bytes& serverNonce,
                TokenKeys& keys);

// Verifies and decrypts a MSG/CLO chunk in place as its security mode asks;
// plainEnd is where sequence header and body end.
UA_StatusCode unprotectSymmetric(Connection& c, uint8_t* msg, size_t size, size_t& plainEnd);

// Body bytes that fit one chunk of the send buffer.
size_t maxChunkBody(const Connection& c);

// Appends one MSG chunk with the channel's security.
void appendSymmetricChunk(Connection& c, Bytes& out, char chunk, uint32_t requestId, const uint8_t* body,
                          size_t len);

} // namespace qopcua

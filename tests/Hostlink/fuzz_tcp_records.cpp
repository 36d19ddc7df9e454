// Feeds arbitrary bytes to the TCP card link's record framing: the header
// parser and the decoder that the transport's receive thread (and the
// simulated card) run on every read. Whatever arrives, the decoder hands on
// exactly the announced payloads, never more than the bound per record,
// stops for good at a header that is not one, and gives the same records
// however the stream is cut into reads.
//
// Input: byte 0 picks the size of the reads (1 to 16 bytes); the rest is the
// stream.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "TcpRecordDecoder.h"
#include "TcpRecordHeader.h"

namespace {

struct Outcome {
    std::vector<std::vector<uint8_t>> records; // whole records' payloads
    std::vector<uint8_t> partial;              // payload of a record not yet complete
    bool ok = true;

    bool operator==(const Outcome& o) const { return records == o.records && partial == o.partial && ok == o.ok; }
};

Outcome decode(const uint8_t* data, size_t size, size_t piece)
{
    Outcome out;
    TcpRecordDecoder decoder;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        const bool ok = decoder.feed(
            data + at, n, [&](const uint8_t* bytes, size_t k) { out.partial.insert(out.partial.end(), bytes, bytes + k); },
            [&](const uint8_t* header, uint32_t length) {
                uint32_t parsed = 0;
                if (!TcpRecordHeader::parse(header, parsed) || parsed != length || out.partial.size() != length)
                    abort();
                out.records.push_back(out.partial);
                out.partial.clear();
            });
        if (!out.ok && ok)
            abort(); // a broken stream never mends
        out.ok = ok;
    }
    if (out.partial.size() > TcpRecordHeader::MAX_LENGTH)
        abort();
    return out;
}

void checkHeader(const uint8_t* header)
{
    uint32_t length = 0;
    if (!TcpRecordHeader::parse(header, length))
        return;
    if (length > TcpRecordHeader::MAX_LENGTH)
        abort();
    // What parses is a length the writer could have sent, read the same way.
    const std::string text = TcpRecordHeader::format(length);
    uint32_t again = 0;
    if (text.size() != TcpRecordHeader::SIZE ||
        !TcpRecordHeader::parse(reinterpret_cast<const uint8_t*>(text.data()), again) || again != length)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = data[0] % 16 + 1;
    ++data;
    --size;
    if (size >= TcpRecordHeader::SIZE)
        checkHeader(data);
    const Outcome whole = decode(data, size, size == 0 ? 1 : size);
    const Outcome cut = decode(data, size, piece);
    if (!(whole == cut))
        abort();
    return 0;
}

// Stand-in microcode tables. The controller's real FIPCODE tables are not
// part of this source tree (a build can take them from files, see
// QUENDRIX_FIPCODE_DIR); these carry the same layout with a few recognisable
// pattern pages, so that the load, the read-back check and the dumps work.
//
// The pages lie at words 0x0400 to 0x05FF (pages 16 to 23): below the network
// configuration page (128), clear of the messaging segment table (pages 4 to
// 7), of the self-tests' scratch page (1) and of every zone the configuration
// builder places from word 0x6000 on.
#include <array>

#include "FipCodeMicrocode.h"

namespace {

constexpr uint16_t kFirstWord = 0x0400;
constexpr int kPages = 8;
constexpr size_t kSize = 2 + kPages * FIPCODE_RECORD_BYTES;
using Table = std::array<uint8_t, kSize>;

// Page i of table `tag`: "QDXFIPCODE", the tag, the page number, then a
// counting byte pattern that differs per page and per table.
constexpr Table makeTable(uint8_t tag)
{
    Table t{};
    t[0] = kPages;
    t[1] = 0;
    const char marker[] = "QDXFIPCODE";
    for (int i = 0; i < kPages; ++i) {
        const size_t record = 2 + static_cast<size_t>(i) * FIPCODE_RECORD_BYTES;
        const uint16_t word = static_cast<uint16_t>(kFirstWord + 64 * i);
        t[record] = static_cast<uint8_t>(word);
        t[record + 1] = static_cast<uint8_t>(word >> 8);
        uint8_t* page = &t[record + 2];
        for (int b = 0; b < 10; ++b)
            page[b] = static_cast<uint8_t>(marker[b]);
        page[10] = tag;
        page[11] = static_cast<uint8_t>(i);
        for (int b = 12; b < 128; ++b)
            page[b] = static_cast<uint8_t>(b * 7 + i * 13 + tag);
    }
    return t;
}

constexpr Table k31k25 = makeTable('3');
constexpr Table k1m = makeTable('1');
constexpr Table k5m = makeTable('5');

} // namespace

extern "C" {
const uint8_t* const fipcod6_3_txt = k31k25.data();
const size_t fipcod6_3_txt_size = kSize;
const uint8_t* const fipcod6_1_txt = k1m.data();
const size_t fipcod6_1_txt_size = kSize;
const uint8_t* const fipcod6_5_txt = k5m.data();
const size_t fipcod6_5_txt_size = kSize;
}

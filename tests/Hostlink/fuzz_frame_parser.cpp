// Any bytes from a board, cut into reads anywhere: the parser never crashes,
// never reads outside its input, and gives the same frames, answering or not,
// wherever the cuts fall.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "CFrameParser.h"

namespace {

// Each frame, and whether a reply may answer a request.
class CountingSink : public IFrameSink {
public:
    explicit CountingSink(const CFrameParser& p)
        : parser(p)
    {
    }
    void on_reply(const ReplyFramePtr& f) override
    {
        trace += "R" + std::to_string(f->SW) + "/" + std::to_string(f->DATA.size()) + (parser.frame_may_answer() ? "" : "x");
    }
    void on_event(const EventFramePtr& f) override { trace += "E" + std::to_string(f->CP) + "/" + std::to_string(f->DATA.size()); }
    void on_warning(const std::string& line) override { trace += line; }
    bool discarding() override { return false; }
    const CFrameParser& parser;
    std::string trace;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the read size of the second pass.
    const size_t step = 1 + data[0] % 17;
    ++data;
    --size;

    CFrameParser whole_parser;
    CountingSink whole(whole_parser);
    whole_parser.feed(data, size, whole);

    CFrameParser cut_parser;
    CountingSink cut(cut_parser);
    for (size_t at = 0; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        std::vector<uint8_t> chunk(data + at, data + at + n); // exact-size copy: overreads are caught
        cut_parser.feed(chunk.data(), chunk.size(), cut);
    }
    if (whole.trace != cut.trace || whole_parser.get_total_event_loss() != cut_parser.get_total_event_loss())
        abort();
    return 0;
}

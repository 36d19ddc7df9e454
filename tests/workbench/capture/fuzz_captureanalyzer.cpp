// Fuzz target: the capture analyzer's two block decoders. Byte 0 picks the
// flow (bit 0) and, with byte 1, where the rest is cut into two blocks; each
// block is copied to a buffer of its exact size so a read past it is caught.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QLoggingCategory>

#include "captureanalyzer.h"

namespace {

void feed(CaptureAnalyzer& analyzer, int flow, const uint8_t* data, size_t size)
{
    std::vector<char> exact(data, data + size);
    if (flow == 1)
        analyzer.treatOrvigilFlowIProtEvt(exact.data(), int(exact.size()));
    else
        analyzer.treatOrvigilFlowOvp(exact.data(), int(exact.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static CaptureAnalyzer* analyzer = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("quendrix.capture.debug=false"));
        auto* a = new CaptureAnalyzer;
        a->setClock([] { return qint64(1700000000000); });
        a->setSourceSpeed(3);
        return a;
    }();
    analyzer->initAnalysisContext();
    analyzer->setStatusByteId(0x0101, true);
    const int flow = (data[0] & 1) ? 2 : 1;
    const size_t rest = size - 2;
    const size_t cut = rest ? (size_t(data[0] >> 1) << 8 | data[1]) % (rest + 1) : 0;
    feed(*analyzer, flow, data + 2, cut);
    feed(*analyzer, flow, data + 2 + cut, rest - cut);
    // Every frame took at least three bytes of its block.
    if (analyzer->state().frameCount > rest / 3 + 2)
        std::abort();
    return 0;
}

// A capture analyzer with a fixed clock, fed hand-written blocks, that keeps
// what its hooks saw for every frame.
#ifndef QUENDRIX_TESTS_CAPTUREFIXTURE_H
#define QUENDRIX_TESTS_CAPTUREFIXTURE_H

#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QVector>

#include "captureanalyzer.h"
#include "capturebytes.h"

struct SeenFrame
{
    bool changed = false;
    bool mnemos = false; // the mnemonic hook ran (no error)
    QVector<QString> fields;
};

class RecordingHooks : public CaptureHooks
{
public:
    CaptureAnalyzer* analyzer = nullptr;
    std::vector<SeenFrame> frames;
    std::vector<quint16> macrocycleIds;
    QByteArray backup;
    std::vector<int> speeds;
    std::vector<quint64> anchors;
    bool pendingMnemos = false;

    void beginFrame() override { pendingMnemos = false; }
    void treatMacrocycle(quint16 id) override { macrocycleIds.push_back(id); }
    void treatMnemos(bool, const CapturedFrame&) override { pendingMnemos = true; }
    void treatVtrcSave(bool changed, const CapturedFrame&) override
    {
        SeenFrame seen;
        seen.changed = changed;
        seen.mnemos = pendingMnemos;
        analyzer->frameTraceFields(seen.fields);
        frames.push_back(seen);
    }
    void writeRawBackup(const char* data, int size) override { backup.append(data, size); }
    void speedKnown(quint8 speed) override { speeds.push_back(speed); }
    void anchorKnown(quint64 us) override { anchors.push_back(us); }
    // The macrocycle's reports.
    int donutRefreshes = 0;
    int statePushes = 0;
    std::vector<quint16> paddings;
    std::vector<std::pair<int, QString>> reports;
    void refreshMacrocycleDonut() override { ++donutRefreshes; }
    void pushTransactionStates() override { ++statePushes; }
    void paddingDetected(quint16 id) override { paddings.push_back(id); }
    void report(quint8 level, const QString& text) override { reports.emplace_back(level, text); }
};

struct CaptureFixture
{
    RecordingHooks hooks;
    CaptureAnalyzer analyzer;
    qint64 nowMs = 1700000000000;
    quint8 cp = 0;

    explicit CaptureFixture(quint8 sourceSpeed = 1)
    {
        hooks.analyzer = &analyzer;
        analyzer.setHooks(&hooks);
        analyzer.setClock([this] { return nowMs; });
        analyzer.setSourceSpeed(sourceSpeed);
    }
    CaptureState& s() { return analyzer.state(); }

    // One card event record holding the frames, each with its fields.
    void feed(const std::vector<capturebytes::Bytes>& frames, capturebytes::Fields fields = capturebytes::Fields())
    {
        capturebytes::Bytes data;
        for (const auto& f : frames)
            capturebytes::append(data, capturebytes::tlvRecord(f, fields));
        analyzer.feedBlock(1, capturebytes::qbytes(capturebytes::eventRecord(cp++, data)));
    }
    void feedOne(const capturebytes::Bytes& frame, capturebytes::Fields fields = capturebytes::Fields())
    {
        feed({frame}, fields);
    }
    const SeenFrame& last() const { return hooks.frames.back(); }
};

// Counters, sums and tables that do not depend on the clock, as one text:
// two captures of the same frames give equal digests.
std::string stateDigest(const CaptureState& s, bool withTicks);

#endif

// What the capture analyzer hands on, frame by frame, to the parts of the
// workbench that follow it: the macrocycle tracker, the mnemonic decoder, the
// trace line, the raw backup and the views that take the speed and the time
// anchor. Every hook does nothing until a subclass fills it.
#ifndef QUENDRIX_CAPTUREHOOKS_H
#define QUENDRIX_CAPTUREHOOKS_H

#include <QString>
#include <QtGlobal>

// One captured frame as it lies in its block: control byte first, FCS last.
// The bytes belong to the block being decoded and live only for the call.
struct CapturedFrame
{
    const quint8* bytes = nullptr;
    int size = 0;
    quint16 status = 0;
    quint16 glc = 0;
    quint8 jitter = 0; // fiftieths of a bit time
};

class CaptureHooks
{
public:
    virtual ~CaptureHooks() = default;

    // Before every frame, error frames included.
    virtual void beginFrame() {}
    // Every identifier frame once a frame and an identifier frame have been
    // seen, before the current identifier moves on to `id`.
    virtual void treatMacrocycle(quint16 id) { Q_UNUSED(id) }
    // Frames without error.
    virtual void treatMnemos(bool changed, const CapturedFrame& frame)
    {
        Q_UNUSED(changed)
        Q_UNUSED(frame)
    }
    // Every frame, last in the chain.
    virtual void treatVtrcSave(bool changed, const CapturedFrame& frame)
    {
        Q_UNUSED(changed)
        Q_UNUSED(frame)
    }
    // Bytes of the raw backup, when the options ask for one.
    virtual void writeRawBackup(const char* data, int size)
    {
        Q_UNUSED(data)
        Q_UNUSED(size)
    }
    // The capture's backup has reached its size limit: no record more is
    // decoded, so that the capture counts only the frames its file holds.
    virtual bool backupFull() const { return false; }
    // The capture's speed code is known (from the source, or from the first
    // watcher packet frame).
    virtual void speedKnown(quint8 speed) { Q_UNUSED(speed) }
    // The absolute time of the capture's first frame, µs since the epoch.
    virtual void anchorKnown(quint64 us) { Q_UNUSED(us) }

    // A macrocycle detection found no new frame error: the donut may be
    // redrawn from the detected macrocycle.
    virtual void refreshMacrocycleDonut() {}
    // A macrocycle detection is about to start a new sampling window: the
    // transaction states of the closing one are to be shown.
    virtual void pushTransactionStates() {}
    // The padding identifier frames are seen (the configured one, or the one
    // the automatic search has found).
    virtual void paddingDetected(quint16 id) { Q_UNUSED(id) }
    // A message for the status bar (0 information, 1 warning, 2 error).
    virtual void report(quint8 level, const QString& text)
    {
        Q_UNUSED(level)
        Q_UNUSED(text)
    }
};

#endif

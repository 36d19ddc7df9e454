#pragma once

#include "capturehooks.h"

class FS;

// The window's end of the capture chain: what the analyzer learns of the
// capture's speed and time goes to the trace table and the watcher source,
// the raw backup bytes to the backup file, and every frame on to the trace.
class FSCaptureHooks : public CaptureHooks
{
public:
    explicit FSCaptureHooks(FS& window) : m_window(window) {}

    void speedKnown(quint8 speed) override;
    void anchorKnown(quint64 us) override;
    void writeRawBackup(const char* data, int size) override;
    bool backupFull() const override;
    void beginFrame() override;
    void treatMnemos(bool changed, const CapturedFrame& frame) override;
    void treatVtrcSave(bool changed, const CapturedFrame& frame) override;
    void refreshMacrocycleDonut() override;
    void pushTransactionStates() override;
    void paddingDetected(quint16 id) override;
    void report(quint8 level, const QString& text) override;

private:
    FS& m_window;
};

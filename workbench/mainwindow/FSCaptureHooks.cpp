#include "FSCaptureHooks.h"

#include "FS.h"
#include "mainatmodel.h"
#include "orvigilcard.h"

void FSCaptureHooks::speedKnown(quint8 speed)
{
    if (m_window.mainATModel)
        m_window.mainATModel->setOrvigilSpeed(speed);
    // Watcher packets carry the speed in their frames: the source learns it
    // from the first one, and the trigger box reads it from the source.
    if (m_window.orvigilCard && m_window.orvigilCard->speed() != OrvigilCard::Speed(speed))
        m_window.orvigilCard->setSpeed(OrvigilCard::Speed(speed));
}

void FSCaptureHooks::anchorKnown(quint64 us)
{
    if (m_window.mainATModel)
        m_window.mainATModel->setAbsoluteCounterAnchor(us);
}

void FSCaptureHooks::writeRawBackup(const char* data, int size)
{
    // Only a live capture's raw backup: a conversion reads one.
    CaptureBackup& backup = m_window.captureBackup;
    if (backup.isRaw() && backup.isOpen())
        backup.appendRaw(data, size);
}

void FSCaptureHooks::treatVtrcSave(bool changed, const CapturedFrame& frame)
{
    m_window.treatVtrcSave(changed, frame);
}

void FSCaptureHooks::refreshMacrocycleDonut()
{
    m_window.refreshMacrocycleDonut();
}

void FSCaptureHooks::pushTransactionStates()
{
    m_window.pushTransactionStates();
}

void FSCaptureHooks::paddingDetected(quint16 id)
{
    m_window.onPaddingDetected(id);
}

void FSCaptureHooks::report(quint8 level, const QString& text)
{
    m_window.updateStatusBar(level, text);
}

bool FSCaptureHooks::backupFull() const
{
    return m_window.backupFull();
}

void FSCaptureHooks::beginFrame()
{
    m_window.mnemonicTracker.beginFrame();
}

void FSCaptureHooks::treatMnemos(bool changed, const CapturedFrame& frame)
{
    m_window.mnemonicTracker.treatMnemos(changed, frame, m_window.captureAnalyzer.state());
}

// The analyzer's hooks that belong to the files of a capture: every decoded
// frame to the trace writer, the raw backup's bytes to the backup file. The
// main window's hooks derive from it and add the other trackers.
#ifndef QUENDRIX_CAPTUREFILEHOOKS_H
#define QUENDRIX_CAPTUREFILEHOOKS_H

#include "backupfile.h"
#include "capturehooks.h"
#include "tracewriter.h"

class CaptureFileHooks : public CaptureHooks
{
public:
    TraceWriter* traceWriter = nullptr; // null: nothing is traced
    BackupFile* rawBackup = nullptr;    // null: no raw backup is written

    void treatVtrcSave(bool changed, const CapturedFrame& frame) override
    {
        if (traceWriter)
            traceWriter->treatVtrcSave(changed, frame);
    }
    void writeRawBackup(const char* data, int size) override
    {
        if (rawBackup)
            rawBackup->append(data, size);
    }
};

#endif

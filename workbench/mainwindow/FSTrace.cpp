// The trace of a capture: the line of each decoded frame and the queue of
// composed lines that the periodic refresh writes to the trace file.
#include "FS.h"

void FS::treatVtrcSave(bool changed, const CapturedFrame& frame)
{
    // The trace line of a frame comes with the trace writer.
    Q_UNUSED(changed)
    Q_UNUSED(frame)
}

void FS::vtrcSaveLine()
{
    pendingTraceLines.append(QStringList(traceFields.toList()).join(QLatin1Char('\t')));
}

bool FS::prepareBackupFile()
{
    // The backup file, its lock and the cleaning of an old one come with the
    // trace writer; until then a capture runs without a file.
    return true;
}

void FS::finishBackupFile()
{
    // Closing the backup file, releasing its lock and writing the statistics
    // file beside it come with the trace writer.
}

void FS::flushPendingTraceLines()
{
    // Without a trace file to write them to, the lines are dropped: a capture
    // without backup must not keep every line it ever composed.
    pendingTraceLines.clear();
    pendingTraceOffsets.clear();
}

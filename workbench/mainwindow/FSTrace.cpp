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

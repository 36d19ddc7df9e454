#pragma once

#include "tracewriter.h"

class FS;

// The label lines of the trace come from the design's Mnemonics, which the
// window holds: the trace writer asks it for them, frame by frame.
class FSTraceLabels : public TraceLabelSource
{
public:
    explicit FSTraceLabels(FS& window) : m_window(window) {}

    bool hasMnemonics() const override;
    void mnemosSave(bool variable, quint64 key, const CapturedFrame& frame) override;

private:
    FS& m_window;
};

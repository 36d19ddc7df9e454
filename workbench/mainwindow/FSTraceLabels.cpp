#include "FSTraceLabels.h"

#include "FS.h"

// Asked before a conversion resets the analysis context: the maps of the last
// reset may predate the project now open, so the design itself answers.
bool FSTraceLabels::hasMnemonics() const
{
    return m_window.designHasTracedMnemonics();
}

void FSTraceLabels::mnemosSave(bool variable, quint64 key, const CapturedFrame&)
{
    m_window.mnemosSave(variable ? m_window.mnemosByVariableId.value(quint16(key))
                                 : m_window.mnemosByMessageKey.value(key));
}

// The texts of a decoded frame, made only when a trace line asks for them.
#include "captureanalyzer.h"

#include "controlbytes.h"

namespace {

QString hex4(quint16 value)
{
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

QString boolText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString CaptureAnalyzer::controlName(quint8 control)
{
    const char* name = ControlBytes::entry(control).name;
    return name ? QString::fromLatin1(name) : QStringLiteral("ERROR");
}

int CaptureAnalyzer::frameTypeIndex(quint8 control)
{
    return ControlBytes::entry(control).counter;
}

void CaptureAnalyzer::frameTraceFields(QVector<QString>& fields) const
{
    if (fields.size() < 22)
        fields.resize(22);
    const FrameReport& r = m_report;
    if (r.named) {
        fields[8] = controlName(r.control);
        fields[9] = r.hasId ? hex4(r.id) : QString();
        fields[10] = r.hasPdu ? (r.pdu == 0x50 ? QStringLiteral("SM_MPS") : QStringLiteral("MPS")) : QString();
        fields[11] = r.hasLength ? QString::number(r.length) : QString();
        fields[13] = r.hasData ? CaptureState::dataText(r.data, size_t(r.length)) : QString();
        QString production, meaning, refresh;
        if (r.statusMode == FrameReport::StatusNoByte) {
            production = boolText(false);
            meaning = refresh = QStringLiteral("-");
        } else if (r.statusMode == FrameReport::StatusByte) {
            production = boolText(true);
            meaning = boolText(r.statusByte & 0x04);
            refresh = boolText((r.statusByte & 0x04) && (r.statusByte & 0x01));
        }
        fields[18] = production;
        fields[19] = meaning;
        fields[20] = refresh;
        fields[21] = hex4(m_state.readFcs);
    }
    if (r.error) {
        fields[8] = QStringLiteral("ERROR");
        fields[13] = errorDescription();
    }
}

QString CaptureAnalyzer::errorDescription() const
{
    const FrameErrorFlags& flags = m_state.frameErrorFlags;
    const quint16 status = m_report.frame.status;
    QString text = QStringLiteral("Type: ");
    if (flags.overflow)
        text += (status & 0x10) ? QStringLiteral("Frame Counter Overflow") : QStringLiteral("Inter Frame Counter Overflow");
    else if (flags.glitches)
        text += QStringLiteral("PRE [Glitches]");
    else if (flags.fsd)
        text += (status & 0x04) ? QStringLiteral("Unknown FSD") : QStringLiteral("No FSD");
    else if (flags.noFed)
        text += QStringLiteral("No FED");
    else if (flags.control)
        text += QStringLiteral("Unknown Control [0x%1]").arg(m_report.control, 2, 16, QLatin1Char('0'));
    else if (flags.dataSize)
        text += QStringLiteral("Invalid Data Size");
    else if (flags.fcs)
        text += QStringLiteral("FCS Error [read = %1, calculated = %2]").arg(hex4(m_state.readFcs), hex4(m_state.calculatedFcs));
    text += QStringLiteral(" - Data Rescue: ");
    if (m_report.frame.size <= 0)
        text += QStringLiteral("None");
    else
        text += CaptureState::dataText(m_report.frame.bytes, size_t(m_report.frame.size));
    return text;
}

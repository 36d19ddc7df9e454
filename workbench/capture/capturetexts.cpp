// The texts of a decoded frame, made only when a trace line asks for them.
#include "captureanalyzer.h"

#include "controlbytes.h"

namespace {

QString hex4Text(quint16 value)
{
    // Pads to four lowercase hex digits after "0x", so 0x3A gives "0x003a".
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

} // namespace

QString CaptureAnalyzer::controlName(quint8 control)
{
    const char* name = ControlBytes::entry(control).name;
    // A byte outside the known table has a null name and reads as "ERROR".
    return name ? QString::fromLatin1(name) : QStringLiteral("ERROR");
}

int CaptureAnalyzer::frameTypeIndex(quint8 control)
{
    // The entry's counter slot, which stays -1 for a byte that is no control byte.
    return ControlBytes::entry(control).counter;
}

// The trace slots that frameTraceTexts writes. frameTraceFields copies only these nine, so any
// other slot keeps what the caller put there.
const int CaptureAnalyzer::FrameTexts::kFields[9] = {8, 9, 10, 11, 13, 18, 19, 20, 21};

void CaptureAnalyzer::frameTraceFields(QVector<QString>& fields) const
{
    // Grows the vector so that slot 21, the highest one written, exists. A longer vector keeps its
    // size.
    if (fields.size() < 22)
        fields.resize(22);
    // A frame that is neither named nor in error leaves the nine slots as they were instead of
    // clearing them.
    if (!m_report.named && !m_report.error)
        return;
    FrameTexts texts;
    frameTraceTexts(texts);
    for (int f : FrameTexts::kFields)
        fields[f] = QString::fromStdString(texts.field[f]);
}

namespace {

void hex4(std::string& out, quint16 value)
{
    static const char digits[] = "0123456789abcdef";
    out.assign("0x");
    // Writes the four nibbles from the highest down, in the same form as hex4Text but into a
    // std::string. For example, 0x1F2 gives "0x01f2".
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(digits[(value >> shift) & 0x0F]);
}

const char* boolText(bool on)
{
    return on ? "true" : "false";
}

} // namespace

void CaptureAnalyzer::frameTraceTexts(FrameTexts& texts) const
{
    const FrameReport& r = m_report;
    std::string* f = texts.field;
    // An unnamed frame clears all nine slots. An error can still fill slots 8 and 13 further down.
    if (!r.named) {
        for (int i : FrameTexts::kFields)
            f[i].clear();
    } else {
        const char* name = ControlBytes::entry(r.control).name;
        f[8].assign(name ? name : "ERROR");
        if (r.hasId)
            hex4(f[9], r.id);
        else
            f[9].clear();
        // A PDU of 0x50 shows as "SM_MPS", any other present PDU as "MPS", and no PDU as empty.
        f[10].assign(r.hasPdu ? (r.pdu == 0x50 ? "SM_MPS" : "MPS") : "");
        f[11] = r.hasLength ? std::to_string(r.length) : std::string();
        f[13].clear();
        // The slot was cleared first, so a frame without data leaves it empty instead of keeping
        // old text.
        if (r.hasData)
            CaptureState::appendDataText(f[13], r.data, size_t(r.length));
        if (r.statusMode == FrameReport::StatusNoByte) {
            f[18].assign(boolText(false));
            f[19].assign("-");
            f[20].assign("-");
        } else if (r.statusMode == FrameReport::StatusByte) {
            f[18].assign(boolText(true));
            f[19].assign(boolText(r.statusByte & 0x04));
            // Slot 20 is true only when bits 0x04 and 0x01 are both set. A status of 0x05 gives
            // true and 0x01 gives false.
            f[20].assign(boolText((r.statusByte & 0x04) && (r.statusByte & 0x01)));
        } else {
            f[18].clear();
            f[19].clear();
            f[20].clear();
        }
        hex4(f[21], m_state.readFcs);
    }
    // This runs after the named branch, so an error overrides the name and data slots with "ERROR"
    // and the description.
    if (r.error) {
        f[8].assign("ERROR");
        f[13] = errorDescription().toStdString();
    }
}

QString CaptureAnalyzer::errorDescription() const
{
    const FrameErrorFlags& flags = m_state.frameErrorFlags;
    const quint16 status = m_report.frame.status;
    QString text = QStringLiteral("Type: ");
    // Only the first flag set, in this order, is named. With both overflow and fcs set, only the
    // overflow text appears. Status bit 0x10 picks frame or inter-frame overflow.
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
        text += QStringLiteral("FCS Error [read = %1, calculated = %2]").arg(hex4Text(m_state.readFcs), hex4Text(m_state.calculatedFcs));
    // This is appended even when no flag matched, which leaves "Type: " with nothing after it.
    text += QStringLiteral(" - Data Rescue: ");
    // Shows the frame's raw bytes, or "None" when its size is zero or less.
    if (m_report.frame.size <= 0)
        text += QStringLiteral("None");
    else
        text += CaptureState::dataText(m_report.frame.bytes, size_t(m_report.frame.size));
    return text;
}

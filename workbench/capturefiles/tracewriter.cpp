#include "tracewriter.h"

#include <algorithm>

#include "backupfile.h"

namespace {

const quint8 kIdDat = 0x03;

bool isVariableResponse(quint8 control)
{
    switch (control) {
    case 0x02: case 0x06: case 0x0A: case 0x0E: case 0x2A: case 0x2E: return true;
    default: return false;
    }
}

bool isMessageResponse(quint8 control)
{
    return control == 0x04 || control == 0x14 || control == 0x94;
}

bool isMnemonicField(int field)
{
    return field >= 12 && field <= 17;
}

} // namespace

TraceWriter::TraceWriter(CaptureAnalyzer& analyzer) : m_analyzer(analyzer)
{
    m_head.reserve(128);
    clear();
}

bool TraceWriter::traces(bool changed, quint8 control) const
{
    // A live capture traces only into a trace backup; a conversion always.
    if (m_options.capturing && !m_options.traceBackup)
        return false;
    const CaptureState& s = m_analyzer.state();
    if (s.frameErrorFlags.any())
        return m_options.logErrors && m_options.depth != 4; // labels come from sound frames only
    switch (m_options.depth) {
    case 2: return m_options.paddingVisible || !m_analyzer.isPaddingId(s.currentId);
    case 3: return changed && control != kIdDat;
    case 4: return changed && (isVariableResponse(control) || isMessageResponse(control));
    default: return false;
    }
}

void TraceWriter::treatVtrcSave(bool changed, const CapturedFrame& frame)
{
    if (m_file && m_file->failed())
        return;
    const CaptureState& s = m_analyzer.state();
    const quint8 control = s.previousControl;
    if (!traces(changed, control))
        return;
    composeFrameFields();
    m_analyzer.frameTraceTexts(m_texts);
    if (m_options.depth != 4) {
        beginLine();
        m_pending.append(m_head);
        appendFrameTail(nullptr);
        endLine();
        return;
    }
    if (!m_labels)
        return;
    if (isVariableResponse(control)) {
        m_labels->mnemosSave(true, s.currentId, frame);
    } else {
        // Destination then source address, one 48-bit big-endian number.
        quint64 key = 0;
        if (frame.size > 6) {
            for (int i = 1; i <= 6; ++i)
                key = key << 8 | frame.bytes[i];
        }
        m_labels->mnemosSave(false, key, frame);
    }
}

// Fields 0 to 5: the frame number and the frame's time, as date and tick.
void TraceWriter::appendStamp(tracetext::Bytes& out)
{
    const CaptureState& s = m_analyzer.state();
    out.append('\t');
    tracetext::appendGrouped(out, s.frameCount);
    out.append("\t\t\t", 3);
    m_date.append(out, s.frameTimeUs);
    out.append('\t');
    tracetext::appendDecimal(out, s.frameTimeUs);
}

// Fields 0 to 7 of the frame being traced.
void TraceWriter::composeFrameFields()
{
    const CaptureState& s = m_analyzer.state();
    m_head.clear();
    appendStamp(m_head);
    m_head.append('\t');
    tracetext::appendFixed2(m_head, float(s.silenceTicks) * s.usPerTick);
    m_head.append(" us\t", 4);
    tracetext::appendFixed2(m_head, float(s.frameTicks) * s.usPerTick);
    m_head.append(" us", 3);
}

void TraceWriter::appendFrameTail(const LabelFields* label)
{
    for (int field = 8; field < kFieldCount; ++field) {
        m_pending.append('\t');
        if (label && isMnemonicField(field)) {
            switch (field) {
            case 12: appendField(label->name); break;
            case 13: appendField(label->value); break;
            case 14: appendField(label->description); break;
            case 15: appendField(label->type); break;
            case 16: appendField(label->bitRange); break;
            default: appendField(label->pixmap); break;
            }
        } else if (field != 12 && (field < 14 || field > 17)) {
            m_pending.append(m_texts.field[field]);
        }
    }
}

void TraceWriter::appendLabelLine(const LabelFields& label)
{
    beginLine();
    m_pending.append(m_head);
    appendFrameTail(&label);
    endLine();
}

void TraceWriter::trafficInterruption()
{
    beginLine();
    appendStamp(m_pending);
    // Fields 6 to 21: "ERROR" in 8 and the interruption in 13.
    static const char tail[] = "\t\t\tERROR\t\t\t\t\tType: Traffic Interruption\t\t\t\t\t\t\t\t";
    m_pending.append(tail, sizeof tail - 1);
    endLine();
}

void TraceWriter::appendField(const QString& text)
{
    m_pending.append(tracetext::fieldText(text).toUtf8());
}

void TraceWriter::beginLine()
{
    m_lineStarts.append(int(m_pending.size()));
}

// A line that reaches the file's size limit is its last: it is written at
// once, so that the capture decodes no frame more than the file holds.
void TraceWriter::endLine()
{
    m_pending.append('\n');
    const bool last = m_file && m_file->limit() > 0 && qint64(m_pending.size()) >= m_file->room();
    if (last || m_pending.size() >= size_t(m_bound))
        flush();
    if (last)
        m_file->reachLimit();
}

bool TraceWriter::flush()
{
    if (m_lineStarts.isEmpty())
        return !m_file || !m_file->failed();
    bool written = true;
    if (m_file && m_file->isOpen()) {
        const qint64 base = m_file->size();
        const int lines = linesWithinLimit();
        const qint64 bytes = lines == m_lineStarts.size() ? qint64(m_pending.size()) : qint64(m_lineStarts.at(lines));
        written = bytes == 0 || m_file->write(m_pending.data(), bytes);
        if (written) {
            QList<qint64> offsets;
            offsets.reserve(lines);
            for (int i = 0; i < lines; ++i)
                offsets.append(base + m_lineStarts.at(i));
            m_writtenLines += quint64(offsets.size());
            if (m_rows && !offsets.isEmpty())
                m_rows(offsets);
        }
    } else if (m_file) {
        written = !m_file->failed();
    }
    m_pending.clear();
    m_lineStarts.resize(0);
    return written;
}

// The lines that begin under the file's size limit: the one that reaches it
// is the last (its frame was decoded and counted), and no line is written
// any more.
int TraceWriter::linesWithinLimit()
{
    if (m_file->limitReached())
        return 0;
    const qint64 room = m_file->room();
    if (qint64(m_pending.size()) < room)
        return m_lineStarts.size();
    const auto past = std::lower_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), room);
    m_file->reachLimit();
    return int(past - m_lineStarts.cbegin());
}

bool TraceWriter::finish()
{
    const bool written = flush();
    m_file = nullptr;
    return written;
}

void TraceWriter::clear()
{
    // The buffer of the usual size is kept from capture to capture: every
    // capture start and conversion would otherwise pay for a new one of
    // megabytes. One that grew past it (a bound lowered since) is given back.
    const size_t usual = size_t(m_bound) + 4096;
    if (m_pending.capacity() > usual)
        m_pending.release();
    m_pending.clear();
    m_pending.reserve(usual);
    m_lineStarts.clear();
    m_writtenLines = 0;
    // Fields 0 to 7 left empty until a frame is traced.
    m_head.clear();
    m_head.append("\t\t\t\t\t\t\t", 7);
}

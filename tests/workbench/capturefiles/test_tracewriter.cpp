// The trace line decision, the composition of the 22 fields, and the
// batched writing with the offsets handed to the trace table.
#include <cstdio>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "backupfile.h"
#include "capturefilesfixture.h"
#include "qt_print.h"
#include "tracetext.h"

using namespace capturebytes;

namespace {

// U+202F, the French locale's group separator, in UTF-8.
#define NNBSP "\xe2\x80\xaf"

// Formats a value as `0x` followed by four lowercase hex digits, the form of the last field of a
// frame line.
std::string hex4(uint16_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

// Copies the bytes into a std::string so that gtest can compare and print them.
std::string text(const tracetext::Bytes& bytes)
{
    return std::string(bytes.data(), bytes.size());
}

// The frame's last two bytes, read big-endian. The frame needs at least two bytes.
uint16_t fcsOf(const Bytes& f)
{
    return uint16_t(f[f.size() - 2] << 8 | f[f.size() - 1]);
}

// Every frame traced, by a capture with a trace backup or a conversion.
TraceWriter::Options everyFrame(bool capturing)
{
    // Depth 2 traces every frame, as the AllFrames rows of the decision table show.
    TraceWriter::Options o;
    o.capturing = capturing;
    o.traceBackup = capturing;
    o.depth = 2;
    return o;
}

// Frame numbers (field 1) of the lines of `text`.
std::vector<std::string> numbers(const QByteArray& text)
{
    std::vector<std::string> out;
    for (const std::string& line : lines(text))
        out.push_back(field(line, 1));
    return out;
}

// `dir` is declared before `file`, so the file is destroyed before the temporary folder is
// removed. The constructor locks and then creates the trace file.
struct WrittenTrace
{
    QTemporaryDir dir;
    BackupFile file;
    explicit WrittenTrace(TraceFixture& t)
    {
        const QString path = dir.path() + QStringLiteral("/t.vtrc");
        EXPECT_TRUE(file.lock(path));
        EXPECT_TRUE(file.create());
        t.writer.setFile(&file);
    }
    // The writer finishes first, so every gathered line reaches the file before it is closed and
    // read back.
    QByteArray close(TraceFixture& t)
    {
        EXPECT_TRUE(t.writer.finish());
        EXPECT_TRUE(file.close());
        return readAll(file.path());
    }
};

// Every label request becomes one line whose Mnemonic name tells the key.
class OneLabelPerCall : public TraceLabelSource
{
public:
    // Must be set before the first label request.
    TraceWriter* writer = nullptr;
    std::vector<std::pair<bool, quint64>> calls;
    bool hasMnemonics() const override { return true; }
    // Records whether each request was for a variable and with which key, then writes a label line
    // named `m` followed by the key in hex. For example, key 0x0101 gives `m101`.
    void mnemosSave(bool variable, quint64 key, const CapturedFrame&) override
    {
        calls.emplace_back(variable, key);
        TraceWriter::LabelFields label;
        label.name = QStringLiteral("m%1").arg(key, 0, 16);
        label.value = QStringLiteral("v");
        writer->appendLabelLine(label);
    }
};

struct DecisionCase
{
    const char* name;
    bool capturing;
    bool traceBackup;
    bool logErrors;
    bool paddingVisible;
    quint8 depth;
    std::vector<std::string> traced; // frame numbers, worked out by hand
};

// Listed by its name, not by its bytes, beside the test's name.
void PrintTo(const DecisionCase& row, std::ostream* os) { *os << row.name; }

class TraceDecision : public ::testing::TestWithParam<DecisionCase>
{
};

} // namespace

// The seven frames: 1 ID_DAT (first frame, not "changed"), 2 RP_DAT
// (changed), 3 ID_DAT, 4 RP_DAT unchanged, 5 padding ID_DAT, 6 damaged
// response (error), 7 ID_DAT.
TEST_P(TraceDecision, TracesTheFramesTheFormAsksFor)
{
    const DecisionCase& c = GetParam();
    TraceFixture t;
    OneLabelPerCall labels;
    labels.writer = &t.writer;
    t.writer.setLabelSource(&labels);
    TraceWriter::Options o;
    o.capturing = c.capturing;
    o.traceBackup = c.traceBackup;
    o.logErrors = c.logErrors;
    o.paddingVisible = c.paddingVisible;
    o.depth = c.depth;
    t.writer.setOptions(o);
    WrittenTrace out(t);
    Fields fields;
    fields.aboveIfc = 100;
    fields.fc = 50;
    t.feedEvents(decisionFrames(), fields);
    const QByteArray text = out.close(t);
    // Every line, frame or label, has 21 tabs, that is 22 fields.
    EXPECT_EQ(numbers(text), c.traced);
    for (const std::string& line : lines(text))
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 21) << line;
    // At depth 4, the one changed response (frame 2) asks for its label once, as a variable with
    // the key 0x0101 of the ID_DAT before it.
    if (c.depth == 4 && !c.traced.empty()) {
        ASSERT_EQ(labels.calls.size(), 1u);
        EXPECT_EQ(labels.calls[0], std::make_pair(true, quint64(0x0101)));
    }
}

// Raw capture traces nothing. Depth 1 traces only the error, and only when errors are logged.
// Depth 2 traces all frames, where hiding padding drops 5 and not logging errors drops 6. Depth 3
// traces only changed responses, plus 6 when errors are logged. Depth 4 behaves like depth 3 with
// labels. Depth 7 traces nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, TraceDecision,
    ::testing::Values(
        DecisionCase{"RawBackupWhileCapturing", true, false, true, true, 2, {}},
        DecisionCase{"TraceBackupWhileCapturing", true, true, true, true, 2, {"1", "2", "3", "4", "5", "6", "7"}},
        DecisionCase{"NoDataWithErrors", false, false, true, true, 1, {"6"}},
        DecisionCase{"NoDataWithoutErrors", false, false, false, true, 1, {}},
        DecisionCase{"AllFrames", false, false, true, true, 2, {"1", "2", "3", "4", "5", "6", "7"}},
        DecisionCase{"AllFramesWithoutErrors", false, false, false, true, 2, {"1", "2", "3", "4", "5", "7"}},
        DecisionCase{"AllFramesPaddingHidden", false, false, true, false, 2, {"1", "2", "3", "4", "6", "7"}},
        DecisionCase{"OnChangeNeverIdDat", false, false, false, true, 3, {"2"}},
        DecisionCase{"OnChangeWithErrors", false, false, true, true, 3, {"2", "6"}},
        DecisionCase{"LabelsOfChangedResponses", false, false, true, true, 4, {"2"}},
        DecisionCase{"UnknownModeTracesNothing", false, false, false, true, 7, {}}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

TEST(TraceLine, AFrameLineHasTheFieldsWrittenByHand)
{
    TraceFixture t; // 1 Mbit/s: a tick is 0.1 µs
    t.writer.setOptions(everyFrame(false));
    WrittenTrace out(t);
    Fields first;
    first.aboveIfc = 100;
    first.fc = 50;
    t.feedEvents({idDat(0x0101)}, first);
    Fields second;
    second.aboveIfc = 100;
    second.fc = 60;
    const Bytes rp = rpDat({0x11, 0x22});
    t.feedEvents({rp}, second);
    const std::vector<std::string> got = lines(out.close(t));
    ASSERT_EQ(got.size(), 2u);
    // Anchor 1,700,000,000,000,000 µs (2023-11-14 22:13:20 UTC); the
    // response starts after 100 + 50 + 100 ticks = 25 µs.
    const std::string expected = "\t2\t\t\t[2023-11-14] 22:13:20.000025\t1700000000000025\t10.00 us\t6.00 us"
                                 "\tRP_DAT\t0x0101\tMPS\t2\t\t11 22 \t\t\t\t\tfalse\t-\t-\t"
                                 + hex4(fcsOf(rp));
    EXPECT_EQ(got[1], expected);
    // The ID_DAT starts after its above-IFC of 100 ticks, that is 10 µs past the anchor.
    EXPECT_EQ(field(got[0], 5), "1700000000000010");
    EXPECT_EQ(field(got[0], 8), "ID_DAT");
}

TEST(TraceLine, ATrafficInterruptionLineHasFieldsOneFourFiveEightAndThirteen)
{
    TraceFixture t;
    WrittenTrace out(t);
    // The interruption line takes its number and time from the analyzer state, not from a frame.
    // 1234567 is printed with its digit groups.
    CaptureState& s = t.analyzer.state();
    s.frameCount = 1234567;
    s.frameTimeUs = 1700000000123456;
    t.writer.trafficInterruption();
    const std::vector<std::string> got = lines(out.close(t));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "\t1" NNBSP "234" NNBSP "567\t\t\t[2023-11-14] 22:13:20.123456\t1700000000123456\t\t\tERROR"
                      "\t\t\t\t\tType: Traffic Interruption\t\t\t\t\t\t\t\t");
}

TEST(TraceLine, FieldsFromOutsideKeepTheLineAtTwentyTwoFields)
{
    TraceFixture t;
    WrittenTrace out(t);
    // Texts of the design (a Mnemonic's name, value, description) may hold
    // any character; the trace keeps one line of 22 fields whatever they hold.
    TraceWriter::LabelFields controls;
    controls.name = QStringLiteral("a\tb\rc\nd\x01" "e\x7f" "f");
    controls.value = QString::fromUtf8("caf\xc3\xa9\xc2\x85!");
    t.writer.appendLabelLine(controls);
    TraceWriter::LabelFields label;
    label.name = QStringLiteral("x\ty");
    label.description = QStringLiteral("two\nlines");
    t.writer.appendLabelLine(label);
    const std::vector<std::string> got = lines(out.close(t));
    ASSERT_EQ(got.size(), 2u);
    for (const std::string& line : got)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 21) << line;
    // Each tab, CR, LF and other control character becomes one space, so no text can add a field
    // or a line.
    EXPECT_EQ(field(got[0], 12), "a b c d e f");
    // Non-ASCII text is kept, and only the control character after it becomes a space.
    EXPECT_EQ(field(got[0], 13), "caf\xc3\xa9 !");
    EXPECT_EQ(field(got[1], 12), "x y");
    EXPECT_EQ(field(got[1], 14), "two lines");
}

TEST(TraceText, FrameNumbersInFrenchDigitGroups)
{
    // Groups of three digits from the right, for numbers up to the largest quint64. Below 1000 no
    // separator is written.
    const std::vector<std::pair<quint64, std::string>> table = {
        {0, "0"},
        {999, "999"},
        {1000, "1" NNBSP "000"},
        {1234567, "1" NNBSP "234" NNBSP "567"},
        {18446744073709551615ull, "18" NNBSP "446" NNBSP "744" NNBSP "073" NNBSP "709" NNBSP "551" NNBSP "615"}};
    for (const auto& row : table) {
        tracetext::Bytes out;
        tracetext::appendGrouped(out, row.first);
        EXPECT_EQ(text(out), row.second);
    }
}

TEST(TraceText, DelaysAsPrintfWritesThem)
{
    // printf of the single precision product is the oracle.
    const std::vector<std::pair<quint64, float>> products = {
        {0, 0.1f}, {1, 0.1f}, {105, 0.1f}, {125, 0.02f}, {999999, 0.04f}, {7, 3.2f}, {4294967295ull, 0.02f}, {3, 0.125f}};
    for (const auto& p : products) {
        // The float product is computed first, then widened for printf. `appendFixed2` must match
        // that rounding, float error included, as in 105 × 0.1f.
        const float value = float(p.first) * p.second;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%4.2f", double(value));
        tracetext::Bytes out;
        tracetext::appendFixed2(out, value);
        EXPECT_EQ(text(out), expected) << p.first << " x " << p.second;
    }
}

TEST(TraceText, TheDateOfEveryMicrosecondOfASecondBoundary)
{
    tracetext::DateText date;
    tracetext::Bytes a, b, c;
    date.append(a, 1700000000999999ull);
    date.append(b, 1700000001000000ull);
    // Going back to an earlier second after a later one checks that each call gives the date of
    // its own stamp.
    date.append(c, 1700000000000001ull); // back to an earlier second
    EXPECT_EQ(text(a), "[2023-11-14] 22:13:20.999999");
    EXPECT_EQ(text(b), "[2023-11-14] 22:13:21.000000");
    EXPECT_EQ(text(c), "[2023-11-14] 22:13:20.000001");
}

TEST(TraceWriting, LinesPastTheBoundAreWrittenWithoutARefresh)
{
    TraceFixture t;
    t.writer.setOptions(everyFrame(false));
    // With a bound of 4096, gathered lines are written once they pass the bound, before any
    // refresh or the end of the capture.
    t.writer.setBound(4096);
    WrittenTrace out(t);
    Fields f;
    f.aboveIfc = 10;
    f.fc = 10;
    for (int i = 0; i < 200; ++i)
        t.feedEvents({idDat(0x0101), rpDat({quint8(i)})}, f);
    // Never more than the bound and one line gathered.
    EXPECT_LT(t.writer.pendingBytes(), 4096 + 300);
    // Both rows and written bytes are already present before `close()`, so lines reached the file
    // and the table during the feeding.
    EXPECT_GT(t.rows.size(), 0);
    EXPECT_GT(out.file.written(), 0);
    const QByteArray text = out.close(t);
    EXPECT_EQ(lines(text).size(), 400u);
    ASSERT_EQ(t.rows.size(), 400);
    for (int i = 0; i < t.rows.size(); ++i) {
        const qint64 at = t.rows[i];
        // Each offset is the start of a line. Field 1 of that line is its frame number, 1 to 400,
        // none of them large enough to be grouped.
        ASSERT_TRUE(at == 0 || text[int(at - 1)] == '\n') << i;
        const int end = text.indexOf('\n', int(at));
        EXPECT_EQ(field(text.mid(int(at), end - int(at)).toStdString(), 1), std::to_string(i + 1)) << i;
    }
}

TEST(TraceWriting, ACaptureStoppedRightAfterABurstKeepsEveryLine)
{
    TraceFixture t;
    t.writer.setOptions(everyFrame(true));
    WrittenTrace out(t);
    Fields f;
    f.aboveIfc = 10;
    f.fc = 10;
    const int pairs = 5000;
    for (int i = 0; i < pairs; ++i)
        t.feedEvents({idDat(0x0101), rpDat({quint8(i), quint8(i >> 8)})}, f);
    // No refresh ran: the end of the capture alone writes the lines.
    const QByteArray text = out.close(t);
    const std::vector<std::string> got = lines(text);
    ASSERT_EQ(got.size(), size_t(2 * pairs));
    ASSERT_EQ(t.rows.size(), 2 * pairs);
    EXPECT_EQ(field(got.back(), 1), "10" NNBSP "000");
    // The offset of the last row points at the line's first tab, since field 0 is empty.
    EXPECT_EQ(text.mid(int(t.rows.back()), 9), QByteArray("\t10" NNBSP "000"));
    // 5000 pairs give 10,000 lines, all counted as written by the time the writer finishes.
    EXPECT_EQ(t.writer.writtenLines(), quint64(2 * pairs));
}

TEST(TraceWriting, WithoutAFileGatheredLinesAreDropped)
{
    TraceFixture t;
    t.writer.setOptions(everyFrame(false));
    t.feedEvents({idDat(0x0101)}, Fields());
    // With no file set, the line is still gathered.
    EXPECT_EQ(t.writer.pendingLines(), 1);
    // `flush()` still succeeds and drops the line, and no offset is handed to the table.
    EXPECT_TRUE(t.writer.flush());
    EXPECT_EQ(t.writer.pendingLines(), 0);
    EXPECT_TRUE(t.rows.isEmpty());
}

// Fuzz target: a trace file opened in the frame trace table. The input is the
// file, shown by the table's model as the trace view shows it. Everything
// expected is worked out here from the bytes alone: the lines (a line ends at
// a line feed, "\r\n" counts as one line end, a last line may lack it), the
// bytes the table keeps of each (the first TraceLineReader::kLineBound), the
// tab fields of those bytes and the absolute tick of plain decimal fields.
// The table must show one row per line and, in every cell a view reads, the
// field as the line holds it, or the anchor, the relative tick and the
// relative date computed from the ticks. The line reader is also run on the
// input with a bound of 5 bytes, so that the fuzzer reaches cut lines without
// inputs of 64 KiB. The application, the scratch file and the model are made
// once; every input is written over the same file and opened again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>

#include "fuzzscratchfolder.h"
#include "mainatmodel.h"
#include "tracelineindex.h"
#include "tracelinereader.h"

namespace {

constexpr int kColumns = 22;
constexpr int kTickField = 5;

// Icons need a GUI application; no display is needed for them.
bool offscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

struct Session
{
    bool platform = offscreen();
    int argc = 1;
    char name[16] = "fuzz_tracefile";
    char* argv[2] = {name, nullptr};
    QGuiApplication application{argc, argv};
    FuzzScratchFolder dir{QStringLiteral("fuzz_tracefile")};
    QFile input{dir.filePath(QStringLiteral("trace.txt"))};
    MainATModel model;
};

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_tracefile: %s\n", what);
        std::abort();
    }
}

// One line of the input, without its line feed.
struct Line
{
    const char* bytes;
    int size;
    bool complete; // ended by a line feed
};

std::vector<Line> splitLines(const char* data, int size)
{
    std::vector<Line> lines;
    int start = 0;
    for (int i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.push_back({data + start, i - start, true});
            start = i + 1;
        }
    }
    if (start < size)
        lines.push_back({data + start, size - start, false});
    return lines;
}

// The bytes kept of a line: without the "\r" of a "\r\n", at most `bound`.
QByteArray kept(const Line& line, int bound)
{
    int size = line.size;
    if (line.complete && size > 0 && line.bytes[size - 1] == '\r')
        --size;
    return QByteArray(line.bytes, qMin(size, bound));
}

std::vector<QByteArray> splitFields(const QByteArray& text)
{
    std::vector<QByteArray> fields;
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == '\t') {
            fields.push_back(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

// A field's text as the line holds it. A line is decoded whole, which drops
// a byte order mark at its start only: one that opens a later field stays.
QString fieldText(const std::vector<QByteArray>& fields, int column)
{
    if (column >= int(fields.size()))
        return QString();
    const QByteArray& bytes = fields[size_t(column)];
    QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    if (column > 0 && bytes.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(0xFEFF));
    return text;
}

// The tick of a field where it is plain: decimal digits only (0 when they
// overflow 64 bits), or empty, or holding an ASCII byte that no number
// holds (0). Signs, blanks and other characters are left open.
bool plainTick(const std::vector<QByteArray>& fields, quint64* tick)
{
    *tick = 0;
    if (kTickField >= int(fields.size()))
        return true;
    const QByteArray& text = fields[kTickField];
    bool digits = true;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool blank = c == ' ' || (c >= '\t' && c <= '\r');
        if (!digit && !blank && c != '+' && uchar(c) < 0x80)
            return true;
        digits = digits && digit;
    }
    if (!digits)
        return false;
    for (const char c : text) {
        const quint64 d = quint64(c - '0');
        if (*tick > (~quint64(0) - d) / 10) {
            *tick = 0;
            return true;
        }
        *tick = *tick * 10 + d;
    }
    return true;
}

// The relative date of a signed count of microseconds.
QString relativeDate(long long us)
{
    const unsigned long long magnitude = us < 0 ? 0 - static_cast<unsigned long long>(us)
                                                : static_cast<unsigned long long>(us);
    const unsigned long long perDay = 86400000000ull;
    const unsigned long long days = magnitude / perDay, rest = magnitude % perDay;
    std::string text = us < 0 ? "- " : us > 0 ? "+ " : "  ";
    if (days != 0)
        text += "[" + std::to_string(days) + " days] ";
    char time[64];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d %03d s", int(rest / 3600000000ull),
                  int(rest % 3600000000ull / 60000000ull), int(rest % 60000000ull / 1000000ull),
                  int(rest % 1000000ull / 1000ull), int(rest % 1000ull));
    return QString::fromStdString(text + time);
}

QString display(const MainATModel& model, int row, int column)
{
    const QVariant value = model.data(model.index(row, column), Qt::DisplayRole);
    check(value.userType() == QMetaType::QString, "a display value is not a text");
    return value.toString();
}

// The line reader alone, with a small bound: the lines, cut, and their ends.
void readWithBound(const QByteArray& file, const std::vector<Line>& lines, int bound)
{
    QBuffer device;
    device.setData(file);
    check(device.open(QIODevice::ReadOnly), "the buffer does not open");
    const QVector<TraceLineReader::Line> read = TraceLineReader::readLines(device, 0, int(lines.size()) + 1, bound);
    check(read.size() == int(lines.size()), "the reader gives another number of lines");
    for (size_t i = 0; i < lines.size(); ++i) {
        check(read[int(i)].text == kept(lines[i], bound), "the reader keeps other bytes of a line");
        check(read[int(i)].complete == lines[i].complete, "the reader tells a line end wrongly");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session* session = new Session;
    if (size > 16 * 1024 * 1024)
        return 0; // sizes are counted in an int below
    const char* bytes = reinterpret_cast<const char*>(data);
    const int length = int(size);
    const std::vector<Line> lines = splitLines(bytes, length);
    const int rows = int(lines.size());

    readWithBound(QByteArray::fromRawData(bytes, length), lines, 5);

    QFile& file = session->input;
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        std::abort(); // the harness's own folder
    if (!file.resize(0) || !file.seek(0) || file.write(bytes, qint64(size)) != qint64(size))
        std::abort();

    MainATModel& model = session->model;
    model.setFilePath(file.fileName());
    check(model.rowCount() == rows, "the row count is not the number of lines");
    check(model.columnCount() == kColumns, "the column count is not 22");
    check(model.orvigilSpeed() == MainATModel::kUnknownSpeed, "the speed is known after opening");
    // One offset kept every kStride lines, and nothing more.
    const qint64 strides = (rows + TraceLineIndex::kStride - 1) / TraceLineIndex::kStride;
    check(model.indexMemoryBytes() <= strides * qint64(sizeof(qint64)), "the index holds more than its offsets");

    std::vector<std::vector<QByteArray>> fields(lines.size());
    std::vector<quint64> ticks(lines.size());
    std::vector<bool> plain(lines.size());
    for (size_t row = 0; row < lines.size(); ++row) {
        fields[row] = splitFields(kept(lines[row], TraceLineReader::kLineBound));
        plain[row] = plainTick(fields[row], &ticks[row]);
    }
    const quint64 anchor = model.anchorTick();
    if (rows == 0)
        check(anchor == 0, "an empty file has an anchor");
    else if (plain[0])
        check(anchor == ticks[0], "the anchor is not the first line's tick");

    // The other roles a view asks when it paints and sizes a cell.
    static const int otherRoles[] = {Qt::FontRole,       Qt::TextAlignmentRole, Qt::ForegroundRole, Qt::BackgroundRole,
                                     Qt::CheckStateRole, Qt::SizeHintRole,      Qt::ToolTipRole};
    std::vector<long long> relatives(lines.size());
    for (int row = 0; row < rows; ++row) {
        const std::vector<QByteArray>& line = fields[size_t(row)];
        const bool pixmap = !fieldText(line, MainATModel::PixmapColumn).isEmpty();
        QString anchored, relative;
        int held = 0;
        for (int column = 0; column < kColumns; ++column) {
            const QModelIndex index = model.index(row, column);
            const QString text = display(model, row, column);
            // Columns 0 and 3 are computed from the ticks (below); the others
            // show their field, column 2 too while the bus speed is unknown.
            if (column == MainATModel::AnchorColumn) {
                anchored = text;
            } else if (column == MainATModel::RelativeTickColumn) {
                relative = text;
            } else {
                check(text == fieldText(line, column), "a cell is not its field");
                held += text.size();
            }
            const QVariant decoration = model.data(index, Qt::DecorationRole);
            if (column == MainATModel::MnemonicColumn && pixmap)
                check(decoration.userType() == QMetaType::QIcon, "a mnemonic with a pixmap path has no icon");
            else
                check(!decoration.isValid(), "a cell has an icon it should not have");
            for (const int role : otherRoles)
                check(!model.data(index, role).isValid(), "a cell answers a role it does not have");
        }
        check(held <= TraceLineReader::kLineBound, "a row reads more than the line bound");

        check(anchored == QLatin1String("true") || anchored == QLatin1String("false"), "the anchor cell is no boolean");
        check(row > 0 || anchored == QLatin1String("true"), "the first row is not the anchor");
        check((anchored == QLatin1String("true")) == (relative == QLatin1String("0")),
              "the anchor cell and the relative tick disagree");
        bool number = false;
        relatives[size_t(row)] = relative.toLongLong(&number);
        check(number, "the relative tick is not a number");
        if (plain[size_t(row)] && plain[0]) {
            const long long difference = static_cast<long long>(ticks[size_t(row)] - anchor);
            check(relative == QString::fromStdString(std::to_string(difference)), "the relative tick is wrong");
        }
    }

    // With a known bus speed the relative date is computed from the relative tick.
    model.setOrvigilSpeed(1);
    for (int row = 0; row < rows; ++row)
        check(display(model, row, MainATModel::RelativeDateColumn) == relativeDate(relatives[size_t(row)]),
              "the relative date is wrong");

    // Ticking the last row's anchor cell makes it the anchor.
    if (rows > 0) {
        const int last = rows - 1;
        check(!model.setData(model.index(last, MainATModel::AnchorColumn), true), "setting the anchor answers true");
        if (plain[size_t(last)])
            check(model.anchorTick() == ticks[size_t(last)], "the anchor is not the ticked row's tick");
        check(display(model, last, MainATModel::AnchorColumn) == QLatin1String("true"), "the ticked row is not the anchor");
        check(display(model, last, MainATModel::RelativeTickColumn) == QLatin1String("0"),
              "the ticked row is not at 0 from the anchor");
    }
    return 0;
}

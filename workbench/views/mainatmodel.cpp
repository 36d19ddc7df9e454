#include "mainatmodel.h"

#include "tracefileindexer.h"
#include "tracelinereader.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcTraceTable, "ferroscope.tracetable")

namespace {

// Strides of parsed lines kept: a few screens of rows around the view.
constexpr int kCachedBlocks = 64;

// A line's text, all of it: QString::fromUtf8 of a QByteArray stops at the
// first NUL byte, which would blank every later field of the row.
QString lineText(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

}  // namespace

MainATModel::MainATModel(QObject* parent)
    : QAbstractTableModel(parent), m_headers(getColumnPropertyData()), m_blocks(kCachedBlocks)
{
}

MainATModel::~MainATModel() = default;

// Rows have no children: a view that was told otherwise would ask for them.
int MainATModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int MainATModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_headers.size();
}

void MainATModel::announceLayoutChange(int rowCount)
{
    emit layoutAboutToBeChanged();
    m_rowCount = rowCount;
    emit layoutChanged();
}

void MainATModel::resetTable()
{
    emit layoutAboutToBeChanged();
    // The rows are gone: indexes that views keep must not outlive them.
    const QModelIndexList kept = persistentIndexList();
    QModelIndexList gone;
    for (int i = 0; i < kept.size(); ++i)
        gone.append(QModelIndex());
    changePersistentIndexList(kept, gone);
    m_rowCount = 0;
    m_index.clear();
    m_index.squeeze();
    m_blocks.clear();
    m_anchorTick = 0;
    m_speed = kUnknownSpeed;
    m_offsetsAddedWhileIndexing.clear();
    emit layoutChanged();
}

void MainATModel::setFilePath(const QString& path)
{
    const quint64 generation = ++m_generation;
    m_indexing = false;
    m_file.close();
    m_rowLimit = 0;
    resetTable();
    m_file.setFileName(path);
    // Unbuffered: the indexer reads megabytes at a time and the cells read
    // whole strides, so QFile's own buffer would only add a copy.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCDebug(lcTraceTable).noquote()
            << QStringLiteral("MainATModel - ") + tr("Couldn't open %1: %2").arg(path, m_file.errorString());
        return;
    }
    indexFile(generation);
}

void MainATModel::indexFile(quint64 generation)
{
    m_indexing = true;
    m_indexedSize = m_file.size();
    // The first line is the anchor of a file that is opened.
    const QVector<TraceLineReader::Line> first = TraceLineReader::readLines(m_file, 0, 1);
    const quint64 anchor =
        first.isEmpty() ? 0 : tickOf(lineText(first.first().text).section(QLatin1Char('\t'), 5, 5));

    TraceLineIndex index;
    // Slots run from here may show another file or delete the model.
    QPointer<MainATModel> alive(this);
    const auto stillCurrent = [&] { return alive && m_generation == generation; };
    const auto progress = [&](int percent) {
        emit generateProgress(percent);
        QCoreApplication::processEvents();
        return stillCurrent();
    };
    const TraceFileIndexer::Result result = TraceFileIndexer::index(m_file, m_indexedSize, index, progress);
    if (result == TraceFileIndexer::Result::Abandoned)
        return;  // a newer file is shown, or the model is gone
    if (result == TraceFileIndexer::Result::ReadError)
        qCWarning(lcTraceTable).noquote() << QStringLiteral("MainATModel - ") +
                                                 tr("Read error in %1 after %2 lines: %3")
                                                     .arg(m_file.fileName())
                                                     .arg(index.lineCount())
                                                     .arg(m_file.errorString());
    if (result == TraceFileIndexer::Result::Full)
        qCWarning(lcTraceTable).noquote() << QStringLiteral("MainATModel - ") +
                                                 tr("%1 has more lines than the table can show").arg(m_file.fileName());
    index.squeeze();
    emit generateProgress(100);
    if (!stillCurrent())
        return;

    emit layoutAboutToBeChanged();
    m_index.swap(index);
    m_anchorTick = anchor;
    m_indexing = false;
    appendOffsets(m_offsetsAddedWhileIndexing);
    m_offsetsAddedWhileIndexing.clear();
    m_rowCount = m_index.lineCount();
    emit layoutChanged();
}

void MainATModel::appendOffsets(const QList<qint64>& offsets)
{
    // The stride that held the last row may gain lines: read it again.
    for (int block = m_index.lineCount() / TraceLineIndex::kStride;
         block <= (m_index.lineCount() + offsets.size()) / TraceLineIndex::kStride; ++block)
        m_blocks.remove(block);
    for (qint64 offset : offsets) {
        if (!m_index.append(offset))
            break;
    }
}

void MainATModel::addRows(int count, QList<qint64> offsets)
{
    if (count < offsets.size())
        offsets = offsets.mid(0, qMax(count, 0));
    if (offsets.isEmpty())
        return;
    if (m_indexing) {
        // Lines past the bytes being indexed are not found by the indexing.
        for (qint64 offset : qAsConst(offsets)) {
            if (offset >= m_indexedSize)
                m_offsetsAddedWhileIndexing.append(offset);
        }
        return;
    }
    emit layoutAboutToBeChanged();
    appendOffsets(offsets);
    dropRowsOverLimit();
    m_rowCount = m_index.lineCount();
    emit layoutChanged();
}

void MainATModel::setRowLimit(int rows)
{
    m_rowLimit = qMax(0, rows);
}

// Runs between layoutAboutToBeChanged and layoutChanged: rows that views
// keep (the current one, a selection) follow their lines, or go with them.
void MainATModel::dropRowsOverLimit()
{
    const int over = m_rowLimit > 0 ? m_index.lineCount() - m_rowLimit : 0;
    if (over <= 0)
        return;
    const int strides = (over + TraceLineIndex::kStride - 1) / TraceLineIndex::kStride;
    const int dropped = strides * TraceLineIndex::kStride;
    const QModelIndexList kept = persistentIndexList();
    QModelIndexList moved;
    for (const QModelIndex& index : kept)
        moved.append(index.row() >= dropped ? createIndex(index.row() - dropped, index.column()) : QModelIndex());
    changePersistentIndexList(kept, moved);
    m_index.dropFrontStrides(strides);
    // The cache is keyed by stride numbers, which have just moved.
    m_blocks.clear();
    emit frontRowsDropped(dropped);
}

void MainATModel::incRow(qint64 offset)
{
    addRows(1, {offset});
}

void MainATModel::setAbsoluteCounterAnchor(quint64 tick)
{
    m_anchorTick = tick;
}

void MainATModel::setOrvigilSpeed(quint8 code)
{
    m_speed = code;
}

bool MainATModel::skipToRow(int row) const
{
    if (row < 0 || row >= m_rowCount || !m_file.isOpen())
        return false;
    const qint64 offset = TraceLineReader::lineStartAfter(m_file, m_index.checkpointOffset(row),
                                                          row - TraceLineIndex::checkpointRow(row));
    return offset >= 0 && m_file.seek(offset);
}

// The lines of the row's stride are read and split together: a view asks for
// neighbouring rows, and several columns of each.
QStringList MainATModel::fields(int row) const
{
    if (row < 0 || row >= m_rowCount || !m_file.isOpen())
        return QStringList();
    const int stride = row / TraceLineIndex::kStride;
    const int within = row % TraceLineIndex::kStride;
    if (const Block* cached = m_blocks.object(stride))
        return cached->value(within);
    const int first = TraceLineIndex::checkpointRow(row);
    const int wanted = qMin(TraceLineIndex::kStride, m_rowCount - first);
    const QVector<TraceLineReader::Line> lines =
        TraceLineReader::readLines(m_file, m_index.checkpointOffset(row), wanted);
    auto block = new Block;
    block->reserve(lines.size());
    bool complete = lines.size() == wanted;
    for (const TraceLineReader::Line& line : lines) {
        block->append(lineText(line.text).split(QLatin1Char('\t')));
        complete = complete && line.complete;
    }
    const QStringList result = block->value(within);
    if (complete)
        m_blocks.insert(stride, block);
    else
        delete block;
    return result;
}

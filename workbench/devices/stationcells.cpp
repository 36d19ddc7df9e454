/*
 * Keeps a mutex-guarded copy of one station's design rows, so that a runner thread reads and
 * writes cells without touching the model. The constructor copies the rows, looks up producer
 * refreshment and follows dataChanged. write() changes the copy, counts the cell as pending and
 * posts the value to the model. A queued acknowledge() re-reads the model's cell once no write to
 * it is pending. onDataChanged() refreshes copied cells without a pending write.
 */
#include "stationcells.h"

#include "designvalue.h"
#include "maindtmodel.h"

#include <QMutexLocker>
#include <QStringList>

namespace {
constexpr int ColVarInId = 44;
constexpr int ColVarOutId = 32;
constexpr int ColVarOutRefreshmentEnabled = 35;
}  // namespace

StationCells::StationCells(MainDTModel* model, const QModelIndex& station) : m_model(model)
{
    // Row 0 is added even for an invalid station index, so variable and message row numbers stay
    // fixed. That row holds empty cells, and write() refuses it.
    addRow(station.sibling(station.row(), 0));
    if (station.isValid()) {
        const QList<QModelIndex> variables = model->getVariableIndexes(station);
        for (const QModelIndex& variable : variables)
            addRow(variable);
        m_variableCount = variables.size();
        for (const QModelIndex& message : model->getMessageIndexes(station))
            addRow(message);
    }
    takeProducers();
    connect(model, &MainDTModel::dataChanged, this, &StationCells::onDataChanged);
}

StationCells::~StationCells() = default;

void StationCells::addRow(const QModelIndex& index)
{
    Row row;
    row.index = index;
    row.cells.resize(MainDTModel::ColumnCount);
    if (index.isValid()) {
        row.path = TreeItem::pathFromIndex(index);
        for (int column = 0; column < MainDTModel::ColumnCount; ++column)
            row.cells[column] = index.sibling(index.row(), column).data(Qt::DisplayRole);
        // Keyed by the item pointer, so an index of any column of the same item finds the row.
        m_rowOfItem.insert(index.internalPointer(), m_rows.size());
    }
    m_rows.append(row);
}

// The refreshment that a consumer shows follows its producer's setting: the
// producers of the identifiers this station consumes are looked up here, on
// the model's thread.
void StationCells::takeProducers()
{
    QStringList identifiers;
    {
        // The identifiers are gathered under the lock, but the model is queried with the lock
        // released.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < m_variableCount; ++i)
            identifiers << m_rows.at(variableRow(i)).cells.at(ColVarInId).toString();
    }
    QMap<quint16, bool> producers;
    for (const QString& text : identifiers) {
        bool ok = false;
        const quint16 id = DesignValue::readIdentifier(text, &ok);
        // An unreadable identifier, or one already looked up, is skipped. The first lookup of a
        // repeated identifier decides its value.
        if (!ok || producers.contains(id))
            continue;
        const QList<QModelIndex> found = m_model->getVariableIndexes(id, MainDTModel::OutputVariable);
        producers.insert(id, !found.isEmpty() &&
                                 found.first().sibling(found.first().row(), ColVarOutRefreshmentEnabled).data().toBool());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_producerRefreshment = producers;
}

QVariant StationCells::read(int row, int column) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= MainDTModel::ColumnCount)
        return QVariant();
    return m_rows.at(row).cells.at(column);
}

void StationCells::write(int row, int column, const QVariant& value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (row < 0 || row >= m_rows.size() || column < MainDTModel::FirstLiveColumn ||
            column >= MainDTModel::ColumnCount || !m_rows.at(row).index.isValid())
            return;
        Row& target = m_rows[row];
        // The model ignores a write of the value a cell holds; so does the copy.
        if (target.cells.at(column) == value)
            return;
        target.cells[column] = value;
        // This is a count, not a flag. Two writes to one cell before the first acknowledgement
        // give 2, and only the second acknowledge brings it back to 0.
        ++m_pending[qMakePair(row, column)];
        m_model->postLiveData(target.path, target.index.internalPointer(), column, value);
    }
    // Queued after the model's write on the same thread, so it runs once the
    // model has applied it.
    QMetaObject::invokeMethod(this, [this, row, column]() { acknowledge(row, column); }, Qt::QueuedConnection);
}

void StationCells::acknowledge(int row, int column)
{
    const QPair<int, int> key(row, column);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the last outstanding write of a cell re-reads the model. An earlier acknowledgement
    // therefore never puts an older model value over a newer copied one.
    if (--m_pending[key] > 0)
        return;
    m_pending.remove(key);
    // The model may have refused or dropped the write: the copy follows it.
    const Row& target = m_rows.at(row);
    m_rows[row].cells[column] = target.index.sibling(target.index.row(), column).data(Qt::DisplayRole);
}

int StationCells::rowOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != m_model)
        return -1;
    // Invalid indexes, indexes of another model and items not copied here all give -1.
    return m_rowOfItem.value(index.internalPointer(), -1);
}

bool StationCells::producerRefreshment(quint16 identifier) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_producerRefreshment.value(identifier, false);
}

QString StationCells::baStatusText(quint16 code) const
{
    // A fixed table of the model, filled when the model was made.
    return m_model->getBaStatusCodeToStr(code);
}

void StationCells::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    bool producersChanged = false;
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const QModelIndex item = topLeft.sibling(r, 0);
        // The test depends only on the changed columns, so it is the same for every row. It is
        // true when the range overlaps ColVarOutId through ColVarInId; for example, columns 30 to
        // 33 cover 32.
        if (topLeft.column() <= ColVarInId && bottomRight.column() >= ColVarOutId)
            producersChanged = true;
        const int row = rowOf(item);
        if (row < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
            // A cell with a write still pending keeps the runner's value until its acknowledge
            // re-reads it.
            if (column < 0 || column >= MainDTModel::ColumnCount || m_pending.contains(qMakePair(row, column)))
                continue;
            m_rows[row].cells[column] = item.sibling(r, column).data(Qt::DisplayRole);
        }
    }
    if (producersChanged)
        takeProducers();
}

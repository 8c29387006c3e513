/*
 * Exposes a dataset as a flat Qt table and turns the dataset's change notices into model updates
 * and signals. Columns are resolved into field indices whenever the dataset, the column list or
 * the dataset's rows are reset. m_rows holds the count the views were last told and moves only
 * between the matching begin and end calls. Failed edits are reported through lastError and
 * editFailed rather than thrown.
 */
#include "DatasetModel.h"

#include "data/fb/DbError.h"

namespace quorvel {

// Goes through setDataset so the model registers as the dataset's observer.
DatasetModel::DatasetModel(Dataset *dataset, QObject *parent) : QAbstractTableModel(parent) { setDataset(dataset); }

DatasetModel::~DatasetModel()
{
    if (m_dataset)
        m_dataset->removeObserver(this);
}

void DatasetModel::setDataset(Dataset *dataset)
{
    // The same dataset again needs no reset.
    if (dataset == m_dataset)
        return;
    beginResetModel();
    if (m_dataset)
        m_dataset->removeObserver(this);
    m_dataset = dataset;
    if (m_dataset)
        m_dataset->addObserver(this);
    resolveColumns();
    m_rows = m_dataset ? m_dataset->viewRowCount() : 0;
    endResetModel();
}

void DatasetModel::setColumns(const QStringList &fieldNames)
{
    beginResetModel();
    m_names = fieldNames;
    resolveColumns();
    m_rows = m_dataset ? m_dataset->viewRowCount() : 0;
    endResetModel();
}

void DatasetModel::resolveColumns()
{
    m_fields.clear();
    if (!m_dataset)
        return;
    // No names shows every field in dataset order. A name the dataset lacks keeps its column with
    // index -1, so the header still shows the name but the cells stay empty.
    if (m_names.isEmpty()) {
        for (int i = 0; i < m_dataset->fieldCount(); ++i)
            m_fields.append(i);
        return;
    }
    for (const QString &name : std::as_const(m_names)) {
        const Field *f = m_dataset->findField(name);
        m_fields.append(f ? f->index() : -1);
    }
}

Field *DatasetModel::fieldAt(int column) const
{
    // Also rejects indices past fieldCount, which m_fields can hold if the dataset's fields change
    // before the columns are resolved again.
    if (!m_dataset || column < 0 || column >= m_fields.size() || m_fields[column] < 0 ||
        m_fields[column] >= m_dataset->fieldCount())
        return nullptr;
    return &m_dataset->field(m_fields[column]);
}

int DatasetModel::columnOf(const QString &fieldName) const
{
    for (int c = 0; c < m_fields.size(); ++c)
        if (const Field *f = fieldAt(c); f && f->name().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int DatasetModel::currentRow() const { return m_dataset ? m_dataset->currentViewRow() : -1; }

int DatasetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int DatasetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_fields.size()); }

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    const Field *f = index.isValid() ? fieldAt(index.column()) : nullptr;
    // Rows past what the dataset holds can be asked for while its controls are disabled.
    if (!f || index.row() >= m_rows || index.row() >= m_dataset->viewRowCount())
        return {};
    // The display and edit roles format the stored value through the field, while ValueRole
    // returns it unformatted.
    switch (role) {
    case Qt::DisplayRole:
        return f->formatDisplay(m_dataset->viewValue(index.row(), f->index()));
    case Qt::EditRole:
        return f->formatEdit(m_dataset->viewValue(index.row(), f->index()));
    case ValueRole:
        return m_dataset->viewValue(index.row(), f->index());
    case Qt::TextAlignmentRole:
        return int(f->alignment());
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    const Field *f = fieldAt(section);
    if (!f)
        return role == Qt::DisplayRole && section < m_names.size() ? QVariant(m_names[section]) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return f->displayLabel();
    case FieldNameRole:
        return f->name();
    case SortIndicatorRole:
        // Only the column the dataset is sorted by reports a sort order.
        if (f->name().compare(m_dataset->sortField(), Qt::CaseInsensitive) == 0)
            return int(m_dataset->sortOrder());
        return {};
    case Qt::TextAlignmentRole:
        return int(f->alignment());
    default:
        return {};
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    const Field *f = index.isValid() ? fieldAt(index.column()) : nullptr;
    // Unresolved columns get no flags at all.
    if (!f)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (m_dataset->isEditable() && !f->readOnly())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Field *f = index.isValid() ? fieldAt(index.column()) : nullptr;
    if (!f || role != Qt::EditRole || !m_dataset->isActive())
        return false;
    m_lastError.clear();
    // Errors are caught here so a grid edit never throws into the view. Abort is a quiet refusal
    // and emits nothing, while the others are kept in lastError and sent through editFailed.
    try {
        if (index.row() != m_dataset->currentViewRow()) {
            // Leaving the row saves it, which may renumber the rows: go by bookmark.
            const Bookmark target = m_dataset->bookmarkAt(index.row());
            m_dataset->checkBrowseMode();
            if (!m_dataset->gotoBookmark(target))
                return false;
        }
        f->setText(value.toString());
        return true;
    } catch (const Abort &) {
        return false;
    } catch (const DatasetError &e) {
        m_lastError = e.message();
    } catch (const fb::DbError &e) {
        m_lastError = e.message();
    }
    emit editFailed(m_lastError);
    return false;
}

void DatasetModel::sort(int column, Qt::SortOrder order)
{
    const Field *f = fieldAt(column);
    if (!f || !m_dataset)
        return;
    m_dataset->sortBy(f->name(), order);
    // The sort indicator may move between columns, so every header is repainted.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void DatasetModel::rowDataChanged(int row)
{
    const int columns = columnCount();
    // Rows the views have not been told about, and models with no columns, are skipped.
    if (row >= 0 && row < m_rows && columns > 0)
        emit dataChanged(index(row, 0), index(row, columns - 1));
}

void DatasetModel::datasetChanged(Dataset &dataset, const DatasetChange &change)
{
    switch (change.kind) {
    case DatasetChange::AboutToReset:
        // m_resetting pairs AboutToReset with Reset so beginResetModel runs once. A Reset with no
        // notice before it opens and closes the reset itself.
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
        break;
    case DatasetChange::Reset:
        if (!m_resetting)
            beginResetModel();
        m_resetting = false;
        // Columns are resolved again because a reopened dataset may have other fields.
        resolveColumns();
        m_rows = dataset.viewRowCount();
        endResetModel();
        emit rowsReset();
        emit currentRowChanged(dataset.currentViewRow());
        break;
    case DatasetChange::AboutToInsertRow:
        beginInsertRows(QModelIndex(), change.row, change.row);
        break;
    case DatasetChange::RowInserted:
        // m_rows grows between begin and end so rowCount matches what the view was promised.
        ++m_rows;
        endInsertRows();
        emit rowInserted(change.row);
        break;
    case DatasetChange::AboutToAppendRows:
        // Appended rows run from change.row over change.count rows, e.g. row 50 with count 25
        // covers rows 50 to 74.
        beginInsertRows(QModelIndex(), change.row, change.row + change.count - 1);
        break;
    case DatasetChange::RowsAppended:
        m_rows += change.count;
        endInsertRows();
        emit rowsAppended(change.row, change.count);
        break;
    case DatasetChange::AboutToRemoveRow:
        // Emitted before the removal starts, while the row is still readable.
        emit aboutToRemoveRow(change.row);
        beginRemoveRows(QModelIndex(), change.row, change.row);
        break;
    case DatasetChange::RowRemoved:
        --m_rows;
        endRemoveRows();
        emit rowRemoved(change.row);
        break;
    case DatasetChange::AboutToChangeRow:
        emit aboutToChangeRow(change.row);
        break;
    case DatasetChange::RowChanged:
        rowDataChanged(change.row);
        emit rowChanged(change.row);
        break;
    case DatasetChange::CurrentChanged:
        emit currentRowChanged(change.row);
        break;
    case DatasetChange::StateChanged:
        rowDataChanged(change.row);
        emit stateChanged(dataset.state());
        break;
    // The dataset is going away, so the pointer is dropped without removeObserver and no later
    // call reaches it.
    case DatasetChange::Destroyed:
        beginResetModel();
        m_dataset = nullptr;
        m_fields.clear();
        m_rows = 0;
        endResetModel();
        emit datasetDestroyed();
        break;
    }
}

} // namespace quorvel

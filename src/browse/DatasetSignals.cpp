/*
 * Turns a dataset's observer callbacks into Qt signals. The constructor registers with the
 * dataset, and datasetChanged maps each change kind to its signal. The destructor unregisters only
 * while the dataset still exists.
 */
#include "DatasetSignals.h"

namespace quorvel {

DatasetSignals::DatasetSignals(Dataset &dataset, QObject *parent) : QObject(parent), m_dataset(&dataset)
{
    m_dataset->addObserver(this);
}

DatasetSignals::~DatasetSignals()
{
    if (m_dataset)
        m_dataset->removeObserver(this);
}

void DatasetSignals::datasetChanged(Dataset &dataset, const DatasetChange &change)
{
    // A reset also reports the current row, since reopening, sorting or filtering can move it.
    // Kinds not listed here emit nothing.
    switch (change.kind) {
    case DatasetChange::Reset:
        emit rowsReset();
        emit currentChanged(dataset.currentViewRow());
        break;
    case DatasetChange::RowChanged:
        emit rowChanged(change.row);
        break;
    case DatasetChange::RowInserted:
        emit rowInserted(change.row);
        break;
    case DatasetChange::RowsAppended:
        emit rowsAppended(change.row, change.count);
        break;
    case DatasetChange::RowRemoved:
        emit rowRemoved(change.row);
        break;
    case DatasetChange::CurrentChanged:
        emit currentChanged(change.row);
        break;
    case DatasetChange::StateChanged:
        emit stateChanged(dataset.state());
        break;
    case DatasetChange::Destroyed:
        // Cleared so that the destructor does not unregister from a dataset that is already gone.
        m_dataset = nullptr;
        emit datasetDestroyed();
        break;
    default:
        break;
    }
}

} // namespace quorvel

#pragma once

#include "data/Dataset.h"

#include <QObject>

namespace quorvel {

// Qt signals over a dataset's changes, for windows and controls. It listens as an observer, so
// it never takes the place of the handlers the record rules install on the dataset. Any number
// of adaptors may watch one dataset; each forgets the dataset when either goes away.
class DatasetSignals : public QObject, private DatasetObserver
{
    Q_OBJECT
public:
    explicit DatasetSignals(Dataset &dataset, QObject *parent = nullptr);
    ~DatasetSignals() override;

    Dataset *dataset() const { return m_dataset; }

signals:
    void stateChanged(quorvel::Dataset::State state);
    void currentChanged(int viewRow);
    void rowChanged(int viewRow); // a value of the row changed (typed, posted, reread)
    void rowsReset();             // reopened, sorted, filtered
    void rowInserted(int viewRow);
    void rowsAppended(int firstViewRow, int count); // read progressively
    void rowRemoved(int viewRow);
    void datasetDestroyed();

private:
    void datasetChanged(Dataset &dataset, const DatasetChange &change) override;

    Dataset *m_dataset;
};

} // namespace quorvel

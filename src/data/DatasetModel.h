#pragma once

#include "Dataset.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace quorvel {

// A Qt table model over a dataset, for the grids: one row per row shown (plus the new row while
// inserting), one column per field or per chosen field. Cells show the field's display text and
// edit through the field's text path, so typing into a grid runs the same rules as typing into
// a form. While the dataset's controls are disabled the model stays silent and repaints once.
//
// It is the one place where a dataset's changes become Qt signals: windows and controls that only
// follow a dataset (its state, its current row) watch it through a model that no view shows. It
// listens as an observer, so it never takes the place of the handlers the record rules install;
// any number of models may watch one dataset, and each forgets the dataset when it goes away.
class DatasetModel : public QAbstractTableModel, private DatasetObserver
{
    Q_OBJECT

public:
    enum Role {
        SortIndicatorRole = Qt::UserRole + 1, // header: Qt::SortOrder of the sorted column
        FieldNameRole,                        // header: the field's name
        ValueRole                             // cell: the stored value
    };

    explicit DatasetModel(Dataset *dataset = nullptr, QObject *parent = nullptr);
    ~DatasetModel() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }

    // The fields shown, by name, in this order; empty shows every field.
    void setColumns(const QStringList &fieldNames);
    QStringList columns() const { return m_names; }
    Field *fieldAt(int column) const;
    int columnOf(const QString &fieldName) const;

    int currentRow() const;
    QString lastError() const { return m_lastError; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void currentRowChanged(int row);
    void stateChanged(quorvel::Dataset::State state);
    void aboutToChangeRow(int row); // its values are still the old ones (a reread follows)
    void rowChanged(int row); // a value of the row changed (typed, posted, reread)
    void rowsReset();         // reopened, sorted, filtered; currentRowChanged follows
    void rowInserted(int row);
    void rowsAppended(int firstRow, int count); // read progressively
    void aboutToRemoveRow(int row); // still there, with its values
    void rowRemoved(int row);
    void datasetDestroyed();
    void editFailed(const QString &message); // text refused by the field or the database

protected:
    // Repaints every column of a row.
    void rowDataChanged(int row);

private:
    void datasetChanged(Dataset &dataset, const DatasetChange &change) override;
    void resolveColumns();

    Dataset *m_dataset = nullptr;
    QStringList m_names;
    QVector<int> m_fields; // field index per column, -1 when the dataset has no such field
    int m_rows = 0;        // rows as the views were last told
    bool m_resetting = false;
    QString m_lastError;
};

} // namespace quorvel

#pragma once

#include "data/DatasetModel.h"

#include <QTableView>
#include <functional>

namespace quorvel {

// One column of a record grid.
struct RecordGridColumn
{
    QString field;
    QString title;     // text id or text; empty: the field's label
    int width = 100;   // pixels
    bool visible = true;
    bool readOnly = false;
    int tag = 0;       // share of the width in percent (designed columns), or the catalogue id
    Qt::Alignment alignment = {};
    bool yesNo = false; // a 0/1 flag, shown as "Sí"/"No"
};

// The column of the current row of a grid's catalogue columns (the data module's ZColGrid):
// field, width, title, visibility, catalogue id; a yes/no column centred in words.
RecordGridColumn catalogueColumn(Dataset &colGrid);

// The grid of the catalogue windows and pickers: a table over a dataset whose current row it
// follows and moves, sorted by a click on a title (ascending, descending, ascending ...), edited
// in place through the fields' typed-text path when the dataset and column allow it. Leaving an
// edited row saves it; a refusal keeps the user on the row with the edit as it was.
class RecordGrid : public QTableView
{
    Q_OBJECT
public:
    explicit RecordGrid(QWidget *parent = nullptr);
    ~RecordGrid() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const;
    DatasetModel *datasetModel() const { return m_model; }

    void setColumns(const QList<RecordGridColumn> &columns);
    const QList<RecordGridColumn> &gridColumns() const { return m_columns; }
    void setEditable(bool on);

    // The same toggle as a title click.
    void sortByColumn(int column);
    // The first visible column with a field; -1 when there is none.
    int primeraColumnaVisible() const;

    // Writes an open cell editor into its field; false when the field refused it.
    bool commitEditor();

    // Extra cell roles (colours, pictures): return an invalid variant to leave the cell alone.
    std::function<QVariant(int row, const QString &field, int role)> cellHook;

signals:
    void rowActivated(); // Enter or double click on a row of a read-only grid

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void followDataset(int row);
    void rowPicked(const QModelIndex &current, const QModelIndex &previous);

    DatasetModel *m_model;
    QList<RecordGridColumn> m_columns;
    bool m_editable = false;
    bool m_syncing = false;
};

} // namespace quorvel

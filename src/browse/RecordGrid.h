#pragma once

#include "browse/FilterBar.h"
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
    int idCampo = 0;    // catalogue id: the filter bar's value list comes from it
    QStringList lista = {};   // values offered by the filter bar
    QString filterValue = {}; // the filter bar's value
};

// The column of the current row of a grid's catalogue columns (the data module's ZColGrid):
// field, width, title, visibility, catalogue id; a yes/no column centred in words.
RecordGridColumn catalogueColumn(Dataset &colGrid);

// A grid column as the user left it, for saving the column set.
struct SavedGridColumn
{
    int idCampo = 0;
    bool visible = true;
    int width = 0;
};

// Saves the user's column set of a grid (the data module's ZColUsrGrid): visibility, width and
// place of each catalogued column, given in the order shown.
void grabaColumnas(const QList<SavedGridColumn> &columnsInViewOrder);

class RecordGrid;
void grabaGrid(RecordGrid &grid);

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

    // The filter bar under the titles: each column's value narrows the loaded rows at once.
    void setFilterBarVisible(bool on);
    FilterBarHeader *filterBar() const { return m_header; }
    void setFilterValue(int column, const QString &value);
    void quitaFiltro(); // clears every value and switches row filtering off
    void cargaListas(); // value lists of the filter bar from the catalogue

    // A check box per row in the first column, to tick rows; ticks are kept by row, so they
    // survive sorting, and go with rows a filter hides or a new reading replaces.
    void setRowCheckBoxes(bool on);
    bool rowCheckBoxes() const { return m_checkBoxes; }
    bool isRowSelected(int row) const;
    void setRowSelected(int row, bool on);
    int selectedCount() const { return int(m_selected.size()); }
    QList<Bookmark> selectedRows() const { return m_selected; }

    // The grid's pop-up menu ("PopupCfg"): the column chooser when asked for, and saving the
    // column set as the user left it.
    void addColumnMenu(bool withChooser);
    // The column chooser: OK applies every tick; restore shows every column at 100 pixels.
    void seleccionarCampos();

    // Writes an open cell editor into its field; false when the field refused it.
    bool commitEditor();

    // Extra cell roles (colours, pictures): return an invalid variant to leave the cell alone.
    std::function<QVariant(int row, const QString &field, int role)> cellHook;
    // Cells of an editable column that a row keeps from editing (true: read-only in that row).
    std::function<bool(int row, const QString &field)> cellLocked;

signals:
    void rowActivated(); // Enter or double click on a row of a read-only grid
    void filterBarChanged();
    void rowSelectionChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void followDataset(int row);
    void rowPicked(const QModelIndex &current, const QModelIndex &previous);

    QVector<FilterBarColumn> filterBarColumns() const;

    DatasetModel *m_model;
    FilterBarHeader *m_header;
    QList<RecordGridColumn> m_columns;
    void dropGoneTicks();

    bool m_editable = false;
    bool m_syncing = false;
    bool m_checkBoxes = false;
    QList<Bookmark> m_selected;
};

} // namespace quorvel

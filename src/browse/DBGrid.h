#pragma once

#include "browse/FilterBar.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"

#include <QHash>
#include <QHeaderView>
#include <QPixmap>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <functional>

class QComboBox;
class QMenu;

namespace quorvel {

enum class FooterKind { None, Sum, Count, Average, Max, Min };

// One column of a grid: a field of the dataset, or (field empty) a fixed leading column that only
// shows what the window paints into it.
struct GridColumn
{
    QString field;
    QString title; // a text id is translated when shown
    int width = 100;
    bool visible = true;
    bool readOnly = true;
    int idCampo = 0;     // catalogue id; 0 for fixed columns
    QStringList lista;   // values offered by the filter bar
    bool money = false;  // catalogue MONEDA
    int tipo = 0;        // catalogue SQL type code
    FooterKind footer = FooterKind::None;
    QString footerText;
    QString filterValue; // the filter bar's value
};

class DBGrid;

// The grid's model: the dataset's model with the row's check box in column 0 before the grid's
// columns, and the grid's colours, pictures and words for values.
class DBGridModel : public DatasetModel
{
    Q_OBJECT
public:
    explicit DBGridModel(DBGrid *grid);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void columnsChanged(); // the grid's columns were added or cleared
    void rowsChanged(int first, int last);

private:
    DBGrid *m_grid;
};

// The footer line under the rows: each column's aggregate, aligned with its column.
class DBGridFooter : public QWidget
{
    Q_OBJECT
public:
    explicit DBGridFooter(DBGrid *grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DBGrid *m_grid;
};

// A read-only grid over a dataset: columns from the catalogue, a check box per row (the
// selection, kept while scrolling and sorting), sort by title click, a footer of aggregates, a
// filter bar, alternating rows and hooks for cell colours and pictures. The dataset keeps the
// order and the filter; the grid keeps what the user sees of them.
class DBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_model->dataset(); }
    DBGridModel *gridModel() const { return m_model; }

    // Columns. Indexes are grid columns (0 = first column after the check box).
    void clearColumns();
    int addColumn(const GridColumn &column);
    int gridColumnCount() const { return int(m_columns.size()); }
    GridColumn &gridColumn(int index) { return m_columns[index]; }
    const GridColumn &gridColumn(int index) const { return m_columns[index]; }
    int columnOfField(const QString &field) const; // columnaDeCampo / buscaColGrid; -1 when none
    QList<int> columnsInViewOrder() const;          // as the user has arranged them
    void setGridColumnVisible(int index, bool on);
    bool gridColumnVisible(int index) const;
    void setGridColumnWidth(int index, int width);
    int gridColumnWidth(int index) const;
    int gridColumnAt(const QPoint &viewportPos) const;
    int currentGridColumn() const;
    void setCurrentGridColumn(int index);
    Field *fieldOf(int index) const;
    QString titleText(int index) const; // translated
    void retranslate();

    // Selection by check boxes, in the order rows were selected.
    int selectedCount() const { return int(m_selected.size()); }
    QList<Bookmark> selectedRows() const { return m_selected; }
    bool isRowSelected(int viewRow) const;
    void setRowSelected(int viewRow, bool on);
    void selectAllRows();
    void clearRowSelection();
    // The rows reports and exports work on: the selected ones when there are any, else every row
    // shown; always in the order shown.
    QList<int> rowsToProcess() const;

    // Sorting by title: ascending, then descending, then ascending again.
    void titleClick(int index);

    // Footer.
    void setFooterVisible(bool on);
    bool footerVisible() const { return m_footerVisible; }
    void setFooterKind(int index, FooterKind kind);
    void recalcFooters();
    int footerHeight() const { return 20; }

    // Filter bar.
    void setFilterBarVisible(bool on);
    void setFilterValue(int index, const QString &value);
    void quitaFiltro(); // clears every value and switches row filtering off
    void cargaListas(); // value lists of the filter bar from the catalogue

    // Find in the loaded rows, over the shown columns in their order (CompareStrings modes).
    // True when a cell matched; the current cell is then on it.
    bool search(const QString &text, int mode, bool fromStart, bool ignoreCase = true);
    QString cellText(int viewRow, int index) const; // a value as text, without display format

    // Hooks a window sets: a cell's background and a picture drawn at its left.
    std::function<QColor(int viewRow, int index)> cellColor;
    std::function<QPixmap(int viewRow, int index)> cellPicture;
    // A text shown instead of the value (a category's name for its number); null: the value.
    std::function<QVariant(int viewRow, int index)> cellDisplay;

    static QColor oddRowColour() { return QColor(245, 245, 245); }
    FilterBarHeader *gridHeader() const { return m_header; }
    DBGridFooter *footerWidget() const { return m_footer; }

signals:
    void rowActivated(int viewRow); // Enter, double click
    void rowSelectionChanged();
    void filterBarChanged();
    void sortChanged();
    void footersChanged();
    void contextMenuOnColumn(int index, const QPoint &globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void pressKey(QKeyEvent *event); // keyPressEvent within the error boundary
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class DBGridModel;
    friend class DBGridFooter;
    void datasetReset();
    void applyFilterBar();
    QVector<FilterBarColumn> filterBarColumns() const;
    void syncCurrentFromDataset();
    QString footerValue(int index) const;
    // Footer aggregates kept up to date by the difference each changed, added or removed row
    // makes, so a reloaded row does not cost a pass over every row.
    struct FooterTotal
    {
        long double sum = 0;
        int count = 0;
        double min = 0, max = 0;
    };
    void computeTotals();
    void addToTotals(int viewRow, int sign);
    void forgetTotals() { m_totalsValid = false; }
    QVector<FooterTotal> m_totals; // by grid column
    bool m_totalsValid = false;
    int m_totalRows = 0; // rows the totals cover
    int m_changingRow = -1; // view row announced as about to change

    DBGridModel *m_model;
    FilterBarHeader *m_header;
    DBGridFooter *m_footer;
    QVector<GridColumn> m_columns;
    QList<Bookmark> m_selected;
    QHash<int, int> m_selectedRows; // store row -> place in m_selected
    quint64 m_generation = 0;
    bool m_footerVisible = false;
    bool m_syncing = false;
    QString m_typed; // letters typed to search the sorted column
    QTimer m_typedTimer;
};

} // namespace quorvel

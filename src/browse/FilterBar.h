#pragma once

#include <QHeaderView>
#include <QStringList>
#include <QVector>
#include <functional>

class QComboBox;
class QTableView;

namespace quorvel {

class Dataset;

// One column as its grid's filter bar sees it.
struct FilterBarColumn
{
    QString field;      // empty: a column without a value list
    QStringList lista;  // values offered
    bool yesNo = false; // a 0/1 flag, offered and matched as "Sí"/"No"
    QString value;      // the value the rows must hold; empty lets every row through
};

// The title row of a grid with the filter bar under it: one editable value list per column with
// a field. The grid owns the values; the header only shows them and tells of the user's choice.
class FilterBarHeader : public QHeaderView
{
    Q_OBJECT
public:
    // `columns` reads the grid's columns; column 0 sits at header section `firstSection`.
    FilterBarHeader(QTableView *view, std::function<QVector<FilterBarColumn>()> columns, int firstSection);

    void setFilterBarVisible(bool on);
    bool filterBarVisible() const { return m_filterBar; }
    QComboBox *editor(int column) const;
    int editorCount() const { return int(m_editors.size()); }
    void showValue(int column, const QString &value); // in that column's box, if it differs
    void clearEditors(); // every value list shows nothing chosen
    void rebuildEditors();
    void placeEditors();
    QSize sizeHint() const override;

signals:
    void filterEdited(int column, const QString &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void updateGeometries() override;
    bool viewportEvent(QEvent *event) override;

private:
    QTableView *m_view;
    std::function<QVector<FilterBarColumn>()> m_columns;
    int m_firstSection;
    bool m_filterBar = false;
    QList<QComboBox *> m_editors; // by column
    int m_titleHeight = 20;
};

// Lets through the dataset's rows that hold every column's value (all of them loaded first); a
// yes/no column's words match 1 and 0. False when no value filters, and the dataset is then not
// filtered.
bool applyFilterBar(Dataset &dataset, const QVector<FilterBarColumn> &columns);

// The values the filter bar offers for a catalogued column (none when the catalogue cannot say).
QStringList filterBarValues(int idCampo);

// Clears the dataset's filter-bar filtering; false when it was not filtering.
bool clearFilterBar(Dataset &dataset);

// What both grids do with their own column records (fields filterValue, idCampo, lista): the
// value chosen under a column kept and shown (false for no such column), every value forgotten,
// the value lists read from the catalogue.
template <class Columns>
bool keepFilterValue(Columns &columns, FilterBarHeader &header, int column, const QString &value)
{
    if (column < 0 || column >= columns.size())
        return false;
    columns[column].filterValue = value.trimmed();
    header.showValue(column, value);
    return true;
}

template <class Columns> void forgetFilterValues(Columns &columns, FilterBarHeader &header)
{
    for (auto &c : columns)
        c.filterValue.clear();
    header.clearEditors();
}

template <class Columns> void loadFilterLists(Columns &columns, FilterBarHeader &header)
{
    bool changed = false;
    for (auto &c : columns) {
        if (c.idCampo > 0) {
            auto values = filterBarValues(c.idCampo);
            changed = changed || values != c.lista;
            c.lista = std::move(values);
        }
    }
    // The editors are made again only for new values: a row reread should not cost a new bar.
    if (changed || header.editorCount() != int(columns.size()))
        header.rebuildEditors();
}

} // namespace quorvel

/*
 * A table view over a Dataset whose model puts a tick column first, so grid column c is model
 * column and header section c + 1 throughout. The grid keeps its own GridColumn list (field,
 * title, width, footer kind, filter value) and a row selection held as Bookmarks plus a map from
 * stored row to list position. Sorting and filtering clear that selection, and a reopen keeps only
 * bookmarks of the current generation. Footer totals are computed in one pass, then kept current
 * from the model's row signals, and marked invalid for a full recount whenever a change cannot be
 * applied row by row. The current row flows both ways between view and dataset, with m_syncing
 * stopping the echo.
 */
#include "DBGrid.h"
#include "browse/Attempt.h"

#include "base/Texts.h"
#include "data/Catalog.h"
#include "data/PictureFormat.h"

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStringMatcher>
#include <QStyle>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

// A null field is not a number; only these four field types are.
bool isNumber(const Field *f)
{
    return f && (f->type() == FieldType::Double || f->type() == FieldType::Integer || f->type() == FieldType::Small ||
                 f->type() == FieldType::LargeInt);
}

// Titles are text ids where they are numbers; anything else is shown as it is.
QString translated(const QString &title)
{
    // " 12 " becomes txt(12); "Price" stays as written.
    bool number = false;
    const int id = title.trimmed().toInt(&number);
    return number ? txt(id) : title;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Model

DBGridModel::DBGridModel(DBGrid *grid) : DatasetModel(nullptr, grid), m_grid(grid) {}

// One more than the grid columns, for the tick column; a child index has no columns.
int DBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1 + m_grid->gridColumnCount();
}

// Column 0 answers only the tick state and odd-row shading. Other columns map to grid column c =
// column - 1 and ask the grid's optional cellDisplay, cellPicture and cellColor callbacks before
// falling back to the field's own formatting.
QVariant DBGridModel::data(const QModelIndex &index, int role) const
{
    const Dataset *ds = dataset();
    // Rows past either the model's or the dataset's view count answer nothing.
    if (!index.isValid() || !ds || index.row() >= rowCount() || index.row() >= ds->viewRowCount())
        return {};
    const int row = index.row();
    if (index.column() == 0) {
        if (role == Qt::CheckStateRole)
            return m_grid->isRowSelected(row) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::BackgroundRole && row % 2 == 1)
            return DBGrid::oddRowColour();
        return {};
    }
    const int c = index.column() - 1;
    switch (role) {
    case Qt::DisplayRole: {
        // An invalid QVariant from the callback means no override, and the field's value is used.
        if (m_grid->cellDisplay) {
            const QVariant shown = m_grid->cellDisplay(row, c);
            if (shown.isValid())
                return shown;
        }
        const Field *f = m_grid->fieldOf(c);
        if (!f)
            return {};
        const QVariant value = ds->viewValue(row, f->index());
        // Yes/no columns in words.
        if (m_grid->gridColumn(c).tipo == 3 && value.isValid() && !value.isNull() && f->isNumeric())
            return value.toInt() != 0 ? txt(25) : txt(26);
        return f->formatDisplay(value);
    }
    case Qt::TextAlignmentRole: {
        const Field *f = m_grid->fieldOf(c);
        // Columns with tipo 3 are centred whatever the field's alignment says.
        if (m_grid->gridColumn(c).tipo == 3)
            return int(Qt::AlignCenter);
        // A number shown in words (a category, a state) reads as text.
        if (m_grid->cellDisplay && m_grid->cellDisplay(row, c).typeId() == QMetaType::QString)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        // A field alignment with no horizontal part gets right for numbers, left otherwise; the
        // vertical part is always replaced by VCenter.
        Qt::Alignment a = f ? f->alignment() : Qt::AlignLeft;
        if (!(a & Qt::AlignHorizontal_Mask))
            a |= isNumber(f) ? Qt::AlignRight : Qt::AlignLeft;
        return int((a & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    }
    case Qt::DecorationRole:
        if (m_grid->cellPicture) {
            const QPixmap pm = m_grid->cellPicture(row, c);
            if (!pm.isNull())
                return pm;
        }
        return {};
    case Qt::BackgroundRole:
        if (m_grid->cellColor) {
            const QColor colour = m_grid->cellColor(row, c);
            if (colour.isValid())
                return colour;
        }
        // Without a callback colour, odd rows get the same shading as the tick column, so stripes
        // run across the whole row.
        return row % 2 == 1 ? QVariant(DBGrid::oddRowColour()) : QVariant();
    case Qt::ForegroundRole:
        // Text stays readable on a dark cell colour.
        if (m_grid->cellColor) {
            const QColor colour = m_grid->cellColor(row, c);
            // QColor lightness runs 0 to 255; below 110 the text turns white.
            if (colour.isValid() && colour.lightness() < 110)
                return QColor(Qt::white);
        }
        return {};
    case Qt::ToolTipRole: {
        const Field *f = m_grid->fieldOf(c);
        if (f && f->isText()) {
            const QString text = f->formatDisplay(ds->viewValue(row, f->index()));
            // Only text longer than 30 characters gets a tooltip.
            return text.size() > 30 ? QVariant(text) : QVariant();
        }
        return {};
    }
    // The base model is indexed without the tick column, hence column c rather than
    // index.column().
    default:
        // The stored value, the text to edit: as the dataset's model gives them.
        return DatasetModel::data(createIndex(row, c), role);
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return {};
    // Section 0, the tick, and sections past the grid columns have no title.
    if (section == 0 || section > m_grid->gridColumnCount())
        return {};
    const int c = section - 1;
    if (role == Qt::DisplayRole)
        return m_grid->titleText(c);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Only the tick column's check state can be set. The grid's selection is the store, and data()
// reads it back from there.
bool DBGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    m_grid->setRowSelected(index.row(), value.toInt() == Qt::Checked);
    return true;
}

// Field names in grid-column order; an empty name stays in its place, so positions keep matching
// grid columns.
void DBGridModel::columnsChanged()
{
    QStringList fields;
    for (int c = 0; c < m_grid->gridColumnCount(); ++c)
        fields << m_grid->gridColumn(c).field;
    setColumns(fields);
}

// Clamps to existing rows: with 10 rows, first -3 and last 20 repaint rows 0 to 9; rowsChanged(0,
// -1) on an empty model emits nothing.
void DBGridModel::rowsChanged(int first, int last)
{
    const int rows = rowCount();
    if (rows > 0 && first <= last)
        emit dataChanged(index(qMax(0, first), 0), index(qMin(last, rows - 1), columnCount() - 1));
}

// ---------------------------------------------------------------------------------------------
// Footer

DBGridFooter::DBGridFooter(DBGrid *grid) : QWidget(grid), m_grid(grid) { setObjectName(QStringLiteral("pie")); }

QSize DBGridFooter::sizeHint() const { return {100, m_grid->footerHeight()}; }

// Each text is drawn under its header section at the section's viewport position, so moved,
// resized or scrolled columns line up; hidden sections and empty texts are skipped.
void DBGridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    const QHeaderView *h = m_grid->horizontalHeader();
    for (int c = 0; c < m_grid->gridColumnCount(); ++c) {
        const GridColumn &col = m_grid->gridColumn(c);
        if (col.footerText.isEmpty() || h->isSectionHidden(c + 1))
            continue;
        // Inset 3 pixels on each side, below the top separator line.
        const QRect cell(h->sectionViewportPosition(c + 1) + 3, 1, h->sectionSize(c + 1) - 6, height() - 1);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, col.footerText);
    }
}

// ---------------------------------------------------------------------------------------------
// Grid

DBGrid::DBGrid(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("smDBGridUI"));
    m_model = new DBGridModel(this);
    // The header pulls the filter columns through this callback, so it sees the current list
    // whenever it asks.
    m_header = new FilterBarHeader(
        this, [this] { return filterBarColumns(); }, 1);
    m_header->setSectionsClickable(true);
    m_header->setSectionsMovable(true);
    m_header->setHighlightSections(false);
    m_header->setSortIndicatorShown(true);
    // A -1 section shows no sort indicator until a title is clicked.
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    m_header->setDefaultAlignment(Qt::AlignCenter);
    m_header->setMinimumSectionSize(18);
    setHorizontalHeader(m_header);
    setModel(m_model);
    connect(m_model, &DatasetModel::rowsReset, this, guarded(this, &DBGrid::datasetReset));
    connect(m_model, &DatasetModel::rowRemoved, this, guarded(this, &DBGrid::datasetReset)); // drops selected rows that are gone
    connect(m_model, &DatasetModel::currentRowChanged, this, guarded(this, &DBGrid::syncCurrentFromDataset));
    // A reset invalidates running totals; the next recalcFooters recounts them.
    connect(m_model, &DatasetModel::rowsReset, this, [this] { forgetTotals(); });
    // The row's old values leave the totals before it changes, and the row is remembered so the
    // matching rowChanged adds its new values back.
    connect(m_model, &DatasetModel::aboutToChangeRow, this, [this](int row) {
        addToTotals(row, -1);
        m_changingRow = row;
    });
    connect(m_model, &DatasetModel::rowChanged, this, [this](int row) {
        // A reread row comes back with its new values; any other change was not announced.
        if (row == m_changingRow)
            addToTotals(row, 1);
        else
            forgetTotals();
        m_changingRow = -1;
    });
    connect(m_model, &DatasetModel::aboutToRemoveRow, this, [this](int row) {
        // A reread row that moves or leaves was taken away when announced; it comes back, if at
        // all, as an inserted row.
        if (row != m_changingRow)
            addToTotals(row, -1);
        m_changingRow = -1;
    });
    connect(m_model, &DatasetModel::rowInserted, this, [this](int row) { addToTotals(row, 1); });
    // Stops once totals turn invalid, so the rest of a large append costs nothing.
    connect(m_model, &DatasetModel::rowsAppended, this, [this](int first, int count) {
        for (int r = first; r < first + count && m_totalsValid; ++r)
            addToTotals(r, 1);
    });
    // Totals over ticked rows differ from totals over all rows, so any selection change drops
    // them.
    connect(this, &DBGrid::rowSelectionChanged, this, [this] { forgetTotals(); });
    m_footer = new DBGridFooter(this);
    // Hidden until setFooterVisible.
    m_footer->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    setStyleSheet(QStringLiteral("QTableView { selection-background-color: #cfe2f7; selection-color: black; "
                                 "gridline-color: #dcdcdc; }"));
    // Section 0 is the tick and never sorts. The logical index is used, so a moved column still
    // sorts by its own field.
    connect(m_header, &QHeaderView::sectionClicked, this, guarded([this](int logical) {
        if (logical > 0)
            titleClick(logical - 1);
    }));
    connect(m_header, &FilterBarHeader::filterEdited, this, guarded([this](int c, const QString &v) { setFilterValue(c, v); }));
    connect(m_header, &QHeaderView::sectionResized, this, guarded([this] { m_footer->update(); }));
    connect(m_header, &QHeaderView::sectionMoved, this, guarded([this] { m_footer->update(); }));
    // The footer places its texts by section viewport positions, so it must repaint on horizontal
    // scrolling.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    // Typed letters build up for type-to-find and are forgotten 1.2 seconds after the last key.
    m_typedTimer.setSingleShot(true);
    m_typedTimer.setInterval(1200);
    connect(&m_typedTimer, &QTimer::timeout, this, guarded([this] { m_typed.clear(); }));
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataset(Dataset *dataset)
{
    // Selection and totals always start empty, whichever dataset is set.
    m_selected.clear();
    m_selectedRows.clear();
    forgetTotals();
    // With the same dataset there is no model reset, so every row is repainted to clear the ticks.
    if (dataset == m_model->dataset())
        m_model->rowsChanged(0, m_model->rowCount() - 1); // the ticks are gone
    else
        m_model->setDataset(dataset);
    // The tick column is 24 pixels wide, set again after each model change.
    setColumnWidth(0, 24);
}

void DBGrid::clearColumns()
{
    m_columns.clear();
    m_model->columnsChanged();
    m_header->rebuildEditors();
}

// Every column's width and visibility is applied again after each column change. Returns the new
// column's grid index.
int DBGrid::addColumn(const GridColumn &column)
{
    m_columns.append(column);
    m_model->columnsChanged();
    setColumnWidth(0, 24);
    m_header->setSectionResizeMode(0, QHeaderView::Fixed);
    for (int c = 0; c < m_columns.size(); ++c) {
        setColumnWidth(c + 1, m_columns[c].width);
        setColumnHidden(c + 1, !m_columns[c].visible);
    }
    m_header->rebuildEditors();
    return int(m_columns.size()) - 1;
}

// An empty name never matches, not even a column without a field; -1 when nothing matches.
int DBGrid::columnOfField(const QString &field) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (!field.isEmpty() && m_columns[c].field == field)
            return c;
    return -1;
}

// Visual order from the header as grid indexes, skipping the tick section wherever it has been
// moved.
QList<int> DBGrid::columnsInViewOrder() const
{
    QList<int> order;
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (logical > 0)
            order.append(logical - 1);
    }
    return order;
}

void DBGrid::setGridColumnVisible(int index, bool on)
{
    m_columns[index].visible = on;
    setColumnHidden(index + 1, !on);
    m_header->placeEditors();
}

bool DBGrid::gridColumnVisible(int index) const { return !isColumnHidden(index + 1); }

void DBGrid::setGridColumnWidth(int index, int width) { setColumnWidth(index + 1, width); }

// A hidden section reads as 0 wide, so the stored width is returned for it.
int DBGrid::gridColumnWidth(int index) const
{
    const int w = columnWidth(index + 1);
    return w > 0 ? w : m_columns[index].width;
}

// Gives -1 over the tick column; a point past the last column gives -2.
int DBGrid::gridColumnAt(const QPoint &viewportPos) const { return columnAt(viewportPos.x()) - 1; }

int DBGrid::currentGridColumn() const { return currentIndex().isValid() ? currentIndex().column() - 1 : -1; }

void DBGrid::setCurrentGridColumn(int index)
{
    // Keeps the current row, or row 0 when there is none.
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    setCurrentIndex(m_model->index(row, index + 1));
}

Field *DBGrid::fieldOf(int index) const
{
    // Null for out-of-range indexes and for columns without a field.
    if (index < 0 || index >= m_columns.size() || m_columns[index].field.isEmpty())
        return nullptr;
    return m_model->fieldAt(index);
}

QString DBGrid::titleText(int index) const { return translated(m_columns[index].title); }

// Titles are looked up on each request, so announcing every section changed makes the view fetch
// fresh txt texts.
void DBGrid::retranslate() { m_model->headerDataChanged(Qt::Horizontal, 0, m_model->columnCount() - 1); }

// Selection ---------------------------------------------------------------------------------

bool DBGrid::isRowSelected(int viewRow) const
{
    // m_selectedRows maps a bookmark's stored row to its position in m_selected; the view row is
    // turned into its bookmark before the lookup.
    if (m_selected.isEmpty() || !dataset())
        return false;
    return m_selectedRows.contains(dataset()->bookmarkAt(viewRow).row);
}

void DBGrid::setRowSelected(int viewRow, bool on)
{
    Dataset *ds = dataset();
    if (!ds)
        return;
    const Bookmark b = ds->bookmarkAt(viewRow);
    // Null bookmarks and changes that change nothing return before any repaint or signal.
    if (b.isNull() || m_selectedRows.contains(b.row) == on)
        return;
    if (on) {
        // New ticks go at the end, so m_selected keeps the order in which rows were ticked.
        m_selectedRows.insert(b.row, int(m_selected.size()));
        m_selected.append(b);
    } else {
        // Removal shifts later positions, so the whole map is rebuilt: with A, B and C at 0, 1 and
        // 2, unticking A leaves B at 0 and C at 1.
        m_selected.removeAt(m_selectedRows.value(b.row));
        m_selectedRows.clear();
        for (int i = 0; i < m_selected.size(); ++i)
            m_selectedRows.insert(m_selected[i].row, i);
    }
    m_model->rowsChanged(viewRow, viewRow);
    emit rowSelectionChanged();
}

// Fetches every record first, so rows not yet loaded are ticked too; rows already ticked keep
// their place in the order.
void DBGrid::selectAllRows()
{
    Dataset *ds = dataset();
    if (!ds)
        return;
    ds->fetchAll();
    for (int v = 0; v < ds->recordCount(); ++v) {
        const Bookmark b = ds->bookmarkAt(v);
        if (!b.isNull() && !m_selectedRows.contains(b.row)) {
            m_selectedRows.insert(b.row, int(m_selected.size()));
            m_selected.append(b);
        }
    }
    m_model->rowsChanged(0, m_model->rowCount() - 1);
    emit rowSelectionChanged();
}

void DBGrid::clearRowSelection()
{
    const bool had = !m_selected.isEmpty();
    m_selected.clear();
    m_selectedRows.clear();
    if (had) {
        m_model->rowsChanged(0, m_model->rowCount() - 1);
        emit rowSelectionChanged();
    }
}

// View rows to act on, after fetching everything: the ticked ones if any are ticked, else all of
// them, in view order either way. With ticks on view rows 3 and 1 of five, the result is [1, 3].
QList<int> DBGrid::rowsToProcess() const
{
    QList<int> rows;
    Dataset *ds = dataset();
    if (!ds || !ds->isActive())
        return rows;
    ds->fetchAll();
    const int n = ds->recordCount();
    rows.reserve(m_selected.isEmpty() ? n : int(m_selected.size()));
    for (int v = 0; v < n; ++v)
        if (m_selected.isEmpty() || m_selectedRows.contains(ds->bookmarkAt(v).row))
            rows.append(v);
    return rows;
}

void DBGrid::datasetReset()
{
    Dataset *ds = dataset();
    if (!ds)
        return;
    // A reopen numbers the rows anew: what was selected is gone with them.
    const quint64 generation = ds->recordCount() > 0 ? ds->bookmarkAt(0).generation : 0;
    bool dropped = false;
    if (!m_selected.isEmpty()) {
        QList<Bookmark> keep;
        for (const Bookmark &b : std::as_const(m_selected))
            if (b.generation == generation && ds->bookmarkValid(b))
                keep.append(b);
        // A size change is the only sign that something was dropped, and only then is
        // rowSelectionChanged emitted.
        dropped = keep.size() != m_selected.size();
        m_selected = keep;
        m_selectedRows.clear();
        for (int i = 0; i < m_selected.size(); ++i)
            m_selectedRows.insert(m_selected[i].row, i);
    }
    m_generation = generation;
    setColumnWidth(0, 24);
    syncCurrentFromDataset();
    if (dropped)
        emit rowSelectionChanged();
}

// Moves the view's current cell to the dataset's current row. m_syncing keeps currentChanged from
// sending the move back to the dataset, and out-of-range or unchanged rows do nothing.
void DBGrid::syncCurrentFromDataset()
{
    Dataset *ds = dataset();
    if (!ds || m_syncing)
        return;
    const int row = ds->currentViewRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (currentIndex().isValid() && currentIndex().row() == row)
        return;
    m_syncing = true;
    // Keeps the current column; with none, or the tick column, the first visible grid column is
    // taken.
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 1) {
        column = 1;
        while (column <= m_columns.size() && isColumnHidden(column))
            ++column;
    }
    setCurrentIndex(m_model->index(row, column));
    m_syncing = false;
}

// The user's move becomes a dataset move, except during a sync, without an active dataset or while
// the dataset is editing. Any exception from gotoBookmark is swallowed here.
void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    Dataset *ds = dataset();
    if (m_syncing || !ds || !ds->isActive() || !current.isValid() || ds->isEditing())
        return;
    if (current.row() != ds->currentViewRow()) {
        m_syncing = true;
        try {
            ds->gotoBookmark(ds->bookmarkAt(current.row()));
        } catch (...) {
        }
        m_syncing = false;
    }
}

// Sorting -------------------------------------------------------------------------------------

void DBGrid::titleClick(int index)
{
    // Any title click clears the ticks, even on a column without a field.
    clearRowSelection();
    Dataset *ds = dataset();
    if (!ds || index < 0 || index >= m_columns.size())
        return;
    const Field *f = fieldOf(index);
    if (!f) {
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    Qt::SortOrder order = Qt::AscendingOrder;
    // Field names compare case-insensitively. Clicking the column already sorted ascending turns
    // it descending; every other click sorts ascending.
    if (ds->sortField().compare(f->name(), Qt::CaseInsensitive) == 0 && ds->sortOrder() == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ds->sortBy(f->name(), order);
    QApplication::restoreOverrideCursor();
    // The indicator takes the section index, which is the grid column + 1.
    m_header->setSortIndicator(index + 1, order);
    emit sortChanged();
}

// Footer --------------------------------------------------------------------------------------

void DBGrid::setFooterVisible(bool on)
{
    // Set before updateGeometries, which reads the flag to reserve the bottom margin.
    m_footerVisible = on;
    updateGeometries();
    m_footer->setVisible(on);
}

void DBGrid::setFooterKind(int index, FooterKind kind)
{
    if (index < 0 || index >= m_columns.size())
        return;
    m_columns[index].footer = kind;
    // Only None clears the text at once; other kinds wait for recalcFooters to rebuild it.
    if (kind == FooterKind::None)
        m_columns[index].footerText.clear();
    forgetTotals();
}

// One pass over the rows to process for every column with a footer; sums add the decimal values
// as stored (cents for money), so no binary drift shows.
void DBGrid::computeTotals()
{
    // One zeroed total per grid column, indexed like m_columns.
    m_totals = QVector<FooterTotal>(m_columns.size());
    m_totalsValid = true;
    const QList<int> rows = rowsToProcess();
    m_totalsValid = false;
    // The number of rows processed, which is the Count footer's value.
    m_totalRows = int(rows.size());
    Dataset *ds = dataset();
    QVector<int> columns, fields;
    for (int c = 0; c < m_columns.size(); ++c) {
        const Field *f = fieldOf(c);
        // Only numeric columns whose kind is neither None nor Count are totalled; Count needs only
        // m_totalRows. Their min and max start at plus and minus infinity, so the first value
        // replaces both.
        if (m_columns[c].footer != FooterKind::None && m_columns[c].footer != FooterKind::Count && f && isNumber(f)) {
            columns.append(c);
            fields.append(f->index());
            m_totals[c].min = std::numeric_limits<double>::infinity();
            m_totals[c].max = -std::numeric_limits<double>::infinity();
        }
    }
    if (m_selected.isEmpty()) {
        // Every shown row: summed column by column in stored order.
        const QVector<RowStore::NumberTotal> totals = ds->viewTotals(fields);
        for (int i = 0; i < columns.size(); ++i) {
            FooterTotal &t = m_totals[columns[i]];
            t.sum = totals[i].sum;
            t.min = totals[i].min;
            t.max = totals[i].max;
            t.count = totals[i].count;
        }
    } else {
        // Ticked rows are read one by one; when viewNumber gives no number, the row is left out of
        // that column's count.
        for (int v : rows) {
            for (int i = 0; i < columns.size(); ++i) {
                double d = 0;
                if (!ds->viewNumber(v, fields[i], d))
                    continue;
                FooterTotal &t = m_totals[columns[i]];
                t.sum += d;
                t.min = std::min(t.min, d);
                t.max = std::max(t.max, d);
                ++t.count;
            }
        }
    }
    m_totalsValid = true;
}

// Adds (sign 1) or takes away (sign -1) one row of the totals. Totals over a selection, and a
// minimum or maximum the row may have been, are computed again instead.
void DBGrid::addToTotals(int viewRow, int sign)
{
    Dataset *ds = dataset();
    // Any case that cannot be applied row by row marks the totals invalid, so the next
    // recalcFooters recounts everything.
    if (!m_totalsValid || !ds || !m_selected.isEmpty() || viewRow < 0 || viewRow >= ds->viewRowCount()) {
        m_totalsValid = false;
        return;
    }
    for (int c = 0; c < m_columns.size() && c < m_totals.size(); ++c) {
        const GridColumn &col = m_columns[c];
        if (col.footer == FooterKind::None)
            continue;
        FooterTotal &t = m_totals[c];
        const Field *f = fieldOf(c);
        if (col.footer == FooterKind::Count || !f || !isNumber(f))
            continue;
        double d = 0;
        if (!ds->viewNumber(viewRow, f->index(), d))
            continue;
        // For Min and Max footers, removing a value at or past the current extreme leaves the new
        // extreme unknown without a full pass. With min 3 and max 9, removing 3 invalidates the
        // totals; removing 5 does not.
        if (sign < 0 && (col.footer == FooterKind::Min || col.footer == FooterKind::Max) && (d <= t.min || d >= t.max)) {
            m_totalsValid = false;
            return;
        }
        // Sum and count follow every numeric kind; min and max can only widen when a row is added.
        t.sum += sign * d;
        t.count += sign;
        if (sign > 0) {
            t.min = std::min(t.min, d);
            t.max = std::max(t.max, d);
        }
    }
    // The Count footer's row count changes once per row, whatever the columns.
    m_totalRows += sign;
}

// Turns the kept totals into footer texts. They are computed first when invalid, or when the
// column count no longer matches the totals.
void DBGrid::recalcFooters()
{
    Dataset *ds = dataset();
    bool any = false;
    for (const GridColumn &c : std::as_const(m_columns))
        any = any || c.footer != FooterKind::None;
    // With nothing to show, every text is cleared and listeners are still told.
    if (!ds || !ds->isActive() || !any) {
        for (GridColumn &c : m_columns)
            c.footerText.clear();
        m_footer->update();
        emit footersChanged();
        return;
    }
    // Fetched first, so the texts cover every record and not only those loaded so far.
    ds->fetchAll();
    if (!m_totalsValid || m_totals.size() != m_columns.size())
        computeTotals();
    for (int c = 0; c < m_columns.size(); ++c) {
        GridColumn &col = m_columns[c];
        col.footerText.clear();
        const Field *f = fieldOf(c);
        if (col.footer == FooterKind::None || !f)
            continue;
        if (col.footer == FooterKind::Count) {
            col.footerText = QLocale().toString(m_totalRows);
            continue;
        }
        if (!isNumber(f))
            continue;
        const FooterTotal &t = m_totals[c];
        double result = 0;
        switch (col.footer) {
        case FooterKind::Sum:
            result = double(t.sum);
            break;
        case FooterKind::Average:
            // An average over no values shows 0, as do min and max.
            result = t.count ? double(t.sum / t.count) : 0;
            break;
        case FooterKind::Max:
            result = t.count ? t.max : 0;
            break;
        case FooterKind::Min:
            result = t.count ? t.min : 0;
            break;
        default:
            break;
        }
        const bool money = col.money || f->currency();
        // Money is rounded to cents before formatting: 7.125 becomes 712.5, rounds to 713, and
        // shows as 7.13.
        if (money)
            col.footerText = picture::formatCurrency(std::round(result * 100.0) / 100.0);
        else if (f->type() == FieldType::Double || col.footer == FooterKind::Average)
            col.footerText = picture::formatNumber(result, QStringLiteral(",0.00"));
        else
            col.footerText = picture::formatNumber(result, QStringLiteral(",0"));
    }
    m_footer->update();
    emit footersChanged();
}

// Filter bar ----------------------------------------------------------------------------------

void DBGrid::setFilterBarVisible(bool on) { m_header->setFilterBarVisible(on); }

void DBGrid::setFilterValue(int index, const QString &value)
{
    // The dataset is filtered again only when keepFilterValue returns true.
    if (keepFilterValue(m_columns, *m_header, index, value))
        applyFilterBar();
}

// Rebuilt from m_columns on each call, so the header and the filter always see current values.
QVector<FilterBarColumn> DBGrid::filterBarColumns() const
{
    QVector<FilterBarColumn> out;
    out.reserve(m_columns.size());
    for (const GridColumn &c : m_columns)
        out.append(FilterBarColumn{c.field, c.lista, c.tipo == 3, c.filterValue});
    return out;
}

void DBGrid::applyFilterBar()
{
    Dataset *ds = dataset();
    if (!ds)
        return;
    // Ticks never survive a filter change made here.
    clearRowSelection();
    quorvel::applyFilterBar(*ds, filterBarColumns());
    emit filterBarChanged();
}

void DBGrid::quitaFiltro()
{
    forgetFilterValues(m_columns, *m_header);
    // Signals only when clearFilterBar reports a change to the dataset.
    if (Dataset *ds = dataset(); ds && clearFilterBar(*ds))
        emit filterBarChanged();
}

void DBGrid::cargaListas()
{
    loadFilterLists(m_columns, *m_header);
}

// Search --------------------------------------------------------------------------------------

QString DBGrid::cellText(int viewRow, int index) const
{
    // Gives the text that search and type-to-find compare: nulls are empty, tipo 3 numbers become
    // the yes/no words, dates use the short locale format, and doubles have two decimals when the
    // field is money.
    const Field *f = fieldOf(index);
    if (!f)
        return {};
    const QVariant v = dataset()->viewValue(viewRow, f->index());
    if (!v.isValid() || v.isNull())
        return {};
    if (m_columns[index].tipo == 3 && f->isNumeric())
        return v.toInt() != 0 ? txt(25) : txt(26);
    switch (f->type()) {
    case FieldType::String:
    case FieldType::Memo:
        return v.toString();
    case FieldType::Date:
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    case FieldType::DateTime:
        return QLocale().toString(v.toDateTime(), QLocale::ShortFormat);
    case FieldType::Double:
        // Precision -1 gives as many digits as needed. Removing group separators turns "1,234.5"
        // into "1234.5" in an English locale, so typed digits can match.
        return QLocale().toString(v.toDouble(), 'f', f->currency() ? 2 : -1).remove(QLocale().groupSeparator());
    default:
        return v.toString();
    }
}

// Mode 0 matches a value's start, 1 the whole value, 2 anywhere. Returns false and leaves the
// current row alone when nothing matches from the start row on.
bool DBGrid::search(const QString &text, int mode, bool fromStart, bool ignoreCase)
{
    Dataset *ds = dataset();
    if (text.isEmpty() || !ds || !ds->isActive())
        return false;
    ds->fetchAll();
    // Typed values are searched where they are: texts as stored; numbers and dates only when the
    // search text could be one, as the user would write them.
    bool digits = false, numberLike = true;
    // "12/05" counts as number-like and "12a" does not; "." alone is number-like, but digits stays
    // false without a digit.
    for (QChar ch : text) {
        digits = digits || ch.isDigit();
        numberLike = numberLike && (ch.isDigit() || ch.isSpace() || QStringLiteral(".,-+/:%€").contains(ch));
    }
    digits = digits && numberLike;
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QStringMatcher within(text, cs); // prepared once for the whole list
    auto matches = [&](const QString &value) {
        switch (mode) {
        case 0:
            return value.startsWith(text, cs);
        case 1:
            return value.compare(text, cs) == 0;
        case 2:
            return within.indexIn(value) >= 0;
        default:
            return false;
        }
    };
    struct Col
    {
        int column, field;
        bool text;
        bool yesNo = false; // a number shown as yes or no: which of the two words match
        bool yes = false, no = false;
    };
    QList<Col> cols;
    for (int c : columnsInViewOrder()) {
        const Field *f = fieldOf(c);
        if (!gridColumnVisible(c) || !f)
            continue;
        const bool yesNo = m_columns[c].tipo == 3 && f->isNumeric();
        const bool isText = f->isText() && m_columns[c].tipo != 3;
        // The yes and no words are tested once here, so each row only picks a word by its number.
        if (yesNo) {
            const bool yes = matches(txt(25)), no = matches(txt(26));
            if (yes || no)
                cols.append({c, f->index(), false, true, yes, no});
        } else if (isText || digits || m_columns[c].tipo == 3) {
            cols.append({c, f->index(), isText});
        }
    }
    // Text columns first, in one pass over the stored texts (each distinct text once where the
    // store numbers them): a million rows take a few milliseconds. The other columns are then
    // looked at, as shown, only in the rows before that match.
    QVector<int> textFields;
    for (const Col &c : std::as_const(cols))
        if (c.text)
            textFields.append(c.field);
    const int n = ds->recordCount();
    // Without fromStart the search begins after the current row; with no current row (-1) it
    // begins at 0.
    const int start = qMax(0, fromStart ? 0 : ds->currentViewRow() + 1);
    // firstTextMatch gives the first row from start with a match in any text column, or -1.
    int found = textFields.isEmpty() ? -1 : ds->firstTextMatch(textFields, start, matches);
    int foundColumn = -1;
    const bool others = textFields.size() < cols.size();
    // The row pass ends at the text hit, because an earlier row matching a non-text column wins.
    // Without a hit it runs to the end only when there are other columns; otherwise end equals
    // start and it does not run. Example: start 10, text hit at 40, rows 10 to 40 are scanned.
    const int end = found >= 0 ? found + 1 : (others ? n : start);
    for (int v = start; v < end && foundColumn < 0; ++v) {
        for (const Col &c : std::as_const(cols)) {
            double d = 0;
            // Text columns can only hit on the row firstTextMatch found, and are tested again
            // there to learn which column matched; yes/no columns pick their word by whether the
            // value is nonzero.
            const bool hit = c.text    ? (v == found && matches(ds->viewValue(v, c.field).toString()))
                             : c.yesNo ? ds->viewNumber(v, c.field, d) && (int(d) != 0 ? c.yes : c.no)
                                       : matches(cellText(v, c.column));
            if (hit) {
                found = v;
                foundColumn = c.column;
                break;
            }
        }
    }
    if (found < 0 || foundColumn < 0)
        return false;
    // The dataset moves first, then the view's cell in the matching column.
    ds->gotoBookmark(ds->bookmarkAt(found));
    setCurrentIndex(m_model->index(found, foundColumn + 1));
    scrollTo(currentIndex());
    return true;
}

// Events --------------------------------------------------------------------------------------

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    attempt([&] { pressKey(event); }, QString());
}

void DBGrid::pressKey(QKeyEvent *event)
{
    Dataset *ds = dataset();
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row >= 0)
            emit rowActivated(row);
        event->accept();
        return;
    case Qt::Key_Space:
        // Space toggles the tick only when no type-to-find text is pending; otherwise it goes into
        // the typed text.
        if (m_typed.isEmpty() && row >= 0) {
            setRowSelected(row, !isRowSelected(row));
            event->accept();
            return;
        }
        break;
    case Qt::Key_End:
        // Ctrl+End loads every record before the view jumps, so the last row is the true last row.
        if (event->modifiers() & Qt::ControlModifier && ds)
            ds->fetchAll();
        break;
    case Qt::Key_PageDown:
        // Page Down within 200 rows of the loaded end loads 2000 more: at row 900 of 1000 loaded,
        // 1100 > 1000, so it fetches.
        if (ds && ds->fetchPending() && row + 200 > ds->recordCount())
            ds->fetchMore(2000);
        break;
    default:
        break;
    }
    const QString t = event->text();
    // Printable text without Ctrl, Alt or Meta counts as typing; Shift is allowed.
    const bool typing = !t.isEmpty() && t.at(0).isPrint() &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typing && ds && ds->isActive()) {
        // Letters typed into the grid find the first row whose sorted column (else the current
        // one) begins with them.
        m_typed += t;
        m_typedTimer.start();
        // Uses the sorted column when its field is shown, else the current column.
        int column = ds->sortField().isEmpty() ? currentGridColumn() : columnOfField(ds->sortField());
        if (column < 0)
            column = currentGridColumn();
        if (column >= 0 && fieldOf(column)) {
            ds->fetchAll();
            QCollator collator{QLocale()};
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            for (int v = 0; v < ds->recordCount(); ++v) {
                const QString value = cellText(v, column);
                // Only the first m_typed.size() characters are compared, ignoring case, from row 0
                // each time: "ab" then "c" within 1.2 seconds looks for values beginning "abc".
                if (value.size() >= m_typed.size() && collator.compare(m_typed, value.left(m_typed.size())) == 0) {
                    ds->gotoBookmark(ds->bookmarkAt(v));
                    setCurrentIndex(m_model->index(v, column + 1));
                    scrollTo(currentIndex());
                    break;
                }
            }
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// A double-click on a data cell activates the row; the tick column gets the default handling.
void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.column() > 0) {
        emit rowActivated(index.row());
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.column() == 0 && event->button() == Qt::LeftButton) {
        // A left click on a tick moves to that row, keeping the current column or else taking
        // section 1, and toggles the tick without the view's own press handling.
        setCurrentIndex(m_model->index(index.row(), qMax(1, currentIndex().column())));
        setRowSelected(index.row(), !isRowSelected(index.row()));
        return;
    }
    QTableView::mousePressEvent(event);
}

void DBGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // Sends the grid column under the pointer and the global position; the grid opens no menu
    // itself.
    emit contextMenuOnColumn(gridColumnAt(event->pos()), event->globalPos());
}

// Reserves the footer's height as a bottom viewport margin and places the footer just under the
// viewport, raised above the view's other children.
void DBGrid::updateGeometries()
{
    QTableView::updateGeometries();
    const int fh = m_footerVisible ? footerHeight() : 0;
    const QMargins m = viewportMargins();
    // The margins are set only when they differ.
    if (m.bottom() != fh)
        setViewportMargins(m.left(), m.top(), m.right(), fh);
    if (m_footerVisible) {
        const QRect vg = viewport()->geometry();
        m_footer->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), fh);
        m_footer->raise();
    }
}

} // namespace quorvel

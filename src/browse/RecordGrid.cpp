/*
 * Shows a Dataset in a QTableView through GridModel and keeps the view's current row and the
 * dataset's current row in step in both directions, with m_syncing stopping each side's update
 * from echoing back to the other. The column layout comes from RecordGridColumn entries given to
 * setColumns: the model receives their field names, and its reset re-applies visibility and width.
 * Title clicks sort, the filter-bar header narrows the rows, and optional per-row check boxes
 * store ticks as dataset bookmarks so they stay on their records across sorting. Before sorting,
 * filtering or moving to another row, an open editor is committed and the dataset brought back to
 * browse mode, which saves an edited row.
 */
#include "RecordGrid.h"
#include "browse/Attempt.h"

#include "Attempt.h"
#include "TFFields.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "data/Catalog.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

namespace quorvel {

namespace {

// Titles, read-only columns, alignment and the window's own cell roles over the dataset model.
class GridModel : public DatasetModel
{
public:
    // The grid pointer is kept so every call reads the grid's current columns, callbacks and
    // ticks; the model starts without a dataset.
    GridModel(RecordGrid *grid) : DatasetModel(nullptr, grid), m_grid(grid) {}

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            // value() returns a default column for a section beyond the grid's columns, whose
            // empty title falls through to the base header text.
            const QString title = m_grid->gridColumns().value(section).title;
            if (!title.isEmpty())
                return buscaTraduccion(title);
        }
        return DatasetModel::headerData(section, orientation, role);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = DatasetModel::flags(index);
        // Editing is removed for the whole model when it is not editable, for a read-only column,
        // and, through cellLocked, for single cells; cellLocked receives an empty field name when
        // the column has no field.
        if (!m_editable || m_grid->gridColumns().value(index.column()).readOnly)
            f &= ~Qt::ItemIsEditable;
        else if (m_grid->cellLocked && index.isValid() && index.row() < rowCount()) {
            const Field *field = fieldAt(index.column());
            if (m_grid->cellLocked(index.row(), field ? field->name() : QString()))
                f &= ~Qt::ItemIsEditable;
        }
        // Column 0 becomes checkable when row check boxes are on; the check state lives in the
        // grid's tick list, not in the dataset.
        if (m_grid->rowCheckBoxes() && index.column() == 0 && index.row() < rowCount())
            f |= Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
        return f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Only the check role is diverted; every other role takes the dataset model's edit path.
        if (role != Qt::CheckStateRole)
            return DatasetModel::setData(index, value, role);
        if (!m_grid->rowCheckBoxes() || index.column() != 0)
            return false;
        m_grid->setRowSelected(index.row(), value.toInt() == Qt::Checked);
        return true;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The check state is read from the grid's ticks, so sorting the dataset keeps each tick on
        // its record.
        if (role == Qt::CheckStateRole)
            return m_grid->rowCheckBoxes() && index.column() == 0 && index.row() < rowCount()
                       ? QVariant(m_grid->isRowSelected(index.row()) ? Qt::Checked : Qt::Unchecked)
                       : QVariant();
        // cellHook is asked before any built-in role, so a valid answer from it also overrides the
        // yes/no text and the alignment below.
        if (m_grid->cellHook && index.isValid()) {
            const Field *f = fieldAt(index.column());
            const QVariant v = m_grid->cellHook(index.row(), f ? f->name() : QString(), role);
            if (v.isValid())
                return v;
        }
        // A yes/no column displays one of two texts depending on whether the stored value is
        // nonzero; a null value falls through to the base display.
        if (role == Qt::DisplayRole && m_grid->gridColumns().value(index.column()).yesNo) {
            const QVariant v = DatasetModel::data(index, Qt::EditRole);
            if (v.isValid() && !v.isNull())
                return v.toInt() != 0 ? txt(25) : txt(26);
        }
        if (role == Qt::TextAlignmentRole) {
            const Qt::Alignment a = m_grid->gridColumns().value(index.column()).alignment;
            // Vertical centring is added to whatever horizontal alignment the column sets.
            if (a != Qt::Alignment())
                return int(a | Qt::AlignVCenter);
        }
        return DatasetModel::data(index, role);
    }

    // Mirrors the grid's own editable flag; setEditable sets both.
    bool m_editable = false;

private:
    RecordGrid *m_grid;
};

} // namespace

// Columns arrive in view order, so i becomes the stored POSICION; a column with no catalogue id,
// or for which buscaUsrCol returns false, is skipped but still uses up its position number,
// leaving a gap. Each row found is edited and posted on its own.
void grabaColumnas(const QList<SavedGridColumn> &columns)
{
    TDatos &d = datos();
    if (!d.ZColUsrGrid.isActive())
        d.ZColUsrGrid.open();
    for (int i = 0; i < columns.size(); ++i) {
        const SavedGridColumn &col = columns[i];
        if (col.idCampo <= 0 || !buscaUsrCol(d, col.idCampo))
            continue;
        Dataset &set = d.ZColUsrGrid;
        set.edit();
        set.field(QStringLiteral("VISIBLE")).setValue(col.visible ? 1 : 0);
        set.field(QStringLiteral("ANCHO")).setValue(col.width);
        set.field(QStringLiteral("POSICION")).setValue(i);
        set.post();
    }
}

// Walks the header by visual position and maps each one to its logical column, so a column the
// user dragged to the front is saved first. A width of 0 falls back to the column's configured
// width.
void grabaGrid(RecordGrid &grid)
{
    QList<SavedGridColumn> columns;
    const QHeaderView *header = grid.horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        // Only sections with a matching grid column are saved.
        if (c < 0 || c >= grid.gridColumns().size())
            continue;
        const int width = grid.columnWidth(c);
        columns.append(
            {grid.gridColumns()[c].idCampo, !grid.isColumnHidden(c), width > 0 ? width : grid.gridColumns()[c].width});
    }
    grabaColumnas(columns);
}

// Widths under 20 become 20, VISIBLE counts only when it equals exactly 1, and TIPO 3 makes a
// yes/no column centred horizontally.
RecordGridColumn catalogueColumn(Dataset &cols)
{
    RecordGridColumn c;
    c.field = cols.field(QStringLiteral("CAMPO")).asString();
    c.width = std::max(20, cols.field(QStringLiteral("ANCHO")).asInteger());
    c.title = cols.field(QStringLiteral("TITULO")).asString();
    c.visible = cols.field(QStringLiteral("VISIBLE")).asInteger() == 1;
    c.tag = cols.field(QStringLiteral("IDCAMPO")).asInteger();
    // The catalogue id is kept both as tag and as idCampo.
    c.idCampo = c.tag;
    c.yesNo = cols.field(QStringLiteral("TIPO")).asInteger() == 3;
    if (c.yesNo)
        c.alignment = Qt::AlignHCenter;
    return c;
}

RecordGrid::RecordGrid(QWidget *parent) : QTableView(parent), m_model(new GridModel(this))
{
    setObjectName(QStringLiteral("smDBGridUI"));
    // The header asks for filterBarColumns each time it needs them, so it always sees the current
    // column list.
    m_header = new FilterBarHeader(
        this, [this] { return filterBarColumns(); }, 0);
    setHorizontalHeader(m_header);
    setModel(m_model);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single row selection: the view's selection follows the one current dataset row.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(true);
    // The grid starts read-only, which also clears the model's flag and turns the edit triggers
    // off.
    setEditable(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, guarded(this, &RecordGrid::sortByColumn));
    connect(m_header, &FilterBarHeader::filterEdited, this, guarded(this, &RecordGrid::setFilterValue));
    connect(m_model, &DatasetModel::currentRowChanged, this, guarded(this, &RecordGrid::followDataset));
    // After each model reset, caused by a new column list or dataset, the current row is followed
    // again and every column's visibility and width are set from the grid's columns.
    connect(m_model, &QAbstractItemModel::modelReset, this, guarded([this] {
        followDataset(m_model->currentRow());
        for (int c = 0; c < m_columns.size(); ++c) {
            setColumnHidden(c, !m_columns[c].visible);
            setColumnWidth(c, m_columns[c].width);
        }
    }));
    // Row resets and removals in the dataset drop the ticks whose bookmark is no longer valid.
    connect(m_model, &DatasetModel::rowsReset, this, guarded(this, &RecordGrid::dropGoneTicks));
    connect(m_model, &DatasetModel::rowRemoved, this, guarded(this, &RecordGrid::dropGoneTicks));
    connect(m_model, &DatasetModel::editFailed, this, guarded([](const QString &message) { mensaje(message); }));
    // A row picked in the view moves the dataset; the model's currentRowChanged moves the view
    // back to where the dataset really is.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, guarded(this, &RecordGrid::rowPicked));
    // A double click activates a row only in a read-only grid; in an editable one it opens the
    // editor.
    connect(this, &QAbstractItemView::doubleClicked, this, guarded([this] {
        if (!m_editable)
            emit rowActivated();
    }));
}

RecordGrid::~RecordGrid() = default;

void RecordGrid::setDataset(Dataset *dataset) { m_model->setDataset(dataset); }

Dataset *RecordGrid::dataset() const { return m_model->dataset(); }

void RecordGrid::setColumns(const QList<RecordGridColumn> &columns)
{
    // The columns must be stored before the model's setColumns, because the model reset it causes
    // makes the reset handler read them.
    m_columns = columns;
    QStringList names;
    for (const RecordGridColumn &c : columns)
        names << c.field;
    m_model->setColumns(names); // resets the model, which lays the columns out
    // The filter editors are rebuilt after the reset so they match the new columns.
    m_header->rebuildEditors();
}

QVector<FilterBarColumn> RecordGrid::filterBarColumns() const
{
    QVector<FilterBarColumn> out;
    out.reserve(m_columns.size());
    for (const RecordGridColumn &c : m_columns)
        out.append(FilterBarColumn{c.field, c.lista, c.yesNo, c.filterValue});
    return out;
}

// Switching the mode clears every tick and repaints column 0 of every row so the boxes appear or
// disappear; rowSelectionChanged is not emitted here.
void RecordGrid::setRowCheckBoxes(bool on)
{
    m_checkBoxes = on;
    m_selected.clear();
    if (m_model->rowCount() > 0)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, 0));
}

bool RecordGrid::isRowSelected(int row) const
{
    const Dataset *ds = dataset();
    // Ticks are matched by bookmark rather than row number, which keeps them on the same record
    // after sorting.
    return ds && !m_selected.isEmpty() && m_selected.contains(ds->bookmarkAt(row));
}

void RecordGrid::setRowSelected(int row, bool on)
{
    Dataset *ds = dataset();
    if (!ds || !m_checkBoxes)
        return;
    const Bookmark b = ds->bookmarkAt(row);
    // A row without a bookmark, or a tick already in the wanted state, changes nothing: no
    // duplicate entry and no signal.
    if (b.isNull() || m_selected.contains(b) == on)
        return;
    if (on)
        m_selected.append(b);
    else
        m_selected.removeAll(b);
    emit m_model->dataChanged(m_model->index(row, 0), m_model->index(row, 0));
    emit rowSelectionChanged();
}

void RecordGrid::dropGoneTicks()
{
    const Dataset *ds = dataset();
    const qsizetype before = m_selected.size();
    // With no dataset every tick is dropped.
    m_selected.removeIf([ds](const Bookmark &b) { return !ds || !ds->bookmarkValid(b); });
    // The signal fires only when a tick was actually dropped.
    if (m_selected.size() != before)
        emit rowSelectionChanged();
}

void RecordGrid::addColumnMenu(bool withChooser)
{
    // The menu is a child of the grid and lives as long as it does.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupCfg"));
    if (withChooser) {
        QAction *choose = menu->addAction(themeIcon(QStringLiteral("view-choose")), txt(3532));
        choose->setObjectName(QStringLiteral("N1"));
        connect(choose, &QAction::triggered, this, guarded(this, &RecordGrid::seleccionarCampos));
    }
    QAction *save = menu->addAction(themeIcon(QStringLiteral("document-save")), txt(169));
    save->setObjectName(QStringLiteral("N1691"));
    connect(save, &QAction::triggered, this, guarded([this] { attempt([this] { grabaGrid(*this); }); }));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint &pos) { menu->popup(viewport()->mapToGlobal(pos)); });
}

void RecordGrid::seleccionarCampos()
{
    // The dialog lists every column, ticked when currently shown; ticks are read back by index, so
    // addCampo must be called in column order.
    ModalDialog<TFFields> dialog(this);
    for (int c = 0; c < m_columns.size(); ++c) {
        const RecordGridColumn &col = m_columns[c];
        dialog->addCampo(col.title.isEmpty() ? col.field : buscaTraduccion(col.title), !isColumnHidden(c));
    }
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        for (int c = 0; c < m_columns.size(); ++c) {
            m_columns[c].visible = dialog->isChecked(c);
            setColumnHidden(c, !m_columns[c].visible);
        }
    } else if (result == TFFields::Restablecer) {
        // Restore shows every column at 100 pixels; any other dialog result changes nothing.
        for (int c = 0; c < m_columns.size(); ++c) {
            m_columns[c].visible = true;
            setColumnHidden(c, false);
            setColumnWidth(c, 100);
        }
    }
    // The filter editors are re-placed whatever the result, since visibility or widths may have
    // changed.
    m_header->placeEditors();
}

void RecordGrid::setFilterBarVisible(bool on) { m_header->setFilterBarVisible(on); }

void RecordGrid::setFilterValue(int column, const QString &value)
{
    // When keepFilterValue returns false nothing else happens.
    if (!keepFilterValue(m_columns, *m_header, column, value))
        return;
    Dataset *ds = dataset();
    if (!ds || !ds->isActive())
        return;
    // An editor whose field refuses the text stops the filtering and leaves the user on the row
    // with the text as typed.
    if (ds->isEditing() && !commitEditor())
        return;
    // An edited row is saved before the rows are narrowed.
    if (attempt([&] {
            ds->checkBrowseMode();
            applyFilterBar(*ds, filterBarColumns());
        }))
        emit filterBarChanged();
}

void RecordGrid::quitaFiltro()
{
    forgetFilterValues(m_columns, *m_header);
    Dataset *ds = dataset();
    bool cleared = false;
    // A commit is needed only when the dataset is filtered; clearFilterBar reports whether it
    // changed anything, and the signal fires only then.
    if (ds && ds->filtered() && !commitEditor())
        return;
    if (ds && attempt([&] { cleared = clearFilterBar(*ds); }) && cleared)
        emit filterBarChanged();
}

void RecordGrid::cargaListas()
{
    loadFilterLists(m_columns, *m_header);
}

void RecordGrid::setEditable(bool on)
{
    m_editable = on;
    // The flag is kept in both the grid and the model, since the model's flags() reads its own
    // copy; AnyKeyPressed lets typing start an edit.
    static_cast<GridModel *>(m_model)->m_editable = on;
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

int RecordGrid::primeraColumnaVisible() const
{
    // Columns with no field name are passed over even when visible.
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].visible && !m_columns[c].field.isEmpty())
            return c;
    return -1;
}

void RecordGrid::sortByColumn(int column)
{
    Dataset *ds = dataset();
    const Field *f = m_model->fieldAt(column);
    if (!ds || !f || !ds->isActive())
        return;
    if (ds->isEditing() && !commitEditor())
        return;
    // A click on the column already sorted ascending sorts it descending; any other click sorts
    // ascending. Example: clicking A gives ascending, A again descending, A a third time
    // ascending.
    const bool sameColumn = f->name().compare(ds->sortField(), Qt::CaseInsensitive) == 0;
    const Qt::SortOrder order = sameColumn && ds->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                     : Qt::AscendingOrder;
    // checkBrowseMode saves an edited row before sorting; Abort ends quietly and a DatasetError is
    // shown, both leaving the sort indicator as it was.
    try {
        ds->checkBrowseMode();
        m_model->sort(column, order);
    } catch (const Abort &) {
        return;
    } catch (const DatasetError &e) {
        mensaje(e.message());
        return;
    }
    // The indicator moves only once the sort has succeeded.
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, order);
}

bool RecordGrid::commitEditor()
{
    // commitData and closeEditor are the view's slots, called by name through the meta-object with
    // a direct connection so they run at once.
    QWidget *editor = indexWidget(currentIndex());
    // With no open editor there is nothing to commit, which counts as success.
    if (!editor || state() != QAbstractItemView::EditingState)
        return true;
    QMetaObject::invokeMethod(this, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, editor));
    // When the model reports an error after commitData, the editor stays open so the user keeps
    // the typed text.
    if (!m_model->lastError().isEmpty())
        return false;
    QMetaObject::invokeMethod(this, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget *, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    return true;
}

void RecordGrid::followDataset(int row)
{
    // While the view is itself moving the dataset, or for a row outside the model, the view is not
    // moved.
    if (m_syncing || row < 0 || row >= m_model->rowCount())
        return;
    m_syncing = true;
    // The current column is kept; without one, the first visible column with a field is used, or 0
    // when there is none.
    const int column = currentIndex().isValid() ? currentIndex().column() : std::max(0, primeraColumnaVisible());
    const QModelIndex target = m_model->index(row, column);
    // The selection change calls rowPicked, which returns at once because m_syncing is set.
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
    m_syncing = false;
}

void RecordGrid::rowPicked(const QModelIndex &current, const QModelIndex &)
{
    Dataset *ds = dataset();
    // Nothing to do while following the dataset, or when the view already shows the dataset's
    // current row.
    if (m_syncing || !ds || !ds->isActive() || !current.isValid() || current.row() == ds->currentViewRow())
        return;
    m_syncing = true;
    try {
        // The bookmark names the clicked record before checkBrowseMode runs.
        const Bookmark target = ds->bookmarkAt(current.row());
        ds->checkBrowseMode(); // leaving an edited row saves it
        if (!target.isNull())
            ds->gotoBookmark(target);
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    } catch (const fb::DbError &e) {
        mensaje(e.message());
    }
    // m_syncing is cleared first so followDataset runs; when saving was refused the dataset stays
    // on the edited row and the view snaps back to it.
    m_syncing = false;
    followDataset(ds->currentViewRow()); // where the dataset really is
}

void RecordGrid::keyPressEvent(QKeyEvent *event)
{
    // In a read-only grid Enter activates the row; in an editable grid the key goes to the table
    // view.
    if (!m_editable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit rowActivated();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace quorvel

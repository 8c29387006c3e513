#include "RecordGrid.h"

#include "base/Messages.h"
#include "base/Texts.h"
#include "data/DatasetErrors.h"
#include "data/fb/DbError.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace quorvel {

namespace {

// Titles, read-only columns, alignment and the window's own cell roles over the dataset model.
class GridModel : public DatasetModel
{
public:
    GridModel(RecordGrid *grid) : DatasetModel(nullptr, grid), m_grid(grid) {}

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const QString title = m_grid->gridColumns().value(section).title;
            if (!title.isEmpty())
                return buscaTraduccion(title);
        }
        return DatasetModel::headerData(section, orientation, role);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = DatasetModel::flags(index);
        if (!m_editable || m_grid->gridColumns().value(index.column()).readOnly)
            f &= ~Qt::ItemIsEditable;
        return f;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (m_grid->cellHook && index.isValid()) {
            const Field *f = fieldAt(index.column());
            const QVariant v = m_grid->cellHook(index.row(), f ? f->name() : QString(), role);
            if (v.isValid())
                return v;
        }
        if (role == Qt::DisplayRole && m_grid->gridColumns().value(index.column()).yesNo) {
            const QVariant v = DatasetModel::data(index, Qt::EditRole);
            if (v.isValid() && !v.isNull())
                return v.toInt() != 0 ? txt(25) : txt(26);
        }
        if (role == Qt::TextAlignmentRole) {
            const Qt::Alignment a = m_grid->gridColumns().value(index.column()).alignment;
            if (a != Qt::Alignment())
                return int(a | Qt::AlignVCenter);
        }
        return DatasetModel::data(index, role);
    }

    bool m_editable = false;

private:
    RecordGrid *m_grid;
};

} // namespace

RecordGridColumn catalogueColumn(Dataset &cols)
{
    RecordGridColumn c;
    c.field = cols.field(QStringLiteral("CAMPO")).asString();
    c.width = std::max(20, cols.field(QStringLiteral("ANCHO")).asInteger());
    c.title = cols.field(QStringLiteral("TITULO")).asString();
    c.visible = cols.field(QStringLiteral("VISIBLE")).asInteger() == 1;
    c.tag = cols.field(QStringLiteral("IDCAMPO")).asInteger();
    c.yesNo = cols.field(QStringLiteral("TIPO")).asInteger() == 3;
    if (c.yesNo)
        c.alignment = Qt::AlignHCenter;
    return c;
}

RecordGrid::RecordGrid(QWidget *parent) : QTableView(parent), m_model(new GridModel(this))
{
    setObjectName(QStringLiteral("smDBGridUI"));
    setModel(m_model);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(true);
    setEditable(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &RecordGrid::sortByColumn);
    connect(m_model, &DatasetModel::currentRowChanged, this, &RecordGrid::followDataset);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        followDataset(m_model->currentRow());
        for (int c = 0; c < m_columns.size(); ++c) {
            setColumnHidden(c, !m_columns[c].visible);
            setColumnWidth(c, m_columns[c].width);
        }
    });
    connect(m_model, &DatasetModel::editFailed, this, [](const QString &message) { mensaje(message); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &RecordGrid::rowPicked);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (!m_editable)
            emit rowActivated();
    });
}

RecordGrid::~RecordGrid() = default;

void RecordGrid::setDataset(Dataset *dataset) { m_model->setDataset(dataset); }

Dataset *RecordGrid::dataset() const { return m_model->dataset(); }

void RecordGrid::setColumns(const QList<RecordGridColumn> &columns)
{
    m_columns = columns;
    QStringList names;
    for (const RecordGridColumn &c : columns)
        names << c.field;
    m_model->setColumns(names); // resets the model, which lays the columns out
}

void RecordGrid::setEditable(bool on)
{
    m_editable = on;
    static_cast<GridModel *>(m_model)->m_editable = on;
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

int RecordGrid::primeraColumnaVisible() const
{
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
    const bool sameColumn = f->name().compare(ds->sortField(), Qt::CaseInsensitive) == 0;
    const Qt::SortOrder order = sameColumn && ds->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                     : Qt::AscendingOrder;
    try {
        ds->checkBrowseMode();
        m_model->sort(column, order);
    } catch (const Abort &) {
        return;
    } catch (const DatasetError &e) {
        mensaje(e.message());
        return;
    }
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, order);
}

bool RecordGrid::commitEditor()
{
    QWidget *editor = indexWidget(currentIndex());
    if (!editor || state() != QAbstractItemView::EditingState)
        return true;
    QMetaObject::invokeMethod(this, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, editor));
    if (!m_model->lastError().isEmpty())
        return false;
    QMetaObject::invokeMethod(this, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget *, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    return true;
}

void RecordGrid::followDataset(int row)
{
    if (m_syncing || row < 0 || row >= m_model->rowCount())
        return;
    m_syncing = true;
    const int column = currentIndex().isValid() ? currentIndex().column() : std::max(0, primeraColumnaVisible());
    const QModelIndex target = m_model->index(row, column);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
    m_syncing = false;
}

void RecordGrid::rowPicked(const QModelIndex &current, const QModelIndex &)
{
    Dataset *ds = dataset();
    if (m_syncing || !ds || !ds->isActive() || !current.isValid() || current.row() == ds->currentViewRow())
        return;
    m_syncing = true;
    try {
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
    m_syncing = false;
    followDataset(ds->currentViewRow()); // where the dataset really is
}

void RecordGrid::keyPressEvent(QKeyEvent *event)
{
    if (!m_editable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit rowActivated();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace quorvel

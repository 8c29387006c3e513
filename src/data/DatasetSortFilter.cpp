/*
 * Decides which store rows the view shows and in what order: accepts tests a row against the
 * per-field filters and the filter function, rebuildView recomputes m_view and m_viewPos from
 * m_base, and sortView orders the result by the sort field with a case-insensitive locale
 * collator. placeSorted and placeChangedRow move a single changed row instead of rebuilding,
 * keeping m_viewPos and the cursor in step and telling observers of the removal and insertion. The
 * setters need browse mode while open and rebuild only an active dataset. During each filter call
 * m_probe holds the store row being tested.
 */
#include "Dataset.h"
#include "DatasetPrivate.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace quorvel {

using namespace datasetdetail;

namespace {

// Keeps a value that a handler set aside (the field a filter reads) while it runs.
class ProbeGuard
{
public:
    // Sets the probe to row for the scope and restores the saved value on exit, also when the
    // filter throws, so nested probes unwind in turn.
    ProbeGuard(int &probe, int row) : m_probe(probe), m_saved(probe) { m_probe = row; }
    ~ProbeGuard() { m_probe = m_saved; }

private:
    int &m_probe;
    int m_saved;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Sort and filter

bool Dataset::accepts(int row) const
{
    if (!m_filtered)
        return true;
    // The filter function sees the row under test through m_probe, not through the cursor.
    ProbeGuard probe(m_probe, row);
    for (auto it = m_fieldFilters.constBegin(); it != m_fieldFilters.constEnd(); ++it) {
        // Filters on fields the dataset no longer has are ignored.
        const Field *f = findField(it.key());
        if (!f)
            continue;
        QVariant wanted;
        try {
            wanted = f->isText() ? QVariant(it.value().toString()) : f->convert(it.value());
        } catch (const FieldValueError &) {
            // Not a value of the field's type: compare with what the row shows.
            if (f->formatDisplay(m_store.value(row, f->index())) != it.value().toString())
                return false;
            continue;
        }
        if (!m_store.matches(row, f->index(), wanted, true, false))
            return false;
    }
    // A row passes only when every known field filter matched and the filter function, if any,
    // accepts it.
    return !m_filter || m_filter(*this);
}

void Dataset::rebuildView()
{
    // The current store row is remembered so the cursor can follow it into the rebuilt view.
    const int keep = currentRow();
    const int oldCursor = m_cursor;
    m_view.clear();
    m_view.reserve(m_base.size());
    // Values of the filter bar on numbered texts are compared once per distinct text.
    QVector<std::function<bool(int)>> tests;
    // The fast path holds only when every field filter is on a text field that yields a match
    // test; one filter of another kind sends every row through accepts.
    bool fast = m_filtered;
    for (auto it = m_fieldFilters.constBegin(); fast && it != m_fieldFilters.constEnd(); ++it) {
        const Field *f = findField(it.key());
        std::function<bool(int)> t;
        if (f && f->isText())
            t = m_store.matchTest(f->index(), it.value().toString(), true, false);
        fast = bool(t);
        tests.append(t);
    }
    const auto shown = [&](int row) {
        if (!fast)
            return accepts(row);
        for (const auto &t : std::as_const(tests))
            if (!t(row))
                return false;
        if (!m_filter)
            return true;
        ProbeGuard probe(m_probe, row);
        return m_filter(*this);
    };
    // Deleted rows never enter the view; base order is the order before sorting.
    for (int row : std::as_const(m_base))
        if (!m_deleted[size_t(row)] && shown(row))
            m_view.append(row);
    sortView();
    // Positions are reset for every store row, so rows left out stay at -1.
    std::fill(m_viewPos.begin(), m_viewPos.end(), -1);
    for (int i = 0; i < m_view.size(); ++i)
        m_viewPos[size_t(m_view[i])] = i;
    // The cursor stays on its store row while that row is shown, else keeps its number bounded to
    // the view, e.g. cursor 9 with 4 rows left goes to 3.
    if (keep >= 0 && m_viewPos[size_t(keep)] >= 0)
        m_cursor = m_viewPos[size_t(keep)];
    else if (m_view.isEmpty())
        m_cursor = -1;
    else
        m_cursor = qBound(0, oldCursor, int(m_view.size()) - 1);
    m_bof = m_cursor <= 0;
    m_eof = m_view.isEmpty();
}

void Dataset::sortView()
{
    // An unknown or empty sort field leaves the view in base order.
    const Field *f = m_sortField.isEmpty() ? nullptr : findField(m_sortField);
    if (!f)
        return;
    const int column = f->index();
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_store.sort(m_view, column, m_sortOrder == Qt::DescendingOrder, collator);
}

// Moves a just-saved row to where the sort puts it (after rows that compare equal).
void Dataset::placeSorted(int viewRow)
{
    const Field *f = findField(m_sortField);
    if (!f || viewRow < 0 || viewRow >= m_view.size())
        return;
    const int column = f->index();
    const int row = m_view[viewRow];
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    auto before = [&](int a, int b) {
        const int c = m_store.compare(column, a, b, collator);
        return descending ? c > 0 : c < 0;
    };
    m_view.remove(viewRow);
    // upper_bound places the row after equal ones; only positions between the old and new place
    // change, so only those are rewritten.
    const int target = int(std::upper_bound(m_view.begin(), m_view.end(), row, before) - m_view.begin());
    m_view.insert(target, row);
    for (int i = qMin(viewRow, target); i <= qMax(viewRow, target); ++i)
        m_viewPos[size_t(m_view[i])] = i;
    m_cursor = target;
}

// Whether store row a goes before b in the view: by the sort column, rows that compare equal (and
// every row of an unsorted view) in their natural order, as the stable sort leaves them.
bool Dataset::viewBefore(int a, int b, const QCollator &collator) const
{
    const Field *f = m_sortField.isEmpty() ? nullptr : findField(m_sortField);
    if (f) {
        const int c = m_store.compare(f->index(), a, b, collator);
        if (c != 0)
            return m_sortOrder == Qt::DescendingOrder ? c > 0 : c < 0;
    }
    return a < b;
}

void Dataset::placeChangedRow(int storeRow)
{
    // A row still in order between its neighbours is only reported as changed; otherwise it is
    // taken out and, if still shown, inserted again.
    const int from = m_viewPos[size_t(storeRow)];
    const bool shown = !m_deleted[size_t(storeRow)] && accepts(storeRow);
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    if (from >= 0 && shown) {
        const bool afterPrevious = from == 0 || !viewBefore(storeRow, m_view[from - 1], collator);
        const bool beforeNext = from + 1 >= m_view.size() || !viewBefore(m_view[from + 1], storeRow, collator);
        if (afterPrevious && beforeNext) {
            notify(DatasetChange::RowChanged, from);
            return;
        }
    }
    const int current = currentRow();
    if (from >= 0) {
        notify(DatasetChange::AboutToRemoveRow, from);
        m_view.remove(from);
        for (int i = from; i < m_view.size(); ++i)
            m_viewPos[size_t(m_view[i])] = i;
        m_viewPos[size_t(storeRow)] = -1;
        // The cursor steps back one when the removed row was before it or it fell off the end.
        if (m_cursor > from || m_cursor >= m_view.size())
            --m_cursor;
        m_eof = m_view.isEmpty();
        notify(DatasetChange::RowRemoved, from);
    }
    if (!shown)
        return;
    // viewBefore breaks ties by store row, so lower_bound finds the one place a stable sort of the
    // whole view would give the row.
    const int to = int(std::lower_bound(m_view.begin(), m_view.end(), storeRow,
                                        [&](int a, int b) { return viewBefore(a, b, collator); }) -
                       m_view.begin());
    notify(DatasetChange::AboutToInsertRow, to);
    m_view.insert(to, storeRow);
    for (int i = to; i < m_view.size(); ++i)
        m_viewPos[size_t(m_view[i])] = i;
    // The cursor stays on the store row it was on; with no current row it goes to the inserted
    // one.
    if (current >= 0 && m_viewPos[size_t(current)] >= 0)
        m_cursor = m_viewPos[size_t(current)];
    else if (m_cursor < 0)
        m_cursor = to;
    m_eof = false;
    notify(DatasetChange::RowInserted, to);
}

void Dataset::sortBy(const QString &fieldName, Qt::SortOrder order)
{
    // Every row is read first so the sort covers them all.
    fetchAll();
    if (isActive())
        checkBrowseMode();
    // The sort field is kept while closed and applies when the next open rebuilds the view.
    m_sortField = fieldName.trimmed();
    m_sortOrder = order;
    if (!isActive())
        return;
    notify(DatasetChange::AboutToReset);
    rebuildView();
    notify(DatasetChange::Reset);
}

void Dataset::setFilter(std::function<bool(const Dataset &)> accept)
{
    if (isActive())
        checkBrowseMode();
    m_filter = std::move(accept);
    // While filtering is off the new filter is only kept, for when it is turned on.
    if (m_filtered)
        refilter();
}

void Dataset::setFieldFilter(const QString &fieldName, const QVariant &value)
{
    if (isActive())
        checkBrowseMode();
    // A null value removes the field's filter; names are stored upper-cased, so a field has one
    // filter whatever the case.
    if (isNullValue(value))
        m_fieldFilters.remove(fieldName.toUpper());
    else
        m_fieldFilters.insert(fieldName.toUpper(), value);
    if (m_filtered)
        refilter();
}

void Dataset::clearFieldFilters()
{
    if (m_fieldFilters.isEmpty())
        return;
    m_fieldFilters.clear();
    if (isActive())
        checkBrowseMode();
    if (m_filtered)
        refilter();
}

void Dataset::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (isActive())
        checkBrowseMode();
    m_filtered = on;
    refilter();
}

// Reads every row so the filters see them all, then rebuilds the view under one reset.
void Dataset::refilter()
{
    if (!isActive())
        return;
    fetchAll();
    notify(DatasetChange::AboutToReset);
    rebuildView();
    notify(DatasetChange::Reset);
    scrolled();
}

} // namespace quorvel

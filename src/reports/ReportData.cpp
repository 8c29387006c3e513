/*
 * Provides the in-memory row sources and the case-insensitive registry of sources that reports
 * read from. DataSource resolves column names through an upper-case index that it builds on first
 * use, and reads the cursor row through the subclass's value(). TableSource holds rows given
 * directly or read from a database statement, and it clears that index whenever its columns
 * change. DataSources holds at most one source per name, and a later add replaces an earlier one.
 */
#include "reports/ReportData.h"

#include "data/fb/Statement.h"

namespace quorvel::reports {

int DataSource::columnIndex(const QString &column) const
{
    // The index is filled from columns() on the first lookup. If two names differ only in case,
    // the later position wins because QHash::insert replaces the entry.
    if (m_index.isEmpty()) {
        const QStringList cols = columns();
        for (int i = 0; i < cols.size(); ++i)
            m_index.insert(cols[i].toUpper(), i);
    }
    return m_index.value(column.toUpper(), -1);
}

QVariant DataSource::current(const QString &column) const
{
    const int c = columnIndex(column);
    // An unknown column or a cursor outside the rows gives a null variant without calling value().
    // On an empty source even row 0 is outside.
    if (c < 0 || m_row < 0 || m_row >= rowCount())
        return {};
    return value(m_row, c);
}

TableSource::TableSource(QString name, QStringList columns, QVector<QVariantList> rows)
    : DataSource(std::move(name)), m_columns(std::move(columns)), m_rows(std::move(rows))
{}

QVariant TableSource::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // QList::value returns a default variant past the end, so a row shorter than the column list
    // reads as null in its missing columns.
    return m_rows[row].value(column);
}

void TableSource::setData(QStringList columns, QVector<QVariantList> rows)
{
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    forgetColumns();
    // The cursor returns to the first row of the new data.
    setRow(0);
}

void TableSource::load(fb::Connection &connection, const QString &sql, const QVariantList &params,
                       const QStringList &hidden)
{
    fb::Statement st(connection, sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i, params[i]);
    st.execute();
    QStringList cols;
    QVector<int> keep;
    // keep records which statement column each kept name came from, so each fetched row skips
    // hidden columns in the same order as cols.
    for (int i = 0; i < st.columnCount(); ++i) {
        const QString n = st.columns()[i].name;
        if (hidden.contains(n, Qt::CaseInsensitive))
            continue;
        cols << n;
        keep << i;
    }
    QVector<QVariantList> rows;
    while (st.fetch()) {
        QVariantList r;
        r.reserve(keep.size());
        for (int i : keep)
            r << st.value(i);
        rows.append(r);
    }
    setData(cols, rows);
    setOpen(true);
}

void DataSources::add(std::shared_ptr<DataSource> source)
{
    // Removing by name first means adding "Clientes" drops an earlier "CLIENTES".
    remove(source->name());
    m_sources.append(std::move(source));
}

void DataSources::remove(const QString &name)
{
    // Walking backwards lets removals leave the indices still to visit unchanged.
    for (int i = m_sources.size() - 1; i >= 0; --i)
        if (m_sources[i]->name().compare(name, Qt::CaseInsensitive) == 0)
            m_sources.remove(i);
}

DataSource *DataSources::find(const QString &name) const
{
    for (const auto &s : m_sources)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

QStringList DataSources::names() const
{
    QStringList out;
    for (const auto &s : m_sources)
        out << s->name();
    return out;
}

} // namespace quorvel::reports

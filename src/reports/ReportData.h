#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace fb {
class Connection;
}

namespace quorvel::reports {

// A named source of rows for a report, with a row cursor the engine moves. Column names are
// matched without regard to letter case.
class DataSource
{
public:
    explicit DataSource(QString name) : m_name(std::move(name)) {}
    virtual ~DataSource() = default;

    const QString &name() const { return m_name; }
    virtual QStringList columns() const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int column) const = 0;

    int columnIndex(const QString &column) const;
    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }
    bool isOpen() const { return m_open; }
    void setOpen(bool open) { m_open = open; }
    // The current row's value; null when the column is unknown or there is no row.
    QVariant current(const QString &column) const;

protected:
    // A source refilled with other columns must look its names up afresh.
    void forgetColumns() { m_index.clear(); }

private:
    QString m_name;
    int m_row = 0;
    bool m_open = true;
    mutable QHash<QString, int> m_index;
};

// Rows held in memory: filled by hand (tests, samples) or read from the database.
class TableSource : public DataSource
{
public:
    TableSource(QString name, QStringList columns, QVector<QVariantList> rows = {});
    QStringList columns() const override { return m_columns; }
    int rowCount() const override { return m_rows.size(); }
    QVariant value(int row, int column) const override;

    void setData(QStringList columns, QVector<QVariantList> rows);
    void appendRow(const QVariantList &row) { m_rows.append(row); }
    // Runs a query and keeps its columns and rows. Columns named in `hidden` are left out
    // (passwords never reach a template).
    void load(fb::Connection &connection, const QString &sql, const QVariantList &params = {},
              const QStringList &hidden = {});

private:
    QStringList m_columns;
    QVector<QVariantList> m_rows;
};

// The sources a report may reach, by name (case-insensitive).
class DataSources
{
public:
    void add(std::shared_ptr<DataSource> source);
    void remove(const QString &name);
    DataSource *find(const QString &name) const;
    QStringList names() const;

private:
    QVector<std::shared_ptr<DataSource>> m_sources;
};

} // namespace quorvel::reports

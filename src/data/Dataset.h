#pragma once

#include "DatasetErrors.h"
#include "Field.h"
#include "RowStore.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace fb {
class Connection;
class Statement;
struct ColumnInfo;
} // namespace fb

class QCollator;

namespace quorvel {

class Dataset;

// What the views over a dataset are told. Structural changes come in pairs (about to / done) so
// a Qt model can wrap them in begin/end calls; nothing is sent while controls are disabled, and
// the last enableControls() sends one Reset instead.
struct DatasetChange
{
    enum Kind {
        AboutToReset,
        Reset,
        AboutToChangeRow, // a row's stored values are about to be replaced (reloaded)
        RowChanged,
        AboutToInsertRow,
        RowInserted,
        AboutToRemoveRow,
        RowRemoved,
        CurrentChanged,
        StateChanged,
        AboutToAppendRows, // rows read progressively go to the end: row = first, count = how many
        RowsAppended,
        Destroyed // the dataset is going away: forget it
    };
    Kind kind;
    int row = -1; // view row
    int count = 1;
};

class DatasetObserver
{
public:
    virtual ~DatasetObserver() = default;
    virtual void datasetChanged(Dataset &dataset, const DatasetChange &change) = 0;
};

// A position that survives sorting and filtering (not a reopen or refresh).
struct Bookmark
{
    quint64 generation = 0;
    int row = -1;
    bool isNull() const { return row < 0; }
    bool operator==(const Bookmark &) const = default;
};

// A named set of rows in memory with typed fields and a current row: the data layer every window
// and commercial function works on. An editable query writes posted rows back to its table by
// key (or keeps them in a pending log with cached updates); a read-only query only reads; a
// procedure caller runs EXECUTE PROCEDURE; an in-memory table holds rows declared by code.
//
// Handlers are plain function members, installed in one place per table. Any "before" handler
// may throw Abort to stop the operation quietly: the dataset is left as it was and the Abort
// goes on to the caller (a post refused this way leaves the edit open and writes nothing).
// Misuse raises DatasetError; database failures raise fb::DbError unless a handler takes them.
//
// The class is written in one file per job: Dataset.cpp (settings, cursor, edit buffer, events),
// DatasetQuery.cpp (opening, reading rows, procedures), DatasetWriter.cpp (the statements that
// write a row back, with their "unchanged since read" condition), DatasetChangeLog.cpp (cached
// updates and what a lost commit reply left behind) and DatasetSortFilter.cpp (the rows shown).
class Dataset
{
public:
    enum class Kind { Query, ReadOnlyQuery, StoredProc, Memory };
    enum class State { Inactive, Browse, Edit, Insert };
    enum class ErrorAction { Fail, Abort, Retry };
    enum LocateOption { CaseInsensitive = 1, Partial = 2 };

    Dataset(fb::Connection *connection, Kind kind, const QString &name = {});
    ~Dataset();
    Dataset(const Dataset &) = delete;
    Dataset &operator=(const Dataset &) = delete;

    Kind kind() const { return m_kind; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    fb::Connection *connection() const { return m_connection; }
    const QString &catalogKey() const { return m_catalogKey; } // CAMPOS.TABLA of its columns
    void setCatalogKey(const QString &key) { m_catalogKey = key; }
    int tag() const { return m_tag; } // 1000: not opened at start-up
    void setTag(int tag) { m_tag = tag; }
    bool isEditable() const { return m_kind == Kind::Query || m_kind == Kind::Memory; }

    // Query text, one entry per line. Setting it closes the dataset.
    const QStringList &sql() const { return m_sql; }
    void setSql(const QStringList &lines);
    void setSql(const QString &text) { setSql(QStringList{text}); }
    QString sqlText() const { return m_sql.join(QLatin1Char('\n')); }
    // ":NAME" parameters, kept across text changes; unset ones are null.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;

    // Procedure caller: the procedure's name (the input parameters are read from the database)
    // or a full "EXECUTE PROCEDURE ..." text in sql(). Outputs become fields and parameters.
    void setStoredProcName(const QString &procedure);
    void execProc();

    // Writing back. The update table defaults to the table after the query's FROM; the key to
    // the table's primary key, else ID, else none (the row is then found by its old values).
    // A save or delete finds the row by its key and by the old value of every other column
    // (memos, pictures and date-times included), so a row another user changed or deleted
    // meanwhile is not overwritten: the write, one statement, touches nothing and fails with
    // failure::Changed.
    QString updateTable() const;
    void setUpdateTable(const QString &table);
    QStringList keyFields() const;
    void setKeyFields(const QStringList &fields);
    bool cachedUpdates() const { return m_cached; }
    void setCachedUpdates(bool on);
    // What a save checks besides the key. AllColumns: every column of the row, so any change by
    // another user since it was read refuses the save. WrittenColumns: only the columns the save
    // writes, so other users' changes to the rest stand; for a shared record of one row (the
    // company's, whose counters every workstation advances). A delete always checks everything.
    enum class UpdateCheck { AllColumns, WrittenColumns };
    UpdateCheck updateCheck() const { return m_updateCheck; }
    void setUpdateCheck(UpdateCheck check) { m_updateCheck = check; }
    // edit() reads the rows again first, so the user edits what the database holds now (a row
    // gone meanwhile fails as changed by another user, through onEditError).
    bool refreshOnEdit() const { return m_refreshOnEdit; }
    void setRefreshOnEdit(bool on) { m_refreshOnEdit = on; }
    // Long texts (memo columns) read when first asked for instead of with their rows: a document's
    // lines open at once however many carry a long text.
    void setDeferredMemos(bool on) { m_deferMemos = on; }

    // Fields. Declared ones (addField) keep their settings and must be in the query; the rest
    // are made from the query's columns at open and kept (with their settings) while the
    // columns stay the same.
    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int index) const { return *m_fields[size_t(index)]; }
    Field &field(const QString &name) const; // DatasetError when there is none
    Field *findField(const QString &name) const;
    Field &addField(const QString &name, FieldType type, int size = 0, bool required = false);
    void createFields(); // from the query's description, without reading rows
    void clearFields();  // closed datasets only

    // Open and close. Closing a dataset that holds changes not yet saved (a changed row being
    // edited, or pending cached updates) is refused with UnsavedChangesError, so they are never
    // lost without a word: the caller saves them, or discards them with closeDiscarding().
    void open();
    void close();
    void closeDiscarding();
    bool hasUnsavedChanges() const;
    bool isActive() const { return m_state != State::Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    void refresh();    // runs the query again and goes back to the same row (by key) when it can

    // Progressive reading, for long lists: openPartial() reads the first rows and keeps the
    // query's cursor open, fetchMore() appends the next ones to the rows shown, fetchAll() reads
    // what is left. Whatever needs every row (last, locate, sort, filter, edits, refresh) reads
    // the rest first, so a caller never sees a half list by mistake.
    void openPartial(int firstRows);
    int fetchMore(int rows); // rows added; 0 when nothing was left
    void fetchAll();
    bool fetchPending() const { return m_fetchPending; }
    // Reads the one row whose keyField holds key again, through the dataset's own query (so its
    // condition still applies): the row is updated in place, dropped when the query no longer
    // returns it, or appended when it is new. Read-only and editable queries; true when found.
    // The row keeps its place under the sort and filter: it moves, leaves or joins the rows shown
    // without the others being sorted or filtered again.
    bool reloadRow(const QString &keyField, const QVariant &key);
    // An integer key whose rows reloadRow finds at once, indexed as rows are read (big lists).
    void setKeyField(const QString &fieldName);
    void emptyTable(); // in-memory tables: drops every row

    // Navigation over the rows as shown (sorted and filtered).
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return m_view.isEmpty() && m_state != State::Insert; }
    int recordCount() const { return int(m_view.size()); }
    int recNo() const; // 1-based; 0 when there is no row
    void setRecNo(int recNo);
    bool locate(const QString &fields, const QVariant &value, int options = 0);
    bool locate(const QString &fields, const QVariantList &values, int options = 0); // "A;B"
    QVariant lookup(const QString &keyFields, const QVariant &keyValue, const QString &resultField) const;

    Bookmark bookmark() const;
    Bookmark bookmarkAt(int viewRow) const; // of a row as views number them (none for a new row)
    bool bookmarkValid(const Bookmark &bookmark) const;
    bool gotoBookmark(const Bookmark &bookmark);
    int viewRowOf(const Bookmark &bookmark) const; // -1 when it is not shown

    // Editing.
    void edit();
    void insert(); // before the current row
    void append(); // at the end
    void post();
    void cancel();
    void remove();
    void checkBrowseMode(); // posts a changed row, cancels an untouched new one
    bool modified() const { return m_modified; }
    void appendRecord(const QVariantList &values); // append, assign in field order, post

    // Cached updates.
    bool updatesPending() const { return !m_pending.isEmpty(); }
    // applyUpdates writes the log in order inside the connection's open transaction (the caller
    // commits it, then calls commitUpdates) or, with none open, in one of its own that it commits
    // and forgets at once. A failure leaves the log as it was.
    void applyUpdates();
    void commitUpdates(); // forgets the log once its transaction has been committed
    void cancelUpdates(); // puts every changed row back as it was read
    // Expires when the dataset is destroyed: work deferred to the end of a transaction checks it.
    std::weak_ptr<char> aliveToken() const { return m_alive; }
    // The rows the log would insert or change, as bookmarks.
    QList<Bookmark> pendingRows() const;
    // A row's values, and putting them back as they were without going through edit and post
    // (no rule runs, the log is left as it is): a save that did not commit undoes in memory what
    // it changed. The dataset must be browsing; views are told.
    QVariantList rowValues(const Bookmark &row) const;
    void restoreRow(const Bookmark &row, const QVariantList &values);
    // After a commit whose reply was lost: reads back, by key, what the log would have written.
    // True when the database holds it, false when it holds the rows as they were, empty when
    // nothing in the log tells (no key, or only changes that read the same either way).
    std::optional<bool> pendingLogStored();

    // Order and filter of the rows shown. The sort is kept across opens and after a save.
    void sortBy(const QString &field, Qt::SortOrder order = Qt::AscendingOrder);
    void clearSort() { sortBy(QString()); }
    const QString &sortField() const { return m_sortField; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void setFilter(std::function<bool(const Dataset &)> accept);
    void setFieldFilter(const QString &field, const QVariant &value); // null value: none
    void clearFieldFilters();
    QHash<QString, QVariant> fieldFilters() const { return m_fieldFilters; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }

    // Display updates off and on (nested): views (observers) hear nothing meanwhile and repaint
    // once at the last enableControls(); handlers keep running.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }
    void addObserver(DatasetObserver *observer);
    void removeObserver(DatasetObserver *observer);

    // Rows as views see them: the shown rows plus the new row while inserting.
    int viewRowCount() const { return int(m_view.size()) + (m_state == State::Insert ? 1 : 0); }
    int currentViewRow() const;
    QVariant viewValue(int row, int field) const;
    // A shown row's number in a numeric field (the one being edited included); false when null.
    bool viewNumber(int row, int field, double &out) const;
    // The first shown row from `from` on whose text in one of `fields` passes `test` (a null
    // one as empty text), or -1. Fields that hold no text are left out. Short texts are tested in
    // stored order, each distinct text once where the store numbers them (RowStore::
    // markTextMatches); long texts are read only up to the first match.
    int firstTextMatch(const QVector<int> &fields, int from, const std::function<bool(const QString &)> &test) const;
    // Sum, count, least and greatest of numeric fields over the shown rows, read in stored
    // order; the row being edited counts with its edited value.
    QVector<RowStore::NumberTotal> viewTotals(const QVector<int> &fields) const;

    // Events.
    using Handler = std::function<void(Dataset &)>;
    using ErrorHandler = std::function<void(Dataset &, const fb::DbError &, ErrorAction &)>;
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    Handler beforeEdit, afterEdit, beforeInsert, afterInsert, onNewRecord;
    Handler beforePost, afterPost, beforeCancel, afterCancel, beforeDelete, afterDelete;
    Handler beforeScroll, afterScroll, onStateChange;
    std::function<void(Dataset &, Field *)> onDataChange; // field null: the whole row
    // A failed save or delete; the handler picks what follows (Fail: the failure goes on to the
    // caller; Abort: quiet, the row stays as it was; Retry). Starting an edit takes no lock, so
    // onEditError is only there for handlers shared with the other two.
    ErrorHandler onPostError, onEditError, onDeleteError;
    // A post, edit or delete that meets a lost connection outside the connection's transaction
    // (a rule reading the database, the write of a row without cached updates). Taken before the
    // handlers above: it may connect again and tell the user, then pick Abort (the edit stays
    // open) or Retry.
    ErrorHandler onConnectionLost;

private:
    friend class Field;
    struct Pending
    {
        enum Op { Insert, Modify, Delete } op;
        int row;
        QVariantList old; // as read, for Modify and Delete
    };
    struct ColumnSource
    {
        QString relation, column;
    };

    // Field access (Field calls these).
    QVariant currentValue(int field) const;
    QVariant currentOldValue(int field) const;
    void beginFieldWrite(const Field &field);
    void storeFieldValue(Field &field, const QVariant &value);

    void checkActive() const;
    void checkEditable() const;
    void setState(State state);
    void notify(DatasetChange::Kind kind, int row = -1);
    void dataChanged(Field *field);
    int currentRow() const; // store row of the cursor, -1 when none
    void moveTo(int viewRow) { m_cursor = viewRow; }
    void scrolled();
    void startInsert(bool atEnd);

    void bindFields(const QVector<fb::ColumnInfo> &columns);
    bool fetchRows(fb::Statement &statement, int limit = -1); // true when rows are left
    void runQuery(bool keepFields, int limit = -1);
    void appendStoreRows(int from);
    void stopFetching();
    fb::Statement &selectStatement();
    QString procedureText();
    void resetRows();
    void opened();
    void rebuildView();
    void refilter();
    bool accepts(int row) const;
    void sortView();
    void placeSorted(int viewRow);
    bool viewBefore(int a, int b, const QCollator &collator) const; // store rows, as the view orders them
    void placeChangedRow(int storeRow); // a row whose values changed: moved, dropped or added to the view
    int storeRowOfKey(const Field &key, const QVariant &wanted);
    void indexKeys();

    // Writing back; values take what the engine stored.
    void writeInsert(QVariantList &values);
    void writeUpdate(const QVariantList &old, QVariantList &values);
    void writeDelete(const QVariantList &old);
    QString whereClause(const QVariantList &old, QVariantList &params, const QSet<int> *checked = nullptr) const;
    QString returningClause(QList<int> &fields) const;
    QStringList effectiveKey() const;
    fb::Statement &writeStatement(const QString &sql);
    bool rereadRows();
    void withErrorHandler(const ErrorHandler &handler, const std::function<void()> &operation);
    void logChange(Pending::Op op, int row, const QVariantList &old);

    fb::Connection *m_connection;
    Kind m_kind;
    QString m_name;
    QString m_catalogKey;
    int m_tag = 0;
    QStringList m_sql;
    QHash<QString, QVariant> m_params;
    QString m_procName;
    QStringList m_procInputs;
    QString m_updateTable;
    QStringList m_keyFields;
    bool m_keySet = false;
    mutable QStringList m_primaryKey; // read from the database on the first write
    mutable bool m_primaryKeyRead = false;
    bool m_cached = false;
    UpdateCheck m_updateCheck = UpdateCheck::AllColumns;
    bool m_refreshOnEdit = false;
    bool m_deferMemos = false;
    QString readDeferredMemo(int row, int column, quint64 id, quint64 generation);

    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, int> m_fieldIndex; // upper-case name
    std::unique_ptr<fb::Statement> m_select;
    std::map<QString, std::unique_ptr<fb::Statement>> m_writes;

    RowStore m_store;
    QVector<int> m_base;         // every store row in natural order, deleted ones included
    QVector<int> m_view;         // the rows shown, in the order shown
    std::vector<int> m_viewPos;  // store row -> view row, -1 when not shown
    std::vector<bool> m_deleted; // store row removed
    quint64 m_generation = 0;
    // setKeyField: integer key -> store row, for the rows up to m_keyIndexed of m_keyGeneration.
    QString m_keyField;
    int m_keyColumn = -1;
    int m_keyIndexed = 0;
    quint64 m_keyGeneration = 0;
    QHash<qint64, int> m_keyRows;

    State m_state = State::Inactive;
    int m_cursor = -1; // view row
    bool m_bof = true, m_eof = true;
    QVariantList m_buffer; // the row being edited or inserted
    QVariantList m_old;    // the row as it was when the edit began
    int m_insertAt = -1;   // view row of the new row
    bool m_modified = false;

    QList<Pending> m_pending;
    QHash<int, int> m_pendingOf; // store row -> index in m_pending
    // The log has been written inside a transaction somebody else owns: it is forgotten when that
    // transaction commits, kept when it rolls back, and it no longer counts as unsaved meanwhile.
    bool m_logApplied = false;
    std::shared_ptr<char> m_alive = std::make_shared<char>(); // end-of-transaction actions check it

    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::function<bool(const Dataset &)> m_filter;
    QHash<QString, QVariant> m_fieldFilters;
    bool m_filtered = false;
    mutable int m_probe = -1; // store row the fields read while a filter is asked

    bool m_fetchPending = false; // the select's cursor still holds rows not read
    bool m_inFetchAll = false;

    int m_disabled = 0;
    bool m_missedChanges = false;
    QList<DatasetObserver *> m_observers;
};

} // namespace quorvel

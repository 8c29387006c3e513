/*
 * Implements the picker dialog: a read-only grid over its own ZBusca query of a catalogued view, a
 * search box, a record navigator and a row of buttons. On each show, showEvent reads the columns
 * and title from the catalogue, reopens the list through btRefreshClick, restores the sort and
 * moves to the preset FId or FCodigo. Text typed in the box, or printable keys typed on the grid,
 * locate a match in a text column, while arrows typed in the box move the grid. Add and edit open
 * the registered edit window, then reload and find the edited row again; ActiveSourceDataChange
 * enables each button only when it can act.
 */
#include "TFBuscar.h"

#include "WindowLayout.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "data/Catalog.h"
#include "data/DatasetErrors.h"
#include "data/DatasetModel.h"
#include "data/SqlText.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

// The query uses the data module's connection when there is one, and a null connection otherwise.
TFBuscar::TFBuscar(QWidget *parent, const QString &name, const PickerSetup &setup)
    : FirstShowDialog(parent), m_setup(setup), m_busca(TDatos::instance() ? &TDatos::instance()->db() : nullptr,
                                                       Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBusca"))
{
    setObjectName(name);
    setSizeGripEnabled(true);
    resize(720, 480);
    m_busca.setCatalogKey(setup.catalogKey);

    auto *searchLabel = new QLabel(QStringLiteral("3731"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("edBuscar"));
    m_search->setPlaceholderText(txt(3716));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(themeIcon(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    searchLabel->setBuddy(m_search);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_search, 1);

    m_grid = new RecordGrid(this);
    m_grid->setDataset(&m_busca);
    m_grid->setEditable(false);
    m_grid->setFilterBarVisible(true);
    m_grid->addColumnMenu(true);
    // The filter bar narrows the list only while the user works in it.
    whenFocusLeaves(this, [this] { m_grid->quitaFiltro(); });

    struct Def
    {
        const char *name;
        const char *caption;
        const char *icon;
        int hint;
        QKeySequence key;
    };
    // Each entry gives object name, caption, icon, tooltip text id and shortcut; Select and Close
    // have no shortcut and Refresh has no caption.
    const Def defs[] = {
        {"btAdd", "170", "list-add", 3727, QKeySequence(Qt::Key_Insert)},
        {"btEdit", "171", "document-edit", 3728, QKeySequence(Qt::Key_F2)},
        {"btDel", "172", "edit-delete", 3729, QKeySequence(Qt::Key_Delete)},
        {"btRefresh", "", "view-refresh", 3721, QKeySequence(Qt::Key_F5)},
        {"btSelect", "5", "dialog-ok", 3730, QKeySequence()},
        {"btFin", "6", "window-close", 3724, QKeySequence()},
    };
    auto *buttons = new QHBoxLayout;
    m_buttonRow = buttons;
    for (const Def &d : defs) {
        auto *b = new QPushButton(themeIcon(QLatin1String(d.icon)), QLatin1String(d.caption), this);
        b->setObjectName(QLatin1String(d.name));
        b->setToolTip(txt(d.hint));
        b->setAutoDefault(false);
        if (!d.key.isEmpty())
            b->setShortcut(d.key);
        // Only captioned buttons get the 96 pixel minimum, so the icon-only Refresh button stays
        // narrow.
        if (*d.caption)
            b->setMinimumWidth(96);
        m_buttons.append(b);
        // The stretch goes just before Select, so Select and Close sit at the right end while add,
        // edit, delete and refresh stay at the left.
        if (QLatin1String(d.name) == QLatin1String("btSelect"))
            buttons->addStretch();
        buttons->addWidget(b);
    }
    // Every button has autoDefault off, so Select stays the default button whichever button has
    // focus.
    button(QStringLiteral("btSelect"))->setDefault(true);

    // The record navigator.
    auto *nav = new QHBoxLayout;
    nav->setSpacing(2);
    struct Move
    {
        const char *icon;
        int hint;
        void (Dataset::*go)();
    };
    // Member function pointers let one loop build all four buttons; each click moves only while
    // the query is open.
    const Move moves[] = {{"go-first", 3528, &Dataset::first},
                          {"go-previous", 3529, &Dataset::prior},
                          {"go-next", 3530, &Dataset::next},
                          {"go-last", 3531, &Dataset::last}};
    for (const Move &m : moves) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("nav_") + QLatin1String(m.icon));
        b->setIcon(themeIcon(QLatin1String(m.icon)));
        b->setAutoRaise(true);
        b->setToolTip(txt(m.hint));
        b->setFocusPolicy(Qt::NoFocus); // the grid's own keys move as well
        connect(b, &QToolButton::clicked, this, guarded([this, go = m.go] {
            if (m_busca.isActive())
                attempt([this, go] { (m_busca.*go)(); });
        }));
        nav->addWidget(b);
    }
    nav->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(searchRow);
    layout->addWidget(m_grid, 1);
    layout->addLayout(nav);
    layout->addLayout(buttons);
    setTabOrder(m_search, m_grid);

    connect(button(QStringLiteral("btAdd")), &QPushButton::clicked, this, guarded(this, &TFBuscar::btAddClick));
    connect(button(QStringLiteral("btEdit")), &QPushButton::clicked, this, guarded(this, &TFBuscar::btEditClick));
    connect(button(QStringLiteral("btDel")), &QPushButton::clicked, this, guarded(this, &TFBuscar::btDelClick));
    connect(button(QStringLiteral("btRefresh")), &QPushButton::clicked, this, guarded(this, &TFBuscar::btRefreshClick));
    connect(button(QStringLiteral("btSelect")), &QPushButton::clicked, this, guarded(this, &TFBuscar::btSelectClick));
    // Close goes through reject and so through done, which clears the filter bar and saves the
    // layout like any other close.
    connect(button(QStringLiteral("btFin")), &QPushButton::clicked, this, &QDialog::reject);
    // Enter or a double click goes to the virtual rowChosen, so a variant may replace selecting.
    connect(m_grid, &RecordGrid::rowActivated, this, guarded([this] { rowChosen(); }));
    connect(m_search, &QLineEdit::textEdited, this, guarded(this, &TFBuscar::search));
    auto *signals_ = new DatasetModel(&m_busca, this);
    // A reset of the rows or a change of the dataset's state re-evaluates the buttons.
    connect(signals_, &DatasetModel::rowsReset, this, guarded(this, &TFBuscar::ActiveSourceDataChange));
    connect(signals_, &DatasetModel::stateChanged, this, guarded(this, &TFBuscar::ActiveSourceDataChange));
    // Both widgets pass their key presses through eventFilter.
    m_search->installEventFilter(this);
    m_grid->installEventFilter(this);
    // Run once here so the buttons start disabled while the query is still closed.
    ActiveSourceDataChange();
}

TFBuscar::~TFBuscar() = default;

// Linear look-up by object name; null for a name not in the row.
QPushButton *TFBuscar::button(const QString &name) const
{
    for (QPushButton *b : m_buttons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

// The new button is inserted right before Close both in the layout and in m_buttons, so a variant
// that adds A and then B gets Select, A, B, Close at the right end.
QPushButton *TFBuscar::addButton(const QString &name, const QString &caption, const QString &icon, int hint,
                                 const QKeySequence &key)
{
    auto *b = new QPushButton(themeIcon(icon), caption, this);
    b->setObjectName(name);
    b->setToolTip(txt(hint));
    b->setAutoDefault(false);
    b->setMinimumWidth(96);
    if (!key.isEmpty())
        b->setShortcut(key);
    QPushButton *close = button(QStringLiteral("btFin"));
    m_buttonRow->insertWidget(m_buttonRow->indexOf(close), b);
    m_buttons.insert(m_buttons.indexOf(close), b);
    return b;
}

// Null when the query is closed, has no rows, or has no keyField column; callers test isValid.
QVariant TFBuscar::chosenKey() const
{
    if (!m_busca.isActive() || m_busca.isEmpty())
        return {};
    const Field *key = m_busca.findField(m_setup.keyField);
    return key ? key->value() : QVariant();
}

// Add needs an open list and a registered edit window, Edit also a current row, Delete a row plus
// both the find and record callbacks, and Select only a row.
void TFBuscar::ActiveSourceDataChange()
{
    const bool open = m_busca.isActive();
    const bool rows = open && !m_busca.isEmpty();
    const bool editor = isEditWindowRegistered(m_setup.editWindow);
    button(QStringLiteral("btAdd"))->setEnabled(open && editor);
    button(QStringLiteral("btEdit"))->setEnabled(rows && editor);
    button(QStringLiteral("btDel"))->setEnabled(rows && bool(m_setup.find) && bool(m_setup.record));
    button(QStringLiteral("btSelect"))->setEnabled(rows);
}

// Without a data module or a catalogue entry under this dialog's object name it returns with
// FVista and the columns as they were. Every catalogue column is made read-only and passes through
// adjustColumns before the grid takes it.
void TFBuscar::buildFromCatalogue()
{
    TDatos *d = TDatos::instance();
    if (!d || !buscaGrid(*d, objectName(), QStringLiteral("smDBGridUI")))
        return;
    setWindowTitle(buscaTraduccion(d->ZGrid.field(QStringLiteral("TITULO")).asString()));
    FVista = d->ZGrid.field(QStringLiteral("VISTA")).asString();
    QList<RecordGridColumn> columns;
    Dataset &cols = d->ZColGrid;
    for (cols.first(); !cols.eof(); cols.next()) {
        RecordGridColumn c = catalogueColumn(cols);
        c.readOnly = true;
        columns.append(c);
    }
    adjustColumns(columns);
    m_grid->setColumns(columns);
    m_grid->cargaListas();
}

// An empty FVista means no catalogue view, so nothing is opened. The view name passes through
// sql::identifier while FCondicion is appended as given: FVista "VCLIENTES" with FCondicion
// "ACTIVO = 1" gives the select over that view followed by "WHERE ACTIVO = 1". Single-character
// text fields are centred. The buttons are re-evaluated whether or not the open succeeded.
void TFBuscar::btRefreshClick()
{
    if (FVista.isEmpty())
        return; // not catalogued: nothing to list
    attempt([this] {
        m_busca.close();
        QStringList sql{QStringLiteral("SELECT * FROM ") + sql::identifier(FVista)};
        if (!FCondicion.isEmpty())
            sql << QStringLiteral("WHERE ") + FCondicion;
        m_busca.setSql(sql);
        m_busca.open();
        if (TDatos *d = TDatos::instance())
            d->AfterOpen(m_busca);
        for (int i = 0; i < m_busca.fieldCount(); ++i)
            if (m_busca.field(i).isText() && m_busca.field(i).size() == 1)
                m_busca.field(i).setAlignment(Qt::AlignHCenter);
    });
    ActiveSourceDataChange();
}

// Does nothing unless the list is open and has the field; a value not found moves to the first
// row.
void TFBuscar::positionOn(const QString &field, const QVariant &value)
{
    if (!m_busca.isActive() || !m_busca.findField(field))
        return;
    attempt([&] {
        if (!m_busca.locate(field, value))
            m_busca.first();
    });
}

// FId wins over FCodigo: a non-zero FId is looked up in ID, otherwise a non-empty FCodigo in
// keyField.
void TFBuscar::positionOnPreset()
{
    if (FId != 0)
        positionOn(QStringLiteral("ID"), FId);
    else if (!FCodigo.isEmpty())
        positionOn(m_setup.keyField, FCodigo);
}

void TFBuscar::showEvent(QShowEvent *event)
{
    FirstShowDialog::showEvent(event);
    // The sort is read before the catalogue and the reopen run, and used afterwards to restore the
    // header indicator.
    const QString sortField = m_busca.sortField();
    const Qt::SortOrder sortOrder = m_busca.sortOrder();
    attempt([this] { buildFromCatalogue(); });
    btRefreshClick();
    // With no sort, the first visible column is sorted; with one, only the header indicator is
    // set, and only if the field is still a grid column.
    if (sortField.isEmpty()) {
        const int first = m_grid->primeraColumnaVisible();
        if (first >= 0)
            m_grid->sortByColumn(first);
    } else {
        const int column = m_grid->datasetModel()->columnOf(sortField);
        if (column >= 0) {
            m_grid->horizontalHeader()->setSortIndicatorShown(true);
            m_grid->horizontalHeader()->setSortIndicator(column, sortOrder);
        }
    }
    // The search box is cleared and focused last, so typing right after showing starts a search.
    positionOnPreset();
    m_search->clear();
    m_search->setFocus(Qt::OtherFocusReason);
}

// Empty text is ignored, so erasing the box leaves the current row. The sorted column is searched
// when it is text; otherwise the first visible text column in grid order, and with no text column
// nothing moves. The match is partial and ignores case.
void TFBuscar::search(const QString &text)
{
    if (!m_busca.isActive() || text.isEmpty())
        return;
    QString field = m_busca.sortField();
    const Field *f = field.isEmpty() ? nullptr : m_busca.findField(field);
    if (!f || !f->isText()) { // numbers are found whole: search the first text column shown
        f = nullptr;
        for (const RecordGridColumn &c : m_grid->gridColumns()) {
            const Field *candidate = c.visible ? m_busca.findField(c.field) : nullptr;
            if (candidate && candidate->isText()) {
                f = candidate;
                break;
            }
        }
    }
    if (f)
        attempt([&] { m_busca.locate(f->name(), text, Dataset::CaseInsensitive | Dataset::Partial); });
}

// Up, Down, Page Up and Page Down in the box are sent to the grid and consumed, so rows move while
// typing goes on. A printable key on the grid, without Ctrl or Alt, moves focus to the box, is
// inserted there and searches with the whole box text. Every other key goes on normally.
bool TFBuscar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_search) {
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            QCoreApplication::sendEvent(m_grid, event); // the rows move while the search stays
            return true;
        default:
            break;
        }
    } else if (watched == m_grid) {
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            m_search->setFocus(Qt::OtherFocusReason);
            m_search->insert(text);
            search(m_search->text());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// With no open list or no rows it does nothing and the dialog stays open.
void TFBuscar::btSelectClick()
{
    if (m_busca.isActive() && !m_busca.isEmpty())
        done(QDialog::Accepted);
}

// After the list is reopened, the positionField value of the record dataset the edit window left
// is found again; without a record callback, an open dataset, a row or that field, the cursor
// stays where the reopen put it.
void TFBuscar::afterEdit()
{
    btRefreshClick();
    Dataset *record = m_setup.record ? m_setup.record() : nullptr;
    if (record && record->isActive() && !record->isEmpty()) {
        if (const Field *f = record->findField(m_setup.positionField))
            positionOn(m_setup.positionField, f->value());
    }
}

void TFBuscar::btAddClick()
{
    // Does nothing while the edit window is not registered; add passes no key.
    if (!isEditWindowRegistered(m_setup.editWindow))
        return;
    openEditWindow(m_setup.editWindow, this, QVariant());
    afterEdit();
}

void TFBuscar::btEditClick()
{
    const QVariant key = chosenKey();
    if (!key.isValid() || !isEditWindowRegistered(m_setup.editWindow))
        return;
    openEditWindow(m_setup.editWindow, this, key);
    afterEdit();
}

// The key is first loaded into the data module through find; the user is asked only when it was
// found, and removal then acts on the record dataset. The list is reopened whatever the answer.
void TFBuscar::btDelClick()
{
    const QVariant key = chosenKey();
    if (!key.isValid() || !m_setup.find || !m_setup.record)
        return;
    bool found = false;
    attempt([&] { found = m_setup.find(key); });
    if (!found)
        return;
    if (Confirm(txt(30) + QLatin1Char(' ') + txt(m_setup.deleteNoun) + QLatin1Char('?')))
        attempt([this] { m_setup.record()->remove(); });
    btRefreshClick();
}

// Every close, accepted or rejected, clears the filter bar and saves the window layout before the
// result is set.
void TFBuscar::done(int result)
{
    m_grid->quitaFiltro();
    saveWindowLayout(this);
    QDialog::done(result);
}

} // namespace quorvel

/*
 * A dialog for editing and picking rows of a dataset shared with other windows: a toolbar of
 * insert, delete, save and cancel buttons with window shortcuts, an editable RecordGrid with
 * filter bar and row check boxes, and select and close buttons. A second DatasetModel over the
 * same dataset serves only as a signal source, so resets, insertions, removals, state and row
 * changes all re-run ActiveSourceDataChange to enable the buttons. On show, columns come from the
 * catalogue unless designed ones were set, the dataset is opened or refreshed, and the columns are
 * fitted. Closing, by select or otherwise, commits the editor, saves, clears the filter bar and
 * stores the window layout.
 */
#include "TFAux.h"

#include "WindowLayout.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "data/Catalog.h"
#include "data/DatasetErrors.h"
#include "data/DatasetModel.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

TFAux::TFAux(QWidget *parent, const QString &name, Dataset *source, const QString &caption)
    : FirstShowDialog(parent), m_source(source)
{
    setObjectName(name);
    setWindowTitle(caption);
    setSizeGripEnabled(true);
    resize(460, 420);

    auto *navBar = new QWidget(this);
    navBar->setObjectName(QStringLiteral("Navegador"));
    auto *navLayout = new QHBoxLayout(navBar);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(2);
    // Each entry ties a button name, icon, tooltip text id, shortcut and handler; a null handler
    // stands for grabar, whose bool result does not fit the void member pointer.
    struct Nav
    {
        const char *name;
        const char *icon;
        int hint;
        QKeySequence key;
        void (TFAux::*slot)();
    };
    const Nav navs[] = {
        {"btInsertar", "list-add", 3717, QKeySequence(Qt::Key_Insert), &TFAux::insertar},
        {"btBorrar", "edit-delete", 3718, QKeySequence(Qt::CTRL | Qt::Key_Delete), &TFAux::borrar},
        {"btGrabar", "document-save", 3719, QKeySequence(Qt::CTRL | Qt::Key_S), nullptr},
        {"btCancelar", "edit-undo", 3720, QKeySequence(Qt::CTRL | Qt::Key_Z), &TFAux::cancelar},
    };
    for (const Nav &n : navs) {
        auto *b = new QToolButton(navBar);
        b->setObjectName(QLatin1String(n.name));
        b->setIcon(themeIcon(QLatin1String(n.icon)));
        b->setIconSize(QSize(22, 22));
        b->setAutoRaise(true);
        b->setToolTip(txt(n.hint));
        b->setFocusPolicy(Qt::NoFocus); // the keys reach them from the grid
        auto *action = new QAction(this);
        action->setShortcut(n.key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        const auto run = n.slot ? std::function<void()>([this, slot = n.slot] { (this->*slot)(); })
                                : std::function<void()>([this] { grabar(); });
        connect(b, &QToolButton::clicked, this, run);
        // The shortcut runs the handler only while its button is enabled, so
        // ActiveSourceDataChange governs the keys as well.
        connect(action, &QAction::triggered, this, guarded([b, run] {
            if (b->isEnabled())
                run();
        }));
        navLayout->addWidget(b);
        m_nav.append(b);
    }
    navLayout->addStretch();

    m_grid = new RecordGrid(this);
    m_grid->setDataset(m_source);
    m_grid->setEditable(true);
    m_grid->setFilterBarVisible(true);
    m_grid->addColumnMenu(false);
    m_grid->setRowCheckBoxes(true);
    // The dataset is the data module's, shared with every window: the filter bar narrows it only
    // while the user works here.
    whenFocusLeaves(this, [this] { m_grid->quitaFiltro(); });

    m_select = new QPushButton(themeIcon(QStringLiteral("dialog-ok")), QStringLiteral("5"), this);
    m_select->setObjectName(QStringLiteral("btSelect"));
    m_select->setToolTip(txt(3730));
    m_select->setDefault(true);
    m_fin = new QPushButton(themeIcon(QStringLiteral("window-close")), QStringLiteral("6"), this);
    m_fin->setObjectName(QStringLiteral("btFin"));
    m_fin->setToolTip(txt(3724));
    m_fin->setAutoDefault(false);
    for (QPushButton *b : {m_select, m_fin})
        b->setMinimumWidth(96);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_select);
    buttons->addWidget(m_fin);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(navBar);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    connect(m_select, &QPushButton::clicked, this, guarded([this] { btSelectClick(); }));
    // The close button only rejects; done() still commits and saves before the dialog closes.
    connect(m_fin, &QPushButton::clicked, this, &QDialog::reject);

    if (m_source) {
        // This model is never shown; it exists for its signals about the shared dataset.
        m_signals = std::make_unique<DatasetModel>(m_source);
        connect(m_signals.get(), &DatasetModel::rowsReset, this, guarded([this] { ActiveSourceDataChange(); }));
        connect(m_signals.get(), &DatasetModel::rowInserted, this, guarded([this] { ActiveSourceDataChange(); }));
        connect(m_signals.get(), &DatasetModel::rowRemoved, this, guarded([this] { ActiveSourceDataChange(); }));
        connect(m_signals.get(), &DatasetModel::stateChanged, this, guarded([this] { ActiveSourceDataChange(); }));
        connect(m_signals.get(), &DatasetModel::currentRowChanged, this, guarded([this] { ActiveSourceDataChange(); }));
    }
    // Sets the initial button state, also for a dialog without a dataset.
    ActiveSourceDataChange();
}

TFAux::~TFAux() = default;

QToolButton *TFAux::navButton(const QString &name) const
{
    // Buttons are found by object name; an unknown name gives null.
    for (QToolButton *b : m_nav)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

QVariant TFAux::chosenId() const
{
    // The ID field of the current row; invalid when the dataset is closed, empty or has no ID
    // field.
    if (!m_source || !m_source->isActive() || m_source->isEmpty())
        return {};
    const Field *id = m_source->findField(QStringLiteral("ID"));
    return id ? id->value() : QVariant();
}

void TFAux::setDesignedColumns(const QList<RecordGridColumn> &columns)
{
    // Designed columns keep buildFromCatalogue from replacing them and let fitColumns share the
    // width by their tag percentages.
    m_designed = true;
    m_grid->setColumns(columns);
    fitColumns();
}

void TFAux::setSelectAllowed(bool on)
{
    m_selectAllowed = on;
    m_select->setVisible(on);
    m_select->setDefault(on);
    ActiveSourceDataChange();
}

void TFAux::setInsertAllowed(bool on)
{
    m_insertAllowed = on;
    ActiveSourceDataChange();
}

void TFAux::ActiveSourceDataChange()
{
    // Select needs at least one row; insert and delete need an editable dataset; save and cancel
    // only while a row is being edited or inserted.
    const bool active = m_source && m_source->isActive();
    const bool editing = active && m_source->isEditing();
    const bool rows = active && !m_source->isEmpty();
    m_select->setEnabled(m_selectAllowed && rows);
    navButton(QStringLiteral("btInsertar"))->setEnabled(active && m_insertAllowed && m_source->isEditable());
    navButton(QStringLiteral("btBorrar"))->setEnabled(rows && m_source->isEditable());
    navButton(QStringLiteral("btGrabar"))->setEnabled(editing);
    navButton(QStringLiteral("btCancelar"))->setEnabled(editing);
}

void TFAux::buildFromCatalogue()
{
    TDatos *d = TDatos::instance();
    // The catalogue still supplies the title and the table id when the columns are designed; only
    // the column list is then skipped.
    if (!d || !buscaGrid(*d, objectName(), QStringLiteral("smDBGridUI")))
        return; // not catalogued: the designed columns stay
    setWindowTitle(buscaTraduccion(d->ZGrid.field(QStringLiteral("TITULO")).asString()));
    Dataset &cols = d->ZColGrid;
    cols.first();
    if (!cols.eof())
        m_idTabla = cols.field(QStringLiteral("IDTABLA")).asInteger();
    if (m_designed)
        return;
    QList<RecordGridColumn> columns;
    for (; !cols.eof(); cols.next()) {
        RecordGridColumn c = catalogueColumn(cols);
        // The ID column is never edited in place.
        c.readOnly = c.field == QLatin1String("ID");
        columns.append(c);
    }
    // A lone column takes the whole share.
    if (columns.size() == 1)
        columns[0].tag = 100;
    m_grid->setColumns(columns);
    m_grid->cargaListas();
}

void TFAux::showEvent(QShowEvent *event)
{
    FirstShowDialog::showEvent(event);
    attempt([this] { buildFromCatalogue(); });
    // A dataset being edited is neither refreshed nor reopened.
    if (m_source && !m_source->isEditing()) {
        attempt([this] {
            if (m_source->isActive())
                m_source->refresh();
            else
                m_source->open();
        });
    }
    fitColumns();
    ActiveSourceDataChange();
    m_grid->setFocus(Qt::OtherFocusReason);
}

void TFAux::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    fitColumns();
}

// Designed columns share the width by their percentages; a single column takes all of it;
// columns rebuilt from the catalogue keep their stored widths, the last one taking the rest.
void TFAux::fitColumns()
{
    const QList<RecordGridColumn> &cols = m_grid->gridColumns();
    // A grid 42 pixels wide or less leaves the columns untouched.
    const int w = m_grid->width() - 42;
    if (cols.isEmpty() || w <= 0)
        return;
    if (cols.size() == 1) {
        m_grid->setColumnWidth(0, w);
        return;
    }
    // Catalogue columns, when more than one, keep their stored widths.
    if (!m_designed)
        return;
    int used = 0, last = -1;
    for (int c = 0; c < cols.size(); ++c) {
        if (!cols[c].visible)
            continue;
        last = c;
    }
    for (int c = 0; c < cols.size(); ++c) {
        if (!cols[c].visible || c == last)
            continue;
        // Example: w = 400 with tags 30 and 20 followed by a last visible column gives 120 and 80
        // pixels and the last 400 - 200 = 200, never under 20; hidden columns take no share and
        // the division truncates.
        const int width = w * cols[c].tag / 100;
        m_grid->setColumnWidth(c, width);
        used += width;
    }
    if (last >= 0)
        m_grid->setColumnWidth(last, std::max(20, w - used));
}

void TFAux::insertar()
{
    if (!m_source || !m_grid->commitEditor())
        return;
    if (attempt([this] {
            m_source->checkBrowseMode();
            m_source->append();
        })) {
        // After appending, the cursor goes to the first visible column that is not read-only, such
        // as the one after a read-only ID; when there is none, to the first visible column, or 0.
        const int column = std::max(0, m_grid->primeraColumnaVisible());
        int editable = column;
        for (int c = 0; c < m_grid->gridColumns().size(); ++c)
            if (m_grid->gridColumns()[c].visible && !m_grid->gridColumns()[c].readOnly) {
                editable = c;
                break;
            }
        m_grid->setCurrentIndex(m_grid->model()->index(m_source->currentViewRow(), editable));
        m_grid->setFocus(Qt::OtherFocusReason);
    }
}

void TFAux::borrar()
{
    if (!m_source || m_source->isEmpty())
        return;
    if (m_source->state() == Dataset::State::Insert) { // a row never saved is just dropped
        cancelar();
        return;
    }
    if (!m_grid->commitEditor())
        return;
    // An edited row is saved before it is removed; a refused save stops the removal.
    attempt([this] {
        m_source->checkBrowseMode();
        m_source->remove();
    });
}

bool TFAux::grabar()
{
    // True when nothing was being edited or the post left edit mode; a refused post keeps the
    // dataset editing and returns false.
    if (!m_source || !m_grid->commitEditor())
        return false;
    if (!m_source->isEditing())
        return true;
    attempt([this] { m_source->post(); });
    return !m_source->isEditing();
}

void TFAux::cancelar()
{
    // RevertModelCache closes the editor without writing its text; the dataset's own edit is
    // cancelled next.
    if (QWidget *editor = m_grid->indexWidget(m_grid->currentIndex()))
        QMetaObject::invokeMethod(m_grid, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget *, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::RevertModelCache));
    if (m_source && m_source->isEditing())
        attempt([this] { m_source->cancel(); });
}

void TFAux::btSelectClick()
{
    if (!m_selectAllowed || !m_source || !m_source->isActive() || m_source->isEmpty())
        return;
    // Closes with OK only once the row is really saved: a refused save leaves the window open
    // with the row as the user typed it.
    if (!grabar())
        return;
    // The dataset is checked again after saving.
    if (m_source->isEmpty())
        return;
    m_grid->quitaFiltro(); // the chosen row stays current
    // QDialog::done is called directly because the row is already saved and the filter cleared,
    // which TFAux::done would otherwise repeat.
    QDialog::done(QDialog::Accepted);
    saveWindowLayout(this);
}

void TFAux::done(int result)
{
    // Any close other than select comes here; a failed commit or a false grabaDatos keeps the
    // dialog open.
    if (m_source && m_source->isActive()) {
        if (!m_grid->commitEditor())
            return;
        if (!grabaDatos(m_source))
            return;
        m_grid->quitaFiltro();
    }
    saveWindowLayout(this);
    QDialog::done(result);
}

} // namespace quorvel

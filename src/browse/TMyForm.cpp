/*
 * Provides the base dialog for editing one record: a page control above a right-aligned bar of
 * New, OK, Cancel and Close buttons, plus Ctrl+PgDn/PgUp actions that turn the pages. A
 * DatasetModel in m_signals watches the active source and calls ActiveSourceStateChange on every
 * state change, which decides which buttons show; the allow setters and showEvent call it too. OK
 * saves through guardar (commit the controls, then post), New goes through puedeCerrar and then
 * nuevo, and every way of closing ends in done, which runs puedeCerrar and saves the window
 * layout. Plain Enter moves the focus like Tab; Ctrl+Enter presses OK.
 */
#include "TMyForm.h"
#include "browse/Attempt.h"

#include "DbControls.h"
#include "WindowLayout.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "data/Catalog.h"
#include "data/DatasetErrors.h"
#include "data/DatasetModel.h"
#include "data/fb/DbError.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The hint is a text id turned into the tooltip by txt. The minimum width of 96 keeps the four bar
// buttons the same size.
QPushButton *barButton(QWidget *bar, const char *name, const QString &caption, const QString &icon, int hint)
{
    auto *b = new QPushButton(themeIcon(icon), caption, bar);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(txt(hint));
    b->setMinimumWidth(96);
    return b;
}

} // namespace

// Ends with ActiveSourceStateChange while there is no source yet, so a new window starts with OK
// and Cancel shown and Close and New hidden.
TMyForm::TMyForm(QWidget *parent, const QString &name) : FirstShowDialog(parent)
{
    setObjectName(name);
    setSizeGripEnabled(true);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnBotones"));
    m_nuevo = barButton(bar, "btNuevo", QStringLiteral("10"), QStringLiteral("document-new"), 3725);
    m_ok = barButton(bar, "btOk", QStringLiteral("2"), QStringLiteral("dialog-ok"), 3722);
    m_no = barButton(bar, "btNo", QStringLiteral("4"), QStringLiteral("dialog-cancel"), 3723);
    m_fin = barButton(bar, "btFin", QStringLiteral("6"), QStringLiteral("window-close"), 3724);
    m_nuevo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // Only the starting default: ActiveSourceStateChange moves the default to Close whenever Close
    // is shown.
    m_ok->setDefault(true);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 6, 0, 0);
    // The stretch in front of the buttons pushes them to the right edge.
    barLayout->addStretch();
    for (QPushButton *b : {m_nuevo, m_ok, m_no, m_fin})
        barLayout->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // Stretch factor 1 gives every extra pixel of height to the pages, not to the button bar.
    layout->addWidget(m_pages, 1);
    layout->addWidget(bar);

    // Ctrl+PgDn and Ctrl+PgUp turn the pages from anywhere in the window, onto the page's first box.
    for (const auto &[keys, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}}) {
        auto *turn = new QAction(this);
        turn->setShortcut(keys);
        // With this context the shortcut fires while the focus is anywhere inside the dialog, not
        // only on the dialog widget itself.
        turn->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The lambda gets a copy through step = step, because a structured binding cannot be
        // captured by name before C++20.
        connect(turn, &QAction::triggered, this, guarded([this, step = step] { turnPage(step); }));
        addAction(turn);
    }

    connect(m_ok, &QPushButton::clicked, this, guarded([this] { btOkClick(); }));
    connect(m_no, &QPushButton::clicked, this, guarded([this] { btNoClick(); }));
    connect(m_fin, &QPushButton::clicked, this, guarded([this] { btFinClick(); }));
    connect(m_nuevo, &QPushButton::clicked, this, guarded([this] { btNuevoClick(); }));
    ActiveSourceStateChange();
}

TMyForm::~TMyForm() = default;

void TMyForm::setActiveSource(Dataset *dataset)
{
    // The old model goes first, so its connections to the previous dataset are cut before a new
    // one is watched.
    m_signals.reset();
    m_source = dataset;
    if (m_source) {
        m_signals = std::make_unique<DatasetModel>(m_source);
        connect(m_signals.get(), &DatasetModel::stateChanged, this, guarded([this] { ActiveSourceStateChange(); }));
        connect(m_signals.get(), &DatasetModel::datasetDestroyed, this, guarded([this] {
            // release() followed by deleteLater() avoids deleting the model inside its own signal
            // while that signal is still running.
            m_signals.release()->deleteLater();
            m_source = nullptr;
        }));
    }
    ActiveSourceStateChange();
}

void TMyForm::setFinAllowed(bool on)
{
    m_finAllowed = on;
    ActiveSourceStateChange();
}

void TMyForm::setNuevoAllowed(bool on)
{
    m_nuevoAllowed = on;
    ActiveSourceStateChange();
}

QGridLayout *TMyForm::addPage(const QString &caption, const QString &name)
{
    auto *page = new QWidget(m_pages);
    // An unnamed page is named after its position: with two pages already present the new one
    // becomes "ts3".
    page->setObjectName(name.isEmpty() ? QStringLiteral("ts%1").arg(m_pages->count() + 1) : name);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    m_pages->addTab(page, caption);
    return grid;
}

void TMyForm::addField(QGridLayout *grid, int row, int col, DbControl *control, int span, const QString &caption)
{
    QLabel *label = control->label();
    if (!caption.isEmpty()) {
        label->setProperty("caption", caption);
        control->refreshLabel();
    }
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, col * 2);
    // The label goes in grid column 2*col and the control starts next to it, spanning 2*span-1
    // columns. For example col 1 and span 2 put the label in column 2 and the control in columns 3
    // to 5.
    grid->addWidget(control->widget(), row, col * 2 + 1, 1, span * 2 - 1);
    label->setBuddy(control->widget());
}

void TMyForm::marcaObligatorios()
{
    for (QLabel *label : findChildren<QLabel *>()) {
        // Labels are matched to fields by object name, and without a source they are blanked; the
        // controls' own labels are refreshed after that.
        if (label->property("tag").toInt() > 0)
            label->setText(m_source ? esObligatorio(*m_source, label->objectName()) : QString());
    }
    for (DbControl *c : DbControl::controlsIn(this))
        c->refreshLabel();
}

void TMyForm::actualizaControles()
{
    for (DbControl *c : DbControl::controlsIn(this))
        c->reload();
    ActiveSourceStateChange();
}

void TMyForm::ActiveSourceStateChange()
{
    // Having no source counts as not browsing. In that case Close and New are hidden and OK and
    // Cancel are shown.
    const bool browsing = m_source && m_source->state() == Dataset::State::Browse;
    // With Close not allowed, fin stays false, so OK and Cancel show even while browsing. New
    // depends only on browsing and its own flag.
    const bool fin = browsing && m_finAllowed;
    m_fin->setVisible(fin);
    m_nuevo->setVisible(browsing && m_nuevoAllowed);
    m_ok->setVisible(!fin);
    m_no->setVisible(!fin);
    m_ok->setDefault(!fin);
    m_fin->setDefault(fin);
}

void TMyForm::turnPage(int step)
{
    const int count = m_pages->count();
    if (count < 2)
        return;
    int index = m_pages->currentIndex();
    for (int i = 0; i < count; ++i) {
        // Adding count keeps the index from going negative when going back: with count 3, going
        // back from index 0 gives (0-1+3)%3 = 2. Disabled and hidden tabs are skipped, and after
        // count steps the index is back where it started.
        index = (index + step + count) % count;
        if (m_pages->isTabEnabled(index) && m_pages->isTabVisible(index))
            break;
    }
    m_pages->setCurrentIndex(index);
    QWidget *page = m_pages->currentWidget();
    for (DbControl *c : DbControl::controlsIn(page)) {
        if (c->canEdit() && c->widget()->isVisibleTo(page)) {
            c->widget()->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // Used when the page has no editable control. The ancestor check keeps the focus from landing
    // outside the page, for example on the button bar.
    if (QWidget *first = page->nextInFocusChain(); first && page->isAncestorOf(first))
        first->setFocus(Qt::TabFocusReason);
}

void TMyForm::showEvent(QShowEvent *event)
{
    // The base runs first so the translation and the restored layout are in place before the
    // required marks are set and the focus is placed.
    FirstShowDialog::showEvent(event);
    marcaObligatorios();
    ActiveSourceStateChange();
    for (DbControl *c : DbControl::controlsIn(this)) {
        if (c->canEdit() && c->widget()->isVisibleTo(this)) {
            c->widget()->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

void TMyForm::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        // While Close is shown, OK is hidden, so Ctrl+Enter is swallowed and does nothing.
        if (m_ok->isVisible())
            m_ok->click();
        return;
    }
    // The keypad modifier is masked out so keypad Enter counts as plain Enter. Enter with Shift or
    // Alt falls through to QDialog.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Enter moves on like Tab to the next box to type in: buttons are not Enter stops (a
        // focused button is pressed by the button itself), nor a box marked "enterSkip".
        QWidget *from = focusWidget();
        // The 100-step cap and the check for wrapping back to the start keep a focus chain made
        // only of buttons or skipped boxes from looping forever.
        for (int i = 0; i < 100; ++i) {
            focusNextChild();
            QWidget *at = focusWidget();
            if (!at || at == from)
                break;
            if (!qobject_cast<QPushButton *>(at) && !qobject_cast<QToolButton *>(at) && !at->property("enterSkip").toBool())
                break;
        }
        return;
    }
    // Escape and Enter with other modifiers get QDialog's handling; QDialog's reject goes through
    // the overridden done.
    QDialog::keyPressEvent(event);
}

bool TMyForm::guardar()
{
    if (!DbControl::commitAll(this))
        return false;
    if (!m_source || !m_source->isEditing())
        return true;
    attempt([this] { m_source->post(); });
    // Success is judged by whether the dataset is still editing after the attempt, so a failed
    // post reports false and keeps the user's edit.
    return !m_source->isEditing();
}

void TMyForm::cancelar()
{
    if (m_source && m_source->isEditing())
        m_source->cancel();
}

bool TMyForm::puedeCerrar()
{
    if (!DbControl::commitAll(this))
        return false;
    // The controls' pending values are committed first; grabaDatos then decides whether the window
    // may close.
    return grabaDatos(m_source);
}

void TMyForm::nuevo()
{
    if (!m_source)
        return;
    try {
        if (!m_source->isActive())
            m_source->open();
        m_source->append();
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    } catch (const fb::DbError &e) {
        mensaje(e.message());
    }
}

void TMyForm::btOkClick()
{
    if (!guardar())
        return;
    // When Close is allowed, OK saves and keeps the window open on the browsed record.
    if (!m_finAllowed) // no Close in this window: OK is how it ends
        done(QDialog::Accepted);
}

void TMyForm::btNoClick()
{
    // The state is read before cancelar, because cancelling takes the dataset out of Insert.
    const bool inserting = m_source && m_source->state() == Dataset::State::Insert;
    cancelar();
    // This still goes through done, so puedeCerrar can keep the window open.
    if (inserting || !m_finAllowed)
        done(QDialog::Rejected);
}

void TMyForm::btFinClick() { close(); }

void TMyForm::btNuevoClick()
{
    // A pending edit must pass the close query before a new record is appended.
    if (!puedeCerrar()) // a pending edit is saved or dropped first
        return;
    nuevo();
    for (DbControl *c : DbControl::controlsIn(this)) {
        if (c->canEdit() && c->widget()->isVisibleTo(this)) {
            c->widget()->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

void TMyForm::done(int result)
{
    // Every way of closing ends here. The layout is saved only when the window really closes.
    if (!puedeCerrar())
        return;
    saveWindowLayout(this);
    QDialog::done(result);
}

} // namespace quorvel

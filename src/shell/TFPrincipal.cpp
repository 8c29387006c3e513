/*
 * The main window: an MDI area under a one-page ribbon built from a static table, and a four-panel
 * status bar. Each ribbon launcher, and any module that calls the launcher registered in the
 * constructor, ends up in launch(). launch routes a class by its open kind: an inner window reused
 * or created by abreVentana, a kept dialog, or a fresh one. Translation, tooltips, mnemonics and
 * status texts are filled once, on the first show. Closing is refused while any inner window stays
 * open. The backup and log release run only on the first close that gets through.
 */
#include "TFPrincipal.h"
#include "browse/Attempt.h"

#include "Splash.h"
#include "TFAcerca.h"
#include "base/Globals.h"
#include "base/Icons.h"
#include "base/ModuleRegistry.h"
#include "base/StartupLog.h"
#include "base/Texts.h"
#include "data/TDatos.h"
#include "windows/BackupWindows.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

struct Group
{
    // A text id. The group label starts out as this number and the object names are built from it.
    int caption;
    QList<QStringList> launchers; // action, caption id, hint id ("" = none), window class, icon
};

// The ribbon page, group by group, in order.
const QList<Group> &ribbonGroups()
{
    // Built once. Its order is the ribbon order and also the order in which launchers claim
    // mnemonic letters.
    static const QList<Group> groups = {
        {252,
         {{"alCfg", "136", "", "TFCfg", "settings"},
          {"alCopia", "4502", "", "TFCopiaSeguridad", "backup"},
          {"alRestaurar", "4503", "", "TFRestaurar", "restore"}}},
        {275,
         {{"alClientes", "100", "", "TFBscClientes", "customers"},
          {"alPresupuesto", "41", "", "TFBscPresupuestoV", "quotes"},
          {"alFactura", "40", "", "TFBscFacturasV", "invoices"},
          {"alProductos", "311", "", "TFBscProductos", "products"},
          {"alRemesa", "437", "435", "TFBscRemesa", "remittances"}}},
        {286,
         {{"alProveedor", "143", "", "TFBscProveedores", "suppliers"},
          {"alGastos", "286", "", "TFBscGastos", "expenses"}}},
        {553,
         {{"alTesoreria", "552", "", "TFTesoreria", "treasury"},
          {"alVeriFactu", "3930", "4430", "TFVeriFactu", "verifactu"}}},
        {307,
         {{"alOtros", "267", "", "TFBscOtros", "contacts"},
          {"alAgenda", "182", "", "TFAgenda", "agenda"},
          {"alSeguimiento", "268", "", "TFBscIncidencias", "followup"}}},
        {309, {{"alAcercaDe", "14", "", "TFAcerca", "about"}}},
    };
    return groups;
}

// Launcher pictures from the desktop's icon theme.
QIcon launcherIcon(const QString &kind)
{
    // The first name is the preferred theme icon and the rest are fallbacks.
    static const QHash<QString, QStringList> names = {
        {"settings", {"configure", "preferences-system"}},
        {"backup", {"document-save-all", "document-save", "drive-harddisk"}},
        {"restore", {"document-revert", "edit-undo", "document-open"}},
        {"customers", {"system-users", "user-identity"}},
        {"quotes", {"document-edit", "x-office-document"}},
        {"invoices", {"view-financial-list", "x-office-document"}},
        {"products", {"package-x-generic", "view-list-details"}},
        {"remittances", {"view-bank", "wallet-open"}},
        {"suppliers", {"view-pim-contacts", "system-users"}},
        {"expenses", {"wallet-open", "view-financial-list"}},
        {"treasury", {"office-chart-line", "view-bank"}},
        {"verifactu", {"security-high", "document-encrypted"}},
        {"contacts", {"contact-new", "view-pim-contacts"}},
        {"agenda", {"view-calendar", "appointment-new"}},
        {"followup", {"view-pim-tasks", "view-calendar-list"}},
        {"about", {"help-about"}},
    };
    // Each entry and the default have at least one name, so first() always has an element to
    // return.
    const QStringList n = names.value(kind, {QStringLiteral("application-x-executable")});
    return themeIcon(n.first(), n.mid(1));
}

} // namespace

TFPrincipal::TFPrincipal(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FPrincipal"));
    // Set to the text id for now; showEvent replaces it with the translated name and the company.
    setWindowTitle(QStringLiteral("1"));
    // Windows below the shell open module windows as the ribbon does.
    setModuleLauncher([this](const QString &className) { launch(className); });
    // Without a data module, the code width and rounding factor in globals keep whatever they
    // held.
    if (TDatos *d = TDatos::instance()) {
        globals().codeWidth = codeWidthFrom(d->empresa(QStringLiteral("DIGITOS")));
        globals().roundingFactor = roundingFactorFrom(d->empresa(QStringLiteral("DECIMALES_B")));
    }
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("frame"));
    // The gradient runs over the first 900 pixels of height; below that it keeps the end colour.
    QLinearGradient background(0, 0, 0, 900);
    background.setColorAt(0, QColor(236, 242, 248));
    background.setColorAt(1, QColor(196, 214, 232));
    m_mdi->setBackground(background);
    // Ctrl+Tab goes through every open window in turn, not back and forth between the last two.
    m_mdi->setActivationOrder(QMdiArea::CreationOrder);
    setCentralWidget(m_mdi);
    // buildWindowKeys uses both m_mdi and m_ribbon, so it must run after both exist.
    buildRibbon();
    buildStatusBar();
    buildWindowKeys();
}

namespace {

// The first control of a window that takes the keyboard, in its tab order.
QWidget *firstFocusable(QWidget *window)
{
    // A window with a focus proxy is returned itself; setting focus on it passes the focus to the
    // proxy.
    if (window->focusProxy())
        return window;
    // Prefers the control that last had focus in this window, if it can still take it.
    if (QWidget *last = window->focusWidget(); last && last->isVisible() && last->isEnabled())
        return last;
    // Walks the focus chain until it wraps back to the window and skips widgets that belong
    // elsewhere. With no candidate, the window itself is used.
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!window->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            return w;
    }
    return window;
}

// Gives the window the keyboard once the events of its showing are through, unless it has it.
void focusSoon(QWidget *window)
{
    // Runs after the current events. The QPointer, and the timer context, make a window that was
    // closed in between a no-op.
    QPointer<QWidget> w = window;
    QTimer::singleShot(0, w, [w] {
        // A button the window's frame gave the focus to is no place to type: the window's own
        // first control takes it.
        QWidget *focus = QApplication::focusWidget();
        // With no focus at all, isAncestorOf(nullptr) is false, so the window still gets its first
        // control.
        if (w && (!w->isAncestorOf(focus) || qobject_cast<QAbstractButton *>(focus)))
            firstFocusable(w)->setFocus(Qt::ActiveWindowFocusReason);
    });
}

bool isCloseKey(const QKeySequence &key)
{
    return key == QKeySequence(Qt::CTRL | Qt::Key_W) || key == QKeySequence(Qt::CTRL | Qt::Key_F4);
}

} // namespace

// The keys that move between windows: Ctrl+W and Ctrl+F4 close the active window, Ctrl+Tab and
// Ctrl+Shift+Tab go round the open ones, F10 goes to the ribbon.
void TFPrincipal::buildWindowKeys()
{
    auto *close = new QAction(this);
    close->setObjectName(QStringLiteral("aCerrarActiva"));
    close->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)});
    // The active window may refuse to close, for example over unsaved changes, and then stays.
    connect(close, &QAction::triggered, this, guarded([this] {
        if (QMdiSubWindow *sub = m_mdi->activeSubWindow())
            sub->close();
    }));
    addAction(close);
    auto *next = new QAction(this);
    next->setObjectName(QStringLiteral("aSiguienteVentana"));
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
    connect(next, &QAction::triggered, m_mdi, &QMdiArea::activateNextSubWindow);
    addAction(next);
    auto *previous = new QAction(this);
    previous->setObjectName(QStringLiteral("aVentanaAnterior"));
    previous->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
    connect(previous, &QAction::triggered, m_mdi, &QMdiArea::activatePreviousSubWindow);
    addAction(previous);
    auto *ribbonKey = new QAction(this);
    ribbonKey->setObjectName(QStringLiteral("aCinta"));
    ribbonKey->setShortcut(QKeySequence(Qt::Key_F10));
    connect(ribbonKey, &QAction::triggered, this, guarded([this] {
        // Picks the first enabled, visible launcher in the order findChildren returns. The
        // application button has no default action and is skipped.
        for (QToolButton *b : m_ribbon->findChildren<QToolButton *>())
            if (b->defaultAction() && b->isEnabled() && b->isVisible()) {
                b->setFocus(Qt::ShortcutFocusReason);
                return;
            }
    }));
    addAction(ribbonKey);
    // The active window takes the keyboard: a list opened from the ribbon answers Ins at once.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, guarded([](QMdiSubWindow *sub) {
        if (sub && sub->widget())
            focusSoon(sub->widget());
    }));
}

// Each launcher answers to Alt and a letter of its caption, the first one no other launcher took.
void TFPrincipal::giveMnemonics()
{
    // Shared by all launchers, so each letter is used at most once. A launcher with no free A–Z
    // letter gets no shortcut.
    QSet<QChar> taken;
    for (QAction *a : std::as_const(m_launchOrder)) {
        // Removing '&' keeps existing mnemonic markers from counting as letters.
        const QString caption = a->text().remove(QLatin1Char('&'));
        for (qsizetype i = 0; i < caption.size(); ++i) {
            // Letters outside A–Z, such as Ñ, are skipped. With captions "Clientes" then "Copia",
            // the first takes C and the second takes O.
            const QChar c = caption.at(i).toUpper();
            if (c < QLatin1Char('A') || c > QLatin1Char('Z') || taken.contains(c))
                continue;
            taken.insert(c);
            // Qt's key codes for A–Z run in a row, so 'D' gives Key_A + 3.
            const QKeySequence key(QKeyCombination(Qt::AltModifier, Qt::Key(Qt::Key_A + (c.unicode() - 'A'))));
            a->setShortcut(key);
            // The key goes on the tip's first line, before any "not available yet".
            QString tip = a->toolTip().isEmpty() ? caption : a->toolTip();
            // showEvent has already appended the not-available line, so the key goes before the
            // first newline. "Remesas\n…" becomes "Remesas (Alt+R)\n…".
            const qsizetype lineEnd = tip.indexOf(QLatin1Char('\n'));
            tip.insert(lineEnd < 0 ? tip.size() : lineEnd,
                       QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
            a->setToolTip(tip);
            break;
        }
    }
}

bool TFPrincipal::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a launcher opens its window, as Space does.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Only launcher buttons have a default action. Returning true keeps the button from
            // handling the key a second time.
            if (auto *b = qobject_cast<QToolButton *>(watched); b && b->defaultAction()) {
                b->defaultAction()->trigger();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Clears the launcher so nothing calls into this window once it is destroyed.
TFPrincipal::~TFPrincipal() { setModuleLauncher({}); }

void TFPrincipal::buildRibbon()
{
    m_ribbon = new QTabWidget(this);
    m_ribbon->setObjectName(QStringLiteral("Ribbon"));
    m_ribbon->setDocumentMode(true);
    auto *appButton = new QToolButton(m_ribbon);
    appButton->setObjectName(QStringLiteral("btAplicacion"));
    appButton->setIcon(QIcon(programLogo(32)));
    appButton->setIconSize(QSize(24, 24));
    appButton->setAutoRaise(true);
    // Goes through closeEvent, so the checks for open inner windows apply to this button too.
    connect(appButton, &QToolButton::clicked, this, &QWidget::close);
    m_ribbon->setCornerWidget(appButton, Qt::TopLeftCorner);
    auto *caption = new QLabel(m_ribbon);
    caption->setObjectName(QStringLiteral("lbTitulo"));
    caption->setStyleSheet(QStringLiteral("font-weight: bold; color: #1a4a78; padding-right: 12px;"));
    // The label follows the title that showEvent sets.
    connect(this, &QWidget::windowTitleChanged, caption, &QLabel::setText);
    m_ribbon->setCornerWidget(caption, Qt::TopRightCorner);

    auto *page = new QWidget(m_ribbon);
    page->setObjectName(QStringLiteral("RibbonPage"));
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 2, 4, 2);
    for (const Group &g : ribbonGroups()) {
        auto *box = new QGroupBox(page);
        box->setObjectName(QStringLiteral("grupo%1").arg(g.caption));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(2, 2, 2, 0);
        auto *buttons = new QHBoxLayout;
        for (const QStringList &l : g.launchers) {
            auto *a = new QAction(l[1], this);
            a->setObjectName(l[0]);
            if (!l[2].isEmpty())
                a->setToolTip(l[2]);
            a->setIcon(launcherIcon(l[4]));
            const QString windowClass = l[3];
            a->setData(windowClass);
            // TFAcerca is handled by launch() itself, so it is always enabled. Other launchers are
            // enabled only when their window is registered.
            const bool available = windowClass == QLatin1String("TFAcerca") || isModuleWindowRegistered(windowClass);
            a->setEnabled(available);
            connect(a, &QAction::triggered, this, guarded([this, windowClass] { launch(windowClass); }));
            // m_actions is keyed by action name. m_launchOrder keeps the table order that
            // giveMnemonics relies on.
            m_actions.insert(l[0], a);
            m_launchOrder.append(a);
            addAction(a);
            auto *b = new QToolButton(box);
            // "alClientes" becomes "btClientes".
            b->setObjectName(QStringLiteral("bt") + l[0].mid(2));
            b->setDefaultAction(a);
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            b->setIconSize(QSize(32, 32));
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::StrongFocus);
            b->installEventFilter(this);
            buttons->addWidget(b);
        }
        boxLayout->addLayout(buttons);
        auto *caption = new QLabel(QString::number(g.caption), box);
        caption->setObjectName(QStringLiteral("lbGrupo%1").arg(g.caption));
        caption->setAlignment(Qt::AlignCenter);
        caption->setStyleSheet(QStringLiteral("color: #44607c;"));
        boxLayout->addWidget(caption);
        row->addWidget(box);
    }
    row->addStretch();
    m_ribbon->addTab(page, QStringLiteral("310"));
    // Fixed to the hint once every group is in, so the ribbon never grows or shrinks with the
    // window.
    m_ribbon->setFixedHeight(m_ribbon->sizeHint().height());
    setMenuWidget(m_ribbon);
}

void TFPrincipal::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("LineaEstado"));
    // A width of 0 marks the last panel, which takes the remaining space with stretch 1. Panel 1
    // shows the connection and panel 4 the reports folder.
    const int widths[] = {350, 100, 130, 0};
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("panel%1").arg(i + 1));
        panel->setFrameShape(QFrame::StyledPanel);
        if (widths[i] > 0) {
            panel->setFixedWidth(widths[i]);
            bar->addPermanentWidget(panel);
        } else {
            bar->addPermanentWidget(panel, 1);
        }
        m_panels.append(panel);
    }
}

// value() gives nullptr for an index outside 0–3.
QLabel *TFPrincipal::statusPanel(int index) const { return m_panels.value(index); }

void TFPrincipal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // showEvent fires again after a restore; the setup below must run only once.
    if (m_shown)
        return;
    m_shown = true;
    // Translating first means the not-available line is appended to the translated tooltip.
    traduce(this);
    // A launcher of a window this version does not have yet says so, instead of staying
    // silently grey.
    for (QAction *a : std::as_const(m_actions)) {
        if (!a->isEnabled()) {
            const QString tip = a->toolTip().isEmpty() ? a->text() : a->toolTip();
            a->setToolTip(tip + QLatin1Char('\n') + txt(3414));
        }
    }
    giveMnemonics();
    TDatos *d = TDatos::instance();
    // Without a data module, the panel and the company part of the title are left empty.
    m_panels[0]->setText(d ? d->params().connectString() : QString());
    m_panels[3]->setText(globals().settings.reportsFolder());
    const QString company = d ? d->empresa(QStringLiteral("NOMBRE")).toString() : QString();
    setWindowTitle(txt(1) + QStringLiteral(" - ") + company);
    grabaLOPD(0, txt(241), txt(1), txt(607));
}

void TFPrincipal::closeEvent(QCloseEvent *event)
{
    // Each inner window is asked to close; one that refuses stays in the list and blocks the
    // close.
    m_mdi->closeAllSubWindows();
    if (!m_mdi->subWindowList().isEmpty()) {
        event->ignore(); // an inner window kept itself open (unsaved changes)
        return;
    }
    // Keeps the backup, log release and record from running twice if a later close event arrives.
    if (!m_closed) {
        m_closed = true;
        automaticBackupOnClose(this);
        freeStartupLog();
        // Deleting a null m_about does nothing; it exists only if About was opened.
        delete m_about;
        grabaLOPD(0, txt(609), txt(1), txt(608));
    }
    QMainWindow::closeEvent(event);
}

// Matches on the inner widget's object name, which abreVentana sets to the class name without its
// first letter.
QMdiSubWindow *TFPrincipal::findInner(const QString &name) const
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (sub->widget() && sub->widget()->objectName() == name)
            return sub;
    return nullptr;
}

// Counts a matching inner window only while it is visible, then looks at top-level windows with
// the same name.
bool TFPrincipal::buscaForm(const QString &name) const
{
    if (QMdiSubWindow *sub = findInner(name))
        return sub->isVisible();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return true;
    return false;
}

QWidget *TFPrincipal::abreVentana(const QString &className)
{
    // Updates stay off while the window is found or built and shown. Both branches fall through to
    // re-enable them.
    setUpdatesEnabled(false);
    // "TFBscClientes" gives "FBscClientes", so each class has at most one inner window.
    const QString name = className.mid(1);
    QWidget *result = nullptr;
    if (QMdiSubWindow *sub = findInner(name)) {
        if (sub->isMinimized())
            sub->showNormal();
        else
            sub->show();
        m_mdi->setActiveSubWindow(sub);
        sub->raise();
        result = sub->widget();
    } else if (QWidget *w = createModuleWindow(className, nullptr)) {
        w->setObjectName(name);
        // Both the widget and its frame are deleted on close, so findInner stops finding them and
        // the next launch builds a fresh one.
        w->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow *sub = m_mdi->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(w->windowIcon());
        // The main window closes the active window (Ctrl+W, Ctrl+F4): a window's own close key
        // or its frame menu's would make that key ambiguous once two windows are open.
        QList<QAction *> own = w->findChildren<QAction *>();
        if (sub->systemMenu())
            own += sub->systemMenu()->actions();
        for (QAction *a : std::as_const(own)) {
            QList<QKeySequence> keys = a->shortcuts();
            // removeIf returns the number removed, so shortcuts are rewritten only when a close
            // key was there.
            if (keys.removeIf(isCloseKey) > 0)
                a->setShortcuts(keys);
        }
        sub->showMaximized();
        m_mdi->setActiveSubWindow(sub);
        result = w;
    }
    setUpdatesEnabled(true);
    // Focus is given after updates are back on, once the window's show events have passed.
    if (result)
        focusSoon(result);
    return result;
}

void TFPrincipal::launch(const QString &windowClass)
{
    if (windowClass == QLatin1String("TFAcerca")) {
        // The About dialog is built once and reused; closeEvent deletes it.
        if (!m_about)
            m_about = new TFAcerca(this);
        m_about->exec();
        return;
    }
    switch (moduleWindowKind(windowClass)) {
    case OpenKind::Inside:
        abreVentana(windowClass);
        break;
    case OpenKind::DialogKept: {
        // The reference writes straight into the map. The QPointer turns null when the dialog is
        // deleted, so it is rebuilt on the next launch.
        QPointer<QWidget> &kept = m_keptDialogs[windowClass];
        if (!kept)
            kept = createModuleWindow(windowClass, this);
        // A QDialog runs modally; any other widget is shown without blocking.
        if (auto *dlg = qobject_cast<QDialog *>(kept.data()))
            dlg->exec();
        else if (kept)
            kept->show();
        break;
    }
    case OpenKind::DialogFresh: {
        // A fresh window is created on every launch.
        openModuleWindow(windowClass, this);
        break;
    }
    }
}

void TFPrincipal::bringToFront()
{
    // A minimized main window comes back maximized rather than at its previous size.
    if (isMinimized())
        showMaximized();
    show();
    raise();
    activateWindow();
}

} // namespace quorvel

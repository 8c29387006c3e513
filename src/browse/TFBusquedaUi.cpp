/*
 * Builds the list window's widgets and connects their signals, each slot wrapped in guarded.
 * buildUi stacks a caption and a tool bar over a splitter that holds the side panels and the grid.
 * It then adds the floating filter frame and fills the grid's popup menu. The order of these steps
 * matters. buildActions creates the actions that the actions panel and the search panel use.
 * buildToolBar creates the PopupGrid that buildGridMenu fills. The search, filter-line and report
 * widgets stored here are used by the window's other methods.
 */
#include "TFBusqueda.h"
#include "browse/Attempt.h"

#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/WindowLayout.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// How the list window is put together.

namespace quorvel {

namespace {

QString withShortcut(const QString &text, const QString &keys)
{
    // Appends the keys in brackets. For example, "Save" with "Ctrl+S" becomes "Save (Ctrl+S)", and
    // empty keys leave the text as it is.
    return keys.isEmpty() ? text : text + QStringLiteral(" (") + keys + QLatin1Char(')');
}

} // namespace

QToolButton *TFBusqueda::addToolButton(const QString &name, const QString &icon, int textId, bool checkable)
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setIcon(themeIcon(icon));
    b->setIconSize(QSize(22, 22));
    b->setText(txt(textId));
    b->setToolTip(txt(textId));
    b->setAutoRaise(true);
    b->setCheckable(checkable);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The stretch is the last item, so inserting at count()-1 places each new button just before
    // it. The first button goes to index 0, the second to index 1, and so on, so the buttons stay
    // left-aligned in the order they were created.
    m_toolbar->insertWidget(m_toolbar->count() - 1, b);
    return b;
}

QWidget *TFBusqueda::panel(const QString &name, int title, QWidget *content)
{
    auto *box = new QFrame(this);
    box->setObjectName(name);
    box->setFrameShape(QFrame::StyledPanel);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 4);
    v->setSpacing(4);
    auto *header = new QToolButton(box);
    header->setObjectName(name + QStringLiteral("Header"));
    header->setText(txt(title));
    header->setCheckable(true);
    // Panels start expanded. Toggling the header shows or hides the content and turns the arrow.
    header->setChecked(true);
    header->setArrowType(Qt::DownArrow);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; color: #1a4a78; border: none; "
                                         "background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #eef3f9, "
                                         "stop:1 #d9e4f1); padding: 4px; text-align: left; }"));
    // The connection's context is content, so it is dropped when the content is destroyed.
    connect(header, &QToolButton::toggled, content, [header, content](bool on) {
        content->setVisible(on);
        header->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    v->addWidget(header);
    // The content is reparented into the frame, whichever parent it had before.
    content->setParent(box);
    v->addWidget(content);
    return box;
}

// The window from top to bottom: the caption, the tool bar, then the side panels beside the grid;
// the floating filter and the grid's menu over them.
void TFBusqueda::buildUi()
{
    setMinimumSize(700, 420);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildTitleBar());
    root->addWidget(buildToolBar());
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    root->addWidget(splitter, 1);
    // The actions must exist before the side panels, which put aNuevo and the other actions on
    // buttons and connect aBuscar and aSiguiente.
    buildActions();
    buildSidePanels(splitter);
    buildGridSide(splitter);
    // Index 1 is the grid side, so it takes the extra width. The side panel stays within its 230
    // to 320 bounds.
    splitter->setStretchFactor(1, 1);
    // Created after the splitter, so the floating frame starts above it in stacking order.
    buildFloatingFilter();
    // PopupGrid was created in buildToolBar, so the menu is filled only now.
    buildGridMenu();
}

// The caption and the close button.
QWidget *TFBusqueda::buildTitleBar()
{
    auto *titulo = new QFrame(this);
    titulo->setObjectName(QStringLiteral("Titulo"));
    titulo->setStyleSheet(QStringLiteral("#Titulo { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3d6fa8, "
                                         "stop:1 #2b5486); } #Titulo QLabel { color: white; font-size: 13pt; "
                                         "font-weight: bold; }"));
    auto *th = new QHBoxLayout(titulo);
    th->setContentsMargins(10, 4, 4, 4);
    m_title = new QLabel(titulo);
    m_title->setObjectName(QStringLiteral("lbTitulo"));
    th->addWidget(m_title, 1);
    auto *btHelp = new QToolButton(titulo);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    // The help button is created but stays hidden.
    btHelp->hide();
    th->addWidget(btHelp);
    auto *btClose = new QToolButton(titulo);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setIcon(themeIcon(QStringLiteral("window-close")));
    btClose->setAutoRaise(true);
    btClose->setToolTip(withShortcut(txt(6), QStringLiteral("Ctrl+W")));
    connect(btClose, &QToolButton::clicked, this, &QWidget::close);
    th->addWidget(btClose);
    return titulo;
}

// The tool bar and its buttons; derived windows add theirs with addToolButton.
QWidget *TFBusqueda::buildToolBar()
{
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("barra"));
    bar->setStyleSheet(QStringLiteral("#barra { background: #f4f6f9; border-bottom: 1px solid #d0d7e0; }"));
    m_toolbar = new QHBoxLayout(bar);
    m_toolbar->setContentsMargins(4, 2, 4, 2);
    m_toolbar->setSpacing(2);
    // The stretch is added first so that addToolButton can insert every button before it.
    m_toolbar->addStretch();

    PopupGrid = new QMenu(this);
    PopupGrid->setObjectName(QStringLiteral("PopupGrid"));
    ToolButton2 = addToolButton(QStringLiteral("ToolButton2"), QStringLiteral("configure"), 136);
    ToolButton2->setMenu(PopupGrid);
    // InstantPopup opens the grid menu on any click instead of requiring the arrow.
    ToolButton2->setPopupMode(QToolButton::InstantPopup);
    btDup = addToolButton(QStringLiteral("btDup"), QStringLiteral("edit-copy"), 540);
    btCheck = addToolButton(QStringLiteral("btCheck"), QStringLiteral("edit-select-all"), 432, true);
    btEmail = addToolButton(QStringLiteral("btEmail"), QStringLiteral("mail-message-new"), 168);
    btEmail->hide();
    btEnvEmail = addToolButton(QStringLiteral("btEnvEmail"), QStringLiteral("mail-send"), 110);
    btSum = addToolButton(QStringLiteral("btSum"), QStringLiteral("accessories-calculator"), 541, true);
    btFicha = addToolButton(QStringLiteral("btFicha"), QStringLiteral("user-identity"), 3522);
    btDocument = addToolButton(QStringLiteral("btDocument"), QStringLiteral("folder-documents"), 544);
    btExcel = addToolButton(QStringLiteral("btExcel"), QStringLiteral("x-office-spreadsheet"), 542);
    btExcel->setToolTip(withShortcut(txt(542), QStringLiteral("Ctrl+E")));
    btToPdf = addToolButton(QStringLiteral("btToPdf"), QStringLiteral("application-pdf"), 360);
    btToPdf->hide();
    btOutLook = addToolButton(QStringLiteral("btOutLook"), QStringLiteral("contact-new"), 587);
    btOutLook->hide();
    // Mail is not part of the program yet: its buttons wait for it.
    for (QToolButton *b : {btEmail, btEnvEmail, btOutLook})
        b->setToolTip(b->text() + QStringLiteral(" — ") + txt(3525));
    connect(btToPdf, &QToolButton::clicked, this, guarded(this, &TFBusqueda::btToPdfClick));
    connect(btFicha, &QToolButton::clicked, this, guarded([this] {
        // btFicha opens the edit window registered as m_partyWindow for the current row's
        // m_partyKey value. It does nothing when the dataset is closed or empty, the field is
        // missing or null, or the window is not registered.
        const Field *key = ZBusca.isActive() && !ZBusca.isEmpty() ? ZBusca.findField(m_partyKey) : nullptr;
        if (key && !key->isNull() && isEditWindowRegistered(m_partyWindow))
            openEditWindow(m_partyWindow, this, key->value());
    }));
    // The checkable buttons use toggled, so their slots also run when the state is changed by
    // code.
    connect(btCheck, &QToolButton::toggled, this, guarded(this, &TFBusqueda::btCheckClick));
    connect(btSum, &QToolButton::toggled, this, guarded(this, &TFBusqueda::btSumClick));
    connect(btExcel, &QToolButton::clicked, this, guarded(this, &TFBusqueda::btExcelClick));
    connect(btDup, &QToolButton::clicked, this, guarded([this] {
        if (Confirm(txt(549)))
            duplicar();
    }));
    return bar;
}

// The list's actions and their keys.
void TFBusqueda::buildActions()
{
    auto makeAction = [this](const QString &name, const QString &icon, int textId, const QKeySequence &key) {
        auto *a = new QAction(themeIcon(icon), txt(textId), this);
        a->setObjectName(name);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // WidgetWithChildrenShortcut limits each key to this window and its children, so
            // several open lists do not compete for the same key.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        // The key's native text goes into the tooltip. An empty sequence leaves the plain text.
        a->setToolTip(withShortcut(txt(textId), key.toString(QKeySequence::NativeText)));
        // The action is added to the window because a shortcut only works on an action that
        // belongs to a widget.
        addAction(a);
        return a;
    };
    aNuevo = makeAction(QStringLiteral("aNuevo"), QStringLiteral("document-new"), 10, QKeySequence(Qt::Key_Insert));
    aModificar = makeAction(QStringLiteral("aModificar"), QStringLiteral("document-edit"), 11, QKeySequence());
    // aModificar has no key sequence, so its tooltip carries txt(3527) in the brackets instead.
    aModificar->setToolTip(withShortcut(txt(11), txt(3527)));
    aBorrar = makeAction(QStringLiteral("aBorrar"), QStringLiteral("edit-delete"), 12, QKeySequence(Qt::Key_Delete));
    aReload = makeAction(QStringLiteral("aReload"), QStringLiteral("view-refresh"), 13, QKeySequence(Qt::Key_F5));
    aBuscar = makeAction(QStringLiteral("aBuscar"), QStringLiteral("edit-find"), 188, QKeySequence::Find);
    aSiguiente = makeAction(QStringLiteral("aSiguiente"), QStringLiteral("go-down-search"), 19,
                            QKeySequence(Qt::Key_F3));
    aExportar = makeAction(QStringLiteral("aExportar"), QStringLiteral("x-office-spreadsheet"), 542,
                           QKeySequence(Qt::CTRL | Qt::Key_E));
    auto *aCerrar = makeAction(QStringLiteral("aCerrarVentana"), QStringLiteral("window-close"), 6,
                               QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(aCerrar, &QAction::triggered, this, &QWidget::close);
    connect(aNuevo, &QAction::triggered, this, guarded([this] { nuevo(); }));
    connect(aModificar, &QAction::triggered, this, guarded([this] { modificar(); }));
    connect(aBorrar, &QAction::triggered, this, guarded([this] { borrar(); }));
    connect(aReload, &QAction::triggered, this, guarded(this, &TFBusqueda::aReloadExecute));
    // Ctrl+E and btExcel run the same export.
    connect(aExportar, &QAction::triggered, this, guarded(this, &TFBusqueda::btExcelClick));
}

// Left of the grid: actions, search, filter lines, reports.
void TFBusqueda::buildSidePanels(QSplitter *splitter)
{
    auto *side = new QScrollArea(splitter);
    side->setObjectName(QStringLiteral("panelIzquierdo"));
    side->setWidgetResizable(true);
    side->setFrameShape(QFrame::NoFrame);
    auto *sideWidget = new QWidget(side);
    auto *sv = new QVBoxLayout(sideWidget);
    sv->setContentsMargins(4, 4, 4, 4);
    sv->setSpacing(6);
    side->setWidget(sideWidget);
    side->setMinimumWidth(230);
    side->setMaximumWidth(320);
    sv->addWidget(buildActionsPanel());
    sv->addWidget(buildSearchPanel());
    sv->addWidget(buildFilterLinesPanel());
    // The reports panel gets stretch 1, so it takes the height the other panels leave.
    sv->addWidget(buildReportsPanel(), 1);
}

QWidget *TFBusqueda::buildActionsPanel()
{
    auto *acciones = new QWidget;
    m_actionsLayout = new QVBoxLayout(acciones);
    m_actionsLayout->setContentsMargins(4, 0, 4, 0);
    m_actionsLayout->setSpacing(1);
    for (QAction *a : {aNuevo, aModificar, aBorrar, aReload}) {
        auto *b = new QToolButton(acciones);
        // The button's name is "bt" plus the action name without its first letter, so aNuevo
        // becomes btNuevo.
        b->setObjectName(QStringLiteral("bt") + a->objectName().mid(1));
        // As the default action, it sets the button's text and icon and keeps its enabled state in
        // step with the action.
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setIconSize(QSize(20, 20));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_actionsLayout->addWidget(b);
    }
    panelAcciones = panel(QStringLiteral("panelAcciones"), 15, acciones);
    return panelAcciones;
}

// Find in the loaded rows, and the active-state choice.
QWidget *TFBusqueda::buildSearchPanel()
{
    auto *busca = new QWidget;
    auto *bv = new QVBoxLayout(busca);
    m_searchLayout = bv;
    bv->setContentsMargins(6, 0, 6, 0);
    Search = new QLineEdit(busca);
    Search->setObjectName(QStringLiteral("Search"));
    Search->setClearButtonEnabled(true);
    Search->setPlaceholderText(withShortcut(txt(188), QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText)));
    QAction *go = Search->addAction(themeIcon(QStringLiteral("edit-find")), QLineEdit::TrailingPosition);
    go->setToolTip(txt(188));
    connect(go, &QAction::triggered, this, guarded([this] { buscar(cbInicio->isChecked()); }));
    // The search icon and Return search with the state of cbInicio. Siguiente and F3 always pass
    // false.
    connect(Search, &QLineEdit::returnPressed, this, guarded([this] { buscar(cbInicio->isChecked()); }));
    // Any edit of the search text hides the Siguiente button.
    connect(Search, &QLineEdit::textChanged, this, guarded([this] { Siguiente->hide(); }));
    bv->addWidget(Search);
    Siguiente = new QPushButton(withShortcut(txt(19), QStringLiteral("F3")), busca);
    Siguiente->setObjectName(QStringLiteral("Siguiente"));
    Siguiente->setFlat(true);
    Siguiente->setStyleSheet(QStringLiteral("color: #1a4a78; text-decoration: underline; text-align: left;"));
    Siguiente->hide();
    connect(Siguiente, &QPushButton::clicked, this, guarded([this] { buscar(false); }));
    connect(aSiguiente, &QAction::triggered, this, guarded([this] { buscar(false); }));
    connect(aBuscar, &QAction::triggered, this, guarded([this] {
        // The search panel starts hidden. Ctrl+F shows it and selects the text for replacing.
        JvPanel3->show();
        Search->setFocus();
        Search->selectAll();
    }));
    bv->addWidget(Siguiente);
    cbInicio = new QCheckBox(txt(18), busca);
    cbInicio->setObjectName(QStringLiteral("cbInicio"));
    cbInicio->setChecked(true);
    bv->addWidget(cbInicio);
    cbMode = new QComboBox(busca);
    cbMode->setObjectName(QStringLiteral("cbMode"));
    cbMode->addItems({txt(20), txt(21), txt(22)});
    bv->addWidget(cbMode);
    lbActivos = new QLabel(txt(102), busca);
    lbActivos->setObjectName(QStringLiteral("lbActivos"));
    bv->addWidget(lbActivos);
    cbActivos = new QComboBox(busca);
    cbActivos->setObjectName(QStringLiteral("cbActivos"));
    cbActivos->addItems({txt(25), txt(26), txt(27)});
    // activated fires only on the user's choice, not when the index is set by code.
    connect(cbActivos, &QComboBox::activated, this, guarded([this] { activosCambiado(); }));
    bv->addWidget(cbActivos);
    JvPanel3 = panel(QStringLiteral("JvPanel3"), 16, busca);
    JvPanel3->hide();
    return JvPanel3;
}

// The dynamic filter's lines, with their buttons.
QWidget *TFBusqueda::buildFilterLinesPanel()
{
    auto *filtro = new QWidget;
    auto *fv = new QVBoxLayout(filtro);
    fv->setContentsMargins(6, 0, 6, 0);
    cblFiltro = new QListWidget(filtro);
    cblFiltro->setObjectName(QStringLiteral("cblFiltro"));
    cblFiltro->setMinimumHeight(70);
    cblFiltro->setMaximumHeight(130);
    connect(cblFiltro, &QListWidget::itemChanged, this, guarded([this] {
        // Changes made while m_busy is set come from the filter's own rebuild and are ignored.
        if (!m_busy)
            marcaLineas();
    }));
    fv->addWidget(cblFiltro);
    Memo1 = new QPlainTextEdit(filtro);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(60);
    Memo1->setStyleSheet(QStringLiteral("color: #555; font-size: 8pt;"));
    fv->addWidget(Memo1);
    auto *fb = new QHBoxLayout;
    // The lambda captures fb by reference and is used only inside this method while fb exists.
    auto filterButton = [&](const QString &name, const QString &icon, int textId) {
        auto *b = new QToolButton(filtro);
        b->setObjectName(name);
        b->setIcon(themeIcon(icon));
        b->setToolTip(txt(textId));
        b->setAutoRaise(true);
        fb->addWidget(b);
        return b;
    };
    QToolButton *btFilter = filterButton(QStringLiteral("btFilter"), QStringLiteral("view-filter"), 17);
    btFilter->setText(txt(17));
    btFilter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QToolButton *btDelLine = filterButton(QStringLiteral("btDelLine"), QStringLiteral("list-remove"), 530);
    QToolButton *btClearAll = filterButton(QStringLiteral("btClearAll"), QStringLiteral("edit-clear-all"), 3523);
    QToolButton *btSave = filterButton(QStringLiteral("ToolButton10"), QStringLiteral("document-save"), 426);
    fb->addStretch();
    fv->addLayout(fb);
    connect(btFilter, &QToolButton::clicked, this, guarded([this] { muestraFiltro(true); }));
    connect(btDelLine, &QToolButton::clicked, this, guarded(this, &TFBusqueda::borraLinea));
    connect(btClearAll, &QToolButton::clicked, this, guarded(this, &TFBusqueda::limpiaFiltro));
    connect(btSave, &QToolButton::clicked, this, guarded([this] {
        // Saving asks for confirmation first.
        if (Confirm(txt(543)))
            guardaFiltro();
    }));
    JvPanel4 = panel(QStringLiteral("JvPanel4"), 17, filtro);
    // The panel starts hidden.
    JvPanel4->hide();
    return JvPanel4;
}

// The report tree with preview and design.
QWidget *TFBusqueda::buildReportsPanel()
{
    Pages = new QTabWidget;
    Pages->setObjectName(QStringLiteral("Pages"));
    auto *pgInf = new QWidget;
    pgInf->setObjectName(QStringLiteral("pgInf"));
    auto *iv = new QVBoxLayout(pgInf);
    iv->setContentsMargins(2, 2, 2, 2);
    ArbolInf = new QTreeWidget(pgInf);
    ArbolInf->setObjectName(QStringLiteral("ArbolInf"));
    ArbolInf->setHeaderHidden(true);
    // Items cannot be expanded by the user, so cargaInformes expands the whole tree itself.
    ArbolInf->setItemsExpandable(false);
    ArbolInf->setRootIsDecorated(false);
    iv->addWidget(ArbolInf);
    auto *ib = new QHBoxLayout;
    for (const auto &[name, icon, textId] : {std::tuple{"btPreview", "document-print-preview", 109},
                                             std::tuple{"btDesign", "document-edit", 3524}}) {
        auto *b = new QToolButton(pgInf);
        b->setObjectName(QLatin1String(name));
        b->setIcon(themeIcon(QLatin1String(icon)));
        b->setText(txt(textId));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setEnabled(false); // until a report is chosen
        ib->addWidget(b);
        (textId == 109 ? m_btPreview : m_btDesign) = b;
    }
    connect(m_btPreview, &QToolButton::clicked, this, guarded(this, &TFBusqueda::btPreviewClick));
    connect(m_btDesign, &QToolButton::clicked, this, guarded(this, &TFBusqueda::btDesignClick));
    connect(ArbolInf, &QTreeWidget::currentItemChanged, this, guarded([this] { informeElegido(); }));
    // Activating an item, by double-click or Enter, previews only when the preview button is
    // enabled.
    connect(ArbolInf, &QTreeWidget::itemActivated, this, guarded([this] {
        if (m_btPreview->isEnabled())
            btPreviewClick();
    }));
    ib->addStretch();
    iv->addLayout(ib);
    Pages->addTab(pgInf, themeIcon(QStringLiteral("document-print")), txt(23));
    return Pages;
}

// The grid with its navigator below.
void TFBusqueda::buildGridSide(QSplitter *splitter)
{
    auto *right = new QWidget(splitter);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(0);
    m_grid = new DBGrid(right);
    m_grid->setDataset(&ZBusca);
    // Focus given to the window goes on to the grid.
    setFocusProxy(m_grid); // the list given the keyboard gives it to its rows
    m_grid->setFilterBarVisible(true);
    // The filter bar narrows the list only while the user works in it.
    whenFocusLeaves(this, [this] { m_grid->quitaFiltro(); });
    rv->addWidget(m_grid, 1);
    auto *nav = new QFrame(right);
    nav->setObjectName(QStringLiteral("navegador"));
    nav->setStyleSheet(QStringLiteral("#navegador { background: #f4f6f9; border-top: 1px solid #d0d7e0; }"));
    auto *nh = new QHBoxLayout(nav);
    nh->setContentsMargins(4, 1, 4, 1);
    auto navButton = [&](const QString &icon, int textId, std::function<void()> f) {
        auto *b = new QToolButton(nav);
        b->setIcon(themeIcon(icon));
        b->setAutoRaise(true);
        b->setToolTip(txt(textId));
        // Navigation buttons do nothing while the dataset is closed.
        connect(b, &QToolButton::clicked, this, guarded([this, f] {
            if (ZBusca.isActive())
                f();
        }));
        nh->addWidget(b);
    };
    navButton(QStringLiteral("go-first"), 3528, [this] { ZBusca.first(); });
    navButton(QStringLiteral("go-previous"), 3529, [this] { ZBusca.prior(); });
    m_navLabel = new QLabel(nav);
    m_navLabel->setObjectName(QStringLiteral("lbRegistro"));
    m_navLabel->setMinimumWidth(140);
    m_navLabel->setAlignment(Qt::AlignCenter);
    nh->addWidget(m_navLabel);
    navButton(QStringLiteral("go-next"), 3530, [this] { ZBusca.next(); });
    navButton(QStringLiteral("go-last"), 3531, [this] { ZBusca.last(); });
    nh->addStretch();
    m_status = new QLabel(nav);
    m_status->setObjectName(QStringLiteral("lbEstado"));
    nh->addWidget(m_status);
    rv->addWidget(nav);

    connect(m_grid, &DBGrid::rowActivated, this, guarded([this] {
        // Activating a row edits it only when the edit action is enabled.
        if (aModificar->isEnabled())
            modificar();
    }));
    connect(m_grid, &DBGrid::rowSelectionChanged, this, guarded([this] {
        actualizaPie();
        actualizaNavegador();
    }));
    // A change in the filter bar also updates the actions, unlike a change of selection.
    connect(m_grid, &DBGrid::filterBarChanged, this, guarded([this] {
        actualizaPie();
        actualizaNavegador();
        actualizaAcciones();
    }));
    connect(m_grid, &DBGrid::contextMenuOnColumn, this, guarded(this, &TFBusqueda::gridMenu));
}

// The floating filter: the fields of the dynamic filter, applied or closed (Esc).
void TFBusqueda::buildFloatingFilter()
{
    // The frame is a child of the window but belongs to no layout, so it floats at its own
    // geometry over the other widgets.
    jvFiltro = new QFrame(this);
    jvFiltro->setObjectName(QStringLiteral("jvFiltro"));
    jvFiltro->setFrameShape(QFrame::StyledPanel);
    jvFiltro->setAutoFillBackground(true);
    jvFiltro->setStyleSheet(QStringLiteral("#jvFiltro { border: 1px solid #7a99c0; background: #fbfcfe; }"));
    auto *jv = new QVBoxLayout(jvFiltro);
    jv->setContentsMargins(0, 0, 0, 6);
    auto *cap = new QFrame(jvFiltro);
    cap->setStyleSheet(QStringLiteral("background: #2b5486; color: white; font-weight: bold;"));
    auto *ch = new QHBoxLayout(cap);
    ch->setContentsMargins(8, 3, 3, 3);
    auto *capLabel = new QLabel(txt(188), cap);
    ch->addWidget(capLabel, 1);
    auto *capClose = new QToolButton(cap);
    capClose->setIcon(themeIcon(QStringLiteral("window-close")));
    capClose->setAutoRaise(true);
    capClose->setToolTip(withShortcut(txt(6), QStringLiteral("Esc")));
    connect(capClose, &QToolButton::clicked, this, guarded([this] { muestraFiltro(false); }));
    ch->addWidget(capClose);
    jv->addWidget(cap);
    auto *scroll = new QScrollArea(jvFiltro);
    scroll->setObjectName(QStringLiteral("scrlCamposArea"));
    scroll->setWidgetResizable(true);
    scrlCampos = new QWidget;
    scrlCampos->setObjectName(QStringLiteral("scrlCampos"));
    scroll->setWidget(scrlCampos);
    jv->addWidget(scroll, 1);
    auto *jb = new QHBoxLayout;
    jb->setContentsMargins(6, 0, 6, 0);
    auto *apply = new QPushButton(themeIcon(QStringLiteral("dialog-ok-apply")), txt(494), jvFiltro);
    apply->setObjectName(QStringLiteral("ToolButton3"));
    // The default button takes Enter inside the frame.
    apply->setDefault(true);
    auto *closeB = new QPushButton(themeIcon(QStringLiteral("dialog-cancel")), txt(363), jvFiltro);
    closeB->setObjectName(QStringLiteral("ToolButton4"));
    closeB->setToolTip(withShortcut(txt(363), QStringLiteral("Esc")));
    auto *btClear = new QPushButton(themeIcon(QStringLiteral("transform-move")), txt(495), jvFiltro);
    btClear->setObjectName(QStringLiteral("btClear"));
    jb->addWidget(btClear);
    jb->addStretch();
    jb->addWidget(apply);
    jb->addWidget(closeB);
    jv->addLayout(jb);
    connect(apply, &QPushButton::clicked, this, guarded(this, &TFBusqueda::aplicaFiltro));
    connect(closeB, &QPushButton::clicked, this, guarded([this] { muestraFiltro(false); }));
    // btClear sets the geometry to (5, 5, 555, 425), which is narrower than the initial width set
    // below.
    connect(btClear, &QPushButton::clicked, this, guarded([this] { jvFiltro->setGeometry(5, 5, 555, 425); }));
    // The initial geometry. restaurarPanelFiltro can later change its top and width.
    jvFiltro->setGeometry(5, 5, 580, 425);
    jvFiltro->hide();
    // The window's eventFilter handles Esc and Enter pressed on the frame.
    jvFiltro->installEventFilter(this);
    m_cerrarFiltro = new QAction(this);
    m_cerrarFiltro->setObjectName(QStringLiteral("aCerrarFiltro"));
    m_cerrarFiltro->setShortcut(QKeySequence(Qt::Key_Escape));
    m_cerrarFiltro->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // This stays disabled until muestraFiltro(true) enables it.
    m_cerrarFiltro->setEnabled(false);
    connect(m_cerrarFiltro, &QAction::triggered, this, guarded([this] {
        muestraFiltro(false);
        m_grid->setFocus();
    }));
    addAction(m_cerrarFiltro);
}

// The grid's menu: columns, the column set, footer operations, extended searches, CSV.
void TFBusqueda::buildGridMenu()
{
    QAction *sel = PopupGrid->addAction(themeIcon(QStringLiteral("view-choose")), txt(3532));
    sel->setObjectName(QStringLiteral("SeleccionarCampos1"));
    connect(sel, &QAction::triggered, this, guarded(this, &TFBusqueda::seleccionarCampos));
    PopupGrid->addSeparator();
    QAction *save = PopupGrid->addAction(themeIcon(QStringLiteral("document-save")), txt(169));
    save->setObjectName(QStringLiteral("GuardarConfiguracin1"));
    connect(save, &QAction::triggered, this, guarded(this, &TFBusqueda::guardarConfiguracion));
    QMenu *ops = PopupGrid->addMenu(themeIcon(QStringLiteral("accessories-calculator")), txt(3533));
    ops->setObjectName(QStringLiteral("Operaciones"));
    // Count comes first and is followed by a separator. The remaining operations need a decimal
    // column.
    const std::pair<FooterKind, int> opItems[] = {{FooterKind::Count, 159}, {FooterKind::Sum, 158},
                                                  {FooterKind::Average, 160}, {FooterKind::Max, 161},
                                                  {FooterKind::Min, 162}};
    for (const auto &[kind, textId] : opItems) {
        QAction *a = ops->addAction(txt(textId));
        a->setObjectName(QStringLiteral("op%1").arg(textId));
        a->setCheckable(true);
        a->setData(int(kind));
        // Each action captures its own kind and acts on the column saved in FColumnaMenu.
        connect(a, &QAction::triggered, this, guarded([this, kind] { operacion(FColumnaMenu, kind); }));
        if (kind == FooterKind::Count)
            ops->addSeparator();
    }
    // The menu acts on the current column: the one right-clicked, or where the cursor stands when
    // the menu opens from the tool bar.
    connect(PopupGrid, &QMenu::aboutToShow, this, guarded([this] { FColumnaMenu = m_grid->currentGridColumn(); }));
    // The operations are rechecked on each opening. Any column with a field allows Count, and only
    // Double fields allow the rest. For example, Sum is disabled on a text column. The column's
    // current footer is checked.
    connect(ops, &QMenu::aboutToShow, this, guarded([this, ops] {
        const Field *f = m_grid->fieldOf(FColumnaMenu);
        const bool decimal = f && f->type() == FieldType::Double;
        // An out-of-range column counts as None, so no operation is checked.
        const FooterKind current = FColumnaMenu >= 0 && FColumnaMenu < m_grid->gridColumnCount()
                                       ? m_grid->gridColumn(FColumnaMenu).footer
                                       : FooterKind::None;
        for (QAction *a : ops->actions()) {
            if (a->isSeparator())
                continue;
            const auto kind = FooterKind(a->data().toInt());
            a->setEnabled(f && (kind == FooterKind::Count || decimal));
            a->setChecked(kind == current);
        }
    }));
    // The extended-search submenu gets no items here.
    menuBusquedas = PopupGrid->addMenu(themeIcon(QStringLiteral("edit-find")), txt(3534));
    menuBusquedas->setObjectName(QStringLiteral("BusquedasAmpliadas"));
    PopupGrid->addSeparator();
    QAction *csv = PopupGrid->addAction(themeIcon(QStringLiteral("text-csv")), txt(3535));
    csv->setObjectName(QStringLiteral("ExportarCSV"));
    connect(csv, &QAction::triggered, this, guarded([this] {
        const QString name = QFileDialog::getSaveFileName(this, txt(3535), QDir::homePath(),
                                                          QStringLiteral("CSV (*.csv)"));
        // A cancelled dialog returns an empty name, and nothing is written. exportar writes CSV
        // only when the name ends in .csv.
        if (!name.isEmpty() && !exportar(name))
            mensaje(txt(3536).arg(name));
    }));
}

} // namespace quorvel

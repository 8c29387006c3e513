#include "TFBusqueda.h"
#include "browse/Attempt.h"

#include "GridExport.h"
#include "RecordGrid.h"
#include "TFFields.h"
#include "TFNewFilter.h"
#include "WindowLayout.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "data/Catalog.h"
#include "data/FormsStore.h"
#include "data/SqlText.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel {

namespace {

constexpr int kFirstRows = 120;   // enough for the first screen
constexpr int kChunkRows = 4000;  // read at a time afterwards
constexpr int kMaxKeys = 1000;

QString translatedTitle(const QString &title)
{
    bool number = false;
    const int id = title.trimmed().toInt(&number);
    return number ? txt(id) : title;
}

QString withShortcut(const QString &text, const QString &keys)
{
    return keys.isEmpty() ? text : text + QStringLiteral(" (") + keys + QLatin1Char(')');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Grid routines over the catalogue

void columnasDesdeCatalogo(DBGrid &grid, int fixed, bool onlyGlobalVisible)
{
    TDatos &d = datos();
    grid.clearColumns();
    for (int i = 0; i < fixed; ++i) {
        GridColumn c;
        c.width = 22;
        grid.addColumn(c);
    }
    const QVariantMap &empresa = d.empresa();
    Dataset &cols = d.ZColGrid;
    for (cols.first(); !cols.eof(); cols.next()) {
        if (onlyGlobalVisible && cols.field(QStringLiteral("VISIBLE_GLOBAL")).asInteger() != 1)
            continue;
        GridColumn c;
        c.field = cols.field(QStringLiteral("CAMPO")).asString();
        c.width = cols.field(QStringLiteral("ANCHO")).asInteger();
        if (c.width <= 0)
            c.width = 100;
        c.visible = cols.field(QStringLiteral("VISIBLE")).asInteger() == 1;
        c.idCampo = cols.field(QStringLiteral("IDCAMPO")).asInteger();
        c.money = cols.field(QStringLiteral("MONEDA")).asInteger() == 1;
        c.tipo = cols.field(QStringLiteral("TIPO")).asInteger();
        c.title = cols.field(QStringLiteral("TITULO")).asString();
        // The VAT columns carry their rate in the title.
        static const QStringList bases{QStringLiteral("BASE1"), QStringLiteral("BASE2"), QStringLiteral("BASE3")};
        static const QStringList cuotas{QStringLiteral("IMPIVA1"), QStringLiteral("IMPIVA2"),
                                        QStringLiteral("IMPIVA3")};
        static const QStringList rates{QStringLiteral("IVA_GENERAL"), QStringLiteral("IVA_REDUCIDO"),
                                       QStringLiteral("IVA_SUPERREDUCIDO")};
        int k = bases.indexOf(c.field);
        const int textId = k >= 0 ? 420 : 421;
        if (k < 0)
            k = cuotas.indexOf(c.field);
        if (k >= 0) {
            const QString rate = QLocale().toString(empresa.value(rates[k]).toDouble(), 'g', 4);
            c.title = QString(txt(textId)).replace(QStringLiteral("%s"), rate);
        }
        if (!c.lista.isEmpty() || c.idCampo > 0) {
            try {
                c.lista = buscaColumnLista(d, c.idCampo);
            } catch (const std::exception &) {
                c.lista.clear();
            }
        }
        grid.addColumn(c);
    }
}

void grabaGrid(DBGrid &grid)
{
    QList<SavedGridColumn> columns;
    for (int c : grid.columnsInViewOrder())
        columns.append({grid.gridColumn(c).idCampo, grid.gridColumnVisible(c), grid.gridColumnWidth(c)});
    grabaColumnas(columns);
}

int primeraColumnaVisible(const DBGrid &grid)
{
    for (int c : grid.columnsInViewOrder())
        if (grid.gridColumnVisible(c) && !grid.gridColumn(c).field.isEmpty())
            return c;
    return -1;
}

// ---------------------------------------------------------------------------------------------

TFBusqueda::TFBusqueda(QWidget *parent)
    : QWidget(parent), ZBusca(TDatos::instance() ? &TDatos::instance()->db() : nullptr, Dataset::Kind::ReadOnlyQuery,
                              QStringLiteral("ZBusca"))
{
    FFiltro = new TFiltroDinamico(this);
    ZBusca.afterOpen = [](Dataset &ds) {
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (ds.field(i).type() == FieldType::String && ds.field(i).size() == 1)
                ds.field(i).setAlignment(Qt::AlignHCenter);
        if (TDatos *d = TDatos::instance())
            d->AfterOpen(ds);
    };
    buildUi();
    m_signals = std::make_unique<DatasetModel>(&ZBusca);
    connect(m_signals.get(), &DatasetModel::currentRowChanged, this, guarded([this] { actualizaNavegador(); }));
    connect(m_signals.get(), &DatasetModel::rowsReset, this, guarded([this] {
        actualizaNavegador();
        actualizaAcciones();
    }));
    connect(m_signals.get(), &DatasetModel::rowsAppended, this, guarded([this] { actualizaNavegador(); }));
    m_fetchTimer.setInterval(0);
    m_fetchTimer.setSingleShot(true);
    connect(&m_fetchTimer, &QTimer::timeout, this, guarded(this, &TFBusqueda::fetchChunk));
    actualizaAcciones();
}

TFBusqueda::~TFBusqueda()
{
    m_fetchTimer.stop();
    m_grid->setDataset(nullptr);
}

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
    header->setChecked(true);
    header->setArrowType(Qt::DownArrow);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; color: #1a4a78; border: none; "
                                         "background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #eef3f9, "
                                         "stop:1 #d9e4f1); padding: 4px; text-align: left; }"));
    connect(header, &QToolButton::toggled, content, [header, content](bool on) {
        content->setVisible(on);
        header->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    v->addWidget(header);
    content->setParent(box);
    v->addWidget(content);
    return box;
}

void TFBusqueda::buildUi()
{
    setMinimumSize(700, 420);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header with the caption and the close button.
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
    btHelp->hide();
    th->addWidget(btHelp);
    auto *btClose = new QToolButton(titulo);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setIcon(themeIcon(QStringLiteral("window-close")));
    btClose->setAutoRaise(true);
    btClose->setToolTip(withShortcut(txt(6), QStringLiteral("Ctrl+W")));
    connect(btClose, &QToolButton::clicked, this, &QWidget::close);
    th->addWidget(btClose);
    root->addWidget(titulo);

    // Tool bar.
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("barra"));
    bar->setStyleSheet(QStringLiteral("#barra { background: #f4f6f9; border-bottom: 1px solid #d0d7e0; }"));
    m_toolbar = new QHBoxLayout(bar);
    m_toolbar->setContentsMargins(4, 2, 4, 2);
    m_toolbar->setSpacing(2);
    m_toolbar->addStretch();
    root->addWidget(bar);

    PopupGrid = new QMenu(this);
    PopupGrid->setObjectName(QStringLiteral("PopupGrid"));
    ToolButton2 = addToolButton(QStringLiteral("ToolButton2"), QStringLiteral("configure"), 136);
    ToolButton2->setMenu(PopupGrid);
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
        const Field *key = ZBusca.isActive() && !ZBusca.isEmpty() ? ZBusca.findField(m_partyKey) : nullptr;
        if (key && !key->isNull() && isEditWindowRegistered(m_partyWindow))
            openEditWindow(m_partyWindow, this, key->value());
    }));
    connect(btCheck, &QToolButton::toggled, this, guarded(this, &TFBusqueda::btCheckClick));
    connect(btSum, &QToolButton::toggled, this, guarded(this, &TFBusqueda::btSumClick));
    connect(btExcel, &QToolButton::clicked, this, guarded(this, &TFBusqueda::btExcelClick));
    connect(btDup, &QToolButton::clicked, this, guarded([this] {
        if (Confirm(txt(549)))
            duplicar();
    }));

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    root->addWidget(splitter, 1);

    // Left side: actions, search, filter lines, reports.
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

    auto makeAction = [this](const QString &name, const QString &icon, int textId, const QKeySequence &key) {
        auto *a = new QAction(themeIcon(icon), txt(textId), this);
        a->setObjectName(name);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        a->setToolTip(withShortcut(txt(textId), key.toString(QKeySequence::NativeText)));
        addAction(a);
        return a;
    };
    aNuevo = makeAction(QStringLiteral("aNuevo"), QStringLiteral("document-new"), 10, QKeySequence(Qt::Key_Insert));
    aModificar = makeAction(QStringLiteral("aModificar"), QStringLiteral("document-edit"), 11, QKeySequence());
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
    connect(aExportar, &QAction::triggered, this, guarded(this, &TFBusqueda::btExcelClick));

    auto *acciones = new QWidget;
    m_actionsLayout = new QVBoxLayout(acciones);
    m_actionsLayout->setContentsMargins(4, 0, 4, 0);
    m_actionsLayout->setSpacing(1);
    for (QAction *a : {aNuevo, aModificar, aBorrar, aReload}) {
        auto *b = new QToolButton(acciones);
        b->setObjectName(QStringLiteral("bt") + a->objectName().mid(1));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setIconSize(QSize(20, 20));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_actionsLayout->addWidget(b);
    }
    panelAcciones = panel(QStringLiteral("panelAcciones"), 15, acciones);
    sv->addWidget(panelAcciones);

    // Search panel.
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
    connect(Search, &QLineEdit::returnPressed, this, guarded([this] { buscar(cbInicio->isChecked()); }));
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
    connect(cbActivos, &QComboBox::activated, this, guarded([this] { activosCambiado(); }));
    bv->addWidget(cbActivos);
    JvPanel3 = panel(QStringLiteral("JvPanel3"), 16, busca);
    JvPanel3->hide();
    sv->addWidget(JvPanel3);

    // Filter lines.
    auto *filtro = new QWidget;
    auto *fv = new QVBoxLayout(filtro);
    fv->setContentsMargins(6, 0, 6, 0);
    cblFiltro = new QListWidget(filtro);
    cblFiltro->setObjectName(QStringLiteral("cblFiltro"));
    cblFiltro->setMinimumHeight(70);
    cblFiltro->setMaximumHeight(130);
    connect(cblFiltro, &QListWidget::itemChanged, this, guarded([this] {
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
        if (Confirm(txt(543)))
            guardaFiltro();
    }));
    JvPanel4 = panel(QStringLiteral("JvPanel4"), 17, filtro);
    JvPanel4->hide();
    sv->addWidget(JvPanel4);

    // Reports.
    Pages = new QTabWidget(sideWidget);
    Pages->setObjectName(QStringLiteral("Pages"));
    auto *pgInf = new QWidget;
    pgInf->setObjectName(QStringLiteral("pgInf"));
    auto *iv = new QVBoxLayout(pgInf);
    iv->setContentsMargins(2, 2, 2, 2);
    ArbolInf = new QTreeWidget(pgInf);
    ArbolInf->setObjectName(QStringLiteral("ArbolInf"));
    ArbolInf->setHeaderHidden(true);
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
    connect(ArbolInf, &QTreeWidget::itemActivated, this, guarded([this] {
        if (m_btPreview->isEnabled())
            btPreviewClick();
    }));
    ib->addStretch();
    iv->addLayout(ib);
    Pages->addTab(pgInf, themeIcon(QStringLiteral("document-print")), txt(23));
    sv->addWidget(Pages, 1);

    // Right side: the grid and the navigator.
    auto *right = new QWidget(splitter);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(0);
    m_grid = new DBGrid(right);
    m_grid->setDataset(&ZBusca);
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
    splitter->setStretchFactor(1, 1);

    connect(m_grid, &DBGrid::rowActivated, this, guarded([this] {
        if (aModificar->isEnabled())
            modificar();
    }));
    connect(m_grid, &DBGrid::rowSelectionChanged, this, guarded([this] {
        actualizaPie();
        actualizaNavegador();
    }));
    connect(m_grid, &DBGrid::filterBarChanged, this, guarded([this] {
        actualizaPie();
        actualizaNavegador();
        actualizaAcciones();
    }));
    connect(m_grid, &DBGrid::contextMenuOnColumn, this, guarded(this, &TFBusqueda::gridMenu));

    // The floating filter.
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
    connect(btClear, &QPushButton::clicked, this, guarded([this] { jvFiltro->setGeometry(5, 5, 555, 425); }));
    jvFiltro->setGeometry(5, 5, 580, 425);
    jvFiltro->hide();
    jvFiltro->installEventFilter(this);
    m_cerrarFiltro = new QAction(this);
    m_cerrarFiltro->setObjectName(QStringLiteral("aCerrarFiltro"));
    m_cerrarFiltro->setShortcut(QKeySequence(Qt::Key_Escape));
    m_cerrarFiltro->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_cerrarFiltro->setEnabled(false);
    connect(m_cerrarFiltro, &QAction::triggered, this, guarded([this] {
        muestraFiltro(false);
        m_grid->setFocus();
    }));
    addAction(m_cerrarFiltro);

    // The grid's menu.
    QAction *sel = PopupGrid->addAction(themeIcon(QStringLiteral("view-choose")), txt(3532));
    sel->setObjectName(QStringLiteral("SeleccionarCampos1"));
    connect(sel, &QAction::triggered, this, guarded(this, &TFBusqueda::seleccionarCampos));
    PopupGrid->addSeparator();
    QAction *save = PopupGrid->addAction(themeIcon(QStringLiteral("document-save")), txt(169));
    save->setObjectName(QStringLiteral("GuardarConfiguracin1"));
    connect(save, &QAction::triggered, this, guarded(this, &TFBusqueda::guardarConfiguracion));
    QMenu *ops = PopupGrid->addMenu(themeIcon(QStringLiteral("accessories-calculator")), txt(3533));
    ops->setObjectName(QStringLiteral("Operaciones"));
    const std::pair<FooterKind, int> opItems[] = {{FooterKind::Count, 159}, {FooterKind::Sum, 158},
                                                  {FooterKind::Average, 160}, {FooterKind::Max, 161},
                                                  {FooterKind::Min, 162}};
    for (const auto &[kind, textId] : opItems) {
        QAction *a = ops->addAction(txt(textId));
        a->setObjectName(QStringLiteral("op%1").arg(textId));
        a->setCheckable(true);
        a->setData(int(kind));
        connect(a, &QAction::triggered, this, guarded([this, kind] { operacion(FColumnaMenu, kind); }));
        if (kind == FooterKind::Count)
            ops->addSeparator();
    }
    // The menu acts on the current column: the one right-clicked, or where the cursor stands when
    // the menu opens from the tool bar.
    connect(PopupGrid, &QMenu::aboutToShow, this, guarded([this] { FColumnaMenu = m_grid->currentGridColumn(); }));
    connect(ops, &QMenu::aboutToShow, this, guarded([this, ops] {
        const Field *f = m_grid->fieldOf(FColumnaMenu);
        const bool decimal = f && f->type() == FieldType::Double;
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
    menuBusquedas = PopupGrid->addMenu(themeIcon(QStringLiteral("edit-find")), txt(3534));
    menuBusquedas->setObjectName(QStringLiteral("BusquedasAmpliadas"));
    PopupGrid->addSeparator();
    QAction *csv = PopupGrid->addAction(themeIcon(QStringLiteral("text-csv")), txt(3535));
    csv->setObjectName(QStringLiteral("ExportarCSV"));
    connect(csv, &QAction::triggered, this, guarded([this] {
        const QString name = QFileDialog::getSaveFileName(this, txt(3535), QDir::homePath(),
                                                          QStringLiteral("CSV (*.csv)"));
        if (!name.isEmpty() && !exportar(name))
            mensaje(txt(3536).arg(name));
    }));
}

// ---------------------------------------------------------------------------------------------
// Showing

void TFBusqueda::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFBusqueda::FormShow()
{
    FTipoDoc.clear();
    TDatos *d = TDatos::instance();
    bool found = false;
    if (d && d->isConnected()) {
        try {
            found = buscaGrid(*d, objectName(), gridName());
        } catch (const std::exception &e) {
            mensaje(QString::fromUtf8(e.what()));
        }
    }
    if (found) {
        Dataset &g = d->ZGrid;
        setWindowTitle(translatedTitle(g.field(QStringLiteral("TITULO")).asString()));
        FVista = g.field(QStringLiteral("VISTA")).asString().trimmed();
        FGrupoInformes = g.field(QStringLiteral("GRUPO_INFORMES")).asInteger();
        FTipoClave = g.field(QStringLiteral("TIPO_CLAVE")).asString().trimmed();
        FGridId = g.field(QStringLiteral("ID")).asInteger();
        const int fixed = g.field(QStringLiteral("CPLUS")).asInteger();
        ZBusca.setCatalogKey(FVista);

        menuBusquedas->clear();
        FFiltro->CamposFiltro.clear();
        columnasDesdeCatalogo(*m_grid, fixed, true);
        Dataset &cols = d->ZColGrid;
        for (cols.first(); !cols.eof(); cols.next()) {
            const int id = cols.field(QStringLiteral("IDCAMPO")).asInteger();
            const QString title = cols.field(QStringLiteral("TITULO")).asString();
            if (cols.field(QStringLiteral("VISIBLE_BUSQUEDA")).asInteger() == 1) {
                FilterField f;
                f.idCampo = id;
                f.campo = cols.field(QStringLiteral("CAMPO")).asString();
                f.titulo = title;
                f.lista = cols.field(QStringLiteral("LISTA")).asString().trimmed();
                f.tipo = cols.field(QStringLiteral("TIPO")).asInteger();
                f.pos = cols.field(QStringLiteral("POS")).asInteger();
                FFiltro->CamposFiltro.append(f);
            }
            if (cols.field(QStringLiteral("BUSQUEDA_RAPIDA")).asInteger() == 1) {
                const QString caption = translatedTitle(title);
                QAction *a = menuBusquedas->addAction(caption);
                a->setData(id);
                connect(a, &QAction::triggered, this, guarded([this, id, caption] { busquedaAmpliada(id, caption); }));
            }
        }
        menuBusquedas->menuAction()->setVisible(!menuBusquedas->isEmpty());

        // The saved filter: the user's own, else the grid's shared one, else the shipped file.
        FFiltro->setContenedor(scrlCampos);
        FFiltro->setLineasFiltro(cblFiltro);
        FFiltro->EstadoFiltro.clear();
        Dataset &filtros = d->ZFiltro;
        if (filtros.isActive() && !filtros.isEmpty()) {
            FFiltro->ordenaPorPos();
            filtros.first();
            const Field &tabla = filtros.field(QStringLiteral("TABLA"));
            if (tabla.isNull() || tabla.asString().trimmed().isEmpty()) {
                const QString xml = filtros.field(QStringLiteral("XML")).asString().trimmed();
                QFile file(QStringLiteral("Xml/") + xml);
                if (!xml.isEmpty() && !xml.contains(QLatin1String("..")) && file.open(QIODevice::ReadOnly))
                    FFiltro->EstadoFiltro = parseFilterState(QString::fromUtf8(file.readAll()));
            } else {
                FFiltro->EstadoFiltro = parseFilterState(tabla.asString());
            }
        }
        m_busy = true;
        FFiltro->borraControles();
        FFiltro->creaControles();
        m_condFiltro = FFiltro->generaCondicion();
        m_busy = false;
        Memo1->setPlainText(FCondicion());
        cargaInformes();
    }
    muestraFiltro(false);
    m_title->setText(windowTitle());
    restaurarPanelFiltro();
    actualizaAcciones();
}

void TFBusqueda::cargaInformes()
{
    ArbolInf->clear();
    m_informes.clear();
    TDatos *d = TDatos::instance();
    if (!d || !d->isConnected()) {
        informeElegido();
        return;
    }
    try {
        m_informes = reports::reportCatalogue(d->db(), FGrupoInformes);
    } catch (const fb::DbError &) {
        // No report catalogue: the tree stays empty.
    }
    QHash<int, QTreeWidgetItem *> items;
    for (qsizetype i = 0; i < m_informes.size(); ++i) {
        auto *item = new QTreeWidgetItem(QStringList{m_informes[i].name});
        item->setData(0, Qt::UserRole, int(i));
        items.insert(m_informes[i].id, item);
    }
    for (qsizetype i = 0; i < m_informes.size(); ++i) {
        QTreeWidgetItem *item = items.value(m_informes[i].id);
        const int parent = m_informes[i].parent;
        if (QTreeWidgetItem *p = parent != 0 && parent != m_informes[i].id ? items.value(parent) : nullptr) {
            p->addChild(item);
            item->setIcon(0, themeIcon(QStringLiteral("x-office-document")));
        } else {
            ArbolInf->addTopLevelItem(item);
            item->setIcon(0, themeIcon(QStringLiteral("folder")));
        }
    }
    ArbolInf->expandAll();
    informeElegido();
}

const reports::CatalogueEntry *TFBusqueda::informeActual() const
{
    const QTreeWidgetItem *item = ArbolInf->currentItem();
    if (!item || !item->parent())
        return nullptr; // the root row is no report
    const int i = item->data(0, Qt::UserRole).toInt();
    return i >= 0 && i < m_informes.size() ? &m_informes[i] : nullptr;
}

void TFBusqueda::informeElegido()
{
    const bool report = reports::reportsAvailable() && informeActual() != nullptr;
    m_btPreview->setEnabled(report);
    m_btDesign->setEnabled(report);
    const QString why = reports::reportsAvailable() ? QString() : QStringLiteral(" — ") + txt(3525);
    m_btPreview->setToolTip(txt(109) + why);
    m_btDesign->setToolTip(txt(3524) + why);
}

void TFBusqueda::btPreviewClick()
{
    const reports::CatalogueEntry *entry = informeActual();
    if (!entry || !ZBusca.isActive())
        return;
    esperaCarga();
    const int selected = m_grid->selectedCount();
    if (selected > 0 && selected < ZBusca.recordCount() && selected >= kMaxKeys && !Confirm(txt(302)))
        return;
    claveSeleccion();
    const QString order = !entry->orderBy.isEmpty() ? entry->orderBy : ZBusca.sortField();
    // (no wait cursor: the preview that follows is a window of its own, used at once)
    if (!reports::printReport(*entry, FClaves, FCondicion(), order))
        mensaje(txt(4432).arg(entry->templateName));
}

void TFBusqueda::btDesignClick()
{
    if (const reports::CatalogueEntry *entry = informeActual())
        reports::designReport(*entry);
}

void TFBusqueda::btToPdfClick()
{
    if (!ZBusca.isActive() || FTipoDoc.isEmpty())
        return;
    esperaCarga();
    // The rows to act on: the selected ones, else the current one.
    const QList<QVariant> keys = clavesSeleccionadas();
    const int rows = int(keys.size());
    if (rows == 0) {
        mensaje(txt(545));
        return;
    }
    if (rows >= kMaxKeys) {
        mensaje(txt(302));
        return;
    }
    if (!Confirm(txt(546)))
        return;
    QStringList ids;
    for (const QVariant &k : keys)
        ids << QString::number(k.toLongLong());
    // A count and Cancel while the documents are made; those made are kept when it is cancelled.
    QProgressDialog progress(txt(547), txt(4267), 0, rows, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    const QString failures =
        reports::generatePdfs(ids.join(QLatin1Char(',')), FTipoDoc, [&progress](int done, int total) {
            progress.setMaximum(total);
            progress.setValue(done);
            progress.setLabelText(txt(547) + QStringLiteral("\n") + txt(4268).arg(done + 1).arg(total));
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    progress.reset();
    aReloadExecute();
    if (!failures.isEmpty())
        mensaje(failures);
}

void TFBusqueda::muestraBusqueda(bool activos)
{
    JvPanel3->show();
    JvPanel4->show();
    cbActivos->setVisible(activos);
    lbActivos->setVisible(activos);
}

// ---------------------------------------------------------------------------------------------
// Running the list

QString TFBusqueda::FCondicion() const { return joinConditions({m_condBase, m_condFiltro}); }

void TFBusqueda::setCondicionBase(const QString &condition)
{
    m_condBase = condition;
    Memo1->setPlainText(FCondicion());
}

void TFBusqueda::ejecutaBusqueda()
{
    m_grid->clearRowSelection();
    m_fetchTimer.stop();
    if (FVista.isEmpty() || !ZBusca.connection())
        return;
    // The chosen order is given to the query too, so the first rows come in it; the rows are
    // sorted in memory again once all are in.
    const QString sortField = ZBusca.sortField();
    const Qt::SortOrder sortOrder = ZBusca.sortOrder();
    ZBusca.clearSort();
    m_pendingSort = sortField;
    m_pendingOrder = sortOrder;
    try {
        ZBusca.close();
        QStringList sql{QStringLiteral("SELECT * FROM ") + sql::identifier(FVista)};
        const QString condition = FCondicion();
        if (!condition.isEmpty())
            sql << QStringLiteral("WHERE ") + condition;
        if (!sortField.isEmpty() && isPlainIdentifier(sortField))
            sql << QStringLiteral("ORDER BY ") + sortField + (sortOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString());
        ZBusca.setSql(sql);
        ZBusca.openPartial(kFirstRows);
    } catch (const fb::DbError &e) {
        MostrarError(txt(3526), e.message());
    } catch (const DatasetError &e) {
        MostrarError(txt(3526), e.message());
    }
    listaAbierta();
}

void TFBusqueda::listaAbierta()
{
    actualizaAcciones();
    actualizaNavegador();
    if (ZBusca.isActive() && ZBusca.fetchPending()) {
        m_status->setText(txt(3537));
        m_fetchTimer.start();
        return;
    }
    if (!m_pendingSort.isEmpty() && ZBusca.isActive()) {
        ZBusca.sortBy(m_pendingSort, m_pendingOrder);
        const int c = m_grid->columnOfField(m_pendingSort);
        m_grid->gridHeader()->setSortIndicator(c >= 0 ? c + 1 : -1, m_pendingOrder);
    }
    m_pendingSort.clear();
    m_status->clear();
    if (m_positionKey.isValid() && ZBusca.isActive()) {
        ZBusca.locate(campoClave(), m_positionKey);
        m_positionKey = QVariant();
    }
    actualizaPie();
    actualizaNavegador();
    actualizaAcciones();
    emit listaCargada();
}

void TFBusqueda::fetchChunk()
{
    if (!ZBusca.isActive() || !ZBusca.fetchPending())
        return;
    try {
        // Read for a fifth of a second, then let the window breathe.
        QElapsedTimer slice;
        slice.start();
        while (ZBusca.fetchPending() && slice.elapsed() < 200)
            ZBusca.fetchMore(kChunkRows);
    } catch (const fb::DbError &e) {
        MostrarError(txt(3526), e.message());
    }
    listaAbierta();
}

void TFBusqueda::esperaCarga()
{
    if (!ZBusca.fetchPending())
        return;
    m_fetchTimer.stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ZBusca.fetchAll();
    } catch (const fb::DbError &e) {
        MostrarError(txt(3526), e.message());
    }
    QApplication::restoreOverrideCursor();
    listaAbierta();
}

void TFBusqueda::abreRegistro(const QString &key)
{
    if (key.isEmpty() || key == QLatin1String("new")) {
        if (key == QLatin1String("new") && aNuevo->isEnabled())
            QTimer::singleShot(0, this, [this] { nuevo(); });
        return;
    }
    m_positionKey = key;
    if (ZBusca.isActive() && !ZBusca.fetchPending()) {
        ZBusca.locate(campoClave(), m_positionKey);
        m_positionKey = QVariant();
    }
}

void TFBusqueda::aReloadExecute()
{
    if (ZBusca.isActive() && !ZBusca.isEmpty() && ZBusca.fieldCount() > 0)
        m_positionKey = ZBusca.field(0).value();
    ejecutaBusqueda();
}

void TFBusqueda::recargaFila(const QVariant &key)
{
    if (!key.isValid() || key.isNull() || !ZBusca.isActive()) {
        aReloadExecute();
        return;
    }
    esperaCarga();
    try {
        ZBusca.reloadRow(campoClave(), key);
    } catch (const fb::DbError &e) {
        MostrarError(txt(3526), e.message());
    } catch (const DatasetError &e) {
        MostrarError(txt(3526), e.message());
    }
    m_grid->cargaListas();
    actualizaPie();
    actualizaNavegador();
    actualizaAcciones();
}

QString TFBusqueda::campoClave() const
{
    return ZBusca.fieldCount() > 0 ? ZBusca.field(0).name() : QStringLiteral("ID");
}

void TFBusqueda::activosCambiado()
{
    static const char *const conditions[] = {"ACTIVO = 1", "ACTIVO = 0", ""};
    setCondicionBase(QLatin1String(conditions[qBound(0, cbActivos->currentIndex(), 2)]));
    ejecutaBusqueda();
}

// ---------------------------------------------------------------------------------------------
// Selection, footers and keys

void TFBusqueda::btCheckClick(bool down)
{
    if (down)
        m_grid->selectAllRows();
    else
        m_grid->clearRowSelection();
}

void TFBusqueda::btSumClick(bool down)
{
    esperaCarga();
    for (int c = 0; c < m_grid->gridColumnCount(); ++c) {
        const Field *f = m_grid->fieldOf(c);
        m_grid->setFooterKind(c, down && f && f->type() == FieldType::Double ? FooterKind::Sum : FooterKind::None);
    }
    actualizaPie();
}

void TFBusqueda::operacion(int column, FooterKind kind)
{
    if (column < 0 || column >= m_grid->gridColumnCount() || !m_grid->fieldOf(column))
        return;
    esperaCarga();
    const FooterKind now = m_grid->gridColumn(column).footer;
    m_grid->setFooterKind(column, now == kind ? FooterKind::None : kind);
    actualizaPie();
}

void TFBusqueda::actualizaPie()
{
    bool any = false;
    for (int c = 0; c < m_grid->gridColumnCount(); ++c)
        any = any || m_grid->gridColumn(c).footer != FooterKind::None;
    m_grid->setFooterVisible(any);
    if (any && ZBusca.isActive() && !ZBusca.fetchPending())
        m_grid->recalcFooters();
    else if (!any)
        m_grid->recalcFooters();
}

QString TFBusqueda::claveSeleccion()
{
    FClaves.clear();
    if (!ZBusca.isActive())
        return FClaves;
    esperaCarga();
    const bool selection = m_grid->selectedCount() > 0;
    const bool narrowed = ZBusca.filtered();
    // Nothing narrowed by hand: the report takes every row of the condition.
    if (!narrowed && (!selection || m_grid->selectedCount() >= ZBusca.recordCount()))
        return FClaves;
    const QList<int> rows = m_grid->rowsToProcess();
    const Field &key = ZBusca.field(0);
    QStringList keys;
    for (int v : rows) {
        if (keys.size() >= kMaxKeys)
            break;
        const QVariant value = ZBusca.viewValue(v, key.index());
        if (FTipoClave == QLatin1String("A"))
            keys << sql::literal(value.toString());
        else
            keys << sql::literal(value.toLongLong());
    }
    FClaves = keys.join(QLatin1Char(','));
    return FClaves;
}

QString TFBusqueda::claveSeleccionDoc() const
{
    QStringList keys;
    if (!ZBusca.isActive() || m_grid->selectedCount() == 0)
        return {};
    const Field &key = ZBusca.field(0);
    for (int v : m_grid->rowsToProcess()) {
        if (keys.size() >= kMaxKeys)
            break;
        keys << sql::literal(ZBusca.viewValue(v, key.index()).toLongLong());
    }
    return keys.join(QLatin1Char(','));
}

QList<QVariant> TFBusqueda::clavesSeleccionadas() const
{
    QList<QVariant> keys;
    if (!ZBusca.isActive() || ZBusca.fieldCount() == 0)
        return keys;
    if (m_grid->selectedCount() > 0) {
        for (const Bookmark &b : m_grid->selectedRows()) {
            const int v = ZBusca.viewRowOf(b);
            if (v >= 0)
                keys << ZBusca.viewValue(v, 0);
        }
    } else if (!ZBusca.isEmpty()) {
        keys << ZBusca.field(0).value();
    }
    return keys;
}

namespace {

// While a list deletes rows it has already asked about, the data module's per-row question is
// answered yes; every other message goes where it would have gone.
class AnsweredDeleteQuestion
{
public:
    AnsweredDeleteQuestion()
    {
        m_previous = setMessageHook([this](MessageKind kind, const QString &title, const QString &text) -> int {
            if (kind == MessageKind::Confirm && text == txt(31))
                return QMessageBox::Yes;
            if (m_previous)
                return m_previous(kind, title, text);
            MessageHook mine = setMessageHook(nullptr);
            int r = 0;
            switch (kind) {
            case MessageKind::Mensaje:
                mensaje(text);
                break;
            case MessageKind::Aviso:
                Aviso(text);
                break;
            case MessageKind::Confirm:
                r = Confirm(text) ? QMessageBox::Yes : QMessageBox::No;
                break;
            case MessageKind::Question:
                r = Question(text);
                break;
            case MessageKind::Error:
                MostrarError(title, text);
                break;
            }
            setMessageHook(mine);
            return r;
        });
    }
    ~AnsweredDeleteQuestion() { setMessageHook(m_previous); }

private:
    MessageHook m_previous;
};

} // namespace

void TFBusqueda::borraFilas(int plural, int singular, const std::function<void(const QVariant &)> &deleteOne)
{
    const QList<QVariant> keys = clavesSeleccionadas();
    if (keys.isEmpty() || !confirmaBorrado(plural, singular))
        return;
    {
        AnsweredDeleteQuestion answered;
        for (const QVariant &key : keys) {
            if (!attempt([&] { deleteOne(key); }))
                break;
        }
    }
    m_grid->clearRowSelection();
    if (keys.size() == 1)
        recargaFila(keys.first());
    else
        aReloadExecute();
}

QVariant TFBusqueda::valorFila(const QString &field) const
{
    const Field *f = ZBusca.isActive() && !ZBusca.isEmpty() ? ZBusca.findField(field) : nullptr;
    return f ? f->value() : QVariant();
}

// ---------------------------------------------------------------------------------------------
// Filter

void TFBusqueda::muestraFiltro(bool on)
{
    m_cerrarFiltro->setEnabled(on);
    if (on) {
        jvFiltro->raise();
        jvFiltro->show();
        if (QWidget *first = scrlCampos->findChild<QComboBox *>())
            first->setFocus();
    } else {
        jvFiltro->hide();
    }
}

void TFBusqueda::aplicaFiltro()
{
    m_busy = true;
    m_condFiltro = FFiltro->generaCondicion();
    m_busy = false;
    Memo1->setPlainText(FCondicion());
    muestraFiltro(false);
    ejecutaBusqueda();
}

void TFBusqueda::marcaLineas()
{
    m_condFiltro = FFiltro->condicionMarcada();
    Memo1->setPlainText(FCondicion());
    ejecutaBusqueda();
}

void TFBusqueda::borraLinea()
{
    if (cblFiltro->count() == 0)
        return;
    m_busy = true;
    FFiltro->borraLinea(qMax(0, cblFiltro->currentRow()));
    m_busy = false;
    marcaLineas();
}

void TFBusqueda::limpiaFiltro()
{
    m_busy = true;
    FFiltro->limpiaFiltro();
    m_condFiltro = FFiltro->generaCondicion();
    m_busy = false;
    Memo1->setPlainText(FCondicion());
    ejecutaBusqueda();
}

void TFBusqueda::guardaFiltro()
{
    TDatos *d = TDatos::instance();
    if (!d || FGridId <= 0)
        return;
    const QString state = serializeFilterState(FFiltro->EstadoFiltro);
    try {
        // Each user's filter is a row of their own; the shared row is never overwritten.
        const QVariant own = fb::queryValue(d->db(), QStringLiteral("SELECT FIRST 1 ID FROM FILTRO WHERE GRID = ? AND "
                                                                    "USUARIO = ? ORDER BY POR_DEFECTO DESC, ID"),
                                            {FGridId, d->currentUserId()});
        if (own.isValid() && !own.isNull()) {
            fb::execute(d->db(), QStringLiteral("UPDATE FILTRO SET TABLA = ? WHERE ID = ?"), {state, own});
        } else {
            const int id = d->nuevoID(QStringLiteral("FILTRO"));
            fb::execute(d->db(),
                        QStringLiteral("INSERT INTO FILTRO (ID, GRID, POR_DEFECTO, CONDICION, TABLA, NOMBRE, USUARIO) "
                                       "VALUES (?, ?, 1, '', ?, ?, ?)"),
                        {id, FGridId, state, d->currentUserName().left(100), d->currentUserId()});
        }
        if (d->ZFiltro.isActive())
            d->ZFiltro.refresh();
    } catch (const fb::DbError &e) {
        mensaje(txt(32) + QStringLiteral("\n\n") + e.message());
    }
}

void TFBusqueda::busquedaAmpliada(int idCampo, const QString &caption)
{
    const FilterField *f = FFiltro->campoPorId(idCampo);
    if (!f)
        return;
    ModalDialog<TFNewFilter> dialog(this);
    QStringList lista;
    if (!f->lista.isEmpty()) {
        try {
            lista = buscaColumnLista(idCampo);
        } catch (const std::exception &) {
        }
    }
    dialog->prepara(caption, f->tipo, lista);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_busy = true;
    FFiltro->fijaCondicion(idCampo, dialog->valor1(), dialog->valor2());
    m_busy = false;
    marcaLineas();
}

// ---------------------------------------------------------------------------------------------
// Search

bool TFBusqueda::buscar(bool fromStart)
{
    const QString text = Search->text();
    if (text.isEmpty())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Bookmark here = ZBusca.isActive() ? ZBusca.bookmark() : Bookmark();
    bool found = false;
    try {
        found = m_grid->search(text, cbMode->currentIndex(), fromStart);
    } catch (const std::exception &) {
        found = false;
    }
    if (!found && !here.isNull())
        ZBusca.gotoBookmark(here);
    Siguiente->setVisible(found);
    QApplication::restoreOverrideCursor();
    if (found)
        m_grid->setFocus();
    else
        m_status->setText(txt(3538));
    return found;
}

// ---------------------------------------------------------------------------------------------
// Columns

void TFBusqueda::gridMenu(int column, const QPoint &globalPos)
{
    if (column >= 0)
        m_grid->setCurrentGridColumn(column);
    PopupGrid->popup(globalPos);
}

void TFBusqueda::seleccionarCampos()
{
    ModalDialog<TFFields> dialog(this);
    for (int c = 0; c < m_grid->gridColumnCount(); ++c)
        dialog->addCampo(m_grid->gridColumn(c).field.isEmpty() ? QStringLiteral("·") : m_grid->titleText(c),
                         m_grid->gridColumnVisible(c));
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        for (int c = 0; c < m_grid->gridColumnCount(); ++c)
            m_grid->setGridColumnVisible(c, m_grid->gridColumn(c).field.isEmpty() || dialog->isChecked(c));
    } else if (result == TFFields::Restablecer) {
        for (int c = 0; c < m_grid->gridColumnCount(); ++c) {
            m_grid->setGridColumnVisible(c, true);
            if (!m_grid->gridColumn(c).field.isEmpty())
                m_grid->setGridColumnWidth(c, 100);
        }
    }
}

void TFBusqueda::guardarConfiguracion()
{
    attempt([this] { grabaGrid(*m_grid); });
}

// ---------------------------------------------------------------------------------------------
// Export

bool TFBusqueda::exportar(const QString &fileName)
{
    esperaCarga();
    const ExportTable table = exportTableOf(*m_grid);
    QString error;
    const bool ok = fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? writeCsv(table, fileName, &error)
                                                                                   : writeXlsx(table, fileName, &error);
    return ok;
}

void TFBusqueda::btExcelClick()
{
    if (!ZBusca.isActive() || ZBusca.isEmpty() || !Confirm(txt(550)))
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    const QString base = QString(windowTitle()).replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString name =
        folder + QLatin1Char('/') + base + QLatin1Char(' ') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + QStringLiteral(".xlsx");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = exportar(name);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        mensaje(txt(3536).arg(name));
        return;
    }
    m_lastExport = name;
    // Under a screen the spreadsheet opens for the user; without one (tests) the file is enough.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QDesktopServices::openUrl(QUrl::fromLocalFile(name));
}

// ---------------------------------------------------------------------------------------------
// State of the buttons

void TFBusqueda::setPartyWindow(const QString &className, const QString &keyField)
{
    m_partyWindow = className;
    m_partyKey = keyField;
    actualizaAcciones();
}

void TFBusqueda::setEditWindow(const QString &className)
{
    m_editWindow = className;
    actualizaAcciones();
}

bool TFBusqueda::editWindowAvailable() const
{
    return !m_editWindow.isEmpty() && isModuleWindowRegistered(m_editWindow);
}

bool TFBusqueda::abreEdicion()
{
    if (!editWindowAvailable())
        return false;
    return openModuleWindow(m_editWindow, this) != -1;
}

bool TFBusqueda::confirmaBorrado(int plural, int singular)
{
    const int id = m_grid->selectedCount() >= 2 ? plural : singular;
    return Confirm(txt(30) + QLatin1Char(' ') + txt(id).toLower() + QLatin1Char('?'));
}

void TFBusqueda::actualizaAcciones()
{
    const bool open = ZBusca.isActive();
    const bool rows = open && !ZBusca.isEmpty();
    for (QToolButton *b : {btCheck, btExcel, btDup, btDocument, btSum})
        b->setEnabled(rows);
    const bool party = !m_partyWindow.isEmpty() && isEditWindowRegistered(m_partyWindow);
    btFicha->setEnabled(rows && party);
    btFicha->setToolTip(party || m_partyWindow.isEmpty() ? txt(3522) : txt(3522) + QStringLiteral(" — ") + txt(3414));
    aExportar->setEnabled(rows);
    for (QToolButton *b : {btEmail, btEnvEmail, btOutLook})
        b->setEnabled(false);
    btToPdf->setEnabled(rows && reports::pdfGenerationAvailable() && !FTipoDoc.isEmpty());
    btToPdf->setToolTip(reports::pdfGenerationAvailable() ? txt(360) : txt(360) + QStringLiteral(" — ") + txt(3525));
    const bool edits = editWindowAvailable();
    aNuevo->setEnabled(open && edits);
    aModificar->setEnabled(rows && edits);
    aBorrar->setEnabled(rows && edits);
    aReload->setEnabled(open);
}

void TFBusqueda::actualizaNavegador()
{
    if (!ZBusca.isActive()) {
        m_navLabel->clear();
        return;
    }
    const QLocale l;
    QString text = txt(3539).arg(l.toString(ZBusca.recNo()), l.toString(ZBusca.recordCount()));
    if (ZBusca.fetchPending())
        text += QStringLiteral("…");
    if (const int selected = m_grid->selectedCount(); selected > 0)
        text += QStringLiteral("  ·  ") + txt(selected == 1 ? 4263 : 3540).arg(l.toString(selected));
    m_navLabel->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Layout kept per user

void TFBusqueda::restaurarPanelFiltro()
{
    TDatos *d = TDatos::instance();
    if (!d || !d->isConnected())
        return;
    try {
        FormsStore store(d->db(), d->currentUserId());
        const QString section = FormsStore::sectionFor(objectName());
        const int top = store.readInt(section, QStringLiteral("jvFiltro.Top"), jvFiltro->y());
        const int width = store.readInt(section, QStringLiteral("jvFiltro.Width"), jvFiltro->width());
        jvFiltro->setGeometry(jvFiltro->x(), qMax(0, top), qBound(300, width, 1600), jvFiltro->height());
    } catch (const fb::DbError &) {
    }
}

void TFBusqueda::guardarPanelFiltro()
{
    TDatos *d = TDatos::instance();
    if (!d || !d->isConnected())
        return;
    try {
        FormsStore store(d->db(), d->currentUserId());
        const QString section = FormsStore::sectionFor(objectName());
        store.writeInt(section, QStringLiteral("jvFiltro.Top"), jvFiltro->y());
        store.writeInt(section, QStringLiteral("jvFiltro.Width"), jvFiltro->width());
    } catch (const fb::DbError &) {
    }
}

void TFBusqueda::closeEvent(QCloseEvent *event)
{
    m_fetchTimer.stop();
    attempt(
        [this] {
            guardarPanelFiltro();
            m_grid->quitaFiltro();
        },
        QString());
    QWidget::closeEvent(event);
}

void TFBusqueda::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The floating filter stays inside the window.
    if (jvFiltro->x() + 100 > width() || jvFiltro->y() + 60 > height())
        jvFiltro->move(5, 5);
}

bool TFBusqueda::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == jvFiltro && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            muestraFiltro(false);
            m_grid->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            aplicaFiltro();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvel

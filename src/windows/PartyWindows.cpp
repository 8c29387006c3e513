/*
 * Builds one edit window, TFTercero, for three kinds of party: customers, suppliers and others.
 * Kind chooses the shared Dataset being edited, the form name, which tabs exist and the history
 * query. The constructor adds the pages; showEvent opens the lookup lists and refreshes;
 * actualizaControles redraws the tax-id and IBAN markers, the notes, the history tab and the link
 * buttons. The mailing, follow-up and history grids load only when their tab is shown, for the
 * current party's ID. guardar writes the controls, checks the tax id and IBAN, offers an existing
 * party with the same tax id, then posts.
 */
#include "PartyWindows.h"

#include "BoundControls.h"
#include "CatalogueWindows.h"
#include "IdMarker.h"
#include "ListPictures.h"
#include "NotesBox.h"
#include "VatCauseCombo.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/DBGrid.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "browse/TFBusqueda.h"
#include "core/FollowUp.h"
#include "core/Parties.h"
#include "core/TaxIds.h"
#include "data/Catalog.h"
#include "data/DatasetErrors.h"
#include "data/DatasetModel.h"
#include "data/RecordRules.h"
#include "data/SharedRoutines.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Otro, like any value outside the enum, falls out of the switch and gets ZOtros.
Dataset &datasetOf(TFTercero::Kind kind)
{
    switch (kind) {
    case TFTercero::Kind::Cliente:
        return datos().ZCli;
    case TFTercero::Kind::Proveedor:
        return datos().ZProve;
    case TFTercero::Kind::Otro:
        break;
    }
    return datos().ZOtros;
}

// Besides naming the form, this name is the key under which buscaGrid looks up the layouts of the
// mailing, follow-up and history grids.
QString formName(TFTercero::Kind kind)
{
    switch (kind) {
    case TFTercero::Kind::Cliente:
        return QStringLiteral("FClientes");
    case TFTercero::Kind::Proveedor:
        return QStringLiteral("FProveedores");
    case TFTercero::Kind::Otro:
        break;
    }
    return QStringLiteral("FOtros");
}

// A flat tool button with an icon, an object name and a tooltip taken from the text id hint.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &icon, int hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(themeIcon(icon));
    b->setToolTip(txt(hint));
    b->setAutoRaise(true);
    return b;
}

} // namespace

TFTercero::TFTercero(Kind kind, QWidget *parent) : TMyForm(parent, formName(kind)), m_kind(kind)
{
    setWindowTitle(QString::number(kind == Kind::Cliente ? 100 : kind == Kind::Proveedor ? 143 : 267));
    setActiveSource(&party());
    // The history grid has its own read-only query dataset, owned by the window, on sales or
    // purchases depending on kind. cargaHistorial sets its SQL each time.
    m_historyData =
        std::make_unique<Dataset>(&datos().db(), Dataset::Kind::ReadOnlyQuery,
                                  kind == Kind::Proveedor ? QStringLiteral("ZCompras") : QStringLiteral("ZVentas"));
    m_historyData->setCatalogKey(kind == Kind::Proveedor ? QStringLiteral("VCOMPRAS") : QStringLiteral("VVENTAS"));
    addGeneral();
    addCondiciones();
    addEnvios();
    // Suppliers get no follow-up tab and others get no history tab, so those widgets are not built
    // for those kinds. Later code tests the kind or the pointer before using them.
    if (kind != Kind::Proveedor)
        addSeguimiento();
    if (kind != Kind::Otro)
        addHistorial();
    connect(pageControl(), &QTabWidget::currentChanged, this, guarded([this] { paginaCambiada(); }));
    // Used only for its signals. On a reset of the party dataset, the notes and the link buttons
    // are redrawn.
    m_signals = std::make_unique<DatasetModel>(&party());
    connect(m_signals.get(), &DatasetModel::rowsReset, this, guarded([this] {
                m_notes->reload();
                enlaces();
            }));
    resize(900, 600);
}

TFTercero::~TFTercero() = default;

Dataset &TFTercero::party() const { return datasetOf(m_kind); }

int TFTercero::grupoOrigen() const { return m_kind == Kind::Cliente ? 100 : m_kind == Kind::Proveedor ? 200 : 300; }

int TFTercero::partyId() const
{
    Dataset &p = party();
    // 0 when the dataset is closed or empty; callers treat an id of 0 or less as no party.
    return p.isActive() && !p.isEmpty() ? p.field(QStringLiteral("ID")).asInteger() : 0;
}

bool TFTercero::inserting() const { return party().state() == Dataset::State::Insert; }

QString TFTercero::isoPais() const
{
    Dataset &p = party();
    // Falls back to "ES" when there is no row or no country, so the tax id is then checked by
    // Spanish rules.
    if (!p.isActive() || p.isEmpty() || p.field(QStringLiteral("PAIS")).isNull())
        return QStringLiteral("ES");
    return buscaISOPais(p.field(QStringLiteral("PAIS")).asInteger());
}

void TFTercero::addGeneral()
{
    Dataset *p = &party();
    QTabWidget *pages = pageControl();
    auto *page = new QWidget(pages);
    page->setObjectName(QStringLiteral("tsGeneral"));
    pages->addTab(page, QStringLiteral("163"));
    auto *layout = new QVBoxLayout(page);

    auto *gbId = new QGroupBox(QStringLiteral("133"), page);
    auto *ig = new QGridLayout(gbId);
    auto *nombre = bound<DBEdit>(gbId, p, "NOMBRE");
    auto *nombreLabel = caption(gbId, 4322, nombre);
    nombreLabel->setProperty("keepText", true);
    nombreLabel->setText(QStringLiteral("<span style=\"color:#c00000\">*</span> ") + txt(4322));
    m_cif = bound<DBEdit>(gbId, p, "CIF");
    m_cifMarker = new QLabel(gbId);
    m_cifMarker->setObjectName(QStringLiteral("lbCifCheck"));
    m_cifMarker->setProperty("keepText", true);
    // Checked while typing: each edit redraws the marker beside the tax id for the party's current
    // country.
    connect(m_cif, &QLineEdit::textEdited, this, guarded([this](const QString &t) { marcaCif(t); }));
    ig->addWidget(caption(gbId, 4323, m_cif), 0, 0);
    ig->addWidget(m_cif, 0, 1);
    ig->addWidget(m_cifMarker, 0, 2, 1, 2);
    ig->addWidget(nombreLabel, 1, 0);
    ig->addWidget(nombre, 1, 1, 1, 3);
    QWidget::setTabOrder(m_cif, nombre); // the tax id first, as the boxes stand
    int row = 2;
    // Customers and suppliers get the fiscal name, a read-only code and the active box. Others get
    // sector, group, the opportunity and contact boxes, and the buttons that link or convert them
    // to a customer or supplier. row counts the grid rows used: both blocks start at 2 and end at
    // 4, so the contact row below always lands in row 4.
    if (m_kind != Kind::Otro) {
        auto *codigo = bound<DBEdit>(gbId, p, "CODIGO");
        // The code is shown but never typed: it is read-only and out of the focus chain.
        codigo->setControlReadOnly(true);
        codigo->setFocusPolicy(Qt::NoFocus);
        auto *activo = new DBCheck(QStringLiteral("102"), gbId);
        activo->setObjectName(QStringLiteral("DBACTIVO"));
        activo->setDataField(p, QStringLiteral("ACTIVO"));
        auto *fiscal = bound<DBEdit>(gbId, p, "NOMBREFISCAL");
        ig->addWidget(caption(gbId, 4324, fiscal), row, 0);
        ig->addWidget(fiscal, row, 1, 1, 3);
        ++row;
        ig->addWidget(caption(gbId, 4325, codigo), row, 0);
        ig->addWidget(codigo, row, 1);
        ig->addWidget(activo, row, 3);
        ++row;
    } else {
        auto *sector = bound<DBLookupCombo>(gbId, p, "SECTOR", QStringLiteral("DBSector"));
        sector->setList(&datos().ZSector, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
        sector->setRefreshOnDrop(true);
        sector->setPicker(catalogPicker(QStringLiteral("TFSector")));
        auto *grupo = bound<DBLookupCombo>(gbId, p, "GRUPO", QStringLiteral("DBGrupo"));
        grupo->setList(&datos().ZGrupo, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
        grupo->setPicker(catalogPicker(QStringLiteral("TFGrupo")));
        ig->addWidget(caption(gbId, 4326, sector), row, 0);
        ig->addWidget(sector, row, 1);
        ig->addWidget(caption(gbId, 287, grupo), row, 2);
        ig->addWidget(grupo, row, 3);
        ++row;
        auto *oport = new DBCheck(QStringLiteral("267"), gbId);
        oport->setObjectName(QStringLiteral("DBES_OPORTUNIDAD"));
        oport->setDataField(p, QStringLiteral("ES_OPORTUNIDAD"));
        auto *contacto = new DBCheck(QStringLiteral("248"), gbId);
        contacto->setObjectName(QStringLiteral("DBES_CONTACTO"));
        contacto->setDataField(p, QStringLiteral("ES_CONTACTO"));
        // No text yet; enlaces sets it from the linked customer and supplier ids.
        m_btCliente = new QPushButton(themeIcon(QStringLiteral("contact-new")), QString(), gbId);
        m_btCliente->setObjectName(QStringLiteral("btCliente"));
        m_btProveedor = new QPushButton(themeIcon(QStringLiteral("contact-new")), QString(), gbId);
        m_btProveedor->setObjectName(QStringLiteral("btProveedor"));
        connect(m_btCliente, &QPushButton::clicked, this, guarded([this] { enlace(true); }));
        connect(m_btProveedor, &QPushButton::clicked, this, guarded([this] { enlace(false); }));
        auto *roles = new QHBoxLayout;
        roles->addWidget(oport);
        roles->addWidget(contacto);
        roles->addStretch();
        roles->addWidget(m_btCliente);
        roles->addWidget(m_btProveedor);
        ig->addLayout(roles, row, 1, 1, 3);
        ++row;
    }
    auto *contacto = bound<DBEdit>(gbId, p, "CONTACTO");
    auto *cargo = bound<DBEdit>(gbId, p, "CARGO");
    ig->addWidget(caption(gbId, 4327, contacto), row, 0);
    ig->addWidget(contacto, row, 1);
    ig->addWidget(caption(gbId, 4328, cargo), row, 2);
    ig->addWidget(cargo, row, 3);
    ig->setColumnStretch(1, 2);
    ig->setColumnStretch(3, 1);
    layout->addWidget(gbId);

    auto *gbDir = new QGroupBox(QStringLiteral("52"), page);
    auto *dg = new QGridLayout(gbDir);
    auto *domicilio = bound<DBEdit>(gbDir, p, "DOMICILIO");
    auto *poblacion = bound<DBEdit>(gbDir, p, "POBLACION");
    auto *cp = bound<DBEdit>(gbDir, p, "CDPOSTAL");
    auto *pais = bound<DBLookupCombo>(gbDir, p, "PAIS", QStringLiteral("DBPais"));
    pais->setList(&datos().ZPais, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
    auto *provincia = bound<DBLookupCombo>(gbDir, p, "PROVINCIA", QStringLiteral("DBProvincia"));
    provincia->setList(&datos().ZProvincia, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
    auto *telefonos = bound<DBEdit>(gbDir, p, "TELEFONOS");
    auto *fax = bound<DBEdit>(gbDir, p, "FAX");
    auto *movil = bound<DBEdit>(gbDir, p, "MOVIL");
    auto *email = bound<DBEdit>(gbDir, p, "EMAIL");
    auto *web = bound<DBEdit>(gbDir, p, "WEB");
    auto *btWeb = toolButton(gbDir, "SpeedButton2", QStringLiteral("internet-web-browser"), 166);
    // Opens the web address only for a saved party (non-zero ID) or one being inserted.
    connect(btWeb, &QToolButton::clicked, this, guarded([this] {
                if (partyId() || inserting())
                    abrepagina(party().field(QStringLiteral("WEB")).asString());
            }));
    dg->addWidget(caption(gbDir, 52, domicilio), 0, 0);
    dg->addWidget(domicilio, 0, 1, 1, 4);
    dg->addWidget(caption(gbDir, 4329, cp), 1, 0);
    dg->addWidget(cp, 1, 1);
    dg->addWidget(caption(gbDir, 4330, poblacion), 1, 2);
    dg->addWidget(poblacion, 1, 3, 1, 2);
    dg->addWidget(caption(gbDir, 4331, pais), 2, 0);
    dg->addWidget(pais, 2, 1);
    dg->addWidget(caption(gbDir, 4332, provincia), 2, 2);
    dg->addWidget(provincia, 2, 3, 1, 2);
    dg->addWidget(caption(gbDir, 4333, telefonos), 3, 0);
    dg->addWidget(telefonos, 3, 1);
    dg->addWidget(caption(gbDir, 4334, movil), 3, 2);
    dg->addWidget(movil, 3, 3, 1, 2);
    dg->addWidget(caption(gbDir, 4335, fax), 4, 0);
    dg->addWidget(fax, 4, 1);
    dg->addWidget(caption(gbDir, 61, email), 4, 2);
    dg->addWidget(email, 4, 3, 1, 2);
    dg->addWidget(caption(gbDir, 4336, web), 5, 0);
    dg->addWidget(web, 5, 1, 1, 3);
    dg->addWidget(btWeb, 5, 4);
    dg->setColumnStretch(1, 1);
    dg->setColumnStretch(3, 1);
    layout->addWidget(gbDir);
    layout->addStretch();
}

void TFTercero::addCondiciones()
{
    Dataset *p = &party();
    QTabWidget *pages = pageControl();
    auto *page = new QWidget(pages);
    page->setObjectName(QStringLiteral("tsCondiciones"));
    pages->addTab(page, QString::number(m_kind == Kind::Otro ? 69 : 165));
    auto *layout = new QVBoxLayout(page);
    // Others get only the notes on this page. Customers and suppliers also get the payment group,
    // and customers additionally get VAT, surcharge, discount, agent and VAT cause.
    if (m_kind != Kind::Otro) {
        auto *gb = new QGroupBox(QStringLiteral("132"), page);
        auto *g = new QGridLayout(gb);
        auto *sector = bound<DBLookupCombo>(gb, p, "SECTOR", QStringLiteral("DBSector"));
        sector->setList(&datos().ZSector, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
        sector->setRefreshOnDrop(true);
        sector->setPicker(catalogPicker(QStringLiteral("TFSector")));
        auto *fpago = bound<DBLookupCombo>(gb, p, "FORMAPAGO", QStringLiteral("DBFormaPago"));
        fpago->setList(&datos().ZFPago, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
        fpago->setPicker(catalogPicker(QStringLiteral("TFFormaPago")));
        auto *banco = bound<DBEdit>(gb, p, "BANCO");
        auto *cuenta = bound<DBAccount>(gb, p, "CUENTA");
        m_iban = bound<DBEdit>(gb, p, "IBAN");
        // 34 characters, the longest IBAN the standard allows.
        m_iban->setMaxLength(34);
        m_ibanMarker = new QLabel(gb);
        m_ibanMarker->setObjectName(QStringLiteral("lbIbanCheck"));
        m_ibanMarker->setProperty("keepText", true);
        connect(m_iban, &QLineEdit::textEdited, this, guarded([this](const QString &t) { marcaIban(t); }));
        g->addWidget(caption(gb, 4326, sector), 0, 0);
        g->addWidget(sector, 0, 1, 1, 3);
        g->addWidget(caption(gb, 4225, fpago), 1, 0);
        g->addWidget(fpago, 1, 1, 1, 3);
        g->addWidget(caption(gb, 4337, banco), 2, 0);
        g->addWidget(banco, 2, 1, 1, 3);
        g->addWidget(caption(gb, 4338, cuenta), 3, 0);
        g->addWidget(cuenta, 3, 1, 1, 3);
        g->addWidget(caption(gb, 4339, m_iban), 4, 0);
        g->addWidget(m_iban, 4, 1, 1, 3);
        // The IBAN marker sits on a row of its own, under the IBAN box.
        g->addWidget(m_ibanMarker, 5, 1, 1, 3);
        if (m_kind == Kind::Cliente) {
            auto *iva = new DBCheck(QStringLiteral("116"), gb);
            iva->setObjectName(QStringLiteral("DBIVA"));
            iva->setDataField(p, QStringLiteral("IVA"));
            auto *recargo = new DBCheck(QStringLiteral("122"), gb);
            recargo->setObjectName(QStringLiteral("DBRECARGO"));
            recargo->setDataField(p, QStringLiteral("RECARGO"));
            auto *descuento = bound<DBNumber>(gb, p, "DESCUENTO");
            descuento->setMaxLength(6);
            descuento->setMaximumWidth(90);
            auto *agente = bound<DBLookupCombo>(gb, p, "AGENTE", QStringLiteral("DBAgente"));
            agente->setList(&datos().ZAgentes, QStringLiteral("ID"), QStringLiteral("NOMBRE"), QStringLiteral("76"));
            agente->setPicker(catalogPicker(QStringLiteral("TFAgente")));
            g->addWidget(iva, 6, 1);
            g->addWidget(recargo, 6, 2, 1, 2);
            g->addWidget(caption(gb, 4340, descuento), 7, 0);
            g->addWidget(descuento, 7, 1);
            g->addWidget(caption(gb, 4341, agente), 8, 0);
            g->addWidget(agente, 8, 1, 1, 3);
            auto *causa = vatCauseCombo(gb, p, "CAUSA_IVA", 76);
            causa->setToolTip(QStringLiteral("4066"));
            g->addWidget(caption(gb, 4062, causa), 9, 0);
            g->addWidget(causa, 9, 1, 1, 3);
        }
        g->setColumnStretch(1, 1);
        g->setColumnStretch(3, 1);
        layout->addWidget(gb);
    }
    auto *gbNotas = new QGroupBox(QStringLiteral("69"), page);
    auto *nl = new QVBoxLayout(gbNotas);
    // Built for every kind, so m_notes is always set when actualizaControles and the reset handler
    // call reload on it.
    m_notes = new NotesBox(gbNotas, p, QStringLiteral("OBSERVACIONES"), 204, QStringLiteral("btTexto"));
    nl->addWidget(m_notes);
    layout->addWidget(gbNotas, 1);
}

void TFTercero::addEnvios()
{
    QTabWidget *pages = pageControl();
    auto *page = new QWidget(pages);
    page->setObjectName(QStringLiteral("tsEnvios"));
    pages->addTab(page, QStringLiteral("168"));
    auto *layout = new QHBoxLayout(page);
    m_envios = new DBGrid(page);
    m_envios->setObjectName(QStringLiteral("smDBGridCom"));
    m_envios->setDataset(&datos().ZEnv);
    // Column 0 shows a mail picture when the row's DESTINO is non-zero and a printer picture
    // otherwise. Other columns, or a dataset without DESTINO, get no picture.
    m_envios->cellPicture = [this](int row, int column) -> QPixmap {
        const Field *destino = datos().ZEnv.findField(QStringLiteral("DESTINO"));
        if (column != 0 || !destino)
            return {};
        const bool mail = datos().ZEnv.viewValue(row, destino->index()).toInt() != 0;
        return themeIcon(mail ? QStringLiteral("mail-message") : QStringLiteral("document-print")).pixmap(16, 16);
    };
    auto *buttons = new QVBoxLayout;
    auto *add = toolButton(page, "btAddCom", QStringLiteral("list-add"), 170);
    auto *edit = toolButton(page, "btEditCom", QStringLiteral("document-edit"), 171);
    m_btDelEnv = toolButton(page, "btDelCom", QStringLiteral("list-remove"), 172);
    // Mailings are written by the mail merge, which this program does not have yet.
    for (QToolButton *b : {add, edit}) {
        // The reason is appended to the hint, giving "hint — reason"; only the delete button
        // works.
        b->setEnabled(false);
        b->setToolTip(b->toolTip() + QStringLiteral(" — ") + txt(4316));
    }
    connect(m_btDelEnv, &QToolButton::clicked, this, guarded([this] { borraEnvio(); }));
    for (QToolButton *b : {add, edit, m_btDelEnv})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addWidget(m_envios, 1);
    layout->addLayout(buttons);
}

void TFTercero::addSeguimiento()
{
    QTabWidget *pages = pageControl();
    auto *page = new QWidget(pages);
    page->setObjectName(QStringLiteral("tsSeguimiento"));
    pages->addTab(page, QStringLiteral("182"));
    auto *layout = new QHBoxLayout(page);
    m_seguimiento = new DBGrid(page);
    m_seguimiento->setObjectName(QStringLiteral("smDBGridSeg"));
    m_seguimiento->setDataset(&datos().ZSeguimiento);
    // Column 0 takes its colour from the row's category, 0 to 9, stored as BGR; a missing or
    // out-of-range category draws black. For customers the other columns are tinted by F_FIN:
    // grey-green once it is set, pink while it is null. Others get no tint, and suppliers have no
    // follow-up tab.
    m_seguimiento->cellColor = [this](int row, int column) -> QColor {
        Dataset &s = datos().ZSeguimiento;
        if (column == 0) {
            const Field *cat = s.findField(QStringLiteral("CATEGORIA"));
            const int n = cat ? s.viewValue(row, cat->index()).toInt() : -1;
            return n >= 0 && n <= 9 ? fromBgr(datos().categorias()[size_t(n)].color) : QColor(Qt::black);
        }
        if (m_kind == Kind::Otro)
            return {};
        const Field *fin = s.findField(QStringLiteral("F_FIN"));
        const bool done = fin && !s.viewValue(row, fin->index()).isNull();
        return done ? QColor(203, 218, 215) : QColor(255, 225, 225);
    };
    auto *buttons = new QVBoxLayout;
    m_btAddSeg = toolButton(page, "btAddSeg", QStringLiteral("list-add"), 170);
    m_btEditSeg = toolButton(page, "btEditSeg", QStringLiteral("document-edit"), 171);
    m_btDelSeg = toolButton(page, "btDelSeg", QStringLiteral("list-remove"), 172);
    connect(m_btAddSeg, &QToolButton::clicked, this, guarded([this] { nuevaAnotacion(); }));
    connect(m_btEditSeg, &QToolButton::clicked, this, guarded([this] { editaAnotacion(); }));
    connect(m_btDelSeg, &QToolButton::clicked, this, guarded([this] { borraAnotacion(); }));
    // Activating a row edits it, the same as the edit button.
    connect(m_seguimiento, &DBGrid::rowActivated, this, guarded([this] { editaAnotacion(); }));
    for (QToolButton *b : {m_btAddSeg, m_btEditSeg, m_btDelSeg})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addWidget(m_seguimiento, 1);
    layout->addLayout(buttons);
}

void TFTercero::addHistorial()
{
    QTabWidget *pages = pageControl();
    m_historyPage = new QWidget(pages);
    // The object names differ by kind. paginaCambiada recognises the history page by pointer, and
    // the grid's name is the key for its catalogue layout.
    m_historyPage->setObjectName(m_kind == Kind::Proveedor ? QStringLiteral("tsCompras") : QStringLiteral("tsVentas"));
    pages->addTab(m_historyPage, QString::number(m_kind == Kind::Proveedor ? 286 : 275));
    auto *layout = new QVBoxLayout(m_historyPage);
    auto *top = new QHBoxLayout;
    if (m_kind == Kind::Cliente) {
        m_tipo = new QComboBox(m_historyPage);
        m_tipo->setObjectName(QStringLiteral("cbTipo"));
        // Item 0 lists invoices (FV) and item 1 quotes (PV). cargaHistorial and abreHistorial both
        // read currentIndex to choose.
        m_tipo->addItems({QStringLiteral("40"), QStringLiteral("41")});
        connect(m_tipo, &QComboBox::currentIndexChanged, this, guarded([this] { cargaHistorial(); }));
        top->addWidget(m_tipo);
    }
    m_btOpen = toolButton(m_historyPage, "btOpenVenta", QStringLiteral("document-open"), 171);
    m_btOpen->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_btOpen->setText(QStringLiteral("4320"));
    connect(m_btOpen, &QToolButton::clicked, this, guarded([this] { abreHistorial(); }));
    top->addWidget(m_btOpen);
    top->addStretch();
    m_history = new DBGrid(m_historyPage);
    m_history->setObjectName(m_kind == Kind::Proveedor ? QStringLiteral("smDBGridCompras")
                                                       : QStringLiteral("smDBGridVentas"));
    m_history->setDataset(m_historyData.get());
    connect(m_history, &DBGrid::rowActivated, this, guarded([this] { abreHistorial(); }));
    layout->addLayout(top);
    layout->addWidget(m_history, 1);
}

void TFTercero::showEvent(QShowEvent *event)
{
    // Every showing starts on the first tab.
    pageControl()->setCurrentIndex(0);
    // Each closed lookup list is opened inside its own attempt call.
    for (Dataset *ds : {&datos().ZPais, &datos().ZSector, &datos().ZFPago, &datos().ZAgentes, &datos().ZGrupo})
        attempt([ds] {
            if (!ds->isActive())
                ds->open();
        });
    // Provinces are loaded for the party's country before the controls are refreshed.
    attempt([this] { buscaProvincias(datos(), party().field(QStringLiteral("PAIS")).asString()); });
    actualizaControles();
    TMyForm::showEvent(event);
    // A new record starts with the cursor in the tax id box, after the base class has shown the
    // window.
    if (inserting())
        m_cif->setFocus(Qt::OtherFocusReason);
}

void TFTercero::actualizaControles()
{
    TMyForm::actualizaControles();
    m_notes->reload();
    // The markers are redrawn from the stored fields; with no row, both are checked against an
    // empty text.
    const bool has = party().isActive() && !party().isEmpty();
    marcaCif(has ? party().field(QStringLiteral("CIF")).asString() : QString());
    if (m_iban)
        marcaIban(has ? party().field(QStringLiteral("IBAN")).asString() : QString());
    // Hidden while inserting; cargaHistorial loads nothing for a record that has no ID yet.
    if (m_historyPage)
        pageControl()->setTabVisible(pageControl()->indexOf(m_historyPage), !inserting());
    enlaces();
}

void TFTercero::marcaCif(const QString &text) { showVerdict(m_cifMarker, checkTaxId(text, isoPais()), 4308); }

void TFTercero::marcaIban(const QString &text) { showVerdict(m_ibanMarker, checkIban(text), 4312); }

// A wrong tax id or IBAN is saved only when the user says so, after seeing why it is wrong.
bool TFTercero::aceptaIdentificadores()
{
    Dataset &p = party();
    const IdVerdict cif = checkTaxId(p.field(QStringLiteral("CIF")).asString(), isoPais());
    // A failed check digit picks one message and any other wrong state the other. Either way the
    // user confirms the save or is taken back to the box.
    if (cif.isWrong()) {
        const QString why = txt(cif.state == IdState::BadCheck ? 4309 : 4310);
        if (!Confirm(why + QStringLiteral("\n\n") + txt(4315))) {
            m_cif->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    if (m_iban) {
        const IdVerdict iban = checkIban(p.field(QStringLiteral("IBAN")).asString());
        if (iban.isWrong()) {
            const QString why = txt(iban.state == IdState::BadCheck ? 4313 : 4314);
            if (!Confirm(why + QStringLiteral("\n\n") + txt(4315))) {
                // Page 1 is the conditions page, which holds the IBAN.
                pageControl()->setCurrentIndex(1);
                m_iban->setFocus(Qt::OtherFocusReason);
                return false;
            }
        }
    }
    return true;
}

// A second customer or supplier with the same tax id: the user may open the one there is.
// False when the window moved to it (the new record was dropped) or the user backed out.
bool TFTercero::ofreceExistente()
{
    // Others are not checked for duplicate tax ids.
    if (m_kind == Kind::Otro)
        return true;
    Dataset &p = party();
    Field &cif = p.field(QStringLiteral("CIF"));
    // An existing party whose tax id has not changed is not checked again; a new one always is.
    if (!inserting() && cif.value() == cif.oldValue())
        return true;
    // Looks for another customer or supplier with this tax id, leaving out this party's own ID; 0
    // or less means there is none.
    const int other =
        m_kind == Kind::Cliente ? cliConCif(cif.asString(), partyId()) : proveConCif(cif.asString(), partyId());
    if (other <= 0)
        return true;
    const QString name =
        fb::queryValue(datos().db(),
                       m_kind == Kind::Cliente ? QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE ID = ?")
                                               : QStringLiteral("SELECT NOMBRE FROM PROVEEDORES WHERE ID = ?"),
                       {other})
            .toString();
    // Yes drops this record and opens the other one in edit, returning false so the save stops. No
    // saves anyway. Any other answer, such as Cancel, stops the save and keeps the edit.
    switch (Question(txt(4307).arg(name, cif.asString()))) {
    case QMessageBox::Yes:
        p.cancel();
        if (m_kind == Kind::Cliente ? buscaCli(other) : buscaProve(other))
            p.edit();
        actualizaControles();
        return false;
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool TFTercero::guardar()
{
    // Pending edits in the controls are written into the dataset first; if that fails, nothing is
    // saved.
    if (!DbControl::commitAll(this))
        return false;
    Dataset &p = party();
    // Nothing in edit means nothing to save, which counts as success.
    if (!p.isActive() || !p.isEditing())
        return true;
    if (!aceptaIdentificadores() || !ofreceExistente())
        return false;
    // The failure report speaks first; a row changed by another user then offers to reload.
    long code = 0;
    // The dataset's own post-error handler is wrapped only for this post, so the failure code is
    // caught on that path too. The previous handler is put back before code, a local, goes out of
    // scope.
    const auto previous = p.onPostError;
    p.onPostError = [&code, previous](Dataset &ds, const fb::DbError &e, Dataset::ErrorAction &action) {
        code = mapFailureCode(e);
        if (previous)
            previous(ds, e, action);
    };
    // Abort ends the post with no further message. Other dataset and database errors are shown,
    // and a database error also sets the failure code.
    try {
        p.post();
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    } catch (const fb::DbError &e) {
        code = mapFailureCode(e);
        mensaje(e.message());
    }
    p.onPostError = previous;
    // The reload offer comes only for failure::Changed, and only while the record is still in
    // edit.
    if (code == failure::Changed && p.isEditing())
        ofreceRecargar();
    actualizaControles();
    // Success is judged by state: the save worked if the record has left edit.
    return !p.isEditing();
}

void TFTercero::ofreceRecargar()
{
    if (!Confirm(txt(4319)))
        return; // the user's edit stays, to be saved again or copied
    // Read before cancel, so the same party is looked up again afterwards.
    const int id = partyId();
    party().cancel();
    const bool found = m_kind == Kind::Cliente     ? buscaCli(id)
                       : m_kind == Kind::Proveedor ? buscaProve(id)
                                                   : buscaOtros(id);
    if (!found)
        mensaje(txt(4321).arg(id));
}

void TFTercero::nuevo()
{
    // The general page first, so the tax id box that gets the focus is visible.
    pageControl()->setCurrentIndex(0);
    attempt([this] {
        if (m_kind == Kind::Cliente)
            nuevoCli();
        else if (m_kind == Kind::Proveedor)
            nuevoProve();
        else
            nuevoOtros();
    });
    actualizaControles();
    m_cif->setFocus(Qt::OtherFocusReason);
}

void TFTercero::paginaCambiada()
{
    QWidget *page = pageControl()->currentWidget();
    if (!page)
        return;
    // Grids load only when their page is shown. Pages are recognised by object name or, for the
    // history, by pointer.
    if (page->objectName() == QLatin1String("tsEnvios"))
        cargaEnvios();
    else if (page->objectName() == QLatin1String("tsSeguimiento"))
        cargaSeguimiento();
    else if (page == m_historyPage)
        cargaHistorial();
}

void TFTercero::cargaEnvios()
{
    const int id = partyId();
    if (id <= 0 || inserting())
        return; // nothing to show before the party has its ID
    Dataset &env = datos().ZEnv;
    // ZEnv is a shared dataset: it is closed, pointed at this party and reopened on each visit to
    // the tab.
    env.close();
    env.setSql(QStringLiteral("SELECT * FROM ENVIOS_DETALLE WHERE ORIGEN = :ORIGEN ORDER BY FECHA DESC"));
    env.setParam(QStringLiteral("ORIGEN"), id);
    env.open();
    // Columns come from the catalogue only the first time, while the grid has none.
    if (m_envios->gridColumnCount() == 0 && buscaGrid(formName(m_kind), m_envios->objectName()))
        columnasDesdeCatalogo(*m_envios, 1, false);
    m_btDelEnv->setEnabled(!env.isEmpty());
}

void TFTercero::cargaSeguimiento()
{
    const int id = partyId();
    if (id <= 0 || inserting())
        return;
    abreSeguimiento(id);
    if (m_seguimiento->gridColumnCount() == 0 && buscaGrid(formName(m_kind), m_seguimiento->objectName()))
        columnasDesdeCatalogo(*m_seguimiento, 1, false);
    // Add and edit need the follow-up window to be registered; without it they stay disabled and
    // their tooltip gives the reason. Edit and delete also need rows.
    const bool window = isModuleWindowRegistered(QStringLiteral("TFSeguimiento"));
    const bool rows = datos().ZSeguimiento.isActive() && !datos().ZSeguimiento.isEmpty();
    for (QToolButton *b : {m_btAddSeg, m_btEditSeg}) {
        b->setToolTip(window ? txt(b == m_btAddSeg ? 170 : 171)
                             : txt(b == m_btAddSeg ? 170 : 171) + QStringLiteral(" — ") + txt(4317));
    }
    m_btAddSeg->setEnabled(window);
    m_btEditSeg->setEnabled(window && rows);
    m_btDelSeg->setEnabled(rows);
}

void TFTercero::cargaHistorial()
{
    const int id = partyId();
    if (id <= 0 || inserting())
        return;
    Dataset &h = *m_historyData;
    h.close();
    // Suppliers see rows of type FC from VGASTOS; customers see VVENTAS rows of the type chosen in
    // m_tipo.
    h.setSql(m_kind == Kind::Proveedor
                 ? QStringLiteral("SELECT * FROM VGASTOS WHERE ORIGEN = :ORIGEN AND TIPO = 'FC' ORDER BY FECHA DESC")
                 : QStringLiteral("SELECT * FROM VVENTAS WHERE ORIGEN = :ORIGEN AND TIPO = :TIPO ORDER BY FECHA DESC"));
    h.setParam(QStringLiteral("ORIGEN"), id);
    if (m_kind == Kind::Cliente)
        h.setParam(QStringLiteral("TIPO"), m_tipo->currentIndex() == 1 ? QStringLiteral("PV") : QStringLiteral("FV"));
    h.open();
    datos().configuraCampos(h);
    if (m_history->gridColumnCount() == 0 && buscaGrid(formName(m_kind), m_history->objectName()))
        columnasDesdeCatalogo(*m_history, 1, false);
    m_btOpen->setEnabled(!h.isEmpty());
}

// An invoice or quote opens in its window; a supplier's expense in the expense window.
void TFTercero::abreHistorial()
{
    Dataset &h = *m_historyData;
    if (!h.isActive() || h.isEmpty())
        return;
    const QVariant id = h.field(QStringLiteral("ID")).value();
    QString window = QStringLiteral("TFGastos");
    if (m_kind == Kind::Cliente)
        window = m_tipo->currentIndex() == 1 ? QStringLiteral("TFPresupuestoVenta") : QStringLiteral("TFFacturaVenta");
    // Any result other than -1 reloads the list, so changes made in the opened window show.
    if (openEditWindow(window, this, id) != -1)
        cargaHistorial();
}

void TFTercero::borraEnvio()
{
    Dataset &env = datos().ZEnv;
    if (!env.isActive() || env.isEmpty())
        return;
    // The removal runs inside attempt; the delete button then follows whether any rows remain.
    attempt([&env] { env.remove(); });
    m_btDelEnv->setEnabled(!env.isEmpty());
}

void TFTercero::nuevaAnotacion()
{
    const int id = partyId();
    // Without a party ID or a follow-up window there is nothing to add to.
    if (id <= 0 || !isModuleWindowRegistered(QStringLiteral("TFSeguimiento")))
        return;
    // The entry is prepared for this party with its origin group from grupoOrigen (100, 200 or
    // 300). For others, its start date is then cleared.
    nuevoSeguimiento(id, grupoOrigen());
    if (m_kind == Kind::Otro)
        datos().ZSeg.field(QStringLiteral("F_INICIO")).setValue(QVariant());
    openModuleWindow(QStringLiteral("TFSeguimiento"), this);
    cargaSeguimiento();
}

void TFTercero::editaAnotacion()
{
    Dataset &s = datos().ZSeguimiento;
    if (!s.isActive() || s.isEmpty() || !isEditWindowRegistered(QStringLiteral("TFSeguimiento")))
        return;
    const QVariant id = s.field(QStringLiteral("ID")).value();
    openEditWindow(QStringLiteral("TFSeguimiento"), this, id);
    cargaSeguimiento();
    // After the reload, the grid is put back on the edited entry by its ID.
    s.locate(QStringLiteral("ID"), id);
}

void TFTercero::borraAnotacion()
{
    Dataset &s = datos().ZSeguimiento;
    if (!s.isActive() || s.isEmpty())
        return;
    const int id = s.field(QStringLiteral("ID")).asInteger();
    // The question is built from text ids, and the wording differs for others.
    if (!Confirm(txt(30) + QLatin1Char(' ') + txt(m_kind == Kind::Otro ? 195 : 349) + QLatin1Char('?')))
        return;
    borraSeguimientos({id}); // the entry and its agenda copy in one transaction
    cargaSeguimiento();
}

void TFTercero::enlaces()
{
    // Only the others window has link buttons.
    if (!m_btCliente)
        return;
    Dataset &p = party();
    const bool has = p.isActive() && !p.isEmpty();
    const int cli = has ? p.field(QStringLiteral("ID_CLIENTE")).asInteger() : 0;
    const int prove = has ? p.field(QStringLiteral("ID_PROVEEDOR")).asInteger() : 0;
    // A linked id shows the other record's code; an unlinked one shows the text offering
    // conversion.
    m_btCliente->setText(cli > 0 ? txt(42) + QStringLiteral(": ") + codigoCli(cli) : txt(588));
    m_btProveedor->setText(prove > 0 ? txt(297) + QStringLiteral(": ") + codigoProve(prove) : txt(589));
    // Hidden while inserting: a record not yet saved cannot be linked or converted.
    m_btCliente->setVisible(!inserting());
    m_btProveedor->setVisible(!inserting());
}

// A linked contact opens its customer (supplier); one not linked yet is converted on request.
void TFTercero::enlace(bool cliente)
{
    Dataset &p = party();
    if (!p.isActive() || p.isEmpty() || inserting())
        return;
    const int linked = p.field(cliente ? QStringLiteral("ID_CLIENTE") : QStringLiteral("ID_PROVEEDOR")).asInteger();
    if (linked > 0) {
        openEditWindow(cliente ? QStringLiteral("TFClientes") : QStringLiteral("TFProveedores"), this, linked);
    } else if (Confirm(QStringLiteral("¿") + txt(cliente ? 588 : 589) + QLatin1Char('?'))) {
        // Unsaved edits are saved first; if that save fails, nothing is converted.
        if (p.isEditing() && !guardar())
            return;
        // A failed conversion shows a message; the buttons are redrawn after either outcome.
        if (!(cliente ? pasar_a_cliente() : pasar_a_proveedor()))
            mensaje(txt(95));
    }
    enlaces();
}

void TFTercero::abreRegistro(const QString &argument)
{
    // "new" starts a new record. Any other argument is read as an ID, and a non-number becomes 0.
    if (argument == QLatin1String("new")) {
        nuevo();
        return;
    }
    const int id = argument.toInt();
    attempt([this, id] {
        const bool found = m_kind == Kind::Cliente     ? buscaCli(id)
                           : m_kind == Kind::Proveedor ? buscaProve(id)
                                                       : buscaOtros(id);
        // A found party goes straight into edit; otherwise a message gives the ID.
        if (found)
            party().edit();
        else
            mensaje(txt(4321).arg(id));
    });
    actualizaControles();
}

void registerPartyWindows()
{
    // Module windows are built directly on the current record. The edit windows below first load
    // the record by ID, or start a new one for a null ID, and return no window when the ID is not
    // found.
    registerModuleWindow(QStringLiteral("TFClientes"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFClientes(parent); });
    registerModuleWindow(QStringLiteral("TFProveedores"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFProveedores(parent); });
    registerModuleWindow(QStringLiteral("TFOtros"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFOtros(parent); });
    // The record is loaded into the shared ZCli dataset before the window is built, so the window
    // already has it at its first showEvent.
    registerEditWindow(QStringLiteral("TFClientes"), [](QWidget *parent, const QVariant &id) -> QWidget * {
        if (id.isNull())
            nuevoCli();
        else if (!buscaCli(id.toInt()))
            return nullptr;
        else
            datos().ZCli.edit();
        return new TFClientes(parent);
    });
    registerEditWindow(QStringLiteral("TFProveedores"), [](QWidget *parent, const QVariant &id) -> QWidget * {
        if (id.isNull())
            nuevoProve();
        else if (!buscaProve(id.toInt()))
            return nullptr;
        else
            datos().ZProve.edit();
        return new TFProveedores(parent);
    });
    registerEditWindow(QStringLiteral("TFOtros"), [](QWidget *parent, const QVariant &id) -> QWidget * {
        if (id.isNull())
            nuevoOtros();
        else if (!buscaOtros(id.toInt()))
            return nullptr;
        else
            datos().ZOtros.edit();
        return new TFOtros(parent);
    });
}

} // namespace quorvel

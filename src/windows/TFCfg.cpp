/*
 * Edits the company record held in ZEmp through a three-page form: identity and bank data, tax
 * rates with document counters and notices, then mail, logo, language file and verifactu settings.
 * Most controls are bound to ZEmp fields and commit through DbControl::commitAll. The counters,
 * IBAN, both passwords, language file, endpoint and certificate are plain widgets that showEvent
 * fills and guardar writes by hand. showEvent puts ZEmp into edit and refreshes everything each
 * time the window opens; passwords go to SecretStore, the endpoint and certificate to a settings
 * file. After a save succeeds or an edit is cancelled, the IBAN and password fields are cleared.
 */
#include "TFCfg.h"

#include "BoundControls.h"
#include "CatalogueWindows.h"
#include "IdMarker.h"
#include "NotesBox.h"
#include "banking/BankIds.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "core/Company.h"
#include "core/Numbering.h"
#include "core/TaxIds.h"
#include "data/RecordRules.h"
#include "data/SecretStore.h"
#include "data/TDatos.h"
#include "verifactu/VerifactuSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The two SMTP modes: their provider's server, both on the TLS submission port.
const QString kSmtpModo3 = QStringLiteral("smtp.gmail.com");
const QString kSmtpModo4 = QStringLiteral("smtp.office365.com");
// modoCorreo compares this with the stored port and rewrites the server fields only when either
// one differs.
const QString kPuertoTls = QStringLiteral("587");

// Spacing shared by every group box grid on the three pages.
QGridLayout *grid(QWidget *box)
{
    auto *g = new QGridLayout(box);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(8);
    return g;
}

// The caption id is handed to addField as its decimal text, e.g. 50 becomes "50".
void place(QGridLayout *g, int row, int col, DbControl *control, int captionId, int span = 1)
{
    TMyForm::addField(g, row, col, control, span, QString::number(captionId));
}

// Password fields are never bound: guardar sends what is typed to SecretStore, and showEvent,
// guardar and cancelar empty them.
QLineEdit *passwordEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(200);
    return e;
}

// ISO code of the country chosen in ZEmp's PAIS, used to judge the tax id and to build the
// creditor code.
QString isoPaisEmpresa() { return buscaISOPais(datos(), datos().ZEmp.field(QStringLiteral("PAIS")).asInteger()); }

} // namespace

TFCfg::TFCfg(QWidget *parent) : TMyForm(parent, QStringLiteral("FCfg"))
{
    setWindowTitle(QStringLiteral("136"));
    setActiveSource(&datos().ZEmp);
    // Neither Close nor New: OK and Cancel always show.
    setFinAllowed(false);
    setNuevoAllowed(false);
    pageControl()->addTab(paginaGeneral(), QStringLiteral("163"));
    pageControl()->addTab(paginaEconomica(), QStringLiteral("132"));
    pageControl()->addTab(paginaCorreo(), QStringLiteral("137"));
    pageControl()->setCurrentIndex(0);
    // Index 2 is the mail page, the third tab added; opening it re-runs modoCorreo so the server
    // box and fields match the stored mode.
    connect(pageControl(), &QTabWidget::currentChanged, this, guarded([this](int index) {
                if (index == 2)
                    modoCorreo();
            }));
    resize(820, 600);
}

TFCfg::~TFCfg() = default;

QWidget *TFCfg::paginaGeneral()
{
    Dataset *e = &datos().ZEmp;
    auto *page = new QWidget(pageControl());
    page->setObjectName(QStringLiteral("tsGeneral"));
    auto *layout = new QVBoxLayout(page);

    auto *gbDatos = new QGroupBox(QStringLiteral("133"), page);
    gbDatos->setObjectName(QStringLiteral("gbDatos"));
    QGridLayout *g = grid(gbDatos);
    // Kept as a member because marcaIdentificadores reads its text and guardar moves focus to it.
    m_cif = bound<DBEdit>(gbDatos, e, "CIF");
    m_cifMarker = new QLabel(gbDatos);
    m_cifMarker->setObjectName(QStringLiteral("lbCifMarca"));
    auto *nombre = bound<DBEdit>(gbDatos, e, "NOMBRE");
    auto *pais = bound<DBLookupCombo>(gbDatos, e, "PAIS");
    pais->setList(&datos().ZPais, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
    auto *domicilio = bound<DBEdit>(gbDatos, e, "DOMICILIO");
    auto *poblacion = bound<DBEdit>(gbDatos, e, "POBLACION");
    auto *cdpostal = bound<DBEdit>(gbDatos, e, "CDPOSTAL");
    auto *provincia = bound<DBLookupCombo>(gbDatos, e, "PROVINCIA");
    provincia->setList(&datos().ZProvincia, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
    provincia->setPicker(catalogPicker(QStringLiteral("TFProvincias")));
    provincia->pickButton()->setObjectName(QStringLiteral("btProvincias"));
    provincia->pickButton()->setToolTip(txt(173));
    auto *telefono = bound<DBEdit>(gbDatos, e, "TELEFONO");
    auto *fax = bound<DBEdit>(gbDatos, e, "FAX");
    auto *mail = bound<DBEdit>(gbDatos, e, "MAIL");
    place(g, 0, 0, m_cif, 50);
    g->addWidget(m_cifMarker, 0, 2, 1, 2);
    place(g, 1, 0, nombre, 51, 2);
    place(g, 2, 0, pais, 253);
    place(g, 3, 0, domicilio, 52, 2);
    place(g, 4, 0, poblacion, 53, 2);
    place(g, 5, 0, cdpostal, 56);
    place(g, 5, 1, provincia, 4610);
    place(g, 6, 0, telefono, 58);
    place(g, 6, 1, fax, 59);
    place(g, 7, 0, mail, 61, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    layout->addWidget(gbDatos);
    // textEdited fires only on typing, not on text set by code, so the loaded value is judged by
    // the call in showEvent.
    connect(m_cif, &QLineEdit::textEdited, this, guarded([this] { marcaIdentificadores(); }));

    auto *gbBanco = new QGroupBox(QStringLiteral("434"), page);
    gbBanco->setObjectName(QStringLiteral("gbBanco"));
    QGridLayout *b = grid(gbBanco);
    auto *cuenta = bound<DBLookupCombo>(gbBanco, e, "CUENTA");
    cuenta->setList(&datos().ZCuentas, QStringLiteral("ID"), QStringLiteral("IBAN"), QStringLiteral("76"));
    cuenta->setRefreshOnDrop(true);
    cuenta->setPicker(catalogPicker(QStringLiteral("TFCuentas")));
    cuenta->pickButton()->setObjectName(QStringLiteral("btCuentas"));
    cuenta->pickButton()->setToolTip(txt(173));
    place(b, 0, 0, cuenta, 64, 2);
    // Not bound: an IBAN typed here is turned into an account id by cuentaDeIban in guardar and
    // written to CUENTA; it starts empty on every show.
    m_iban = new QLineEdit(gbBanco);
    m_iban->setObjectName(QStringLiteral("edIban"));
    m_iban->setPlaceholderText(QStringLiteral("ES00 0000 0000 0000 0000 0000"));
    m_iban->setMaxLength(42);
    m_iban->setMaximumWidth(340);
    auto *lbIban = new QLabel(QStringLiteral("4611"), gbBanco);
    lbIban->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbIban->setBuddy(m_iban);
    m_ibanMarker = new QLabel(gbBanco);
    m_ibanMarker->setObjectName(QStringLiteral("lbIbanMarca"));
    b->addWidget(lbIban, 1, 0);
    b->addWidget(m_iban, 1, 1);
    b->addWidget(m_ibanMarker, 1, 2, 1, 2);
    b->setColumnStretch(2, 1);
    auto *lbAcreedor = new QLabel(QStringLiteral("4612"), gbBanco);
    lbAcreedor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Filled by marcaIdentificadores; empty while the tax id does not pass its check.
    m_acreedor = new QLabel(gbBanco);
    m_acreedor->setObjectName(QStringLiteral("lbAcreedor"));
    m_acreedor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    b->addWidget(lbAcreedor, 2, 0);
    b->addWidget(m_acreedor, 2, 1, 1, 3);
    b->setColumnStretch(1, 1);
    layout->addWidget(gbBanco);
    layout->addStretch();
    connect(m_iban, &QLineEdit::textEdited, this, guarded([this] { marcaIdentificadores(); }));
    return page;
}

QWidget *TFCfg::paginaEconomica()
{
    Dataset *e = &datos().ZEmp;
    auto *page = new QWidget(pageControl());
    page->setObjectName(QStringLiteral("tsEconomica"));
    auto *layout = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;

    auto *gbImpuestos = new QGroupBox(QStringLiteral("121"), page);
    gbImpuestos->setObjectName(QStringLiteral("gbImpuestos"));
    QGridLayout *g = grid(gbImpuestos);
    // Two column heads: caption 116 over column 1, 122 over column 2.
    for (int c : {116, 122}) {
        auto *head = new QLabel(QString::number(c), gbImpuestos);
        head->setAlignment(Qt::AlignCenter);
        g->addWidget(head, 0, c == 116 ? 1 : 2);
    }
    // One row per rate: the IVA field in column 1, the matching RE field in column 2; IRPF gets
    // row 4 alone.
    const char *rates[3][2] = {
        {"IVA_GENERAL", "RE_GENERAL"}, {"IVA_REDUCIDO", "RE_REDUCIDO"}, {"IVA_SUPERREDUCIDO", "RE_SUPERREDUCIDO"}};
    const int rows[3] = {118, 119, 120};
    for (int r = 0; r < 3; ++r) {
        auto *iva = bound<DBNumber>(gbImpuestos, e, rates[r][0]);
        auto *re = bound<DBNumber>(gbImpuestos, e, rates[r][1]);
        for (DBNumber *n : {iva, re}) {
            n->setMaxLength(6);
            n->setFixedWidth(110);
        }
        g->addWidget(caption(gbImpuestos, rows[r], iva), r + 1, 0);
        g->addWidget(iva, r + 1, 1);
        g->addWidget(re, r + 1, 2);
    }
    auto *irpf = bound<DBNumber>(gbImpuestos, e, "IRPF");
    irpf->setMaxLength(6);
    irpf->setFixedWidth(110);
    g->addWidget(caption(gbImpuestos, 123, irpf), 4, 0);
    g->addWidget(irpf, 4, 1);
    left->addWidget(gbImpuestos);

    auto *gbNumeracion = new QGroupBox(QStringLiteral("124"), page);
    gbNumeracion->setObjectName(QStringLiteral("gbNumeracion"));
    QGridLayout *n = grid(gbNumeracion);
    auto *head = new QLabel(QStringLiteral("128"), gbNumeracion);
    head->setAlignment(Qt::AlignCenter);
    n->addWidget(head, 0, 1);
    // ZEmp column names with their caption ids. The spin boxes are not bound: showEvent reads each
    // column through d.empresa and guardar hands the values to guardaEmpresa.
    const QList<QPair<QString, int>> counters = {{QStringLiteral("PRESUPUESTO"), 78},
                                                 {QStringLiteral("FACTURA_A"), 127},
                                                 {QStringLiteral("FACTURA_B"), 130},
                                                 {QStringLiteral("FACTURA_R"), 131},
                                                 {QStringLiteral("PROFORMA"), 279}};
    int row = 1;
    for (const auto &[column, captionId] : counters) {
        auto *spin = new QSpinBox(gbNumeracion);
        spin->setObjectName(QStringLiteral("se") + column);
        // QSpinBox clamps setValue into this range, so a stored value outside it is shown, and
        // saved back, as the nearest bound.
        spin->setRange(0, 99999999);
        spin->setMaximumWidth(140);
        auto *label = new QLabel(QString::number(captionId), gbNumeracion);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(spin);
        n->addWidget(label, row, 0);
        n->addWidget(spin, row, 1);
        m_counters.insert(column, spin);
        ++row;
    }
    n->setColumnStretch(2, 1);
    left->addWidget(gbNumeracion);
    left->addStretch();
    layout->addLayout(left, 2);

    auto *notices = new QTabWidget(page);
    notices->setObjectName(QStringLiteral("pcAvisos"));
    auto *lopdPage = new QWidget(notices);
    auto *ll = new QVBoxLayout(lopdPage);
    // Reloaded in showEvent, so each opening shows the stored notice text.
    m_lopd = new NotesBox(lopdPage, e, QStringLiteral("TXT_LOPD"), 134, QStringLiteral("btLOPD"));
    m_lopd->editButton()->setToolTip(txt(171));
    ll->addWidget(m_lopd);
    notices->addTab(lopdPage, QStringLiteral("134"));
    auto *inscritoPage = new QWidget(notices);
    auto *il = new QVBoxLayout(inscritoPage);
    il->addWidget(bound<DBMemo>(inscritoPage, e, "INSCRITO"));
    notices->addTab(inscritoPage, QStringLiteral("305"));
    layout->addWidget(notices, 3);
    return page;
}

QWidget *TFCfg::paginaCorreo()
{
    Dataset *e = &datos().ZEmp;
    auto *page = new QWidget(pageControl());
    page->setObjectName(QStringLiteral("tsCorreo"));
    auto *layout = new QGridLayout(page);

    auto *gbCorreo = new QGroupBox(QStringLiteral("4613"), page);
    gbCorreo->setObjectName(QStringLiteral("gbCorreo"));
    auto *cl = new QVBoxLayout(gbCorreo);
    auto *modeRow = new QHBoxLayout;
    // The stored values are "1" to "4"; "3" and "4" are the SMTP modes that show the server box
    // and fix server and port, the other two hide it.
    m_outlook = bound<DBCombo>(gbCorreo, e, "OUTLOOK");
    m_outlook->addValue(QStringLiteral("157"), QStringLiteral("1"));
    m_outlook->addValue(QStringLiteral("611"), QStringLiteral("2"));
    m_outlook->addValue(QStringLiteral("612"), QStringLiteral("3"));
    m_outlook->addValue(QStringLiteral("4614"), QStringLiteral("4"));
    modeRow->addWidget(caption(gbCorreo, 292, m_outlook));
    modeRow->addWidget(m_outlook, 1);
    cl->addLayout(modeRow);
    m_server = new QGroupBox(QStringLiteral("139"), gbCorreo);
    m_server->setObjectName(QStringLiteral("gbServidor"));
    QGridLayout *s = grid(m_server);
    auto *usuario = bound<DBEdit>(m_server, e, "SMTP_USER");
    auto *smtp = bound<DBEdit>(m_server, e, "SMTP");
    // Server and port are read-only: modoCorreo writes them from the chosen mode.
    smtp->setControlReadOnly(true);
    auto *puerto = bound<DBEdit>(m_server, e, "SMTP_PUERTO");
    puerto->setControlReadOnly(true);
    m_smtpPass = passwordEdit(m_server, "edSmtpPass");
    place(s, 0, 0, usuario, 140);
    s->addWidget(new QLabel(QStringLiteral("8"), m_server), 1, 0, Qt::AlignRight);
    s->addWidget(m_smtpPass, 1, 1);
    place(s, 2, 0, smtp, 139);
    place(s, 3, 0, puerto, 303);
    m_passNote = new QLabel(m_server);
    m_passNote->setObjectName(QStringLiteral("lbClaveNota"));
    m_passNote->setWordWrap(true);
    s->addWidget(m_passNote, 4, 0, 1, 2);
    cl->addWidget(m_server);
    cl->addStretch();
    layout->addWidget(gbCorreo, 0, 0, 2, 1);
    // activated fires only on a user choice; the stored mode is applied when the mail tab is
    // opened.
    connect(m_outlook, &QComboBox::activated, this, guarded([this] { modoCorreo(); }));

    auto *gbLogo = new QGroupBox(QStringLiteral("156"), page);
    gbLogo->setObjectName(QStringLiteral("gbLogo"));
    auto *lg = new QVBoxLayout(gbLogo);
    m_logo = new QLabel(gbLogo);
    m_logo->setObjectName(QStringLiteral("imLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setMinimumSize(260, 110);
    m_logo->setFrameShape(QFrame::StyledPanel);
    auto *btLogo = new QPushButton(QStringLiteral("156"), gbLogo);
    btLogo->setObjectName(QStringLiteral("btLogo"));
    lg->addWidget(m_logo, 1);
    lg->addWidget(btLogo, 0, Qt::AlignRight);
    layout->addWidget(gbLogo, 0, 1);
    connect(btLogo, &QPushButton::clicked, this, guarded([this] {
                const QString file =
                    QFileDialog::getOpenFileName(this, txt(304), globals().settings.programFolder,
                                                 txt(4615) + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif)"));
                if (!file.isEmpty())
                    cargaLogo(file);
            }));

    auto *gbIdioma = new QGroupBox(QStringLiteral("82"), page);
    gbIdioma->setObjectName(QStringLiteral("gbIdioma"));
    auto *rl = new QHBoxLayout(gbIdioma);
    // Read-only: it changes only through eligeRecurso, and cancelar restores m_recursoGuardado.
    m_recurso = new QLineEdit(gbIdioma);
    m_recurso->setObjectName(QStringLiteral("edRecurso"));
    m_recurso->setReadOnly(true);
    auto *btRecurso = new QToolButton(gbIdioma);
    btRecurso->setObjectName(QStringLiteral("btRecurso"));
    btRecurso->setText(QStringLiteral("…"));
    btRecurso->setToolTip(txt(304));
    auto *lbRecurso = new QLabel(QStringLiteral("81"), gbIdioma);
    lbRecurso->setBuddy(btRecurso);
    rl->addWidget(lbRecurso);
    rl->addWidget(m_recurso, 1);
    rl->addWidget(btRecurso);
    layout->addWidget(gbIdioma, 1, 1);
    connect(btRecurso, &QToolButton::clicked, this, guarded([this] {
                const QString file = QFileDialog::getOpenFileName(this, txt(304), globals().settings.programFolder,
                                                                  QStringLiteral("XML (*.xml)"));
                if (!file.isEmpty())
                    eligeRecurso(file);
            }));

    auto *gbVf = new QGroupBox(QStringLiteral("3930"), page);
    gbVf->setObjectName(QStringLiteral("gbVeriFactu"));
    QGridLayout *v = grid(gbVf);
    // Bound to ZEmp's VERIFACTU field, whereas the endpoint and certificate beside it live in the
    // settings file.
    auto *activo = new DBCheck(QStringLiteral("4616"), gbVf);
    activo->setObjectName(QStringLiteral("DBVERIFACTU"));
    activo->setDataField(e, QStringLiteral("VERIFACTU"));
    v->addWidget(activo, 0, 1);
    m_endpoint = new QLineEdit(gbVf);
    m_endpoint->setObjectName(QStringLiteral("edEndpoint"));
    m_certificado = new QLineEdit(gbVf);
    m_certificado->setObjectName(QStringLiteral("edCertificado"));
    auto *btCert = new QToolButton(gbVf);
    btCert->setObjectName(QStringLiteral("btCertificado"));
    btCert->setText(QStringLiteral("…"));
    m_certPass = passwordEdit(gbVf, "edCertPass");
    // Grid rows 1 to 3 hold endpoint, certificate and password; btCert goes on row 2 beside the
    // certificate path.
    const QList<QPair<int, QWidget *>> rowsVf = {{4617, m_endpoint}, {4618, m_certificado}, {8, m_certPass}};
    int r = 1;
    for (const auto &[id, w] : rowsVf) {
        auto *l = new QLabel(QString::number(id), gbVf);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setBuddy(w);
        v->addWidget(l, r, 0);
        v->addWidget(w, r, 1);
        ++r;
    }
    v->addWidget(btCert, 2, 2);
    v->setColumnStretch(1, 1);
    layout->addWidget(gbVf, 2, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(3, 1);
    connect(btCert, &QToolButton::clicked, this, guarded([this] {
                const QString file = QFileDialog::getOpenFileName(this, txt(304), QDir::homePath(),
                                                                  QStringLiteral("PKCS#12 (*.p12 *.pfx)"));
                if (!file.isEmpty())
                    m_certificado->setText(file);
            }));
    return page;
}

void TFCfg::showEvent(QShowEvent *event)
{
    TDatos &d = datos();
    // Each lookup dataset opens in its own attempt, so a failure with one does not keep the other
    // from opening.
    for (Dataset *ds : {&d.ZPais, &d.ZCuentas})
        attempt([ds] {
            if (!ds->isActive())
                ds->open();
        });
    attempt([&d] {
        if (!d.ZEmp.isActive())
            d.ZEmp.open();
        // ZEmp is put into edit on every show so the bound controls edit the row directly.
        if (!d.ZEmp.isEditing())
            d.ZEmp.edit();
        // The province list follows the company's country.
        buscaProvincias(d, d.ZEmp.field(QStringLiteral("PAIS")).asString());
    });
    // Counters are reread on every show, so values changed in the spin boxes but not saved are
    // dropped.
    for (auto it = m_counters.cbegin(); it != m_counters.cend(); ++it)
        it.value()->setValue(d.empresa(it.key()).toInt());
    // Kept so cancelar can put back the file name in use.
    m_recursoGuardado = d.ZEmp.field(QStringLiteral("RECURSO")).asString();
    m_recurso->setText(m_recursoGuardado);
    // IBAN and passwords start blank; an existing password shows only as the placeholder set by
    // leeVerifactu.
    m_iban->clear();
    m_smtpPass->clear();
    m_certPass->clear();
    leeVerifactu();
    pageControl()->setCurrentIndex(0);
    actualizaControles();
    m_lopd->reload();
    marcaIdentificadores();
    muestraLogo();
    TMyForm::showEvent(event);
}

void TFCfg::leeVerifactu()
{
    // The settings file is read afresh on every show.
    const auto s = verifactu::VerifactuSettings::load(verifactu::VerifactuSettings::defaultPath());
    m_endpoint->setText(s.endpoint);
    m_certificado->setText(s.certificado);
    fb::Connection &c = datos().db();
    bool stored = false;
    // A certificate password counts as stored when SecretStore has one or the settings file still
    // holds a clave; only then is placeholder text 4619 shown.
    attempt([&] { stored = SecretStore::existe(c, SecretStore::kCertificado) || !s.clave.isEmpty(); });
    m_certPass->setPlaceholderText(stored ? txt(4619) : QString());
    attempt([&] {
        // Same test for SMTP, where the leftover lives in the company's SMTP_PASS value instead of
        // the settings file.
        stored = SecretStore::existe(c, SecretStore::kSmtp) ||
                 !datos().empresa(QStringLiteral("SMTP_PASS")).toString().isEmpty();
    });
    m_smtpPass->setPlaceholderText(stored ? txt(4619) : QString());
    // The note depends on where SecretStore keeps secrets: one text for the keyring, another for
    // anywhere else.
    m_passNote->setText(SecretStore::destino() == SecretStore::Where::Keyring ? txt(4620) : txt(4621));
}

void TFCfg::marcaIdentificadores()
{
    const QString iso = isoPaisEmpresa();
    const QString cif = m_cif->text();
    showVerdict(m_cifMarker, checkTaxId(cif, iso), 4308);
    showVerdict(m_ibanMarker, checkIban(m_iban->text()), 4312);
    QString acreedor;
    // The creditor code is built only for a valid tax id, from the adjusted id, the country (ES
    // when none) and "000"; any std::exception while building it leaves the label empty.
    if (checkTaxId(cif, iso).isValid()) {
        try {
            acreedor = DC_MOD_97_10(AjustaCIF(cif), iso.isEmpty() ? QStringLiteral("ES") : iso, QStringLiteral("000"));
        } catch (const std::exception &) {
        }
    }
    m_acreedor->setText(acreedor);
}

void TFCfg::muestraLogo()
{
    // With ZEmp closed the bytes are empty, and QImage::fromData then gives a null image, which
    // clears the picture below.
    const QByteArray bytes =
        datos().ZEmp.isActive() ? datos().ZEmp.field(QStringLiteral("LOGO")).value().toByteArray() : QByteArray();
    QImage img = QImage::fromData(bytes);
    if (img.isNull()) {
        m_logo->setPixmap({});
        return;
    }
    // Scaled to fit the 260x110 minimum keeping proportions: a 520x110 image is shown at 260x55.
    m_logo->setPixmap(
        QPixmap::fromImage(img.scaled(m_logo->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TFCfg::cargaLogo(const QString &file)
{
    QString error;
    const QByteArray png = logoEmpresa(file, &error);
    // Empty bytes mean the file could not be used; the error text then says why.
    if (png.isEmpty()) {
        mensaje(txt(4622).arg(QFileInfo(file).fileName(), error));
        return false;
    }
    Dataset &e = datos().ZEmp;
    // The logo is only set in the record; it reaches the database when guardar saves.
    if (!e.isEditing())
        e.edit();
    e.field(QStringLiteral("LOGO")).setValue(png);
    muestraLogo();
    return true;
}

bool TFCfg::eligeRecurso(const QString &file)
{
    const QFileInfo source(file);
    // The file name is appended straight to programFolder; the fallback adds the slash itself.
    const QString folder = globals().settings.programFolder.isEmpty() ? QDir::currentPath() + QLatin1Char('/')
                                                                      : globals().settings.programFolder;
    const QString target = folder + source.fileName();
    // When the chosen file already is the target, nothing is copied and only the record changes.
    if (QFileInfo(target).absoluteFilePath() != source.absoluteFilePath()) {
        // Copied whole or not at all: the texts are read from it at the next start.
        QFile in(file);
        QSaveFile out(target);
        // QSaveFile writes aside and replaces the target only on commit, so a failed copy leaves
        // any file already there untouched. The reported error is the source's if it failed, else
        // the target's.
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 ||
            !out.commit()) {
            mensaje(
                txt(4623).arg(source.fileName(), in.error() != QFile::NoError ? in.errorString() : out.errorString()));
            return false;
        }
    }
    Dataset &e = datos().ZEmp;
    if (!e.isEditing())
        e.edit();
    // Only the name is stored, since the file now sits in the program folder.
    e.field(QStringLiteral("RECURSO")).setValue(source.fileName());
    m_recurso->setText(source.fileName());
    return true;
}

void TFCfg::modoCorreo()
{
    Dataset &e = datos().ZEmp;
    const QString mode = m_outlook->currentData().toString();
    const bool smtp = mode == QLatin1String("3") || mode == QLatin1String("4");
    m_server->setVisible(smtp);
    // Nothing is written when the mode is not SMTP or ZEmp is closed.
    if (!smtp || !e.isActive())
        return;
    const QString server = mode == QLatin1String("3") ? kSmtpModo3 : kSmtpModo4;
    // Matching values are not rewritten, so merely opening the tab changes no field.
    if (e.field(QStringLiteral("SMTP")).asString() == server &&
        e.field(QStringLiteral("SMTP_PUERTO")).asString() == kPuertoTls)
        return;
    if (!e.isEditing())
        e.edit();
    e.field(QStringLiteral("SMTP")).setValue(server);
    e.field(QStringLiteral("SMTP_PUERTO")).setValue(kPuertoTls);
}

bool TFCfg::guardar()
{
    // Bound controls commit first; if any refuses, nothing else is saved.
    if (!DbControl::commitAll(this))
        return false;
    TDatos &d = datos();
    Dataset &e = d.ZEmp;
    const QString iban = m_iban->text().trimmed();
    // A blank IBAN leaves CUENTA as it is. An invalid one stops the save on the general tab with
    // focus on it; text 4313 is added for a bad check result and 4314 for any other state.
    if (!iban.isEmpty() && !checkIban(iban).isValid()) {
        pageControl()->setCurrentIndex(0);
        m_iban->setFocus(Qt::OtherFocusReason);
        mensaje(txt(4604) + QLatin1Char(' ') + txt(checkIban(iban).state == IdState::BadCheck ? 4313 : 4314));
        return false;
    }
    // Counter values are read out of the widgets before the attempt, which writes them through
    // guardaEmpresa.
    QMap<QString, int> counters;
    for (auto it = m_counters.cbegin(); it != m_counters.cend(); ++it)
        counters.insert(it.key(), it.value()->value());
    const QString smtpPass = m_smtpPass->text();
    const QString certPass = m_certPass->text();
    const bool saved = attempt([&] {
        if (!e.isEditing())
            e.edit();
        if (!iban.isEmpty())
            e.field(QStringLiteral("CUENTA")).setValue(cuentaDeIban(d.db(), iban));
        // A password left in the company row by an older version moves to the store.
        QString legacy = e.field(QStringLiteral("SMTP_PASS")).asString();
        // A leftover password is moved only when no new one was typed, since a typed one is stored
        // below anyway; the field is cleared either way.
        if (!legacy.isEmpty()) {
            if (smtpPass.isEmpty())
                SecretStore::guarda(d.db(), SecretStore::kSmtp, legacy);
            e.field(QStringLiteral("SMTP_PASS")).clear();
        }
        // These steps run in order inside one attempt, so the secrets and the settings file are
        // written after guardaEmpresa.
        guardaEmpresa(d, counters);
        if (!smtpPass.isEmpty())
            SecretStore::guarda(d.db(), SecretStore::kSmtp, smtpPass);
        if (!certPass.isEmpty())
            SecretStore::guarda(d.db(), SecretStore::kCertificado, certPass);
        auto s = verifactu::VerifactuSettings::load(verifactu::VerifactuSettings::defaultPath());
        // The settings file is rewritten only when the trimmed endpoint or certificate differs
        // from what it holds.
        if (s.endpoint != m_endpoint->text().trimmed() || s.certificado != m_certificado->text().trimmed()) {
            s.endpoint = m_endpoint->text().trimmed();
            s.certificado = m_certificado->text().trimmed();
            s.save(verifactu::VerifactuSettings::defaultPath());
        }
    });
    if (!saved) {
        // The record stays as the user left it, in edit.
        if (!e.isEditing())
            attempt([&e] { e.edit(); });
        const QString iso = isoPaisEmpresa();
        // When motivoIdentidadEmpresa gives a reason for the name and tax id, the general tab
        // opens with focus on the tax id.
        if (!motivoIdentidadEmpresa(e.field(QStringLiteral("NOMBRE")).asString(),
                                    e.field(QStringLiteral("CIF")).asString(), iso)
                 .isEmpty()) {
            pageControl()->setCurrentIndex(0);
            m_cif->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    // After a save the IBAN and passwords are cleared again, and the language file name now counts
    // as the saved one.
    m_iban->clear();
    m_smtpPass->clear();
    m_certPass->clear();
    m_recursoGuardado = m_recurso->text();
    return true;
}

void TFCfg::cancelar()
{
    // The base cancel runs first; the unbound widgets are then reset: the language name to the
    // last saved one, the IBAN and passwords to blank.
    TMyForm::cancelar();
    m_recurso->setText(m_recursoGuardado);
    m_iban->clear();
    m_smtpPass->clear();
    m_certPass->clear();
}

void registerTFCfg()
{
    // Registered under the name TFCfg as OpenKind::DialogKept; the factory builds a new TFCfg each
    // time it is called.
    registerModuleWindow(QStringLiteral("TFCfg"), OpenKind::DialogKept,
                         [](QWidget *parent) -> QWidget * { return new TFCfg(parent); });
}

} // namespace quorvel

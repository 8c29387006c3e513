/*
 * A QWizard that fills in the open company's record on its first run. Five pages are built up
 * front under the ids from Page. Live markers judge the tax id and IBAN as they are typed, and
 * validateCurrentPage refuses to leave a page whose identity or IBAN is wrong. accept writes every
 * field to the company dataset ZEmp inside one attempt, then saves it with the series counters
 * through guardaEmpresa. A failed save cancels the edit and leaves the wizard open.
 */
#include "TFAsistente.h"

#include "IdMarker.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "core/Company.h"
#include "core/TaxIds.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Page ids given to setPage, so currentId() can be compared with them; the wizard moves through
// them by ascending id.
enum Page { Identidad, Impuestos, Numeracion, Banco, Logo };

// Rates of the tax chosen: general, reduced, super-reduced, and the equivalence surcharges.
struct Tipos
{
    double iva[3];
    double re[3];
};
// Default rates that ponTipos puts on the tax page; IGIC carries no surcharges, so all three are
// zero.
const Tipos kIva{{21, 10, 4}, {5.2, 1.4, 0.5}};
const Tipos kIgic{{7, 3, 0}, {0, 0, 0}};

// Builds a bare page with its object name, title and subtitle; the caller lays it out, and setPage
// takes ownership.
QWizardPage *newPage(const QString &title, const QString &subTitle, const char *name)
{
    auto *p = new QWizardPage;
    p->setObjectName(QLatin1String(name));
    p->setTitle(title);
    p->setSubTitle(subTitle);
    return p;
}

QLineEdit *edit(QWidget *parent, const char *name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    return e;
}

QDoubleSpinBox *rate(QWidget *parent, const QString &name)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, 99.99);
    s->setDecimals(2);
    s->setSuffix(QStringLiteral(" %"));
    s->setMaximumWidth(120);
    return s;
}

// Company counter columns, in the order of the numbering page's spin boxes; accept hands them to
// guardaEmpresa under these names.
const char *const kSeries[4] = {"FACTURA_A", "FACTURA_B", "FACTURA_R", "PRESUPUESTO"};

} // namespace

TFAsistente::TFAsistente(QWidget *parent) : QWizard(parent)
{
    setObjectName(QStringLiteral("FAsistente"));
    setWindowTitle(txt(4630));
    setWizardStyle(QWizard::ClassicStyle);
    // The first page has nothing before it, so it shows no Back button.
    setOption(QWizard::NoBackButtonOnStartPage);
    setPage(Identidad, paginaIdentidad());
    setPage(Impuestos, paginaImpuestos());
    setPage(Numeracion, paginaNumeracion());
    setPage(Banco, paginaBanco());
    setPage(Logo, paginaLogo());
    setButtonText(QWizard::NextButton, txt(4648));
    setButtonText(QWizard::BackButton, txt(4649));
    setButtonText(QWizard::FinishButton, txt(4650));
    setButtonText(QWizard::CancelButton, txt(4651));
    resize(720, 520);
}

TFAsistente::~TFAsistente() = default;

QWizardPage *TFAsistente::paginaIdentidad()
{
    QWizardPage *p = newPage(txt(4631), txt(4632), "wpIdentidad");
    auto *f = new QFormLayout(p);
    m_nombre = edit(p, "edNombre", 100);
    m_cif = edit(p, "edCif", 15);
    m_cifMarker = new QLabel(p);
    m_cifMarker->setObjectName(QStringLiteral("lbCifMarca"));
    m_domicilio = edit(p, "edDomicilio", 100);
    m_poblacion = edit(p, "edPoblacion", 50);
    m_cdpostal = edit(p, "edCdPostal", 10);
    m_cdpostal->setMaximumWidth(120);
    m_provincia = new QComboBox(p);
    m_provincia->setObjectName(QStringLiteral("cbProvincia"));
    // The first entry has a null value, so leaving it chosen stores no province.
    m_provincia->addItem(txt(76), QVariant());
    // Lists the provinces of the company's own country (PAIS) by name, each keeping its ID as item
    // data.
    attempt([this] {
        fb::Statement st(datos().db(),
                         QStringLiteral("SELECT ID, DESCRIPCION FROM PROVINCIAS WHERE PAIS = ? ORDER BY DESCRIPCION"));
        st.bind(0, datos().empresa(QStringLiteral("PAIS")).toString());
        st.execute();
        while (st.fetch())
            m_provincia->addItem(st.value(1).toString(), st.value(0));
    });
    f->addRow(txt(51), m_nombre);
    auto *cifRow = new QHBoxLayout;
    cifRow->addWidget(m_cif);
    cifRow->addWidget(m_cifMarker, 1);
    f->addRow(txt(50), cifRow);
    f->addRow(txt(52), m_domicilio);
    f->addRow(txt(53), m_poblacion);
    f->addRow(txt(56), m_cdpostal);
    f->addRow(txt(4610), m_provincia);
    // Each keystroke in the tax id reruns marca, which refreshes both the tax id marker and the
    // IBAN marker.
    connect(m_cif, &QLineEdit::textChanged, this, guarded([this] { marca(); }));
    return p;
}

QWizardPage *TFAsistente::paginaImpuestos()
{
    QWizardPage *p = newPage(txt(4633), txt(4634), "wpImpuestos");
    auto *g = new QGridLayout(p);
    m_impuesto = new QComboBox(p);
    m_impuesto->setObjectName(QStringLiteral("cbImpuesto"));
    m_impuesto->addItem(txt(4635), QStringLiteral("IVA"));
    m_impuesto->addItem(txt(4636), QStringLiteral("IGIC"));
    auto *lbImpuesto = new QLabel(txt(4637), p);
    lbImpuesto->setBuddy(m_impuesto);
    g->addWidget(lbImpuesto, 0, 0, Qt::AlignRight);
    // The tax choice spans the rate and surcharge columns; rows 2 to 4 below hold the general,
    // reduced and super-reduced rates.
    g->addWidget(m_impuesto, 0, 1, 1, 2);
    g->addWidget(new QLabel(txt(116), p), 1, 1);
    g->addWidget(new QLabel(txt(122), p), 1, 2);
    const int rows[3] = {118, 119, 120};
    for (int i = 0; i < 3; ++i) {
        m_tipos[i] = rate(p, QStringLiteral("seIva%1").arg(i));
        m_recargos[i] = rate(p, QStringLiteral("seRe%1").arg(i));
        g->addWidget(new QLabel(txt(rows[i]), p), i + 2, 0, Qt::AlignRight);
        g->addWidget(m_tipos[i], i + 2, 1);
        g->addWidget(m_recargos[i], i + 2, 2);
    }
    m_profesional = new QCheckBox(txt(4638), p);
    m_profesional->setObjectName(QStringLiteral("cbProfesional"));
    m_irpf = rate(p, QStringLiteral("seIrpf"));
    // IRPF starts at 15 and can be edited only while the professional box is ticked; if it is not
    // ticked, accept stores 0.
    m_irpf->setValue(15);
    m_irpf->setEnabled(false);
    g->addWidget(m_profesional, 5, 0, 1, 2);
    g->addWidget(m_irpf, 5, 2);
    g->setColumnStretch(3, 1);
    g->setRowStretch(6, 1);
    // Changing the tax overwrites all six rates with that tax's defaults and discards any edited
    // value.
    connect(m_impuesto, &QComboBox::currentIndexChanged, this, [this] { ponTipos(); });
    connect(m_profesional, &QCheckBox::toggled, m_irpf, &QWidget::setEnabled);
    // Fills the rates once for the initial IVA choice, because the items were added before the
    // signal was connected.
    ponTipos();
    return p;
}

QWizardPage *TFAsistente::paginaNumeracion()
{
    QWizardPage *p = newPage(txt(4639), txt(4640), "wpNumeracion");
    auto *f = new QFormLayout(p);
    const int captions[4] = {127, 130, 131, 78};
    for (int i = 0; i < 4; ++i) {
        m_primera[i] = new QSpinBox(p);
        m_primera[i]->setObjectName(QStringLiteral("sePrimera%1").arg(QLatin1String(kSeries[i])));
        m_primera[i]->setRange(1, 99999999);
        m_primera[i]->setMaximumWidth(140);
        // Shows the next number of each series, which is the stored counter plus one and at least
        // 1: a counter of 41 shows 42, and no counter shows 1. accept stores the value minus one.
        m_primera[i]->setValue(std::max(1, datos().empresa(QLatin1String(kSeries[i])).toInt() + 1));
        f->addRow(txt(captions[i]), m_primera[i]);
    }
    return p;
}

QWizardPage *TFAsistente::paginaBanco()
{
    QWizardPage *p = newPage(txt(4641), txt(4642), "wpBanco");
    auto *f = new QFormLayout(p);
    m_iban = edit(p, "edIban", 42);
    // The placeholder shows the grouped form in which a Spanish IBAN is typed.
    m_iban->setPlaceholderText(QStringLiteral("ES00 0000 0000 0000 0000 0000"));
    m_ibanMarker = new QLabel(p);
    m_ibanMarker->setObjectName(QStringLiteral("lbIbanMarca"));
    f->addRow(QStringLiteral("IBAN"), m_iban);
    f->addRow(QString(), m_ibanMarker);
    connect(m_iban, &QLineEdit::textChanged, this, guarded([this] { marca(); }));
    return p;
}

QWizardPage *TFAsistente::paginaLogo()
{
    QWizardPage *p = newPage(txt(4643), txt(4644), "wpLogo");
    auto *l = new QVBoxLayout(p);
    m_logo = new QLabel(p);
    m_logo->setObjectName(QStringLiteral("imLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setMinimumSize(300, 120);
    m_logo->setFrameShape(QFrame::StyledPanel);
    auto *bt = new QPushButton(txt(156), p);
    bt->setObjectName(QStringLiteral("btLogo"));
    bt->setAutoDefault(false); // Enter finishes the assistant; Space chooses a file
    l->addWidget(m_logo, 1);
    l->addWidget(bt, 0, Qt::AlignLeft);
    // A chosen file goes through eligeLogo; a cancelled dialog returns an empty name and changes
    // nothing.
    connect(bt, &QPushButton::clicked, this, guarded([this] {
                const QString file = QFileDialog::getOpenFileName(
                    this, txt(304), QString(), txt(4615) + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif)"));
                if (!file.isEmpty())
                    eligeLogo(file);
            }));
    return p;
}

void TFAsistente::ponTipos()
{
    const Tipos &t = m_impuesto->currentData().toString() == QLatin1String("IGIC") ? kIgic : kIva;
    for (int i = 0; i < 3; ++i) {
        m_tipos[i]->setValue(t.iva[i]);
        m_recargos[i]->setValue(t.re[i]);
    }
}

void TFAsistente::marca()
{
    // Both markers are refreshed whichever field changed, and the tax id is checked as a Spanish
    // one.
    showVerdict(m_cifMarker, checkTaxId(m_cif->text(), QStringLiteral("ES")), 4308);
    showVerdict(m_ibanMarker, checkIban(m_iban->text()), 4312);
}

bool TFAsistente::eligeLogo(const QString &file)
{
    QString error;
    // logoEmpresa returns the logo as PNG bytes, or an empty array with the reason in error.
    const QByteArray png = logoEmpresa(file, &error);
    if (png.isEmpty()) {
        mensaje(txt(4622).arg(QFileInfo(file).fileName(), error));
        // On failure, any logo chosen earlier stays chosen.
        return false;
    }
    m_logoPng = png;
    // The preview is scaled to the label's 300×120 minimum with its aspect ratio kept; accept
    // saves the PNG bytes themselves.
    m_logo->setPixmap(QPixmap::fromImage(
        QImage::fromData(png).scaled(m_logo->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return true;
}

bool TFAsistente::validateCurrentPage()
{
    // The identity page cannot be left while motivoIdentidadEmpresa gives a reason. Focus goes to
    // the name when it is blank, otherwise to the tax id.
    if (currentId() == Identidad) {
        const QString why = motivoIdentidadEmpresa(m_nombre->text(), m_cif->text(), QStringLiteral("ES"));
        if (!why.isEmpty()) {
            mensaje(why);
            (m_nombre->text().trimmed().isEmpty() ? m_nombre : m_cif)->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    if (currentId() == Banco) {
        const IdVerdict v = checkIban(m_iban->text());
        // An empty IBAN passes, and accept then writes no account. A non-empty IBAN must be valid,
        // and the message uses one text for BadCheck and another for any other invalid state.
        if (v.state != IdState::Empty && !v.isValid()) {
            mensaje(txt(4604) + QLatin1Char(' ') + txt(v.state == IdState::BadCheck ? 4313 : 4314));
            m_iban->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return QWizard::validateCurrentPage();
}

void TFAsistente::accept()
{
    TDatos &d = datos();
    Dataset &e = d.ZEmp;
    // ZEmp is opened and put in edit only when needed, then every field is set and guardaEmpresa
    // saves it; saved is false if any step fails.
    const bool saved = attempt([&] {
        if (!e.isActive())
            e.open();
        if (!e.isEditing())
            e.edit();
        auto set = [&e](const char *column, const QVariant &v) { e.field(QLatin1String(column)).setValue(v); };
        // Blank or whitespace-only text is stored as null, and other text is stored trimmed.
        auto text = [](QLineEdit *ed) {
            return ed->text().trimmed().isEmpty() ? QVariant() : QVariant(ed->text().trimmed());
        };
        set("NOMBRE", m_nombre->text().trimmed());
        set("CIF", checkTaxId(m_cif->text(), QStringLiteral("ES")).compact);
        set("DOMICILIO", text(m_domicilio));
        set("POBLACION", text(m_poblacion));
        set("CDPOSTAL", text(m_cdpostal));
        set("PROVINCIA", m_provincia->currentData());
        set("IMPUESTO", m_impuesto->currentData());
        const char *ivas[3] = {"IVA_GENERAL", "IVA_REDUCIDO", "IVA_SUPERREDUCIDO"};
        const char *res[3] = {"RE_GENERAL", "RE_REDUCIDO", "RE_SUPERREDUCIDO"};
        for (int i = 0; i < 3; ++i) {
            set(ivas[i], m_tipos[i]->value());
            set(res[i], m_recargos[i]->value());
        }
        set("IRPF", m_profesional->isChecked() ? QVariant(m_irpf->value()) : QVariant(0.0));
        // The logo and the account are written only when given, so an existing LOGO or CUENTA
        // otherwise stays untouched.
        if (!m_logoPng.isEmpty())
            set("LOGO", m_logoPng);
        if (!m_iban->text().trimmed().isEmpty())
            set("CUENTA", cuentaDeIban(d.db(), m_iban->text()));
        // Each counter is the first number chosen minus one, so choosing 1 as the first invoice
        // stores 0.
        QMap<QString, int> counters;
        for (int i = 0; i < 4; ++i)
            counters.insert(QLatin1String(kSeries[i]), m_primera[i]->value() - 1);
        guardaEmpresa(d, counters);
    });
    // A failed save cancels the pending edit of ZEmp and returns without accepting, so the wizard
    // stays open with its values.
    if (!saved) {
        if (e.isEditing())
            e.cancel();
        return;
    }
    QWizard::accept();
}

void asistenteSiFalta(QWidget *parent)
{
    TDatos *d = TDatos::instance();
    // Nothing runs without a data module or a connection, or when empresaSinIdentidad says the
    // company already has its identity.
    if (!d || !d->isConnected() || !empresaSinIdentidad(*d))
        return;
    TFAsistente wizard(parent);
    wizard.exec();
}

void registerTFAsistente()
{
    // The factory builds a new TFAsistente each time it is called.
    registerModuleWindow(QStringLiteral("TFAsistente"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFAsistente(parent); });
}

} // namespace quorvel

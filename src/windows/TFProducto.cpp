/*
 * Builds the product form over ZArt: a general tab with data-bound fields and the product text,
 * and a second tab with notes. The VAT combo is rebuilt from the company's rates at construction
 * and at each showing. The code box is editable only while inserting. Leaving it runs
 * compruebaCodigo, which refuses a code already in use and puts the focus back. registerTFProducto
 * registers the window for opening and for editing; for editing, the record is created or located
 * before the window is built.
 */
#include "TFProducto.h"

#include "BoundControls.h"
#include "CatalogueWindows.h"
#include "NotesBox.h"
#include "Pickers.h"
#include "VatCauseCombo.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "core/Documents.h"
#include "core/Products.h"
#include "data/TDatos.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// A control and its label; without a caption id the label is the column's catalogued title.
void place(QGridLayout *grid, int row, int col, DbControl *control, int captionId, int span = 1)
{
    // For example, captionId 294 passes "294" as the caption, while 0, as used for PVP and TOTAL,
    // passes an empty string.
    TMyForm::addField(grid, row, col, control, span, captionId > 0 ? QString::number(captionId) : QString());
}

} // namespace

TFProducto::TFProducto(QWidget *parent) : TMyForm(parent, QStringLiteral("FProducto"))
{
    setWindowTitle(QStringLiteral("289"));
    Dataset *a = &datos().ZArt;
    setActiveSource(a);

    auto *page = new QWidget(pageControl());
    page->setObjectName(QStringLiteral("tsGeneral"));
    pageControl()->addTab(page, QStringLiteral("163"));
    auto *layout = new QVBoxLayout(page);

    auto *gbDatos = new QGroupBox(QStringLiteral("133"), page);
    gbDatos->setObjectName(QStringLiteral("gbDatos"));
    auto *g = new QGridLayout(gbDatos);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(8);

    m_codigo = bound<DBEdit>(gbDatos, a, "ARTICULO");
    m_codigo->setMaximumWidth(220);
    // The code box is watched by eventFilter so the code is checked when the box loses the focus.
    m_codigo->installEventFilter(this);
    auto *activo = new DBCheck(QStringLiteral("102"), gbDatos);
    activo->setObjectName(QStringLiteral("DBACTIVO"));
    activo->setDataField(a, QStringLiteral("ACTIVO"));
    auto *descripcion = bound<DBEdit>(gbDatos, a, "DESCRIPCION");
    auto *servicio = bound<DBCombo>(gbDatos, a, "SERVICIO");
    // SERVICIO stores 0 or 1.
    servicio->addValue(QStringLiteral("288"), QStringLiteral("0"));
    servicio->addValue(QStringLiteral("290"), QStringLiteral("1"));
    auto *pvp = bound<DBMoney>(gbDatos, a, "PVP");
    auto *total = bound<DBMoney>(gbDatos, a, "TOTAL");
    m_iva = bound<DBCombo>(gbDatos, a, "IVA");
    m_iva->setProperty("keepItems", true);
    m_familia = bound<DBLookupCombo>(gbDatos, a, "FAMILIA");
    m_familia->setList(&datos().ZFamilia, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
    m_familia->setPicker(catalogPicker(QStringLiteral("TFFamilia")));
    m_familia->pickButton()->setObjectName(QStringLiteral("btFamilia"));
    m_familia->pickButton()->setToolTip(txt(173));
    m_proveedor = bound<DBLookupCombo>(gbDatos, a, "PROVEEDOR");
    m_proveedor->setList(&datos().ZBscProve, QStringLiteral("ID"), QStringLiteral("NOMBRE"), QStringLiteral("76"));
    m_proveedor->setRefreshOnDrop(true);
    m_proveedor->setPicker(pickerChooser(QStringLiteral("TFBuscarProveedor")));
    m_proveedor->pickButton()->setObjectName(QStringLiteral("btProveedor"));
    m_proveedor->pickButton()->setToolTip(txt(173));
    // Kept open whatever the product's rate: a taxed product may go at 0 % to some customers.
    auto *causa = vatCauseCombo(gbDatos, a, "CAUSA_IVA", 76);
    causa->setToolTip(QStringLiteral("4065"));
    for (DBLookupCombo *lookup : {m_familia, m_proveedor}) {
        // As a widget shortcut, F4 opens the picker of whichever of the family or supplier combos
        // has the focus.
        auto *f4 = new QShortcut(QKeySequence(Qt::Key_F4), lookup->combo(), nullptr, nullptr, Qt::WidgetShortcut);
        connect(f4, &QShortcut::activated, lookup, guarded([lookup] { lookup->pick(); }));
    }

    place(g, 0, 0, m_codigo, 294);
    g->addWidget(activo, 0, 3);
    place(g, 1, 0, descripcion, 70, 2);
    place(g, 2, 0, servicio, 292);
    place(g, 2, 1, m_familia, 295);
    place(g, 3, 0, pvp, 0);
    place(g, 3, 1, total, 0);
    place(g, 4, 0, m_iva, 116);
    place(g, 4, 1, m_proveedor, 297);
    // The cause combo spans both data columns on the last row.
    place(g, 5, 0, causa, 4062, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 2);
    layout->addWidget(gbDatos);

    auto *gbTexto = new QGroupBox(QStringLiteral("293"), page);
    gbTexto->setObjectName(QStringLiteral("gbTexto"));
    auto *tl = new QVBoxLayout(gbTexto);
    m_texto = new NotesBox(gbTexto, a, QStringLiteral("TEXTO"), 293);
    tl->addWidget(m_texto);
    layout->addWidget(gbTexto, 1);

    auto *notesPage = new QWidget(pageControl());
    notesPage->setObjectName(QStringLiteral("tsCondiciones"));
    pageControl()->addTab(notesPage, QStringLiteral("165"));
    auto *nl = new QVBoxLayout(notesPage);
    auto *gbNotas = new QGroupBox(QStringLiteral("69"), notesPage);
    gbNotas->setObjectName(QStringLiteral("gbNotas"));
    auto *gl = new QVBoxLayout(gbNotas);
    m_notas = new NotesBox(gbNotas, a, QStringLiteral("OBSERVACIONES"), 204);
    gl->addWidget(m_notas);
    nl->addWidget(gbNotas);

    // The rates are filled here so the combo has its values before the first record shows;
    // showEvent fills them again each time.
    rellenaIva();
    pageControl()->setCurrentIndex(0);
    resize(760, 520);
}

TFProducto::~TFProducto() = default;

void TFProducto::rellenaIva()
{
    m_iva->clearValues();
    // A leading entry with an empty value gives an empty rate field something to show.
    m_iva->addValue(QString(), QString());
    const QLocale locale;
    for (double rate : tiposIvaEmpresa(datos().empresa()))
        m_iva->addValue(locale.toString(rate) + QStringLiteral(" %"), QLocale::c().toString(rate));
    m_iva->reload();
}

void TFProducto::ActiveSourceStateChange()
{
    TMyForm::ActiveSourceStateChange();
    // m_codigo is created after setActiveSource in the constructor, so a state change before then
    // skips the code box.
    if (m_codigo) {
        const Dataset *a = activeSource();
        // Only a record being inserted gets an editable code; an existing product keeps its code,
        // and with no source the box stays read-only.
        m_codigo->setControlReadOnly(!a || a->state() != Dataset::State::Insert);
    }
}

void TFProducto::showEvent(QShowEvent *event)
{
    try {
        Dataset &prov = datos().ZBscProve;
        // The supplier list is refreshed or opened and the families are opened; failures are
        // ignored so the window still shows.
        prov.isActive() ? prov.refresh() : prov.open();
        if (!datos().ZFamilia.isActive())
            datos().ZFamilia.open();
    } catch (const std::exception &) {
    }
    rellenaIva();
    actualizaControles();
    TMyForm::showEvent(event);
}

bool TFProducto::eventFilter(QObject *watched, QEvent *event)
{
    // m_checking is set while the in-use message is up, so the focus that message takes does not
    // start another check.
    if (watched == m_codigo && event->type() == QEvent::FocusOut && !m_checking) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Cancelling, or the window losing the focus to another one, is no leaving of the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            QApplication::focusWidget() != btNo())
            QTimer::singleShot(0, this, guarded([this] { compruebaCodigo(); }));
    }
    return TMyForm::eventFilter(watched, event);
}

bool TFProducto::compruebaCodigo()
{
    const Dataset *a = activeSource();
    // Outside insertion the code cannot change, so it passes.
    if (!a || a->state() != Dataset::State::Insert)
        return true;
    // The code as the field keeps it (in capitals), or as typed when the field refused it.
    const QString stored = a->field(QStringLiteral("ARTICULO")).asString();
    // For example, a field storing "AB1" is checked as is; with the field empty, typed "ab1" is
    // checked as "AB1".
    if (!codigoArticuloOcupado(stored.isEmpty() ? m_codigo->text().toUpper() : stored))
        return true;
    m_checking = true;
    mensaje(txt(294) + txt(296));
    m_checking = false;
    // The first tab is shown before the code box takes the focus and its text is selected for
    // retyping.
    pageControl()->setCurrentIndex(0);
    m_codigo->setFocus(Qt::OtherFocusReason);
    m_codigo->selectAll();
    return false;
}

void TFProducto::nuevo()
{
    // The general tab is shown first, so the new product starts on its code.
    pageControl()->setCurrentIndex(0);
    abreRegistro(QStringLiteral("new"));
}

void TFProducto::abreRegistro(const QString &argument)
{
    // Failures are handled by attempt with an empty title; here the argument is looked up as text.
    attempt(
        [&argument] {
            if (argument == QLatin1String("new"))
                nuevoProducto();
            else if (buscaProducto(argument))
                datos().ZArt.edit();
            else
                mensaje(txt(4433).arg(argument));
        },
        QString());
    // The controls are refreshed after every outcome, including a record that was not found.
    actualizaControles();
}

// ---------------------------------------------------------------------------------------------

void registerTFProducto()
{
    // The module window factory builds a new TFProducto for the given parent.
    registerModuleWindow(QStringLiteral("TFProducto"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFProducto(parent); });
    registerEditWindow(QStringLiteral("TFProducto"), [](QWidget *parent, const QVariant &code) -> QWidget * {
        // A null code creates a new product, and any other code is looked up and put in edit; the
        // window is built only afterwards, so it opens on that record. A code that is not found
        // returns nullptr and no window is made.
        if (code.isNull()) {
            nuevoProducto();
        } else {
            if (!buscaProducto(code.toString()))
                return nullptr;
            datos().ZArt.edit();
        }
        return new TFProducto(parent);
    });
}

} // namespace quorvel

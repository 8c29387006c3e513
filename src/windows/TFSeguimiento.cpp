/*
 * Edits one follow-up entry held in the shared ZSeg record. Most fields are bound controls, but
 * the start date and time, the category and the notes are plain widgets: muestraEntrada fills them
 * from the record whenever controls are updated or the window is shown, and guardar commits the
 * bound controls before passing the plain values to aceptaSeguimiento. The party kind stored in
 * GRUPO_ORIGEN decides which list and which search window serve the party lookup. Registration
 * makes the window openable on its own and as the editor for an entry id or for a party map, the
 * latter locking the party.
 */
#include "TFSeguimiento.h"
#include "ListPictures.h"

#include "BoundControls.h"
#include "CatalogueWindows.h"
#include "Pickers.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "core/FollowUp.h"
#include "data/DatasetModel.h"
#include "data/TDatos.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Values stored in GRUPO_ORIGEN for the party kind; the origin combo offers exactly these three.
constexpr int kCustomer = 100;
constexpr int kSupplier = 200;
constexpr int kOther = 300;
// Item role holding each category's QColor, read by the delegate to paint the swatch.
constexpr int kColourRole = Qt::UserRole + 1;

// Colours kept as 0x00BBGGRR, red in the low byte.

// A category item: its colour in a framed 20-pixel box 3 pixels from the left, the name after it.
class CategoryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base item is painted with its text removed so the name can be drawn after the swatch
        // instead of in its usual place.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString name = opt.text;
        opt.text.clear();
        QStyledItemDelegate::paint(painter, opt, index);
        painter->save();
        const QRect r = option.rect;
        // The box is always 20 wide and at most 20 high, 4 pixels less than the row: an 18-pixel
        // row gives a 20 by 14 box starting 2 pixels down.
        const int side = qMin(20, r.height() - 4);
        const QRect box(r.left() + 3, r.top() + (r.height() - side) / 2, 20, side);
        painter->setPen(Qt::black);
        painter->setBrush(index.data(kColourRole).value<QColor>());
        painter->drawRect(box);
        painter->setPen(opt.state & QStyle::State_Selected ? opt.palette.highlightedText().color()
                                                           : opt.palette.text().color());
        // The name starts 28 pixels in, clear of the swatch that spans 3 to 23, in the highlighted
        // text colour when the item is selected.
        painter->drawText(r.adjusted(28, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
        painter->restore();
    }
};

QIcon colourIcon(const QColor &colour)
{
    QPixmap pixmap(20, 14);
    pixmap.fill(colour);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    // With a one-pixel pen, 19 by 13 frames the outermost pixels of the filled 20 by 14 pixmap.
    p.drawRect(0, 0, 19, 13);
    return QIcon(pixmap);
}

QToolButton *smallButton(QWidget *parent, const char *name, const QString &icon, int hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(themeIcon(icon));
    b->setToolTip(txt(hint));
    return b;
}

} // namespace

TFSeguimiento::TFSeguimiento(QWidget *parent)
    : TMyForm(parent, QStringLiteral("FSeguimiento")),
      m_productos(&datos().db(), Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZListaArticulos"))
{
    setWindowTitle(QStringLiteral("268"));
    Dataset *s = &datos().ZSeg;
    setActiveSource(s);
    setFinAllowed(false);
    setNuevoAllowed(false);
    // The product lookup uses this window's own query, ordered by description, which
    // muestraEntrada opens or refreshes.
    m_productos.setSql(QStringLiteral("SELECT ARTICULO, DESCRIPCION FROM ARTICULOS ORDER BY DESCRIPCION"));

    auto *page = new QWidget(pageControl());
    page->setObjectName(QStringLiteral("tsSeguimiento"));
    pageControl()->addTab(page, QStringLiteral("268"));
    auto *layout = new QVBoxLayout(page);

    auto *gbEntrada = new QGroupBox(QStringLiteral("268"), page);
    gbEntrada->setObjectName(QStringLiteral("gbEntrada"));
    auto *g = new QGridLayout(gbEntrada);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(8);

    auto *descripcion = bound<DBEdit>(gbEntrada, s, "DESCRIPCION");
    ToDate = new QDateEdit(gbEntrada);
    ToDate->setObjectName(QStringLiteral("ToDate"));
    ToDate->setCalendarPopup(true);
    ToDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    ToDate->setMinimumWidth(130);
    ToTime = new QComboBox(gbEntrada);
    ToTime->setObjectName(QStringLiteral("ToTime"));
    // Editable so a time missing from the list can be typed; the list from horasSeguimiento is
    // filled once.
    ToTime->setEditable(true);
    ToTime->setProperty("keepItems", true);
    ToTime->addItems(horasSeguimiento());
    ToTime->setCurrentIndex(0);
    ToTime->setMaxVisibleItems(16);
    ToTime->setMinimumWidth(90);
    auto *dayRow = new QHBoxLayout;
    dayRow->addWidget(ToDate);
    dayRow->addWidget(ToTime);
    dayRow->addStretch();

    DBPasar = new DBCheck(QStringLiteral("274"), gbEntrada);
    DBPasar->setObjectName(QStringLiteral("DBPasar"));
    DBPasar->setDataField(s, QStringLiteral("PASAR_AGENDA"));
    DBFAgenda = bound<DBDate>(gbEntrada, s, "F_AGENDA");
    DBFAgenda->setMinimumWidth(130);
    auto *agendaRow = new QHBoxLayout;
    agendaRow->addWidget(DBPasar);
    agendaRow->addSpacing(12);
    agendaRow->addWidget(caption(gbEntrada, 342, DBFAgenda));
    agendaRow->addWidget(DBFAgenda);
    agendaRow->addStretch();

    Category = new QComboBox(gbEntrada);
    Category->setObjectName(QStringLiteral("Category"));
    Category->setProperty("keepItems", true);
    Category->setItemDelegate(new CategoryDelegate(Category));
    btCategorias = smallButton(gbEntrada, "btCategorias", QStringLiteral("preferences-desktop-color"), 196);
    auto *catRow = new QHBoxLayout;
    catRow->addWidget(Category, 1);
    catRow->addWidget(btCategorias);

    DBTipoIncidencia = bound<DBLookupCombo>(gbEntrada, s, "TIPO_INCIDENCIA", QStringLiteral("DBTipoIncidencia"));
    DBTipoIncidencia->setList(&datos().ZTipoIncidencia, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"),
                              QStringLiteral("76"));
    DBTipoIncidencia->setPicker(catalogPicker(QStringLiteral("TFTipoIncidencia")));
    DBTipoIncidencia->pickButton()->setObjectName(QStringLiteral("btTipoIncidencia"));
    DBProducto = bound<DBLookupCombo>(gbEntrada, s, "PRODUCTO", QStringLiteral("DBProducto"));
    DBProducto->setList(&m_productos, QStringLiteral("ARTICULO"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
    DBProducto->setRefreshOnDrop(true);
    DBProducto->setPicker(pickerChooser(QStringLiteral("TFBuscarArticulo")));
    DBProducto->pickButton()->setObjectName(QStringLiteral("btProducto"));

    JvDBOrigen = bound<DBCombo>(gbEntrada, s, "GRUPO_ORIGEN", QStringLiteral("JvDBOrigen"));
    JvDBOrigen->addValue(QStringLiteral("42"), QString::number(kCustomer));
    JvDBOrigen->addValue(QStringLiteral("297"), QString::number(kSupplier));
    JvDBOrigen->addValue(QStringLiteral("267"), QString::number(kOther));
    DBOrigen = bound<DBLookupCombo>(gbEntrada, s, "ORIGEN", QStringLiteral("DBOrigen"));
    DBOrigen->setRefreshOnDrop(true);
    // The search window follows the record's current party kind: suppliers get the supplier
    // search, the other kind has none, and any other value, customers included, gets the customer
    // search. No search, or one not registered, returns nullopt.
    DBOrigen->setPicker([this](QWidget *parent, const QVariant &current) -> std::optional<QVariant> {
        const int kind = datos().ZSeg.field(QStringLiteral("GRUPO_ORIGEN")).asInteger();
        const QString picker = kind == kSupplier ? QStringLiteral("TFBuscarProveedor")
                               : kind == kOther  ? QString()
                                                 : QStringLiteral("TFBuscarCliente");
        if (picker.isEmpty() || !isModuleWindowRegistered(picker))
            return std::nullopt;
        return pickerChooser(picker)(parent, current);
    });
    DBOrigen->pickButton()->setObjectName(QStringLiteral("btOrigen"));
    auto *partyRow = new QHBoxLayout;
    partyRow->addWidget(JvDBOrigen);
    partyRow->addWidget(DBOrigen, 1);

    g->addWidget(caption(gbEntrada, 113, descripcion), 0, 0);
    g->addWidget(descripcion, 0, 1, 1, 3);
    g->addWidget(caption(gbEntrada, 270), 1, 0);
    g->addLayout(dayRow, 1, 1);
    g->addLayout(agendaRow, 2, 1, 1, 3);
    g->addWidget(caption(gbEntrada, 196), 1, 2);
    g->addLayout(catRow, 1, 3);
    g->addWidget(caption(gbEntrada, 334, DBTipoIncidencia), 3, 0);
    g->addWidget(DBTipoIncidencia, 3, 1);
    g->addWidget(caption(gbEntrada, 288, DBProducto), 3, 2);
    g->addWidget(DBProducto, 3, 3);
    g->addWidget(caption(gbEntrada, 4434), 4, 0);
    g->addLayout(partyRow, 4, 1, 1, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    layout->addWidget(gbEntrada);

    auto *gbNotas = new QGroupBox(QStringLiteral("69"), page);
    gbNotas->setObjectName(QStringLiteral("gbNotas"));
    auto *nl = new QVBoxLayout(gbNotas);
    Notas = new QPlainTextEdit(gbNotas);
    Notas->setObjectName(QStringLiteral("Notas"));
    Notas->setTabChangesFocus(true);
    nl->addWidget(Notas);
    layout->addWidget(gbNotas, 1);

    auto *gbCierre = new QGroupBox(QStringLiteral("337"), page);
    gbCierre->setObjectName(QStringLiteral("gbCierre"));
    auto *cg = new QGridLayout(gbCierre);
    auto *resolucion = bound<DBEdit>(gbCierre, s, "RESOLUCION");
    auto *fin = bound<DBDate>(gbCierre, s, "F_FIN");
    fin->setMinimumWidth(130);
    cg->addWidget(caption(gbCierre, 204, resolucion), 0, 0);
    cg->addWidget(resolucion, 0, 1);
    cg->addWidget(caption(gbCierre, 338, fin), 0, 2);
    cg->addWidget(fin, 0, 3);
    cg->setColumnStretch(1, 1);
    layout->addWidget(gbCierre);

    connect(DBPasar, &QCheckBox::clicked, this, guarded([this] { pasarClick(); }));
    connect(JvDBOrigen, &QComboBox::activated, this, guarded([this] { origenCambiado(); }));
    // After openModuleWindow returns, categories are reloaded and the list rebuilt; the previous
    // choice is found again by its number, and one no longer offered leaves none selected.
    connect(btCategorias, &QToolButton::clicked, this, guarded([this] {
                openModuleWindow(QStringLiteral("TFCat"), this);
                datos().cargaCategorias();
                const QVariant chosen = Category->currentData();
                rellenaCategorias();
                Category->setCurrentIndex(Category->findData(chosen));
            }));
    // Typing a time and opening the list shows that time chosen.
    connect(ToTime->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Only an exact match of the trimmed text moves the selection; other text stays in the
        // edit box as typed.
        const int at = ToTime->findText(ToTime->currentText().trimmed());
        if (at >= 0)
            ToTime->setCurrentIndex(at);
    });
    resize(820, 600);
}

TFSeguimiento::~TFSeguimiento() = default;

void TFSeguimiento::setPartyFixed(bool fixed)
{
    // The flag is kept so actualizaControles can apply it again.
    m_partyFixed = fixed;
    JvDBOrigen->setControlReadOnly(fixed);
    DBOrigen->setControlReadOnly(fixed);
}

Dataset *TFSeguimiento::listaOrigen() const
{
    // While ZSeg is closed the customer list is used; an unknown kind also falls to customers.
    switch (datos().ZSeg.isActive() ? datos().ZSeg.field(QStringLiteral("GRUPO_ORIGEN")).asInteger() : kCustomer) {
    case kSupplier:
        return &datos().ZBscProve;
    case kOther:
        return &datos().ZBscOtros;
    default:
        return &datos().ZBscCli;
    }
}

void TFSeguimiento::origenCambiado()
{
    Dataset *list = listaOrigen();
    try {
        // Failures opening or sorting are swallowed so the lookup still gets its list set and
        // reloaded.
        list->isActive() ? list->refresh() : list->open();
        list->sortBy(QStringLiteral("NOMBRE"));
    } catch (const std::exception &) {
    }
    // Reloading makes DBOrigen show the stored party against the list just set, for example after
    // switching from customer to supplier.
    DBOrigen->setList(list, QStringLiteral("ID"), QStringLiteral("NOMBRE"), QStringLiteral("76"));
    DBOrigen->reload();
}

void TFSeguimiento::pasarClick()
{
    // pasarAgenda gets the check state and the chosen start date; the agenda date control is then
    // reloaded and editable only while the box is checked.
    pasarAgenda(DBPasar->isChecked(), ToDate->date());
    DBFAgenda->reload();
    DBFAgenda->setEnabled(DBPasar->isChecked());
}

void TFSeguimiento::rellenaCategorias()
{
    Category->clear();
    const auto &categories = datos().categorias();
    // Only the numbers from categoriasOfrecidas are listed; each indexes datos().categorias() and
    // is stored as the item's data, which selection and saving use.
    for (int n : categoriasOfrecidas()) {
        const QColor colour = fromBgr(categories[size_t(n)].color);
        Category->addItem(colourIcon(colour), categories[size_t(n)].name, n);
        Category->setItemData(Category->count() - 1, colour, kColourRole);
    }
}

void TFSeguimiento::muestraEntrada()
{
    Dataset &seg = datos().ZSeg;
    // An entry counts as present when ZSeg is open and either being edited or holding a row;
    // otherwise the plain controls are cleared or set from now.
    const bool has = seg.isActive() && (seg.isEditing() || !seg.isEmpty());
    const QDateTime created = has ? seg.field(QStringLiteral("F_CREACION")).asDateTime() : QDateTime();
    // The page says when the entry was made.
    pageControl()->setTabText(0, created.isValid() ? txt(269) + QLatin1Char(' ') +
                                                         created.toString(QStringLiteral("dd/MM/yyyy hh:mm"))
                                                   : txt(268));
    const QDateTime start = has ? seg.field(QStringLiteral("F_INICIO")).asDateTime() : QDateTime();
    const bool inserting = seg.state() == Dataset::State::Insert;
    // The date follows F_INICIO whenever it is valid, even on insert; the time comes from now when
    // inserting or when there is no start, and from the start otherwise.
    const QDateTime shown = inserting || !start.isValid() ? QDateTime::currentDateTime() : start;
    ToDate->setDate(start.isValid() ? start.date() : shown.date());
    // A new entry starts at the quarter hour now is in; an entry read back at its own time.
    const QString time = inserting ? cuartoDeHora(shown.time()) : horaLista(shown.time());
    // A time not found among the items is put in the edit text rather than leaving the old
    // selection.
    const int at = ToTime->findText(time);
    if (at >= 0)
        ToTime->setCurrentIndex(at);
    else
        ToTime->setEditText(time);
    rellenaCategorias();
    const Field *cat = has ? seg.findField(QStringLiteral("CATEGORIA")) : nullptr;
    // A null or missing CATEGORIA, or one no longer offered, leaves no category selected.
    Category->setCurrentIndex(cat && !cat->isNull() ? Category->findData(cat->asInteger()) : -1);
    Notas->setPlainText(has ? seg.field(QStringLiteral("NOTAS")).asString() : QString());
    // The agenda date is editable only when PASAR_AGENDA is 1, the same rule pasarClick applies.
    DBFAgenda->setEnabled(has && seg.field(QStringLiteral("PASAR_AGENDA")).asInteger() == 1);
    try {
        // The product and incident lists are loaded with failures ignored, so the window still
        // fills; origenCambiado then loads the party list for the record's kind.
        m_productos.isActive() ? m_productos.refresh() : m_productos.open();
        if (!datos().ZTipoIncidencia.isActive())
            datos().ZTipoIncidencia.open();
    } catch (const std::exception &) {
    }
    origenCambiado();
}

void TFSeguimiento::actualizaControles()
{
    TMyForm::actualizaControles();
    muestraEntrada();
    // The party lock is applied last so it holds after the controls have been updated.
    setPartyFixed(m_partyFixed);
}

void TFSeguimiento::showEvent(QShowEvent *event)
{
    // Showing fills the plain controls from the current record before the window appears.
    actualizaControles();
    TMyForm::showEvent(event);
}

bool TFSeguimiento::guardar()
{
    // Bound controls are written first and a failure stops the save; the category is passed as -1
    // when none is selected.
    if (!DbControl::commitAll(this))
        return false;
    const QVariant category = Category->currentData();
    return aceptaSeguimiento(ToDate->date(), ToTime->currentText(), category.isValid() ? category.toInt() : -1,
                             Notas->toPlainText());
}

void TFSeguimiento::cancelar()
{
    // What was typed goes with the edit: nothing is left waiting to be written on closing.
    for (DbControl *c : DbControl::controlsIn(this))
        c->reload();
    TMyForm::cancelar();
}

void TFSeguimiento::reject()
{
    // The cancel runs inside attempt, and the base reject follows it.
    attempt([this] { cancelar(); });
    TMyForm::reject();
}

void TFSeguimiento::abreRegistro(const QString &argument)
{
    attempt(
        [&argument] {
            if (argument == QLatin1String("new"))
                nuevoSeguimiento();
            else if (buscaSeg(argument.toInt()))
                datos().ZSeg.edit();
            else
                mensaje(txt(4435).arg(argument));
        },
        QString());
    // Controls are refreshed whatever the outcome so they match the current ZSeg record.
    actualizaControles();
}

// ---------------------------------------------------------------------------------------------

void registerTFSeguimiento()
{
    // As a module window it is created over whatever ZSeg currently holds.
    registerModuleWindow(QStringLiteral("TFSeguimiento"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFSeguimiento(parent); });
    registerEditWindow(QStringLiteral("TFSeguimiento"), [](QWidget *parent, const QVariant &id) -> QWidget * {
        // A map argument means the window was opened for a party: its ID key may name an entry,
        // and ORIGEN and GRUPO_ORIGEN give the party for a new one.
        const bool forParty = id.typeId() == QMetaType::QVariantMap;
        const QVariantMap party = id.toMap();
        const QVariant entry = forParty ? party.value(QStringLiteral("ID")) : id;
        // With no entry a new one is started for the party, GRUPO_ORIGEN defaulting to 100, the
        // customer kind; a null plain id reads an empty map, giving ORIGEN 0. For the map ORIGEN
        // 57, GRUPO_ORIGEN 200 a new supplier entry for 57 is started.
        if (entry.isNull() || !entry.isValid()) {
            nuevoSeguimiento(party.value(QStringLiteral("ORIGEN")).toInt(),
                             party.value(QStringLiteral("GRUPO_ORIGEN"), 100).toInt());
        } else {
            // An unknown entry returns nullptr and no window is made.
            if (!buscaSeg(entry.toInt()))
                return nullptr;
            datos().ZSeg.edit();
        }
        auto *window = new TFSeguimiento(parent);
        // Only a party map locks the party controls; a plain id such as 12 opens entry 12 with the
        // party editable.
        window->setPartyFixed(forParty);
        return window;
    });
}

} // namespace quorvel

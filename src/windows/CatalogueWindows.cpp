/*
 * Builds the small catalogue windows, each a TFAux over one data-module dataset, and registers
 * them by class name as kept dialogs. catalogPicker shows one of them modally as a lookup chooser.
 * The category window adds a colour column. A cell hook gives that column blank text and the
 * stored colour as its background, a delegate paints the colour as a framed box, and F4, Enter or
 * a double click run eligeColor through the replaceable colourChooser. Colours are stored as
 * 0x00BBGGRR integers and converted by fromStored and toStored. Closing the category window
 * reloads the agenda's categories.
 */
#include "CatalogueWindows.h"

#include "ListPictures.h"
#include "browse/Attempt.h"

#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "data/TDatos.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyledItemDelegate>

namespace quorvel {

TFSector::TFSector(QWidget *parent) : TFAux(parent, QStringLiteral("FSector"), &datos().ZSector, QStringLiteral("62")) {}

TFFormaPago::TFFormaPago(QWidget *parent)
    : TFAux(parent, QStringLiteral("FFormaPago"), &datos().ZFPago, QStringLiteral("65"))
{
    setDesignedColumns({
        {QStringLiteral("DESCRIPCION"), QStringLiteral("70"), 250, true, false, 70, {}},
        {QStringLiteral("DIAS"), QStringLiteral("215"), 60, true, false, 15, Qt::AlignRight},
        {QStringLiteral("RECIBO"), QStringLiteral("632"), 60, true, false, 15, Qt::AlignHCenter, true},
    });
}

TFFamilia::TFFamilia(QWidget *parent)
    : TFAux(parent, QStringLiteral("FFamilia"), &datos().ZFamilia, QStringLiteral("295"))
{
}

TFProvincias::TFProvincias(QWidget *parent)
    : TFAux(parent, QStringLiteral("FProvincias"), &datos().ZProvincia, QStringLiteral("2004"))
{
}

TFGrupo::TFGrupo(QWidget *parent) : TFAux(parent, QStringLiteral("FGrupo"), &datos().ZGrupo, QStringLiteral("287")) {}

TFTipoGasto::TFTipoGasto(QWidget *parent)
    : TFAux(parent, QStringLiteral("FTipoGasto"), &datos().ZTipoGasto, QStringLiteral("2027"))
{
}

TFTipoIncidencia::TFTipoIncidencia(QWidget *parent)
    : TFAux(parent, QStringLiteral("FTipoIncidencia"), &datos().ZTipoIncidencia, QStringLiteral("334"))
{
}

TFAgente::TFAgente(QWidget *parent) : TFAux(parent, QStringLiteral("FAgente"), &datos().ZAgentes, QStringLiteral("2011"))
{
}

TFCuentas::TFCuentas(QWidget *parent)
    : TFAux(parent, QStringLiteral("FCuentas"), &datos().ZCuentas, QStringLiteral("64"))
{
}

// ---------------------------------------------------------------------------------------------
// Categories

namespace {

// The colour of a category, painted 2 pixels inside its cell, also on the selected row.
class ColourDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base paint runs first, so the selection highlight is drawn before the box and the colour
    // stays visible on the selected row.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QColor colour = index.data(Qt::BackgroundRole).value<QColor>();
        // A null stored value gives an invalid colour, and then only the base painting shows.
        if (!colour.isValid())
            return;
        painter->save();
        painter->setPen(QColor(0x60, 0x60, 0x60));
        painter->setBrush(colour);
        // A drawn rectangle covers one pixel more than its size. A 60 by 20 cell gives a 55 by 15
        // rectangle, painted 56 by 16, which leaves 2 pixels on every side.
        painter->drawRect(option.rect.adjusted(2, 2, -3, -3));
        painter->restore();
    }
};

} // namespace

TFCat::TFCat(QWidget *parent) : TFAux(parent, QStringLiteral("FCat"), &datos().ZCat, QStringLiteral("196"))
{
    // COLOR is column 2 here, and the delegate set further down is tied to that position.
    setDesignedColumns({
        {QStringLiteral("ID"), QString(), 40, false, true, 0, {}},
        {QStringLiteral("DESCRIPCION"), QStringLiteral("70"), 250, true, false, 85, {}},
        {QStringLiteral("COLOR"), QStringLiteral("581"), 60, true, true, 15, {}},
    });
    setSelectAllowed(false);
    setInsertAllowed(false); // the agenda has a fixed set of categories
    // The hook answers only for the COLOR column. There it blanks the text so the stored number
    // never shows, gives the colour as the background the delegate reads, and adds a tool tip.
    grid()->cellHook = [this](int row, const QString &field, int role) -> QVariant {
        if (field != QLatin1String("COLOR"))
            return {};
        Dataset *ds = activeSource();
        const Field *f = ds->findField(field);
        if (!f)
            return {};
        if (role == Qt::DisplayRole)
            return QString();
        if (role == Qt::BackgroundRole)
            return fromStored(ds->viewValue(row, f->index()));
        if (role == Qt::ToolTipRole)
            return txt(3726);
        return {};
    };
    connect(grid(), &QAbstractItemView::doubleClicked, this, guarded([this](const QModelIndex &index) {
        if (grid()->gridColumns().value(index.column()).field == QLatin1String("COLOR"))
            eligeColor();
    }));
    // The delegate is parented to the grid, which deletes it; index 2 must stay the COLOR column.
    grid()->setItemDelegateForColumn(2, new ColourDelegate(grid()));
    grid()->installEventFilter(this);
}

std::function<QColor(QWidget *, const QColor &)> &TFCat::colourChooser()
{
    // This is a function-local static, made on the first call. Because a reference is returned,
    // assigning to it replaces the dialog for every later eligeColor.
    static std::function<QColor(QWidget *, const QColor &)> chooser = [](QWidget *parent, const QColor &current) {
        return QColorDialog::getColor(current, parent, buscaTraduccion(QStringLiteral("581")));
    };
    return chooser;
}

QColor TFCat::fromStored(const QVariant &value)
{
    // A null or missing value gives a default QColor, which is invalid, so the cell gets no
    // background and no box.
    if (!value.isValid() || value.isNull())
        return {};
    return fromBgr(quint32(value.toLongLong()));
}

// Red goes in the low byte, then green, then blue, and alpha is dropped: QColor(255, 128, 0) gives
// 255 | 128 << 8 = 33023, that is 0x0080FF.
int TFCat::toStored(const QColor &colour) { return colour.red() | (colour.green() << 8) | (colour.blue() << 16); }

void TFCat::eligeColor()
{
    Dataset *ds = activeSource();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return;
    Field &color = ds->field(QStringLiteral("COLOR"));
    const QColor chosen = colourChooser()(this, fromStored(color.value()));
    // A cancelled QColorDialog returns an invalid colour, which leaves the value untouched.
    if (!chosen.isValid())
        return;
    try {
        color.setValue(toStored(chosen)); // puts the row into edit when it is browsing
    } catch (const std::exception &) {
        // If setting the value throws, cancel drops the edit it may have started, and the error
        // goes no further.
        ds->cancel();
    }
}

bool TFCat::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool onColour = grid()->gridColumns().value(grid()->currentIndex().column()).field == QLatin1String("COLOR");
        // F4, Return or Enter on the colour column open the chooser and are consumed, so the grid
        // does not also act on them. Every other key goes to TFAux.
        if (onColour && (key->key() == Qt::Key_F4 || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            eligeColor();
            return true;
        }
    }
    return TFAux::eventFilter(watched, event);
}

void TFCat::done(int result)
{
    TFAux::done(result);
    // The reload runs only when the close really hid the window. A failed reload is swallowed, so
    // closing still completes.
    if (!isVisible()) {
        try {
            datos().cargaCategorias(); // the agenda shows the new names and colours
        } catch (const std::exception &) {
        }
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

template<typename Window>
void registerKept(const char *name)
{
    registerModuleWindow(QLatin1String(name), OpenKind::DialogKept,
                         [](QWidget *parent) -> QWidget * { return new Window(parent); });
}

} // namespace

void registerCatalogueWindows()
{
    registerKept<TFSector>("TFSector");
    registerKept<TFFormaPago>("TFFormaPago");
    registerKept<TFFamilia>("TFFamilia");
    registerKept<TFProvincias>("TFProvincias");
    registerKept<TFGrupo>("TFGrupo");
    registerKept<TFTipoGasto>("TFTipoGasto");
    registerKept<TFTipoIncidencia>("TFTipoIncidencia");
    registerKept<TFAgente>("TFAgente");
    registerKept<TFCuentas>("TFCuentas");
    registerKept<TFCat>("TFCat");
}

DBLookupCombo::Picker catalogPicker(const QString &className)
{
    return [className](QWidget *parent, const QVariant &current) -> std::optional<QVariant> {
        QPointer<QWidget> w = createModuleWindow(className, parent);
        // Freed here unless it is gone already (with its parent, while it ran).
        const auto release = qScopeGuard([&w] { delete w.data(); });
        QPointer<TFAux> aux = qobject_cast<TFAux *>(w.data());
        // An unknown name, or a window that is not a TFAux, gives no choice; the guard still frees
        // whatever was made.
        if (!aux)
            return std::nullopt;
        // Positions the list on the current id before it shows. A failure to open or locate is
        // ignored, and the window shows wherever the dataset stands.
        if (Dataset *ds = aux->activeSource(); ds && current.isValid() && !current.isNull()) {
            try {
                if (!ds->isActive())
                    ds->open();
                ds->locate(QStringLiteral("ID"), current);
            } catch (const std::exception &) {
            }
        }
        // aux is checked again because the window can be destroyed while exec runs. Only an
        // accepted dialog yields chosenId.
        if (aux->exec() != QDialog::Accepted || !aux)
            return std::nullopt;
        return aux->chosenId();
    };
}

} // namespace quorvel

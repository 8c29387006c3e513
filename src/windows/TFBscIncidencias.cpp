/*
 * The follow-up log list over TFSeguimiento entries, with the customer in ORIGEN as the party. The
 * grid hooks supply the cell colours and the category text. New and modify go through ZSeg and
 * then reload the entry's row, and delete removes every selected entry in one call before
 * reloading.
 */
#include "TFBscIncidencias.h"
#include "ListPictures.h"

#include "TFBuscarDoc.h"
#include "base/Texts.h"
#include "core/FollowUp.h"
#include "data/TDatos.h"

namespace quorvel {


TFBscIncidencias::TFBscIncidencias(QWidget *parent) : TFBusqueda(parent)
{
    setObjectName(QStringLiteral("FBscIncidencias"));
    setEditWindow(QStringLiteral("TFSeguimiento"));
    setPartyWindow(QStringLiteral("TFClientes"), QStringLiteral("ORIGEN"));
    muestraBusqueda(false);
    btDup->hide();
    connectDocumentButton(*this, btDocument, doc::kFollowUp, QStringLiteral("ORIGEN")); // ORIGEN: the party
    grid()->cellColor = [this](int row, int column) -> QColor {
        const Field *cat = ZBusca.findField(QStringLiteral("CATEGORIA"));
        if (cat && grid()->fieldOf(column) == cat) {
            const QVariant v = ZBusca.viewValue(row, cat->index());
            const int n = v.toInt();
            // Only categories 0 to 9 index the agenda categories, and only while the data module
            // exists; any other value falls back to the row colour.
            if (v.isValid() && !v.isNull() && n >= 0 && n <= 9 && TDatos::instance())
                return fromBgr(datos().categorias()[size_t(n)].color);
        }
        const QVariant fin = valorEn(row, QStringLiteral("F_FIN"));
        if (column < 0)
            return {};
        // Closed entries (F_FIN set) get one colour and open ones another.
        return fromBgr(fin.isValid() && !fin.isNull() ? 14146251u : 14803455u);
    };
    // The category by its name: its number means nothing to the user.
    grid()->cellDisplay = [this](int row, int column) -> QVariant {
        const Field *cat = ZBusca.findField(QStringLiteral("CATEGORIA"));
        if (!cat || grid()->fieldOf(column) != cat || !TDatos::instance())
            return {};
        const QVariant v = ZBusca.viewValue(row, cat->index());
        const int n = v.toInt();
        // A null or out-of-range category shows empty text instead of its number.
        if (!v.isValid() || v.isNull() || n < 0 || n > 9)
            return QString();
        return datos().categorias()[size_t(n)].name;
    };
}

QVariant TFBscIncidencias::valorEn(int viewRow, const QString &field) const
{
    const Field *f = ZBusca.findField(field);
    return f ? ZBusca.viewValue(viewRow, f->index()) : QVariant();
}

void TFBscIncidencias::FormShow()
{
    TFBusqueda::FormShow();
    ejecutaBusqueda();
}

// Gives ZSeg's current ID only when it is a posted record; an inactive, empty or still-editing
// dataset gives an invalid value, so nuevo then reloads nothing.
QVariant TFBscIncidencias::entradaActual() const
{
    Dataset &seg = datos().ZSeg;
    if (!seg.isActive() || seg.isEmpty() || seg.isEditing())
        return {};
    return seg.field(QStringLiteral("ID")).value();
}

void TFBscIncidencias::nuevo()
{
    nuevoSeguimiento();
    abreEdicion();
    const QVariant id = entradaActual();
    if (id.isValid())
        recargaFila(id);
}

void TFBscIncidencias::modificar()
{
    const QVariant id = valorFila(QStringLiteral("ID"));
    if (!id.isValid() || !buscaSeg(id.toInt()))
        return;
    // The entry is put in edit before its window opens, as TFBscDocumentos does for expenses.
    datos().ZSeg.edit();
    abreEdicion();
    recargaFila(id);
}

void TFBscIncidencias::borrar()
{
    const QList<QVariant> keys = clavesSeleccionadas();
    if (keys.isEmpty() || !confirmaBorrado(350, 349))
        return;
    QList<int> ids;
    for (const QVariant &k : keys)
        ids << k.toInt();
    // One transaction for all: a failure undoes every deletion of this action (and says so).
    borraSeguimientos(ids);
    grid()->clearRowSelection();
    aReloadExecute();
}

} // namespace quorvel

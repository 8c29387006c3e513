/*
 * Runs the product list. A type combo joins the active-state combo in building the base condition.
 * New, edit, delete and duplicate work on the data module's product dataset, then re-read the
 * affected row in the list. After the product window closes, a row is re-read only if the dataset
 * is left positioned and no longer editing.
 */
#include "TFBscProductos.h"
#include "browse/Attempt.h"

#include "base/Texts.h"
#include "core/Documents.h"
#include "data/TDatos.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

TFBscProductos::TFBscProductos(QWidget *parent) : TFBusqueda(parent)
{
    setObjectName(QStringLiteral("FBscProductos"));
    setEditWindow(QStringLiteral("TFProducto"));
    muestraBusqueda(true);
    for (QToolButton *b : {btEnvEmail, btSum, btFicha, btDocument})
        b->hide();
    auto *label = new QLabel(txt(292), this);
    label->setObjectName(QStringLiteral("lbTipo"));
    cbTipo = new QComboBox(this);
    cbTipo->setObjectName(QStringLiteral("cbTipo"));
    cbTipo->addItems({txt(27), txt(288), txt(290)});
    layoutBusqueda()->addWidget(label);
    layoutBusqueda()->addWidget(cbTipo);
    connect(cbTipo, &QComboBox::activated, this, guarded([this] { activosCambiado(); }));
}

void TFBscProductos::FormShow()
{
    TFBusqueda::FormShow();
    activosCambiado();
}

void TFBscProductos::activosCambiado()
{
    static const char *const activos[] = {"ACTIVO = 1", "ACTIVO = 0", ""};
    // The active combo's index is clamped to 0..2, so index 2, or anything out of range, adds no
    // active filter.
    QString condition = QLatin1String(activos[qBound(0, cbActivos->currentIndex(), 2)]);
    // Type index 0 adds nothing, 1 adds SERVICIO = 0 and 2 adds SERVICIO = 1. For example, active
    // index 0 with type 2 gives "ACTIVO = 1 AND SERVICIO = 1".
    if (cbTipo->currentIndex() > 0) {
        if (!condition.isEmpty())
            condition += QStringLiteral(" AND ");
        condition += cbTipo->currentIndex() == 1 ? QStringLiteral("SERVICIO = 0") : QStringLiteral("SERVICIO = 1");
    }
    setCondicionBase(condition);
    ejecutaBusqueda();
}

QVariant TFBscProductos::codigoActual() const
{
    Dataset &art = datos().ZArt;
    // Returns no code while the dataset is closed, empty or still editing, and nuevo then re-reads
    // nothing.
    if (!art.isActive() || art.isEmpty() || art.isEditing())
        return {};
    return art.field(QStringLiteral("ARTICULO")).value();
}

void TFBscProductos::nuevo()
{
    nuevoProducto();
    abreEdicion();
    const QVariant code = codigoActual();
    if (code.isValid())
        recargaFila(code);
}

void TFBscProductos::modificar()
{
    const QVariant code = valorFila(QStringLiteral("ARTICULO"));
    if (!code.isValid() || !buscaProducto(code.toString()))
        return;
    datos().ZArt.edit();
    abreEdicion();
    recargaFila(code);
}

void TFBscProductos::borrar()
{
    borraFilas(311, 288, [](const QVariant &code) {
        if (buscaProducto(code.toString()))
            datos().ZArt.remove();
    });
}

void TFBscProductos::duplicar()
{
    const QVariant code = valorFila(QStringLiteral("ARTICULO"));
    if (!code.isValid() || !buscaProducto(code.toString()))
        return;
    recargaFila(dupRecArt(datos().ZArt));
}

} // namespace quorvel

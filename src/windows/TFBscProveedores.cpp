/*
 * Sets up the supplier list on the shared party list, with the search box shown and no duplicate
 * button. Showing it applies the active filter.
 */
#include "TFBscProveedores.h"

#include "core/Parties.h"
#include "data/TDatos.h"

namespace quorvel {

TFBscProveedores::TFBscProveedores(QWidget *parent)
    : TFBscTerceros({QStringLiteral("TFProveedores"), &datos().ZProve, buscaProve, nuevoProve, 143, 297}, parent)
{
    setObjectName(QStringLiteral("FBscProveedores"));
    muestraBusqueda(true);
    btDup->hide();
}

void TFBscProveedores::FormShow()
{
    TFBusqueda::FormShow();
    activosCambiado();
}

} // namespace quorvel

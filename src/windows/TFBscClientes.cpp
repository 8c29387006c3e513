#include "TFBscClientes.h"

#include "core/Parties.h"
#include "data/TDatos.h"

namespace quorvel {

TFBscClientes::TFBscClientes(QWidget *parent)
    : TFBscTerceros({QStringLiteral("TFClientes"), &datos().ZCli, buscaCli, nuevoCli, 100, 42}, parent)
{
    setObjectName(QStringLiteral("FBscClientes"));
    muestraBusqueda(true);
}

void TFBscClientes::FormShow()
{
    TFBusqueda::FormShow();
    activosCambiado(); // the list shows what the active choice says
}

} // namespace quorvel

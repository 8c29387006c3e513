/*
 * Builds the list of other contacts on the shared party list and adds two checkable role buttons.
 * The states of the buttons become the list's base condition. Each toggle, and each showing of the
 * form, rebuilds that condition and runs the search again.
 */
#include "TFBscOtros.h"
#include "browse/Attempt.h"

#include "core/Parties.h"
#include "data/TDatos.h"

#include <QToolButton>

namespace quorvel {

TFBscOtros::TFBscOtros(QWidget *parent)
    : TFBscTerceros({QStringLiteral("TFOtros"), &datos().ZOtros, buscaOtros, nuevoOtros, 100, 42}, parent)
{
    setObjectName(QStringLiteral("FBscOtros"));
    muestraBusqueda(false);
    btDup->hide();
    btOutLook->show();
    btOportunidad = addToolButton(QStringLiteral("btOportunidad"), QStringLiteral("flag-green"), 267, true);
    btContacto = addToolButton(QStringLiteral("btContacto"), QStringLiteral("view-pim-contacts"), 248, true);
    connect(btOportunidad, &QToolButton::toggled, this, guarded(this, &TFBscOtros::filtroRoles));
    connect(btContacto, &QToolButton::toggled, this, guarded(this, &TFBscOtros::filtroRoles));
}

void TFBscOtros::FormShow()
{
    TFBusqueda::FormShow();
    filtroRoles();
}

void TFBscOtros::filtroRoles()
{
    QString condition;
    if (btOportunidad->isChecked())
        condition = QStringLiteral("ES_OPORTUNIDAD = 1");
    // With both buttons checked the roles are joined with OR, giving "ES_OPORTUNIDAD = 1 OR
    // ES_CONTACTO = 1". With neither checked the condition is empty.
    if (btContacto->isChecked())
        condition = condition.isEmpty() ? QStringLiteral("ES_CONTACTO = 1") : condition + QStringLiteral(" OR ES_CONTACTO = 1");
    setCondicionBase(condition);
    ejecutaBusqueda();
}

} // namespace quorvel

/*
 * Runs the remittance list. New and edit go through the remittance routines and the edit window,
 * then re-read the row. Delete handles each selected key in turn and reloads the whole list at the
 * end.
 */
#include "TFBscRemesa.h"

#include "banking/Remittances.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "data/TDatos.h"

#include <QToolButton>

namespace quorvel {

TFBscRemesa::TFBscRemesa(QWidget *parent) : TFBusqueda(parent)
{
    setObjectName(QStringLiteral("FBscRemesa"));
    setEditWindow(QStringLiteral("TFRemesa"));
    muestraBusqueda(false);
    for (QToolButton *b : {btEnvEmail, btEmail, btOutLook, btFicha, btDocument, btDup, btToPdf})
        b->hide();
}

void TFBscRemesa::FormShow()
{
    TFBusqueda::FormShow();
    ejecutaBusqueda();
}

void TFBscRemesa::nuevo()
{
    nuevaRemesa(datos());
    abreEdicion();
    Dataset &r = datos().ZRemesa;
    // The ID is re-read only when the dataset is open, has a row and is no longer editing.
    if (r.isActive() && !r.isEmpty() && !r.isEditing())
        recargaFila(r.field(QStringLiteral("ID")).value());
}

void TFBscRemesa::modificar()
{
    const QVariant id = valorFila(QStringLiteral("ID"));
    if (!id.isValid() || !buscaRemesa(datos(), id.toInt()))
        return;
    abreEdicion();
    recargaFila(id);
}

void TFBscRemesa::borrar()
{
    const QList<QVariant> keys = clavesSeleccionadas();
    if (keys.isEmpty() || !confirmaBorrado(437, 436))
        return;
    // Each key is deleted on its own. Declining the question for one key ends the loop, which
    // leaves later keys untouched while earlier deletions stand.
    for (const QVariant &key : keys) {
        const int id = key.toInt();
        try {
            deleteRemittance(datos().db(), id, false);
        } catch (const RemittanceRefused &refused) {
            // Still has invoices: they go back to pending only when the user says so.
            if (!Confirm(refused.message() + QStringLiteral("\n\n") + txt(4164)))
                break;
            deleteRemittance(datos().db(), id, true);
        }
    }
    grid()->clearRowSelection();
    aReloadExecute();
}

} // namespace quorvel

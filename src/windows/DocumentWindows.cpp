/*
 * Registers the document windows by class name as fresh module dialogs. The invoice, quote,
 * expense and remittance windows are also registered as edit windows made for a record id. In
 * these edit factories a null id first makes a new document, and an id that is not found gives no
 * window. The record is loaded or created in the data module before the window is built, so the
 * window opens on it. ofreceRectificativa asks the user, makes the rectifying invoice and shows it
 * in a modal invoice window.
 */
#include "DocumentWindows.h"

#include "TFBuscarFactura.h"
#include "TFFacturaVenta.h"
#include "TFGastos.h"
#include "TFPresupuestoVenta.h"
#include "TFRemesa.h"
#include "banking/Remittances.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "core/Documents.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"

namespace quorvel {

namespace {

template <class W> void registerWindow(const char *name)
{
    registerModuleWindow(QLatin1String(name), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new W(parent); });
}

// The edit-window form: load the record, then make the window on it.
template <class W> void registerEditor(const char *name, bool (*busca)(int), void (*nuevo)())
{
    // Returning nullptr means the record was not found and no window is made.
    registerEditWindow(QLatin1String(name), [busca, nuevo](QWidget *parent, const QVariant &id) -> QWidget * {
        if (id.isNull())
            nuevo();
        else if (!busca(id.toInt()))
            return nullptr;
        return new W(parent);
    });
}

} // namespace

void registerDocumentWindows()
{
    registerWindow<TFFacturaVenta>("TFFacturaVenta");
    registerWindow<TFPresupuestoVenta>("TFPresupuestoVenta");
    registerWindow<TFGastos>("TFGastos");
    registerWindow<TFBuscarFactura>("TFBuscarFactura");
    registerWindow<TFBuscarFacPend>("TFBuscarFacPend");
    registerWindow<TFRemesa>("TFRemesa");
    registerEditor<TFFacturaVenta>("TFFacturaVenta", buscaFacturaV, nuevaFac);
    registerEditor<TFPresupuestoVenta>("TFPresupuestoVenta", buscaPresupuestoV, nuevoPres);
    registerEditWindow(QStringLiteral("TFGastos"), [](QWidget *parent, const QVariant &id) -> QWidget * {
        if (id.isNull()) {
            nuevoGasto();
        } else {
            if (!buscaGasto(id.toInt()))
                return nullptr;
            // Unlike the other editors, an existing expense is also put into edit mode before its
            // window opens.
            datos().ZGasto.edit();
        }
        return new TFGastos(parent);
    });
    registerEditWindow(QStringLiteral("TFRemesa"), [](QWidget *parent, const QVariant &id) -> QWidget * {
        if (id.isNull())
            nuevaRemesa(datos());
        else if (!buscaRemesa(datos(), id.toInt()))
            return nullptr;
        return new TFRemesa(parent);
    });
}

void ofreceRectificativa(QWidget *parent, int invoiceId, const DocumentRefused &refusal)
{
    if (!Confirm(refusal.message() + QStringLiteral("\n\n") + txt(4260)))
        return;
    // Abort ends quietly, and dataset and database errors show their message. Any other exception
    // passes to the caller. In every failing case no window opens.
    try {
        if (!nuevaRectificativa(invoiceId)) {
            mensaje(txt(4237));
            return;
        }
    } catch (const Abort &) {
        return;
    } catch (const DatasetError &e) {
        mensaje(e.message());
        return;
    } catch (const fb::DbError &e) {
        mensaje(e.message());
        return;
    }
    // The invoice window is built after nuevaRectificativa has made the record, as the edit
    // factories do.
    ModalDialog<TFFacturaVenta> window(parent);
    window.exec();
}

} // namespace quorvel

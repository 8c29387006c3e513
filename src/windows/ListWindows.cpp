/*
 * Adds each list window to the module registry under its class name, to open inside the main
 * window, with a factory that builds the window on the parent the registry passes.
 */
#include "ListWindows.h"

#include "TFBscClientes.h"
#include "TFBscFacturasV.h"
#include "TFBscGastos.h"
#include "TFBscIncidencias.h"
#include "TFBscOtros.h"
#include "TFBscPresupuestoV.h"
#include "TFBscProductos.h"
#include "TFBscProveedores.h"
#include "TFBscRemesa.h"
#include "base/ModuleRegistry.h"

namespace quorvel {

namespace {

// The lambda captures nothing, so each launch builds a fresh T on the given parent.
template <typename T> void inside(const char *name)
{
    registerModuleWindow(QLatin1String(name), OpenKind::Inside, [](QWidget *parent) { return new T(parent); });
}

} // namespace

void registerListWindows()
{
    inside<TFBscClientes>("TFBscClientes");
    inside<TFBscProveedores>("TFBscProveedores");
    inside<TFBscOtros>("TFBscOtros");
    inside<TFBscProductos>("TFBscProductos");
    inside<TFBscFacturasV>("TFBscFacturasV");
    inside<TFBscPresupuestoV>("TFBscPresupuestoV");
    inside<TFBscGastos>("TFBscGastos");
    inside<TFBscIncidencias>("TFBscIncidencias");
    inside<TFBscRemesa>("TFBscRemesa");
}

} // namespace quorvel

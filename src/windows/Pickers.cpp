/*
 * Builds three search dialogs, for clients, suppliers and articles, each over a table or view with
 * its edit window, key and code fields, a data-module dataset and a lookup by key. registerPickers
 * registers them as kept dialogs under their class names. pickerChooser gives a lookup combo a
 * picker that creates each dialog by that name through the module registry, seeds it with the
 * current value and returns the key chosen.
 */
#include "Pickers.h"

#include "base/ModuleRegistry.h"
#include "core/Documents.h"
#include "core/Parties.h"
#include "data/TDatos.h"

#include <QHash>
#include <QPointer>

namespace quorvel {

TFBuscarCliente::TFBuscarCliente(QWidget *parent)
    : TFBuscar(parent, QStringLiteral("FBuscarCliente"),
               {QStringLiteral("CLIENTES"), QStringLiteral("TFClientes"), QStringLiteral("ID"), QStringLiteral("CODIGO"),
                [] { return &datos().ZCli; }, [](const QVariant &id) { return buscaCli(id.toInt()); }, 42})
{
    setWindowTitle(QStringLiteral("100"));
}

TFBuscarProveedor::TFBuscarProveedor(QWidget *parent)
    : TFBuscar(parent, QStringLiteral("FBuscarProveedor"),
               {QStringLiteral("PROVEEDORES"), QStringLiteral("TFProveedores"), QStringLiteral("ID"),
                QStringLiteral("CODIGO"), [] { return &datos().ZProve; },
                [](const QVariant &id) { return buscaProve(id.toInt()); }, 297})
{
    setWindowTitle(QStringLiteral("143"));
}

TFBuscarArticulo::TFBuscarArticulo(QWidget *parent)
    : TFBuscar(parent, QStringLiteral("FBuscarArticulo"),
               {QStringLiteral("VBUSCA_ARTICULO"), QStringLiteral("TFProducto"), QStringLiteral("ARTICULO"),
                QStringLiteral("ARTICULO"), [] { return &datos().ZArt; },
                [](const QVariant &code) { return buscaProducto(code.toString()); }, 288})
{
    setWindowTitle(QStringLiteral("311"));
}

void registerPickers()
{
    registerModuleWindow(QStringLiteral("TFBuscarCliente"), OpenKind::DialogKept,
                         [](QWidget *parent) -> QWidget * { return new TFBuscarCliente(parent); });
    registerModuleWindow(QStringLiteral("TFBuscarProveedor"), OpenKind::DialogKept,
                         [](QWidget *parent) -> QWidget * { return new TFBuscarProveedor(parent); });
    registerModuleWindow(QStringLiteral("TFBuscarArticulo"), OpenKind::DialogKept,
                         [](QWidget *parent) -> QWidget * { return new TFBuscarArticulo(parent); });
}

DBLookupCombo::Picker pickerChooser(const QString &className)
{
    // One dialog per class name is kept in the static hash; the QPointer turns null once that
    // dialog is destroyed, so the next call creates a new one.
    return [className](QWidget *parent, const QVariant &current) -> std::optional<QVariant> {
        static QHash<QString, QPointer<TFBuscar>> kept;
        QPointer<TFBuscar> &picker = kept[className];
        if (!picker)
            picker = qobject_cast<TFBuscar *>(createModuleWindow(className, parent));
        if (!picker)
            return std::nullopt;
        // Both fields are cleared first so a value from the last use does not carry over: articles
        // are seeded by code string, the others by integer ID, e.g. current "A1" sets FCodigo "A1"
        // and leaves FId 0.
        picker->FId = 0;
        picker->FCodigo.clear();
        if (className == QLatin1String("TFBuscarArticulo"))
            picker->FCodigo = current.toString();
        else
            picker->FId = current.toInt();
        // Cancelling yields nullopt.
        if (picker->exec() != QDialog::Accepted)
            return std::nullopt;
        return picker->chosenKey();
    };
}

} // namespace quorvel

#pragma once

#include "browse/DbControlCombos.h"
#include "browse/TFBuscar.h"

namespace quorvel {

// The customer picker: customers by id, edited in TFClientes.
class TFBuscarCliente : public TFBuscar
{
    Q_OBJECT
public:
    explicit TFBuscarCliente(QWidget *parent = nullptr);
};

// The supplier picker: suppliers by id, edited in TFProveedores.
class TFBuscarProveedor : public TFBuscar
{
    Q_OBJECT
public:
    explicit TFBuscarProveedor(QWidget *parent = nullptr);
};

// The product picker: products by code (FCodigo), edited in TFProducto.
class TFBuscarArticulo : public TFBuscar
{
    Q_OBJECT
public:
    explicit TFBuscarArticulo(QWidget *parent = nullptr);
};

// Registers the three pickers by class name.
void registerPickers();

// A chooser for a lookup list: the picker of that class, positioned on the current key; the key
// chosen with OK. The picker is made on first use and kept, with its order and layout.
DBLookupCombo::Picker pickerChooser(const QString &className);

} // namespace quorvel

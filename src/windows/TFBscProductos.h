/*
 * Declares the product list. It replaces the generic new, edit, delete, duplicate and
 * active-filter steps with product ones and adds a type combo.
 */
#pragma once

#include "browse/TFBusqueda.h"

namespace quorvel {

class TFBscProductos : public TFBusqueda
{
    Q_OBJECT
public:
    explicit TFBscProductos(QWidget *parent = nullptr);
    QComboBox *cbTipo;

protected:
    void FormShow() override;
    void activosCambiado() override; // the product condition: active state and type
    void nuevo() override;
    void modificar() override;
    void borrar() override;
    void duplicar() override;

private:
    QVariant codigoActual() const;
};

} // namespace quorvel

#pragma once

#include "browse/TFBusqueda.h"

namespace quorvel {

// The follow-up log: open entries on pale red, closed ones on pale green-grey, the category cell
// in its agenda colour.
class TFBscIncidencias : public TFBusqueda
{
    Q_OBJECT
public:
    explicit TFBscIncidencias(QWidget *parent = nullptr);

protected:
    void FormShow() override;
    void nuevo() override;
    void modificar() override;
    void borrar() override;

private:
    QVariant valorEn(int viewRow, const QString &field) const;
    QVariant entradaActual() const;
};

} // namespace quorvel

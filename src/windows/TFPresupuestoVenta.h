#pragma once

#include "TFDocVenta.h"

class QPushButton;

namespace quorvel {

// The sales quote window (ZPres/ZLinPres): the invoice window's twin without series, due date or
// collection; locked once invoiced, when its invoice button opens the invoice it became.
class TFPresupuestoVenta : public TFDocVenta
{
    Q_OBJECT
public:
    explicit TFPresupuestoVenta(QWidget *parent = nullptr);
    QPushButton *btFactura() const { return m_btFactura; }

public slots:
    // Invoices the quote (series and date asked by TFFacturar), or opens its invoice.
    void facturar();

protected:
    void actualizaPropios() override;

private:
    QPushButton *m_btFactura = nullptr;
};

} // namespace quorvel

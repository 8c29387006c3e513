#pragma once

#include "browse/TFBusqueda.h"

namespace quorvel {

// The list of remittances (VREMESA): date, description, collecting account, amount. New, edit and
// delete go through the remittance window and the remittance rules; a remittance that still has
// invoices is deleted only after asking, and its invoices go back to pending.
class TFBscRemesa : public TFBusqueda
{
    Q_OBJECT
public:
    explicit TFBscRemesa(QWidget *parent = nullptr);

protected:
    void FormShow() override;
    void nuevo() override;
    void modificar() override;
    void borrar() override;
};

} // namespace quorvel

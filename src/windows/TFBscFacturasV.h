#pragma once

#include "TFBscDocumentos.h"

namespace quorvel {

class TFBscFacturasV : public TFBscDocumentos
{
    Q_OBJECT
public:
    explicit TFBscFacturasV(QWidget *parent = nullptr);

protected:
    void FormShow() override;
    // The state choice lists the invoices whose registration record is in that state.
    void activosCambiado() override;
    void actualizaAcciones() override;
};

} // namespace quorvel

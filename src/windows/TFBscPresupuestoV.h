/*
 * Declares the sales quote list, which overrides only the showing of the form.
 */
#pragma once

#include "TFBscDocumentos.h"

namespace quorvel {

class TFBscPresupuestoV : public TFBscDocumentos
{
    Q_OBJECT
public:
    explicit TFBscPresupuestoV(QWidget *parent = nullptr);

protected:
    void FormShow() override;
};

} // namespace quorvel

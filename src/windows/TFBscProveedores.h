/*
 * Declares the supplier list, which overrides only the showing of the form.
 */
#pragma once

#include "TFBscTerceros.h"

namespace quorvel {

class TFBscProveedores : public TFBscTerceros
{
    Q_OBJECT
public:
    explicit TFBscProveedores(QWidget *parent = nullptr);

protected:
    void FormShow() override;
};

} // namespace quorvel

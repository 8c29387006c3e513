/*
 * The customers list: TFBscTerceros over ZCli, refiltered by its active choice when shown.
 */
#pragma once

#include "TFBscTerceros.h"

namespace quorvel {

class TFBscClientes : public TFBscTerceros
{
    Q_OBJECT
public:
    explicit TFBscClientes(QWidget *parent = nullptr);

protected:
    void FormShow() override;
};

} // namespace quorvel

/*
 * The expense list, a TFBscDocumentos that runs its search when shown.
 */
#pragma once

#include "TFBscDocumentos.h"

namespace quorvel {

class TFBscGastos : public TFBscDocumentos
{
    Q_OBJECT
public:
    explicit TFBscGastos(QWidget *parent = nullptr);

protected:
    void FormShow() override;
};

} // namespace quorvel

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
};

} // namespace quorvel

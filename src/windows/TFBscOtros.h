#pragma once

#include "TFBscTerceros.h"

namespace quorvel {

// Other contacts, with the two role toggles: prospects and contacts.
class TFBscOtros : public TFBscTerceros
{
    Q_OBJECT
public:
    explicit TFBscOtros(QWidget *parent = nullptr);
    QToolButton *btOportunidad, *btContacto;
    void filtroRoles();

protected:
    void FormShow() override;
};

} // namespace quorvel

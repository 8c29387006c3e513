#pragma once

#include "browse/TFBusqueda.h"

#include <functional>

namespace quorvel {

// What the customer, supplier and other-contact lists share: the edit window of the party, its
// dataset in the data module and the routines that find and start a record.
class TFBscTerceros : public TFBusqueda
{
    Q_OBJECT
public:
    struct Party
    {
        QString editWindow;
        Dataset *dataset;
        std::function<bool(int)> busca;
        std::function<void()> nuevo;
        int plural, singular; // nouns of the delete question
    };
    TFBscTerceros(const Party &party, QWidget *parent);

protected:
    void nuevo() override;
    void modificar() override;
    void borrar() override;
    void duplicar() override;
    void actualizaAcciones() override;
    QVariant claveActual() const; // the party's ID in the data module, when it has one

    Party m_party;
};

} // namespace quorvel

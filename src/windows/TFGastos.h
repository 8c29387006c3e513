#pragma once

#include "browse/TMyForm.h"

#include <memory>

namespace quorvel {

class DBCheck;
class DBLookupCombo;
class DatasetModel;

// The expense window (ZGasto, written at each save): reference, date, supplier with its address,
// payment, and the amounts typed by rate with the total worked out as they are typed. A paid
// expense is locked in its supplier, payment and amounts. Closing with typed changes asks first.
class TFGastos : public TMyForm
{
    Q_OBJECT
public:
    explicit TFGastos(QWidget *parent = nullptr);
    ~TFGastos() override;
    DBCheck *pagado() const { return m_pagado; }
    QWidget *importes() const { return m_importes; }
    DBLookupCombo *proveedor() const { return m_proveedor; }

public slots:
    void actualizaControles();
    void abreRegistro(const QString &argument);

protected:
    bool guardar() override;
    void nuevo() override;
    void showEvent(QShowEvent *event) override;

private:
    void bloqueo();
    void gastoChanged();

    DBLookupCombo *m_proveedor = nullptr;
    DBLookupCombo *m_fpago = nullptr;
    QWidget *m_vencimiento = nullptr;
    DBCheck *m_pagado = nullptr;
    QWidget *m_importes = nullptr;
    std::unique_ptr<DatasetModel> m_signals;
    QVariant m_origen, m_pagadoValue;
    bool m_inChange = false;
};

} // namespace quorvel

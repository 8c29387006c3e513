#pragma once

#include "TFDocVenta.h"

class QPushButton;

namespace quorvel {

// The sales invoice window (ZCab/ZLin): series, due date, the collected lock and its date, the
// rectification group of series R with its invoice picker, and the quote it came from.
class TFFacturaVenta : public TFDocVenta
{
    Q_OBJECT
public:
    explicit TFFacturaVenta(QWidget *parent = nullptr);

    DBCombo *serie() const { return m_serieCombo; }
    DBCheck *cobrado() const { return m_cobradoBox; }
    QGroupBox *rectificativa() const { return m_gbRect; }
    QPushButton *btPresupuesto() const { return m_btPres; }
    QPushButton *btFacturae() const { return m_btFacturae; }
    QWidget *pCobro() const { return m_pCobro; }

public slots:
    void eligeFacturaRectificada();
    void abrePresupuesto();

protected:
    void actualizaPropios() override;
    void ActiveSourceStateChange() override;

private:
    DBCombo *m_serieCombo = nullptr;
    QLabel *m_serieLabel = nullptr;
    DBCheck *m_cobradoBox = nullptr;
    QWidget *m_pCobro = nullptr;
    QGroupBox *m_gbRect = nullptr;
    QPushButton *m_btPres = nullptr;
    QPushButton *m_btFacturae = nullptr;
};

} // namespace quorvel

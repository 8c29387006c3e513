#pragma once

#include "browse/TFBuscar.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace quorvel {

// Picks the invoice a rectifying invoice corrects (view VBUSCA_FACTURA), filtered by period,
// customer and series; it searches as soon as it shows.
class TFBuscarFactura : public TFBuscar
{
    Q_OBJECT
public:
    explicit TFBuscarFactura(QWidget *parent = nullptr);
    // Presets the customer filter (0: every customer).
    void setCliente(int id);
    QComboBox *periodo() const { return m_periodo; }
    QComboBox *serie() const { return m_serie; }
    QComboBox *cliente() const { return m_cliente; }
    QDateEdit *desde() const { return m_desde; }
    QDateEdit *hasta() const { return m_hasta; }

    // The condition the search runs, from the filters.
    QString condicion() const;
    void buscar();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void periodoCambiado();

    QComboBox *m_periodo;
    QDateEdit *m_desde, *m_hasta;
    QComboBox *m_cliente;
    QComboBox *m_serie;
    int m_presetCliente = 0;
};

// The invoices a remittance may collect (view VFACTURAS_REMESA), chosen several at a time; the
// sums of the money columns of the chosen rows (all rows while none is chosen) under the grid.
class TFBuscarFacPend : public TFBuscar
{
    Q_OBJECT
public:
    explicit TFBuscarFacPend(QWidget *parent = nullptr);
    // The ids of the chosen invoices, in the order shown.
    QList<int> seleccionadas() const;
    QPushButton *toggle() const { return m_toggle; }
    QLabel *sumas() const { return m_sums; }
    // The pending invoices the list leaves out, one line each with why, shown under the sums.
    void setApartadas(const QStringList &lines);
    QLabel *apartadas() const { return m_leftOut; }

private:
    void selectionChanged();

    QPushButton *m_toggle;
    QLabel *m_sums;
    QLabel *m_leftOut;
};

} // namespace quorvel

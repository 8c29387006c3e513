#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace quorvel {

// The extended-search dialog: asks one value (or a date range) for one column of the dynamic
// filter. Prepared by the column's type; OK only with a usable value.
class TFNewFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TFNewFilter(QWidget *parent = nullptr);

    // Shows the controls of the type: 4/8 a number, 9/15 text (or the value list), 12/14 dates.
    void prepara(const QString &label, int tipo, const QStringList &lista);
    // After OK: the values as the filter takes them (number text with '.', text, ISO dates).
    QString valor1() const;
    QString valor2() const;

    QLabel *etiqueta() const { return m_label; }
    QLineEdit *eValor() const { return m_text; }
    QComboBox *cbValor() const { return m_list; }
    QDateEdit *dDesde() const { return m_from; }
    QDateEdit *dHasta() const { return m_to; }
    QDoubleSpinBox *nValor() const { return m_number; }

    void accept() override;

private:
    int m_tipo = 0;
    QLabel *m_label;
    QLineEdit *m_text;
    QComboBox *m_list;
    QWidget *m_dates;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QDoubleSpinBox *m_number;
};

} // namespace quorvel

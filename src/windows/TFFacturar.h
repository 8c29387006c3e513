#pragma once

#include "browse/TFDlg.h"

#include <QDate>

class QComboBox;
class QDateEdit;

namespace quorvel {

// Asks the series (A or B) and the date of the invoice a quote becomes.
class TFFacturar : public TFDlg
{
    Q_OBJECT
public:
    explicit TFFacturar(QWidget *parent = nullptr);
    QString serie() const;
    QDate fecha() const;
    QComboBox *serieList() const { return m_serie; }
    QDateEdit *dateBox() const { return m_fecha; }

private:
    QComboBox *m_serie;
    QDateEdit *m_fecha;
};

} // namespace quorvel

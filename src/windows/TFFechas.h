#pragma once

#include "browse/TFDlg.h"

#include <QDate>

class QComboBox;
class QDateEdit;
class QFrame;

namespace quorvel {

// Asks the period of an agenda or task report: a named period (all dates, today, this week, this
// month, last month, this year, between dates) with its two dates, and for task reports the state
// of the tasks (pending, done or all).
class TFFechas : public TFDlg
{
    Q_OBJECT
public:
    explicit TFFechas(QWidget *parent = nullptr, bool tasks = false);

    int periodo() const;   // the entry of the period list, 0 = all dates
    QDate desde() const;
    QDate hasta() const;
    int activos() const;   // 0 pending, 1 done, 2 all

    QComboBox *cbFechas() const { return m_fechas; }
    QComboBox *cbActivos() const { return m_activos; }
    QDateEdit *fDesde() const { return m_desde; }
    QDateEdit *fHasta() const { return m_hasta; }
    QFrame *pTareas() const { return m_tareas; }

private:
    void cambiaPeriodo(int entry);

    QComboBox *m_fechas;
    QDateEdit *m_desde;
    QDateEdit *m_hasta;
    QFrame *m_tareas;
    QComboBox *m_activos;
};

} // namespace quorvel

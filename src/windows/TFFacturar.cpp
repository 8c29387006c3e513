/*
 * Asks for the series and the date of an invoicing run: a two-entry combo that starts on its first
 * entry, and a date edit that starts on today.
 */
#include "TFFacturar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>

namespace quorvel {

TFFacturar::TFFacturar(QWidget *parent) : TFDlg(parent, QStringLiteral("FFacturar"))
{
    setWindowTitle(QStringLiteral("85"));
    auto *form = new QFormLayout(panel());
    m_serie = new QComboBox(panel());
    m_serie->setObjectName(QStringLiteral("cbSerie"));
    m_serie->addItems({QStringLiteral("277"), QStringLiteral("278")});
    m_serie->setCurrentIndex(0);
    m_fecha = new QDateEdit(QDate::currentDate(), panel());
    m_fecha->setObjectName(QStringLiteral("edFecha"));
    m_fecha->setCalendarPopup(true);
    m_fecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    form->addRow(QStringLiteral("4239"), m_serie);
    form->addRow(QStringLiteral("4224"), m_fecha);
}

// The result comes from the index, not the shown text: index 0 gives "A", and any other index
// gives "B".
QString TFFacturar::serie() const { return m_serie->currentIndex() == 0 ? QStringLiteral("A") : QStringLiteral("B"); }

QDate TFFacturar::fecha() const { return m_fecha->date(); }

} // namespace quorvel

/*
 * Asks for the value of one filter condition. The constructor builds every editor up front: a line
 * edit, a value combo, a from/to date pair and a number box. prepara shows only the ones the
 * column type needs and resets them. accept keeps the dialog open until the visible editors hold a
 * usable value, and valor1/valor2 read the result back by the same type. Without prepara, m_tipo
 * stays 0, nothing is hidden and both values come back empty.
 */
#include "TFNewFilter.h"

#include "base/Icons.h"
#include "base/Messages.h"
#include "base/Texts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

TFNewFilter::TFNewFilter(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FNewFilter"));
    setWindowTitle(txt(502));
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Etiqueta"));
    QFont f = m_label->font();
    f.setBold(true);
    m_label->setFont(f);
    layout->addWidget(m_label);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("eValor"));
    layout->addWidget(m_text);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("cbValor"));
    layout->addWidget(m_list);
    m_dates = new QWidget(this);
    m_dates->setObjectName(QStringLiteral("pFechas"));
    auto *dates = new QHBoxLayout(m_dates);
    dates->setContentsMargins(0, 0, 0, 0);
    m_from = new QDateEdit(QDate::currentDate(), m_dates);
    m_from->setObjectName(QStringLiteral("dDesde"));
    m_from->setCalendarPopup(true);
    m_to = new QDateEdit(QDate::currentDate(), m_dates);
    m_to->setObjectName(QStringLiteral("dHasta"));
    m_to->setCalendarPopup(true);
    dates->addWidget(m_from);
    dates->addWidget(new QLabel(txt(450), m_dates));
    dates->addWidget(m_to);
    layout->addWidget(m_dates);
    m_number = new QDoubleSpinBox(this);
    m_number->setObjectName(QStringLiteral("nValor"));
    m_number->setDecimals(2);
    // The wide range keeps the box from clamping large amounts; with no buttons it is a plain
    // typed field.
    m_number->setRange(-1e12, 1e12);
    m_number->setGroupSeparatorShown(true);
    m_number->setButtonSymbols(QAbstractSpinBox::NoButtons);
    layout->addWidget(m_number);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(txt(2), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btOk"));
    ok->setIcon(themeIcon(QStringLiteral("dialog-ok")));
    ok->setDefault(true);
    QPushButton *no = buttons->addButton(txt(4), QDialogButtonBox::RejectRole);
    no->setObjectName(QStringLiteral("btNo"));
    no->setIcon(themeIcon(QStringLiteral("dialog-cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void TFNewFilter::prepara(const QString &label, int tipo, const QStringList &lista)
{
    m_tipo = tipo;
    // Ampersands are stripped so a caption carrying mnemonic markers shows as plain text in the
    // label.
    m_label->setText(QString(label).remove(QLatin1Char('&')));
    if (tipo == 4 || tipo == 8) {
        m_dates->hide();
        m_text->hide();
        m_list->hide();
        m_number->show();
        // Type 8 keeps two decimals, type 4 whole numbers; valor1 formats with the same count.
        m_number->setDecimals(tipo == 8 ? 2 : 0);
        m_number->setValue(0);
        m_number->setFocus();
    } else if (tipo == 9 || tipo == 15) {
        m_dates->hide();
        m_number->hide();
        m_text->clear();
        m_list->clear();
        m_text->setVisible(lista.isEmpty());
        m_list->setVisible(!lista.isEmpty());
        m_list->addItems(lista);
        // Index -1 leaves the combo with no choice, so accept makes the user pick one instead of
        // taking the first entry unasked; focus goes to whichever editor is shown.
        m_list->setCurrentIndex(-1);
        (lista.isEmpty() ? static_cast<QWidget *>(m_text) : m_list)->setFocus();
    } else if (tipo == 12 || tipo == 14) {
        m_dates->show();
        m_from->setDate(QDate::currentDate());
        m_to->setDate(QDate::currentDate());
        m_text->hide();
        m_list->hide();
        m_number->hide();
        m_from->setFocus();
    }
}

void TFNewFilter::accept()
{
    // isHidden reflects the explicit hide() calls in prepara, so these checks hold even before the
    // dialog is on screen, unlike isVisible. They run in the order dates, list, text; the first
    // failure shows its message and keeps the dialog open.
    if (!m_dates->isHidden() && m_from->date() > m_to->date()) {
        mensaje(txt(500));
        return;
    }
    if (!m_list->isHidden() && m_list->currentIndex() < 0) {
        mensaje(txt(501));
        return;
    }
    if (!m_text->isHidden() && m_text->text().trimmed().isEmpty()) {
        mensaje(txt(502));
        return;
    }
    QDialog::accept();
}

QString TFNewFilter::valor1() const
{
    // QString::number with 'f' always writes '.' as the decimal point, whatever the locale; e.g.
    // 1234.5 with type 8 gives "1234.50".
    if (m_tipo == 4 || m_tipo == 8)
        return QString::number(m_number->value(), 'f', m_tipo == 8 ? 2 : 0);
    if (m_tipo == 9 || m_tipo == 15)
        return m_list->isHidden() ? m_text->text() : m_list->currentText();
    // Dates come out as ISO yyyy-MM-dd; valor2 carries the end of the range.
    if (m_tipo == 12 || m_tipo == 14)
        return m_from->date().toString(Qt::ISODate);
    return {};
}

QString TFNewFilter::valor2() const
{
    // Only the date types have a second value; every other type returns an empty string.
    if (m_tipo == 12 || m_tipo == 14)
        return m_to->date().toString(Qt::ISODate);
    return {};
}

} // namespace quorvel

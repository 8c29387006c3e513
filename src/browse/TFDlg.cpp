/*
 * Builds the common frame of the small modal dialogs: a styled panel that takes all spare height
 * above a fixed 36-pixel bar with two buttons, the default one accepting and the other rejecting.
 * Derived dialogs fill the panel, and closing stores the window layout.
 */
#include "TFDlg.h"

#include "base/Texts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

TFDlg::TFDlg(QWidget *parent, const QString &name) : FirstShowDialog(parent)
{
    setObjectName(name);
    setWindowTitle(QStringLiteral("9"));
    setModal(true);
    m_panel = new QFrame(this);
    m_panel->setFrameShape(QFrame::StyledPanel);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(36);
    m_ok = new QPushButton(QStringLiteral("2"), bar);
    m_ok->setObjectName(QStringLiteral("btOk"));
    m_ok->setDefault(true);
    m_no = new QPushButton(QStringLiteral("4"), bar);
    m_no->setObjectName(QStringLiteral("btNo"));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    barLayout->addStretch();
    barLayout->addWidget(m_ok);
    barLayout->addWidget(m_no);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(m_panel, 1);
    layout->addWidget(bar);
    // Width 363, height 166 for the panel plus 36 for the bar, 202 in all.
    resize(363, 166 + 36);
    traduce(this);
}

void TFDlg::done(int result)
{
    // Accept, reject, Escape and the window's close button all end in done(), so the geometry is
    // stored whichever way the dialog ends.
    saveWindowLayout(this);
    QDialog::done(result);
}

} // namespace quorvel

/*
 * Lets the user tick which grid columns show. The caller adds one checkable row per column with
 * addCampo and runs the dialog. On Accepted it reads each row back with isChecked, by the index
 * the row was added at. The reset button ends the dialog with the Restablecer code instead of
 * Accepted or Rejected.
 */
#include "TFFields.h"
#include "browse/Attempt.h"

#include "base/Icons.h"
#include "base/Texts.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

TFFields::TFFields(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FFields"));
    setWindowTitle(txt(3521));
    auto *layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("Campos"));
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *reset = buttons->addButton(txt(154), QDialogButtonBox::ResetRole);
    reset->setObjectName(QStringLiteral("btRestablecer"));
    reset->setIcon(themeIcon(QStringLiteral("edit-undo")));
    QPushButton *ok = buttons->addButton(txt(2), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btOk"));
    ok->setIcon(themeIcon(QStringLiteral("dialog-ok")));
    ok->setDefault(true);
    QPushButton *no = buttons->addButton(txt(4), QDialogButtonBox::RejectRole);
    no->setObjectName(QStringLiteral("btNo"));
    no->setIcon(themeIcon(QStringLiteral("dialog-cancel")));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    // done(Restablecer) makes exec() return 2, a value apart from Rejected (0) and Accepted (1).
    connect(reset, &QPushButton::clicked, this, guarded([this] { done(Restablecer); }));
    layout->addWidget(buttons);
    resize(320, 460);
}

void TFFields::addCampo(const QString &title, bool checked)
{
    // Rows are appended, so row n is the column passed in the n-th call.
    auto *item = new QListWidgetItem(title, m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool TFFields::isChecked(int row) const
{
    // item() gives null for a row out of range, so such a row reads as unchecked.
    const QListWidgetItem *item = m_list->item(row);
    return item && item->checkState() == Qt::Checked;
}

} // namespace quorvel

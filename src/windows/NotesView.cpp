/*
 * Shows one field of a Dataset read-only as plain text, with an edit button. The owner must call
 * reload to refresh the view, because nothing here listens to the dataset. Editing opens a modal
 * dialog on the field's text and writes back only a changed text, putting the record in edit
 * first.
 */
#include "NotesView.h"

#include "base/Icons.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "data/Dataset.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

NotesView::NotesView(Dataset *dataset, const QString &field, QWidget *parent)
    : QWidget(parent), m_dataset(dataset), m_field(field)
{
    m_view = new QPlainTextEdit(this);
    m_view->setObjectName(QStringLiteral("DB") + field);
    m_view->setReadOnly(true);
    m_view->setTabChangesFocus(true);
    m_edit = new QToolButton(this);
    m_edit->setObjectName(QStringLiteral("btTexto"));
    m_edit->setIcon(themeIcon(QStringLiteral("document-edit"), {QStringLiteral("accessories-text-editor")}));
    m_edit->setToolTip(txt(171));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_edit, 0, Qt::AlignTop);
    // The bool result is dropped here; callers that need to know whether the text changed call
    // editNotes directly.
    connect(m_edit, &QToolButton::clicked, this, guarded([this] { editNotes(); }));
}

void NotesView::reload()
{
    // With no dataset, a closed one or an empty one, the view is cleared instead of reading the
    // field.
    const bool has = m_dataset && m_dataset->isActive() && !m_dataset->isEmpty();
    m_view->setPlainText(has ? m_dataset->field(m_field).asString() : QString());
}

bool NotesView::editNotes()
{
    if (!m_dataset || !m_dataset->isActive())
        return false;
    // A dialog on the stack, parented to the top-level window. It and its editor and buttons are
    // destroyed when the method returns.
    QDialog dialog(window());
    dialog.setObjectName(QStringLiteral("FEditNotas"));
    dialog.setWindowTitle(txt(204));
    auto *editor = new QPlainTextEdit(&dialog);
    editor->setObjectName(QStringLiteral("Editor"));
    const QString before = m_dataset->isEmpty() ? QString() : m_dataset->field(m_field).asString();
    editor->setPlainText(before);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(editor);
    layout->addWidget(buttons);
    dialog.resize(640, 420);
    // Cancel, or OK with the text unchanged, returns false without writing anything.
    if (dialog.exec() != QDialog::Accepted || editor->toPlainText() == before)
        return false;
    // Only a changed text touches the record: an untouched memo is never rewritten.
    if (!m_dataset->isEditing())
        m_dataset->edit();
    m_dataset->field(m_field).setValue(editor->toPlainText());
    reload();
    return true;
}

} // namespace quorvel

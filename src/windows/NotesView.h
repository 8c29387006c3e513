#pragma once

#include <QWidget>

class QPlainTextEdit;
class QToolButton;

namespace quorvel {

class Dataset;

// The notes of a record shown read-only, with a button that edits them in a text editor. Kept
// apart so a rich-text view can take its place without touching the windows that use it.
class NotesView : public QWidget
{
    Q_OBJECT
public:
    NotesView(Dataset *dataset, const QString &field, QWidget *parent = nullptr);
    QToolButton *editButton() const { return m_edit; }
    void reload();
    // The editor on the notes; true when the user changed them (the record is then in edit).
    bool editNotes();

private:
    Dataset *m_dataset;
    QString m_field;
    QPlainTextEdit *m_view;
    QToolButton *m_edit;
};

} // namespace quorvel

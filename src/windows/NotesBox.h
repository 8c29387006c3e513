#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QToolButton;

namespace quorvel {

class Dataset;
class DatasetModel;

// A memo column shown read-only with an edit button beside it. The editor is a plain text box in
// a dialog; text stored as RTF is shown as its plain text, and written back only when the user
// changed it, so a note nobody touched keeps its formatting.
class NotesBox : public QWidget
{
    Q_OBJECT
public:
    NotesBox(QWidget *parent, Dataset *dataset, const QString &fieldName, int titleId);
    ~NotesBox() override;

    QToolButton *editButton() const { return m_edit; }
    QString shownText() const;
    void reload();
    // Opens the editor on the note; true when the user changed it (the record is then in edit).
    bool edita();

    // The editor: shown over parent with a title and the text; the edited text, or nothing when
    // the user backed out. Tests replace it.
    static std::function<std::optional<QString>(QWidget *parent, const QString &title, const QString &text)> &editor();

private:
    QString storedText() const;

    Dataset *m_dataset;
    QString m_field;
    int m_title;
    QPlainTextEdit *m_view;
    QToolButton *m_edit;
    std::unique_ptr<DatasetModel> m_signals;
};

} // namespace quorvel

#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QTextBrowser;
class QToolButton;

namespace quorvel {

class Dataset;
class DatasetModel;

// A memo column shown read-only as rich text, with an edit button that opens the word processor
// on it. RTF is shown with its formatting, plain text as it stands; a text that cannot be read is
// shown as far as it goes. Nothing is written unless the user changes the text.
class NotesBox : public QWidget
{
    Q_OBJECT
public:
    // The button is named buttonName, or "bt" + the field's name when none is given.
    NotesBox(QWidget *parent, Dataset *dataset, const QString &fieldName, int titleId,
             const QString &buttonName = QString());
    ~NotesBox() override;

    QToolButton *editButton() const { return m_edit; }
    QTextBrowser *view() const { return m_view; }
    QString shownText() const; // the text shown, without formatting
    void reload();
    // Opens the editor on the note; true when the user changed it (the record is then in edit).
    bool edita();

    // A plain-text editor to use instead of the word processor: shown over parent with a title
    // and the text, it gives the edited text or nothing when the user backed out. Empty by
    // default; tests put one in.
    static std::function<std::optional<QString>(QWidget *parent, const QString &title, const QString &text)> &editor();

private:
    QString storedText() const;

    Dataset *m_dataset;
    QString m_field;
    int m_title;
    QTextBrowser *m_view;
    QToolButton *m_edit;
    QString m_shown; // the stored text the view shows
    bool m_loaded = false;
    std::unique_ptr<DatasetModel> m_signals;
};

} // namespace quorvel

#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

// The program's message boxes; titles are text ids, texts come already translated.
void mensaje(const QString &text);  // refused input, failed operation
void Aviso(const QString &text);    // notice
bool Confirm(const QString &text);  // true only for Yes
QMessageBox::StandardButton Question(const QString &text); // Yes, No or Cancel (closing = Cancel)
void MostrarError(const QString &title, const QString &detail);

// Where a message goes instead of a box when a hook is set (headless tools, tests). The hook gets
// the box's title (MostrarError: its title; the others: their translated caption) and text
// (MostrarError: the detail) and returns the answer: a QMessageBox::StandardButton for Confirm
// and Question, ignored for the rest.
enum class MessageKind { Mensaje, Aviso, Confirm, Question, Error };
using MessageHook = std::function<int(MessageKind kind, const QString &title, const QString &text)>;
MessageHook setMessageHook(MessageHook hook); // returns the hook it replaces

// The error window: a title line and a detail pane that the details button shows or hides.
class TFError : public QDialog
{
    Q_OBJECT
public:
    explicit TFError(QWidget *parent = nullptr);
    void setError(const QString &title, const QString &detail);
    bool detailShown() const;
    QPushButton *detailsButton() const { return m_details; }
    QPlainTextEdit *detailPane() const { return m_detail; }
    QLabel *titleLabel() const { return m_title; }

    static TFError *instance(); // created on first use, kept for the rest of the run

private:
    void toggleDetails();

    QLabel *m_title;
    QPlainTextEdit *m_detail;
    QPushButton *m_details;
    int m_extra = 0; // height added so that a long title is shown whole
};

} // namespace quorvel

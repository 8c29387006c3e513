#pragma once

#include "browse/WindowLayout.h"
#include "data/Dataset.h"

#include <QString>
#include <QTextCharFormat>
#include <memory>

class QAction;
class QComboBox;
class QFontComboBox;
class QLabel;
class QTextEdit;
class QToolBar;
class QToolButton;
class QUrl;

namespace quorvel {

class DatasetModel;

// The word processor of the program: edits one rich-text memo column of a dataset's current row
// in place. The text goes into the field as RTF while the user types (the caller's dataset is put
// into edit); nothing reaches the database until the dataset is posted, by Save, by Yes in the
// close question or by the caller's own save.
//
// A memo the user did not touch is never written back: the RTF round trip is not exact, so the
// field keeps its stored text unless the document was changed. "No" in the close question puts
// back only this column; the caller's other edits stay.
class TFEditMail : public FirstShowDialog
{
    Q_OBJECT
public:
    explicit TFEditMail(QWidget *parent = nullptr);
    ~TFEditMail() override;

    // Binds the editor to the column of the dataset's current row. When it holds changes of
    // another record, the close question is asked first; false when the user cancelled it (the
    // editor stays on what it had).
    bool bind(Dataset *dataset, const QString &column, const QString &title, int mode);
    void unbind();

    Dataset *dataset() const { return m_dataset; }
    const QString &column() const { return m_column; }
    const QString &documentTitle() const { return m_title; }
    int mode() const { return m_mode; }
    QTextEdit *editor() const { return m_editor; }
    QString plainText() const; // the hidden plain-text copy: the text without formatting
    QAction *action(const QString &name) const;

    // Commands of the tool bar.
    void nuevo();
    bool abreArchivo(const QString &fileName);
    bool guarda();
    bool busca(const QString &text);
    bool insertaImagen(const QString &fileName);
    void insertaCampo();
    void ponNegrita(bool on);
    void ponCursiva(bool on);
    void ponSubrayado(bool on);
    void ponColor(const QColor &color); // an invalid colour: the window-text colour
    void ponFuente(const QString &family);
    void ponTamano(double points);
    void ponAlineacion(Qt::Alignment alignment);
    void ponVertical(QTextCharFormat::VerticalAlignment alignment);
    void ponLista(int style); // a QTextListFormat::Style; 0 takes the paragraph out of its list
    void sangria(int steps);

    // Yes posts the dataset, No puts the column back as it was stored, Cancel stops; true when
    // the action that asked may go on.
    bool closeQuery();
    // Writes the document into the field now (normally done a moment after typing stops).
    void flush();

    // Opens a link of the text with the desktop's handler: web and mail links only. True when
    // it was handed over.
    static bool openLink(const QUrl &url);

    // The one editor of the run, made on first use.
    static TFEditMail *instance();

public slots:
    // Opened from the command line: the notes of the customer with that id.
    void abreRegistro(const QString &argument);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    void buildToolBars();
    void load();
    void readInto(const QString &stored);
    void revertColumn();
    void leaveOwnEdit();
    void storeField(const QVariant &value);
    QString fieldText() const;
    bool fieldAvailable() const;
    void mergeFormat(const QTextCharFormat &format);
    void caretMoved();
    void textChanged();
    void followDataset();
    void updateCaption();
    void abre();
    void imprime();
    void vistaPrevia();
    void buscaDialogo();
    void imagenDialogo();

    QTextEdit *m_editor;
    QToolBar *m_fileBar = nullptr;
    QToolBar *m_formatBar = nullptr;
    QFontComboBox *m_font = nullptr;
    QComboBox *m_size = nullptr;
    QToolButton *m_colour = nullptr;
    QLabel *m_position;
    QLabel *m_modified;

    Dataset *m_dataset = nullptr;
    QString m_column;
    QString m_title;
    int m_mode = 0;
    std::unique_ptr<DatasetModel> m_watch;
    Bookmark m_row;             // the record loaded
    QString m_stored;           // the field's text as it was loaded
    bool m_storedNull = false;  // ... and it was null
    QString m_written;          // the last text this editor put into the field
    QString m_reported;         // the last unreadable text the user was told of
    bool m_startedEdit = false; // the dataset went into edit because of this editor
    bool m_unreadable = false;  // the stored text could not be read: it is shown, never written
    bool m_busy = false;        // the editor itself is changing the field or the document
};

// Opens the editor on the column of the dataset's current row and returns at once.
void abreWP(Dataset *dataset, const QString &column, const QString &title, int mode);
// The same, modally; the text without formatting once the editor closes.
QString abreWPModal(Dataset *dataset, const QString &column, const QString &title);

// The editor as a window of its own, on the company's data-protection text.
void registerTFEditMail();

} // namespace quorvel

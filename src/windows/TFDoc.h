#pragma once

#include "browse/TMyForm.h"

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;

namespace quorvel {

class DBDate;
class DBEdit;

// The document window (ZDoc): date, description, folder and the stored file. The file arrives
// with the file button (a copy, named by the document's ID), the scanning or the mail window;
// those buttons wait until the document has been saved once, because the name needs its ID.
// A new date moves the stored file to the new year's folder together with the row.
class TFDoc : public TMyForm
{
    Q_OBJECT
public:
    explicit TFDoc(QWidget *parent = nullptr);
    ~TFDoc() override;

    // The file dialog: the file chosen, or empty. Tests put their own chooser here.
    static std::function<QString(QWidget *parent)> &fileChooser();

    QWidget *filePanel() const { return m_filePanel; }
    QPushButton *btFichero() const { return m_btFichero; }
    QPushButton *btScan() const { return m_btScan; }
    QPushButton *btOutlook() const { return m_btOutlook; }
    QToolButton *btCarpeta() const { return m_btCarpeta; }
    QLineEdit *folderPath() const { return m_carpeta; } // the root shows by its name
    DBDate *fecha() const { return m_fecha; }

    // The file button: a file chosen and copied into the store as this document's file.
    void adjuntaArchivo();
    // The folder button: the folder window; its choice becomes the document's folder.
    void eligeCarpeta();

public slots:
    void actualizaControles();
    // The command line's record: "new" or a document's id.
    void abreRegistro(const QString &argument);

protected:
    bool guardar() override;
    bool puedeCerrar() override;
    void ActiveSourceStateChange() override;
    void showEvent(QShowEvent *event) override;

private:
    void muestraCarpeta();
    void muestraArchivo();
    // Loads the document again by its ID (a new one is then no longer "the row with ID -1").
    void recarga(int id);
    void abreVentana(const QString &className);
    int documentId() const;

    DBDate *m_fecha = nullptr;
    DBEdit *m_nombre = nullptr;
    QAction *m_picture = nullptr; // the file's kind, inside its name box
    QLineEdit *m_carpeta = nullptr;
    QToolButton *m_btCarpeta = nullptr;
    QWidget *m_filePanel = nullptr;
    QLabel *m_aviso = nullptr;
    QPushButton *m_btFichero = nullptr;
    QPushButton *m_btScan = nullptr;
    QPushButton *m_btOutlook = nullptr;
};

} // namespace quorvel

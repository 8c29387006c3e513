#pragma once

#include "browse/TMyForm.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace quorvel {

class DBCheck;
class DBCombo;
class DBDate;
class DBLookupCombo;

// One follow-up entry (ZSeg): subject, start day and time, the agenda copy and its day, category,
// incident type, product, party and notes, and the closing of the entry. OK saves the entry and
// writes or deletes its agenda copy in the same transaction; Cancel drops the edit.
class TFSeguimiento : public TMyForm
{
    Q_OBJECT
public:
    explicit TFSeguimiento(QWidget *parent = nullptr);
    ~TFSeguimiento() override;

    // The party windows add entries for their own party: its kind and name are then fixed.
    void setPartyFixed(bool fixed);
    // Closing without OK (Cancel, Esc, the close box) drops the edit.
    void reject() override;

    QDateEdit *ToDate = nullptr;
    QComboBox *ToTime = nullptr;
    DBCheck *DBPasar = nullptr;
    DBDate *DBFAgenda = nullptr;
    QComboBox *Category = nullptr;
    DBLookupCombo *DBTipoIncidencia = nullptr;
    DBLookupCombo *DBProducto = nullptr;
    DBCombo *JvDBOrigen = nullptr;
    DBLookupCombo *DBOrigen = nullptr;
    QPlainTextEdit *Notas = nullptr;
    QToolButton *btCategorias = nullptr;

public slots:
    void abreRegistro(const QString &argument);
    void actualizaControles();

protected:
    bool guardar() override;
    void cancelar() override;
    void showEvent(QShowEvent *event) override;

private:
    void muestraEntrada();
    void rellenaCategorias();
    void origenCambiado();
    void pasarClick();
    Dataset *listaOrigen() const;

    Dataset m_productos;
    bool m_partyFixed = false;
};

// Registers the entry window as the edit window of follow-up entries. The key is the entry's id
// (null: a new entry for a customer chosen in the window), or, from a party's window, a map with
// "ORIGEN" and "GRUPO_ORIGEN" (the party and its kind: 100, 200, 300) and "ID" when an existing
// entry is edited; the party is then fixed.
void registerTFSeguimiento();

} // namespace quorvel

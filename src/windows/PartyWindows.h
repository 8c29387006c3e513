#pragma once

#include "browse/TMyForm.h"

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace quorvel {

class DBEdit;
class DBGrid;
class NotesBox;

// The edit windows of the three kinds of party over the data module's ZCli, ZProve and ZOtros:
// general data, terms, notes, mailings, follow-up and sales or purchases. The tax id and IBAN
// are checked while typed; a wrong one is marked and asked about before it is saved.
class TFTercero : public TMyForm
{
    Q_OBJECT
public:
    enum class Kind { Cliente, Proveedor, Otro };
    TFTercero(Kind kind, QWidget *parent);
    ~TFTercero() override;

    Kind kind() const { return m_kind; }
    QLabel *cifMarker() const { return m_cifMarker; }
    QLabel *ibanMarker() const { return m_ibanMarker; }
    DBGrid *historyGrid() const { return m_history; }
    QPushButton *btCliente() const { return m_btCliente; }
    QPushButton *btProveedor() const { return m_btProveedor; }
    NotesBox *notes() const { return m_notes; }

    // The kind's group number on follow-up entries: 100, 200, 300.
    int grupoOrigen() const;

public slots:
    void actualizaControles();
    // Loads the party with that ID in edit, or starts a new one for "new" (the start-up's --open).
    void abreRegistro(const QString &argument);

protected:
    bool guardar() override;
    void nuevo() override;
    void showEvent(QShowEvent *event) override;

private:
    Dataset &party() const;
    int partyId() const;
    bool inserting() const;
    QString isoPais() const;
    void marcaCif(const QString &text);
    void marcaIban(const QString &text);
    bool aceptaIdentificadores();
    bool ofreceExistente();
    void ofreceRecargar();
    void paginaCambiada();
    void cargaEnvios();
    void cargaSeguimiento();
    void cargaHistorial();
    void abreHistorial();
    void borraEnvio();
    void nuevaAnotacion();
    void editaAnotacion();
    void borraAnotacion();
    void enlaces();
    void enlace(bool cliente);
    void addGeneral();
    void addCondiciones();
    void addEnvios();
    void addSeguimiento();
    void addHistorial();

    Kind m_kind;
    DBEdit *m_cif = nullptr;
    DBEdit *m_iban = nullptr;
    QLabel *m_cifMarker = nullptr;
    QLabel *m_ibanMarker = nullptr;
    NotesBox *m_notes = nullptr;
    DBGrid *m_envios = nullptr;
    DBGrid *m_seguimiento = nullptr;
    DBGrid *m_history = nullptr;
    QComboBox *m_tipo = nullptr;
    QToolButton *m_btDelEnv = nullptr, *m_btAddSeg = nullptr, *m_btEditSeg = nullptr, *m_btDelSeg = nullptr;
    QToolButton *m_btOpen = nullptr;
    QPushButton *m_btCliente = nullptr;
    QPushButton *m_btProveedor = nullptr;
    QWidget *m_historyPage = nullptr;
    std::unique_ptr<Dataset> m_historyData;
    std::unique_ptr<DatasetModel> m_signals;
};

class TFClientes : public TFTercero
{
    Q_OBJECT
public:
    explicit TFClientes(QWidget *parent = nullptr) : TFTercero(Kind::Cliente, parent) {}
};

class TFProveedores : public TFTercero
{
    Q_OBJECT
public:
    explicit TFProveedores(QWidget *parent = nullptr) : TFTercero(Kind::Proveedor, parent) {}
};

class TFOtros : public TFTercero
{
    Q_OBJECT
public:
    explicit TFOtros(QWidget *parent = nullptr) : TFTercero(Kind::Otro, parent) {}
};

// Registers the three windows as the edit windows of their lists and pickers.
void registerPartyWindows();

} // namespace quorvel

#pragma once

#include "browse/TFBuscar.h"
#include "documents/DocumentStore.h"

class QAbstractButton;

namespace quorvel {

class TFBusqueda;

// The document pickers: the documents of one owner (VDOC), each with its file's picture. Add
// makes a document for the owner in the document window, edit opens it there, delete removes
// the row and then its file, view opens the file with its program (also Enter and a double
// click). There is no select button. The variants differ only in the owner they list.
class TFBuscarDoc : public TFBuscar
{
    Q_OBJECT
public:
    explicit TFBuscarDoc(QWidget *parent = nullptr);

    // The owner listed: its kind (doc::kInvoice ...), its id (the remittance's for
    // doc::kRemittance, none for doc::kParty) and the party a new document belongs to.
    void setOwner(int ownerKind, int ownerId, int partyId);
    int ownerKind() const { return m_kind; }
    int ownerId() const { return m_owner; }
    int partyId() const { return m_party; }
    QString condition() const;

    QPushButton *btView() const { return m_view; }
    void btAddClick() override;
    void btEditClick() override;
    void btDelClick() override;
    void btViewClick();

public slots:
    // The command line's owner: "kind:owner[:party]" ("4:57:12": invoice 57 of party 12).
    virtual void abreRegistro(const QString &argument);

protected:
    TFBuscarDoc(QWidget *parent, const QString &name);
    void showEvent(QShowEvent *event) override;
    void ActiveSourceDataChange() override;
    void rowChosen() override { btViewClick(); }
    void adjustColumns(QList<RecordGridColumn> &columns) override;

private:
    void setUp();
    void editDocument();

    QPushButton *m_view = nullptr;
    int m_kind = doc::kInvoice;
    int m_owner = 0;
    int m_party = 0;
};

// The documents of a remittance (REMESA, kind 8).
class TFBuscarDocRem : public TFBuscarDoc
{
    Q_OBJECT
public:
    explicit TFBuscarDocRem(QWidget *parent = nullptr);
    void setRemittance(int remittanceId) { setOwner(doc::kRemittance, remittanceId, 0); }
    void abreRegistro(const QString &argument) override; // the remittance's id
};

// The documents of a party (ID_FICHA), whatever record they belong to; new ones are the party's.
class TFBuscarDocFic : public TFBuscarDoc
{
    Q_OBJECT
public:
    explicit TFBuscarDocFic(QWidget *parent = nullptr);
    void setParty(int partyId) { setOwner(doc::kParty, 0, partyId); }
    void abreRegistro(const QString &argument) override; // the party's id
};

// Shows the document picker of an owner modally (the party picker for doc::kParty, the
// remittance picker for doc::kRemittance); the dialog's result.
int openDocumentPicker(QWidget *parent, int ownerKind, int ownerId, int partyId);
int openRemittanceDocuments(QWidget *parent, int remittanceId);
int openPartyDocuments(QWidget *parent, int partyId);

// A list's documents button: the picker of the current row's documents, the row's ID being the
// owner (the party itself for doc::kParty) and partyField naming its party column. The row is
// read again afterwards (its count of documents).
void connectDocumentButton(TFBusqueda &list, QAbstractButton *button, int ownerKind, const QString &partyField);

// Registers the pickers, the document window and the folder window by class name.
void registerDocumentStoreWindows();

} // namespace quorvel

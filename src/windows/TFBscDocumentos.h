#pragma once

#include "browse/TFBusqueda.h"
#include "documents/DocumentStore.h"

#include <functional>

namespace quorvel {

// What the invoice, quote and expense lists share: the document window, the header (and lines)
// datasets of the data module and the routines that find, start and duplicate a document.
class TFBscDocumentos : public TFBusqueda
{
    Q_OBJECT
public:
    struct Document
    {
        QString editWindow;
        Dataset *header;
        Dataset *lines; // null: the header is written at each post (expenses)
        std::function<bool(int)> busca;
        std::function<void()> nuevo;
        std::function<int(Dataset &)> duplica;
        int plural, singular;
    };
    TFBscDocumentos(const Document &document, QWidget *parent);

protected:
    void nuevo() override;
    void modificar() override;
    void borrar() override;
    void duplicar() override;
    // The value of a column in a view row, for the pictures and colours.
    QVariant valorEn(int viewRow, const QString &field) const;
    // The documents button: the documents of the current row (owner kind doc::k...), the party
    // read from partyField.
    void documentosDe(int ownerKind, const QString &partyField);

    Document m_doc;
};

} // namespace quorvel

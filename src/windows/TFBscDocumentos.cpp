/*
 * Carries out the list actions shared by the invoice, quote and expense lists on top of the
 * Document routines. New, edit, delete and duplicate each reach the document through m_doc, then
 * reload its row in the list.
 */
#include "TFBscDocumentos.h"

#include "DocumentWindows.h"
#include "TFBuscarDoc.h"
#include "core/Documents.h"

namespace quorvel {

TFBscDocumentos::TFBscDocumentos(const Document &document, QWidget *parent) : TFBusqueda(parent), m_doc(document)
{
    setEditWindow(document.editWindow);
}

QVariant TFBscDocumentos::valorEn(int viewRow, const QString &field) const
{
    const Field *f = ZBusca.findField(field);
    return f ? ZBusca.viewValue(viewRow, f->index()) : QVariant();
}

void TFBscDocumentos::documentosDe(int ownerKind, const QString &partyField)
{
    connectDocumentButton(*this, btDocument, ownerKind, partyField);
}

void TFBscDocumentos::nuevo()
{
    m_doc.nuevo();
    abreEdicion();
    // The row is reloaded only when the header is left on a posted record, and not when the new
    // document was left empty or still in edit.
    Dataset *h = m_doc.header;
    if (h->isActive() && !h->isEmpty() && !h->isEditing())
        recargaFila(h->field(QStringLiteral("ID")).value());
}

void TFBscDocumentos::modificar()
{
    const QVariant id = valorFila(QStringLiteral("ID"));
    if (!id.isValid() || !m_doc.busca(id.toInt()))
        return;
    if (!m_doc.lines)
        m_doc.header->edit(); // expenses open in edit
    abreEdicion();
    recargaFila(id);
}

void TFBscDocumentos::borrar()
{
    borraFilas(m_doc.plural, m_doc.singular, [this](const QVariant &id) {
        if (!m_doc.busca(id.toInt()))
            return;
        // Documents with lines are deleted through borraDocumento, and a refusal leads to the
        // offer of a rectifying document. Expenses are removed directly.
        if (m_doc.lines) {
            try {
                borraDocumento(*m_doc.header, *m_doc.lines);
            } catch (const DocumentRefused &refused) {
                ofreceRectificativa(this, id.toInt(), refused);
            }
        }
        else
            m_doc.header->remove();
    });
}

void TFBscDocumentos::duplicar()
{
    const QVariant id = valorFila(QStringLiteral("ID"));
    if (!id.isValid() || !m_doc.busca(id.toInt()))
        return;
    recargaFila(m_doc.duplica(*m_doc.header));
}

} // namespace quorvel

/*
 * Implements the list shared by customers, suppliers and other contacts. A Party bundle supplies
 * the edit window, the dataset, the find and new routines, and the nouns of the delete question.
 * New, edit, delete and duplicate all go through that bundle, then re-read the row in the list.
 * The mail and documents buttons act on the current row.
 */
#include "TFBscTerceros.h"

#include "TFBuscarDoc.h"
#include "TFMail.h"
#include "browse/Attempt.h"
#include "core/Documents.h"

namespace quorvel {

TFBscTerceros::TFBscTerceros(const Party &party, QWidget *parent) : TFBusqueda(parent), m_party(party)
{
    setEditWindow(party.editWindow);
    btEnvEmail->hide();
    btSum->hide();
    btFicha->hide();
    btEmail->show();
    // A mail to the party of the current row (enviaMail tells when it has no address).
    connect(btEmail, &QToolButton::clicked, this, guarded([this] {
        enviaMail(valorFila(QStringLiteral("EMAIL")).toString(), valorFila(QStringLiteral("NOMBRE")).toString(),
                  QString(), this, valorFila(QStringLiteral("ID")).toInt());
    }));
    connectDocumentButton(*this, btDocument, doc::kParty, QStringLiteral("ID"));
}

void TFBscTerceros::actualizaAcciones()
{
    TFBusqueda::actualizaAcciones();
    // Mail needs a current row, so the button is off while the search dataset is closed or empty.
    btEmail->setEnabled(ZBusca.isActive() && !ZBusca.isEmpty());
}

QVariant TFBscTerceros::claveActual() const
{
    Dataset *ds = m_party.dataset;
    // A null dataset, or one that is closed, empty or still editing, yields an invalid key, and
    // nuevo then re-reads nothing.
    if (!ds || !ds->isActive() || ds->isEmpty() || ds->isEditing())
        return {};
    return ds->field(QStringLiteral("ID")).value();
}

void TFBscTerceros::nuevo()
{
    m_party.nuevo();
    abreEdicion();
    const QVariant id = claveActual();
    if (id.isValid())
        recargaFila(id);
}

void TFBscTerceros::modificar()
{
    const QVariant id = valorFila(QStringLiteral("ID"));
    if (!id.isValid() || !m_party.busca(id.toInt()))
        return;
    m_party.dataset->edit();
    abreEdicion();
    recargaFila(id);
}

void TFBscTerceros::borrar()
{
    borraFilas(m_party.plural, m_party.singular, [this](const QVariant &id) {
        if (m_party.busca(id.toInt()))
            m_party.dataset->remove();
    });
}

void TFBscTerceros::duplicar()
{
    const QVariant id = valorFila(QStringLiteral("ID"));
    if (!id.isValid() || !m_party.busca(id.toInt()))
        return;
    const int copy = dupRecID(*m_party.dataset);
    recargaFila(copy);
}

} // namespace quorvel

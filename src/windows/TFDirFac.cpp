/*
 * Builds the address dialog straight from the header dataset: street, town and postcode take the
 * header's text and column length, the country list comes from PAISES, and the provinces are those
 * of the chosen country. Picking another country reloads the provinces with nothing kept. OK goes
 * through done(), which runs aplica() only while OK is enabled. aplica() puts the header in edit,
 * writes each field (blank text as null), then composes the address block. A failure there keeps
 * the dialog open.
 */
#include "TFDirFac.h"
#include "browse/Attempt.h"

#include "base/Messages.h"
#include "core/DocumentHeader.h"
#include "data/Dataset.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {

TFDirFac::TFDirFac(QWidget *parent, Dataset &header, bool invoice, bool countryLine)
    : TFDlg(parent, QStringLiteral("FDirFac")), m_header(header), m_invoice(invoice), m_countryLine(countryLine)
{
    setWindowTitle(QStringLiteral("164"));
    auto *form = new QFormLayout(panel());
    m_pais = new QComboBox(panel());
    m_pais->setObjectName(QStringLiteral("DBPais"));
    m_dir = new QLineEdit(panel());
    m_dir->setObjectName(QStringLiteral("Dir1"));
    m_pob = new QLineEdit(panel());
    m_pob->setObjectName(QStringLiteral("Pob"));
    m_cp = new QLineEdit(panel());
    m_cp->setObjectName(QStringLiteral("Cpostal"));
    m_prov = new QComboBox(panel());
    m_prov->setObjectName(QStringLiteral("DBProv"));
    m_recargo = new QCheckBox(QStringLiteral("122"), panel());
    m_recargo->setObjectName(QStringLiteral("cbRecargo"));
    for (QWidget *w : {static_cast<QWidget *>(m_pais), static_cast<QWidget *>(m_prov)})
        w->setProperty("keepText", true);
    m_dir->setMinimumWidth(360);
    form->addRow(QStringLiteral("4241"), m_pais);
    form->addRow(QStringLiteral("4242"), m_dir);
    form->addRow(QStringLiteral("4243"), m_pob);
    form->addRow(QStringLiteral("4244"), m_cp);
    form->addRow(QStringLiteral("4245"), m_prov);
    form->addRow(QString(), m_recargo);
    // The checkbox shows only on invoices, and aplica() writes RECARGO only for them, so a hidden
    // checkbox never changes the header.
    m_recargo->setVisible(invoice);

    // Fields as the header holds them; each fits the header's column.
    const auto fit = [&header](QLineEdit *e, const char *field) {
        const Field &f = header.field(QLatin1String(field));
        // A length of zero or less sets no limit, so the line edit keeps its own default.
        if (f.maxLength() > 0)
            e->setMaxLength(f.maxLength());
        e->setText(f.asString());
    };
    fit(m_dir, "DOMICILIO");
    fit(m_pob, "POBLACION");
    fit(m_cp, "CDPOSTAL");
    m_recargo->setChecked(header.field(QStringLiteral("RECARGO")).asInteger() == 1);
    // The empty first entry has null data. A header with no country selects it, and aplica() then
    // writes null back.
    m_pais->addItem(QString(), QVariant());
    try {
        fb::Statement st(datos().db(), QStringLiteral("SELECT ID, DESCRIPCION FROM PAISES ORDER BY DESCRIPCION"));
        st.execute();
        while (st.fetch())
            m_pais->addItem(st.value(1).toString(), st.value(0).toString());
    } catch (const fb::DbError &e) {
        // On a database error the message is shown and the constructor goes on with whatever rows
        // were loaded.
        mensaje(e.message());
    }
    const QString pais = header.field(QStringLiteral("PAIS")).asString();
    // findData gives -1 for a country missing from the list. The max clamps that to 0, the empty
    // entry.
    m_pais->setCurrentIndex(std::max(0, m_pais->findData(pais)));
    // Loads the provinces while keeping the header's province. The signal is connected only
    // afterwards, so the index set above cannot trigger a reload that would drop it.
    cargaProvincias(header.field(QStringLiteral("PROVINCIA")).value());
    connect(m_pais, &QComboBox::currentIndexChanged, this, guarded([this] { cargaProvincias(QVariant()); }));
}

void TFDirFac::cargaProvincias(const QVariant &keep)
{
    m_prov->clear();
    m_prov->addItem(QString(), QVariant());
    const QString pais = m_pais->currentData().toString();
    // With no country, only the empty entry is offered.
    if (!pais.isEmpty()) {
        try {
            fb::Statement st(datos().db(),
                             QStringLiteral("SELECT ID, DESCRIPCION FROM PROVINCIAS WHERE PAIS = ? ORDER BY DESCRIPCION"));
            st.bind(0, pais);
            st.execute();
            while (st.fetch())
                m_prov->addItem(st.value(1).toString(), st.value(0).toInt());
        } catch (const fb::DbError &e) {
            mensaje(e.message());
        }
    }
    // Province data is stored as int, so keep is compared as int. A null keep, or one not found
    // (-1), selects entry 0.
    const int at = keep.isNull() ? 0 : m_prov->findData(keep.toInt());
    m_prov->setCurrentIndex(std::max(0, at));
}

void TFDirFac::setOkEnabled(bool on) { btOk()->setEnabled(on); }

bool TFDirFac::aplica()
{
    try {
        // Edit is called only when the header is not already editing.
        if (!m_header.isEditing())
            m_header.edit();
        // Whitespace-only text is written as null; any other text is written trimmed.
        const auto text = [](QLineEdit *e) { return e->text().trimmed().isEmpty() ? QVariant() : QVariant(e->text().trimmed()); };
        m_header.field(QStringLiteral("PAIS")).setValue(m_pais->currentData().toString().isEmpty() ? QVariant() : m_pais->currentData());
        m_header.field(QStringLiteral("DOMICILIO")).setValue(text(m_dir));
        m_header.field(QStringLiteral("POBLACION")).setValue(text(m_pob));
        m_header.field(QStringLiteral("CDPOSTAL")).setValue(text(m_cp));
        m_header.field(QStringLiteral("PROVINCIA")).setValue(m_prov->currentData());
        if (m_invoice)
            m_header.field(QStringLiteral("RECARGO")).setValue(m_recargo->isChecked() ? 1 : 0);
        // Runs after every field is written, so the composed block uses the new values.
        componeDireccion(m_header, m_countryLine);
    } catch (const Abort &) {
        return false;
    } catch (const DatasetError &e) {
        mensaje(e.message());
        // Both failures return false, and done() then leaves the dialog open.
        return false;
    }
    return true;
}

void TFDirFac::done(int result)
{
    // Accept is ignored while OK is disabled or while aplica() fails. Any other result closes the
    // dialog at once.
    if (result == QDialog::Accepted && (!btOk()->isEnabled() || !aplica()))
        return;
    TFDlg::done(result);
}

} // namespace quorvel

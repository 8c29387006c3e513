#pragma once

#include "browse/TFDlg.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace quorvel {

class Dataset;

// The postal address of a document header: country, street, town, postcode, province and (on an
// invoice) whether the customer pays the equivalence surcharge. OK writes them into the header
// and composes its address block; choosing another country clears the province.
class TFDirFac : public TFDlg
{
    Q_OBJECT
public:
    // An expense's address block has no country line.
    TFDirFac(QWidget *parent, Dataset &header, bool invoice, bool countryLine = true);
    void setOkEnabled(bool on);

    QComboBox *paises() const { return m_pais; }
    QComboBox *provincias() const { return m_prov; }
    QLineEdit *domicilio() const { return m_dir; }
    QLineEdit *poblacion() const { return m_pob; }
    QLineEdit *cdpostal() const { return m_cp; }
    QCheckBox *recargo() const { return m_recargo; }

    // Writes the dialog into the header (what OK does).
    bool aplica();

protected:
    void done(int result) override;

private:
    void cargaProvincias(const QVariant &keep);

    Dataset &m_header;
    bool m_invoice;
    bool m_countryLine;
    QComboBox *m_pais;
    QComboBox *m_prov;
    QLineEdit *m_dir, *m_pob, *m_cp;
    QCheckBox *m_recargo;
};

} // namespace quorvel

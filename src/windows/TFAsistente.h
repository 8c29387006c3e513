#pragma once

#include <QWizard>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace quorvel {

// The first run of a company that has no name or tax id yet: page by page, what an invoice
// legally needs (identity and address, tax and rates, the first numbers of each series, the
// bank account) and optionally the logo; Finish saves it all at once through the same rules as
// the settings window. Every step is reachable by keyboard: Enter goes on, Escape leaves.
class TFAsistente : public QWizard
{
    Q_OBJECT
public:
    explicit TFAsistente(QWidget *parent = nullptr);
    ~TFAsistente() override;

    // The logo chosen on the last page (its dialog stays out of tests).
    bool eligeLogo(const QString &file);

    bool validateCurrentPage() override;
    void accept() override;

private:
    QWizardPage *paginaIdentidad();
    QWizardPage *paginaImpuestos();
    QWizardPage *paginaNumeracion();
    QWizardPage *paginaBanco();
    QWizardPage *paginaLogo();
    void ponTipos();
    void marca();

    QLineEdit *m_nombre, *m_cif, *m_domicilio, *m_poblacion, *m_cdpostal, *m_iban;
    QComboBox *m_provincia, *m_impuesto;
    QDoubleSpinBox *m_tipos[3], *m_recargos[3], *m_irpf;
    QCheckBox *m_profesional;
    QSpinBox *m_primera[4];
    QLabel *m_cifMarker, *m_ibanMarker, *m_logo;
    QByteArray m_logoPng;
};

// Runs the assistant over parent when the open company has no name or tax id.
void asistenteSiFalta(QWidget *parent);
void registerTFAsistente();

} // namespace quorvel

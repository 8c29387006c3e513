#pragma once

#include "browse/TMyForm.h"

#include <QMap>

class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace quorvel {

class DBCombo;
class DBEdit;
class NotesBox;

// The company settings: identity and address with its bank account, rates and series counters
// with the notices printed on documents, and mail, logo, text file and VERI*FACTU. Edits the one
// company record (ZEmp) and opens with it in edit; OK saves the record and the counters together.
class TFCfg : public TMyForm
{
    Q_OBJECT
public:
    explicit TFCfg(QWidget *parent = nullptr);
    ~TFCfg() override;

    QSpinBox *contador(const QString &column) const { return m_counters.value(column); }
    QLineEdit *ibanEdit() const { return m_iban; }
    QLineEdit *smtpPassEdit() const { return m_smtpPass; }
    QLineEdit *certPassEdit() const { return m_certPass; }
    QLabel *acreedorLabel() const { return m_acreedor; }

    // A logo file: decoded, scaled down to a sensible size and kept as PNG in LOGO. False, with
    // the reason told and the logo as it was, when the file is not an image.
    bool cargaLogo(const QString &file);
    // A text-resource file: one outside the program folder is copied there; the record keeps
    // its name. False, told, when it cannot be copied.
    bool eligeRecurso(const QString &file);

    // The mail-mode rule: the server panel shows for the two SMTP modes, which fill in their
    // provider's server and its TLS submission port.
    void modoCorreo();

protected:
    bool guardar() override;
    void cancelar() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *paginaGeneral();
    QWidget *paginaEconomica();
    QWidget *paginaCorreo();
    void marcaIdentificadores();
    void muestraLogo();
    void leeVerifactu();

    DBEdit *m_cif = nullptr;
    QLabel *m_cifMarker = nullptr, *m_ibanMarker = nullptr, *m_acreedor = nullptr, *m_logo = nullptr;
    QLabel *m_passNote = nullptr;
    QLineEdit *m_iban = nullptr, *m_recurso = nullptr, *m_smtpPass = nullptr;
    QLineEdit *m_endpoint = nullptr, *m_certificado = nullptr, *m_certPass = nullptr;
    DBCombo *m_outlook = nullptr;
    QGroupBox *m_server = nullptr;
    NotesBox *m_lopd = nullptr;
    QMap<QString, QSpinBox *> m_counters;
    QString m_recursoGuardado;
};

void registerTFCfg();

} // namespace quorvel

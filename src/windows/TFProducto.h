#pragma once

#include "browse/TMyForm.h"

namespace quorvel {

class DBCombo;
class DBEdit;
class DBLookupCombo;
class NotesBox;

// The product window (ZArt): code, description, kind, prices, family, supplier and VAT rate, the
// text printed on documents and the notes. The code is typed only while the product is new, and
// a code already taken is refused as soon as the box is left.
class TFProducto : public TMyForm
{
    Q_OBJECT
public:
    explicit TFProducto(QWidget *parent = nullptr);
    ~TFProducto() override;

    DBEdit *codigo() const { return m_codigo; }
    DBCombo *iva() const { return m_iva; }
    DBLookupCombo *proveedor() const { return m_proveedor; }
    DBLookupCombo *familia() const { return m_familia; }
    NotesBox *texto() const { return m_texto; }

    // Fills the VAT list: an empty item, then the company's rates.
    void rellenaIva();

public slots:
    void abreRegistro(const QString &argument);

protected:
    void nuevo() override;
    void ActiveSourceStateChange() override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Leaving the code box of a new product: false (focus kept there) when the code is taken.
    bool compruebaCodigo();

    DBEdit *m_codigo = nullptr;
    DBCombo *m_iva = nullptr;
    DBLookupCombo *m_proveedor = nullptr;
    DBLookupCombo *m_familia = nullptr;
    NotesBox *m_texto = nullptr;
    NotesBox *m_notas = nullptr;
    bool m_checking = false;
};

// Registers the product window, as a module window and as the edit window of products by code.
void registerTFProducto();

} // namespace quorvel

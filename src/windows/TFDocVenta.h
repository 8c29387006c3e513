#pragma once

#include "browse/TMyForm.h"

#include <QVariant>
#include <functional>

class QGroupBox;
class QHBoxLayout;
class QTabWidget;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace quorvel {

class DBCheck;
class DBCombo;
class DBDate;
class DBEdit;
class DBLookupCombo;
class DBMemo;
class DBMoney;
class DBNumber;
class DatasetModel;
class LineGrid;

// What the invoice and quote windows share: the header with its customer, address, payment and
// dates, the line grid typed by keyboard, the tax summary per rate and the totals, the cached
// save of header and lines together, and the close question. The invoice window adds its
// series, paid lock and rectification; the quote window its invoicing.
class TFDocVenta : public TMyForm
{
    Q_OBJECT
public:
    ~TFDocVenta() override;
    Dataset &header() const { return *m_header; }
    Dataset &lines() const { return *m_lines; }
    LineGrid *grid() const { return m_grid; }
    QLineEdit *customerCode() const { return m_codCli; }
    bool isInvoice() const { return m_invoice; }
    // Locked: a collected invoice or an invoiced quote (through its controls only).
    bool bloqueado() const;
    // Its content may not change: locked, or an invoice registered with the tax agency (whose
    // payment and notes still may).
    bool contenidoFijo() const { return bloqueado() || m_fija; }
    // Whether header or lines hold changes not saved.
    bool hayCambios() const;

public slots:
    // Shows the document afresh: every control, the locks, the visible groups and buttons.
    void actualizaControles();
    // The command line's record: "new" starts a document, a number loads that one.
    void abreRegistro(const QString &argument);

    void insertaLinea();
    void addLinea();
    void editaLinea();
    void borraLinea();
    void confirmaLinea();
    void cancelaLinea();
    void eligeCliente();
    void editaDireccion();
    // The PDF button: saves what is being edited, generates the document's PDF, reads it again.
    void generaPdf();
    // Mails the document with an up-to-date PDF (made first when missing or stale) to its customer.
    void enviaPorCorreo();

protected:
    TFDocVenta(QWidget *parent, bool invoice);

    bool guardar() override;
    void cancelar() override;
    bool puedeCerrar() override;
    void nuevo() override;
    void ActiveSourceStateChange() override;
    void showEvent(QShowEvent *event) override;

    // The kind's own refresh, after the shared one.
    virtual void actualizaPropios() {}
    void calcula();
    bool buscaDocumento(int id);
    // Tells the user another workstation changed the document; offers to read it again.
    void ofreceRecargar();
    QWidget *addToButtonBar(QWidget *button);

    QWidget *m_headerBox = nullptr;
    QGridLayout *m_headerGrid = nullptr;
    QGridLayout *m_sideGrid = nullptr;
    QLineEdit *m_codCli = nullptr;
    DBLookupCombo *m_cliente = nullptr;
    QToolButton *m_btDir = nullptr;
    DBMemo *m_direccion = nullptr;
    DBLookupCombo *m_fpago = nullptr;
    DBEdit *m_numdocu = nullptr;
    DBNumber *m_numero = nullptr;
    DBDate *m_fecha = nullptr;
    DBDate *m_vencimiento = nullptr;
    QWidget *m_pCuenta = nullptr;
    DBEdit *m_cuenta = nullptr;
    QWidget *m_lineBar = nullptr;
    QList<QToolButton *> m_lineButtons; // insert, add, edit, delete, confirm, cancel
    LineGrid *m_grid = nullptr;
    QGroupBox *m_gbIva = nullptr;
    QGroupBox *m_gbRecargo = nullptr;
    QList<QList<QWidget *>> m_slotIva; // per slot: base, rate, amount
    QList<QList<QWidget *>> m_slotRe;  // per slot: rate, amount
    QList<DbControl *> m_totalsEditable;
    DBMoney *m_total = nullptr;
    QPushButton *m_btPdf = nullptr;
    QPushButton *m_btDoc = nullptr;
    QPushButton *m_btEMail = nullptr;
    QString m_email;

private:
    void construye();
    QGroupBox *construyeCliente(QWidget *page);
    QGroupBox *construyeDocumento(QWidget *page);
    void construyeLineas(QWidget *page);
    QHBoxLayout *construyeTotales(QWidget *page);
    void construyeNotas(QTabWidget *pages);
    void construyeBotones();
    void headerChanged();
    void snapshot();
    void buscaClientePorCodigo();
    void pickLine(const QString &field);
    void muestraCodigoCliente();
    // Says why the content of the document cannot change.
    void explicaBloqueo();

    bool m_invoice;
    Dataset *m_header;
    Dataset *m_lines;
    std::unique_ptr<DatasetModel> m_headerSignals;
    std::unique_ptr<DatasetModel> m_lineSignals;
    QVariant m_origen, m_serie, m_cobrado, m_formaPago, m_gasto1, m_gasto2, m_recargo;
    bool m_inChange = false;
    bool m_fija = false;
};

} // namespace quorvel

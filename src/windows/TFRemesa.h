#pragma once

#include "banking/Mandates.h"
#include "banking/RemittanceFile.h"
#include "banking/Returns.h"
#include "browse/TMyForm.h"

#include <QDate>
#include <functional>
#include <memory>
#include <optional>

class QToolButton;

namespace quorvel {

class DBGrid;
class DatasetModel;

// The remittance window (ZRemesa): description, collection date, the company account that
// collects and the business code; under them the invoices it debits with their total. From here
// the pending invoices are added, one taken out, the remittance printed, its bank file written
// (collected only once the user says the file went to the bank), a debit marked returned and the
// bank's return file read.
class TFRemesa : public TMyForm
{
    Q_OBJECT
public:
    // Where the file goes and in which format.
    struct FileChoice
    {
        QString path;
        SepaFormat format = kDefaultXmlFormat;
    };
    // What the window asks the user beyond yes/no questions; tests answer them here.
    struct Asks
    {
        std::function<QList<int>(QWidget *parent)> pendingInvoices;
        std::function<std::optional<QDate>(QWidget *parent, const MandateRequest &request, const QDate &collection)>
            signatureDate;
        std::function<std::optional<FileChoice>(QWidget *parent)> fileToWrite;
        std::function<std::optional<DebitReturn>(QWidget *parent, int invoiceId, const QString &number)> debitReturn;
        std::function<QString(QWidget *parent)> bankReturnFile;
    };
    static Asks &asks(); // the dialogs by default

    explicit TFRemesa(QWidget *parent = nullptr);
    ~TFRemesa() override;

    DBGrid *facturas() const { return m_grid; }
    Dataset &ZFacturas() { return *m_facturas; }
    int remesaId() const; // 0 while the remittance is not saved

    // The buttons' work, also for tests.
    void btAddFacClick();
    void btDelFacClick();
    void btRefreshFacClick();
    void btPrintClick();
    void btDiskClick();
    void btDevolucionClick();
    void btImportarClick();

public slots:
    void actualizaControles();
    void abreRegistro(const QString &argument);

protected:
    void showEvent(QShowEvent *event) override;
    bool guardar() override;

private:
    // Saves a remittance being typed so its invoices have one to point at; false when it could not.
    bool remesaGuardada();
    void cargaFacturas();
    void actualizaBotones();
    // Runs a step on the remittance's invoices: a refusal, or a file that cannot be read or
    // written, is told to the user (database failures go on to the error boundary); the invoices
    // are read again after it whatever happened.
    void paso(const std::function<void()> &step);

    std::unique_ptr<Dataset> m_facturas;
    std::unique_ptr<DatasetModel> m_signals;
    DBGrid *m_grid = nullptr;
    QToolButton *m_btAddFac = nullptr, *m_btDelFac = nullptr, *m_btRefreshFac = nullptr, *m_btPrint = nullptr,
                *m_btDisk = nullptr, *m_btDevolucion = nullptr, *m_btImportar = nullptr;
};

} // namespace quorvel

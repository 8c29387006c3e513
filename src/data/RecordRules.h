#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace quorvel {

class TDatos;
class Dataset;

// Commercial operations some record rules call (numbering, totals, filling a line from a
// product, days of a payment method). The commercial core fills them in; while one is empty,
// its rule stores what was typed and does nothing more.
struct CommercialHooks
{
    std::function<int(const QString &tipo, const QString &serie)> nextCab;
    std::function<bool(const QString &tipo, const QString &serie)> hasCounter;
    std::function<QString(const QString &serie, int numero)> componeNumDocu;
    std::function<void()> calculo;             // the invoice in ZCab/ZLin
    std::function<void()> calculoPresupuestos; // the quote in ZPres/ZLinPres
    std::function<void()> calculoGastos;       // the expense in ZGasto
    std::function<void(const QString &articulo)> setArticulo;     // ZLin from a product
    std::function<void(const QString &articulo)> setArticuloPres; // ZLinPres from a product
    std::function<int(int formaPago)> diasFPago;
    // Issued invoices that are registered with the tax agency: the header's fiscal content may
    // not change (called before the header is posted), nor may its lines (before a line is
    // edited, inserted, posted or deleted); each refuses with a message and Abort. Deleting such
    // an invoice annuls it instead: true when the hook took the delete over.
    std::function<void(Dataset &header)> guardaFacturaFija;
    std::function<void(Dataset &header)> guardaLineasFijas;
    std::function<bool(Dataset &header)> anulaEnVezDeBorrar;
    // Whether the stored invoice in the header is registered (its fiscal content fixed).
    std::function<bool(Dataset &header)> esFacturaFija;
};

CommercialHooks &commercialHooks();

// Binds the rules of every shared table to the module's datasets: defaults of new rows, checks
// and identifiers before a save, guards before an edit or delete, change and typed-text rules,
// the shared delete confirmation and failure report. Run once by the module when it is made.
void installRecordRules(TDatos &d);

// A simplified invoice (one that does not name the customer by tax id and address) is allowed up
// to 400 € VAT included, or up to the company's own limit (EMPRESA.VF_LIMITE_SIMPLIFICADA: 3,000 €
// for the trades the regulation lists). The limit the setting gives, and whether an amount is above it.
double limiteSimplificada(const QVariant &limiteEmpresa);
bool excedeLimiteSimplificada(double importe, const QVariant &limiteEmpresa);

// Restricts ZProvincia to the provinces of one country; false when it has none.
bool buscaProvincias(TDatos &d, const QString &pais);

// Two-letter ISO code of a numeric country key of PAISES ("ES" when none matches).
QString buscaISOPais(TDatos &d, int pais);

// The account text an old blank mask leaves (3-3-2-10 blanks); typing it leaves the IBAN alone.
inline const QString kOldBlankAccount = QStringLiteral("   -   -  -          ");

} // namespace quorvel

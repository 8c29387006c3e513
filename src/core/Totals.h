#pragma once

#include <QList>
#include <optional>

namespace quorvel {

// Tax summary of a document header: the inputs (slot rates, discount, withholding, charges,
// surcharge flag, and for expenses the typed slot bases) and what the computation writes.
// Arrays are slots 1 to 4 at indexes 0 to 3.
struct DocumentTotals
{
    double iva[4] = {};
    double re[4] = {};
    double dto = 0;
    double irpf = 0;
    double gasto1 = 0;
    double gasto2 = 0;
    bool recargo = false;

    double base[4] = {};
    double based[4] = {};
    double impiva[4] = {};
    double impre[4] = {};
    double baseTotal = 0; // BASE
    double basedes = 0;
    double impivaTotal = 0; // IMPIVA
    double impreTotal = 0;  // IMPRE, the surcharge beside the VAT
    double impdto = 0;
    double impirpf = 0;
    double total = 0;
};

// One sales line as the totals computation sees it; an empty price keeps the stored total and an
// empty rate counts as 0 %.
struct DocumentLine
{
    double unidades = 0;
    std::optional<double> pvp;
    double dto = 0;
    std::optional<double> iva;
    double total = 0;
};

// Rounding factor of the company's money decimals (EMPRESA.DECIMALES_B).
int roundingFactor(int decimals);

// A sales line's amount: the net price (after the line discount) times the quantity, each rounded
// at the factor; a quantity of 0 counts once, an empty price keeps the stored total.
double lineTotal(const DocumentLine &line, int factor);

// Sales invoices and quotes: line totals at the rounding factor, bases by slot, then the header.
void computeSalesTotals(DocumentTotals &totals, QList<DocumentLine> &lines, int factor);

// Expenses: the slot bases are typed; the discount reduces only the taxable total.
void computeExpenseTotals(DocumentTotals &totals);

// The open invoice (ZCab/ZLin), quote (ZPres/ZLinPres) or expense (ZGasto) of the data module:
// lines renumbered and totalled, the header's summary written and left in edit state, never saved.
void calculo();
void calculoPresupuestos();
void calculoGastos();

} // namespace quorvel

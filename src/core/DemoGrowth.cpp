/*
 * Fills the sales table with series A invoices for benchmarks, writing rows directly instead of
 * going through the document windows. readCompany, readCustomers and readProducts load everything
 * once: the company's VAT and surcharge rates, its rounding factor, series counter and
 * payment-term days, then the active customers and the priced active products. growInvoices then
 * draws each invoice from a seeded Dice, prices its lines with lineFor and totalsOf, and passes
 * header and lines to one InvoiceWriter. The series counter lives in Company::facturaA during the
 * loop and is written back to EMPRESA at each batch commit and at the end.
 */
#include "DemoGrowth.h"

#include "core/Numbering.h"
#include "core/Totals.h"
#include "data/Catalog.h"
#include "data/DemoData.h"
#include "data/fb/Statement.h"

#include <QDate>
#include <QHash>
#include <QList>

#include <algorithm>
#include <iterator>

namespace quorvel {

namespace {

// Company values used for every invoice of one run. There are four slots to match DocumentTotals,
// but readCompany fills only the first three, so the fourth rate stays 0. facturaA holds the last
// number used in series A and is incremented locally for each invoice.
struct Company
{
    double iva[4] = {};
    double re[4] = {};
    int factor = 100;
    int facturaA = 0;
    // Maps a payment method ID to its days until due. A method with no FPAGO row gives 0 through
    // QHash::value, which means due on the invoice date.
    QHash<int, int> fpagoDias;
};

// Reads the first EMPRESA row fetched and the whole FPAGO table. Throws DbError when EMPRESA has
// no row, since no invoice can be priced or numbered without it.
Company readCompany(fb::Connection &c)
{
    Company co;
    fb::Statement st(c, QStringLiteral("SELECT IVA_GENERAL, IVA_REDUCIDO, IVA_SUPERREDUCIDO, RE_GENERAL, RE_REDUCIDO, "
                                       "RE_SUPERREDUCIDO, DECIMALES_B, FACTURA_A FROM EMPRESA"));
    st.execute();
    if (!st.fetch())
        throw fb::DbError(QStringLiteral("Falta el registro de la empresa"));
    // Columns 0-2 are the general, reduced and super-reduced VAT rates; columns 3-5 are the
    // matching surcharges, kept in the same slot order.
    for (int n = 0; n < 3; ++n) {
        co.iva[n] = st.value(n).toDouble();
        co.re[n] = st.value(3 + n).toDouble();
    }
    // DECIMALES_B goes through roundingFactor; the result replaces the struct default and is what
    // computeSalesTotals rounds with.
    co.factor = roundingFactor(st.value(6).toInt());
    co.facturaA = st.value(7).toInt();
    st.close();

    fb::Statement fp(c, QStringLiteral("SELECT ID, DIAS FROM FPAGO"));
    fp.execute();
    while (fp.fetch())
        co.fpagoDias.insert(fp.value(0).toInt(), fp.value(1).toInt());
    return co;
}

// The header copy of a customer, as an invoice takes it.
struct Customer
{
    int id = 0;
    QString nombre, fiscal, cif, domicilio, poblacion, cdpostal, pais, iban;
    int provincia = 0;
    int formaPago = 1;
    bool recargo = false;
    bool iva = true;
    double descuento = 0;
};

struct Product
{
    QString code, description;
    double iva = 21, pvp = 0;
    bool service = false;
};

struct Line
{
    QString articulo, descripcion;
    bool servicio = false;
    DocumentLine calc;
};

// Empty text is stored as SQL NULL rather than as an empty string.
QVariant orNull(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// Only active customers, in ID order, so the same rows and the same seed make the same index pick
// the same customer. RECARGO and IVA count as set only when they equal exactly 1.
QList<Customer> readCustomers(fb::Connection &connection)
{
    QList<Customer> customers;
    fb::Statement st(connection,
                     QStringLiteral("SELECT ID, NOMBRE, NOMBREFISCAL, CIF, DOMICILIO, POBLACION, CDPOSTAL, PAIS, IBAN, "
                                    "PROVINCIA, FORMAPAGO, RECARGO, IVA, DESCUENTO FROM CLIENTES WHERE ACTIVO = 1 "
                                    "ORDER BY ID"));
    st.execute();
    while (st.fetch()) {
        Customer c;
        c.id = st.value(0).toInt();
        c.nombre = st.value(1).toString();
        c.fiscal = st.value(2).toString();
        c.cif = st.value(3).toString();
        c.domicilio = st.value(4).toString();
        c.poblacion = st.value(5).toString();
        c.cdpostal = st.value(6).toString();
        c.pais = st.value(7).toString();
        c.iban = st.value(8).toString();
        c.provincia = st.value(9).toInt();
        c.formaPago = st.value(10).toInt();
        c.recargo = st.value(11).toInt() == 1;
        c.iva = st.value(12).toInt() == 1;
        c.descuento = st.value(13).toDouble();
        customers.append(c);
    }
    return customers;
}

// Products without a price are left out because every generated line takes the product's PVP.
// Ordering by code keeps the random picks reproducible.
QList<Product> readProducts(fb::Connection &connection)
{
    QList<Product> products;
    fb::Statement st(connection, QStringLiteral("SELECT ARTICULO, DESCRIPCION, IVA, PVP, SERVICIO FROM ARTICULOS "
                                                "WHERE ACTIVO = 1 AND PVP IS NOT NULL ORDER BY ARTICULO"));
    st.execute();
    while (st.fetch()) {
        Product p;
        p.code = st.value(0).toString();
        p.description = st.value(1).toString();
        p.iva = st.value(2).toDouble();
        p.pvp = st.value(3).toDouble();
        p.service = st.value(4).toInt() == 1;
        products.append(p);
    }
    return products;
}

// Writes invoice headers and their lines through two prepared statements.
class InvoiceWriter
{
public:
    // The writer keeps references to the IdSource and the Company, so both must outlive it. Header
    // IDs come from the caller; each line's ID comes from the IdSource's LIN_VEN sequence.
    InvoiceWriter(fb::Connection &c, demo::IdSource &ids, const Company &co)
        : m_ids(ids), m_co(co),
          m_head(c, QStringLiteral("VENTAS"),
                 {"ID",        "TIPO",          "SERIE",   "NUMERO",        "NUMDOCU",   "FECHA",     "ORIGEN",
                  "NOMBRE",    "CUENTA",        "CIF",     "NOMBREFISCAL",  "DOMICILIO", "POBLACION", "CDPOSTAL",
                  "FORMAPAGO", "BASE",          "BASEDES", "BASE1",         "BASED1",    "BASE2",     "BASED2",
                  "BASE3",     "BASED3",        "BASE4",   "BASED4",        "IMPIVA",    "IMPRE",     "IVA1",
                  "IMPIVA1",   "RE1",           "IMPRE1",  "IVA2",          "IMPIVA2",   "RE2",       "IMPRE2",
                  "IVA3",      "IMPIVA3",       "RE3",     "IMPRE3",        "IVA4",      "IMPIVA4",   "RE4",
                  "IMPRE4",    "DTO",           "IMPDTO",  "IRPF",          "IMPIRPF",   "TOTAL",     "GASTO1",
                  "GASTO2",    "F_VENCIMIENTO", "COBRADO", "RECTIFICATIVA", "F_COBRO",   "PROFORMA",  "RECARGO",
                  "IVA",       "PROVINCIA",     "PAIS"}),
          m_line(c, QStringLiteral("LIN_VEN"),
                 {"ID", "ORIGEN", "ORDEN", "ARTICULO", "DESCRIPCION", "UNIDADES", "PVP", "DTO", "IVA", "TOTAL",
                  "SERVICIO"})
    {
    }

    // Returns the number of rows written (header and lines).
    int write(int id, int numero, const QDate &fecha, const Customer &c, const QList<Line> &lines,
              const DocumentTotals &t, bool cobrado, const QDate &fCobro)
    {
        // Every row written is an ordinary series A sale (not rectifying, not proforma). NUMDOCU
        // is built from series and number by componeNumDocu.
        demo::Inserter &h = m_head;
        h.set(QStringLiteral("ID"), id);
        h.set(QStringLiteral("TIPO"), QStringLiteral("FV"));
        h.set(QStringLiteral("SERIE"), QStringLiteral("A"));
        h.set(QStringLiteral("NUMERO"), numero);
        h.set(QStringLiteral("NUMDOCU"), componeNumDocu(QStringLiteral("A"), numero));
        h.set(QStringLiteral("FECHA"), fecha);
        h.set(QStringLiteral("ORIGEN"), c.id);
        h.set(QStringLiteral("NOMBRE"), c.nombre);
        // An invoice carries the customer's IBAN: the remittance debits it.
        h.set(QStringLiteral("CUENTA"), orNull(c.iban));
        h.set(QStringLiteral("CIF"), c.cif);
        // A blank fiscal name falls back to the trade name.
        h.set(QStringLiteral("NOMBREFISCAL"), c.fiscal.isEmpty() ? c.nombre : c.fiscal);
        h.set(QStringLiteral("DOMICILIO"), orNull(c.domicilio));
        h.set(QStringLiteral("POBLACION"), orNull(c.poblacion));
        h.set(QStringLiteral("CDPOSTAL"), orNull(c.cdpostal));
        h.set(QStringLiteral("FORMAPAGO"), c.formaPago);
        h.set(QStringLiteral("BASE"), t.baseTotal);
        h.set(QStringLiteral("BASEDES"), t.basedes);
        for (int n = 0; n < 4; ++n) {
            const QString slot = QString::number(n + 1);
            h.set(QStringLiteral("BASE") + slot, t.base[n]);
            h.set(QStringLiteral("BASED") + slot, t.based[n]);
            h.set(QStringLiteral("IVA") + slot, t.iva[n]);
            h.set(QStringLiteral("IMPIVA") + slot, t.impiva[n]);
            h.set(QStringLiteral("RE") + slot, t.re[n]);
            h.set(QStringLiteral("IMPRE") + slot, t.impre[n]);
        }
        h.set(QStringLiteral("IMPIVA"), t.impivaTotal);
        h.set(QStringLiteral("IMPRE"), t.impreTotal);
        h.set(QStringLiteral("DTO"), t.dto);
        h.set(QStringLiteral("IMPDTO"), t.impdto);
        h.set(QStringLiteral("IRPF"), t.irpf);
        h.set(QStringLiteral("IMPIRPF"), t.impirpf);
        h.set(QStringLiteral("TOTAL"), t.total);
        h.set(QStringLiteral("GASTO1"), t.gasto1);
        h.set(QStringLiteral("GASTO2"), t.gasto2);
        // An invoice saved without a due date falls due on its own date.
        const int days = m_co.fpagoDias.value(c.formaPago);
        h.set(QStringLiteral("F_VENCIMIENTO"), days > 0 ? fecha.addDays(days) : fecha);
        h.set(QStringLiteral("COBRADO"), cobrado ? 1 : 0);
        h.set(QStringLiteral("RECTIFICATIVA"), 0);
        // F_COBRO is set only for collected invoices; otherwise it is NULL.
        h.set(QStringLiteral("F_COBRO"), cobrado ? QVariant(fCobro) : QVariant());
        h.set(QStringLiteral("PROFORMA"), 0);
        h.set(QStringLiteral("RECARGO"), c.recargo ? 1 : 0);
        h.set(QStringLiteral("IVA"), c.iva ? 1 : 0);
        // A province of 0 or less means none and is stored as NULL.
        h.set(QStringLiteral("PROVINCIA"), c.provincia > 0 ? QVariant(c.provincia) : QVariant());
        h.set(QStringLiteral("PAIS"), orNull(c.pais));
        h.run();

        int orden = 0;
        for (const Line &line : lines) {
            demo::Inserter &l = m_line;
            l.set(QStringLiteral("ID"), m_ids.next(QStringLiteral("LIN_VEN")));
            l.set(QStringLiteral("ORIGEN"), id);
            l.set(QStringLiteral("ORDEN"), ++orden);
            l.set(QStringLiteral("ARTICULO"), orNull(line.articulo));
            l.set(QStringLiteral("DESCRIPCION"), line.descripcion);
            l.set(QStringLiteral("UNIDADES"), line.calc.unidades);
            // An unset pvp or iva is stored as NULL. lineFor leaves iva unset for customers who
            // pay no VAT.
            l.set(QStringLiteral("PVP"), line.calc.pvp ? QVariant(*line.calc.pvp) : QVariant());
            l.set(QStringLiteral("DTO"), line.calc.dto);
            l.set(QStringLiteral("IVA"), line.calc.iva ? QVariant(*line.calc.iva) : QVariant());
            l.set(QStringLiteral("TOTAL"), line.calc.total);
            l.set(QStringLiteral("SERVICIO"), line.servicio ? 1 : 0);
            l.run();
        }
        // Example: a header with 3 lines returns 4. growInvoices adds these counts up to decide
        // when to commit.
        return 1 + int(lines.size());
    }

private:
    demo::IdSource &m_ids;
    const Company &m_co;
    demo::Inserter m_head;
    demo::Inserter m_line;
};

// Builds one line at the product's list price. Units and discount come from the caller; the line
// total is left for totalsOf to compute.
Line lineFor(const Product &p, const Customer &c, double unidades, double dto)
{
    Line l;
    l.articulo = p.code;
    l.descripcion = p.description;
    l.servicio = p.service;
    l.calc.unidades = unidades;
    l.calc.pvp = p.pvp;
    l.calc.dto = dto;
    // A customer who pays no VAT gets lines without a rate: they fall into the 0 % slot.
    if (c.iva)
        l.calc.iva = p.iva;
    return l;
}

// Seeds the totals with the company's rates per slot and the customer's discount and surcharge
// flag, then runs computeSalesTotals on copies of the lines' calc parts. The computed values are
// copied back index by index, which is why lines is non-const: the line totals written must agree
// with the header totals.
DocumentTotals totalsOf(QList<Line> &lines, const Customer &c, const Company &co)
{
    DocumentTotals t;
    std::copy(std::begin(co.iva), std::end(co.iva), std::begin(t.iva));
    std::copy(std::begin(co.re), std::end(co.re), std::begin(t.re));
    t.dto = c.descuento;
    t.recargo = c.recargo;
    QList<DocumentLine> calc;
    for (const Line &l : std::as_const(lines))
        calc.append(l.calc);
    computeSalesTotals(t, calc, co.factor);
    for (int i = 0; i < calc.size(); ++i)
        lines[i].calc = calc[i];
    return t;
}

} // namespace

void growInvoices(fb::Connection &connection, int count, const ProgressFn &progress)
{
    // Returns at once when the target is already reached, so a second call with the same count
    // adds nothing.
    const int existing =
        fb::queryValue(connection, QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV'")).toInt();
    if (existing >= count)
        return;
    Company co = readCompany(connection);
    const QList<Customer> customers = readCustomers(connection);
    const QList<Product> products = readProducts(connection);
    if (customers.isEmpty() || products.isEmpty())
        throw fb::DbError(QStringLiteral("Hacen falta clientes y artículos para crear facturas"));

    // When the caller already has a transaction open, the function joins it: there are no
    // intermediate commits, and commit or rollback is left to the caller.
    const bool ownTransaction = !connection.inTransaction();
    if (ownTransaction)
        connection.startTransaction();
    try {
        // The seed depends on the existing invoice count. The same database state gives the same
        // invoices, and a later growth run draws a different sequence.
        demo::Dice dice(7919u + unsigned(existing));
        demo::IdSource ids(connection);
        InvoiceWriter writer(connection, ids, co);
        const QString step = QStringLiteral("Creando facturas");
        const QDate today = QDate::currentDate();
        // Dates spread evenly from 1 January of last year to today: fecha = start + span*i/toAdd
        // with integer division. Example: span 500 and toAdd 1000 give i=0 and i=1 on start, i=2
        // on start+1, i=999 on start+499. Dates never decrease, so numbers follow date order.
        const QDate start(today.year() - 1, 1, 1);
        const qint64 span = start.daysTo(today);
        const int toAdd = count - existing;
        int rows = 0;
        for (int i = 0; i < toAdd; ++i) {
            const QDate fecha = start.addDays(span * i / toAdd);
            const Customer &c = customers[dice.between(0, int(customers.size()) - 1)];
            QList<Line> lines;
            const int lineCount = dice.between(1, 5);
            for (int k = 0; k < lineCount; ++k) {
                const Product &p = products[dice.between(0, int(products.size()) - 1)];
                // Between 1 and 10 units, with a 1-in-10 chance of a 10 % line discount.
                lines.append(lineFor(p, c, dice.between(1, 10), dice.chance(0.1) ? 10.0 : 0.0));
            }
            const DocumentTotals t = totalsOf(lines, c, co);
            const int id = ids.next(QStringLiteral("VENTAS"));
            // Invoices more than 45 days old count as collected. Collection falls on the due date,
            // capped at today.
            const bool cobrado = fecha.daysTo(today) > 45;
            const QDate fCobro = qMin(fecha.addDays(co.fpagoDias.value(c.formaPago)), today);
            // The pre-increment gives the next number in the series and keeps the counter up to
            // date for the write-back.
            rows += writer.write(id, ++co.facturaA, fecha, c, lines, t, cobrado, fCobro);
            // When a numbering hook is installed, it is told about each invoice written.
            if (const auto &registra = saveNumbering().invoiceWritten)
                registra(connection, id);
            // Once 5000 or more rows have been written, the counter is stored so that committed
            // data and counter agree. The commit happens only in the function's own transaction.
            // Example: invoices averaging 4 rows commit about every 1250 invoices.
            if (rows >= 5000) {
                fb::execute(connection, QStringLiteral("UPDATE EMPRESA SET FACTURA_A = ?"), {co.facturaA});
                if (ownTransaction) {
                    connection.commit();
                    connection.startTransaction();
                }
                rows = 0;
            }
            if (progress && ((i + 1) % 1000 == 0 || i + 1 == toAdd))
                progress(step, i + 1, toAdd);
        }
        fb::execute(connection, QStringLiteral("UPDATE EMPRESA SET FACTURA_A = ?"), {co.facturaA});
        if (ownTransaction)
            connection.commit();
    } catch (...) {
        if (ownTransaction)
            connection.rollback();
        throw;
    }
}

} // namespace quorvel

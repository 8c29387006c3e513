/*
 * Fills the company with demonstration sales and expenses, from 1 January of last year up to
 * today, by driving the program's own document operations rather than writing rows directly. run
 * first reads the company's rates, payment methods, customers, products and suppliers. It then
 * plans every document in memory with the dice and decides which are paid and which go into the
 * remittance. Only after that does it open a Batch transaction and make the documents in date
 * order, followed by one remittance and the expenses, and commit. Planned documents refer to each
 * other by index into m_docs and receive their saved id and number as they are made, so a document
 * must be made after the ones it cites.
 */
#include "DemoDocuments.h"

#include "core/CommercialCore.h"
#include "core/DocumentHeader.h"
#include "core/Documents.h"
#include "core/Numbering.h"
#include "core/Parties.h"
#include "core/Totals.h"
#include "data/Catalog.h"
#include "data/Dataset.h"
#include "data/DemoData.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantMap>
#include <QVector>

#include <algorithm>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>

namespace quorvel {

namespace {

// Turns the UTF-8 literals, the Spanish texts with accents among them, into QString.
QString u(const char *text) { return QString::fromUtf8(text); }

const char *const kMonths[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                               "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

QString monthYear(const QDate &d)
{
    // month() runs from 1 to 12, so the index runs from 0 to 11.
    return u(kMonths[d.month() - 1]) + QStringLiteral(" de ") + QString::number(d.year());
}

// A NULL column and an empty string both count as blank, for example an IBAN that is NULL or ''.
bool isBlank(const QVariant &v) { return v.isNull() || v.toString().isEmpty(); }

// Each fetched row becomes a map from column name to value, which col then reads by name.
QList<QVariantMap> rows(fb::Connection &c, const QString &sql)
{
    QList<QVariantMap> out;
    fb::Statement st(c, sql);
    st.execute();
    while (st.fetch()) {
        QVariantMap row;
        for (int i = 0; i < st.columnCount(); ++i)
            row.insert(st.columns()[i].name, st.value(i));
        out.append(row);
    }
    return out;
}

QVariant col(const QVariantMap &row, const char *name) { return row.value(QString::fromLatin1(name)); }

struct Customer
{
    QVariantMap row;
    int formaPago = 0;
    bool hasIban = false;
    bool company = true; // a company's tax id starts with a letter, a person's with a digit
    // readCompany sets the profile: Foreign when the IVA column is not 1, otherwise Retail when
    // RECARGO is 1, otherwise Office. The profile picks the pool that fillOrder draws from.
    enum Profile
    {
        Office,
        Retail,
        Foreign
    } profile = Office;
};

struct Product
{
    QString code, description;
    double iva = 0, pvp = 0;
    bool service = false;
    int family = 0;
};

// One line as it is typed: a product with its quantity and discount, or a line of its own.
struct PlanLine
{
    int product = -1; // index into the products; -1: no product
    double unidades = 1;
    double dto = 0;
    QString descripcion;
    double pvp = 0;
    // With no value, typeLines clears the line's IVA field instead of setting a rate.
    std::optional<double> iva;
    bool servicio = false;
};

// A document planned before anything is saved. quote, copyOf and rectifies are indexes into
// m_docs, and they are read only once the cited document has been made and has an id and numdocu.
struct PlanDoc
{
    enum Kind
    {
        Quote,
        Invoice,   // typed in the invoice window
        FromQuote, // made from a quote
        Copy       // duplicated from another invoice, then dated
    } kind = Invoice;
    QString serie;
    QDate fecha;
    int customer = 0;
    QList<PlanLine> lines;
    double irpf = 0, gasto1 = 0;
    QString concepto1;
    int quote = -1;     // FromQuote: the quote it is made from
    int copyOf = -1;    // Copy: the invoice it repeats
    int rectifies = -1; // series R: the invoice it corrects
    QString motivo;
    bool cobrado = false;
    QDate fCobro;

    int id = 0; // once saved
    QString numdocu;

    // Every kind but Quote is an invoice, proformas of series P included.
    bool isInvoice() const { return kind != Quote; }
};

struct Expense
{
    demo::Supplier supplier;
    QDate fecha;
    int tipoGasto = 0;
    QString concepto;
    // The slots follow the rates read in readCompany (general, reduced, super-reduced, then
    // untaxed) and are written to BASE1 to BASE4.
    double base[4] = {};
    double irpf = 0, dto = 0, gasto1 = 0;
    QString concepto1;
};

// The saves run as the windows run them, but inside one long transaction on the connection (a
// save inside a caller's transaction leaves the commit to it): a transaction of their own for each
// save and look-up would be thousands of synchronous commits. A conversion from a quote insists on
// a transaction of its own, so the batch is committed before it and opened again after.
class Batch
{
public:
    explicit Batch(TDatos &d) : m_d(d) { begin(); }
    // Rolls back whatever is still open, so a throw anywhere in the run discards every document
    // saved since the last commit. Errors from the rollback are swallowed because a destructor may
    // run during unwinding.
    ~Batch()
    {
        if (m_d.db().inTransaction()) {
            try {
                m_d.db().rollback();
            } catch (...) {
            }
        }
    }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    void begin()
    {
        // A transaction is started only when none is open, so calling begin twice does no harm.
        if (!m_d.db().inTransaction())
            m_d.db().startTransaction();
    }
    void commit()
    {
        // With no open transaction there is nothing to make final, so the datasets are left as
        // they are.
        if (!m_d.db().inTransaction())
            return;
        m_d.db().commit();
        // What the saves applied is final now.
        for (Dataset *ds : {&m_d.ZCab, &m_d.ZLin, &m_d.ZPres, &m_d.ZLinPres})
            ds->commitUpdates();
        // The cached company values are refreshed after the saves' committed writes.
        m_d.reloadEmpresa();
    }

private:
    TDatos &m_d;
};

// Every random choice comes from m_dice in a fixed order, so the same stream and the same day give
// the same documents. An extra draw anywhere early would change everything drawn after it.
class DemoDocuments
{
public:
    DemoDocuments(TDatos &d, const demo::Dice &stream, const ProgressFn &progress, const QDate &today,
                  const RemittanceFiller &fillRemittance)
        : m_d(d), m_progress(progress), m_fillRemittance(fillRemittance), m_dice(stream), m_today(today),
          m_start(QDate(today.year() - 1, 1, 1))
    {
    }

    void run()
    {
        // Everything up to contracts only reads and plans. settle(0) must run before
        // chooseRemittance, which walks m_order. Contracts are planned after the remittance is
        // chosen, so their invoices never enter it.
        readCompany();
        plan();
        settle(0);
        chooseRemittance();
        contracts();
        Batch batch(m_d);
        makeSales(batch);
        remittance();
        expenses();
        // Nothing is permanent until here, except what makeFromQuote commits on its way; a throw
        // before this point leaves Batch's destructor to roll the rest back.
        batch.commit();
    }

private:
    void report(const QString &step, int done, int total)
    {
        // The progress callback is optional.
        if (m_progress)
            m_progress(step, done, total);
    }

    // --- What the documents are made from ----------------------------------------------------

    void readCompany()
    {
        fb::Connection &c = m_d.db();
        const char *rates[] = {"IVA_GENERAL", "IVA_REDUCIDO", "IVA_SUPERREDUCIDO"};
        for (int n = 0; n < 3; ++n)
            m_iva[n] = m_d.empresa(QString::fromLatin1(rates[n])).toDouble();
        m_iva[3] = 0;
        m_irpf = m_d.empresa(QStringLiteral("IRPF")).toDouble();
        for (const QVariantMap &fp : rows(c, QStringLiteral("SELECT ID, DIAS, RECIBO FROM FPAGO"))) {
            // A RECIBO of 1 marks a payment method collected by receipt, which chooseRemittance
            // requires.
            m_recibo.insert(col(fp, "ID").toInt(), col(fp, "RECIBO").toInt() == 1);
            m_dias.insert(col(fp, "ID").toInt(), col(fp, "DIAS").toInt());
        }
        for (const QVariantMap &row :
             rows(c, QStringLiteral("SELECT * FROM CLIENTES WHERE ACTIVO = 1 ORDER BY CODIGO"))) {
            Customer cu;
            cu.row = row;
            cu.formaPago = col(row, "FORMAPAGO").toInt();
            cu.hasIban = !isBlank(col(row, "IBAN"));
            // An empty CIF makes the customer a person, just as a CIF that starts with a digit
            // does.
            cu.company = !col(row, "CIF").toString().isEmpty() && !col(row, "CIF").toString().at(0).isDigit();
            // Any IVA other than 1 gives Foreign whatever RECARGO holds; for example, IVA 0 with
            // RECARGO 1 is still Foreign.
            cu.profile = col(row, "IVA").toInt() != 1       ? Customer::Foreign
                         : col(row, "RECARGO").toInt() == 1 ? Customer::Retail
                                                            : Customer::Office;
            m_customers.append(cu);
        }
        for (const QVariantMap &row :
             rows(c, QStringLiteral("SELECT ARTICULO, DESCRIPCION, IVA, PVP, SERVICIO, "
                                    "FAMILIA FROM ARTICULOS WHERE ACTIVO = 1 ORDER BY ARTICULO"))) {
            Product p;
            p.code = col(row, "ARTICULO").toString();
            p.description = col(row, "DESCRIPCION").toString();
            p.iva = col(row, "IVA").toDouble();
            p.pvp = col(row, "PVP").toDouble();
            p.service = col(row, "SERVICIO").toInt() == 1;
            p.family = col(row, "FAMILIA").toInt();
            m_products.append(p);
        }
        m_suppliers = rows(c, QStringLiteral("SELECT * FROM PROVEEDORES ORDER BY CODIGO"));
        // expenses() indexes m_suppliers by demo::Supplier values, so all kSupplierCount suppliers
        // must be present.
        if (m_customers.isEmpty() || m_products.isEmpty() || m_suppliers.size() < demo::kSupplierCount)
            throw DatasetError(QStringLiteral("Faltan los clientes, proveedores o artículos de demostración"));
    }

    int productIndex(const char *code) const
    {
        // An exact match on the code; a missing demo product stops the whole run with an error
        // that names it.
        for (int i = 0; i < m_products.size(); ++i)
            if (m_products[i].code == QLatin1String(code))
                return i;
        throw DatasetError(QStringLiteral("Falta el artículo de demostración %1").arg(QLatin1String(code)));
    }

    QList<int> productsWhere(const std::function<bool(const Product &)> &pred) const
    {
        QList<int> out;
        for (int i = 0; i < m_products.size(); ++i)
            if (pred(m_products[i]))
                out.append(i);
        return out;
    }

    // --- The plan: which documents, on which days ---------------------------------------------

    double quantityFor(const Product &p)
    {
        // Services whose description holds "(hora)" get 1 to 8 units and other services 1 or 2;
        // goods priced over 100 get 1 to 4, cheaper goods 1 to 12.
        if (p.service)
            return p.description.contains(QStringLiteral("(hora)")) ? m_dice.between(1, 8) : m_dice.between(1, 2);
        return p.pvp > 100 ? m_dice.between(1, 4) : m_dice.between(1, 12);
    }

    static PlanLine productLine(int product, double unidades, double dto = 0)
    {
        PlanLine l;
        l.product = product;
        l.unidades = unidades;
        l.dto = dto;
        return l;
    }

    void addLine(PlanDoc &d, int product)
    {
        // With chance 0.12 the line gets a discount of 5, 10 or 15; otherwise it gets none.
        const double dto = m_dice.chance(0.12) ? m_dice.pick(QList<double>{5, 10, 15}) : 0.0;
        d.lines.append(productLine(product, quantityFor(m_products[product]), dto));
    }

    PlanDoc newDoc(PlanDoc::Kind kind, const QString &serie, const QDate &fecha, int customer)
    {
        PlanDoc d;
        d.kind = kind;
        d.serie = serie;
        d.fecha = fecha;
        d.customer = customer;
        return d;
    }

    // An ordinary order: a few products or services, with the reduced rates now and then.
    void fillOrder(PlanDoc &d)
    {
        const Customer &c = m_customers[d.customer];
        QList<int> pool;
        // Office customers draw from goods with chance 0.6, otherwise from services; retail and
        // foreign customers always use their own pools.
        if (c.profile == Customer::Retail)
            pool = m_retail;
        else if (c.profile == Customer::Foreign)
            pool = m_export;
        else
            pool = m_dice.chance(0.6) ? m_goods : m_services;
        const int count = m_dice.between(1, 4);
        QList<int> used;
        // count picks are drawn but a product already picked is skipped, so an order has 1 to
        // count distinct product lines.
        for (int i = 0; i < count; ++i) {
            const int k = m_dice.pick(pool);
            if (!used.contains(k)) {
                used.append(k);
                addLine(d, k);
            }
        }
        // Foreign customers never get the extra reduced or super-reduced lines.
        if (c.profile != Customer::Foreign) {
            if (m_dice.chance(0.35))
                addLine(d, m_dice.pick(m_reduced));
            if (m_dice.chance(0.25))
                addLine(d, m_dice.pick(m_superReduced));
        }
        // Carriage is charged only when at least one line is goods, so an order of services alone
        // never carries it.
        const bool goods = std::any_of(d.lines.cbegin(), d.lines.cend(),
                                       [this](const PlanLine &l) { return !m_products[l.product].service; });
        if (goods && m_dice.chance(0.12)) {
            d.gasto1 = m_dice.pick(QList<double>{6.5, 9.75, 12, 15});
            d.concepto1 = QStringLiteral("Portes");
        }
    }

    // Courses and talks carry the income-tax withholding.
    void fillTraining(PlanDoc &d)
    {
        // The products are fixed codes, and productIndex throws if a code is absent.
        d.lines.append(productLine(productIndex("S0004"), m_dice.between(3, 12)));
        if (m_dice.chance(0.5))
            d.lines.append(productLine(productIndex("S0013"), 1));
        d.irpf = m_irpf;
    }

    // readCompany has ensured there is at least one customer, so the range 0 to size-1 is never
    // empty.
    int randomCustomer() { return m_dice.between(0, int(m_customers.size()) - 1); }

    void plan()
    {
        // Rates are matched by exact equality with the company's rates, so a product whose rate
        // matches none of the three lands in neither the goods pool nor the reduced pools.
        m_goods = productsWhere([&](const Product &p) { return !p.service && p.iva == m_iva[0]; });
        // Service codes ending in "13" are left out of the pool; such a code enters a document
        // only when fillTraining adds it.
        m_services = productsWhere([](const Product &p) { return p.service && !p.code.endsWith(QLatin1String("13")); });
        m_reduced = productsWhere([&](const Product &p) { return p.iva == m_iva[1]; });
        m_superReduced = productsWhere([&](const Product &p) { return p.iva == m_iva[2]; });
        // Shops buy consumables, food and books to sell on.
        m_retail = productsWhere([&](const Product &p) { return !p.service && (p.iva != m_iva[0] || p.family == 5); });
        m_export = productsWhere([&](const Product &p) { return !p.service && p.iva != m_iva[1]; });
        // fillOrder and rectify pick from these four pools, so each must hold at least one
        // product.
        if (m_goods.isEmpty() || m_services.isEmpty() || m_reduced.isEmpty() || m_superReduced.isEmpty())
            throw DatasetError(QStringLiteral("Faltan artículos de demostración de algún tipo de IVA"));

        QList<int> invoicesA;
        for (QDate day = m_start; day <= m_today; day = day.addDays(1)) {
            // In Qt, dayOfWeek 6 and 7 are Saturday and Sunday, so documents fall on weekdays
            // only.
            if (day.dayOfWeek() > 5)
                continue;
            // The list weights the count of ordinary invoices: 0 three times, 1 five times, 2
            // twice, which averages 0.9 a weekday.
            const int ordinary = m_dice.pick(QList<int>{0, 0, 0, 1, 1, 1, 1, 1, 2, 2});
            for (int i = 0; i < ordinary; ++i) {
                PlanDoc d = newDoc(PlanDoc::Invoice, QStringLiteral("A"), day, randomCustomer());
                const Customer &c = m_customers[d.customer];
                if (c.profile == Customer::Office && m_dice.chance(0.06) && c.company)
                    fillTraining(d);
                else
                    fillOrder(d);
                // Only ordinary series A invoices are recorded here, and rectify picks its targets
                // from them.
                invoicesA.append(int(m_docs.size()));
                m_docs.append(d);
            }
            if (m_dice.chance(0.08)) {
                PlanDoc d = newDoc(PlanDoc::Invoice, QStringLiteral("B"), day, randomCustomer());
                fillOrder(d);
                m_docs.append(d);
            }
            if (m_dice.chance(0.04)) {
                PlanDoc d = newDoc(PlanDoc::Invoice, QStringLiteral("P"), day, randomCustomer());
                fillOrder(d);
                m_docs.append(d);
            }
            if (m_dice.chance(0.35))
                quote(day);
            if (m_dice.chance(0.025) && invoicesA.size() > 20)
                rectify(day, invoicesA[m_dice.between(0, int(invoicesA.size()) - 15)]);
        }
    }

    // A few customers pay a monthly maintenance: the first month is typed, every month after it
    // is the month before duplicated and dated anew. They draw from a stream of their own, so the
    // rest of the company stays as it was before they came.
    void contracts()
    {
        QList<int> office;
        for (int i = 0; i < m_customers.size(); ++i)
            if (m_customers[i].profile == Customer::Office && m_customers[i].company)
                office.append(i);
        if (office.isEmpty())
            return;
        // The main stream is saved here and restored at the end, so the contracts' draws leave it
        // where it was.
        const demo::Dice main = m_dice;
        // A fixed seed, independent of the stream passed in.
        m_dice = demo::Dice(20240518u);
        const int from = int(m_docs.size());
        QList<int> chosen;
        // There are three draws and a customer already chosen is skipped, so one to three
        // contracts are made.
        for (int k = 0; k < 3; ++k) {
            const int customer = m_dice.pick(office);
            if (chosen.contains(customer))
                continue;
            chosen.append(customer);
            const QDate first = m_start.addMonths(m_dice.between(0, 3));
            const int dayOfMonth = m_dice.between(1, 3);
            const bool backup = m_dice.chance(0.5);
            int previous = -1;
            for (QDate month = first;; month = month.addMonths(1)) {
                // The start month is 0 to 3 months after m_start, and every month uses the same
                // day (1 to 3), moved by workingDay. The loop stops at the first date after today.
                const QDate fecha = demo::workingDay(QDate(month.year(), month.month(), dayOfMonth));
                if (fecha > m_today)
                    break;
                PlanDoc d =
                    newDoc(previous < 0 ? PlanDoc::Invoice : PlanDoc::Copy, QStringLiteral("A"), fecha, customer);
                if (previous < 0) {
                    d.lines.append(productLine(productIndex("S0002"), 1));
                    if (backup)
                        d.lines.append(productLine(productIndex("S0006"), 1));
                }
                d.copyOf = previous;
                previous = int(m_docs.size());
                m_docs.append(d);
            }
        }
        // Payment is decided only for the contract documents added here, but the whole date order
        // is rebuilt, so they interleave with the rest.
        settle(from);
        m_dice = main;
    }

    void quote(const QDate &day)
    {
        PlanDoc q = newDoc(PlanDoc::Quote, QStringLiteral("P"), day, randomCustomer());
        fillOrder(q);
        const int quoteIndex = int(m_docs.size());
        m_docs.append(q);
        // Most older quotes were accepted and invoiced a few days later, as they stood.
        if (day.daysTo(m_today) > 20 && m_dice.chance(0.6)) {
            // workingDay can move the date forward, so the result is capped at today.
            const QDate when = qMin(demo::workingDay(day.addDays(m_dice.between(2, 15))), m_today);
            PlanDoc f = newDoc(PlanDoc::FromQuote, m_dice.chance(0.85) ? QStringLiteral("A") : QStringLiteral("B"),
                               when, q.customer);
            // The conversion is dated at least as late as the quote and has a larger index, so
            // stable_sort always makes the quote first and its id is known.
            f.quote = quoteIndex;
            m_docs.append(f);
        }
    }

    void rectify(const QDate &day, int originalIndex)
    {
        const PlanDoc &orig = m_docs[originalIndex];
        // Each invoice is rectified at most once, and foreign customers' invoices never are.
        if (m_rectified.contains(originalIndex) || m_customers[orig.customer].profile == Customer::Foreign)
            return;
        m_rectified.insert(originalIndex);
        PlanDoc r = newDoc(PlanDoc::Invoice, QStringLiteral("R"), day, orig.customer);
        r.rectifies = originalIndex;
        r.irpf = orig.irpf;
        // Only the original's first line decides the correction.
        const PlanLine &first = orig.lines.first();
        const Product &product = m_products[first.product];
        if (!product.service && first.unidades > 1 && m_dice.chance(0.6)) {
            PlanLine back = first;
            // A return is a negative quantity smaller than the original's: 5 units gives -1 to -4.
            back.unidades = -double(m_dice.between(1, int(first.unidades) - 1));
            r.lines.append(back);
            r.motivo = u("Devolución de mercancía defectuosa");
        } else {
            PlanLine credit;
            credit.descripcion = u("Abono por diferencia de precio de la factura");
            credit.unidades = -1;
            credit.pvp = m_dice.money(500, 4000);
            // The credit line takes the product's rate and service flag, so its tax matches the
            // original line.
            credit.iva = product.iva;
            credit.servicio = product.service;
            r.lines.append(credit);
            r.motivo = u("Error en el precio facturado");
        }
        m_docs.append(r);
    }

    // Who has paid: most invoices older than six weeks; proformas are never collected. Puts the
    // documents in date order.
    void settle(int from)
    {
        for (int k = from; k < m_docs.size(); ++k) {
            PlanDoc &d = m_docs[k];
            if (!d.isInvoice() || d.serie == QLatin1String("P"))
                continue;
            const int age = int(d.fecha.daysTo(m_today));
            // Series R invoices count as paid after 10 days; other invoices count as paid after 45
            // days with chance 0.93.
            const bool paid = d.serie == QLatin1String("R") ? age > 10 : age > 45 && m_dice.chance(0.93);
            if (!paid)
                continue;
            const int days = m_dias.value(m_customers[d.customer].formaPago);
            d.cobrado = true;
            // The collection date is the invoice date plus the payment method's days, or 0 to 5
            // days when the method has none, and never later than today.
            d.fCobro = qMin(d.fecha.addDays(days > 0 ? days : m_dice.between(0, 5)), m_today);
        }
        m_order.resize(m_docs.size());
        std::iota(m_order.begin(), m_order.end(), 0);
        // stable_sort keeps the plan order on equal dates, so a document made on the same day as
        // one it cites still comes after it.
        std::stable_sort(m_order.begin(), m_order.end(),
                         [this](int a, int b) { return m_docs[a].fecha < m_docs[b].fecha; });
    }

    // One remittance collecting the unpaid direct-debit invoices that fall due about now.
    void chooseRemittance()
    {
        auto candidate = [this](const PlanDoc &d) {
            const Customer &c = m_customers[d.customer];
            // A candidate is a series A invoice whose customer has an IBAN and pays by a method
            // marked RECIBO.
            return d.isInvoice() && d.serie == QLatin1String("A") && c.hasIban && m_recibo.value(c.formaPago);
        };
        // Walks from the newest back and collects up to six unpaid candidates due no later than 15
        // days from today.
        for (int i = int(m_order.size()) - 1; i >= 0 && m_remittance.size() < 6; --i) {
            const PlanDoc &d = m_docs[m_order[i]];
            const QDate due = d.fecha.addDays(m_dias.value(m_customers[d.customer].formaPago));
            if (candidate(d) && !d.cobrado && due <= m_today.addDays(15))
                m_remittance.append(m_order[i]);
        }
        // Keep a few even when the recent weeks happen to be paid up: those are left unpaid, as
        // only pending invoices go into a remittance.
        for (int i = int(m_order.size()) - 1; i >= 0 && m_remittance.size() < 3; --i) {
            if (candidate(m_docs[m_order[i]]) && !m_remittance.contains(m_order[i])) {
                m_remittance.append(m_order[i]);
                // Marking the invoice unpaid here overrides settle; markPaid then saves it unpaid,
                // so it can go into the remittance.
                m_docs[m_order[i]].cobrado = false;
            }
        }
    }

    // --- Making them through the program's operations ----------------------------------------

    // Header values typed in the document window once the customer is picked.
    void fillHeader(Dataset &h, const PlanDoc &d)
    {
        h.field("FECHA").setValue(d.fecha);
        // ORIGEN takes the customer's ID before ponCliente fills the rest of the customer data.
        h.field("ORIGEN").setValue(col(m_customers[d.customer].row, "ID"));
        ponCliente(h, m_customers[d.customer].row, d.isInvoice());
        // A zero withholding or carriage charge is left unset, so the header keeps whatever the
        // new document already holds.
        if (d.irpf != 0)
            h.field("IRPF").setValue(d.irpf);
        if (d.gasto1 != 0) {
            h.field("GASTO1").setValue(d.gasto1);
            h.field("CONCEPTO1").setValue(d.concepto1);
        }
    }

    // Lines typed one after the other: a product code fills its line and recomputes the document
    // (the line rules call setArticulo / setArticuloPres); a line without a product is typed whole.
    void typeLines(Dataset &lines, const PlanDoc &d, const QString &rectified)
    {
        for (const PlanLine &l : d.lines) {
            lines.append();
            // Quantity and discount are set before the product code, so the recomputation the code
            // triggers sees them.
            lines.field("UNIDADES").setValue(l.unidades);
            if (l.dto != 0)
                lines.field("DTO").setValue(l.dto);
            if (l.product >= 0) {
                lines.field("ARTICULO").setValue(m_products[l.product].code);
            } else {
                // On a rectifying invoice, the cited invoice's number is appended to the typed
                // description.
                const QString text = rectified.isEmpty() ? l.descripcion : l.descripcion + QLatin1Char(' ') + rectified;
                lines.field("DESCRIPCION").setValue(text);
                lines.field("PVP").setValue(l.pvp);
                if (l.iva)
                    lines.field("IVA").setValue(*l.iva);
                else
                    lines.field("IVA").clear();
                lines.field("SERVICIO").setValue(l.servicio ? 1 : 0);
            }
            // A line rule may already have posted the line, so post only if it is still in edit.
            if (lines.isEditing())
                lines.post();
        }
    }

    static void markPaid(Dataset &h, const PlanDoc &d)
    {
        // Both states are written, and F_COBRO is cleared when unpaid, so a header never keeps a
        // collection date without COBRADO.
        h.field("COBRADO").setValue(d.cobrado ? 1 : 0);
        if (d.cobrado)
            h.field("F_COBRO").setValue(d.fCobro);
        else
            h.field("F_COBRO").clear();
    }

    void makeQuote(PlanDoc &q)
    {
        nuevoPres();
        Dataset &h = m_d.ZPres;
        fillHeader(h, q);
        typeLines(m_d.ZLinPres, q, QString());
        calculoPresupuestos();
        grabaPresupuesto();
        // ID and NUMDOCU are read after the save, which is where the number is drawn.
        q.id = h.field("ID").asInteger();
        q.numdocu = h.field("NUMDOCU").asString();
    }

    void makeInvoice(PlanDoc &f)
    {
        nuevaFac();
        Dataset &h = m_d.ZCab;
        h.field("SERIE").setValue(f.serie); // before the link: a change of series drops it
        fillHeader(h, f);
        QString cited;
        if (f.rectifies >= 0) {
            const PlanDoc &orig = m_docs[f.rectifies];
            // The original's id and numdocu are known because rectify targets only earlier
            // invoices, which are made first in date order.
            h.field("IDFAC_ORIGEN").setValue(orig.id);
            h.field("NUMDOCU_ORIGEN").setValue(orig.numdocu);
            h.field("MOTIVO").setValue(f.motivo);
            cited = orig.numdocu;
        }
        markPaid(h, f);
        typeLines(m_d.ZLin, f, cited);
        calculo();
        grabaFactura();
        f.id = h.field("ID").asInteger();
        f.numdocu = h.field("NUMDOCU").asString();
    }

    // The quote window's invoice button on the open quote; a payment is ticked afterwards in the
    // invoice window.
    void makeFromQuote(PlanDoc &f, Batch &batch)
    {
        const int quoteId = m_docs[f.quote].id;
        if (!buscaPresupuestoV(quoteId))
            throw DatasetError(QStringLiteral("No se encuentra el presupuesto %1").arg(m_docs[f.quote].numdocu));
        // Everything made so far becomes permanent here, so a later failure no longer rolls it
        // back.
        batch.commit();
        if (!hazFactura(quoteId, f.serie, f.fecha))
            throw DatasetError(QStringLiteral("No se pudo facturar el presupuesto %1").arg(m_docs[f.quote].numdocu));
        batch.begin();
        // The new invoice's id is read from the quote's PASA_A after the conversion.
        f.id = m_d.ZPres.field("PASA_A").asInteger();
        // The conversion leaves the invoice unpaid; a paid one is reopened in ZCab, marked and
        // saved again.
        if (f.cobrado) {
            buscaFacturaV(f.id);
            m_d.ZCab.edit();
            markPaid(m_d.ZCab, f);
            grabaFactura();
        }
        f.numdocu = numeroFacturaV(f.id);
    }

    // The invoice list's duplicate, dated this month, then the copy opened to tick its payment.
    void makeCopy(PlanDoc &f)
    {
        Dataset &h = m_d.ZCab;
        // Positions ZCab on the source invoice so that duplicateSalesDocument copies it.
        buscaFacturaV(m_docs[f.copyOf].id);
        // Dated when it is made: a registered invoice's date cannot change once it is saved.
        f.id = duplicateSalesDocument(h, f.fecha);
        // The copy is located so that it becomes ZCab's current record before being edited.
        if (!buscaFacturaV(f.id))
            throw DatasetError(
                QStringLiteral("No se encuentra la copia de la factura %1").arg(m_docs[f.copyOf].numdocu));
        h.edit();
        markPaid(h, f);
        grabaFactura();
        f.numdocu = h.field("NUMDOCU").asString();
    }

    void makeSales(Batch &batch)
    {
        const QString step = QStringLiteral("Datos de demostración: presupuestos y facturas");
        int done = 0;
        for (int k : std::as_const(m_order)) {
            PlanDoc &d = m_docs[k];
            switch (d.kind) {
            case PlanDoc::Quote:
                makeQuote(d);
                break;
            case PlanDoc::Invoice:
                makeInvoice(d);
                break;
            case PlanDoc::FromQuote:
                makeFromQuote(d, batch);
                break;
            case PlanDoc::Copy:
                makeCopy(d);
                break;
            }
            // Progress is reported every 50 documents and once at the end.
            if (++done % 50 == 0 || done == int(m_order.size()))
                report(step, done, int(m_order.size()));
        }
    }

    // A new remittance in the remittance window, then its invoices added through the remittance
    // rules (fillRemittance): in it, pending until its file is handed to the bank, each debit on
    // a mandate its customer signed when the demo's books begin.
    void remittance()
    {
        Dataset &r = m_d.ZRemesa;
        r.close();
        // An ID of -1 selects no row, giving an empty dataset to append the new remittance to.
        r.setSql(QStringLiteral("SELECT * FROM REMESA WHERE ID = -1"));
        r.open();
        r.append();
        r.field("FECHA").setValue(m_today);
        r.field("SUFIJO").setValue(QStringLiteral("000"));
        r.field("DESCRIPCION").setValue(QStringLiteral("Recibos domiciliados de ") + monthYear(m_today));
        r.field("CUENTA").setValue(m_d.empresa(QStringLiteral("CUENTA")));
        r.post();
        // ID is read after the post, which gives the new remittance its id.
        const int id = r.field("ID").asInteger();

        QList<int> invoices;
        for (int k : std::as_const(m_remittance))
            invoices << m_docs[k].id;
        // Without a filler, the remittance is left with no invoices.
        if (m_fillRemittance)
            m_fillRemittance(id, invoices, m_start);
        report(QStringLiteral("Datos de demostración: remesa"), int(invoices.size()), int(invoices.size()));
    }

    // --- Expenses ---------------------------------------------------------------------------

    QList<Expense> planExpenses()
    {
        using demo::Supplier;
        QList<Expense> list;
        auto add = [&](Supplier supplier, QDate fecha, int tipo, const QString &concepto) -> Expense & {
            Expense e;
            e.supplier = supplier;
            e.fecha = demo::workingDay(fecha);
            e.tipoGasto = tipo;
            e.concepto = concepto;
            list.append(e);
            return list.last();
        };
        // m_start is the first of a month, so each month value is the first of its month, and rent
        // is dated on it after workingDay.
        for (QDate month = m_start; month <= m_today; month = month.addMonths(1)) {
            const QString when = monthYear(month);
            {
                Expense &rent = add(Supplier::Landlord, month, 1, u("Alquiler de la oficina, ") + when);
                rent.base[0] = 1250;
                rent.irpf = 19; // withholding on the rent of business premises
            }
            // The day is capped at the month's length: 31 in February gives 28 or 29.
            auto inMonth = [&](int day) { return QDate(month.year(), month.month(), qMin(day, month.daysInMonth())); };
            // Entries dated after today are skipped, so the current month gets only what has
            // already fallen due.
            if (inMonth(4) <= m_today) {
                Expense &phone = add(Supplier::Phone, inMonth(4), 6, u("Teléfono e Internet, ") + when);
                phone.base[0] = m_dice.money(7990, 9490);
            }
            if (inMonth(9) <= m_today) {
                Expense &power = add(Supplier::Power, inMonth(9), 2, u("Suministro eléctrico, ") + when);
                power.base[0] = m_dice.money(14000, 32000);
            }
            if (inMonth(26) <= m_today) {
                Expense &adviser = add(Supplier::Adviser, inMonth(26), 4, u("Asesoría fiscal y contable, ") + when);
                adviser.base[0] = 280;
                adviser.irpf = m_irpf; // professional services withhold income tax
            }
            // Insurance is billed in January and July only.
            if ((month.month() == 1 || month.month() == 7) && inMonth(15) <= m_today) {
                // Insurance premiums carry no VAT: the untaxed slot.
                Expense &insurance =
                    add(Supplier::Insurer, inMonth(15), 5, u("Prima semestral del seguro multirriesgo"));
                insurance.base[3] = m_dice.money(45000, 52000);
            }
            const int purchases = m_dice.between(2, 4);
            for (int i = 0; i < purchases; ++i) {
                const QDate day = inMonth(m_dice.between(2, 27));
                if (day > m_today)
                    continue;
                const Supplier who = m_dice.pick(QList<Supplier>{Supplier::Paper, Supplier::Paper, Supplier::Computers,
                                                                 Supplier::Computers, Supplier::Furniture,
                                                                 Supplier::Coffee, Supplier::Books});
                Expense &e = add(who, day, who == Supplier::Paper && m_dice.chance(0.4) ? 3 : 8, QString());
                switch (who) {
                case Supplier::Coffee:
                    e.concepto = u("Café, agua y productos de alimentación para reventa");
                    e.base[1] = m_dice.money(8000, 40000);
                    if (m_dice.chance(0.5))
                        e.base[0] = m_dice.money(2000, 6000); // rental of the coffee machine
                    break;
                case Supplier::Books:
                    e.concepto = u("Libros y publicaciones para reventa");
                    e.base[2] = m_dice.money(10000, 70000);
                    break;
                default:
                    e.concepto = who == Supplier::Paper       ? u("Papel, tóner y material de oficina")
                                 : who == Supplier::Computers ? u("Equipos y accesorios informáticos")
                                                              : u("Mobiliario de oficina");
                    e.base[0] = who == Supplier::Computers ? m_dice.money(50000, 400000) : m_dice.money(15000, 150000);
                    break;
                }
                if (m_dice.chance(0.15))
                    e.dto = 2; // prompt-payment discount
                if (m_dice.chance(0.2)) {
                    e.gasto1 = m_dice.pick(QList<double>{8.5, 12, 18.5});
                    e.concepto1 = QStringLiteral("Portes");
                }
            }
        }
        // Sorting by date makes each supplier's references run in date order.
        std::stable_sort(list.begin(), list.end(),
                         [](const Expense &a, const Expense &b) { return a.fecha < b.fecha; });
        return list;
    }

    // Each expense typed into the expense window and accepted: the bases recompute it, the post
    // writes it.
    void expenses()
    {
        const QString step = QStringLiteral("Datos de demostración: gastos");
        const QList<Expense> list = planExpenses();
        QHash<int, int> referenceCounter;
        int done = 0;
        for (const Expense &e : list) {
            const int s = int(e.supplier);
            const QVariantMap &supplier = m_suppliers[s];
            const int days = m_dias.value(col(supplier, "FORMAPAGO").toInt());
            const QDate due = days > 0 ? e.fecha.addDays(days) : e.fecha;
            // An expense is paid when its due date is more than five days past, or with chance 0.5
            // when it falls due within those five days.
            const bool paid = due < m_today.addDays(-5) || (due <= m_today && m_dice.chance(0.5));

            nuevoGasto();
            Dataset &g = m_d.ZGasto;
            // The reference is the supplier's prefix, the year's last digits and a four-digit
            // counter per supplier; the third expense from a supplier ends in 0003. The counter
            // runs on across years.
            g.field("REFERENCIA")
                .setValue(demo::referencePrefix(e.supplier) + QString::number(e.fecha.year() % 100) +
                          QStringLiteral("%1").arg(++referenceCounter[s], 4, 10, QLatin1Char('0')));
            g.field("FECHA").setValue(e.fecha);
            g.field("ORIGEN").setValue(col(supplier, "ID"));
            ponProveedor(g, supplier);
            g.field("CONCEPTO").setValue(e.concepto);
            g.field("TIPO_GASTO").setValue(e.tipoGasto);
            for (int n = 0; n < 4; ++n)
                g.field(QStringLiteral("BASE%1").arg(n + 1)).setValue(e.base[n]);
            if (e.dto != 0)
                g.field("DTO").setValue(e.dto);
            if (e.irpf != 0)
                g.field("IRPF").setValue(e.irpf);
            if (e.gasto1 != 0) {
                g.field("GASTO1").setValue(e.gasto1);
                g.field("CONCEPTO1").setValue(e.concepto1);
            }
            // A due date is written only for payment methods with days; immediate ones leave it
            // empty.
            if (days > 0)
                g.field("F_VENCIMIENTO").setValue(due);
            g.field("PAGADO").setValue(paid ? 1 : 0);
            if (paid)
                g.field("F_PAGADO").setValue(qMin(due, m_today));
            // Totals are recomputed from the bases before the post writes the expense.
            calculoGastos();
            g.post();
            if (++done % 50 == 0 || done == int(list.size()))
                report(step, done, int(list.size()));
        }
    }

    TDatos &m_d;
    ProgressFn m_progress;
    RemittanceFiller m_fillRemittance;
    demo::Dice m_dice;
    QDate m_today, m_start;

    double m_iva[4] = {};
    double m_irpf = 0;
    QHash<int, int> m_dias;
    QHash<int, bool> m_recibo;
    QList<Customer> m_customers;
    QList<QVariantMap> m_suppliers; // in the order of demo::Supplier
    QList<Product> m_products;
    // Product indexes sorted by kind and rate in plan(), and drawn from by fillOrder and rectify.
    QList<int> m_goods, m_services, m_reduced, m_superReduced, m_retail, m_export;

    QList<PlanDoc> m_docs;
    // The invoices already rectified, as indexes into m_docs.
    QSet<int> m_rectified;
    QVector<int> m_order; // the documents in date order
    // Indexes into m_docs of the invoices handed to the remittance.
    QList<int> m_remittance;
};

} // namespace

void makeDemoDocuments(const demo::Dice &stream, const RemittanceFiller &fillRemittance, const ProgressFn &progress,
                       const QDate &today)
{
    TDatos &d = datos();
    // installCommercialHooks sets both hooks; without them, typing a product code could not fill
    // its line.
    if (!commercialHooks().setArticulo || !commercialHooks().nextCab)
        throw DatasetError(QStringLiteral("Las operaciones comerciales no están instaladas"));
    DemoDocuments(d, stream, progress, today, fillRemittance).run();
}

} // namespace quorvel

#include "Modelo347.h"

#include "base/Decimal.h"
#include "base/TaxIdText.h"
#include "base/Texts.h"
#include "data/fb/Statement.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace quorvel {

namespace {

// One group the engine adds up: a spelling of a tax id, a party, the document's country, its
// payment method, whether it was collected, and a month. The engine only reads and adds: the
// rules that need the small tables (countries, payment methods) are applied to the groups, which
// keeps the run close to a bare GROUP BY over the same rows.
QString groupQuery(bool sales)
{
    QString kept =
        QStringLiteral("D.FECHA BETWEEN :DESDE AND :HASTA AND (COALESCE(D.IMPIRPF, 0) = 0 OR D.INCLUIR_347 = 1)");
    if (sales)
        kept = QStringLiteral("D.TIPO = 'FV' AND COALESCE(D.PROFORMA, 0) <> 1 AND COALESCE(D.ANULADA, 0) <> 1 AND ") +
               kept;
    // base + VAT + surcharge of every slot: the amount before any withholding.
    return QStringLiteral("SELECT D.CIF, D.ORIGEN, D.PAIS, D.FORMAPAGO, %1, EXTRACT(MONTH FROM D.FECHA), "
                          "SUM(COALESCE(D.BASEDES, 0) + COALESCE(D.IMPIVA, 0) + COALESCE(D.IMPRE1, 0) + "
                          "COALESCE(D.IMPRE2, 0) + COALESCE(D.IMPRE3, 0) + COALESCE(D.IMPRE4, 0)), "
                          "MAX(D.FECHA), COUNT(*) FROM %2 D WHERE %3 GROUP BY 1, 2, 3, 4, 5, 6")
        .arg(sales ? QStringLiteral("D.COBRADO") : QStringLiteral("0"),
             sales ? QStringLiteral("VENTAS") : QStringLiteral("GASTOS"), kept);
}

// The ids of the rows of a small table that meet a condition.
QSet<QString> idsWhere(fb::Connection &c, const QString &sql)
{
    QSet<QString> ids;
    fb::Statement st(c, sql);
    st.execute();
    while (st.fetch())
        ids.insert(st.value(0).toString().trimmed());
    return ids;
}

// Whether a group's documents are of a party in Spain: by the country on the document, else by
// the party's record, else taken as Spain (also a code the country table does not know).
class Spain
{
public:
    Spain(fb::Connection &c, bool sales)
        : m_c(c), m_parties(sales ? QStringLiteral("CLIENTES") : QStringLiteral("PROVEEDORES")),
          m_spanish(idsWhere(c, QStringLiteral("SELECT ID FROM PAISES WHERE ISO2 = 'ES'"))),
          m_known(idsWhere(c, QStringLiteral("SELECT ID FROM PAISES")))
    {}

    bool holds(const QVariant &documentCountry, int origin)
    {
        QString country = documentCountry.toString().trimmed();
        if (country.isEmpty()) {
            if (!m_partyCountries) {
                m_partyCountries.emplace();
                fb::Statement st(m_c, QStringLiteral("SELECT ID, PAIS FROM %1 WHERE PAIS IS NOT NULL").arg(m_parties));
                st.execute();
                while (st.fetch())
                    m_partyCountries->insert(st.value(0).toInt(), st.value(1).toString().trimmed());
            }
            country = m_partyCountries->value(origin);
        }
        return country.isEmpty() || m_spanish.contains(country) || !m_known.contains(country);
    }

private:
    fb::Connection &m_c;
    QString m_parties;
    QSet<QString> m_spanish;
    QSet<QString> m_known;
    std::optional<QHash<int, QString>> m_partyCountries;
};

struct Gathered
{
    Party347 party;
    QDate latest;
};

// The key a party is gathered under: its tax id, or its record when it has none.
QString gatherKey(const QString &nif, int origin) { return nif.isEmpty() ? QStringLiteral("#%1").arg(origin) : nif; }

qint64 toCents(const QVariant &sum)
{
    return (Decimal::fromVariant(sum).roundedCents() * Decimal(100)).toString().toLongLong();
}

void gather(fb::Connection &c, int year, bool sales, QList<Gathered> &out)
{
    Spain spain(c, sales);
    // Only what a party pays in cash to the company is declared, so purchases have none.
    const QSet<QString> cash =
        sales ? idsWhere(c, QStringLiteral("SELECT ID FROM FPAGO WHERE EFECTIVO = 1")) : QSet<QString>();
    QHash<QString, int> index;
    fb::Statement st(c, groupQuery(sales));
    st.bind(QStringLiteral("DESDE"), QDate(year, 1, 1));
    st.bind(QStringLiteral("HASTA"), QDate(year, 12, 31));
    st.execute();
    while (st.fetch()) {
        const int origin = st.value(1).toInt();
        if (!spain.holds(st.value(2), origin))
            continue;
        const QString nif = spanishTaxIdKey(st.value(0).toString());
        const QString key = gatherKey(nif, origin);
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, out.size());
            Gathered g;
            g.party.key = sales ? 'B' : 'A';
            g.party.nif = nif;
            g.party.origin = origin;
            out.append(g);
        }
        Gathered &g = out[*it];
        // Each group is a sum of amounts in cents: rounding it to cents is exact.
        const qint64 cents = toCents(st.value(6));
        const int quarter = (std::clamp(st.value(5).toInt(), 1, 12) - 1) / 3;
        g.party.cents += cents;
        g.party.quarterCents[quarter] += cents;
        if (st.value(4).toInt() == 1 && cash.contains(st.value(3).toString().trimmed()))
            g.party.cashCents += cents;
        g.party.documents += st.value(8).toInt();
        const QDate latest = st.value(7).toDate();
        if (!g.latest.isValid() || latest > g.latest) {
            g.latest = latest;
            g.party.origin = origin;
        }
    }
}

// The two-digit province: the record's own when it is one of Spain's, else the postcode's.
int provinceOf(const QVariant &provincia, const QString &postcode)
{
    const int p = provincia.toInt();
    if (p >= 1 && p <= 52)
        return p;
    bool ok = false;
    const int fromCode = postcode.trimmed().left(2).toInt(&ok);
    return ok && fromCode >= 1 && fromCode <= 52 ? fromCode : 0;
}

// Names and provinces of the parties listed, from their records; a party whose record is gone
// keeps the name of its latest document.
void nameParties(fb::Connection &c, int year, bool sales, QList<Party347 *> &parties)
{
    const QString table = sales ? QStringLiteral("CLIENTES") : QStringLiteral("PROVEEDORES");
    const QString docs = sales ? QStringLiteral("VENTAS") : QStringLiteral("GASTOS");
    fb::Statement party(
        c, QStringLiteral("SELECT NOMBREFISCAL, NOMBRE, PROVINCIA, CDPOSTAL FROM %1 WHERE ID = ?").arg(table));
    fb::Statement doc(c, QStringLiteral("SELECT FIRST 1 NOMBREFISCAL, NOMBRE, PROVINCIA, CDPOSTAL FROM %1 "
                                        "WHERE ORIGEN IS NOT DISTINCT FROM ? AND FECHA BETWEEN ? AND ? "
                                        "ORDER BY FECHA DESC, ID DESC")
                             .arg(docs));
    for (Party347 *p : parties) {
        fb::Statement *from = &party;
        party.bind(0, p->origin);
        party.execute();
        if (!party.fetch()) {
            doc.bind(0, p->origin == 0 ? QVariant() : QVariant(p->origin));
            doc.bind(1, QDate(year, 1, 1));
            doc.bind(2, QDate(year, 12, 31));
            doc.execute();
            if (!doc.fetch())
                continue;
            from = &doc;
        }
        const QString fiscal = from->value(0).toString().trimmed();
        p->name = fiscal.isEmpty() ? from->value(1).toString().trimmed() : fiscal;
        p->province = provinceOf(from->value(2), from->value(3).toString());
        from->close();
    }
}

// A Spanish tax id has nine characters; anything else cannot be declared.
Party347::Problem problemOf(const QString &nif)
{
    if (nif.isEmpty())
        return Party347::Problem::NoTaxId;
    return nif.size() == 9 ? Party347::Problem::None : Party347::Problem::BadTaxId;
}

bool byKeyAndId(const Party347 &a, const Party347 &b)
{
    if (a.key != b.key)
        return a.key < b.key;
    if (a.nif != b.nif)
        return a.nif < b.nif;
    return a.name < b.name;
}

} // namespace

qint64 Modelo347Result::totalCents() const
{
    qint64 sum = 0;
    for (const Party347 &p : declared)
        sum += p.cents;
    return sum;
}

Modelo347Result modelo347(fb::Connection &connection, int year)
{
    Modelo347Result r;
    r.year = year;
    for (const bool sales : {true, false}) {
        QList<Gathered> gathered;
        gather(connection, year, sales, gathered);
        QList<Party347> listed;
        for (Gathered &g : gathered) {
            Party347 &p = g.party;
            if (p.cashCents <= kCashThreshold347Cents)
                p.cashCents = 0;
            if (std::llabs(p.cents) > kThreshold347Cents || p.cashCents > 0) {
                p.problem = problemOf(p.nif);
                listed.append(p);
            }
        }
        QList<Party347 *> toName;
        for (Party347 &p : listed)
            toName.append(&p);
        nameParties(connection, year, sales, toName);
        for (const Party347 &p : listed)
            (p.problem == Party347::Problem::None ? r.declared : r.notDeclarable).append(p);
    }
    std::sort(r.declared.begin(), r.declared.end(), byKeyAndId);
    std::sort(r.notDeclarable.begin(), r.notDeclarable.end(), byKeyAndId);
    return r;
}

QString centsText(qint64 cents)
{
    const qint64 whole = std::llabs(cents);
    return QStringLiteral("%1%2,%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'));
}

QString notDeclarableWarning(const Party347 &party)
{
    const QString amount = centsText(party.cents);
    if (party.problem == Party347::Problem::NoTaxId)
        return txt(4080).arg(party.name, amount);
    return txt(4081).arg(party.name, party.nif, amount);
}

} // namespace quorvel

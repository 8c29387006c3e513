#include "Modelo347.h"

#include "base/TaxIdText.h"
#include "base/Texts.h"
#include "data/fb/Statement.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cstdlib>

namespace quorvel {

namespace {

// base + VAT + surcharge of every slot, in cents: each document is rounded to its cents before
// anything is added, so the sums are exact and the threshold is compared in whole cents.
QString amountCents(const char *alias)
{
    const QString a = QLatin1String(alias);
    return QStringLiteral(
               "CAST(ROUND((COALESCE(%1.BASEDES, 0) + COALESCE(%1.IMPIVA, 0) + COALESCE(%1.IMPRE1, 0) + "
               "COALESCE(%1.IMPRE2, 0) + COALESCE(%1.IMPRE3, 0) + COALESCE(%1.IMPRE4, 0)) * 100, 0) AS BIGINT)")
        .arg(a);
}

// One group the engine adds up: a spelling of a tax id, a party and a quarter.
QString groupQuery(bool sales)
{
    const QString cents = amountCents("D");
    const QString table = sales ? QStringLiteral("VENTAS") : QStringLiteral("GASTOS");
    const QString parties = sales ? QStringLiteral("CLIENTES") : QStringLiteral("PROVEEDORES");
    // Only what a party receives in cash is declared, so purchases have none.
    const QString cash =
        sales ? QStringLiteral("SUM(CASE WHEN F.EFECTIVO = 1 AND D.COBRADO = 1 THEN %1 ELSE 0 END)").arg(cents)
              : QStringLiteral("CAST(0 AS BIGINT)");
    QString kept = QStringLiteral("D.FECHA BETWEEN :DESDE AND :HASTA "
                                  "AND (COALESCE(D.IMPIRPF, 0) = 0 OR D.INCLUIR_347 = 1) "
                                  "AND COALESCE(P.ISO2, 'ES') = 'ES'");
    if (sales)
        kept = QStringLiteral("D.TIPO = 'FV' AND COALESCE(D.PROFORMA, 0) <> 1 AND COALESCE(D.ANULADA, 0) <> 1 AND ") +
               kept;
    return QStringLiteral("SELECT D.CIF, D.ORIGEN, (EXTRACT(MONTH FROM D.FECHA) + 2) / 3, SUM(%1), %2, "
                          "MAX(D.FECHA), COUNT(*) "
                          "FROM %3 D "
                          "LEFT JOIN %4 R ON R.ID = D.ORIGEN "
                          "LEFT JOIN PAISES P ON P.ID = COALESCE(D.PAIS, R.PAIS) "
                          "LEFT JOIN FPAGO F ON F.ID = D.FORMAPAGO "
                          "WHERE %5 "
                          "GROUP BY 1, 2, 3")
        .arg(cents, cash, table, parties, kept);
}

struct Gathered
{
    Party347 party;
    QDate latest;
};

// The key a party is gathered under: its tax id, or its record when it has none.
QString gatherKey(const QString &nif, int origin) { return nif.isEmpty() ? QStringLiteral("#%1").arg(origin) : nif; }

void gather(fb::Connection &c, int year, bool sales, QList<Gathered> &out)
{
    QHash<QString, int> index;
    fb::Statement st(c, groupQuery(sales));
    st.bind(QStringLiteral("DESDE"), QDate(year, 1, 1));
    st.bind(QStringLiteral("HASTA"), QDate(year, 12, 31));
    st.execute();
    while (st.fetch()) {
        const QString nif = spanishTaxIdKey(st.value(0).toString());
        const int origin = st.value(1).toInt();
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
        const int quarter = std::clamp(st.value(2).toInt(), 1, 4) - 1;
        const qint64 cents = st.value(3).toLongLong();
        g.party.cents += cents;
        g.party.quarterCents[quarter] += cents;
        g.party.cashCents += st.value(4).toLongLong();
        g.party.documents += st.value(6).toInt();
        const QDate latest = st.value(5).toDate();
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

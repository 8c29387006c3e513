#include "DemoData.h"

#include "core/Money.h"

#include "data/fb/Statement.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>

namespace quorvel {

using Real = long double;

// ---------------------------------------------------------------------------------------------
// Demo company.

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

// mt19937 is the same on every platform; the distributions of <random> are not, so the few
// we need are written out here.
class Dice
{
public:
    explicit Dice(unsigned seed) : m_gen(seed) {}

    int between(int lo, int hi) { return lo + int(m_gen() % unsigned(hi - lo + 1)); }
    bool chance(double p) { return double(m_gen()) / 4294967296.0 < p; }
    double money(int loCents, int hiCents) { return between(loCents, hiCents) / 100.0; }
    QString digits(int count)
    {
        QString s;
        for (int i = 0; i < count; ++i)
            s += QChar(u'0' + between(0, 9));
        return s;
    }
    template <typename T>
    const T &pick(const QList<T> &list)
    {
        return list[between(0, int(list.size()) - 1)];
    }

private:
    std::mt19937 m_gen;
};

// Spanish company tax id: a letter, seven digits and a control character.
QString cifFor(char letter, Dice &dice)
{
    const QString body = QString::number(dice.between(1, 9)) + dice.digits(6);
    int sum = 0;
    for (int i = 0; i < 7; ++i) {
        const int d = body[i].digitValue();
        if (i % 2 == 1) {
            sum += d;
        } else {
            const int twice = d * 2;
            sum += twice / 10 + twice % 10;
        }
    }
    const int control = (10 - sum % 10) % 10;
    const bool letterControl = QByteArray("NPQRSW").contains(letter);
    const QChar tail = letterControl ? QChar(QLatin1Char("JABCDEFGHI"[control])) : QChar(u'0' + control);
    return QChar(QLatin1Char(letter)) + body + tail;
}

// Spanish personal tax id: eight digits and the letter of their remainder by 23.
QString nifFor(Dice &dice)
{
    const QString body = QString::number(dice.between(1, 7)) + dice.digits(7);
    return body + QLatin1Char("TRWAGMYFPDXBNJZSQVHLCKE"[body.toInt() % 23]);
}

// Control digit of a Spanish bank account over ten digits.
int accountControl(const QString &ten)
{
    static const int weights[10] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += ten[i].digitValue() * weights[i];
    const int d = 11 - sum % 11;
    return d == 11 ? 0 : d == 10 ? 1 : d;
}

QString accountFor(const QString &bank, Dice &dice)
{
    const QString branch = dice.digits(4);
    const QString number = dice.digits(10);
    const QString control =
        QString::number(accountControl(QStringLiteral("00") + bank + branch)) + QString::number(accountControl(number));
    return bank + QLatin1Char('-') + branch + QLatin1Char('-') + control + QLatin1Char('-') + number;
}

// IBAN of a national account: the check digits make the whole, rotated, leave 1 modulo 97.
QString ibanFor(const QString &country, const QString &account)
{
    const QString bban = QString(account).remove(QLatin1Char('-')).toUpper();
    QString digits;
    for (const QChar c : bban + country + QStringLiteral("00"))
        digits += c.isDigit() ? QString(c) : QString::number(c.unicode() - 'A' + 10);
    int rest = 0;
    for (const QChar c : digits)
        rest = (rest * 10 + c.digitValue()) % 97;
    return country + QStringLiteral("%1").arg(98 - rest, 2, 10, QLatin1Char('0')) + bban;
}

QString slug(const QString &text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D).toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
    }
    return out;
}

// Web domain of a business: its name without the legal form and the little words.
QString domainOf(const QString &name)
{
    static const QStringList skip = {QStringLiteral("s.l."), QStringLiteral("s.a."), QStringLiteral("s.l.p."),
                                     QStringLiteral("sarl"), QStringLiteral("gmbh"), QStringLiteral("lda."),
                                     QStringLiteral("de"),   QStringLiteral("del"),  QStringLiteral("la"),
                                     QStringLiteral("el"),   QStringLiteral("y")};
    QString out;
    int words = 0;
    for (const QString &w : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (skip.contains(w.toLower()) || words == 2)
            continue;
        out += slug(w);
        ++words;
    }
    return out;
}

QString pad5(int n) { return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')); }

QString numdocu(const QString &serie, int numero) { return serie + QLatin1Char('-') + pad5(numero); }

QVariant orNull(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

QVariant orNull(int id) { return id > 0 ? QVariant(id) : QVariant(); }

QVariant orNull(const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); }

// A prepared INSERT of the given columns, bound by column name and run once per row.
class Inserter
{
public:
    Inserter(fb::Connection &c, const QString &table, const QStringList &columns)
        : m_st(c, QStringLiteral("INSERT INTO %1 (%2) VALUES (:%3)")
                      .arg(table, columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :"))))
    {
        for (int i = 0; i < columns.size(); ++i)
            m_index.insert(columns[i], i);
    }

    void set(const QString &column, const QVariant &value)
    {
        const auto it = m_index.constFind(column);
        if (it == m_index.constEnd())
            throw fb::DbError(QStringLiteral("Columna %1 ausente en: %2").arg(column, m_st.sql()));
        m_st.bind(*it, value);
    }

    void run()
    {
        m_st.execute();
        m_st.clearBindings();
    }

private:
    fb::Statement m_st;
    QHash<QString, int> m_index;
};

class IdSource
{
public:
    explicit IdSource(fb::Connection &c) : m_st(c, QStringLiteral("EXECUTE PROCEDURE NEW_ID(:NOMBRE)")) {}

    int next(const QString &counter)
    {
        m_st.bind(0, counter);
        m_st.execute();
        return m_st.value(0).toInt();
    }

private:
    fb::Statement m_st;
};

struct Company
{
    double iva[4] = {21, 10, 4, 0};
    double re[4] = {5.2, 1.4, 0.5, 0};
    double irpf = 15;
    int factor = 100;
    int facturaA = 0, facturaB = 0, facturaR = 0, proforma = 0, presupuesto = 0;
    QHash<int, int> fpagoDias;
    QHash<int, bool> fpagoRecibo;
    QHash<int, QString> provinces;
    QHash<QString, QString> countries;
};

Company readCompany(fb::Connection &c)
{
    Company co;
    fb::Statement st(
        c, QStringLiteral(
               "SELECT IVA_GENERAL, IVA_REDUCIDO, IVA_SUPERREDUCIDO, RE_GENERAL, RE_REDUCIDO, RE_SUPERREDUCIDO, IRPF, "
               "DECIMALES_B, FACTURA_A, FACTURA_B, FACTURA_R, PROFORMA, PRESUPUESTO FROM EMPRESA"));
    st.execute();
    if (!st.fetch())
        throw fb::DbError(QStringLiteral("Falta el registro de la empresa"));
    for (int n = 0; n < 3; ++n) {
        co.iva[n] = st.value(n).toDouble();
        co.re[n] = st.value(3 + n).toDouble();
    }
    co.iva[3] = co.re[3] = 0;
    co.irpf = st.value(6).toDouble();
    co.factor = roundingFactor(st.value(7).toInt());
    co.facturaA = st.value(8).toInt();
    co.facturaB = st.value(9).toInt();
    co.facturaR = st.value(10).toInt();
    co.proforma = st.value(11).toInt();
    co.presupuesto = st.value(12).toInt();
    st.close();

    fb::Statement fp(c, QStringLiteral("SELECT ID, DIAS, RECIBO FROM FPAGO"));
    fp.execute();
    while (fp.fetch()) {
        co.fpagoDias.insert(fp.value(0).toInt(), fp.value(1).toInt());
        co.fpagoRecibo.insert(fp.value(0).toInt(), fp.value(2).toInt() == 1);
    }
    fb::Statement pr(c, QStringLiteral("SELECT ID, DESCRIPCION FROM PROVINCIAS"));
    pr.execute();
    while (pr.fetch())
        co.provinces.insert(pr.value(0).toInt(), pr.value(1).toString());
    fb::Statement pa(c, QStringLiteral("SELECT ID, DESCRIPCION FROM PAISES"));
    pa.execute();
    while (pa.fetch())
        co.countries.insert(pa.value(0).toString(), pa.value(1).toString());
    return co;
}

// The header copy of a customer, as an invoice or quote takes it.
struct Customer
{
    int id = 0;
    QString nombre, fiscal, cif, domicilio, poblacion, cdpostal, pais, cuenta, iban;
    int provincia = 0;
    int formaPago = 1;
    bool recargo = false;
    bool iva = true;
    double descuento = 0;
    enum Profile { Office, Retail, Foreign } profile = Office;
};

struct Product
{
    QString code, description;
    double iva = 21, pvp = 0;
    bool service = false;
    int family = 0;
};

struct SalesLine
{
    QString articulo, descripcion;
    bool servicio = false;
    DocumentLine calc;
};

struct SalesDoc
{
    QString tipo, serie;
    QDate fecha;
    int customer = 0; // index into the customer list
    QList<SalesLine> lines;
    double dto = 0, irpf = 0, gasto1 = 0;
    QString concepto1;
    int seq = 0;

    int id = 0, numero = 0;
    QString numdocu;
    bool cobrado = false;
    QDate fCobro;
    int remesa = 0;
    int pasaA = -1;     // quote: index of the invoice it became
    int rectifies = -1; // rectifying invoice: index of the invoice it corrects
    QString motivo;
    DocumentTotals totals;
};

// Address block of a document header: street, town, postcode and province, country.
QString addressBlock(const Customer &c, const Company &co)
{
    QString out;
    auto add = [&out](const QString &part, const QString &sep) {
        if (part.isEmpty())
            return;
        if (!out.isEmpty())
            out += sep;
        out += part;
    };
    const QString cr = QStringLiteral("\r");
    add(c.domicilio, cr);
    add(c.poblacion, cr);
    add(c.cdpostal, cr);
    if (c.provincia > 0)
        add(co.provinces.value(c.provincia), c.cdpostal.isEmpty() ? cr : QStringLiteral(" - "));
    if (!c.pais.isEmpty())
        add(co.countries.value(c.pais), cr);
    return out;
}

// Writes sales headers and their lines through two prepared statements.
class SalesWriter
{
public:
    SalesWriter(fb::Connection &c, IdSource &ids, const Company &co)
        : m_ids(ids), m_co(co),
          m_head(c, QStringLiteral("VENTAS"),
                 {"ID",        "TIPO",      "SERIE",     "NUMERO",        "NUMDOCU",        "FECHA",
                  "ORIGEN",    "NOMBRE",    "CUENTA",    "CIF",           "NOMBREFISCAL",   "DOMICILIO",
                  "POBLACION", "CDPOSTAL",  "FORMAPAGO", "BASE",          "BASEDES",        "BASE1",
                  "BASED1",    "BASE2",     "BASED2",    "BASE3",         "BASED3",         "BASE4",
                  "BASED4",    "IMPIVA",    "IMPRE",     "IVA1",          "IMPIVA1",        "RE1",
                  "IMPRE1",    "IVA2",      "IMPIVA2",   "RE2",           "IMPRE2",         "IVA3",
                  "IMPIVA3",   "RE3",       "IMPRE3",    "IVA4",          "IMPIVA4",        "RE4",
                  "IMPRE4",    "DTO",       "IMPDTO",    "IRPF",          "IMPIRPF",        "TOTAL",
                  "GASTO1",    "CONCEPTO1", "GASTO2",    "F_VENCIMIENTO", "COBRADO",        "RECTIFICATIVA",
                  "REMESA",    "F_COBRO",   "PROFORMA",  "IDFAC_ORIGEN",  "NUMDOCU_ORIGEN", "MOTIVO",
                  "DIRECCION", "RECARGO",   "IVA",       "PASA_A",        "PROVINCIA",      "PAIS"}),
          m_line(c, QStringLiteral("LIN_VEN"),
                 {"ID", "ORIGEN", "ORDEN", "ARTICULO", "DESCRIPCION", "UNIDADES", "PVP", "DTO", "IVA", "TOTAL",
                  "SERVICIO"})
    {
    }

    // Header values the document itself does not hold: links resolved to identifiers.
    struct Links
    {
        int pasaA = 0;
        int origenId = 0;
        QString origenNumdocu;
        QString direccion;
    };

    // Returns the number of rows written (header and lines).
    int write(const SalesDoc &d, const Customer &c, const Links &links)
    {
        const DocumentTotals &t = d.totals;
        const bool invoice = d.tipo == QLatin1String("FV");
        Inserter &h = m_head;
        h.set(QStringLiteral("ID"), d.id);
        h.set(QStringLiteral("TIPO"), d.tipo);
        h.set(QStringLiteral("SERIE"), d.serie);
        h.set(QStringLiteral("NUMERO"), d.numero);
        h.set(QStringLiteral("NUMDOCU"), d.numdocu);
        h.set(QStringLiteral("FECHA"), d.fecha);
        h.set(QStringLiteral("ORIGEN"), c.id);
        h.set(QStringLiteral("NOMBRE"), c.nombre);
        // An invoice carries the customer's IBAN (the remittance debits it); a quote its account.
        h.set(QStringLiteral("CUENTA"), orNull(invoice ? c.iban : c.cuenta));
        h.set(QStringLiteral("CIF"), c.cif);
        h.set(QStringLiteral("NOMBREFISCAL"), c.fiscal.isEmpty() ? c.nombre : c.fiscal);
        h.set(QStringLiteral("DOMICILIO"), orNull(c.domicilio));
        h.set(QStringLiteral("POBLACION"), orNull(c.poblacion));
        h.set(QStringLiteral("CDPOSTAL"), orNull(c.cdpostal));
        h.set(QStringLiteral("FORMAPAGO"), c.formaPago);
        h.set(QStringLiteral("BASE"), t.baseTotal);
        h.set(QStringLiteral("BASEDES"), t.basedes);
        static const QString slot[4] = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                        QStringLiteral("4")};
        double impre = 0;
        for (int n = 0; n < 4; ++n) {
            h.set(QStringLiteral("BASE") + slot[n], t.base[n]);
            h.set(QStringLiteral("BASED") + slot[n], t.based[n]);
            h.set(QStringLiteral("IVA") + slot[n], t.iva[n]);
            h.set(QStringLiteral("IMPIVA") + slot[n], t.impiva[n]);
            h.set(QStringLiteral("RE") + slot[n], t.re[n]);
            h.set(QStringLiteral("IMPRE") + slot[n], t.impre[n]);
            impre += t.impre[n];
        }
        h.set(QStringLiteral("IMPIVA"), t.impivaTotal);
        h.set(QStringLiteral("IMPRE"), impre);
        h.set(QStringLiteral("DTO"), t.dto);
        h.set(QStringLiteral("IMPDTO"), t.impdto);
        h.set(QStringLiteral("IRPF"), t.irpf);
        h.set(QStringLiteral("IMPIRPF"), t.impirpf);
        h.set(QStringLiteral("TOTAL"), t.total);
        h.set(QStringLiteral("GASTO1"), t.gasto1);
        h.set(QStringLiteral("CONCEPTO1"), orNull(d.concepto1));
        h.set(QStringLiteral("GASTO2"), t.gasto2);
        const int days = m_co.fpagoDias.value(c.formaPago);
        // An invoice saved without a due date falls due on its own date; a quote has none.
        const QDate due = days > 0 ? d.fecha.addDays(days) : invoice ? d.fecha : QDate();
        h.set(QStringLiteral("F_VENCIMIENTO"), orNull(due));
        h.set(QStringLiteral("COBRADO"), d.cobrado ? 1 : 0);
        h.set(QStringLiteral("RECTIFICATIVA"), invoice && d.serie == QLatin1String("R") ? 1 : 0);
        h.set(QStringLiteral("REMESA"), orNull(d.remesa));
        h.set(QStringLiteral("F_COBRO"), orNull(d.cobrado ? d.fCobro : QDate()));
        h.set(QStringLiteral("PROFORMA"), invoice && d.serie == QLatin1String("P") ? 1 : 0);
        h.set(QStringLiteral("IDFAC_ORIGEN"), orNull(links.origenId));
        h.set(QStringLiteral("NUMDOCU_ORIGEN"), orNull(links.origenNumdocu));
        h.set(QStringLiteral("MOTIVO"), orNull(d.motivo));
        h.set(QStringLiteral("DIRECCION"), orNull(links.direccion));
        h.set(QStringLiteral("RECARGO"), c.recargo ? 1 : 0);
        h.set(QStringLiteral("IVA"), c.iva ? 1 : 0);
        h.set(QStringLiteral("PASA_A"), orNull(links.pasaA));
        h.set(QStringLiteral("PROVINCIA"), orNull(c.provincia));
        h.set(QStringLiteral("PAIS"), orNull(c.pais));
        h.run();

        int orden = 0;
        for (const SalesLine &line : d.lines) {
            Inserter &l = m_line;
            l.set(QStringLiteral("ID"), m_ids.next(QStringLiteral("LIN_VEN")));
            l.set(QStringLiteral("ORIGEN"), d.id);
            l.set(QStringLiteral("ORDEN"), ++orden);
            l.set(QStringLiteral("ARTICULO"), orNull(line.articulo));
            l.set(QStringLiteral("DESCRIPCION"), line.descripcion);
            l.set(QStringLiteral("UNIDADES"), line.calc.unidades);
            l.set(QStringLiteral("PVP"), line.calc.pvp ? QVariant(*line.calc.pvp) : QVariant());
            l.set(QStringLiteral("DTO"), line.calc.dto);
            l.set(QStringLiteral("IVA"), line.calc.iva ? QVariant(*line.calc.iva) : QVariant());
            l.set(QStringLiteral("TOTAL"), line.calc.total);
            l.set(QStringLiteral("SERVICIO"), line.servicio ? 1 : 0);
            l.run();
        }
        return 1 + int(d.lines.size());
    }

private:
    IdSource &m_ids;
    const Company &m_co;
    Inserter m_head;
    Inserter m_line;
};

void computeDoc(SalesDoc &d, const Customer &c, const Company &co)
{
    DocumentTotals &t = d.totals;
    t = DocumentTotals();
    std::copy(std::begin(co.iva), std::end(co.iva), std::begin(t.iva));
    std::copy(std::begin(co.re), std::end(co.re), std::begin(t.re));
    t.dto = d.dto;
    t.irpf = d.irpf;
    t.gasto1 = d.gasto1;
    t.recargo = c.recargo;
    QList<DocumentLine> calc;
    for (const SalesLine &l : std::as_const(d.lines))
        calc.append(l.calc);
    computeSalesTotals(t, calc, co.factor);
    for (int i = 0; i < calc.size(); ++i)
        d.lines[i].calc = calc[i];
}

SalesLine lineFor(const Product &p, const Customer &c, double unidades, double dto)
{
    SalesLine l;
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

// ---------------------------------------------------------------------------------------------
// Seed material.

struct Place
{
    const char *town;
    int postcode; // first code of the town; a few following ones are used too
    int spread;
    int province;
};

const Place kPlaces[] = {
    {"Madrid", 28001, 50, 28},
    {"Barcelona", 8001, 40, 8},
    {"Valencia", 46001, 25, 46},
    {"Sevilla", 41001, 20, 41},
    {"Zaragoza", 50001, 20, 50},
    {"Málaga", 29001, 18, 29},
    {"Bilbao", 48001, 15, 48},
    {"Alicante", 3001, 15, 3},
    {"Murcia", 30001, 12, 30},
    {"Valladolid", 47001, 15, 47},
    {"Vigo", 36201, 15, 36},
    {"A Coruña", 15001, 10, 15},
    {"Granada", 18001, 15, 18},
    {"Palma", 7001, 15, 7},
    {"Las Palmas de Gran Canaria", 35001, 15, 35},
    {"Santander", 39001, 12, 39},
    {"Oviedo", 33001, 12, 33},
    {"Pamplona", 31001, 15, 31},
    {"Logroño", 26001, 8, 26},
    {"Toledo", 45001, 7, 45},
    {"Salamanca", 37001, 8, 37},
    {"Córdoba", 14001, 14, 14},
    {"Burgos", 9001, 7, 9},
    {"Ciudad Real", 13001, 5, 13},
    {"Alcalá de Henares", 28801, 6, 28},
    {"Getafe", 28901, 7, 28},
    {"Móstoles", 28931, 7, 28},
    {"Sabadell", 8201, 7, 8},
    {"Elche", 3201, 7, 3},
    {"Gijón", 33201, 12, 33},
};

const char *const kStreets[] = {
    "Calle Mayor",         "Avenida de la Constitución",
    "Calle Real",          "Paseo de la Castellana",
    "Calle San Francisco", "Avenida de Andalucía",
    "Calle del Carmen",    "Plaza de España",
    "Calle Nueva",         "Gran Vía",
    "Calle de Alcalá",     "Avenida de América",
    "Calle Colón",         "Calle de la Paz",
    "Ronda de Valencia",   "Calle Cervantes",
    "Avenida del Puerto",  "Calle Santa María",
    "Paseo de Gracia",     "Calle de Goya",
};

const char *const kFirstNames[] = {"María",     "Antonio", "Carmen", "José",   "Lucía",  "Manuel", "Laura",
                                   "Francisco", "Ana",     "David",  "Isabel", "Javier", "Pilar",  "Daniel",
                                   "Elena",     "Carlos",  "Marta",  "Miguel", "Rosa",   "Pablo"};

const char *const kSurnames[] = {
    "García",  "Fernández", "González",  "Rodríguez", "López",  "Martínez", "Sánchez", "Pérez",  "Gómez",  "Martín",
    "Jiménez", "Ruiz",      "Hernández", "Díaz",      "Moreno", "Muñoz",    "Álvarez", "Romero", "Alonso", "Navarro",
    "Torres",  "Domínguez", "Vázquez",   "Ramos",     "Gil",    "Serrano",  "Blanco",  "Molina", "Castro", "Ortiz"};

const char *const kPositions[] = {
    "Gerente",    "Administración", "Responsable de compras", "Director financiero", "Secretaría de dirección",
    "Propietario"};

const char *const kBanks[] = {"2100", "0049", "0182", "0081", "0128", "1465", "2085", "2103", "3058", "2095", "0073"};

struct CustomerSeed
{
    const char *name;
    const char *fiscal; // legal name when it differs from the trade name
    char kind;          // first letter of the tax id; 'N' a person's NIF
    int place;
    int sector;
    bool recargo;
    double descuento;
};

const CustomerSeed kCustomers[] = {
    {"Construcciones Ebro S.L.", nullptr, 'B', 4, 4, false, 0},
    {"Distribuciones Levante S.A.", nullptr, 'A', 2, 3, false, 5},
    {"Talleres Mecánicos Guadalquivir S.L.", nullptr, 'B', 3, 6, false, 0},
    {"Clínica Dental Sonrisa S.L.", nullptr, 'B', 0, 7, false, 0},
    {"Hotel Mirador de la Bahía S.L.", nullptr, 'B', 15, 5, false, 0},
    {"Gestoría Almudena S.L.", nullptr, 'B', 0, 7, false, 0},
    {"Bodegas Viña Alta S.A.", nullptr, 'A', 18, 2, false, 3},
    {"Transportes Cantábrico S.L.", nullptr, 'B', 16, 8, false, 0},
    {"Inmobiliaria Puerta del Sol S.L.", nullptr, 'B', 0, 7, false, 0},
    {"Academia de Idiomas Babel S.L.", nullptr, 'B', 20, 7, false, 0},
    {"Restaurante El Fogón de Lola", "El Fogón de Lola Hostelería S.L.", 'B', 5, 5, false, 0},
    {"Arquitectura Norte Estudio S.L.P.", nullptr, 'B', 6, 7, false, 0},
    {"Farmacia Ruiz Molina", "Javier Ruiz Molina", 'N', 21, 3, true, 0},
    {"Ferretería La Llave", "Antonio Gómez Serrano", 'N', 19, 3, true, 0},
    {"Papelería Cervantes", "Pilar Navarro Gil", 'N', 24, 3, true, 0},
    {"Droguería Carmen", "Carmen Ortiz Ramos", 'N', 8, 3, true, 0},
    {"Librería El Quijote", "Manuel Díaz Castro", 'N', 23, 3, true, 0},
    {"Asesores Financieros Mediterráneo S.L.", nullptr, 'B', 7, 7, false, 0},
    {"Centro Deportivo Olimpia S.L.", nullptr, 'B', 9, 5, false, 0},
    {"Residencia San Rafael S.L.", nullptr, 'B', 12, 7, false, 10},
    {"Informática Galaica S.L.", nullptr, 'B', 10, 3, false, 0},
    {"Cooperativa Agrícola del Segura", "Cooperativa Agrícola del Segura S. Coop.", 'F', 8, 1, false, 0},
    {"Ayuntamiento de Villanueva del Tajo", nullptr, 'P', 19, 7, false, 0},
    {"Fundación Cultural Alhambra", nullptr, 'G', 12, 7, false, 0},
    {"Óptica Visión Clara S.L.", nullptr, 'B', 21, 3, false, 0},
    {"Panadería Artesana Hermanos Ortiz S.L.", nullptr, 'B', 22, 2, false, 0},
    {"Estudio Gráfico Píxel S.L.", nullptr, 'B', 1, 7, false, 0},
    {"Consultoría Tecnológica Ibérica S.A.", nullptr, 'A', 1, 7, false, 5},
    {"Marta Sánchez Vidal", nullptr, 'N', 13, 7, false, 0},
    {"Jorge Fernández Castro", nullptr, 'N', 17, 4, false, 0},
    {"Muebles Roble Canarias S.L.", nullptr, 'B', 14, 3, false, 0},
    {"Lavandería Industrial Turia S.L.", nullptr, 'B', 2, 7, false, 0},
    {"Quesería La Esperanza S.L.", nullptr, 'B', 27, 2, false, 0},
};

struct ForeignSeed
{
    const char *name;
    const char *street;
    const char *town;
    const char *postcode;
    const char *country; // PAISES.ID
    const char *vatPrefix;
    int vatDigits;
};

// Customers in other member states buy without VAT (intra-community supplies).
const ForeignSeed kForeign[] = {
    {"Librairie Montmartre SARL", "12 rue Lepic", "Paris", "75018", "250", "FR", 11},
    {"Büroservice Weber GmbH", "Leopoldstraße 45", "München", "80802", "276", "DE", 9},
    {"Papelaria Lusitana Lda.", "Rua Augusta 210", "Lisboa", "1100-053", "620", "PT", 9},
};

struct SupplierSeed
{
    const char *name;
    char kind;
    int place;
    int sector;
    int formaPago;
    const char *retencion;
    const char *refPrefix; // how the supplier numbers its invoices
};

enum SupplierRole { Paper, Computers, Furniture, Coffee, Books, Landlord, Power, Phone, Adviser, Insurer };

const SupplierSeed kSuppliers[] = {
    {"Papeleras Reunidas del Norte S.A.", 'A', 6, 6, 2, nullptr, "PRN-"},
    {"Distribuidora Informática Hispania S.L.", 'B', 0, 3, 5, nullptr, "DIH/"},
    {"Mobiliario de Oficina Ergón S.L.", 'B', 2, 6, 2, nullptr, "ERG"},
    {"Café y Vending Aroma S.L.", 'B', 1, 2, 3, nullptr, "AV-"},
    {"Editorial Tres Robles S.A.", 'A', 0, 3, 2, nullptr, "ETR"},
    {"Inmuebles Castellana S.L.", 'B', 0, 7, 3, "19", "ALQ-"},
    {"Eléctrica del Centro S.A.", 'A', 0, 6, 3, nullptr, "EC"},
    {"Telecomunicaciones Meseta S.A.", 'A', 0, 7, 3, nullptr, "TM-"},
    {"Asesoría Fiscal Beatriz Molina", 'N', 0, 7, 2, "15", "BM/"},
    {"Seguros Previsión Mutua S.A.", 'A', 0, 7, 3, nullptr, "POL-"},
};

struct ProductSeed
{
    const char *code;
    const char *description;
    int rateSlot; // 0 general, 1 reduced, 2 super-reduced
    double pvp;
    int family;
    int supplier;
};

const ProductSeed kProducts[] = {
    {"P0001", "Papel A4 80 g (caja de 5 paquetes)", 0, 19.50, 5, Paper},
    {"P0002", "Tóner láser negro compatible", 0, 45.90, 5, Paper},
    {"P0003", "Cartucho de tinta de color", 0, 28.75, 5, Paper},
    {"P0004", "Portátil 15,6\" i5 16 GB", 0, 689.00, 1, Computers},
    {"P0005", "Monitor 24\" Full HD", 0, 139.00, 1, Computers},
    {"P0006", "Teclado y ratón inalámbricos", 0, 34.95, 1, Computers},
    {"P0007", "Silla ergonómica de oficina", 0, 189.00, 1, Furniture},
    {"P0008", "Mesa de escritorio 140x70", 0, 245.00, 1, Furniture},
    {"P0009", "Archivador de palanca (pack de 10)", 0, 22.40, 5, Paper},
    {"P0010", "Bolígrafos azules (caja de 50)", 0, 12.80, 5, Paper},
    {"P0011", "Impresora multifunción láser", 0, 299.00, 1, Computers},
    {"P0012", "Disco SSD externo 1 TB", 0, 89.90, 1, Computers},
    {"P0013", "Cable de red Cat6 (rollo de 100 m)", 0, 54.00, 4, Computers},
    {"P0014", "Regleta de 6 tomas con interruptor", 0, 11.25, 4, Computers},
    {"P0015", "Destructora de papel", 0, 129.00, 1, Furniture},
    {"P0016", "Café en grano natural 1 kg", 1, 18.90, 6, Coffee},
    {"P0017", "Agua mineral 1,5 l (pack de 6)", 1, 3.60, 6, Coffee},
    {"P0018", "Galletas surtidas 1 kg", 1, 7.45, 6, Coffee},
    {"P0019", "Azúcar en sobres (caja de 1000)", 1, 14.20, 6, Coffee},
    {"P0020", "Té e infusiones surtidas (caja de 100)", 1, 9.80, 6, Coffee},
    {"P0021", "Manual de contabilidad práctica", 2, 32.00, 6, Books},
    {"P0022", "Guía práctica del IVA", 2, 24.50, 6, Books},
    {"P0023", "Código de comercio", 2, 19.90, 6, Books},
    {"P0024", "Diccionario de la lengua española", 2, 39.00, 6, Books},
    {"P0025", "Revista de gestión empresarial (suscripción anual)", 2, 60.00, 6, Books},
    {"S0001", "Instalación de equipo informático (hora)", 0, 45.00, 3, -1},
    {"S0002", "Mantenimiento informático mensual", 0, 120.00, 2, -1},
    {"S0003", "Configuración de red y wifi", 0, 180.00, 3, -1},
    {"S0004", "Curso de ofimática (por alumno)", 0, 150.00, 2, -1},
    {"S0005", "Transporte y montaje de mobiliario", 0, 65.00, 3, -1},
    {"S0006", "Copia de seguridad en la nube (mensual)", 0, 25.00, 2, -1},
    {"S0007", "Diseño de imagen corporativa", 0, 450.00, 2, -1},
    {"S0008", "Soporte técnico remoto (hora)", 0, 38.00, 3, -1},
    {"S0009", "Recuperación de datos", 0, 210.00, 2, -1},
    {"S0010", "Alojamiento web anual", 0, 96.00, 2, -1},
    {"S0011", "Consultoría de protección de datos", 0, 350.00, 2, -1},
    {"S0012", "Digitalización de documentos (100 páginas)", 0, 18.00, 2, -1},
    {"S0013", "Conferencia o jornada formativa", 0, 600.00, 2, -1},
    {"S0014", "Reparación de impresora", 0, 55.00, 3, -1},
    {"S0015", "Retirada y reciclaje de equipos", 0, 40.00, 3, -1},
};

const char *const kMonths[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                               "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

QString monthYear(const QDate &d)
{
    return u(kMonths[d.month() - 1]) + QStringLiteral(" de ") + QString::number(d.year());
}

// ---------------------------------------------------------------------------------------------

class DemoBuilder
{
public:
    DemoBuilder(fb::Connection &c, const ProgressFn &progress)
        : m_c(c), m_progress(progress), m_dice(20240517u), m_ids(c), m_co(readCompany(c)),
          m_today(QDate::currentDate()), m_start(QDate(m_today.year() - 1, 1, 1))
    {
    }

    void run()
    {
        customers();
        suppliers();
        others();
        products();
        accounts();
        sales();
        expenses();
        followUps();
    }

private:
    void report(const QString &step, int done, int total)
    {
        if (m_progress)
            m_progress(step, done, total);
    }

    QString personName()
    {
        return u(kFirstNames[m_dice.between(0, int(std::size(kFirstNames)) - 1)]) + QLatin1Char(' ') +
               u(kSurnames[m_dice.between(0, int(std::size(kSurnames)) - 1)]) + QLatin1Char(' ') +
               u(kSurnames[m_dice.between(0, int(std::size(kSurnames)) - 1)]);
    }

    QString street()
    {
        return u(kStreets[m_dice.between(0, int(std::size(kStreets)) - 1)]) + QStringLiteral(", ") +
               QString::number(m_dice.between(1, 160));
    }

    QString phone(char first)
    {
        const QString d = QChar(QLatin1Char(first)) + m_dice.digits(8);
        return d.left(3) + QLatin1Char(' ') + d.mid(3, 2) + QLatin1Char(' ') + d.mid(5, 2) + QLatin1Char(' ') +
               d.mid(7);
    }

    QString bank() { return u(kBanks[m_dice.between(0, int(std::size(kBanks)) - 1)]); }

    void customers()
    {
        const QString step = QStringLiteral("Datos de demostración: clientes");
        Inserter ins(m_c, QStringLiteral("CLIENTES"),
                     {"ID",        "CODIGO",    "ACTIVO",    "NOMBRE",    "CIF",       "NOMBREFISCAL",  "CONTACTO",
                      "CARGO",     "DOMICILIO", "POBLACION", "CDPOSTAL",  "TELEFONOS", "MOVIL",         "SECTOR",
                      "EMAIL",     "BANCO",     "CUENTA",    "FORMAPAGO", "FECHAALTA", "OBSERVACIONES", "WEB",
                      "DESCUENTO", "IVA",       "RECARGO",   "PROVINCIA", "PAIS",      "AGENTE",        "IBAN"});
        const int total = int(std::size(kCustomers) + std::size(kForeign));
        int done = 0;
        for (const CustomerSeed &s : kCustomers) {
            Customer c;
            c.id = m_ids.next(QStringLiteral("CONTADOR"));
            c.nombre = u(s.name);
            c.fiscal = s.fiscal ? u(s.fiscal) : c.nombre;
            c.cif = s.kind == 'N' ? nifFor(m_dice) : cifFor(s.kind, m_dice);
            const Place &p = kPlaces[s.place];
            c.domicilio = s.sector == 6 || s.sector == 4
                              ? QStringLiteral("Polígono Industrial Las Arenas, nave %1").arg(m_dice.between(1, 40))
                              : street();
            c.poblacion = u(p.town);
            c.cdpostal = pad5(p.postcode + m_dice.between(0, p.spread - 1));
            c.provincia = p.province;
            c.pais = QStringLiteral("724");
            c.recargo = s.recargo;
            c.descuento = s.descuento;
            c.profile = s.recargo ? Customer::Retail : Customer::Office;
            // Most customers pay by direct debit; a few pay cash or by card and leave no account.
            if (m_dice.chance(0.85)) {
                c.cuenta = accountFor(bank(), m_dice);
                c.iban = ibanFor(QStringLiteral("ES"), c.cuenta);
                c.formaPago = m_dice.pick(QList<int>{3, 3, 3, 4, 4, 2, 5});
            } else {
                c.formaPago = m_dice.chance(0.5) ? 1 : 6;
            }
            // A self-employed customer is his own contact; a business names someone.
            const bool person = s.kind == 'N';
            const QString contact = person ? c.fiscal : personName();
            const QString mailName = person ? slug(contact.section(QLatin1Char(' '), 0, 0)) + QLatin1Char('.') +
                                                  slug(contact.section(QLatin1Char(' '), 1, 1))
                                            : QStringLiteral("administracion");
            const QString domain =
                person && !s.fiscal ? QStringLiteral("correo.es") : domainOf(c.nombre) + QStringLiteral(".es");
            const QString email = mailName + QLatin1Char('@') + domain;

            ins.set(QStringLiteral("ID"), c.id);
            ins.set(QStringLiteral("CODIGO"), pad5(m_ids.next(QStringLiteral("CLIENTES"))));
            ins.set(QStringLiteral("ACTIVO"), 1);
            ins.set(QStringLiteral("NOMBRE"), c.nombre);
            ins.set(QStringLiteral("CIF"), c.cif);
            ins.set(QStringLiteral("NOMBREFISCAL"), c.fiscal);
            ins.set(QStringLiteral("CONTACTO"), contact);
            ins.set(QStringLiteral("CARGO"), person ? QVariant() : u(kPositions[m_dice.between(0, 5)]));
            ins.set(QStringLiteral("DOMICILIO"), c.domicilio);
            ins.set(QStringLiteral("POBLACION"), c.poblacion);
            ins.set(QStringLiteral("CDPOSTAL"), c.cdpostal);
            ins.set(QStringLiteral("TELEFONOS"), phone('9'));
            ins.set(QStringLiteral("MOVIL"), m_dice.chance(0.6) ? QVariant(phone('6')) : QVariant());
            ins.set(QStringLiteral("SECTOR"), s.sector);
            ins.set(QStringLiteral("EMAIL"), email);
            ins.set(QStringLiteral("BANCO"), orNull(c.cuenta.left(4)));
            ins.set(QStringLiteral("CUENTA"), orNull(c.cuenta));
            ins.set(QStringLiteral("FORMAPAGO"), c.formaPago);
            ins.set(QStringLiteral("FECHAALTA"), m_start.addDays(-m_dice.between(20, 1800)));
            ins.set(QStringLiteral("OBSERVACIONES"),
                    c.recargo ? QVariant(u("Comercio minorista en régimen de recargo de equivalencia.")) : QVariant());
            ins.set(QStringLiteral("WEB"),
                    person && !s.fiscal ? QVariant() : QVariant(QStringLiteral("www.") + domain));
            ins.set(QStringLiteral("DESCUENTO"), c.descuento);
            ins.set(QStringLiteral("IVA"), 1);
            ins.set(QStringLiteral("RECARGO"), c.recargo ? 1 : 0);
            ins.set(QStringLiteral("PROVINCIA"), c.provincia);
            ins.set(QStringLiteral("PAIS"), c.pais);
            ins.set(QStringLiteral("AGENTE"), m_dice.between(1, 2));
            ins.set(QStringLiteral("IBAN"), orNull(c.iban));
            ins.run();
            m_customers.append(c);
            report(step, ++done, total);
        }
        for (const ForeignSeed &s : kForeign) {
            Customer c;
            c.id = m_ids.next(QStringLiteral("CONTADOR"));
            c.nombre = c.fiscal = u(s.name);
            c.cif = u(s.vatPrefix) + QString::number(m_dice.between(1, 9)) + m_dice.digits(s.vatDigits - 1);
            c.domicilio = u(s.street);
            c.poblacion = u(s.town);
            c.cdpostal = u(s.postcode);
            c.pais = u(s.country);
            c.iva = false;
            c.formaPago = 2;
            c.profile = Customer::Foreign;
            ins.set(QStringLiteral("ID"), c.id);
            ins.set(QStringLiteral("CODIGO"), pad5(m_ids.next(QStringLiteral("CLIENTES"))));
            ins.set(QStringLiteral("ACTIVO"), 1);
            ins.set(QStringLiteral("NOMBRE"), c.nombre);
            ins.set(QStringLiteral("CIF"), c.cif);
            ins.set(QStringLiteral("NOMBREFISCAL"), c.fiscal);
            ins.set(QStringLiteral("CONTACTO"), personName());
            ins.set(QStringLiteral("CARGO"), u("Compras"));
            ins.set(QStringLiteral("DOMICILIO"), c.domicilio);
            ins.set(QStringLiteral("POBLACION"), c.poblacion);
            ins.set(QStringLiteral("CDPOSTAL"), c.cdpostal);
            ins.set(QStringLiteral("SECTOR"), 3);
            ins.set(QStringLiteral("EMAIL"),
                    QStringLiteral("orders@") + domainOf(c.nombre) + QLatin1Char('.') + u(s.vatPrefix).toLower());
            ins.set(QStringLiteral("FORMAPAGO"), c.formaPago);
            ins.set(QStringLiteral("FECHAALTA"), m_start.addDays(-m_dice.between(20, 900)));
            ins.set(QStringLiteral("OBSERVACIONES"), u("Operación intracomunitaria: factura sin IVA."));
            ins.set(QStringLiteral("DESCUENTO"), 0);
            ins.set(QStringLiteral("IVA"), 0);
            ins.set(QStringLiteral("RECARGO"), 0);
            ins.set(QStringLiteral("PAIS"), c.pais);
            ins.set(QStringLiteral("AGENTE"), 2);
            ins.run();
            m_customers.append(c);
            report(step, ++done, total);
        }
    }

    struct Supplier
    {
        Customer party; // the same header copy serves an expense
        QString refPrefix;
        int refCounter = 0;
    };

    void suppliers()
    {
        const QString step = QStringLiteral("Datos de demostración: proveedores");
        Inserter ins(m_c, QStringLiteral("PROVEEDORES"),
                     {"ID",        "CODIGO",    "ACTIVO",   "NOMBRE",    "CIF",   "NOMBREFISCAL", "CONTACTO", "CARGO",
                      "DOMICILIO", "POBLACION", "CDPOSTAL", "TELEFONOS", "EMAIL", "SECTOR",       "BANCO",    "CUENTA",
                      "FORMAPAGO", "COMERCIAL", "TELCOM",   "RETENCION", "WEB",   "PROVINCIA",    "PAIS",     "IBAN"});
        int done = 0;
        for (const SupplierSeed &s : kSuppliers) {
            Supplier sup;
            Customer &p = sup.party;
            p.id = m_ids.next(QStringLiteral("CONTADOR"));
            p.nombre = p.fiscal = u(s.name);
            if (s.kind == 'N')
                p.fiscal = p.nombre.section(QLatin1Char(' '), 2);
            p.cif = s.kind == 'N' ? nifFor(m_dice) : cifFor(s.kind, m_dice);
            const Place &pl = kPlaces[s.place];
            p.domicilio = street();
            p.poblacion = u(pl.town);
            p.cdpostal = pad5(pl.postcode + m_dice.between(0, pl.spread - 1));
            p.provincia = pl.province;
            p.pais = QStringLiteral("724");
            p.cuenta = accountFor(bank(), m_dice);
            p.iban = ibanFor(QStringLiteral("ES"), p.cuenta);
            p.formaPago = s.formaPago;
            sup.refPrefix = u(s.refPrefix);
            const QString domain = domainOf(p.nombre) + QStringLiteral(".es");

            ins.set(QStringLiteral("ID"), p.id);
            ins.set(QStringLiteral("CODIGO"), pad5(m_ids.next(QStringLiteral("PROVEEDORES"))));
            ins.set(QStringLiteral("ACTIVO"), 1);
            ins.set(QStringLiteral("NOMBRE"), p.nombre);
            ins.set(QStringLiteral("CIF"), p.cif);
            ins.set(QStringLiteral("NOMBREFISCAL"), p.fiscal);
            ins.set(QStringLiteral("CONTACTO"), personName());
            ins.set(QStringLiteral("CARGO"), u("Atención al cliente"));
            ins.set(QStringLiteral("DOMICILIO"), p.domicilio);
            ins.set(QStringLiteral("POBLACION"), p.poblacion);
            ins.set(QStringLiteral("CDPOSTAL"), p.cdpostal);
            ins.set(QStringLiteral("TELEFONOS"), phone('9'));
            ins.set(QStringLiteral("EMAIL"), QStringLiteral("facturas@") + domain);
            ins.set(QStringLiteral("SECTOR"), s.sector);
            ins.set(QStringLiteral("BANCO"), p.cuenta.left(4));
            ins.set(QStringLiteral("CUENTA"), p.cuenta);
            ins.set(QStringLiteral("FORMAPAGO"), p.formaPago);
            ins.set(QStringLiteral("COMERCIAL"), personName());
            ins.set(QStringLiteral("TELCOM"), phone('6'));
            ins.set(QStringLiteral("RETENCION"), s.retencion ? QVariant(u(s.retencion)) : QVariant());
            ins.set(QStringLiteral("WEB"), QStringLiteral("www.") + domain);
            ins.set(QStringLiteral("PROVINCIA"), p.provincia);
            ins.set(QStringLiteral("PAIS"), p.pais);
            ins.set(QStringLiteral("IBAN"), p.iban);
            ins.run();
            m_suppliers.append(sup);
            report(step, ++done, int(std::size(kSuppliers)));
        }
    }

    void others()
    {
        const QString step = QStringLiteral("Datos de demostración: otros contactos");
        Inserter ins(m_c, QStringLiteral("OTROS"),
                     {"ID",           "GRUPO",    "NOMBRE",    "CIF",  "DOMICILIO", "POBLACION",      "CDPOSTAL",
                      "TELEFONOS",    "MOVIL",    "EMAIL",     "WEB",  "SECTOR",    "OBSERVACIONES",  "ID_CLIENTE",
                      "ID_PROVEEDOR", "CONTACTO", "PROVINCIA", "PAIS", "CARGO",     "ES_OPORTUNIDAD", "ES_CONTACTO"});
        struct OtherSeed
        {
            int grupo;
            const char *name; // nullptr: a person, linked to a customer or supplier
            int place;
            const char *note;
        };
        static const OtherSeed seeds[] = {
            {1, "Centro Médico Los Olmos S.L.", 0, "Interesados en renovar los equipos de recepción."},
            {1, "Autoescuela Rápida S.L.", 19, "Pidieron información sobre mantenimiento informático."},
            {1, "Hostal Camino de Santiago", 22, nullptr},
            {1, "Gimnasio Forma Activa S.L.", 9, "Volver a llamar después del verano."},
            {1, "Colegio Santa Teresa", 20, "Posible pedido de mobiliario para el aula de informática."},
            {2, nullptr, 0, nullptr},
            {2, nullptr, 0, nullptr},
            {2, nullptr, 0, nullptr},
            {2, nullptr, 0, nullptr},
            {3, nullptr, 0, nullptr},
            {3, nullptr, 0, nullptr},
            {4, "Agencia Tributaria - Delegación de Madrid", 0, nullptr},
            {4, "Cámara de Comercio de Madrid", 0, nullptr},
            {5, "Traducciones Políglota S.L.", 0, "Colaborador para traducciones técnicas."},
            {5, "Mensajería Rayo Express S.L.", 25, "Envíos urgentes a clientes de la Comunidad de Madrid."},
        };
        int done = 0;
        int linkedCustomer = 0, linkedSupplier = 0;
        for (const OtherSeed &s : seeds) {
            const int id = m_ids.next(QStringLiteral("CONTADOR"));
            ins.set(QStringLiteral("ID"), id);
            ins.set(QStringLiteral("GRUPO"), s.grupo);
            if (s.name) {
                const Place &p = kPlaces[s.place];
                ins.set(QStringLiteral("NOMBRE"), u(s.name));
                ins.set(QStringLiteral("CIF"), s.grupo == 4 ? cifFor('Q', m_dice) : cifFor('B', m_dice));
                ins.set(QStringLiteral("DOMICILIO"), street());
                ins.set(QStringLiteral("POBLACION"), u(p.town));
                ins.set(QStringLiteral("CDPOSTAL"), pad5(p.postcode + m_dice.between(0, p.spread - 1)));
                ins.set(QStringLiteral("PROVINCIA"), p.province);
                ins.set(QStringLiteral("CONTACTO"), personName());
                ins.set(QStringLiteral("EMAIL"), QStringLiteral("info@") + domainOf(u(s.name)) + QStringLiteral(".es"));
                ins.set(QStringLiteral("ES_OPORTUNIDAD"), s.grupo == 1 ? 1 : 0);
                ins.set(QStringLiteral("ES_CONTACTO"), 0);
            } else {
                // Contact people of customers and suppliers, linked to their company.
                const Customer &company = s.grupo == 2 ? m_customers[(linkedCustomer++ * 7 + 1) % 20]
                                                       : m_suppliers[(linkedSupplier++ * 3) % 5].party;
                const QString name = personName();
                ins.set(QStringLiteral("NOMBRE"), name);
                ins.set(QStringLiteral("DOMICILIO"), company.domicilio);
                ins.set(QStringLiteral("POBLACION"), company.poblacion);
                ins.set(QStringLiteral("CDPOSTAL"), company.cdpostal);
                ins.set(QStringLiteral("PROVINCIA"), company.provincia);
                ins.set(QStringLiteral("CONTACTO"), company.nombre);
                ins.set(QStringLiteral("CARGO"), u(kPositions[m_dice.between(0, 4)]));
                ins.set(QStringLiteral("EMAIL"), slug(name.section(QLatin1Char(' '), 0, 0)) + QLatin1Char('.') +
                                                     slug(name.section(QLatin1Char(' '), 1, 1)) + QLatin1Char('@') +
                                                     domainOf(company.nombre) + QStringLiteral(".es"));
                ins.set(s.grupo == 2 ? QStringLiteral("ID_CLIENTE") : QStringLiteral("ID_PROVEEDOR"), company.id);
                ins.set(QStringLiteral("ES_OPORTUNIDAD"), 0);
                ins.set(QStringLiteral("ES_CONTACTO"), 1);
                ins.set(QStringLiteral("MOVIL"), phone('6'));
            }
            ins.set(QStringLiteral("TELEFONOS"), phone('9'));
            ins.set(QStringLiteral("OBSERVACIONES"), s.note ? QVariant(u(s.note)) : QVariant());
            ins.set(QStringLiteral("PAIS"), QStringLiteral("724"));
            ins.set(QStringLiteral("SECTOR"), m_dice.between(1, 8));
            ins.run();
            m_others.append(id);
            report(step, ++done, int(std::size(seeds)));
        }
    }

    void products()
    {
        const QString step = QStringLiteral("Datos de demostración: artículos");
        Inserter ins(m_c, QStringLiteral("ARTICULOS"),
                     {"ARTICULO", "DESCRIPCION", "IVA", "PVP", "TOTAL", "FAMILIA", "SERVICIO", "ACTIVO", "PROVEEDOR"});
        int done = 0;
        for (const ProductSeed &s : kProducts) {
            Product p;
            p.code = u(s.code);
            p.description = u(s.description);
            p.iva = m_co.iva[s.rateSlot];
            p.pvp = s.pvp;
            p.service = p.code.startsWith(QLatin1Char('S'));
            p.family = s.family;
            ins.set(QStringLiteral("ARTICULO"), p.code);
            ins.set(QStringLiteral("DESCRIPCION"), p.description);
            ins.set(QStringLiteral("IVA"), p.iva);
            ins.set(QStringLiteral("PVP"), p.pvp);
            // The price with VAT, as the product window derives it: always to cents.
            ins.set(QStringLiteral("TOTAL"), roundCents((Real(p.iva) * p.pvp / 100 + p.pvp)));
            ins.set(QStringLiteral("FAMILIA"), s.family);
            ins.set(QStringLiteral("SERVICIO"), p.service ? 1 : 0);
            ins.set(QStringLiteral("ACTIVO"), 1);
            ins.set(QStringLiteral("PROVEEDOR"),
                    s.supplier >= 0 ? QVariant(m_suppliers[s.supplier].party.id) : QVariant());
            ins.run();
            m_products.append(p);
            report(step, ++done, int(std::size(kProducts)));
        }
    }

    void accounts()
    {
        Inserter ins(m_c, QStringLiteral("CUENTAS"), {"ID", "CUENTA", "IBAN"});
        for (const QString &b : {QStringLiteral("2100"), QStringLiteral("0049")}) {
            const int id = m_ids.next(QStringLiteral("CUENTAS"));
            const QString cuenta = accountFor(b, m_dice);
            ins.set(QStringLiteral("ID"), id);
            ins.set(QStringLiteral("CUENTA"), cuenta);
            ins.set(QStringLiteral("IBAN"), ibanFor(QStringLiteral("ES"), cuenta));
            ins.run();
            m_accounts.append(id);
        }
        fb::execute(m_c, QStringLiteral("UPDATE EMPRESA SET CUENTA = ?"), {m_accounts.first()});
    }

    // --- Sales ------------------------------------------------------------------------------

    const Product &productOf(const char *code) const
    {
        for (const Product &p : m_products)
            if (p.code == QLatin1String(code))
                return p;
        return m_products.first();
    }

    QList<int> productsWhere(const std::function<bool(const Product &)> &pred) const
    {
        QList<int> out;
        for (int i = 0; i < m_products.size(); ++i)
            if (pred(m_products[i]))
                out.append(i);
        return out;
    }

    double quantityFor(const Product &p)
    {
        if (p.service)
            return p.description.contains(QStringLiteral("(hora)")) ? m_dice.between(1, 8) : m_dice.between(1, 2);
        return p.pvp > 100 ? m_dice.between(1, 4) : m_dice.between(1, 12);
    }

    void addLine(SalesDoc &d, const Product &p)
    {
        const Customer &c = m_customers[d.customer];
        const double dto = m_dice.chance(0.12) ? m_dice.pick(QList<double>{5, 10, 15}) : 0.0;
        d.lines.append(lineFor(p, c, quantityFor(p), dto));
    }

    SalesDoc newDoc(const QString &tipo, const QString &serie, const QDate &fecha, int customer)
    {
        SalesDoc d;
        d.tipo = tipo;
        d.serie = serie;
        d.fecha = fecha;
        d.customer = customer;
        d.seq = int(m_docs.size());
        d.dto = m_customers[customer].descuento;
        return d;
    }

    // An ordinary order: a few products or services, with the reduced rates now and then.
    void fillOrder(SalesDoc &d)
    {
        const Customer &c = m_customers[d.customer];
        QList<int> pool;
        if (c.profile == Customer::Retail)
            pool = m_retail;
        else if (c.profile == Customer::Foreign)
            pool = m_export;
        else
            pool = m_dice.chance(0.6) ? m_goods : m_services;
        const int count = m_dice.between(1, 4);
        QList<int> used;
        for (int i = 0; i < count; ++i) {
            const int k = m_dice.pick(pool);
            if (!used.contains(k)) {
                used.append(k);
                addLine(d, m_products[k]);
            }
        }
        if (c.profile != Customer::Foreign) {
            if (m_dice.chance(0.35))
                addLine(d, m_products[m_dice.pick(m_reduced)]);
            if (m_dice.chance(0.25))
                addLine(d, m_products[m_dice.pick(m_superReduced)]);
        }
        const bool goods =
            std::any_of(d.lines.cbegin(), d.lines.cend(), [](const SalesLine &l) { return !l.servicio; });
        if (goods && m_dice.chance(0.12)) {
            d.gasto1 = m_dice.pick(QList<double>{6.5, 9.75, 12, 15});
            d.concepto1 = QStringLiteral("Portes");
        }
    }

    // Courses and talks carry the income-tax withholding.
    void fillTraining(SalesDoc &d)
    {
        d.lines.append(lineFor(productOf("S0004"), m_customers[d.customer], m_dice.between(3, 12), 0));
        if (m_dice.chance(0.5))
            d.lines.append(lineFor(productOf("S0013"), m_customers[d.customer], 1, 0));
        d.irpf = m_co.irpf;
    }

    int randomCustomer() { return m_dice.between(0, int(m_customers.size()) - 1); }

    QDate nextWorkingDay(QDate d) const
    {
        while (d.dayOfWeek() > 5)
            d = d.addDays(1);
        return d;
    }

    void generateDocuments()
    {
        m_goods = productsWhere([&](const Product &p) { return !p.service && p.iva == m_co.iva[0]; });
        m_services = productsWhere([](const Product &p) { return p.service && !p.code.endsWith(QLatin1String("13")); });
        m_reduced = productsWhere([&](const Product &p) { return p.iva == m_co.iva[1]; });
        m_superReduced = productsWhere([&](const Product &p) { return p.iva == m_co.iva[2]; });
        // Shops buy consumables, food and books to sell on.
        m_retail =
            productsWhere([&](const Product &p) { return !p.service && (p.iva != m_co.iva[0] || p.family == 5); });
        m_export = productsWhere([&](const Product &p) { return !p.service && p.iva != m_co.iva[1]; });

        QList<int> invoicesA;
        for (QDate day = m_start; day <= m_today; day = day.addDays(1)) {
            if (day.dayOfWeek() > 5)
                continue;
            const int ordinary = m_dice.pick(QList<int>{0, 0, 0, 1, 1, 1, 1, 1, 2, 2});
            for (int i = 0; i < ordinary; ++i) {
                SalesDoc d = newDoc(QStringLiteral("FV"), QStringLiteral("A"), day, randomCustomer());
                if (m_customers[d.customer].profile == Customer::Office && m_dice.chance(0.06) &&
                    !m_customers[d.customer].cif.at(0).isDigit()) {
                    fillTraining(d);
                } else {
                    fillOrder(d);
                }
                invoicesA.append(int(m_docs.size()));
                m_docs.append(d);
            }
            if (m_dice.chance(0.08)) {
                SalesDoc d = newDoc(QStringLiteral("FV"), QStringLiteral("B"), day, randomCustomer());
                fillOrder(d);
                m_docs.append(d);
            }
            if (m_dice.chance(0.04)) {
                SalesDoc d = newDoc(QStringLiteral("FV"), QStringLiteral("P"), day, randomCustomer());
                fillOrder(d);
                m_docs.append(d);
            }
            if (m_dice.chance(0.35))
                quote(day);
            if (m_dice.chance(0.025) && invoicesA.size() > 20)
                rectify(day, invoicesA[m_dice.between(0, int(invoicesA.size()) - 15)]);
        }
    }

    void quote(const QDate &day)
    {
        SalesDoc q = newDoc(QStringLiteral("PV"), QStringLiteral("P"), day, randomCustomer());
        fillOrder(q);
        const int quoteIndex = int(m_docs.size());
        m_docs.append(q);
        // Most older quotes were accepted and invoiced a few days later, as they stood.
        if (day.daysTo(m_today) > 20 && m_dice.chance(0.6)) {
            const QDate when = qMin(nextWorkingDay(day.addDays(m_dice.between(2, 15))), m_today);
            SalesDoc inv = newDoc(QStringLiteral("FV"), m_dice.chance(0.85) ? QStringLiteral("A") : QStringLiteral("B"),
                                  when, q.customer);
            inv.lines = q.lines;
            inv.dto = q.dto;
            inv.irpf = q.irpf;
            inv.gasto1 = q.gasto1;
            inv.concepto1 = q.concepto1;
            m_docs[quoteIndex].pasaA = int(m_docs.size());
            m_docs.append(inv);
        }
    }

    void rectify(const QDate &day, int originalIndex)
    {
        const SalesDoc &orig = m_docs[originalIndex];
        if (m_rectified.contains(originalIndex) || m_customers[orig.customer].profile == Customer::Foreign)
            return;
        m_rectified.insert(originalIndex);
        SalesDoc r = newDoc(QStringLiteral("FV"), QStringLiteral("R"), day, orig.customer);
        r.rectifies = originalIndex;
        r.dto = orig.dto;
        r.irpf = orig.irpf;
        const SalesLine &first = orig.lines.first();
        if (!first.servicio && first.calc.unidades > 1 && m_dice.chance(0.6)) {
            SalesLine back = first;
            back.calc.unidades = -double(m_dice.between(1, int(first.calc.unidades) - 1));
            r.lines.append(back);
            r.motivo = u("Devolución de mercancía defectuosa");
        } else {
            SalesLine credit;
            credit.descripcion = u("Abono por diferencia de precio");
            credit.calc.unidades = -1;
            credit.calc.pvp = m_dice.money(500, 4000);
            credit.calc.iva = first.calc.iva;
            credit.servicio = first.servicio;
            r.lines.append(credit);
            r.motivo = u("Error en el precio facturado");
        }
        m_docs.append(r);
    }

    void numberDocuments()
    {
        m_order.resize(m_docs.size());
        std::iota(m_order.begin(), m_order.end(), 0);
        std::stable_sort(m_order.begin(), m_order.end(),
                         [this](int a, int b) { return m_docs[a].fecha < m_docs[b].fecha; });
        for (int k : std::as_const(m_order)) {
            SalesDoc &d = m_docs[k];
            d.id = m_ids.next(QStringLiteral("VENTAS"));
            int *counter = &m_co.presupuesto;
            if (d.tipo == QLatin1String("FV")) {
                counter = d.serie == QLatin1String("A")   ? &m_co.facturaA
                          : d.serie == QLatin1String("B") ? &m_co.facturaB
                          : d.serie == QLatin1String("R") ? &m_co.facturaR
                                                          : &m_co.proforma;
            }
            d.numero = ++*counter;
            d.numdocu = numdocu(d.serie, d.numero);
        }
        for (SalesDoc &d : m_docs) {
            if (d.rectifies >= 0 && d.lines.first().articulo.isEmpty())
                d.lines.first().descripcion += QStringLiteral(" de la factura ") + m_docs[d.rectifies].numdocu;
        }
    }

    // Who has paid: most invoices older than six weeks; proformas are never collected.
    void settle()
    {
        for (SalesDoc &d : m_docs) {
            if (d.tipo != QLatin1String("FV") || d.serie == QLatin1String("P"))
                continue;
            const int age = int(d.fecha.daysTo(m_today));
            const bool paid = d.serie == QLatin1String("R") ? age > 10 : age > 45 && m_dice.chance(0.93);
            if (!paid)
                continue;
            const int days = m_co.fpagoDias.value(m_customers[d.customer].formaPago);
            d.cobrado = true;
            d.fCobro = qMin(d.fecha.addDays(days > 0 ? days : m_dice.between(0, 5)), m_today);
        }
    }

    // One remittance collecting the unpaid direct-debit invoices that fall due about now.
    void remittance()
    {
        auto candidate = [this](const SalesDoc &d) {
            const Customer &c = m_customers[d.customer];
            return d.tipo == QLatin1String("FV") && d.serie == QLatin1String("A") && !c.iban.isEmpty() &&
                   m_co.fpagoRecibo.value(c.formaPago);
        };
        const QDate fecha = m_today;
        QList<int> chosen;
        for (int i = int(m_order.size()) - 1; i >= 0 && chosen.size() < 6; --i) {
            const SalesDoc &d = m_docs[m_order[i]];
            const QDate due = d.fecha.addDays(m_co.fpagoDias.value(m_customers[d.customer].formaPago));
            if (candidate(d) && !d.cobrado && due <= fecha.addDays(15))
                chosen.append(m_order[i]);
        }
        // Keep a few even when the recent weeks happen to be paid up.
        for (int i = int(m_order.size()) - 1; i >= 0 && chosen.size() < 3; --i) {
            if (candidate(m_docs[m_order[i]]) && !chosen.contains(m_order[i]))
                chosen.append(m_order[i]);
        }
        const int id = m_ids.next(QStringLiteral("REMESA"));
        for (int k : std::as_const(chosen)) {
            // Putting an invoice into a remittance marks it collected on the remittance's date.
            m_docs[k].remesa = id;
            m_docs[k].cobrado = true;
            m_docs[k].fCobro = fecha;
        }
        Inserter ins(m_c, QStringLiteral("REMESA"), {"ID", "FECHA", "DESCRIPCION", "CUENTA", "SUFIJO"});
        ins.set(QStringLiteral("ID"), id);
        ins.set(QStringLiteral("FECHA"), fecha);
        ins.set(QStringLiteral("DESCRIPCION"), QStringLiteral("Recibos domiciliados de ") + monthYear(fecha));
        ins.set(QStringLiteral("CUENTA"), m_accounts.first());
        ins.set(QStringLiteral("SUFIJO"), QStringLiteral("000"));
        ins.run();
    }

    void sales()
    {
        const QString step = QStringLiteral("Datos de demostración: presupuestos y facturas");
        generateDocuments();
        numberDocuments();
        for (SalesDoc &d : m_docs)
            computeDoc(d, m_customers[d.customer], m_co);
        settle();
        remittance();

        SalesWriter writer(m_c, m_ids, m_co);
        int done = 0;
        for (int k : std::as_const(m_order)) {
            const SalesDoc &d = m_docs[k];
            const Customer &c = m_customers[d.customer];
            SalesWriter::Links links;
            links.pasaA = d.pasaA >= 0 ? m_docs[d.pasaA].id : 0;
            if (d.rectifies >= 0) {
                links.origenId = m_docs[d.rectifies].id;
                links.origenNumdocu = m_docs[d.rectifies].numdocu;
            }
            links.direccion = addressBlock(c, m_co);
            writer.write(d, c, links);
            if (++done % 50 == 0 || done == int(m_order.size()))
                report(step, done, int(m_order.size()));
        }
        fb::execute(m_c,
                    QStringLiteral("UPDATE EMPRESA SET FACTURA_A = ?, FACTURA_B = ?, FACTURA_R = ?, PROFORMA = ?, "
                                   "PRESUPUESTO = ?"),
                    {m_co.facturaA, m_co.facturaB, m_co.facturaR, m_co.proforma, m_co.presupuesto});
    }

    // --- Expenses ---------------------------------------------------------------------------

    struct Expense
    {
        int supplier;
        QDate fecha;
        int tipoGasto;
        QString concepto;
        double base[4] = {};
        double irpf = 0, dto = 0, gasto1 = 0;
        QString concepto1;
    };

    void expenses()
    {
        const QString step = QStringLiteral("Datos de demostración: gastos");
        QList<Expense> list;
        auto add = [&](int supplier, QDate fecha, int tipo, const QString &concepto) -> Expense & {
            Expense e;
            e.supplier = supplier;
            e.fecha = nextWorkingDay(fecha);
            e.tipoGasto = tipo;
            e.concepto = concepto;
            list.append(e);
            return list.last();
        };
        for (QDate month = m_start; month <= m_today; month = month.addMonths(1)) {
            const QString when = monthYear(month);
            {
                Expense &rent = add(Landlord, month, 1, u("Alquiler de la oficina, ") + when);
                rent.base[0] = 1250;
                rent.irpf = 19; // withholding on the rent of business premises
            }
            auto inMonth = [&](int day) { return QDate(month.year(), month.month(), qMin(day, month.daysInMonth())); };
            if (inMonth(4) <= m_today) {
                Expense &phone = add(Phone, inMonth(4), 6, u("Teléfono e Internet, ") + when);
                phone.base[0] = m_dice.money(7990, 9490);
            }
            if (inMonth(9) <= m_today) {
                Expense &power = add(Power, inMonth(9), 2, u("Suministro eléctrico, ") + when);
                power.base[0] = m_dice.money(14000, 32000);
            }
            if (inMonth(26) <= m_today) {
                Expense &adviser = add(Adviser, inMonth(26), 4, u("Asesoría fiscal y contable, ") + when);
                adviser.base[0] = 280;
                adviser.irpf = m_co.irpf; // professional services withhold income tax
            }
            if ((month.month() == 1 || month.month() == 7) && inMonth(15) <= m_today) {
                // Insurance premiums carry no VAT: the untaxed slot.
                Expense &insurance = add(Insurer, inMonth(15), 5, u("Prima semestral del seguro multirriesgo"));
                insurance.base[3] = m_dice.money(45000, 52000);
            }
            const int purchases = m_dice.between(2, 4);
            for (int i = 0; i < purchases; ++i) {
                const QDate day = inMonth(m_dice.between(2, 27));
                if (day > m_today)
                    continue;
                const int who = m_dice.pick(QList<int>{Paper, Paper, Computers, Computers, Furniture, Coffee, Books});
                Expense &e = add(who, day, who == Paper && m_dice.chance(0.4) ? 3 : 8, QString());
                switch (who) {
                case Coffee:
                    e.concepto = u("Café, agua y productos de alimentación para reventa");
                    e.base[1] = m_dice.money(8000, 40000);
                    if (m_dice.chance(0.5))
                        e.base[0] = m_dice.money(2000, 6000); // rental of the coffee machine
                    break;
                case Books:
                    e.concepto = u("Libros y publicaciones para reventa");
                    e.base[2] = m_dice.money(10000, 70000);
                    break;
                default:
                    e.concepto = who == Paper       ? u("Papel, tóner y material de oficina")
                                 : who == Computers ? u("Equipos y accesorios informáticos")
                                                    : u("Mobiliario de oficina");
                    e.base[0] = who == Computers ? m_dice.money(50000, 400000) : m_dice.money(15000, 150000);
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
        std::stable_sort(list.begin(), list.end(),
                         [](const Expense &a, const Expense &b) { return a.fecha < b.fecha; });

        Inserter ins(m_c, QStringLiteral("GASTOS"),
                     {"ID",           "REFERENCIA", "FECHA",     "ORIGEN",        "NOMBRE",   "CUENTA",     "CIF",
                      "NOMBREFISCAL", "DOMICILIO",  "POBLACION", "CDPOSTAL",      "CONCEPTO", "TIPO_GASTO", "FORMAPAGO",
                      "BASE",         "BASEDES",    "BASE1",     "BASED1",        "BASE2",    "BASED2",     "BASE3",
                      "BASED3",       "BASE4",      "BASED4",    "IMPIVA",        "IVA1",     "IMPIVA1",    "RE1",
                      "IVA2",         "IMPIVA2",    "RE2",       "IVA3",          "IMPIVA3",  "RE3",        "IVA4",
                      "IMPIVA4",      "RE4",        "DTO",       "IMPDTO",        "IRPF",     "IMPIRPF",    "TOTAL",
                      "GASTO1",       "CONCEPTO1",  "GASTO2",    "F_VENCIMIENTO", "PAGADO",   "TIPO",       "F_PAGADO",
                      "DIRECCION",    "PROVINCIA",  "PAIS"});
        int done = 0;
        for (const Expense &e : std::as_const(list)) {
            Supplier &s = m_suppliers[e.supplier];
            const Customer &p = s.party;
            DocumentTotals t;
            std::copy(std::begin(m_co.iva), std::end(m_co.iva), std::begin(t.iva));
            std::copy(std::begin(m_co.re), std::end(m_co.re), std::begin(t.re));
            std::copy(std::begin(e.base), std::end(e.base), std::begin(t.base));
            t.dto = e.dto;
            t.irpf = e.irpf;
            t.gasto1 = e.gasto1;
            computeExpenseTotals(t);

            const int days = m_co.fpagoDias.value(p.formaPago);
            const QDate due = days > 0 ? e.fecha.addDays(days) : e.fecha;
            const bool paid = due < m_today.addDays(-5) || (due <= m_today && m_dice.chance(0.5));
            ins.set(QStringLiteral("ID"), m_ids.next(QStringLiteral("VVEN_GAS")));
            ins.set(QStringLiteral("REFERENCIA"),
                    s.refPrefix + QString::number(e.fecha.year() % 100) +
                        QStringLiteral("%1").arg(++s.refCounter, 4, 10, QLatin1Char('0')));
            ins.set(QStringLiteral("FECHA"), e.fecha);
            ins.set(QStringLiteral("ORIGEN"), p.id);
            ins.set(QStringLiteral("NOMBRE"), p.nombre);
            ins.set(QStringLiteral("CUENTA"), p.iban);
            ins.set(QStringLiteral("CIF"), p.cif);
            ins.set(QStringLiteral("NOMBREFISCAL"), p.fiscal);
            ins.set(QStringLiteral("DOMICILIO"), p.domicilio);
            ins.set(QStringLiteral("POBLACION"), p.poblacion);
            ins.set(QStringLiteral("CDPOSTAL"), p.cdpostal);
            ins.set(QStringLiteral("CONCEPTO"), e.concepto);
            ins.set(QStringLiteral("TIPO_GASTO"), e.tipoGasto);
            ins.set(QStringLiteral("FORMAPAGO"), p.formaPago);
            ins.set(QStringLiteral("BASE"), t.baseTotal);
            ins.set(QStringLiteral("BASEDES"), t.basedes);
            static const QString slot[4] = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                            QStringLiteral("4")};
            for (int n = 0; n < 4; ++n) {
                ins.set(QStringLiteral("BASE") + slot[n], t.base[n]);
                ins.set(QStringLiteral("BASED") + slot[n], t.based[n]);
                ins.set(QStringLiteral("IVA") + slot[n], t.iva[n]);
                ins.set(QStringLiteral("IMPIVA") + slot[n], t.impiva[n]);
                ins.set(QStringLiteral("RE") + slot[n], t.re[n]);
            }
            ins.set(QStringLiteral("IMPIVA"), t.impivaTotal);
            ins.set(QStringLiteral("DTO"), t.dto);
            ins.set(QStringLiteral("IMPDTO"), t.impdto);
            ins.set(QStringLiteral("IRPF"), t.irpf);
            ins.set(QStringLiteral("IMPIRPF"), t.impirpf);
            ins.set(QStringLiteral("TOTAL"), t.total);
            ins.set(QStringLiteral("GASTO1"), t.gasto1);
            ins.set(QStringLiteral("CONCEPTO1"), orNull(e.concepto1));
            ins.set(QStringLiteral("GASTO2"), 0.0);
            ins.set(QStringLiteral("F_VENCIMIENTO"), due);
            ins.set(QStringLiteral("PAGADO"), paid ? 1 : 0);
            ins.set(QStringLiteral("TIPO"), QStringLiteral("FC"));
            ins.set(QStringLiteral("F_PAGADO"), paid ? QVariant(qMin(due, m_today)) : QVariant());
            Customer noCountry = p;
            noCountry.pais.clear(); // an expense's address block has no country line
            ins.set(QStringLiteral("DIRECCION"), addressBlock(noCountry, m_co));
            ins.set(QStringLiteral("PROVINCIA"), p.provincia);
            ins.set(QStringLiteral("PAIS"), p.pais);
            ins.run();
            if (++done % 50 == 0 || done == int(list.size()))
                report(step, done, int(list.size()));
        }
    }

    // --- Follow-up --------------------------------------------------------------------------

    void followUps()
    {
        const QString step = QStringLiteral("Datos de demostración: seguimiento");
        struct Topic
        {
            int tipo;
            int categoria;
            const char *text;
            const char *resolution;
        };
        static const Topic topics[] = {
            {1, 2, "Llamada para confirmar el pedido", "Pedido confirmado"},
            {1, 2, "Llamada sobre el vencimiento de una factura", "Pagará a final de mes"},
            {2, 3, "Visita comercial a sus oficinas", "Interesados en el mantenimiento anual"},
            {2, 3, "Visita para revisar la instalación de red", "Sin incidencias"},
            {3, 9, "Envío del catálogo actualizado por correo", nullptr},
            {3, 9, "Envío de la propuesta de renovación de equipos", "Pendiente de respuesta"},
            {4, 1, "Reclamación por retraso en la entrega", "Entregado con portes a nuestro cargo"},
            {4, 1, "Reclamación por un tóner defectuoso", "Sustituido sin cargo"},
            {5, 5, "Solicita presupuesto de equipos informáticos", "Presupuesto enviado"},
            {5, 5, "Solicita presupuesto de mobiliario de oficina", nullptr},
        };
        Inserter ins(m_c, QStringLiteral("SEGUIMIENTO"),
                     {"ID", "ORIGEN", "F_INICIO", "F_FIN", "DESCRIPCION", "NOTAS", "PRODUCTO", "IDAGENDA",
                      "PASAR_AGENDA", "F_CREACION", "CATEGORIA", "GRUPO_ORIGEN", "F_PREVISTA", "RESOLUCION",
                      "TIPO_INCIDENCIA"});
        const int total = 45;
        const int span = int(m_start.daysTo(m_today));
        for (int i = 0; i < total; ++i) {
            const Topic &t = topics[m_dice.between(0, int(std::size(topics)) - 1)];
            int origen, grupo;
            if (i % 5 < 3) {
                origen = m_customers[m_dice.between(0, int(m_customers.size()) - 1)].id;
                grupo = 100;
            } else if (i % 5 == 3) {
                origen = m_suppliers[m_dice.between(0, int(m_suppliers.size()) - 1)].party.id;
                grupo = 200;
            } else {
                origen = m_others[m_dice.between(0, int(m_others.size()) - 1)];
                grupo = 300;
            }
            const QDate day = nextWorkingDay(m_start.addDays(span * i / total + m_dice.between(0, 5)));
            const QDateTime start(qMin(day, m_today),
                                  QTime(m_dice.between(9, 18), m_dice.pick(QList<int>{0, 15, 30, 45})));
            const bool recent = start.date().daysTo(m_today) < 20;
            ins.set(QStringLiteral("ID"), m_ids.next(QStringLiteral("SEGUIMIENTO")));
            ins.set(QStringLiteral("ORIGEN"), origen);
            ins.set(QStringLiteral("F_INICIO"), start);
            ins.set(QStringLiteral("F_FIN"), start.addSecs(60 * m_dice.pick(QList<int>{15, 30, 45, 60})));
            ins.set(QStringLiteral("DESCRIPCION"), u(t.text));
            ins.set(QStringLiteral("NOTAS"),
                    m_dice.chance(0.3) ? QVariant(u("Hablar con ") + personName() + QLatin1Char('.')) : QVariant());
            ins.set(QStringLiteral("PRODUCTO"),
                    t.tipo == 5 || t.tipo == 4 ? QVariant(m_products[m_dice.between(0, 24)].code) : QVariant());
            ins.set(QStringLiteral("IDAGENDA"), -1);
            ins.set(QStringLiteral("PASAR_AGENDA"), 0);
            ins.set(QStringLiteral("F_CREACION"), start.addSecs(-60 * m_dice.between(0, 120)));
            ins.set(QStringLiteral("CATEGORIA"), t.categoria);
            ins.set(QStringLiteral("GRUPO_ORIGEN"), grupo);
            ins.set(QStringLiteral("F_PREVISTA"), recent ? QVariant(nextWorkingDay(m_today.addDays(7))) : QVariant());
            ins.set(QStringLiteral("RESOLUCION"), !recent && t.resolution ? QVariant(u(t.resolution)) : QVariant());
            ins.set(QStringLiteral("TIPO_INCIDENCIA"), t.tipo);
            ins.run();
            report(step, i + 1, total);
        }
    }

    fb::Connection &m_c;
    ProgressFn m_progress;
    Dice m_dice;
    IdSource m_ids;
    Company m_co;
    QDate m_today, m_start;

    QList<Customer> m_customers;
    QList<Supplier> m_suppliers;
    QList<int> m_others;
    QList<Product> m_products;
    QList<int> m_accounts;
    QList<int> m_goods, m_services, m_reduced, m_superReduced, m_retail, m_export;
    QList<SalesDoc> m_docs;
    QSet<int> m_rectified;
    QVector<int> m_order; // documents in date order
};

} // namespace

void fillDemoData(fb::Connection &connection, const ProgressFn &progress)
{
    connection.startTransaction();
    try {
        DemoBuilder(connection, progress).run();
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------

void growInvoices(fb::Connection &connection, int count, const ProgressFn &progress)
{
    const int existing =
        fb::queryValue(connection, QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV'")).toInt();
    if (existing >= count)
        return;
    Company co = readCompany(connection);

    QList<Customer> customers;
    {
        fb::Statement st(
            connection,
            QStringLiteral(
                "SELECT ID, NOMBRE, NOMBREFISCAL, CIF, DOMICILIO, POBLACION, CDPOSTAL, PAIS, CUENTA, IBAN, PROVINCIA, "
                "FORMAPAGO, RECARGO, IVA, DESCUENTO FROM CLIENTES WHERE ACTIVO = 1 ORDER BY ID"));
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
            c.cuenta = st.value(8).toString();
            c.iban = st.value(9).toString();
            c.provincia = st.value(10).toInt();
            c.formaPago = st.value(11).toInt();
            c.recargo = st.value(12).toInt() == 1;
            c.iva = st.value(13).toInt() == 1;
            c.descuento = st.value(14).toDouble();
            customers.append(c);
        }
    }
    QList<Product> products;
    {
        fb::Statement st(
            connection,
            QStringLiteral("SELECT ARTICULO, DESCRIPCION, IVA, PVP, SERVICIO FROM ARTICULOS WHERE ACTIVO = 1 "
                           "AND PVP IS NOT NULL ORDER BY ARTICULO"));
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
    }
    if (customers.isEmpty() || products.isEmpty())
        throw fb::DbError(QStringLiteral("Hacen falta clientes y artículos para crear facturas"));

    const bool ownTransaction = !connection.inTransaction();
    if (ownTransaction)
        connection.startTransaction();
    try {
        Dice dice(7919u + unsigned(existing));
        IdSource ids(connection);
        SalesWriter writer(connection, ids, co);
        const QString step = QStringLiteral("Creando facturas");
        const QDate today = QDate::currentDate();
        const QDate start(today.year() - 1, 1, 1);
        const qint64 span = start.daysTo(today);
        const int toAdd = count - existing;
        int rows = 0;
        for (int i = 0; i < toAdd; ++i) {
            SalesDoc d;
            d.tipo = QStringLiteral("FV");
            d.serie = QStringLiteral("A");
            d.fecha = start.addDays(span * i / toAdd);
            d.customer = dice.between(0, int(customers.size()) - 1);
            const Customer &c = customers[d.customer];
            d.dto = c.descuento;
            const int lines = dice.between(1, 5);
            for (int k = 0; k < lines; ++k) {
                const Product &p = products[dice.between(0, int(products.size()) - 1)];
                d.lines.append(lineFor(p, c, dice.between(1, 10), dice.chance(0.1) ? 10.0 : 0.0));
            }
            computeDoc(d, c, co);
            d.id = ids.next(QStringLiteral("VENTAS"));
            d.numero = ++co.facturaA;
            d.numdocu = numdocu(d.serie, d.numero);
            d.cobrado = d.fecha.daysTo(today) > 45;
            d.fCobro = d.fecha.addDays(co.fpagoDias.value(c.formaPago));
            rows += writer.write(d, c, SalesWriter::Links());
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

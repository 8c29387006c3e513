/*
 * Fills a fresh company database with a coherent set of demonstration records inside one
 * transaction. DemoBuilder reads the company's three VAT rates, then inserts customers, suppliers,
 * other contacts, products, the company's bank accounts and follow-up entries, in that order,
 * because each later step looks up ids, codes and names kept in memory by the earlier ones.
 * Identifiers come from IdSource counters, and each table is written through an Inserter that
 * binds values by column name. All random draws come from a Dice stream with a fixed seed, and the
 * stream as the parties left it is returned for the document generator to continue from.
 */
#include "DemoData.h"

#include "base/Money.h"

#include <QDateTime>
#include <QVariant>

#include <iterator>
#include <optional>

namespace quorvel {

namespace demo {

// Builds the text one decimal digit at a time, each drawn on its own from 0 to 9, so leading zeros
// are kept; a count of zero gives an empty string.
QString Dice::digits(int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + between(0, 9));
    return s;
}

// dayOfWeek runs from 1 (Monday) to 7 (Sunday), so a Saturday moves forward two days and a Sunday
// one, both landing on the following Monday; weekdays are returned unchanged.
QDate workingDay(QDate day)
{
    while (day.dayOfWeek() > 5)
        day = day.addDays(1);
    return day;
}

// Builds a statement with named parameters of the same names as the columns; for the columns {A,
// B} the joins give "INSERT INTO T (A, B) VALUES (:A, :B)". The statement is prepared once and
// reused for every row.
Inserter::Inserter(fb::Connection &c, const QString &table, const QStringList &columns)
    : m_st(c, QStringLiteral("INSERT INTO %1 (%2) VALUES (:%3)")
                  .arg(table, columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :"))))
{
    // Maps each column name to its position, which is also the position of its parameter, so set()
    // can bind by name.
    for (int i = 0; i < columns.size(); ++i)
        m_index.insert(columns[i], i);
}

// Binds one value by column name; a name not passed to the constructor throws, and the message
// carries the statement's SQL to show which table was being filled.
void Inserter::set(const QString &column, const QVariant &value)
{
    const auto it = m_index.constFind(column);
    if (it == m_index.constEnd())
        throw fb::DbError(QStringLiteral("Columna %1 ausente en: %2").arg(column, m_st.sql()));
    m_st.bind(*it, value);
}

// Bindings are cleared after each row. The foreign-customer loop depends on this, since it sets no
// phone, account, province or web and must not inherit them from the last domestic customer
// written through the same Inserter.
void Inserter::run()
{
    m_st.execute();
    m_st.clearBindings();
}

// One prepared call to the database procedure, reused for every id; the counter name is its only
// input.
IdSource::IdSource(fb::Connection &c) : m_st(c, QStringLiteral("EXECUTE PROCEDURE NEW_ID(:NOMBRE)")) {}

// Returns the procedure's first output for the named counter as an int. The builder uses one
// shared counter for the ids of customers, suppliers and other contacts, and separate ones for
// customer codes, supplier codes, accounts and follow-ups.
int IdSource::next(const QString &counter)
{
    m_st.bind(0, counter);
    m_st.execute();
    return m_st.value(0).toInt();
}

} // namespace demo

// ---------------------------------------------------------------------------------------------
// Demo company.

namespace {

using demo::Dice;
using demo::IdSource;
using demo::Inserter;

// Seed texts carry accented characters, so they are decoded as UTF-8 rather than Latin-1.
QString u(const char *text) { return QString::fromUtf8(text); }

// Spanish company tax id: a letter, seven digits and a control character.
QString cifFor(char letter, Dice &dice)
{
    // Seven digits: the first from 1 to 9, so the body never starts with zero, then six more.
    const QString body = QString::number(dice.between(1, 9)) + dice.digits(6);
    int sum = 0;
    // Digits at even positions are doubled and their two decimal digits added; those at odd
    // positions are added as they are. For the body 1234567 the even positions give 2, 6, 1 (from
    // 10) and 5 (from 14), the odd positions 2 + 4 + 6, so the sum is 26.
    for (int i = 0; i < 7; ++i) {
        const int d = body[i].digitValue();
        if (i % 2 == 1) {
            sum += d;
        } else {
            const int twice = d * 2;
            sum += twice / 10 + twice % 10;
        }
    }
    // Distance from the sum to the next multiple of ten: a sum of 26 gives 4, and a sum ending in
    // 0 gives 0 rather than 10.
    const int control = (10 - sum % 10) % 10;
    // For the letters in this set the control is written as the letter at that index of the table;
    // for every other letter it is the digit itself, so kind 'B' with body 1234567 ends in "4".
    const bool letterControl = QByteArray("NPQRSW").contains(letter);
    const QChar tail = letterControl ? QChar(QLatin1Char("JABCDEFGHI"[control])) : QChar(u'0' + control);
    return QChar(QLatin1Char(letter)) + body + tail;
}

// Spanish personal tax id: eight digits and the letter of their remainder by 23.
QString nifFor(Dice &dice)
{
    // Eight digits whose first is 1 to 7.
    const QString body = QString::number(dice.between(1, 7)) + dice.digits(7);
    // The letter is the one at position (body mod 23) of the table; for 12345678 the remainder is
    // 14.
    return body + QLatin1Char("TRWAGMYFPDXBNJZSQVHLCKE"[body.toInt() % 23]);
}

// Control digit of a Spanish bank account over ten digits.
int accountControl(const QString &ten)
{
    static const int weights[10] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += ten[i].digitValue() * weights[i];
    // Eleven minus the weighted sum mod 11, with the two results that do not fit one digit folded:
    // a sum of 22 gives 11 and so 0, a sum of 23 gives 10 and so 1.
    const int d = 11 - sum % 11;
    return d == 11 ? 0 : d == 10 ? 1 : d;
}

QString accountFor(const QString &bank, Dice &dice)
{
    // Four branch digits and ten account digits, both random.
    const QString branch = dice.digits(4);
    const QString number = dice.digits(10);
    // Two control digits: the first over "00", the bank and the branch (ten digits), the second
    // over the ten-digit number; the result reads bank-branch-controls-number.
    const QString control =
        QString::number(accountControl(QStringLiteral("00") + bank + branch)) + QString::number(accountControl(number));
    return bank + QLatin1Char('-') + branch + QLatin1Char('-') + control + QLatin1Char('-') + number;
}

// IBAN of a national account: the check digits make the whole, rotated, leave 1 modulo 97.
QString ibanFor(const QString &country, const QString &account)
{
    // The dashes of the account are dropped, leaving only the digits that make up the national
    // part of the IBAN.
    const QString bban = QString(account).remove(QLatin1Char('-')).toUpper();
    QString digits;
    // The country code and "00" go at the end, and every letter becomes two digits counting from A
    // = 10, so "ES00" becomes "142800".
    for (const QChar c : bban + country + QStringLiteral("00"))
        digits += c.isDigit() ? QString(c) : QString::number(c.unicode() - 'A' + 10);
    int rest = 0;
    // The long number is reduced digit by digit, since it does not fit an int; rest stays below
    // 97, so rest * 10 + 9 never overflows.
    for (const QChar c : digits)
        rest = (rest * 10 + c.digitValue()) % 97;
    // Checking with 98 - rest makes the complete IBAN leave 1 mod 97; the check is padded to two
    // digits, so a rest of 91 gives "07".
    return country + QStringLiteral("%1").arg(98 - rest, 2, 10, QLatin1Char('0')) + bban;
}

QString slug(const QString &text)
{
    QString out;
    // Decomposing first splits an accented letter into its base letter and a combining mark; the
    // mark falls outside a-z and 0-9 and is dropped, so "Málaga" gives "malaga". Blanks and
    // punctuation are dropped the same way.
    for (const QChar c : text.normalized(QString::NormalizationForm_D).toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
    }
    return out;
}

// Web domain of a business: its name without the legal form and the little words.
QString domainOf(const QString &name)
{
    // Compared against the lowercased word, so "S.L." and "GmbH" match; a legal form written
    // without its dots, or with a different spelling, is kept as a word.
    static const QStringList skip = {QStringLiteral("s.l."), QStringLiteral("s.a."), QStringLiteral("s.l.p."),
                                     QStringLiteral("sarl"), QStringLiteral("gmbh"), QStringLiteral("lda."),
                                     QStringLiteral("de"),   QStringLiteral("del"),  QStringLiteral("la"),
                                     QStringLiteral("el"),   QStringLiteral("y")};
    QString out;
    int words = 0;
    for (const QString &w : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Only the first two kept words count: "Alfa del Beta Gamma S.L." gives "alfabeta". The
        // loop continues past the rest instead of stopping, which gives the same result.
        if (skip.contains(w.toLower()) || words == 2)
            continue;
        out += slug(w);
        ++words;
    }
    return out;
}

// Zero-pads to five digits, so a postcode held as the int 8001 prints as "08001".
QString pad5(int n) { return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')); }

// An empty text becomes NULL, so a customer without a bank account stores NULL for bank, account
// and IBAN rather than empty strings.
QVariant orNull(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// What the demo keeps of a customer or supplier while it makes the other parties.
struct Party
{
    // Zero means not yet assigned; every party the builder keeps gets its id from the shared
    // counter before it is stored.
    int id = 0;
    QString nombre, fiscal, cif, domicilio, poblacion, cdpostal, pais, cuenta, iban;
    int provincia = 0;
    int formaPago = 1;
    bool recargo = false;
    double descuento = 0;
};

// ---------------------------------------------------------------------------------------------
// Seed material.

struct Place
{
    const char *town;
    int postcode; // first code of the town; a few following ones are used too
    // Number of consecutive codes drawn from: a postcode of 28001 with a spread of 50 yields 28001
    // to 28050. It must be at least 1, since the draw is between 0 and spread - 1.
    int spread;
    int province;
};

// The seed tables refer to towns by their index in this array, so inserting or reordering entries
// moves every customer, supplier and contact that uses a later index.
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

// Four-digit bank codes used as the first part of generated accounts; they are not checked against
// anything here.
const char *const kBanks[] = {"2100", "0049", "0182", "0081", "0128", "1465", "2085", "2103", "3058", "2095", "0073"};

struct CustomerSeed
{
    const char *name;
    const char *fiscal; // legal name when it differs from the trade name
    char kind;          // first letter of the tax id; 'N' a person's NIF
    // Index into kPlaces.
    int place;
    int sector;
    bool recargo;
    double descuento;
};

// The people of the builder's "others" step and the contacts linked to them pick customers by
// index modulo 20, so this table must keep at least 20 entries.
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
    // Total digits after the prefix: one digit from 1 to 9 followed by vatDigits - 1 random ones.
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
    // Stored as given into the supplier's withholding column; nullptr stores NULL.
    const char *retencion;
    const char *refPrefix; // how the supplier numbers its invoices
};

using demo::Supplier;

// Products and referencePrefix both use int(Supplier) as an index here, so the order of this table
// must follow the order of the Supplier values.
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
    // Stored as given in the product's family column.
    int family;
    std::optional<Supplier> supplier; // who sells it to us; none for our services
};

// The first 25 entries are goods and the rest services; follow-ups pick a product among indices 0
// to 24 only, so new goods belong before the first service.
const ProductSeed kProducts[] = {
    {"P0001", "Papel A4 80 g (caja de 5 paquetes)", 0, 19.50, 5, Supplier::Paper},
    {"P0002", "Tóner láser negro compatible", 0, 45.90, 5, Supplier::Paper},
    {"P0003", "Cartucho de tinta de color", 0, 28.75, 5, Supplier::Paper},
    {"P0004", "Portátil 15,6\" i5 16 GB", 0, 689.00, 1, Supplier::Computers},
    {"P0005", "Monitor 24\" Full HD", 0, 139.00, 1, Supplier::Computers},
    {"P0006", "Teclado y ratón inalámbricos", 0, 34.95, 1, Supplier::Computers},
    {"P0007", "Silla ergonómica de oficina", 0, 189.00, 1, Supplier::Furniture},
    {"P0008", "Mesa de escritorio 140x70", 0, 245.00, 1, Supplier::Furniture},
    {"P0009", "Archivador de palanca (pack de 10)", 0, 22.40, 5, Supplier::Paper},
    {"P0010", "Bolígrafos azules (caja de 50)", 0, 12.80, 5, Supplier::Paper},
    {"P0011", "Impresora multifunción láser", 0, 299.00, 1, Supplier::Computers},
    {"P0012", "Disco SSD externo 1 TB", 0, 89.90, 1, Supplier::Computers},
    {"P0013", "Cable de red Cat6 (rollo de 100 m)", 0, 54.00, 4, Supplier::Computers},
    {"P0014", "Regleta de 6 tomas con interruptor", 0, 11.25, 4, Supplier::Computers},
    {"P0015", "Destructora de papel", 0, 129.00, 1, Supplier::Furniture},
    {"P0016", "Café en grano natural 1 kg", 1, 18.90, 6, Supplier::Coffee},
    {"P0017", "Agua mineral 1,5 l (pack de 6)", 1, 3.60, 6, Supplier::Coffee},
    {"P0018", "Galletas surtidas 1 kg", 1, 7.45, 6, Supplier::Coffee},
    {"P0019", "Azúcar en sobres (caja de 1000)", 1, 14.20, 6, Supplier::Coffee},
    {"P0020", "Té e infusiones surtidas (caja de 100)", 1, 9.80, 6, Supplier::Coffee},
    {"P0021", "Manual de contabilidad práctica", 2, 32.00, 6, Supplier::Books},
    {"P0022", "Guía práctica del IVA", 2, 24.50, 6, Supplier::Books},
    {"P0023", "Código de comercio", 2, 19.90, 6, Supplier::Books},
    {"P0024", "Diccionario de la lengua española", 2, 39.00, 6, Supplier::Books},
    {"P0025", "Revista de gestión empresarial (suscripción anual)", 2, 60.00, 6, Supplier::Books},
    {"S0001", "Instalación de equipo informático (hora)", 0, 45.00, 3, std::nullopt},
    {"S0002", "Mantenimiento informático mensual", 0, 120.00, 2, std::nullopt},
    {"S0003", "Configuración de red y wifi", 0, 180.00, 3, std::nullopt},
    {"S0004", "Curso de ofimática (por alumno)", 0, 150.00, 2, std::nullopt},
    {"S0005", "Transporte y montaje de mobiliario", 0, 65.00, 3, std::nullopt},
    {"S0006", "Copia de seguridad en la nube (mensual)", 0, 25.00, 2, std::nullopt},
    {"S0007", "Diseño de imagen corporativa", 0, 450.00, 2, std::nullopt},
    {"S0008", "Soporte técnico remoto (hora)", 0, 38.00, 3, std::nullopt},
    {"S0009", "Recuperación de datos", 0, 210.00, 2, std::nullopt},
    {"S0010", "Alojamiento web anual", 0, 96.00, 2, std::nullopt},
    {"S0011", "Consultoría de protección de datos", 0, 350.00, 2, std::nullopt},
    {"S0012", "Digitalización de documentos (100 páginas)", 0, 18.00, 2, std::nullopt},
    {"S0013", "Conferencia o jornada formativa", 0, 600.00, 2, std::nullopt},
    {"S0014", "Reparación de impresora", 0, 55.00, 3, std::nullopt},
    {"S0015", "Retirada y reciclaje de equipos", 0, 40.00, 3, std::nullopt},
};

// Keeps the table in step with the Supplier enumeration that indexes it.
static_assert(std::size(kSuppliers) == demo::kSupplierCount);

// ---------------------------------------------------------------------------------------------

class DemoBuilder
{
public:
    // The seed is fixed, so the random draws always start from the same point; the demo period
    // runs from 1 January of the year before today up to today.
    DemoBuilder(fb::Connection &c, const ProgressFn &progress)
        : m_c(c), m_progress(progress), m_dice(20240517u), m_ids(c), m_today(QDate::currentDate()),
          m_start(QDate(m_today.year() - 1, 1, 1))
    {
        // The three rates are read in the order general, reduced, super-reduced, which is the
        // order rateSlot in the product seeds indexes. An empty company table aborts the whole
        // fill.
        fb::Statement st(c, QStringLiteral("SELECT IVA_GENERAL, IVA_REDUCIDO, IVA_SUPERREDUCIDO FROM EMPRESA"));
        st.execute();
        if (!st.fetch())
            throw fb::DbError(QStringLiteral("Falta el registro de la empresa"));
        for (int n = 0; n < 3; ++n)
            m_iva[n] = st.value(n).toDouble();
    }

    // Returns the random stream as the parties left it: the documents carry on from it.
    Dice run()
    {
        // The order is required: products look up suppliers, others link to customers and
        // suppliers, and follow-ups draw from all three and from the product codes.
        customers();
        suppliers();
        others();
        products();
        accounts();
        // Copied before the follow-ups, so however many draws they make the documents receive the
        // same stream.
        const Dice documents = m_dice;
        m_dice = Dice(20240519u); // the follow-up draws from a stream of its own
        followUps();
        return documents;
    }

private:
    // The progress callback is optional; an empty one is simply skipped.
    void report(const QString &step, int done, int total)
    {
        if (m_progress)
            m_progress(step, done, total);
    }

    // A first name and two surnames drawn independently, so both surnames can repeat.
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

    // The given first digit plus eight random ones, grouped 3-2-2-2: "912345678" prints as "912 34
    // 56 78".
    QString phone(char first)
    {
        const QString d = QChar(QLatin1Char(first)) + m_dice.digits(8);
        return d.left(3) + QLatin1Char(' ') + d.mid(3, 2) + QLatin1Char(' ') + d.mid(5, 2) + QLatin1Char(' ') +
               d.mid(7);
    }

    QString bank() { return u(kBanks[m_dice.between(0, int(std::size(kBanks)) - 1)]); }

    // Spanish customers are written first, then foreign ones, all through the same Inserter; each
    // Party is kept in m_customers in that order for the later steps.
    void customers()
    {
        const QString step = QStringLiteral("Datos de demostración: clientes");
        Inserter ins(m_c, QStringLiteral("CLIENTES"),
                     {"ID",        "CODIGO",    "ACTIVO",    "NOMBRE",    "CIF",       "NOMBREFISCAL",  "CONTACTO",
                      "CARGO",     "DOMICILIO", "POBLACION", "CDPOSTAL",  "TELEFONOS", "MOVIL",         "SECTOR",
                      "EMAIL",     "BANCO",     "CUENTA",    "FORMAPAGO", "FECHAALTA", "OBSERVACIONES", "WEB",
                      "DESCUENTO", "IVA",       "RECARGO",   "PROVINCIA", "PAIS",      "AGENTE",        "IBAN"});
        // Progress counts both seed tables together, so the bar runs once across the two loops.
        const int total = int(std::size(kCustomers) + std::size(kForeign));
        int done = 0;
        for (const CustomerSeed &s : kCustomers) {
            Party c;
            c.id = m_ids.next(QStringLiteral("CONTADOR"));
            c.nombre = u(s.name);
            c.fiscal = s.fiscal ? u(s.fiscal) : c.nombre;
            // A seed of kind 'N' is a person and gets a personal tax id; any other kind is the
            // first letter of a company tax id.
            c.cif = s.kind == 'N' ? nifFor(m_dice) : cifFor(s.kind, m_dice);
            const Place &p = kPlaces[s.place];
            // Customers of sectors 6 and 4 get an address on an industrial estate; the others get
            // a street address.
            c.domicilio = s.sector == 6 || s.sector == 4
                              ? QStringLiteral("Polígono Industrial Las Arenas, nave %1").arg(m_dice.between(1, 40))
                              : street();
            c.poblacion = u(p.town);
            // A random code within the town's range, zero-padded to five digits.
            c.cdpostal = pad5(p.postcode + m_dice.between(0, p.spread - 1));
            c.provincia = p.province;
            c.pais = QStringLiteral("724");
            c.recargo = s.recargo;
            c.descuento = s.descuento;
            // Most customers pay by direct debit; a few pay cash or by card and leave no account.
            if (m_dice.chance(0.85)) {
                c.cuenta = accountFor(bank(), m_dice);
                c.iban = ibanFor(QStringLiteral("ES"), c.cuenta);
                // Repeated values weight the draw: 3 comes up three times in seven, 4 twice, 2 and
                // 5 once each.
                c.formaPago = m_dice.pick(QList<int>{3, 3, 3, 4, 4, 2, 5});
            } else {
                // Customers without an account get one of two payment forms and no bank, account
                // or IBAN.
                c.formaPago = m_dice.chance(0.5) ? 1 : 6;
            }
            // A self-employed customer is his own contact; a business names someone.
            const bool person = s.kind == 'N';
            const QString contact = person ? c.fiscal : personName();
            // For a person, the first two words of the contact become the mail name: "Ana Pérez
            // Gil" gives "ana.perez". A business always uses the same mailbox name.
            const QString mailName = person ? slug(contact.section(QLatin1Char(' '), 0, 0)) + QLatin1Char('.') +
                                                  slug(contact.section(QLatin1Char(' '), 1, 1))
                                            : QStringLiteral("administracion");
            // A person trading under his own name, with no separate legal name, uses a generic
            // mail domain and gets no web address; everyone else gets a domain built from the
            // trade name.
            const QString domain =
                person && !s.fiscal ? QStringLiteral("correo.es") : domainOf(c.nombre) + QStringLiteral(".es");
            const QString email = mailName + QLatin1Char('@') + domain;

            ins.set(QStringLiteral("ID"), c.id);
            // The customer code comes from its own counter, separate from the shared id counter,
            // and is zero-padded.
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
            // The bank is the first four characters of the account; with no account left(4) is
            // empty and orNull stores NULL.
            ins.set(QStringLiteral("BANCO"), orNull(c.cuenta.left(4)));
            ins.set(QStringLiteral("CUENTA"), orNull(c.cuenta));
            ins.set(QStringLiteral("FORMAPAGO"), c.formaPago);
            // The sign-up date falls 20 to 1800 days before the start of the demo period.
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
        // Foreign customers have no province or bank details, pay with form 2 and are charged no
        // VAT or surcharge.
        for (const ForeignSeed &s : kForeign) {
            Party c;
            c.id = m_ids.next(QStringLiteral("CONTADOR"));
            c.nombre = c.fiscal = u(s.name);
            // Prefix plus vatDigits digits, the first never zero; no control digit is computed for
            // these ids.
            c.cif = u(s.vatPrefix) + QString::number(m_dice.between(1, 9)) + m_dice.digits(s.vatDigits - 1);
            c.domicilio = u(s.street);
            c.poblacion = u(s.town);
            c.cdpostal = u(s.postcode);
            c.pais = u(s.country);
            c.formaPago = 2;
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
            // The mail domain ends in the lowercased VAT prefix instead of ".es".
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

    void suppliers()
    {
        const QString step = QStringLiteral("Datos de demostración: proveedores");
        Inserter ins(m_c, QStringLiteral("PROVEEDORES"),
                     {"ID",        "CODIGO",    "ACTIVO",   "NOMBRE",    "CIF",   "NOMBREFISCAL", "CONTACTO", "CARGO",
                      "DOMICILIO", "POBLACION", "CDPOSTAL", "TELEFONOS", "EMAIL", "SECTOR",       "BANCO",    "CUENTA",
                      "FORMAPAGO", "COMERCIAL", "TELCOM",   "RETENCION", "WEB",   "PROVINCIA",    "PAIS",     "IBAN"});
        int done = 0;
        for (const SupplierSeed &s : kSuppliers) {
            Party p;
            p.id = m_ids.next(QStringLiteral("CONTADOR"));
            p.nombre = p.fiscal = u(s.name);
            // For a person, the legal name is the trade name from its third word on: "A B C D"
            // gives "C D".
            if (s.kind == 'N')
                p.fiscal = p.nombre.section(QLatin1Char(' '), 2);
            p.cif = s.kind == 'N' ? nifFor(m_dice) : cifFor(s.kind, m_dice);
            const Place &pl = kPlaces[s.place];
            p.domicilio = street();
            p.poblacion = u(pl.town);
            p.cdpostal = pad5(pl.postcode + m_dice.between(0, pl.spread - 1));
            p.provincia = pl.province;
            p.pais = QStringLiteral("724");
            // Every supplier gets a bank account and IBAN, unlike customers.
            p.cuenta = accountFor(bank(), m_dice);
            p.iban = ibanFor(QStringLiteral("ES"), p.cuenta);
            p.formaPago = s.formaPago;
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
            m_suppliers.append(p);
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
        // A seed with a name is a company on its own; a seed without one is a person linked to the
        // customer or supplier chosen by the loop.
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
        // Each linked person advances its own counter. Customers are taken at (k * 7 + 1) mod 20,
        // so the four of group 2 go to customers 1, 8, 15 and 2; suppliers at (k * 3) mod 5, so
        // the two of group 3 go to suppliers 0 and 3.
        int linkedCustomer = 0, linkedSupplier = 0;
        for (const OtherSeed &s : seeds) {
            const int id = m_ids.next(QStringLiteral("CONTADOR"));
            ins.set(QStringLiteral("ID"), id);
            ins.set(QStringLiteral("GRUPO"), s.grupo);
            if (s.name) {
                const Place &p = kPlaces[s.place];
                ins.set(QStringLiteral("NOMBRE"), u(s.name));
                // Group 4 entries get a tax id starting with 'Q', everything else with 'B'.
                ins.set(QStringLiteral("CIF"), s.grupo == 4 ? cifFor('Q', m_dice) : cifFor('B', m_dice));
                ins.set(QStringLiteral("DOMICILIO"), street());
                ins.set(QStringLiteral("POBLACION"), u(p.town));
                ins.set(QStringLiteral("CDPOSTAL"), pad5(p.postcode + m_dice.between(0, p.spread - 1)));
                ins.set(QStringLiteral("PROVINCIA"), p.province);
                ins.set(QStringLiteral("CONTACTO"), personName());
                ins.set(QStringLiteral("EMAIL"), QStringLiteral("info@") + domainOf(u(s.name)) + QStringLiteral(".es"));
                // Only group 1 entries are marked as opportunities; no named entry is marked as a
                // contact.
                ins.set(QStringLiteral("ES_OPORTUNIDAD"), s.grupo == 1 ? 1 : 0);
                ins.set(QStringLiteral("ES_CONTACTO"), 0);
            } else {
                // Contact people of customers and suppliers, linked to their company.
                const Party &company = s.grupo == 2 ? m_customers[(linkedCustomer++ * 7 + 1) % 20]
                                                    : m_suppliers[(linkedSupplier++ * 3) % 5];
                const QString name = personName();
                ins.set(QStringLiteral("NOMBRE"), name);
                ins.set(QStringLiteral("DOMICILIO"), company.domicilio);
                ins.set(QStringLiteral("POBLACION"), company.poblacion);
                ins.set(QStringLiteral("CDPOSTAL"), company.cdpostal);
                ins.set(QStringLiteral("PROVINCIA"), company.provincia);
                ins.set(QStringLiteral("CONTACTO"), company.nombre);
                // The draw stops at index 4, so the last position in kPositions is never given to
                // a linked person.
                ins.set(QStringLiteral("CARGO"), u(kPositions[m_dice.between(0, 4)]));
                ins.set(QStringLiteral("EMAIL"), slug(name.section(QLatin1Char(' '), 0, 0)) + QLatin1Char('.') +
                                                     slug(name.section(QLatin1Char(' '), 1, 1)) + QLatin1Char('@') +
                                                     domainOf(company.nombre) + QStringLiteral(".es"));
                // The link goes to the customer column for group 2 and to the supplier column
                // otherwise.
                ins.set(s.grupo == 2 ? QStringLiteral("ID_CLIENTE") : QStringLiteral("ID_PROVEEDOR"), company.id);
                ins.set(QStringLiteral("ES_OPORTUNIDAD"), 0);
                ins.set(QStringLiteral("ES_CONTACTO"), 1);
                ins.set(QStringLiteral("MOVIL"), phone('6'));
            }
            ins.set(QStringLiteral("TELEFONOS"), phone('9'));
            ins.set(QStringLiteral("OBSERVACIONES"), s.note ? QVariant(u(s.note)) : QVariant());
            ins.set(QStringLiteral("PAIS"), QStringLiteral("724"));
            // The sector is random for every entry, linked people included, and is not taken from
            // the linked company.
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
            const QString code = u(s.code);
            // rateSlot picks one of the three rates read from the company, so product VAT follows
            // the company's settings rather than fixed figures.
            const double iva = m_iva[s.rateSlot];
            ins.set(QStringLiteral("ARTICULO"), code);
            ins.set(QStringLiteral("DESCRIPCION"), u(s.description));
            ins.set(QStringLiteral("IVA"), iva);
            ins.set(QStringLiteral("PVP"), s.pvp);
            // The price with VAT, as the product window derives it: always to cents.
            ins.set(QStringLiteral("TOTAL"), priceWithTax(s.pvp, iva));
            ins.set(QStringLiteral("FAMILIA"), s.family);
            // A product is a service exactly when its code starts with 'S'.
            ins.set(QStringLiteral("SERVICIO"), code.startsWith(QLatin1Char('S')) ? 1 : 0);
            ins.set(QStringLiteral("ACTIVO"), 1);
            // The supplier enumeration value is used as an index into m_suppliers, whose order
            // follows kSuppliers; services store NULL.
            ins.set(QStringLiteral("PROVEEDOR"), s.supplier ? QVariant(m_suppliers[int(*s.supplier)].id) : QVariant());
            ins.run();
            m_productCodes.append(code);
            report(step, ++done, int(std::size(kProducts)));
        }
    }

    void accounts()
    {
        // Two company accounts at two fixed bank codes, each with its own id from the account
        // counter and an IBAN computed from it.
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
        // The statement has no WHERE, so every row of EMPRESA gets the first account as the
        // company's own.
        fb::execute(m_c, QStringLiteral("UPDATE EMPRESA SET CUENTA = ?"), {m_accounts.first()});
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
        // With 45 entries and the cycle of five below, 27 go to customers, 9 to suppliers and 9 to
        // other contacts.
        const int total = 45;
        const int span = int(m_start.daysTo(m_today));
        for (int i = 0; i < total; ++i) {
            const Topic &t = topics[m_dice.between(0, int(std::size(topics)) - 1)];
            int origen, grupo;
            // Positions 0-2 of each group of five take a customer (origin group 100), position 3 a
            // supplier (200) and position 4 an other contact (300).
            if (i % 5 < 3) {
                origen = m_customers[m_dice.between(0, int(m_customers.size()) - 1)].id;
                grupo = 100;
            } else if (i % 5 == 3) {
                origen = m_suppliers[m_dice.between(0, int(m_suppliers.size()) - 1)].id;
                grupo = 200;
            } else {
                origen = m_others[m_dice.between(0, int(m_others.size()) - 1)];
                grupo = 300;
            }
            // Entries spread evenly over the period, plus up to five days of jitter, moved off
            // weekends: with a span of 500 days, entry 9 lands 100 days after the start plus the
            // jitter.
            const QDate day = demo::workingDay(m_start.addDays(span * i / total + m_dice.between(0, 5)));
            // The jitter and the weekend move can pass today, so the date is capped at today; the
            // time falls on a quarter hour between 9:00 and 18:45.
            const QDateTime start(qMin(day, m_today),
                                  QTime(m_dice.between(9, 18), m_dice.pick(QList<int>{0, 15, 30, 45})));
            // Entries less than 20 days old count as still open.
            const bool recent = start.date().daysTo(m_today) < 20;
            ins.set(QStringLiteral("ID"), m_ids.next(QStringLiteral("SEGUIMIENTO")));
            ins.set(QStringLiteral("ORIGEN"), origen);
            ins.set(QStringLiteral("F_INICIO"), start);
            // Each entry lasts 15, 30, 45 or 60 minutes.
            ins.set(QStringLiteral("F_FIN"), start.addSecs(60 * m_dice.pick(QList<int>{15, 30, 45, 60})));
            ins.set(QStringLiteral("DESCRIPCION"), u(t.text));
            ins.set(QStringLiteral("NOTAS"),
                    m_dice.chance(0.3) ? QVariant(u("Hablar con ") + personName() + QLatin1Char('.')) : QVariant());
            // Only entry types 4 and 5 name a product, and only one of the first 25 codes, which
            // are goods.
            ins.set(QStringLiteral("PRODUCTO"),
                    t.tipo == 5 || t.tipo == 4 ? QVariant(m_productCodes[m_dice.between(0, 24)]) : QVariant());
            ins.set(QStringLiteral("IDAGENDA"), -1);
            ins.set(QStringLiteral("PASAR_AGENDA"), 0);
            // The creation time is up to two hours before the start.
            ins.set(QStringLiteral("F_CREACION"), start.addSecs(-60 * m_dice.between(0, 120)));
            ins.set(QStringLiteral("CATEGORIA"), t.categoria);
            ins.set(QStringLiteral("GRUPO_ORIGEN"), grupo);
            // Open entries get an expected date a week from today, moved to a working day.
            ins.set(QStringLiteral("F_PREVISTA"), recent ? QVariant(demo::workingDay(m_today.addDays(7))) : QVariant());
            // Only older entries record a resolution, and only when the topic has one.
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
    QDate m_today, m_start;

    QList<Party> m_customers;
    QList<Party> m_suppliers;
    QList<int> m_others;
    QStringList m_productCodes;
    QList<int> m_accounts;
    double m_iva[3] = {};
};

} // namespace

// Looks up the supplier's reference prefix by the enumeration value used as an index into
// kSuppliers.
QString demo::referencePrefix(Supplier supplier) { return u(kSuppliers[int(supplier)].refPrefix); }

// Everything runs in one transaction: any exception, including a missing company row in the
// builder's constructor, rolls the whole fill back and is rethrown, so the database never keeps
// half of the demo data. On success it commits and returns the random stream for the documents.
demo::Dice fillDemoData(fb::Connection &connection, const ProgressFn &progress)
{
    connection.startTransaction();
    try {
        const demo::Dice documents = DemoBuilder(connection, progress).run();
        connection.commit();
        return documents;
    } catch (...) {
        connection.rollback();
        throw;
    }
}

} // namespace quorvel

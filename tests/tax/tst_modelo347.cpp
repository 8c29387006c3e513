// The yearly 347 return: which parties it declares and with what figures, from invoices and
// expenses stored in a real company database, and the file in the agency's record design read
// back position by position.
#include "data/fb/Statement.h"
#include "support/CliRun.h"
#include "support/TestDb.h"
#include "tax/Modelo347.h"
#include "tax/Modelo347File.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

namespace {

// A year the demo company has no documents in, so each case sees only its own.
constexpr int kYear = 2019;

// A Spanish personal tax id with its right letter.
QString dni(int number)
{
    static const char letters[] = "TRWAGMYFPDXBNJZSQVHLCKE";
    return QStringLiteral("%1%2").arg(number, 8, 10, QLatin1Char('0')).arg(QLatin1Char(letters[number % 23]));
}

struct Doc
{
    QDate fecha;
    double base = 0, iva = 0, re = 0, irpf = 0;
    QString cif;    // as typed on the document
    QString nombre; // as typed on the document
    bool proforma = false, anulada = false, incluir = false, cash = false;
    QString pais = QStringLiteral("724");
};

class Fixture
{
public:
    explicit Fixture(fb::Connection &c) : m_c(c) {}

    int party(bool customer, const QString &cif, const QString &fiscal, const QString &pais = QStringLiteral("724"))
    {
        const int id = ++m_party;
        fb::execute(m_c,
                    QStringLiteral("INSERT INTO %1 (ID, NOMBRE, NOMBREFISCAL, CIF, PROVINCIA, CDPOSTAL, PAIS) "
                                   "VALUES (?, ?, ?, ?, 28, '28001', ?)")
                        .arg(customer ? "CLIENTES" : "PROVEEDORES"),
                    {id, fiscal, fiscal, cif.isEmpty() ? QVariant() : QVariant(cif), pais});
        return id;
    }

    void sale(int customer, const Doc &d)
    {
        const int id = ++m_doc;
        fb::execute(m_c,
                    "INSERT INTO VENTAS (ID, TIPO, NUMDOCU, FECHA, ORIGEN, NOMBRE, NOMBREFISCAL, CIF, BASEDES, IMPIVA, "
                    "IMPRE1, IMPIRPF, TOTAL, PROFORMA, ANULADA, INCLUIR_347, PAIS, FORMAPAGO, COBRADO) "
                    "VALUES (?, 'FV', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                    {id, QStringLiteral("T-%1").arg(id), d.fecha, customer, d.nombre, d.nombre,
                     d.cif.isEmpty() ? QVariant() : QVariant(d.cif), d.base, d.iva, d.re, d.irpf,
                     d.base + d.iva + d.re - d.irpf, int(d.proforma), int(d.anulada), int(d.incluir),
                     d.pais.isEmpty() ? QVariant() : QVariant(d.pais), d.cash ? 7 : 2});
    }

    void expense(int supplier, const Doc &d)
    {
        const int id = ++m_doc;
        fb::execute(m_c,
                    "INSERT INTO GASTOS (ID, REFERENCIA, FECHA, ORIGEN, NOMBRE, NOMBREFISCAL, CIF, BASEDES, IMPIVA, "
                    "IMPRE1, IMPIRPF, TOTAL, INCLUIR_347, PAIS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {id, QStringLiteral("G-%1").arg(id), d.fecha, supplier, d.nombre, d.nombre,
                     d.cif.isEmpty() ? QVariant() : QVariant(d.cif), d.base, d.iva, d.re, d.irpf,
                     d.base + d.iva + d.re - d.irpf, int(d.incluir), d.pais});
    }

private:
    fb::Connection &m_c;
    int m_party = 900000;
    int m_doc = 900000;
};

Doc doc(int month, double base, double iva, const QString &cif, const QString &nombre)
{
    Doc d;
    d.fecha = QDate(kYear, month, 10);
    d.base = base;
    d.iva = iva;
    d.cif = cif;
    d.nombre = nombre;
    return d;
}

const Party347 *find(const QList<Party347> &list, char key, const QString &nif)
{
    for (const Party347 &p : list)
        if (p.key == key && p.nif == nif)
            return &p;
    return nullptr;
}

QString field(const QByteArray &record, int from, int to)
{
    return QString::fromLatin1(record.mid(from - 1, to - from + 1));
}

} // namespace

class TestModelo347 : public QObject
{
    Q_OBJECT

private slots:
    // One party per case, each with its own tax id, all in one database: the cases also show that
    // parties do not leak into each other.
    void initTestCase()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        fb::Connection &c = m_db->connection();
        Fixture f(c);

        f.sale(f.party(true, dni(1), "Justo En El Umbral"), doc(3, 2483.52, 521.54, dni(1), "Justo"));
        f.sale(f.party(true, dni(2), "Un Céntimo Más"), doc(3, 2483.53, 521.54, dni(2), "Un Centimo"));
        // A rectifying invoice bigger than the year's sales: declared with its sign.
        {
            const int id = f.party(true, dni(3), "Abono Grande");
            f.sale(id, doc(2, 1000, 210, dni(3), "Abono Grande"));
            f.sale(id, doc(5, -3483.53, -731.54, dni(3), "Abono Grande"));
        }
        // Renamed, and its tax id typed three ways: one row under its current fiscal name.
        {
            const int id = f.party(true, "B-2000000-4", "Nuevo Nombre S.L.");
            f.sale(id, doc(1, 1000, 210, "b20000004", "Viejo Nombre S.A."));
            f.sale(id, doc(4, 1000, 210, "ES B20000004", "Viejo Nombre S.L."));
            f.sale(id, doc(7, 1000, 210, "B-2000000-4", "Nuevo Nombre S.L."));
        }
        // A pro-forma does not count towards the threshold.
        {
            const int id = f.party(true, dni(5), "Solo Proforma");
            Doc p = doc(6, 5000, 1050, dni(5), "Solo Proforma");
            p.proforma = true;
            f.sale(id, p);
            f.sale(id, doc(6, 100, 21, dni(5), "Solo Proforma"));
        }
        // With withholding: out, unless the document is switched in; then base + VAT, not net.
        {
            Doc w = doc(9, 4000, 840, dni(6), "Con Retencion");
            w.irpf = 600;
            f.sale(f.party(true, dni(6), "Con Retención"), w);
            w.cif = dni(7);
            w.incluir = true;
            f.sale(f.party(true, dni(7), "Local Arrendado"), w);
        }
        // A quarter each.
        {
            const int id = f.party(true, dni(8), "Cuatro Trimestres");
            f.sale(id, doc(2, 1000, 0, dni(8), "Cuatro"));
            f.sale(id, doc(5, 1000, 0, dni(8), "Cuatro"));
            f.sale(id, doc(8, 1000, 0, dni(8), "Cuatro"));
            f.sale(id, doc(11, 1000.5, 0, dni(8), "Cuatro"));
            Doc other = doc(12, 9000, 0, dni(8), "Cuatro"); // another year's invoice stays out
            other.fecha = QDate(kYear + 1, 1, 2);
            f.sale(id, other);
        }
        // The surcharge belongs to the amount: without it this would stay below the threshold.
        {
            Doc r = doc(10, 2400, 504, dni(9), "Recargo");
            r.re = 124.8;
            f.sale(f.party(true, dni(9), "Con Recargo"), r);
        }
        {
            Doc a = doc(3, 5000, 1050, dni(10), "Anulada");
            a.anulada = true;
            f.sale(f.party(true, dni(10), "Anulada"), a);
        }
        // Outside Spain: its supplies go in other returns.
        {
            Doc x = doc(3, 10000, 0, "FR12345678901", "Client Français");
            x.pais = QStringLiteral("250");
            f.sale(f.party(true, "FR12345678901", "Client Français", "250"), x);
            // A document without its country: the party's record says where it is.
            x.cif = QStringLiteral("DE123456789");
            x.pais.clear();
            f.sale(f.party(true, "DE123456789", "Kunde GmbH", "276"), x);
        }
        // Sales and purchases of one party are two amounts, each judged alone.
        f.sale(f.party(true, dni(11), "Cliente Y Proveedor"), doc(3, 2000, 420, dni(11), "Mixto"));
        f.expense(f.party(false, dni(11), "Cliente Y Proveedor"), doc(3, 2000, 420, dni(11), "Mixto"));
        f.expense(f.party(false, dni(12), "Muñoz Pérez, José"), doc(6, 4000, 840, dni(12), "Muñoz"));
        // Above the threshold without a tax id: listed apart.
        f.sale(f.party(true, QString(), "Sin NIF"), doc(4, 5000, 1050, QString(), "Sin NIF"));
        // Cash: declared apart when strictly above 6,000 €.
        {
            Doc cash = doc(4, 7000, 0, dni(13), "Efectivo");
            cash.cash = true;
            f.sale(f.party(true, dni(13), "Paga En Efectivo"), cash);
            cash = doc(4, 6000, 0, dni(14), "Efectivo Justo");
            cash.cash = true;
            f.sale(f.party(true, dni(14), "Efectivo Justo"), cash);
        }
        m_result = modelo347(c, kYear);
    }

    void parties_data()
    {
        QTest::addColumn<QString>("nif");
        QTest::addColumn<char>("key");
        QTest::addColumn<bool>("declared");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QList<qint64>>("quarters");
        QTest::addColumn<qint64>("cash");
        using Q = QList<qint64>;
        QTest::newRow("exactly 3,005.06 is not above") << dni(1) << 'B' << false << 0LL << Q{} << 0LL;
        QTest::newRow("3,005.07 is") << dni(2) << 'B' << true << 300507LL << Q{300507, 0, 0, 0} << 0LL;
        QTest::newRow("-3,005.07 declared with its sign")
            << dni(3) << 'B' << true << -300507LL << Q{121000, -421507, 0, 0} << 0LL;
        QTest::newRow("renamed, spelt three ways: one row")
            << "B20000004" << 'B' << true << 363000LL << Q{121000, 121000, 121000, 0} << 0LL;
        QTest::newRow("pro-forma left out") << dni(5) << 'B' << false << 0LL << Q{} << 0LL;
        QTest::newRow("withholding left out") << dni(6) << 'B' << false << 0LL << Q{} << 0LL;
        QTest::newRow("withholding switched in, not net of it")
            << dni(7) << 'B' << true << 484000LL << Q{0, 0, 484000, 0} << 0LL;
        QTest::newRow("quarters; another year's invoice out")
            << dni(8) << 'B' << true << 400050LL << Q{100000, 100000, 100000, 100050} << 0LL;
        QTest::newRow("surcharge counted") << dni(9) << 'B' << true << 302880LL << Q{0, 0, 0, 302880} << 0LL;
        QTest::newRow("annulled left out") << dni(10) << 'B' << false << 0LL << Q{} << 0LL;
        QTest::newRow("outside Spain left out") << "FR12345678901" << 'B' << false << 0LL << Q{} << 0LL;
        QTest::newRow("outside Spain by the party's record") << "DE123456789" << 'B' << false << 0LL << Q{} << 0LL;
        QTest::newRow("sales judged alone") << dni(11) << 'B' << false << 0LL << Q{} << 0LL;
        QTest::newRow("purchases judged alone") << dni(11) << 'A' << false << 0LL << Q{} << 0LL;
        QTest::newRow("purchases, key A") << dni(12) << 'A' << true << 484000LL << Q{0, 484000, 0, 0} << 0LL;
        QTest::newRow("cash above 6,000") << dni(13) << 'B' << true << 700000LL << Q{0, 700000, 0, 0} << 700000LL;
        QTest::newRow("cash of exactly 6,000 not declared")
            << dni(14) << 'B' << true << 600000LL << Q{0, 600000, 0, 0} << 0LL;
    }

    void parties()
    {
        QFETCH(QString, nif);
        QFETCH(char, key);
        QFETCH(bool, declared);
        const Party347 *p = find(m_result.declared, key, nif);
        QCOMPARE(p != nullptr, declared);
        QVERIFY(!find(m_result.notDeclarable, key, nif));
        if (!p)
            return;
        QFETCH(qint64, cents);
        QFETCH(QList<qint64>, quarters);
        QFETCH(qint64, cash);
        QCOMPARE(p->cents, cents);
        QCOMPARE((QList<qint64>{p->quarterCents[0], p->quarterCents[1], p->quarterCents[2], p->quarterCents[3]}),
                 quarters);
        QCOMPARE(p->cashCents, cash);
    }

    void namesAndPartiesApart()
    {
        const Party347 *renamed = find(m_result.declared, 'B', QStringLiteral("B20000004"));
        QVERIFY(renamed);
        QCOMPARE(renamed->name, QStringLiteral("Nuevo Nombre S.L."));
        QCOMPARE(renamed->documents, 3);
        QCOMPARE(renamed->province, 28);
        // Each party once, and no one else's documents: the demo company has none this year.
        QCOMPARE(m_result.declared.size(), 9);

        QCOMPARE(m_result.notDeclarable.size(), 1);
        const Party347 &apart = m_result.notDeclarable.first();
        QCOMPARE(apart.problem, Party347::Problem::NoTaxId);
        QCOMPARE(apart.name, QStringLiteral("Sin NIF"));
        QCOMPARE(apart.cents, 605000LL);
        QVERIFY(notDeclarableWarning(apart).contains(QLatin1String("6050,00")));
    }

    // Positions from the agency's record design for model 347 (types 1 and 2, 500 characters).
    // Written from the published design as remembered, without the document at hand; the least
    // certain are marked "(?)": cash year 132-135 filled only with cash, the blank at 81, and
    // the cash-accounting amount at 284-299.
    void fileRecords()
    {
        Declarant347 who;
        who.nif = QStringLiteral("B28765436");
        who.name = QStringLiteral("Comercial Quorvel Demo, S.L.");
        who.phone = QStringLiteral("912345678");
        who.contact = QStringLiteral("Pérez Núñez, Ana");
        who.declarationNumber = QStringLiteral("3472019000001");
        const QByteArray file = modelo347File(who, m_result);
        QList<QByteArray> records = file.split('\n');
        QCOMPARE(records.takeLast(), QByteArray()); // the last record ends its line too
        QCOMPARE(records.size(), 1 + m_result.declared.size());
        for (QByteArray &r : records) {
            QVERIFY(r.endsWith('\r'));
            r.chop(1);
            QCOMPARE(r.size(), 500);
        }

        const QByteArray &one = records.first();
        QCOMPARE(field(one, 1, 1), "1");
        QCOMPARE(field(one, 2, 4), "347");
        QCOMPARE(field(one, 5, 8), "2019");
        QCOMPARE(field(one, 9, 17), "B28765436");
        QCOMPARE(field(one, 18, 57), QStringLiteral("COMERCIAL QUORVEL DEMO, S.L.").leftJustified(40));
        QCOMPARE(field(one, 58, 58), "T");
        QCOMPARE(field(one, 59, 67), "912345678");
        QCOMPARE(field(one, 68, 107), QString::fromLatin1("PEREZ NU\xd1"
                                                          "EZ, ANA")
                                          .leftJustified(40));
        QCOMPARE(field(one, 108, 120), "3472019000001");
        QCOMPARE(field(one, 121, 122), "  ");
        QCOMPARE(field(one, 123, 135), "0000000000000");
        QCOMPARE(field(one, 136, 144), "000000009");
        const qint64 total = m_result.totalCents();
        QCOMPARE(field(one, 145, 160), QStringLiteral(" %1").arg(total, 15, 10, QLatin1Char('0')));
        QCOMPARE(field(one, 161, 169), "000000000");
        QCOMPARE(field(one, 170, 185), " 000000000000000");
        QCOMPARE(field(one, 186, 500), QString(315, QLatin1Char(' ')));

        // The rectifying party: negative, with "N" and the amount without sign.
        QByteArray two;
        for (const QByteArray &r : records)
            if (field(r, 18, 26) == dni(3))
                two = r;
        QVERIFY(!two.isEmpty());
        QCOMPARE(field(two, 1, 8), "23472019");
        QCOMPARE(field(two, 9, 17), "B28765436");
        QCOMPARE(field(two, 27, 35), "         ");
        QCOMPARE(field(two, 36, 75), QStringLiteral("ABONO GRANDE").leftJustified(40));
        QCOMPARE(field(two, 76, 76), "D");
        QCOMPARE(field(two, 77, 78), "28");
        QCOMPARE(field(two, 79, 81), "   "); // country (blank in Spain) and a blank (?)
        QCOMPARE(field(two, 82, 82), "B");
        QCOMPARE(field(two, 83, 98), "N000000000300507");
        QCOMPARE(field(two, 99, 100), "  ");
        QCOMPARE(field(two, 101, 115), "000000000000000");
        QCOMPARE(field(two, 116, 131), " 000000000000000");
        QCOMPARE(field(two, 132, 135), "0000"); // (?)
        QCOMPARE(field(two, 136, 151), " 000000000121000");
        QCOMPARE(field(two, 152, 167), " 000000000000000");
        QCOMPARE(field(two, 168, 183), "N000000000421507");
        QCOMPARE(field(two, 200, 215), " 000000000000000");
        QCOMPARE(field(two, 232, 247), " 000000000000000");
        QCOMPARE(field(two, 264, 283), QString(20, QLatin1Char(' ')));
        QCOMPARE(field(two, 284, 299), " 000000000000000"); // (?)
        QCOMPARE(field(two, 300, 500), QString(201, QLatin1Char(' ')));

        for (const QByteArray &r : records) {
            if (field(r, 18, 26) == dni(13)) { // cash
                QCOMPARE(field(r, 101, 115), "000000000700000");
                QCOMPARE(field(r, 132, 135), "2019"); // (?)
            }
            if (field(r, 18, 26) == dni(12)) { // purchases; Ñ kept, accents off
                QCOMPARE(field(r, 82, 82), "A");
                QCOMPARE(field(r, 36, 75), QString::fromLatin1("MU\xd1OZ PEREZ, JOSE").leftJustified(40));
                QCOMPARE(field(r, 168, 183), " 000000000484000");
            }
        }
    }

    void fileText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("accents off, Ñ and Ç kept") << "Peña Ça ü"
                                                   << QByteArray("PE\xd1"
                                                                 "A \xc7"
                                                                 "A U ");
        QTest::newRow("signs outside the design blank, blanks once") << "A@B  ¿C?" << QByteArray("A B C     ");
        QTest::newRow("cut to the width") << "Compañía Larguísima" << QByteArray("COMPA\xd1IA L");
    }

    void fileText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(quorvel::fileText(text, 10), expected);
    }

    // The command writes what the program makes of the database, and refuses to run blind.
    void command()
    {
        TestDb db;
        QVERIFY(db.isValid());
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("347.txt"));
        const int year = QDate::currentDate().year() - 1;
        const CliRun done = runCli({"modelo347", "--db", db.path(), "--year", QString::number(year), "--out", out});
        QVERIFY2(done.exitCode == 0, qPrintable(done.output));
        const CliRun again = runCli({"modelo347", "--db", db.path(), "--year", QString::number(year), "--out", out});
        QCOMPARE(again.exitCode, 1); // an existing file is not replaced unasked
        const CliRun noYear = runCli({"modelo347", "--db", db.path(), "--out", dir.filePath("x.txt")});
        QCOMPARE(noYear.exitCode, 2);
        QVERIFY(!QFile::exists(dir.filePath("x.txt")));

        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        fb::Connection &c = db.connection();
        const Modelo347Result r = modelo347(c, year);
        QVERIFY(!r.declared.isEmpty());
        QCOMPARE(written, modelo347File(companyDeclarant(c, year), r));

        // A company without its tax id cannot file: said, and no file left behind.
        fb::execute(c, "UPDATE EMPRESA SET CIF = NULL");
        c.close();
        const QString none = dir.filePath(QStringLiteral("none.txt"));
        const CliRun refused = runCli({"modelo347", "--db", db.path(), "--year", QString::number(year), "--out", none});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.output.contains(QLatin1String("NIF")), qPrintable(refused.output));
        QVERIFY(!QFile::exists(none));
    }

private:
    std::unique_ptr<TestDb> m_db;
    Modelo347Result m_result;
};

QTEST_GUILESS_MAIN(TestModelo347)
#include "tst_modelo347.moc"

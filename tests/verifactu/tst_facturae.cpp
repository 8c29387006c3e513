// Electronic invoices of the demo company: each file validates against the format's schema and
// states the stored invoice's figures; signed ones verify with xmlsec1 and fail once tampered.
#include "base/Decimal.h"
#include "data/DatasetErrors.h"
#include "data/fb/Statement.h"
#include "support/CliRun.h"
#include "support/TestDb.h"
#include "support/XmlSchema.h"
#include "verifactu/FacturaeSignature.h"
#include "verifactu/FacturaeXml.h"

#include <QDomDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::verifactu;

namespace {

// The schema path is built from the source tree at compile time.
const QString kSchema = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/verifactu/schemas/Facturaev3_2_2.xsd");

// Reads one SQL expression over the VENTAS row with this id and turns it into a Decimal, so it
// compares exactly with the amounts in the XML.
Decimal stored(fb::Connection &c, const QString &expr, int id)
{
    return Decimal::fromVariant(
        fb::queryValue(c, QStringLiteral("SELECT %1 FROM VENTAS WHERE ID = ?").arg(expr), {id}));
}

// Takes the text of the first element with this tag anywhere under root. If there is none, the
// null node gives an empty string.
QString firstText(const QDomElement &root, const QString &name)
{
    return root.elementsByTagName(name).item(0).toElement().text();
}

// Reads child/TotalAmount under e. A missing child yields whatever Decimal::fromString makes of an
// empty string.
Decimal amountOf(const QDomElement &e, const QString &child)
{
    return Decimal::fromString(e.firstChildElement(child).firstChildElement(QStringLiteral("TotalAmount")).text());
}

// Succeeds only if the file opens and every byte is written.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The three DIR3 centres of a public-administration customer (the fourth left out).
void setCentres(fb::Connection &c, int cliente, const QString &oficina, const QString &organo, const QString &unidad)
{
    // The fourth centre column is never set, so each call leaves it as it was.
    fb::execute(c,
                QStringLiteral("UPDATE CLIENTES SET ADMIN_PUBLICA = 1, DIR3_OFICINA_CONTABLE = ?, "
                               "DIR3_ORGANO_GESTOR = ?, DIR3_UNIDAD_TRAMITADORA = ? WHERE ID = ?"),
                {oficina, organo, unidad, cliente});
}

// Runs a program with stdout and stderr merged and waits up to two minutes. A crash or a failed
// start reports code -1, and the returned text is used as a failure message.
QString run(const QString &program, const QStringList &args, int *code)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

} // namespace

// One database and one temporary folder serve every test. Some tests change customers, so the
// tests share those changes.
class TstFacturae : public QObject
{
    Q_OBJECT

private:
    TestDb m_db;
    QTemporaryDir m_dir;
    // Paths to the PKCS#12 bundle and the PEM certificate that initTestCase creates.
    QString m_p12, m_certPem;

    // Picks the lowest-id issued invoice (type FV, numbered, not a proforma) that meets an extra
    // SQL condition over V (the sale) and C (its customer). It returns 0 when nothing matches,
    // since a NULL toInt()s to 0.
    int invoiceWhere(const QString &condition)
    {
        return fb::queryValue(
                   m_db.connection(),
                   QStringLiteral("SELECT FIRST 1 V.ID FROM VENTAS V LEFT JOIN CLIENTES C ON C.ID = V.ORIGEN "
                                  "WHERE V.TIPO = 'FV' AND V.NUMDOCU IS NOT NULL AND "
                                  "COALESCE(V.PROFORMA, 0) <> 1 AND (%1) ORDER BY V.ID")
                       .arg(condition))
            .toInt();
    }

    // Asks xmlsec1 to verify the file against the test certificate. The XAdES SignedProperties
    // element is registered as an Id attribute so its reference resolves. Exit code 0 means it
    // verified.
    QString verify(const QString &file, int *code)
    {
        return run(QStringLiteral("xmlsec1"),
                   {QStringLiteral("--verify"), QStringLiteral("--id-attr:Id"),
                    kNsXades + QStringLiteral(":SignedProperties"), QStringLiteral("--trusted-pem"), m_certPem, file},
                   code);
    }

private slots:
    // Every signing test depends on openssl being able to create this certificate.
    void initTestCase()
    {
        QVERIFY(m_db.isValid());
        QVERIFY(m_dir.isValid());
        // A self-signed certificate of the company, made for this run.
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        m_certPem = m_dir.filePath(QStringLiteral("cert.pem"));
        m_p12 = m_dir.filePath(QStringLiteral("empresa.p12"));
        int code = 0;
        // A key and a self-signed certificate, with no passphrase on the key.
        QString said = run(QStringLiteral("openssl"),
                           {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", m_certPem, "-days",
                            "30", "-subj", "/C=ES/O=Empresa de prueba/CN=B00000000"},
                           &code);
        QVERIFY2(code == 0, qPrintable(said));
        // Bundles them into the PKCS#12 file that signing takes, protected by the test password.
        said = run(QStringLiteral("openssl"),
                   {"pkcs12", "-export", "-inkey", key, "-in", m_certPem, "-out", m_p12, "-passout", "pass:s3creto"},
                   &code);
        QVERIFY2(code == 0, qPrintable(said));
    }

    // Invoices of every shape the company issues: the file validates and its figures are the
    // stored invoice's, each part adding up to the next.
    void validFiles_data()
    {
        // Each row holds an SQL condition handed to invoiceWhere. The row's tag also selects the
        // extra checks made at the end of validFiles.
        QTest::addColumn<QString>("condition");
        QTest::newRow("21 % only") << "V.IVA1 = 21 AND V.IMPIVA = V.IMPIVA1 AND V.IMPIVA1 <> 0";
        QTest::newRow("10 %") << "(V.IVA2 = 10 AND V.IMPIVA2 <> 0) OR (V.IVA1 = 10 AND V.IMPIVA1 <> 0)";
        QTest::newRow("4 %") << "(V.IVA3 = 4 AND V.IMPIVA3 <> 0) OR (V.IVA1 = 4 AND V.IMPIVA1 <> 0)";
        QTest::newRow("equivalence surcharge") << "V.RECARGO = 1 AND V.IMPRE <> 0";
        QTest::newRow("discount") << "V.IMPDTO <> 0";
        QTest::newRow("withholding") << "V.IMPIRPF <> 0";
        QTest::newRow("rectifying") << "V.SERIE = 'R' AND V.IDFAC_ORIGEN IS NOT NULL";
        QTest::newRow("foreign customer") << "V.PAIS IS NOT NULL AND V.PAIS <> '724'";
        QTest::newRow("person") << "C.NOMBRE STARTING WITH 'Marta'";
        QTest::newRow("public administration") << "C.NOMBRE STARTING WITH 'Ayuntamiento'";
    }
    // Writes the file, validates it against the schema, compares the totals with the stored
    // columns and checks that the partial sums agree.
    void validFiles()
    {
        QFETCH(QString, condition);
        fb::Connection &c = m_db.connection();
        const int id = invoiceWhere(condition);
        QVERIFY2(id > 0, "the demo company has no such invoice");
        const int cliente = fb::queryValue(c, QStringLiteral("SELECT ORIGEN FROM VENTAS WHERE ID = ?"), {id}).toInt();
        // The public-administration row first gets its three centres written, since the file
        // cannot be made without them.
        const bool administracion = QByteArray(QTest::currentDataTag()) == "public administration";
        if (administracion)
            setCentres(c, cliente, QStringLiteral("L01450001"), QStringLiteral("L01450002"),
                       QStringLiteral("L01450003"));

        // The XML is included in the failure message, so a schema error can be read in context.
        const QByteArray xml = facturaeXml(c, id);
        const QString path = m_dir.filePath(QStringLiteral("%1.xml").arg(id));
        QVERIFY(write(path, xml));
        const QString errors = xmlSchemaErrors(path, kSchema);
        QVERIFY2(errors.isEmpty(), qPrintable(errors + QString::fromUtf8(xml)));

        QDomDocument dom;
        QVERIFY(dom.setContent(xml));
        const QDomElement root = dom.documentElement();
        const auto total = [&](const char *name) { return Decimal::fromString(firstText(root, QLatin1String(name))); };
        // Each total is compared exactly with its stored column. The tax outputs are VAT plus
        // surcharge, rounded to cents.
        QCOMPARE(total("InvoiceTotal"), stored(c, QStringLiteral("TOTAL"), id));
        QCOMPARE(total("TotalGrossAmount"), stored(c, QStringLiteral("BASE"), id));
        QCOMPARE(total("TotalGrossAmountBeforeTaxes"), stored(c, QStringLiteral("BASEDES"), id));
        QCOMPARE(total("TotalTaxOutputs"),
                 stored(c, QStringLiteral("COALESCE(IMPIVA, 0) + COALESCE(IMPRE, 0)"), id).roundedCents());
        QCOMPARE(total("TotalTaxesWithheld"), stored(c, QStringLiteral("COALESCE(IMPIRPF, 0)"), id));
        // The invoice total must equal the taxable base, plus taxes, minus withholding. For
        // example, 100.00 + 21.00 - 15.00 = 106.00.
        QCOMPARE(total("InvoiceTotal"),
                 total("TotalGrossAmountBeforeTaxes") + total("TotalTaxOutputs") - total("TotalTaxesWithheld"));
        // The instalment is compared as text, so its formatting must match too.
        QCOMPARE(firstText(root, QStringLiteral("InstallmentAmount")), firstText(root, QStringLiteral("InvoiceTotal")));

        // The taxes by rate add up to the taxable total and to the tax outputs.
        Decimal bases, cuotas;
        // Looks only at the TaxesOutputs directly under the first Invoice element.
        const QDomElement outputs =
            root.elementsByTagName(QStringLiteral("Invoice")).item(0).firstChildElement(QStringLiteral("TaxesOutputs"));
        for (QDomElement tax = outputs.firstChildElement(QStringLiteral("Tax")); !tax.isNull();
             tax = tax.nextSiblingElement(QStringLiteral("Tax"))) {
            bases += amountOf(tax, QStringLiteral("TaxableBase"));
            cuotas += amountOf(tax, QStringLiteral("TaxAmount"));
            // The surcharge is added only where the element exists, so taxes without one still add
            // up.
            if (!tax.firstChildElement(QStringLiteral("EquivalenceSurchargeAmount")).isNull())
                cuotas += amountOf(tax, QStringLiteral("EquivalenceSurchargeAmount"));
        }
        QCOMPARE(bases, total("TotalGrossAmountBeforeTaxes"));
        QCOMPARE(cuotas, total("TotalTaxOutputs"));

        // Extra checks chosen by the data row's tag. The public-administration branch uses the
        // flag set earlier.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag == QLatin1String("rectifying")) {
            QCOMPARE(firstText(root, QStringLiteral("InvoiceClass")), QStringLiteral("OR"));
            // The original invoice's number, trimmed to compare with the Corrective element.
            const QString origen = fb::queryValue(c,
                                                  QStringLiteral("SELECT O.NUMDOCU FROM VENTAS V JOIN VENTAS O ON "
                                                                 "O.ID = V.IDFAC_ORIGEN WHERE V.ID = ?"),
                                                  {id})
                                       .toString()
                                       .trimmed();
            const QDomElement corrective = root.elementsByTagName(QStringLiteral("Corrective")).item(0).toElement();
            QCOMPARE(corrective.firstChildElement(QStringLiteral("InvoiceNumber")).text(), origen);
            QVERIFY(!corrective.firstChildElement(QStringLiteral("ReasonCode")).text().isEmpty());
        } else if (tag == QLatin1String("foreign customer")) {
            const QDomElement buyer = root.elementsByTagName(QStringLiteral("BuyerParty")).item(0).toElement();
            // The residence code must be one of the two listed.
            QVERIFY(QStringList({"U", "E"}).contains(firstText(buyer, QStringLiteral("ResidenceTypeCode"))));
            QVERIFY(!buyer.elementsByTagName(QStringLiteral("OverseasAddress")).isEmpty());
        } else if (tag == QLatin1String("person")) {
            const QDomElement buyer = root.elementsByTagName(QStringLiteral("BuyerParty")).item(0).toElement();
            QCOMPARE(firstText(buyer, QStringLiteral("PersonTypeCode")), QStringLiteral("F"));
            // A person's Name holds only the first name the query matched.
            QCOMPARE(firstText(buyer, QStringLiteral("Name")), QStringLiteral("Marta"));
        } else if (administracion) {
            QStringList roles;
            const QDomNodeList centres = root.elementsByTagName(QStringLiteral("AdministrativeCentre"));
            for (int i = 0; i < centres.size(); ++i)
                roles << firstText(centres.item(i).toElement(), QStringLiteral("RoleTypeCode")) + QLatin1Char('=') +
                             firstText(centres.item(i).toElement(), QStringLiteral("CentreCode"));
            // Role and code pairs, in document order, must match what setCentres stored.
            QCOMPARE(roles, QStringList({"01=L01450001", "02=L01450002", "03=L01450003"}));
        }
    }

    // A public administration without its centres gets no file, and is told which ones it lacks.
    void publicAdministrationWithoutCentres()
    {
        fb::Connection &c = m_db.connection();
        const int id = invoiceWhere(QStringLiteral("C.NOMBRE STARTING WITH 'Ayuntamiento'"));
        QVERIFY(id > 0);
        const int cliente = fb::queryValue(c, QStringLiteral("SELECT ORIGEN FROM VENTAS WHERE ID = ?"), {id}).toInt();
        // Spaces only must count as missing, just like an empty value.
        setCentres(c, cliente, QStringLiteral("L01450001"), QString(), QStringLiteral("  "));
        try {
            facturaeXml(c, id);
            QFAIL("a file was made without the centres");
        } catch (const DatasetError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("órgano gestor (02)")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("unidad tramitadora (03)")), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QStringLiteral("oficina contable")), qPrintable(e.message()));
        }
        // Puts the centres back, so the same invoice then makes a file and later tests find
        // complete centres.
        setCentres(c, cliente, QStringLiteral("L01450001"), QStringLiteral("L01450002"), QStringLiteral("L01450003"));
        QVERIFY(!facturaeXml(c, id).isEmpty());
    }

    // Signed with the company's certificate: schema-valid, verified by xmlsec1, with its signing
    // time, certificate digest and policy; a changed amount breaks it.
    void signedFileVerifiesAndTamperingFails()
    {
        // The test is skipped rather than failed when xmlsec1 is not installed.
        if (QStandardPaths::findExecutable(QStringLiteral("xmlsec1")).isEmpty())
            QSKIP("xmlsec1 is not installed");
        fb::Connection &c = m_db.connection();
        const int id = invoiceWhere(QStringLiteral("V.IMPIVA <> 0"));
        QVERIFY(id > 0);
        // A fixed signing time, so the SigningTime text can be compared exactly.
        const QDateTime when(QDate(2025, 3, 21), QTime(10, 15), Qt::UTC);
        const QByteArray signedXml = firmaFacturae(facturaeXml(c, id), {m_p12, QByteArray("s3creto")}, when);
        const QString path = m_dir.filePath(QStringLiteral("signed.xsig"));
        QVERIFY(write(path, signedXml));
        const QString errors = xmlSchemaErrors(path, kSchema);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        int code = 0;
        QString said = verify(path, &code);
        QVERIFY2(code == 0, qPrintable(said));

        QDomDocument dom;
        // Parsed with namespaces enabled, so the elementsByTagNameNS lookups below can match.
        QVERIFY(dom.setContent(signedXml, true));
        const QDomElement root = dom.documentElement();
        QCOMPARE(root.elementsByTagNameNS(kNsXades, QStringLiteral("SigningTime")).item(0).toElement().text(),
                 QStringLiteral("2025-03-21T10:15:00Z"));
        QCOMPARE(root.elementsByTagNameNS(kNsXades, QStringLiteral("Identifier")).item(0).toElement().text(),
                 kPoliticaFirma);
        const QDomElement policyHash =
            root.elementsByTagNameNS(kNsXades, QStringLiteral("SigPolicyHash")).item(0).toElement();
        // The policy digest must be the constant the signature code declares.
        QCOMPARE(policyHash
                     .elementsByTagNameNS(QStringLiteral("http://www.w3.org/2000/09/xmldsig#"),
                                          QStringLiteral("DigestValue"))
                     .item(0)
                     .toElement()
                     .text(),
                 kHashPoliticaFirma);
        // The certificate digest is the SHA-256 of the certificate the signature carries.
        const QString certificate = root.elementsByTagNameNS(QStringLiteral("http://www.w3.org/2000/09/xmldsig#"),
                                                             QStringLiteral("X509Certificate"))
                                        .item(0)
                                        .toElement()
                                        .text()
                                        .remove(QRegularExpression(QStringLiteral("\\s")));
        // The certificate is base64 with whitespace removed. It is decoded, hashed with SHA-256
        // and re-encoded, which gives the form that CertDigest must hold.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromBase64(certificate.toLatin1()), QCryptographicHash::Sha256)
                .toBase64());
        const QDomElement certDigest =
            root.elementsByTagNameNS(kNsXades, QStringLiteral("CertDigest")).item(0).toElement();
        QCOMPARE(certDigest
                     .elementsByTagNameNS(QStringLiteral("http://www.w3.org/2000/09/xmldsig#"),
                                          QStringLiteral("DigestValue"))
                     .item(0)
                     .toElement()
                     .text(),
                 digest);
        // Guards against the digest comparison matching the hash of an empty certificate.
        QVERIFY(!certificate.isEmpty());
        // The password must not leak into the signed output.
        QVERIFY(!signedXml.contains("s3creto"));

        // One cent more on the invoice's total: the signature no longer holds.
        const QByteArray totalTag = "<InvoiceTotal>";
        // Text between the first <InvoiceTotal> and the next '<', meaning the amount inside the
        // signed part.
        const qsizetype at = signedXml.indexOf(totalTag) + totalTag.size();
        const qsizetype end = signedXml.indexOf('<', at);
        const Decimal amount = Decimal::fromString(QString::fromLatin1(signedXml.mid(at, end - at)));
        QByteArray tampered = signedXml;
        // Adds one cent and writes the result back in place of the original text.
        tampered.replace(at, end - at, (amount + Decimal::fromString(QStringLiteral("0.01"))).toString().toLatin1());
        const QString tamperedPath = m_dir.filePath(QStringLiteral("tampered.xsig"));
        QVERIFY(write(tamperedPath, tampered));
        said = verify(tamperedPath, &code);
        // Verification must now fail, with any nonzero exit code.
        QVERIFY2(code != 0, qPrintable(said));
    }

    // The command line: a signed file beside an untouched database, never over an existing file
    // without --overwrite nor over the database, an unsigned .xml with its warning, and the file
    // kept in the document store linked to its invoice.
    void commandLine()
    {
        // A separate database copy, so the commandLine documents it stores do not touch m_db.
        TestDb db; // its file stays closed while the command runs
        QVERIFY(db.isValid());
        const int id = invoiceWhere(QStringLiteral("V.IMPIVA <> 0"));
        const QString numdocu =
            fb::queryValue(m_db.connection(), QStringLiteral("SELECT NUMDOCU FROM VENTAS WHERE ID = ?"), {id})
                .toString()
                .trimmed();
        const QString password = m_dir.filePath(QStringLiteral("clave.txt"));
        QVERIFY(write(password, "s3creto\n"));
        const QString out = m_dir.filePath(QStringLiteral("cli.xsig"));
        // Every run addresses the invoice by its trimmed number, not by its id.
        const QStringList base{"facturae", "--db", db.path(), "--invoice", numdocu};

        // The password is given in a file so that it never appears among the arguments.
        CliRun r = runCli(base + QStringList{"--out", out, "--cert", m_p12, "--password-file", password});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
        QVERIFY(!r.output.contains(QStringLiteral("s3creto")));
        int code = 0;
        const QString said = verify(out, &code);
        QVERIFY2(code == 0, qPrintable(said));

        // Replaces the output with other content. Without --overwrite the command must refuse,
        // name the flag and leave "mine" untouched.
        QVERIFY(write(out, "mine"));
        r = runCli(base + QStringList{"--out", out, "--cert", m_p12, "--password-file", password});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.output.contains(QStringLiteral("--overwrite")), qPrintable(r.output));
        QFile kept(out);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("mine"));
        kept.close();
        // With --overwrite the file is replaced by one that verifies again.
        r = runCli(base + QStringList{"--out", out, "--cert", m_p12, "--password-file", password, "--overwrite"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
        QVERIFY2(verify(out, &code).size() >= 0 && code == 0, "the replaced file does not verify");

        // An output path equal to the database must fail even with --overwrite, and the database
        // size must not change.
        const QFileInfo before(db.path());
        r = runCli(base + QStringList{"--out", db.path(), "--overwrite"});
        QVERIFY(r.exitCode != 0);
        QCOMPARE(QFileInfo(db.path()).size(), before.size());

        // Without a certificate: an unsigned .xml, and a warning that it will be refused.
        r = runCli(base + QStringList{"--out", m_dir.filePath(QStringLiteral("plain.xsig"))});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
        QVERIFY2(r.output.contains(QStringLiteral("FACe")), qPrintable(r.output));
        // With no certificate, the .xsig path comes out as .xml, and no .xsig is written.
        const QString plain = m_dir.filePath(QStringLiteral("plain.xml"));
        QVERIFY(QFile::exists(plain));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("plain.xsig"))));
        QVERIFY2(xmlSchemaErrors(plain, kSchema).isEmpty(), qPrintable(xmlSchemaErrors(plain, kSchema)));

        // Documents of type 4 linked to this invoice, in the order stored. Two signed runs and one
        // unsigned run give .XSIG, .XSIG, .XML. The refused runs store nothing.
        fb::Statement st(db.connection(), QStringLiteral("SELECT EXT FROM DOCUMENTOS WHERE TIPO = 4 AND ORIGEN = ? "
                                                         "AND NOMBRE IS NOT NULL ORDER BY ID"));
        st.bind(0, id);
        st.execute();
        QStringList kinds;
        while (st.fetch())
            kinds << st.value(0).toString().trimmed();
        QCOMPARE(kinds, QStringList({".XSIG", ".XSIG", ".XML"}));
    }

    // A wrong password must fail with an error that names the certificate file but never the
    // password tried.
    void wrongPasswordIsRefusedWithoutShowingIt()
    {
        fb::Connection &c = m_db.connection();
        const int id = invoiceWhere(QStringLiteral("V.IMPIVA <> 0"));
        try {
            firmaFacturae(facturaeXml(c, id), {m_p12, QByteArray("no-es-esta")});
            QFAIL("signed with a wrong password");
        } catch (const DatasetError &e) {
            QVERIFY(e.message().contains(m_p12));
            QVERIFY(!e.message().contains(QStringLiteral("no-es-esta")));
        }
    }
};

QTEST_GUILESS_MAIN(TstFacturae)
#include "tst_facturae.moc"

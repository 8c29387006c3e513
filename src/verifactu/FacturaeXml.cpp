/*
 * Builds the unsigned Facturae 3.2.2 XML of one sales invoice (VENTAS, type FV) from the database.
 * facturaeXml reads the invoice row, takes the seller from the company record and the buyer from
 * the invoice's own name and address fields. It checks both, collecting every missing item into
 * one DatasetError before writing anything; a public-administration customer must also have its
 * three required DIR3 codes. It then groups the four tax slots by rate and writes, in the schema's
 * order, the header, both parties, the invoice header with any correction data, taxes, totals, the
 * lines from LIN_VEN and one instalment. The root carries the fe prefix that firmaFacturae looks
 * for when it signs.
 */
#include "FacturaeXml.h"

#include "base/Decimal.h"
#include "base/Texts.h"
#include "data/DatasetErrors.h"
#include "data/fb/Statement.h"
#include "verifactu/VerifactuRecord.h"

#include <QDate>
#include <QMap>
#include <QSet>
#include <QVariant>
#include <QXmlStreamWriter>

namespace quorvel::verifactu {

namespace {

Decimal dec(const QVariant &v) { return Decimal::fromVariant(v); }

// Amounts with two decimals ("1234.50"), rates and prices with what they carry (up to eight).
QString money(const Decimal &d) { return importe(d.roundedCents().toDouble()); }
QString exact(const Decimal &d)
{
    // Rounds to eight decimals and keeps the digits the value carries. Text with no decimal point
    // gets ".00", so "5" becomes "5.00".
    const Decimal r = d.rounded(8);
    const QString s = r.toString();
    return s.contains(QLatin1Char('.')) ? s : s + QStringLiteral(".00");
}
// Rates go through the same two-decimal rounding as amounts.
QString rate2(const Decimal &d) { return money(d); }

const QSet<QString> &euCountries()
{
    // The EU member codes. Spain is among them, but residencia tests for Spain first.
    static const QSet<QString> eu{"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GR", "HR", "HU",
                                  "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"};
    return eu;
}

struct Pais
{
    // Spain by default: empty keys, unknown keys and rows with either code blank all leave these
    // values.
    QString iso2 = QStringLiteral("ES");
    QString iso3 = QStringLiteral("ESP");
};

// A country key of PAISES (Spain for an empty or unknown key).
Pais paisDe(fb::Connection &c, const QString &key)
{
    Pais p;
    const QString k = key.trimmed();
    if (k.isEmpty())
        return p;
    fb::Statement st(c, QStringLiteral("SELECT ISO2, ISO3 FROM PAISES WHERE ID = ?"));
    st.bind(0, k);
    st.execute();
    // The two codes are taken only when both are filled, so the pair never mixes a found code with
    // the Spanish default.
    if (st.fetch() && !st.value(0).toString().trimmed().isEmpty() && !st.value(1).toString().trimmed().isEmpty()) {
        p.iso2 = st.value(0).toString().trimmed().toUpper();
        p.iso3 = st.value(1).toString().trimmed().toUpper();
    }
    return p;
}

QString provinciaDe(fb::Connection &c, const QVariant &id)
{
    // A null province gives an empty text, which address() replaces with the town.
    if (id.isNull())
        return {};
    return fb::queryValue(c, QStringLiteral("SELECT DESCRIPCION FROM PROVINCIAS WHERE ID = ?"), {id.toInt()})
        .toString()
        .simplified();
}

// A party as the file names it.
struct Parte
{
    QString nif;
    QString nombre;
    QString domicilio, poblacion, cdpostal, provincia;
    Pais pais;
    bool espana() const { return pais.iso2 == QLatin1String("ES"); }
    // A Spanish tax id of a person (DNI or NIE) rather than of a company.
    bool fisica() const
    {
        // A person needs a Spanish party, a tax id and a name of at least two words. A leading
        // digit or K, L, M, X, Y or Z then marks a person, so "12345678Z" gives F and "B12345678"
        // gives J. A one-word name always gives J.
        if (!espana() || nif.isEmpty() || nombre.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() < 2)
            return false;
        const QChar first = nif.at(0);
        return first.isDigit() || QStringLiteral("KLMXYZ").contains(first);
    }
    QString residencia() const
    {
        // Gives R for Spain, U for another EU country and E for any other code, including one not
        // in the list.
        return espana()                            ? QStringLiteral("R")
               : euCountries().contains(pais.iso2) ? QStringLiteral("U")
                                                   : QStringLiteral("E");
    }
};

// A Spanish post code has five digits; others are written as they come.
bool postCodeOk(const QString &cp)
{
    return cp.size() == 5 && std::all_of(cp.begin(), cp.end(), [](QChar ch) { return ch.isDigit(); });
}

void missingOf(const Parte &p, bool seller, QStringList &missing)
{
    // Appends one message per problem, using separate text ids for seller and buyer. The problems
    // are a tax id under three characters, no name, no street or town, and, for Spain only, a post
    // code that is not five digits.
    if (p.nif.size() < 3)
        missing << txt(seller ? 4708 : 4709);
    if (p.nombre.isEmpty())
        missing << txt(seller ? 4710 : 4711);
    if (p.domicilio.isEmpty() || p.poblacion.isEmpty())
        missing << txt(seller ? 4712 : 4713);
    if (p.espana() && !postCodeOk(p.cdpostal))
        missing << txt(seller ? 4714 : 4715);
}

void text(QXmlStreamWriter &w, const char *name, const QString &value)
{
    w.writeTextElement(QLatin1String(name), value);
}

void address(QXmlStreamWriter &w, const Parte &p)
{
    // The address element depends on the country. Spanish parties get a separate post code and
    // town; others get one field joining them. Each value is cut to the width written here, and a
    // missing province is replaced with the town.
    if (p.espana()) {
        w.writeStartElement(QStringLiteral("AddressInSpain"));
        text(w, "Address", p.domicilio.left(80));
        text(w, "PostCode", p.cdpostal);
        text(w, "Town", p.poblacion.left(50));
        text(w, "Province", (p.provincia.isEmpty() ? p.poblacion : p.provincia).left(20));
        text(w, "CountryCode", p.pais.iso3);
    } else {
        w.writeStartElement(QStringLiteral("OverseasAddress"));
        text(w, "Address", p.domicilio.left(80));
        // simplified() removes the stray space left when the post code is empty.
        text(w, "PostCodeAndTown", QStringList{p.cdpostal, p.poblacion}.join(QLatin1Char(' ')).simplified().left(50));
        text(w, "Province", (p.provincia.isEmpty() ? p.poblacion : p.provincia).left(20));
        text(w, "CountryCode", p.pais.iso3);
    }
    w.writeEndElement();
}

struct Centro
{
    // An administrative centre of the buyer: its DIR3 code, the role code and the text id of the
    // role's name.
    QString codigo;
    const char *rol;
    int nombre; // text id of its description
};

void party(QXmlStreamWriter &w, const char *element, const Parte &p, const QList<Centro> &centros)
{
    // Writes the tax identification, then any centres, then the person or company with its
    // address. The person type, residence and name split all follow fisica() and residencia().
    w.writeStartElement(QLatin1String(element));
    w.writeStartElement(QStringLiteral("TaxIdentification"));
    text(w, "PersonTypeCode", p.fisica() ? QStringLiteral("F") : QStringLiteral("J"));
    text(w, "ResidenceTypeCode", p.residencia());
    text(w, "TaxIdentificationNumber", p.nif.left(30));
    w.writeEndElement();
    if (!centros.isEmpty()) {
        w.writeStartElement(QStringLiteral("AdministrativeCentres"));
        for (const Centro &centro : centros) {
            w.writeStartElement(QStringLiteral("AdministrativeCentre"));
            text(w, "CentreCode", centro.codigo);
            text(w, "RoleTypeCode", QString::fromLatin1(centro.rol));
            // Each centre repeats the party's own address.
            address(w, p);
            text(w, "CentreDescription", txt(centro.nombre));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    if (p.fisica()) {
        // Name and surnames: the first word is the name, the next the first surname, the rest the
        // second one (compound names are rarer than compound surnames on an invoice).
        const QStringList words = p.nombre.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        w.writeStartElement(QStringLiteral("Individual"));
        text(w, "Name", words.value(0).left(40));
        text(w, "FirstSurname", words.value(1).left(40));
        if (words.size() > 2)
            text(w, "SecondSurname", words.mid(2).join(QLatin1Char(' ')).left(40));
    } else {
        w.writeStartElement(QStringLiteral("LegalEntity"));
        text(w, "CorporateName", p.nombre.left(80));
    }
    address(w, p);
    // Closes Individual or LegalEntity, then the party element itself.
    w.writeEndElement();
    w.writeEndElement();
}

void amount(QXmlStreamWriter &w, const char *element, const Decimal &d)
{
    w.writeStartElement(QLatin1String(element));
    text(w, "TotalAmount", money(d));
    w.writeEndElement();
}

// Takes the seller from the first row of EMPRESA. With no row the Parte stays empty, and missingOf
// then reports each of its fields.
Parte vendedor(fb::Connection &c)
{
    fb::Statement st(
        c, QStringLiteral("SELECT NOMBRE, CIF, DOMICILIO, POBLACION, CDPOSTAL, PROVINCIA, PAIS FROM EMPRESA"));
    st.execute();
    Parte p;
    if (!st.fetch())
        return p;
    p.nombre = st.value(0).toString().simplified();
    p.nif = limpiaNif(st.value(1).toString());
    p.domicilio = st.value(2).toString().simplified();
    p.poblacion = st.value(3).toString().simplified();
    p.cdpostal = st.value(4).toString().trimmed();
    const QVariant provincia = st.value(5);
    const QString pais = st.value(6).toString();
    // The statement is closed before the province and country lookups run their own queries on the
    // same connection.
    st.close();
    p.provincia = provinciaDe(c, provincia);
    p.pais = paisDe(c, pais);
    return p;
}

// Why an invoice corrects another, as the format codes it, from the kind of rectifying invoice.
QPair<QString, QString> motivoRectificacion(const QString &tipo)
{
    // R2 and R3 give code 85, and R4 and R5 give code 10. Any other kind, including R1 or an empty
    // one, falls to code 16.
    if (tipo == QLatin1String("R2") || tipo == QLatin1String("R3"))
        return {QStringLiteral("85"), QStringLiteral("Base imponible modificada cuotas repercutidas no satisfechas. "
                                                     "Auto de declaración de concurso")};
    if (tipo == QLatin1String("R4") || tipo == QLatin1String("R5"))
        return {QStringLiteral("10"), QStringLiteral("Detalle Operación")};
    return {QStringLiteral("16"), QStringLiteral("Base imponible")};
}

struct Impuesto
{
    // The sums for one VAT rate across the invoice's slots.
    Decimal rate, base, cuota, re, cuotaRe;
};

} // namespace

int facturaPorNumero(fb::Connection &c, const QString &numdocu)
{
    // Finds the lowest-ID invoice of type FV, not pro-forma, with the trimmed number. toInt gives
    // 0 for a null value.
    return fb::queryValue(c,
                          QStringLiteral("SELECT FIRST 1 ID FROM VENTAS WHERE TIPO = 'FV' AND NUMDOCU = ? "
                                         "AND COALESCE(PROFORMA, 0) <> 1 ORDER BY ID"),
                          {numdocu.trimmed()})
        .toInt();
}

QStringList centrosQueFaltan(fb::Connection &c, int clienteId)
{
    // Only customers flagged ADMIN_PUBLICA = 1 are checked, so an unknown or private customer
    // gives an empty list. The three DIR3 codes read here are required; the proposing body, which
    // facturaeXml reads later, is not.
    fb::Statement st(c, QStringLiteral("SELECT ADMIN_PUBLICA, DIR3_OFICINA_CONTABLE, DIR3_ORGANO_GESTOR, "
                                       "DIR3_UNIDAD_TRAMITADORA FROM CLIENTES WHERE ID = ?"));
    st.bind(0, clienteId);
    st.execute();
    QStringList missing;
    if (!st.fetch() || st.value(0).toInt() != 1)
        return missing;
    const int names[] = {4703, 4704, 4705};
    for (int i = 0; i < 3; ++i)
        if (st.value(i + 1).toString().trimmed().isEmpty())
            missing << txt(names[i]);
    return missing;
}

QByteArray facturaeXml(fb::Connection &c, int ventaId)
{
    // Only invoices of type FV are accepted; any other ID throws with the ID in the message.
    fb::Statement st(c, QStringLiteral("SELECT * FROM VENTAS WHERE ID = ? AND TIPO = 'FV'"));
    st.bind(0, ventaId);
    st.execute();
    if (!st.fetch())
        throw DatasetError(txt(4706).arg(ventaId));
    const auto v = [&st](const char *name) { return st.value(QString::fromLatin1(name)); };
    const QString numdocu = v("NUMDOCU").toString().trimmed();
    const QDate fechaFactura = v("FECHA").toDate();
    const int cliente = v("ORIGEN").toInt();

    const Parte seller = vendedor(c);
    Parte buyer;
    // Uses the fiscal name when it has text, otherwise the trade name.
    buyer.nombre =
        (v("NOMBREFISCAL").toString().simplified().isEmpty() ? v("NOMBRE") : v("NOMBREFISCAL")).toString().simplified();
    buyer.domicilio = v("DOMICILIO").toString().simplified();
    buyer.poblacion = v("POBLACION").toString().simplified();
    buyer.cdpostal = v("CDPOSTAL").toString().trimmed();
    buyer.pais = paisDe(c, v("PAIS").toString());
    buyer.provincia = provinciaDe(c, v("PROVINCIA"));
    // Spanish tax ids go through limpiaNif; foreign ones only lose their spaces.
    buyer.nif =
        buyer.espana() ? limpiaNif(v("CIF").toString()) : v("CIF").toString().simplified().remove(QLatin1Char(' '));

    QStringList missing;
    // Every gap in number, date, seller and buyer is gathered first, so one error names them all.
    // The DIR3 check runs only after these pass.
    if (numdocu.isEmpty() || !fechaFactura.isValid())
        missing << txt(4716);
    missingOf(seller, true, missing);
    missingOf(buyer, false, missing);
    if (!missing.isEmpty())
        throw DatasetError(txt(4707).arg(numdocu, missing.join(QStringLiteral(", "))));
    const QStringList centrosFaltan = centrosQueFaltan(c, cliente);
    QString nombreCliente = buyer.nombre;
    if (!centrosFaltan.isEmpty())
        throw DatasetError(txt(4702).arg(nombreCliente, centrosFaltan.join(QStringLiteral(", "))));

    QList<Centro> centros;
    {
        // CLIENTES is read again for the centres. The codes become centres with roles 01 to 04 in
        // column order, and an empty code, such as an unset proposing body, is left out.
        fb::Statement cs(c, QStringLiteral("SELECT ADMIN_PUBLICA, DIR3_OFICINA_CONTABLE, DIR3_ORGANO_GESTOR, "
                                           "DIR3_UNIDAD_TRAMITADORA, DIR3_ORGANO_PROPONENTE, IBAN "
                                           "FROM CLIENTES WHERE ID = ?"));
        cs.bind(0, cliente);
        cs.execute();
        if (cs.fetch() && cs.value(0).toInt() == 1) {
            const char *roles[] = {"01", "02", "03", "04"};
            const int names[] = {4703, 4704, 4705, 4717};
            for (int i = 0; i < 4; ++i) {
                const QString code = cs.value(i + 1).toString().trimmed();
                if (!code.isEmpty())
                    centros.append({code, roles[i], names[i]});
            }
        }
    }

    // Taxes by rate, after the invoice's discount, as stored and printed; the extra charges carry
    // no VAT and go to the 0 % rate so that the bases add up to the taxable total.
    const bool recargo = v("RECARGO").toInt() == 1;
    // Keyed by rate, so slots with the same rate merge and the taxes come out in ascending rate.
    // For example, slots at 21 % with bases 100 and 50 and one at 10 % with base 40 give two Tax
    // elements: 10 % on 40, then 21 % on 150.
    QMap<Decimal, Impuesto> taxes;
    for (int n = 1; n <= 4; ++n) {
        const auto col = [&](const char *name) {
            return v(QByteArray(name).append(QByteArray::number(n)).constData());
        };
        const Decimal base = dec(col("BASED"));
        const Decimal cuota = dec(col("IMPIVA"));
        // A slot with neither base nor quota is empty.
        if (base.isZero() && cuota.isZero())
            continue;
        Impuesto &t = taxes[dec(col("IVA"))];
        t.rate = dec(col("IVA"));
        t.base += base;
        t.cuota += cuota;
        // The surcharge is added only when the invoice has RECARGO set and the slot charged one.
        // Its rate is that of the last such slot at this VAT rate.
        if (recargo && !dec(col("IMPRE")).isZero()) {
            t.re = dec(col("RE"));
            t.cuotaRe += dec(col("IMPRE"));
        }
    }
    const Decimal gasto1 = dec(v("GASTO1")).roundedCents();
    const Decimal gasto2 = dec(v("GASTO2")).roundedCents();
    if (!(gasto1 + gasto2).isZero())
        taxes[Decimal()].base += gasto1 + gasto2;
    // An invoice with no filled slot and no charges still writes one tax: slot 1's rate with zero
    // base and quota.
    if (taxes.isEmpty())
        taxes[dec(v("IVA1"))].rate = dec(v("IVA1"));

    const Decimal total = dec(v("TOTAL"));
    const Decimal impdto = dec(v("IMPDTO"));
    const Decimal impirpf = dec(v("IMPIRPF"));
    // These are the invoice-level VAT and surcharge totals as stored, not sums of the grouped
    // slots.
    const Decimal taxOutputs = dec(v("IMPIVA")) + dec(v("IMPRE"));

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // Only the root is in the Facturae namespace, under the prefix fe; every other element is
    // written unqualified.
    w.writeNamespace(kNsFacturae, QStringLiteral("fe"));
    w.writeStartElement(kNsFacturae, QStringLiteral("Facturae"));

    w.writeStartElement(QStringLiteral("FileHeader"));
    text(w, "SchemaVersion", QStringLiteral("3.2.2"));
    text(w, "Modality", QStringLiteral("I"));
    text(w, "InvoiceIssuerType", QStringLiteral("EM"));
    w.writeStartElement(QStringLiteral("Batch"));
    // The batch id is the seller's tax id followed by the invoice number, cut to 70 characters.
    text(w, "BatchIdentifier", (seller.nif + numdocu).left(70));
    text(w, "InvoicesCount", QStringLiteral("1"));
    // With one invoice in the batch, all three batch amounts are its total.
    amount(w, "TotalInvoicesAmount", total);
    amount(w, "TotalOutstandingAmount", total);
    amount(w, "TotalExecutableAmount", total);
    text(w, "InvoiceCurrencyCode", QStringLiteral("EUR"));
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("Parties"));
    party(w, "SellerParty", seller, {});
    party(w, "BuyerParty", buyer, centros);
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("Invoices"));
    w.writeStartElement(QStringLiteral("Invoice"));
    w.writeStartElement(QStringLiteral("InvoiceHeader"));
    text(w, "InvoiceNumber", numdocu.left(20));
    // The series is written only when it has text.
    if (!v("SERIE").toString().trimmed().isEmpty())
        text(w, "InvoiceSeriesCode", v("SERIE").toString().trimmed().left(20));
    text(w, "InvoiceDocumentType", QStringLiteral("FC"));
    // An invoice is corrective when its series is R or it is flagged RECTIFICATIVA.
    const bool rectificativa = v("SERIE").toString() == QLatin1String("R") || v("RECTIFICATIVA").toInt() == 1;
    text(w, "InvoiceClass", rectificativa ? QStringLiteral("OR") : QStringLiteral("OO"));
    if (rectificativa) {
        // The origin number as typed is the fallback. A linked origin invoice found through
        // IDFAC_ORIGEN replaces it and also supplies its series and date.
        QString numeroOrigen = v("NUMDOCU_ORIGEN").toString().trimmed();
        QString serieOrigen;
        QDate fechaOrigen;
        if (v("IDFAC_ORIGEN").toInt() > 0) {
            fb::Statement o(c, QStringLiteral("SELECT NUMDOCU, SERIE, FECHA FROM VENTAS WHERE ID = ?"));
            o.bind(0, v("IDFAC_ORIGEN").toInt());
            o.execute();
            if (o.fetch()) {
                numeroOrigen = o.value(0).toString().trimmed();
                serieOrigen = o.value(1).toString().trimmed();
                fechaOrigen = o.value(2).toDate();
            }
        }
        const auto [code, reason] = motivoRectificacion(v("TIPO_RECTIFICATIVA").toString().trimmed().toUpper());
        w.writeStartElement(QStringLiteral("Corrective"));
        if (!numeroOrigen.isEmpty())
            text(w, "InvoiceNumber", numeroOrigen.left(20));
        if (!serieOrigen.isEmpty())
            text(w, "InvoiceSeriesCode", serieOrigen.left(20));
        text(w, "ReasonCode", code);
        text(w, "ReasonDescription", reason);
        // The tax period is the whole calendar month of the origin invoice, or of this invoice
        // when no origin date is known. A date in April gives the 1st to the 30th.
        const QDate periodo = fechaOrigen.isValid() ? fechaOrigen : fechaFactura;
        w.writeStartElement(QStringLiteral("TaxPeriod"));
        text(w, "StartDate", QDate(periodo.year(), periodo.month(), 1).toString(Qt::ISODate));
        text(w, "EndDate", QDate(periodo.year(), periodo.month(), periodo.daysInMonth()).toString(Qt::ISODate));
        w.writeEndElement();
        // The program's rectifying invoices carry the differences, not the whole invoice again.
        text(w, "CorrectionMethod", QStringLiteral("02"));
        text(w, "CorrectionMethodDescription", QStringLiteral("Rectificación por diferencias"));
        const QString motivo = v("MOTIVO").toString().simplified();
        if (!motivo.isEmpty())
            text(w, "AdditionalReasonDescription", motivo.left(2500));
        if (fechaOrigen.isValid())
            text(w, "InvoiceIssueDate", fechaOrigen.toString(Qt::ISODate));
        w.writeEndElement();
    }
    w.writeEndElement(); // InvoiceHeader

    w.writeStartElement(QStringLiteral("InvoiceIssueData"));
    text(w, "IssueDate", fechaFactura.toString(Qt::ISODate));
    text(w, "InvoiceCurrencyCode", QStringLiteral("EUR"));
    text(w, "TaxCurrencyCode", QStringLiteral("EUR"));
    text(w, "LanguageName", QStringLiteral("es"));
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("TaxesOutputs"));
    // Writes one Tax per rate, in the map's ascending order. The surcharge pair appears only where
    // a surcharge quota was summed.
    for (const Impuesto &t : taxes) {
        w.writeStartElement(QStringLiteral("Tax"));
        text(w, "TaxTypeCode", QStringLiteral("01"));
        text(w, "TaxRate", rate2(t.rate));
        amount(w, "TaxableBase", t.base);
        amount(w, "TaxAmount", t.cuota);
        if (!t.cuotaRe.isZero()) {
            text(w, "EquivalenceSurcharge", rate2(t.re));
            amount(w, "EquivalenceSurchargeAmount", t.cuotaRe);
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    // Withholding is written only when IMPIRPF is non-zero, with BASEDES as its base and IRPF as
    // its rate.
    if (!impirpf.isZero()) {
        w.writeStartElement(QStringLiteral("TaxesWithheld"));
        w.writeStartElement(QStringLiteral("Tax"));
        text(w, "TaxTypeCode", QStringLiteral("04"));
        text(w, "TaxRate", rate2(dec(v("IRPF"))));
        amount(w, "TaxableBase", dec(v("BASEDES")));
        amount(w, "TaxAmount", impirpf);
        w.writeEndElement();
        w.writeEndElement();
    }

    w.writeStartElement(QStringLiteral("InvoiceTotals"));
    // The gross amount is BASE. The discount and charge blocks and their totals appear only when
    // non-zero, and BASEDES is written as the amount before taxes.
    text(w, "TotalGrossAmount", money(dec(v("BASE"))));
    if (!impdto.isZero()) {
        w.writeStartElement(QStringLiteral("GeneralDiscounts"));
        w.writeStartElement(QStringLiteral("Discount"));
        text(w, "DiscountReason", txt(4718));
        text(w, "DiscountRate", exact(dec(v("DTO"))));
        text(w, "DiscountAmount", money(impdto));
        w.writeEndElement();
        w.writeEndElement();
    }
    if (!(gasto1 + gasto2).isZero()) {
        w.writeStartElement(QStringLiteral("GeneralSurcharges"));
        for (int n = 1; n <= 2; ++n) {
            const Decimal g = n == 1 ? gasto1 : gasto2;
            if (g.isZero())
                continue;
            const QString concepto = v(n == 1 ? "CONCEPTO1" : "CONCEPTO2").toString().simplified();
            w.writeStartElement(QStringLiteral("Charge"));
            text(w, "ChargeReason", concepto.isEmpty() ? txt(4719) : concepto);
            text(w, "ChargeAmount", money(g));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    if (!impdto.isZero())
        text(w, "TotalGeneralDiscounts", money(impdto));
    if (!(gasto1 + gasto2).isZero())
        text(w, "TotalGeneralSurcharges", money(gasto1 + gasto2));
    text(w, "TotalGrossAmountBeforeTaxes", money(dec(v("BASEDES"))));
    text(w, "TotalTaxOutputs", money(taxOutputs));
    text(w, "TotalTaxesWithheld", money(impirpf));
    text(w, "InvoiceTotal", money(total));
    text(w, "TotalOutstandingAmount", money(total));
    text(w, "TotalExecutableAmount", money(total));
    w.writeEndElement();

    // Lines: price, quantity and the line's own discount as entered; their amount as stored.
    w.writeStartElement(QStringLiteral("Items"));
    {
        // Lines come in ORDEN order, then by ID.
        fb::Statement ls(c, QStringLiteral("SELECT DESCRIPCION, UNIDADES, PVP, DTO, IVA, TOTAL, ARTICULO "
                                           "FROM LIN_VEN WHERE ORIGEN = ? ORDER BY ORDEN, ID"));
        ls.bind(0, ventaId);
        ls.execute();
        while (ls.fetch()) {
            const Decimal lineTotal = dec(ls.value(5));
            QString descripcion = ls.value(0).toString().simplified();
            // A line without a description falls back to its article code. Only a line with
            // neither text nor amount is dropped.
            if (descripcion.isEmpty())
                descripcion = ls.value(6).toString().simplified();
            if (descripcion.isEmpty() && lineTotal.isZero())
                continue; // a comment line without text
            Decimal quantity = dec(ls.value(1));
            // A zero quantity is treated as 1 so that quantity times price stays meaningful.
            if (quantity.isZero())
                quantity = Decimal(1);
            // Without a price (PVP null), the line total serves as price and cost, with one unit
            // and no discount. With a price, cost is quantity × price and the discount is what the
            // stored total falls short of it. For example, 3 units at 10.00 with a total of 27.00
            // give cost 30.00 and discount 3.00; DTO is added as the rate when non-zero.
            const bool priced = !ls.value(2).isNull();
            const Decimal price = priced ? dec(ls.value(2)) : lineTotal;
            const Decimal cost = priced ? quantity * price : lineTotal;
            const Decimal discount = cost - lineTotal;
            w.writeStartElement(QStringLiteral("InvoiceLine"));
            text(w, "ItemDescription", descripcion.isEmpty() ? txt(3911) : descripcion.left(2500));
            text(w, "Quantity", priced ? quantity.toString() : QStringLiteral("1"));
            text(w, "UnitOfMeasure", QStringLiteral("01"));
            text(w, "UnitPriceWithoutTax", exact(price));
            text(w, "TotalCost", exact(cost));
            if (!discount.isZero()) {
                w.writeStartElement(QStringLiteral("DiscountsAndRebates"));
                w.writeStartElement(QStringLiteral("Discount"));
                text(w, "DiscountReason", txt(4718));
                if (!dec(ls.value(3)).isZero())
                    text(w, "DiscountRate", exact(dec(ls.value(3))));
                text(w, "DiscountAmount", exact(discount));
                w.writeEndElement();
                w.writeEndElement();
            }
            text(w, "GrossAmount", exact(lineTotal));
            const Decimal lineRate = dec(ls.value(4));
            w.writeStartElement(QStringLiteral("TaxesOutputs"));
            w.writeStartElement(QStringLiteral("Tax"));
            text(w, "TaxTypeCode", QStringLiteral("01"));
            text(w, "TaxRate", rate2(lineRate));
            amount(w, "TaxableBase", lineTotal);
            // The line's tax is its stored total times its rate, rounded to cents here on its own,
            // not taken from the invoice's slot quotas.
            amount(w, "TaxAmount", lineTotal.percent(lineRate).roundedCents());
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
        }
    }
    w.writeEndElement(); // Items

    // One instalment: a direct debit from the customer's account when the payment method makes
    // receipts, cash, else a transfer to the company's account.
    {
        // RECIBO wins over EFECTIVO when both are set. With no payment method, or none found, both
        // stay 0 and the payment is a transfer.
        int recibo = 0, efectivo = 0;
        if (!v("FORMAPAGO").isNull()) {
            fb::Statement fp(c, QStringLiteral("SELECT RECIBO, EFECTIVO FROM FPAGO WHERE ID = ?"));
            fp.bind(0, v("FORMAPAGO").toInt());
            fp.execute();
            if (fp.fetch()) {
                recibo = fp.value(0).toInt();
                efectivo = fp.value(1).toInt();
            }
        }
        QString iban;
        // A direct debit takes the customer's IBAN, and a transfer takes the company's account
        // through EMPRESA.CUENTA; cash takes none.
        if (recibo == 1) {
            iban = fb::queryValue(c, QStringLiteral("SELECT IBAN FROM CLIENTES WHERE ID = ?"), {cliente}).toString();
        } else if (efectivo != 1) {
            iban = fb::queryValue(c, QStringLiteral("SELECT C.IBAN FROM CUENTAS C JOIN EMPRESA E ON E.CUENTA = C.ID"))
                       .toString();
        }
        // Spaces are removed and letters upper-cased before the length checks below.
        iban = iban.remove(QLatin1Char(' ')).trimmed().toUpper();
        // The due date falls back to the invoice date.
        const QDate vence = v("F_VENCIMIENTO").toDate().isValid() ? v("F_VENCIMIENTO").toDate() : fechaFactura;
        w.writeStartElement(QStringLiteral("PaymentDetails"));
        w.writeStartElement(QStringLiteral("Installment"));
        text(w, "InstallmentDueDate", vence.toString(Qt::ISODate));
        text(w, "InstallmentAmount", money(total));
        // The payment means is 02 for receipts, 01 for cash and 04 otherwise.
        text(w, "PaymentMeans",
             recibo == 1     ? QStringLiteral("02")
             : efectivo == 1 ? QStringLiteral("01")
                             : QStringLiteral("04"));
        // An account is written only when the cleaned IBAN has at least five characters, and it is
        // cut to 34. A transfer names the company's account to be credited. A receipt names the
        // customer's account to be debited, plus the mandate reference when one is stored.
        if (recibo != 1 && efectivo != 1 && iban.size() >= 5) {
            w.writeStartElement(QStringLiteral("AccountToBeCredited"));
            text(w, "IBAN", iban.left(34));
            w.writeEndElement();
        }
        if (recibo == 1 && iban.size() >= 5) {
            w.writeStartElement(QStringLiteral("AccountToBeDebited"));
            text(w, "IBAN", iban.left(34));
            w.writeEndElement();
            const QString mandato = v("MANDATO").toString().trimmed();
            if (!mandato.isEmpty())
                text(w, "DebitReconciliationReference", mandato.left(60));
        }
        w.writeEndElement();
        w.writeEndElement();
    }

    // Closes Invoice, Invoices and the root in turn, then ends the document.
    w.writeEndElement(); // Invoice
    w.writeEndElement(); // Invoices
    w.writeEndElement(); // Facturae
    w.writeEndDocument();
    return out;
}

} // namespace quorvel::verifactu

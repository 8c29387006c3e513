/*
 * Builds the XML of the registration and annulment records, reads a stored record's XML back, and
 * formats amounts, rates, dates, timestamps and tax ids the way the records carry them. toXml
 * fills a private Writer that puts every element in the kNsInformacion namespace, emitting the
 * elements in a fixed order. leeRegistro walks the XML by element path and keeps only the fields
 * that enter the hash, so that RegistroLeido::hashInput can recompute the input whose hash is
 * stored in Huella. hashFields takes the previous record's hash from encadenamiento.huella, which
 * is empty for the first record of the chain.
 */
#include "VerifactuRecord.h"

#include "base/Decimal.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdlib>

namespace quorvel::verifactu {

AltaHashFields RegistroAlta::hashFields() const
{
    return {factura.nifEmisor, factura.numSerie, factura.fecha,         tipoFactura,
            cuotaTotal,        importeTotal,     encadenamiento.huella, fechaHora};
}

AnulacionHashFields RegistroAnulacion::hashFields() const
{
    return {factura.nifEmisor, factura.numSerie, factura.fecha, encadenamiento.huella, fechaHora};
}

// Rebuilds the hash input from the values read back, choosing the alta or annulment field set by
// the root element seen in leeRegistro, so a stored record can be checked against its own Huella.
QString RegistroLeido::hashInput() const
{
    if (alta)
        return verifactu::hashInput(AltaHashFields{factura.nifEmisor, factura.numSerie, factura.fecha, tipoFactura,
                                                   cuotaTotal, importeTotal, huellaAnterior, fechaHora});
    return verifactu::hashInput(
        AnulacionHashFields{factura.nifEmisor, factura.numSerie, factura.fecha, huellaAnterior, fechaHora});
}

namespace {

// Thin wrapper over QXmlStreamWriter writing into the caller's QString; every element it opens or
// writes is qualified with kNsInformacion.
class Writer
{
public:
    explicit Writer(QString *out) : w(out) {}

    void open(const char *name) { w.writeStartElement(kNsInformacion, QLatin1String(name)); }
    void close() { w.writeEndElement(); }
    void text(const char *name, const QString &value)
    {
        w.writeTextElement(kNsInformacion, QLatin1String(name), value);
    }
    // Empty values are left out altogether rather than written as empty elements.
    void optional(const char *name, const QString &value)
    {
        if (!value.isEmpty())
            text(name, value);
    }

    void root(const char *name)
    {
        // Declaring the namespace before the first element puts the "sf" prefix declaration on the
        // root element, so each record's XML stands on its own when embedded in a message.
        w.writeNamespace(kNsInformacion, QStringLiteral("sf"));
        open(name);
        text("IDVersion", QStringLiteral("1.0"));
    }

    void idFactura(const IdFactura &f, const char *emisor, const char *numSerie, const char *fecha)
    {
        text(emisor, f.nifEmisor);
        text(numSerie, f.numSerie);
        text(fecha, f.fecha);
    }

    // An empty huella means the first record, which carries only PrimerRegistro=S; otherwise the
    // previous invoice's id and hash are nested under RegistroAnterior.
    void encadenamiento(const Encadenamiento &e)
    {
        open("Encadenamiento");
        if (e.primero()) {
            text("PrimerRegistro", QStringLiteral("S"));
        } else {
            open("RegistroAnterior");
            idFactura(e.anterior, "IDEmisorFactura", "NumSerieFactura", "FechaExpedicionFactura");
            text("Huella", e.huella);
            close();
        }
        close();
    }

    void sistema(const SistemaInformatico &s)
    {
        open("SistemaInformatico");
        text("NombreRazon", s.nombreRazon);
        text("NIF", s.nif);
        text("NombreSistemaInformatico", s.nombreSistema);
        text("IdSistemaInformatico", s.idSistema);
        text("Version", s.version);
        text("NumeroInstalacion", s.numeroInstalacion);
        text("TipoUsoPosibleSoloVerifactu", QStringLiteral("S"));
        text("TipoUsoPosibleMultiOT", QStringLiteral("N"));
        text("IndicadorMultiplesOT", QStringLiteral("N"));
        close();
    }

    void sello(const QString &fechaHora, const QString &huella)
    {
        text("FechaHoraHusoGenRegistro", fechaHora);
        text("TipoHuella", QStringLiteral("01"));
        text("Huella", huella);
    }

    QXmlStreamWriter w;
};

} // namespace

// Elements are written in one fixed sequence; inserting a new one elsewhere changes the document's
// element order.
QString toXml(const RegistroAlta &r)
{
    QString out;
    Writer x(&out);
    x.root("RegistroAlta");
    x.open("IDFactura");
    x.idFactura(r.factura, "IDEmisorFactura", "NumSerieFactura", "FechaExpedicionFactura");
    x.close();
    x.text("NombreRazonEmisor", r.nombreEmisor);
    // RechazoPrevio is written only together with Subsanacion, and only when it is not empty.
    if (r.subsanacion) {
        x.text("Subsanacion", QStringLiteral("S"));
        x.optional("RechazoPrevio", r.rechazoPrevio);
    }
    x.text("TipoFactura", r.tipoFactura);
    x.optional("TipoRectificativa", r.tipoRectificativa);
    if (!r.rectificadas.isEmpty()) {
        x.open("FacturasRectificadas");
        for (const IdFactura &f : r.rectificadas) {
            x.open("IDFacturaRectificada");
            x.idFactura(f, "IDEmisorFactura", "NumSerieFactura", "FechaExpedicionFactura");
            x.close();
        }
        x.close();
    }
    x.text("DescripcionOperacion", r.descripcion);
    if (!r.destinatarios.isEmpty()) {
        x.open("Destinatarios");
        for (const Destinatario &d : r.destinatarios) {
            x.open("IDDestinatario");
            x.text("NombreRazon", d.nombreRazon);
            // A recipient with a Spanish NIF uses NIF; any other gets an IDOtro block with
            // optional country, id kind and id.
            if (!d.nif.isEmpty()) {
                x.text("NIF", d.nif);
            } else {
                x.open("IDOtro");
                x.optional("CodigoPais", d.codigoPais);
                x.text("IDType", d.idType);
                x.text("ID", d.id);
                x.close();
            }
            x.close();
        }
        x.close();
    }
    x.open("Desglose");
    for (const Detalle &d : r.desglose) {
        x.open("DetalleDesglose");
        x.text("Impuesto", QStringLiteral("01"));
        // ClaveRegimen is "02" only for E2, "01" for every other calificacion; a value starting
        // with "E" (E1–E6) goes to OperacionExenta, anything else (S1, N1, N2) to
        // CalificacionOperacion.
        x.text("ClaveRegimen", d.calificacion == QLatin1String("E2") ? QStringLiteral("02") : QStringLiteral("01"));
        if (d.calificacion.startsWith(QLatin1Char('E')))
            x.text("OperacionExenta", d.calificacion);
        else
            x.text("CalificacionOperacion", d.calificacion);
        x.optional("TipoImpositivo", d.tipoImpositivo);
        x.text("BaseImponibleOimporteNoSujeto", d.base);
        x.optional("CuotaRepercutida", d.cuota);
        x.optional("TipoRecargoEquivalencia", d.tipoRecargo);
        x.optional("CuotaRecargoEquivalencia", d.cuotaRecargo);
        x.close();
    }
    x.close();
    x.text("CuotaTotal", r.cuotaTotal);
    x.text("ImporteTotal", r.importeTotal);
    x.encadenamiento(r.encadenamiento);
    x.sistema(r.sistema);
    x.sello(r.fechaHora, r.huella);
    x.close();
    return out;
}

QString toXml(const RegistroAnulacion &r)
{
    QString out;
    Writer x(&out);
    x.root("RegistroAnulacion");
    x.open("IDFactura");
    x.idFactura(r.factura, "IDEmisorFacturaAnulada", "NumSerieFacturaAnulada", "FechaExpedicionFacturaAnulada");
    x.close();
    if (r.sinRegistroPrevio)
        x.text("SinRegistroPrevio", QStringLiteral("S"));
    if (r.rechazoPrevio)
        x.text("RechazoPrevio", QStringLiteral("S"));
    x.encadenamiento(r.encadenamiento);
    x.sistema(r.sistema);
    x.sello(r.fechaHora, r.huella);
    x.close();
    return out;
}

// Values are appended rather than assigned because the reader may deliver one element's text in
// several Characters chunks.
RegistroLeido leeRegistro(const QString &xml)
{
    RegistroLeido r;
    QXmlStreamReader in(xml);
    QStringList path;
    bool sawHuella = false;
    while (!in.atEnd()) {
        const auto token = in.readNext();
        if (token == QXmlStreamReader::StartElement) {
            path.append(in.name().toString());
            // The root element decides alta versus annulment: any root other than RegistroAlta is
            // read as an annulment.
            if (path.size() == 1)
                r.alta = path.first() == QLatin1String("RegistroAlta");
            continue;
        }
        if (token == QXmlStreamReader::EndElement) {
            path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::Characters || path.isEmpty())
            continue;
        const QString value = in.text().toString();
        // The path is taken without the root, so the same keys serve both record kinds; for
        // example, text inside RegistroAlta/IDFactura/NumSerieFactura is matched as
        // "IDFactura/NumSerieFactura".
        const QString where = path.mid(1).join(QLatin1Char('/'));
        if (where == QLatin1String("IDFactura/IDEmisorFactura") ||
            where == QLatin1String("IDFactura/IDEmisorFacturaAnulada"))
            r.factura.nifEmisor += value;
        else if (where == QLatin1String("IDFactura/NumSerieFactura") ||
                 where == QLatin1String("IDFactura/NumSerieFacturaAnulada"))
            r.factura.numSerie += value;
        else if (where == QLatin1String("IDFactura/FechaExpedicionFactura") ||
                 where == QLatin1String("IDFactura/FechaExpedicionFacturaAnulada"))
            r.factura.fecha += value;
        else if (where == QLatin1String("TipoFactura"))
            r.tipoFactura += value;
        else if (where == QLatin1String("CuotaTotal"))
            r.cuotaTotal += value;
        else if (where == QLatin1String("ImporteTotal"))
            r.importeTotal += value;
        else if (where == QLatin1String("Encadenamiento/RegistroAnterior/IDEmisorFactura"))
            r.anterior.nifEmisor += value;
        else if (where == QLatin1String("Encadenamiento/RegistroAnterior/NumSerieFactura"))
            r.anterior.numSerie += value;
        else if (where == QLatin1String("Encadenamiento/RegistroAnterior/FechaExpedicionFactura"))
            r.anterior.fecha += value;
        else if (where == QLatin1String("Encadenamiento/RegistroAnterior/Huella"))
            r.huellaAnterior += value;
        else if (where == QLatin1String("FechaHoraHusoGenRegistro"))
            r.fechaHora += value;
        else if (where == QLatin1String("Huella")) {
            r.huella += value;
            sawHuella = true;
        }
    }
    // A record counts as read only when parsing raised no error and a top-level Huella was met;
    // the chained Huella under RegistroAnterior does not count.
    r.ok = !in.hasError() && sawHuella;
    return r;
}

// Rounds to cents, then pads to two decimals: 12.5 gives "12.5", dot at 2, padded to width 5 as
// "12.50"; -12.5 gives "-12.50"; a whole 12 gives "12" with no dot, so ".00" is appended.
QString importe(double value)
{
    const QString plain = Decimal::fromDouble(value).roundedCents().toString();
    const qsizetype dot = plain.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return plain + QStringLiteral(".00");
    return plain.leftJustified(dot + 3, QLatin1Char('0'));
}

QString tipo(double value) { return Decimal::fromDouble(value).rounded(2).toString(); }

QString fecha(const QDate &d) { return d.toString(QStringLiteral("dd-MM-yyyy")); }

// The offset is written from the zone's local time, so UTC gives "+00:00" and not "Z"; an offset
// of -16200 seconds gives 270 minutes and "-04:30".
QString fechaHoraHuso(const QDateTime &moment, const QTimeZone &zone)
{
    const QDateTime local = moment.toTimeZone(zone);
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDate fechaDe(const QString &ddmmyyyy) { return QDate::fromString(ddmmyyyy, QStringLiteral("dd-MM-yyyy")); }

// Upper-cases, keeps only ASCII letters and digits, then strips "ES" only when 11 characters
// remain: "es-12345678z" becomes "ES12345678Z" and then "12345678Z", while a 9-character id
// starting with "ES" is kept whole.
QString limpiaNif(const QString &nif)
{
    QString out;
    for (const QChar c : nif.toUpper())
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out.append(c);
    if (out.size() == 11 && out.startsWith(QLatin1String("ES")))
        out.remove(0, 2);
    return out;
}

} // namespace quorvel::verifactu

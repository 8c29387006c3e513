/*
 * Turns stored sales invoices into chained registration and annulment records in VF_REGISTRO and
 * reads them back for state, checking and export. registraFactura and anulaFactura build a record
 * (altaDe reads VENTAS and LIN_VEN into amounts by rate and by cause), raise VF_CADENA's head with
 * lockChain, link to the previous record's fingerprint and time, seal it, and insert it as
 * PENDIENTE. The registered callback is told only after that insert commits. The state queries go
 * by an invoice's latest record. verificaCadena recomputes every fingerprint and link in ID order,
 * and exportaMensajes wraps the stored XML into messages of at most kMaxRegistrosMensaje records.
 */
#include "VerifactuStore.h"

#include "base/Decimal.h"
#include "base/Texts.h"
#include "data/DatasetErrors.h"
#include "data/RecordRules.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"
#include "verifactu/VerifactuSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace quorvel::verifactu {

namespace {

// One process-wide callback slot, empty until setAvisoRegistros fills it.
std::function<void()> &avisoRegistros()
{
    static std::function<void()> aviso;
    return aviso;
}

void avisaRegistros()
{
    // Runs a copy of the callback, so the function being run is not destroyed if the call replaces
    // the slot. With no callback set, nothing happens.
    if (const std::function<void()> aviso = avisoRegistros())
        aviso();
}

// Set by setSistemaParaPruebas. While non-null, sistemaActual returns it instead of reading the
// settings file. The pointer is not owned, so the caller must keep the object alive.
const SistemaInformatico *&sistemaPruebas()
{
    static const SistemaInformatico *s = nullptr;
    return s;
}

// Raises the chain's head and so takes its lock until the transaction ends; the position of the
// new record. A head raised meanwhile by another workstation's committed record refuses the
// statement alone, which is run again on the new value.
int lockChain(fb::Connection &c)
{
    // The returned ULTIMO is the new record's ID. A head of 41 gives 42, and previousRecord then
    // reads record 41.
    return fb::retryOnUpdateConflict([&c] {
        return fb::queryValue(c,
                              QStringLiteral("UPDATE VF_CADENA SET ULTIMO = ULTIMO + 1 WHERE ID = 1 RETURNING ULTIMO"))
            .toInt();
    });
}

// The previous record's link (issuer, number, date and fingerprint) and its generation time. Both
// are left empty for the chain's first record.
struct Previo
{
    Encadenamiento enlace;
    QString fechaHora;
};

Previo previousRecord(fb::Connection &c, int position)
{
    Previo p;
    // Position 1 has no predecessor, so its link and time stay empty.
    if (position <= 1)
        return p;
    fb::Statement st(c, QStringLiteral("SELECT NIF_EMISOR, NUMSERIE, FECHA_EXPEDICION, HUELLA, FECHA_HORA "
                                       "FROM VF_REGISTRO WHERE ID = ?"));
    st.bind(0, position - 1);
    st.execute();
    // A head pointing past a missing record stops the save instead of chaining on nothing.
    if (!st.fetch())
        throw DatasetError(txt(3906).arg(position - 1));
    p.enlace.anterior = {st.value(0).toString(), st.value(1).toString(), fecha(st.value(2).toDate())};
    p.enlace.huella = st.value(3).toString();
    p.fechaHora = st.value(4).toString();
    st.close();
    return p;
}

// This machine's clock shown in the company's time zone: the time and its offset come from one
// clock, whatever zone the machine or the database server is set to. Never before the previous
// record's time, so the chain's times only go forward when workstations' clocks differ a little.
QString generationTime(fb::Connection &c, const QString &previous)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString stamped = fechaHoraHuso(now, zonaEmpresa(c));
    if (!previous.isEmpty()) {
        // The previous time is parsed with its offset, so it compares correctly with the UTC now.
        // An unreadable previous time is ignored.
        const QDateTime before = QDateTime::fromString(previous, Qt::ISODate);
        // When another workstation's clock ran ahead, the previous string is reused verbatim, so
        // two records can carry the same time.
        if (before.isValid() && before > now)
            return previous;
    }
    return stamped;
}

void insertRecord(fb::Connection &c, int position, const char *tipo, int ventaId, const IdFactura &f,
                  const QString &fechaHora, const QString &huella, const QString &huellaAnterior, const QString &xml)
{
    // Every record starts PENDIENTE with zero attempts. The first record stores NULL rather than
    // an empty text as its previous fingerprint.
    fb::execute(c,
                QStringLiteral("INSERT INTO VF_REGISTRO (ID, TIPO, VENTA, NIF_EMISOR, NUMSERIE, FECHA_EXPEDICION, "
                               "FECHA_HORA, HUELLA, HUELLA_ANTERIOR, XML, ESTADO, INTENTOS) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'PENDIENTE', 0)"),
                {position, QString::fromLatin1(tipo), ventaId, f.nifEmisor, f.numSerie, fechaDe(f.fecha), fechaHora,
                 huella, huellaAnterior.isEmpty() ? QVariant() : QVariant(huellaAnterior), xml});
    // The record is there to send once its save has committed, not before.
    if (c.inTransaction())
        c.atTransactionEnd([](bool committed) {
            // A rolled-back save leaves no record, so listeners are told only on commit.
            if (committed)
                avisaRegistros();
        });
    else
        avisaRegistros();
}

const QSet<QString> &euCountries()
{
    // EU codes decide E5 rather than E2 for 0 % lines, and id type 02 rather than 04 for foreign
    // customers.
    static const QSet<QString> eu{"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GR", "HR", "HU",
                                  "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"};
    return eu;
}

// ISO code of a country key of PAISES ("ES" for an empty or unknown key).
QString isoOf(fb::Connection &c, const QString &key)
{
    const QString k = key.trimmed();
    if (k.isEmpty())
        return QStringLiteral("ES");
    // Scans the whole country table instead of filtering in SQL, because a numeric key must also
    // match numerically.
    fb::Statement st(c, QStringLiteral("SELECT ID, ISO2 FROM PAISES"));
    st.execute();
    bool numeric = false;
    const int n = k.toInt(&numeric);
    QString found;
    while (st.fetch()) {
        const QString id = st.value(0).toString().trimmed();
        bool ok = false;
        // Matches "07" to an ID of "7" when both parse as numbers. Where several rows match, the
        // last one wins.
        if (id == k || (numeric && id.toInt(&ok) == n && ok))
            found = st.value(1).toString().trimmed().toUpper();
    }
    return found.isEmpty() ? QStringLiteral("ES") : found;
}

Decimal dec(const QVariant &v) { return Decimal::fromVariant(v); }

// Formats through double, so the amount passes importe's formatting.
QString decText(const Decimal &d) { return importe(d.toDouble()); }

struct Fila
{
    // Reads a column by name from the statement's current row. The statement must stay open while
    // the Fila is used.
    fb::Statement *st;
    QVariant operator[](const char *name) const { return st->value(QString::fromLatin1(name)); }
};

QString describeLines(fb::Connection &c, int ventaId)
{
    fb::Statement st(c, QStringLiteral("SELECT DESCRIPCION FROM LIN_VEN WHERE ORIGEN = ? ORDER BY ORDEN, ID"));
    st.bind(0, ventaId);
    st.execute();
    QStringList parts;
    while (st.fetch()) {
        const QString d = st.value(0).toString().simplified();
        if (!d.isEmpty() && !parts.contains(d))
            parts.append(d);
    }
    // Descriptions are collapsed and de-duplicated in line order, then joined with "; ". The cut
    // at 500 characters may fall inside a description.
    return parts.join(QStringLiteral("; ")).left(500);
}

// Amounts summed by cause, in the order each cause first appears.
QList<QPair<QString, Decimal>> sumaPorCausa(const QList<QPair<QString, Decimal>> &amounts)
{
    QList<QPair<QString, Decimal>> out;
    for (const auto &[causa, amount] : amounts) {
        // Linear search keeps the first-seen order. For example, (E1,10),(E5,3),(E1,2) gives
        // (E1,12),(E5,3).
        auto it = std::find_if(out.begin(), out.end(), [&](const auto &g) { return g.first == causa; });
        if (it == out.end())
            out.append({causa, amount});
        else
            it->second += amount;
    }
    return out;
}

bool causaValida(const QString &code)
{
    static const QStringList causes{"E1", "E2", "E3", "E4", "E5", "E6", "S2", "N1", "N2"};
    // Case and surrounding spaces are ignored, so " e1" is valid.
    return causes.contains(code.trimmed().toUpper());
}

// For 0 % lines that carry no cause (saved before lines carried one): the invoice's own, else
// what the customer's country makes of it, as the line rule of the database does.
QString causaPorDefecto(const QString &deFactura, const QString &iso)
{
    if (causaValida(deFactura))
        return deFactura.trimmed().toUpper();
    // A customer in ES gets E1, one in FR gets E5, and one in US gets E2.
    return iso == QLatin1String("ES")    ? QStringLiteral("E1")
           : euCountries().contains(iso) ? QStringLiteral("E5")
                                         : QStringLiteral("E2");
}

// The invoice's base at 0 % (after its discount, as printed) shared among the causes of its
// 0 % lines in proportion to their amounts; the last cause takes the cents rounding leaves, so
// the shares add up to the printed base.
QList<QPair<QString, Decimal>> repartoSinIva(fb::Connection &c, int ventaId, const Decimal &base,
                                             const QString &porDefecto)
{
    QList<QPair<QString, Decimal>> lines;
    // With no 0 % base there is nothing to share and no group is declared.
    if (base.isZero())
        return lines;
    fb::Statement st(c, QStringLiteral("SELECT CAUSA_IVA, TOTAL FROM LIN_VEN WHERE ORIGEN = ? AND "
                                       "COALESCE(IVA, 0) = 0 ORDER BY ORDEN, ID"));
    st.bind(0, ventaId);
    st.execute();
    while (st.fetch()) {
        const QString given = st.value(0).toString();
        // A line with a missing or unknown cause takes the invoice's default.
        lines.append({causaValida(given) ? given.trimmed().toUpper() : porDefecto, dec(st.value(1))});
    }
    st.close();
    QList<QPair<QString, Decimal>> groups = sumaPorCausa(lines);
    Decimal total;
    for (const auto &g : groups)
        total += g.second;
    if (groups.isEmpty() || total.isZero())
        return {{groups.isEmpty() ? porDefecto : groups.first().first, base}};
    Decimal given;
    for (qsizetype i = 0; i + 1 < groups.size(); ++i) {
        groups[i].second = (base * groups[i].second).dividedBy(total, 2);
        given += groups[i].second;
    }
    groups.last().second = base - given;
    return groups;
}

// The registration record of a stored invoice, without its chaining and seal.
RegistroAlta altaDe(fb::Connection &c, int ventaId, const Obligado &emisor)
{
    // The row stays open until st.close near the end, because Fila reads every column from it
    // while other statements run.
    fb::Statement st(c, QStringLiteral("SELECT * FROM VENTAS WHERE ID = ?"));
    st.bind(0, ventaId);
    st.execute();
    if (!st.fetch())
        throw DatasetError(txt(3905).arg(ventaId));
    const Fila v{&st};
    RegistroAlta r;
    const QString numdocu = v["NUMDOCU"].toString().trimmed();
    // The issuer's cleaned NIF must have nine characters before anything is built.
    if (emisor.nif.size() != 9)
        throw DatasetError(txt(3907).arg(emisor.nif));
    r.factura = {emisor.nif, numdocu, fecha(v["FECHA"].toDate())};
    r.nombreEmisor = emisor.nombre.left(120);
    // An invoice without a valid date is refused with its document number.
    if (!v["FECHA"].toDate().isValid())
        throw DatasetError(txt(3908).arg(numdocu));

    const QString cif = v["CIF"].toString().trimmed();
    const QString iso = isoOf(c, v["PAIS"].toString());
    // A rectifying invoice is recognised either by series R or by the RECTIFICATIVA flag.
    const bool rectificativa = v["SERIE"].toString() == QLatin1String("R") || v["RECTIFICATIVA"].toInt() == 1;
    const bool sinDestinatario = cif.isEmpty();
    if (rectificativa) {
        QString kind = v["TIPO_RECTIFICATIVA"].toString().trimmed().toUpper();
        static const QStringList kinds{"R1", "R2", "R3", "R4", "R5"};
        if (!kinds.contains(kind))
            kind = sinDestinatario ? QStringLiteral("R5") : QStringLiteral("R1");
        r.tipoFactura = kind;
        r.tipoRectificativa = QStringLiteral("I"); // the program's rectifying invoices carry the differences
        const int origen = v["IDFAC_ORIGEN"].toInt();
        // The rectified invoice is listed only when IDFAC_ORIGEN is positive and that row still
        // exists. Otherwise the list stays empty.
        if (origen > 0) {
            fb::Statement o(c, QStringLiteral("SELECT NUMDOCU, FECHA FROM VENTAS WHERE ID = ?"));
            o.bind(0, origen);
            o.execute();
            if (o.fetch())
                r.rectificadas.append({emisor.nif, o.value(0).toString().trimmed(), fecha(o.value(1).toDate())});
            o.close();
        }
    } else if (sinDestinatario) {
        // Without the customer's tax id it can only be a simplified invoice, within its limit.
        const double total = (dec(v["TOTAL"]) + dec(v["IMPIRPF"])).toDouble();
        const QVariant limite = fb::queryValue(c, QStringLiteral("SELECT VF_LIMITE_SIMPLIFICADA FROM EMPRESA"));
        if (excedeLimiteSimplificada(total, limite))
            throw DatasetError(txt(4120).arg(importe(total), importe(limiteSimplificada(limite))));
        r.tipoFactura = QStringLiteral("F2");
    } else {
        r.tipoFactura = QStringLiteral("F1");
    }
    const QString motivo = v["MOTIVO"].toString().simplified();
    // Only a rectifying invoice with a reason takes MOTIVO. Other invoices get their line
    // descriptions further down.
    r.descripcion = rectificativa && !motivo.isEmpty() ? motivo.left(500) : QString();

    // The recipient block is written only for F1 and R1–R4 with a tax id. F2 and R5 name no
    // recipient.
    if (!sinDestinatario && r.tipoFactura != QLatin1String("F2") && r.tipoFactura != QLatin1String("R5")) {
        Destinatario d;
        // Prefers the fiscal name and falls back to NOMBRE when it is blank. A result that is
        // still empty refuses the save.
        d.nombreRazon = (v["NOMBREFISCAL"].toString().trimmed().isEmpty() ? v["NOMBRE"] : v["NOMBREFISCAL"])
                            .toString()
                            .simplified()
                            .left(120);
        if (d.nombreRazon.isEmpty())
            throw DatasetError(txt(3910).arg(numdocu));
        // A Spanish customer needs a nine-character cleaned NIF. Others are identified by country,
        // id type and an id cut to 20 characters.
        if (iso == QLatin1String("ES")) {
            d.nif = limpiaNif(cif);
            if (d.nif.size() != 9)
                throw DatasetError(txt(3909).arg(cif, numdocu));
        } else {
            d.codigoPais = iso;
            d.idType = euCountries().contains(iso) ? QStringLiteral("02") : QStringLiteral("04");
            d.id = cif.simplified().left(20);
        }
        r.destinatarios.append(d);
    }

    const bool recargo = v["RECARGO"].toInt() == 1;
    Decimal cuotas, bases, sinIva;
    // There are four rate slots, and each column name gets the slot's number, as in BASED1 or
    // IMPRE4.
    for (int n = 1; n <= 4; ++n) {
        const auto col = [&](const char *name) {
            return v[QByteArray(name).append(QByteArray::number(n)).constData()];
        };
        const Decimal base = dec(col("BASED")).roundedCents();
        const Decimal cuota = dec(col("IMPIVA")).roundedCents();
        const Decimal rate = dec(col("IVA"));
        // A slot with neither base nor quota adds nothing, not even a zero line.
        if (base.isZero() && cuota.isZero())
            continue;
        bases += base;
        // Its 0 % base is not an S1 line. It is gathered and shared out by cause further down.
        if (rate.isZero()) {
            sinIva += base;
            continue;
        }
        Detalle d;
        d.base = decText(base);
        d.calificacion = QStringLiteral("S1");
        d.tipoImpositivo = tipo(rate.toDouble());
        d.cuota = decText(cuota);
        cuotas += cuota;
        const Decimal re = dec(col("RE"));
        const Decimal reCuota = dec(col("IMPRE")).roundedCents();
        // The surcharge is declared only when the invoice has RECARGO set and the slot's rate is
        // non-zero. Its quota then counts in cuotas.
        if (recargo && !re.isZero()) {
            d.tipoRecargo = tipo(re.toDouble());
            d.cuotaRecargo = decText(reCuota);
            cuotas += reCuota;
        }
        r.desglose.append(d);
    }
    // The base at 0 % is declared by the causes its lines carry, and each extra charge by the
    // cause the user gave it: the totals add the charges to no VAT rate, so they can only be
    // exempt, reverse-charged or not subject (not subject unless told otherwise).
    const QString porDefecto = causaPorDefecto(v["CALIFICACION_EXENTA"].toString(), iso);
    QList<QPair<QString, Decimal>> sinCuota = repartoSinIva(c, ventaId, sinIva, porDefecto);
    // Extra charges GASTO1 and GASTO2 take their own cause, N1 when none is valid, and count in
    // the invoice's base.
    for (int n = 1; n <= 2; ++n) {
        const Decimal gasto = dec(v[QByteArray("GASTO").append(QByteArray::number(n)).constData()]).roundedCents();
        if (gasto.isZero())
            continue;
        const QString given = v[QByteArray("CAUSA_GASTO").append(QByteArray::number(n)).constData()].toString();
        sinCuota.append({causaValida(given) ? given.trimmed().toUpper() : QStringLiteral("N1"), gasto});
        bases += gasto;
    }
    // Shares and charges with the same cause are merged, so a charge marked E1 joins the E1 part
    // of the 0 % base.
    for (const auto &[causa, base] : sumaPorCausa(sinCuota)) {
        Detalle d;
        d.calificacion = causa;
        d.base = decText(base);
        // Reverse charge: the customer pays the tax, so the invoice states a zero rate and quota.
        if (causa == QLatin1String("S2")) {
            d.tipoImpositivo = tipo(0);
            d.cuota = decText(Decimal());
        }
        r.desglose.append(d);
    }
    // An invoice with no amounts still declares one S1 line at IVA1's rate with zero amounts.
    if (r.desglose.isEmpty())
        r.desglose.append({QStringLiteral("S1"), tipo(v["IVA1"].toDouble()), decText(0), decText(0), {}, {}});
    r.cuotaTotal = decText(cuotas);
    // The total adds every base to every quota, surcharges included. For example, 100 at 21 % with
    // 5.2 % surcharge gives 126.20.
    r.importeTotal = decText(bases + cuotas);
    st.close();
    if (r.descripcion.isEmpty())
        r.descripcion = describeLines(c, ventaId);
    if (r.descripcion.isEmpty())
        r.descripcion = txt(3911);
    return r;
}

struct UltimoRegistro
{
    int id = 0;
    QString tipo;
    QString estado;
};

// The highest ID is the invoice's latest record. An id of 0 means the invoice has none.
UltimoRegistro lastRecordOf(fb::Connection &c, int ventaId)
{
    UltimoRegistro u;
    fb::Statement st(
        c, QStringLiteral("SELECT FIRST 1 ID, TIPO, ESTADO FROM VF_REGISTRO WHERE VENTA = ? ORDER BY ID DESC"));
    st.bind(0, ventaId);
    st.execute();
    if (st.fetch()) {
        u.id = st.value(0).toInt();
        u.tipo = st.value(1).toString();
        u.estado = st.value(2).toString();
    }
    st.close();
    return u;
}

bool rejected(const UltimoRegistro &u) { return u.estado == QLatin1String("INCORRECTO"); }

// A registration the agency rejected or accepted with errors: the invoice may be corrected and
// registered again.
bool correctable(const UltimoRegistro &u)
{
    // Annulments are never correctable, and a pending or accepted registration is final.
    return u.tipo == QLatin1String("ALTA") &&
           (u.estado == QLatin1String("INCORRECTO") || u.estado == QLatin1String("ACEPTADO_ERRORES"));
}

// Whether the agency holds a registration of the invoice (one of its records was accepted).
bool agencyHoldsAlta(fb::Connection &c, int ventaId)
{
    // Counts accepted registrations of any age, not just the latest one.
    return fb::queryValue(c,
                          QStringLiteral("SELECT COUNT(*) FROM VF_REGISTRO WHERE VENTA = ? AND TIPO = 'ALTA' "
                                         "AND ESTADO IN ('CORRECTO', 'ACEPTADO_ERRORES')"),
                          {ventaId})
               .toInt() > 0;
}

// The record's content as the agency reads it: its elements and texts without the chaining, the
// program's identification, the time, the seal and the correction flags.
QString fiscalContent(const QString &xml)
{
    // The content of a skipped element is dropped along with it, since skipping counts nesting
    // depth.
    static const QSet<QString> skipped{
        "Encadenamiento", "SistemaInformatico", "FechaHoraHusoGenRegistro", "TipoHuella", "Huella", "Subsanacion",
        "RechazoPrevio",  "Signature"};
    QXmlStreamReader in(xml);
    QString out;
    int skipping = 0;
    while (!in.atEnd()) {
        const auto token = in.readNext();
        // Only local names are kept, so namespace prefixes and attributes do not affect the
        // comparison.
        if (token == QXmlStreamReader::StartElement) {
            if (skipping || skipped.contains(in.name().toString()))
                ++skipping;
            else
                out += QLatin1Char('<') + in.name().toString() + QLatin1Char('>');
        } else if (token == QXmlStreamReader::EndElement) {
            if (skipping)
                --skipping;
            else
                out += QStringLiteral("</>");
        } else if (token == QXmlStreamReader::Characters && !skipping) {
            // Text is trimmed, so whitespace and indentation between elements never make two
            // records differ.
            out += in.text().toString().trimmed();
        }
    }
    return out;
}

QString recordXml(fb::Connection &c, int id)
{
    return fb::queryValue(c, QStringLiteral("SELECT XML FROM VF_REGISTRO WHERE ID = ?"), {id}).toString();
}

} // namespace

QTimeZone zonaEmpresa(fb::Connection &c)
{
    const QByteArray name =
        fb::queryValue(c, QStringLiteral("SELECT VF_ZONA_HORARIA FROM EMPRESA")).toString().trimmed().toLatin1();
    // A blank or unknown zone name falls back to Europe/Madrid.
    const QTimeZone zone(name.isEmpty() ? QByteArray("Europe/Madrid") : name);
    return zone.isValid() ? zone : QTimeZone(QByteArray("Europe/Madrid"));
}

bool modoVerifactu(fb::Connection &c)
{
    return fb::queryValue(c, QStringLiteral("SELECT VERIFACTU FROM EMPRESA")).toInt() == 1;
}

Obligado obligado(fb::Connection &c)
{
    // Reads the first company row. With none, the result is empty and altaDe later refuses its
    // NIF.
    fb::Statement st(c, QStringLiteral("SELECT NOMBRE, CIF FROM EMPRESA"));
    st.execute();
    Obligado o;
    if (st.fetch()) {
        o.nombre = st.value(0).toString().simplified();
        o.nif = limpiaNif(st.value(1).toString());
    }
    st.close();
    return o;
}

QString numeroInstalacion(fb::Connection &c)
{
    const auto stored = [&c] {
        return fb::queryValue(c, QStringLiteral("SELECT VF_INSTALACION FROM EMPRESA")).toString().trimmed();
    };
    // A number already stored is returned without writing.
    QString number = stored();
    if (!number.isEmpty())
        return number;
    // A database made without one gets it at its first record; a workstation that loses the race
    // takes the other's.
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    fb::retryOnUpdateConflict([&] {
        // Writes only while the column is still empty, so the first workstation's number stays.
        // The value is then re-read below.
        fb::execute(c, QStringLiteral("UPDATE EMPRESA SET VF_INSTALACION = ? WHERE COALESCE(VF_INSTALACION, '') = ''"),
                    {made});
        return 0;
    });
    number = stored();
    // The generated number is returned only when the re-read still finds nothing.
    return number.isEmpty() ? made : number;
}

SistemaInformatico sistemaActual(fb::Connection &c)
{
    if (sistemaPruebas())
        return *sistemaPruebas();
    // The settings file is read again on every call.
    return VerifactuSettings::load(VerifactuSettings::defaultPath()).sistema(numeroInstalacion(c));
}

void setSistemaParaPruebas(const SistemaInformatico *s) { sistemaPruebas() = s; }

void setAvisoRegistros(std::function<void()> aviso) { avisoRegistros() = std::move(aviso); }

bool serieRegistrable(const QString &tipo, const QString &serie)
{
    // Only sales invoices (FV) of series A, B or R are registered.
    return tipo == QLatin1String("FV") &&
           (serie == QLatin1String("A") || serie == QLatin1String("B") || serie == QLatin1String("R"));
}

// Returns the new record's position, or 0 when no record is made. Missing, unregistrable,
// unnumbered or annulled invoices all give 0.
int registraFactura(fb::Connection &c, int ventaId)
{
    fb::Statement st(c, QStringLiteral("SELECT TIPO, SERIE, NUMERO, ANULADA FROM VENTAS WHERE ID = ?"));
    st.bind(0, ventaId);
    st.execute();
    if (!st.fetch())
        return 0;
    const QString tipo = st.value(0).toString();
    const QString serie = st.value(1).toString();
    const int numero = st.value(2).toInt();
    const bool anulada = st.value(3).toInt() == 1;
    st.close();
    if (!serieRegistrable(tipo, serie) || numero <= 0 || anulada)
        return 0;
    const UltimoRegistro last = lastRecordOf(c, ventaId);
    // A pending, accepted or annulled invoice is not registered again. Only a correctable
    // registration is replaced.
    if (last.id != 0 && !correctable(last))
        return 0;

    const Obligado emisor = obligado(c);
    RegistroAlta r = altaDe(c, ventaId, emisor);
    if (last.id != 0) {
        const bool held = agencyHoldsAlta(c, ventaId);
        // What the agency accepted with errors is corrected only when the invoice says something
        // else now; a save that changed nothing it declares makes no record.
        if (!rejected(last) && fiscalContent(toXml(r)) == fiscalContent(recordXml(c, last.id)))
            return 0;
        r.subsanacion = true;
        // X when the agency holds no accepted registration, S when the latest was rejected, N when
        // an accepted-with-errors one is corrected. X takes precedence over S.
        r.rechazoPrevio = !held ? QStringLiteral("X") : rejected(last) ? QStringLiteral("S") : QStringLiteral("N");
    }
    r.sistema = sistemaActual(c);
    // The head is raised before the previous record is read, so no other workstation can link to
    // the same predecessor.
    const int position = lockChain(c);
    const Previo previo = previousRecord(c, position);
    r.encadenamiento = previo.enlace;
    r.fechaHora = generationTime(c, previo.fechaHora);
    // The seal covers the link and the time, so it must come after both are set.
    r.sellar();
    insertRecord(c, position, "ALTA", ventaId, r.factura, r.fechaHora, r.huella, r.encadenamiento.huella, toXml(r));
    return position;
}

int anulaFactura(fb::Connection &c, int ventaId)
{
    // Every step shares one transaction. If any step throws, commit is never reached.
    fb::TransactionScope scope(c);
    fb::Statement st(c, QStringLiteral("SELECT NUMDOCU, FECHA, ANULADA FROM VENTAS WHERE ID = ?"));
    st.bind(0, ventaId);
    st.execute();
    if (!st.fetch())
        throw DatasetError(txt(3905).arg(ventaId));
    const QString numdocu = st.value(0).toString().trimmed();
    const QDate fechaFactura = st.value(1).toDate();
    const bool anulada = st.value(2).toInt() == 1;
    st.close();
    const UltimoRegistro last = lastRecordOf(c, ventaId);
    if (last.id == 0)
        throw DatasetError(txt(3912).arg(numdocu));
    // A rejected annulment is made again; one pending or accepted is final.
    const bool again = last.tipo == QLatin1String("ANULACION") && rejected(last);
    // Refuses an already annulled invoice, and any invoice whose latest annulment is pending or
    // accepted. Only a rejected annulment is made again.
    if ((anulada && !again) || (last.tipo == QLatin1String("ANULACION") && !again))
        throw DatasetError(txt(3903).arg(numdocu));

    const Obligado emisor = obligado(c);
    RegistroAnulacion r;
    r.factura = {emisor.nif, numdocu, fecha(fechaFactura)};
    r.rechazoPrevio = again;
    // Annulling what the agency never registered: no registration accepted nor on its way.
    r.sinRegistroPrevio =
        !agencyHoldsAlta(c, ventaId) &&
        fb::queryValue(c,
                       QStringLiteral("SELECT COUNT(*) FROM VF_REGISTRO WHERE VENTA = ? AND TIPO = 'ALTA' "
                                      "AND ESTADO = 'PENDIENTE'"),
                       {ventaId})
                .toInt() == 0;
    r.sistema = sistemaActual(c);
    const int position = lockChain(c);
    const Previo previo = previousRecord(c, position);
    r.encadenamiento = previo.enlace;
    r.fechaHora = generationTime(c, previo.fechaHora);
    r.sellar();
    insertRecord(c, position, "ANULACION", ventaId, r.factura, r.fechaHora, r.huella, r.encadenamiento.huella,
                 toXml(r));
    // The invoice is marked annulled in the same transaction as its annulment record.
    fb::execute(c, QStringLiteral("UPDATE VENTAS SET ANULADA = 1 WHERE ID = ?"), {ventaId});
    scope.commit();
    return position;
}

EstadoRegistro estadoDe(const QString &estado)
{
    if (estado == QLatin1String("CORRECTO"))
        return EstadoRegistro::Aceptada;
    if (estado == QLatin1String("ACEPTADO_ERRORES"))
        return EstadoRegistro::AceptadaConErrores;
    if (estado == QLatin1String("INCORRECTO"))
        return EstadoRegistro::Rechazada;
    // Any other state, PENDIENTE included, counts as pending.
    return EstadoRegistro::Pendiente;
}

EstadoRegistro estadoFactura(fb::Connection &c, int ventaId)
{
    const UltimoRegistro last = lastRecordOf(c, ventaId);
    if (last.id == 0)
        return EstadoRegistro::SinRegistro;
    if (last.tipo == QLatin1String("ANULACION")) {
        // The agency's answer to the annulment, not the wish to annul.
        switch (estadoDe(last.estado)) {
        case EstadoRegistro::Rechazada:
            return EstadoRegistro::AnulacionRechazada;
        case EstadoRegistro::Pendiente:
            return EstadoRegistro::AnulacionPendiente;
        default:
            // An annulment accepted with errors also counts as annulled.
            return EstadoRegistro::Anulada;
        }
    }
    return estadoDe(last.estado);
}

QString textoEstado(EstadoRegistro e)
{
    switch (e) {
    case EstadoRegistro::SinRegistro:
        return txt(3920);
    case EstadoRegistro::Pendiente:
        return txt(3921);
    case EstadoRegistro::Aceptada:
        return txt(3922);
    case EstadoRegistro::AceptadaConErrores:
        return txt(3923);
    case EstadoRegistro::Rechazada:
        return txt(3924);
    case EstadoRegistro::Anulada:
        return txt(3925);
    case EstadoRegistro::AnulacionPendiente:
        return txt(4160);
    case EstadoRegistro::AnulacionRechazada:
        return txt(4161);
    }
    // Reached only for values outside the listed states.
    return {};
}

bool facturaFija(fb::Connection &c, int ventaId)
{
    const UltimoRegistro last = lastRecordOf(c, ventaId);
    // An invoice is fixed when it has a record that is not a rejected or accepted-with-errors
    // registration.
    return last.id != 0 && !correctable(last);
}

QString importeRegistrado(fb::Connection &c, int ventaId)
{
    // The amount is read from the latest registration's XML. It is empty when there is none or the
    // XML cannot be read.
    fb::Statement st(c, QStringLiteral("SELECT FIRST 1 XML FROM VF_REGISTRO WHERE VENTA = ? AND TIPO = 'ALTA' "
                                       "ORDER BY ID DESC"));
    st.bind(0, ventaId);
    st.execute();
    if (!st.fetch())
        return {};
    const RegistroLeido r = leeRegistro(st.value(0).toString());
    st.close();
    return r.ok ? r.importeTotal : QString();
}

const QStringList &columnasFiscales()
{
    // Built once on first use: 30 named columns plus BASE1 through IMPRE4 for the four slots, 54
    // in all.
    static const QStringList columns = [] {
        QStringList l{"TIPO",
                      "SERIE",
                      "NUMERO",
                      "NUMDOCU",
                      "FECHA",
                      "ORIGEN",
                      "NOMBRE",
                      "CIF",
                      "NOMBREFISCAL",
                      "PAIS",
                      "BASE",
                      "BASEDES",
                      "IMPIVA",
                      "IMPRE",
                      "DTO",
                      "IMPDTO",
                      "IRPF",
                      "IMPIRPF",
                      "TOTAL",
                      "GASTO1",
                      "GASTO2",
                      "RECARGO",
                      "IVA",
                      "RECTIFICATIVA",
                      "IDFAC_ORIGEN",
                      "NUMDOCU_ORIGEN",
                      "TIPO_RECTIFICATIVA",
                      "CALIFICACION_EXENTA",
                      "CAUSA_GASTO1",
                      "CAUSA_GASTO2"};
        for (int n = 1; n <= 4; ++n)
            for (const char *c : {"BASE", "BASED", "IVA", "IMPIVA", "RE", "IMPRE"})
                l.append(QString::fromLatin1(c) + QString::number(n));
        return l;
    }();
    return columns;
}

Verificacion verificaCadena(fb::Connection &c)
{
    Verificacion v;
    fb::Statement st(c, QStringLiteral("SELECT ID, NIF_EMISOR, NUMSERIE, FECHA_EXPEDICION, FECHA_HORA, HUELLA, "
                                       "HUELLA_ANTERIOR, XML, TIPO FROM VF_REGISTRO ORDER BY ID"));
    st.execute();
    // IDs must run 1, 2, 3 and so on without a gap.
    int expected = 1;
    IdFactura previous;
    QString previousHash;
    // Records the first failing ID and its reason. v.registros keeps the last record that passed.
    const auto fail = [&](int id, const QString &why) {
        v.fallo = id;
        v.motivo = why;
    };
    while (st.fetch()) {
        const int id = st.value(0).toInt();
        const RegistroLeido r = leeRegistro(st.value(7).toString());
        const QString storedHash = st.value(5).toString();
        const QString storedPrev = st.value(6).toString();
        // For example, IDs 1, 2, 4 fail at 3 as missing.
        if (id != expected) {
            fail(expected, QStringLiteral("record %1 is missing").arg(expected));
            break;
        }
        if (!r.ok) {
            fail(id, QStringLiteral("its XML cannot be read"));
            break;
        }
        if (r.alta != (st.value(8).toString() == QLatin1String("ALTA"))) {
            fail(id, QStringLiteral("its kind differs from its XML"));
            break;
        }
        // The fingerprint is recomputed from the XML's own inputs and must equal both the XML's
        // value and the stored column.
        const QString computed = huella(r.hashInput());
        if (computed != r.huella || computed != storedHash) {
            fail(id,
                 QStringLiteral("fingerprint %1 does not match its content (computed %2)").arg(storedHash, computed));
            break;
        }
        if (r.factura.nifEmisor != st.value(1).toString() || r.factura.numSerie != st.value(2).toString() ||
            r.factura.fecha != fecha(st.value(3).toDate()) || r.fechaHora != st.value(4).toString()) {
            fail(id, QStringLiteral("its columns differ from its XML"));
            break;
        }
        // For the first record previousHash is empty, so its link must be empty as well.
        if (r.huellaAnterior != previousHash || storedPrev != previousHash) {
            fail(id, QStringLiteral("its link (%1) is not the previous fingerprint (%2)")
                         .arg(r.huellaAnterior, previousHash.isEmpty() ? QStringLiteral("none") : previousHash));
            break;
        }
        // The predecessor's identity is checked only once a previous record exists.
        if (!previousHash.isEmpty() &&
            (r.anterior.nifEmisor != previous.nifEmisor || r.anterior.numSerie != previous.numSerie ||
             r.anterior.fecha != previous.fecha)) {
            fail(id, QStringLiteral("its link names another invoice than the previous record's"));
            break;
        }
        previous = r.factura;
        previousHash = r.huella;
        v.registros = id;
        ++expected;
    }
    st.close();
    if (v.ok()) {
        // The head must equal the number of records verified. For example, 40 records under a head
        // of 41 fail at 41.
        const int head = fb::queryValue(c, QStringLiteral("SELECT ULTIMO FROM VF_CADENA WHERE ID = 1")).toInt();
        if (head != v.registros)
            fail(v.registros + 1, QStringLiteral("the chain's head says %1 records").arg(head));
    }
    return v;
}

QStringList facturasSinRegistro(fb::Connection &c)
{
    if (!modoVerifactu(c))
        return {};
    // Invoices with a lower ID than the first chained one are not reported.
    const int desde = fb::queryValue(c, QStringLiteral("SELECT FIRST 1 VENTA FROM VF_REGISTRO ORDER BY ID")).toInt();
    fb::Statement st(c, QStringLiteral("SELECT V.TIPO, V.SERIE, V.NUMDOCU FROM VENTAS V WHERE V.NUMERO > 0 "
                                       "AND V.ID >= ? AND NOT EXISTS (SELECT 1 FROM VF_REGISTRO R "
                                       "WHERE R.VENTA = V.ID) ORDER BY V.ID"));
    st.bind(0, desde);
    st.execute();
    QStringList out;
    // The series test runs in code, through serieRegistrable, on each row the query returns.
    while (st.fetch())
        if (serieRegistrable(st.value(0).toString(), st.value(1).toString()))
            out.append(st.value(2).toString().trimmed());
    st.close();
    return out;
}

// Writes the issuer header, plus a voluntary-remission block flagged S when incidencia is set.
// Each record is appended as raw text, so it must already be an XML fragment using the sf prefix.
QString mensajeRegFactu(const QString &nombreObligado, const QString &nifObligado, const QStringList &registros,
                        bool incidencia)
{
    QString cabecera;
    {
        // The header goes through the writer and is escaped; the records after it are not.
        QXmlStreamWriter w(&cabecera);
        w.writeStartElement(QStringLiteral("sfLR:Cabecera"));
        w.writeStartElement(QStringLiteral("sf:ObligadoEmision"));
        w.writeTextElement(QStringLiteral("sf:NombreRazon"), nombreObligado.left(120));
        w.writeTextElement(QStringLiteral("sf:NIF"), nifObligado);
        w.writeEndElement();
        if (incidencia) {
            w.writeStartElement(QStringLiteral("sf:RemisionVoluntaria"));
            w.writeTextElement(QStringLiteral("sf:Incidencia"), QStringLiteral("S"));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    QString out = QStringLiteral("<sfLR:RegFactuSistemaFacturacion xmlns:sfLR=\"%1\" xmlns:sf=\"%2\">")
                      .arg(kNsLR, kNsInformacion);
    out += cabecera;
    for (const QString &r : registros)
        out += QStringLiteral("<sfLR:RegistroFactura>") + r + QStringLiteral("</sfLR:RegistroFactura>");
    out += QStringLiteral("</sfLR:RegFactuSistemaFacturacion>");
    return out;
}

QString conProductor(const QString &registro, const SistemaInformatico &actual)
{
    // The lazy match takes only the first SistemaInformatico block.
    static const QRegularExpression block(QStringLiteral("<sf:SistemaInformatico>.*?</sf:SistemaInformatico>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = block.match(registro);
    // The record is returned unchanged when it has no such block, or when the current producer
    // lacks a name or NIF.
    if (!m.hasMatch() || actual.nombreRazon.isEmpty() || actual.nif.isEmpty())
        return registro;
    QString sistema = m.captured(0);
    const auto fill = [&sistema](const QString &name, const QString &value) {
        QString escaped = value.toHtmlEscaped();
        // Only empty elements, in either written form, get the current value. A name or NIF the
        // record already carries is kept.
        for (const QString &empty : {QStringLiteral("<sf:%1></sf:%1>").arg(name), QStringLiteral("<sf:%1/>").arg(name)})
            sistema.replace(empty, QStringLiteral("<sf:%1>%2</sf:%1>").arg(name, escaped));
    };
    fill(QStringLiteral("NombreRazon"), actual.nombreRazon);
    fill(QStringLiteral("NIF"), actual.nif);
    QString out = registro;
    // Only the matched span is replaced; the rest of the record is untouched.
    return out.replace(m.capturedStart(0), m.capturedLength(0), sistema);
}

QStringList exportaMensajes(fb::Connection &c, const QString &folder)
{
    const Obligado o = obligado(c);
    // A folder that cannot be made is reported when its first file fails to open.
    QDir().mkpath(folder);
    QStringList written;
    QStringList batch;
    const auto flush = [&] {
        // Files are numbered by how many were already written: 0001.xml, 0002.xml, and so on.
        const QString name =
            QDir(folder).filePath(QStringLiteral("%1.xml").arg(written.size() + 1, 4, 10, QLatin1Char('0')));
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw DatasetError(txt(3913).arg(name, f.errorString()));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        f.write(mensajeRegFactu(o.nombre, o.nif, batch).toUtf8());
        f.write("\n");
        // On failure the files already written stay in the folder.
        if (!f.flush())
            throw DatasetError(txt(3913).arg(name, f.errorString()));
        written.append(name);
        batch.clear();
    };
    const SistemaInformatico sistema = sistemaActual(c);
    fb::Statement st(c, QStringLiteral("SELECT XML FROM VF_REGISTRO ORDER BY ID"));
    st.execute();
    while (st.fetch()) {
        batch.append(conProductor(st.value(0).toString(), sistema));
        // Each full batch is written at once, and the remainder goes in the last file. With no
        // records, no file is written.
        if (batch.size() == kMaxRegistrosMensaje)
            flush();
    }
    if (!batch.isEmpty())
        flush();
    return written;
}

} // namespace quorvel::verifactu

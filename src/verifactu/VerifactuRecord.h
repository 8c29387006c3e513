#pragma once

#include "verifactu/VerifactuHash.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

namespace quorvel::verifactu {

// Namespaces of the agency's message schemas.
inline const QString kNsInformacion = QStringLiteral(
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/"
    "SuministroInformacion.xsd");
inline const QString kNsLR = QStringLiteral(
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/"
    "SuministroLR.xsd");

// The program that makes the records, as every record names it.
struct SistemaInformatico
{
    QString nombreRazon; // maker of the program
    QString nif;         // maker's tax id
    QString nombreSistema = QStringLiteral("Quorvel");
    QString idSistema = QStringLiteral("QV");
    QString version;
    QString numeroInstalacion;
};

// An invoice as the agency identifies it.
struct IdFactura
{
    QString nifEmisor;
    QString numSerie;
    QString fecha; // DD-MM-YYYY
};

// The recipient: a Spanish tax id, or another id with its country and kind.
struct Destinatario
{
    QString nombreRazon;
    QString nif;        // set for a Spanish recipient
    QString codigoPais; // else these three
    QString idType;
    QString id;
};

// One line of the tax breakdown. calificacion is S1 (taxed), N1/N2 (not subject) or E1–E6
// (exempt, with its cause); the rate and quota only for S1.
struct Detalle
{
    QString calificacion;
    QString tipoImpositivo;
    QString base;
    QString cuota;
    QString tipoRecargo;
    QString cuotaRecargo;
};

// The previous record of the chain; empty when this one is the first.
struct Encadenamiento
{
    bool primero() const { return huella.isEmpty(); }
    IdFactura anterior;
    QString huella;
};

struct RegistroAlta
{
    IdFactura factura;
    QString nombreEmisor;
    // A new record for an invoice already registered: its previous record was rejected or
    // accepted with errors. rechazoPrevio says whether the agency rejected one before ("S"), holds
    // one without a rejection ("N") or holds none at all ("X").
    bool subsanacion = false;
    QString rechazoPrevio;
    QString tipoFactura;       // F1, F2, R1–R5
    QString tipoRectificativa; // I or S for R1–R5
    QList<IdFactura> rectificadas;
    QString descripcion;
    QList<Destinatario> destinatarios;
    QList<Detalle> desglose;
    QString cuotaTotal;
    QString importeTotal;
    Encadenamiento encadenamiento;
    SistemaInformatico sistema;
    QString fechaHora; // FechaHoraHusoGenRegistro
    QString huella;    // filled by sellar()

    AltaHashFields hashFields() const;
    void sellar() { huella = verifactu::huella(hashFields()); }
};

struct RegistroAnulacion
{
    IdFactura factura;
    bool sinRegistroPrevio = false; // the agency holds no registration of the invoice
    bool rechazoPrevio = false;     // an earlier annulment of it was rejected
    Encadenamiento encadenamiento;
    SistemaInformatico sistema;
    QString fechaHora;
    QString huella;

    AnulacionHashFields hashFields() const;
    void sellar() { huella = verifactu::huella(hashFields()); }
};

// The record as an XML element of its own (sf:RegistroAlta / sf:RegistroAnulacion, with the
// namespace declared on it), ready to be put inside a message's RegistroFactura.
QString toXml(const RegistroAlta &r);
QString toXml(const RegistroAnulacion &r);

// What a stored record's XML says, read back for checking the chain.
struct RegistroLeido
{
    bool alta = true;
    IdFactura factura;
    QString tipoFactura, cuotaTotal, importeTotal;
    IdFactura anterior;
    QString huellaAnterior;
    QString fechaHora;
    QString huella;
    bool ok = false; // the XML could be read
    QString hashInput() const;
};
RegistroLeido leeRegistro(const QString &xml);

// Formats: an amount with two decimals and "." ("-12.50"), a date as DD-MM-YYYY, a rate without
// needless zeros ("21", "5.2").
QString importe(double value);
QString tipo(double value);
QString fecha(const QDate &d);
// A moment as FechaHoraHusoGenRegistro wants it: local time of the zone with its offset,
// "2025-03-21T10:15:00+01:00" (never "Z").
QString fechaHoraHuso(const QDateTime &moment, const QTimeZone &zone);
QDate fechaDe(const QString &ddmmyyyy);

// The tax id as the agency wants it: letters and digits only, upper case, without a leading
// "ES" country prefix.
QString limpiaNif(const QString &nif);

} // namespace quorvel::verifactu

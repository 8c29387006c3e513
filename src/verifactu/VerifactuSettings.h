#pragma once

#include "verifactu/VerifactuRecord.h"

#include <QString>

namespace quorvel::verifactu {

// The QR's address for invoices of a system that sends its records (test or production portal).
inline const QString kQrProduccion = QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR");
inline const QString kQrPruebas = QStringLiteral("https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR");

// What the program needs to make and send the records, kept in "verifactu.ini" (an INI file of
// this installation, readable by its owner only: it holds the certificate's password).
struct VerifactuSettings
{
    QString endpoint;    // the agency's service address; nothing is sent while it is empty
    QString certificado; // the company's PKCS#12 file
    QString clave;       // its password: never logged, never shown
    QString ca;          // CA bundle to trust instead of the system's (tests, private proxies)
    QString qrBase = kQrProduccion;
    int timeoutSeconds = 60;
    int retrySeconds = 300; // after a failed attempt (offline, server error)
    // Who distributes this program, as the records name it: the build's producer unless a
    // distributor names itself in the file. Never the customer's company.
    QString productor = productorCompilado();
    QString nifProductor = nifProductorCompilado();
    QString direccionProductor = direccionProductorCompilada(); // postal address for contact
    // Set when the file could not be trusted (a password readable by others): sending stays off.
    QString problema;

    bool canSend() const { return !endpoint.isEmpty() && !certificado.isEmpty() && motivoNoEnvio().isEmpty(); }
    // Why nothing may be sent even with an address and a certificate: the file could not be
    // trusted, or no producer is configured (its records would name nobody as their maker).
    // Empty when sending is allowed.
    QString motivoNoEnvio() const;
    bool tieneProductor() const;

    // The program's own identification for a record of the given installation.
    SistemaInformatico sistema(const QString &numeroInstalacion) const;

    // The producer given to the build (empty unless the build names one).
    static QString productorCompilado();
    static QString nifProductorCompilado();
    static QString direccionProductorCompilada();
    static bool tieneProductorCompilado() { return VerifactuSettings().tieneProductor(); }

    static VerifactuSettings load(const QString &path);
    // Writes the file with owner-only permissions.
    bool save(const QString &path) const;
    // verifactu.ini in the data folder (the program folder when there is none).
    static QString defaultPath();
};

// The responsible declaration the producer publishes with the program: who makes it, what the
// system is and does, and the rules it declares to meet, for the About window.
QString declaracionResponsable(const VerifactuSettings &s);

} // namespace quorvel::verifactu

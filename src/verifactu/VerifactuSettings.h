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
    QString productor;      // maker of the program as the records name it (default: the company)
    QString nifProductor;
    QString numeroInstalacion = QStringLiteral("1");
    // Set when the file could not be trusted (a password readable by others): sending stays off.
    QString problema;

    bool canSend() const { return !endpoint.isEmpty() && !certificado.isEmpty() && problema.isEmpty(); }

    // The program's own identification with the company's data as the fallback for the maker.
    SistemaInformatico sistema(const QString &companyName, const QString &companyNif) const;

    static VerifactuSettings load(const QString &path);
    // Writes the file with owner-only permissions.
    bool save(const QString &path) const;
    // verifactu.ini in the data folder (the program folder when there is none).
    static QString defaultPath();
};

} // namespace quorvel::verifactu

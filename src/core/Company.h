#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace fb {
class Connection;
}

namespace quorvel {

class TDatos;

// Why the company's identity cannot be kept: an empty name, a missing or wrong tax id (its
// invoices would not be valid). Empty when it can.
QString motivoIdentidadEmpresa(const QString &nombre, const QString &cif, const QString &isoPais);

// The account (CUENTAS) with that IBAN, made when there is none; its ID. Refused with a
// DatasetError when the IBAN is wrong.
int cuentaDeIban(fb::Connection &connection, const QString &iban);

// Saves the company record being edited in ZEmp together with the counters set by hand (column
// -> last number; only those that differ from the stored ones are written), in one transaction:
// a refusal or failure of any part writes nothing and leaves the record in edit.
void guardaEmpresa(TDatos &d, const QMap<QString, int> &contadores);

// A logo file as the company record keeps it: decoded, scaled down into 800 x 400 and written as
// PNG. Empty, with the reader's reason in *error, when the file is not an image it can decode.
QByteArray logoEmpresa(const QString &file, QString *error);

// The company still lacks what an invoice legally names: its name or its tax id.
bool empresaSinIdentidad(const TDatos &d);

} // namespace quorvel

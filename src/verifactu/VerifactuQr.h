#pragma once

#include <QDate>
#include <QImage>
#include <QString>

namespace fb {
class Connection;
}

namespace quorvel::verifactu {

// The address the invoice's QR code carries: base "?nif=…&numserie=…&fecha=DD-MM-YYYY&importe=…",
// each value URL-encoded in UTF-8 as the agency's examples do ("&" → "%26", " " → "+").
QString verifactuQrUrl(const QString &base, const QString &nif, const QString &numSerie, const QDate &fecha,
                       double importe);

// The QR address of a saved invoice that carries a registration record, from the company's tax
// id and the base address of the settings file; empty for an invoice without one.
QString urlQrFactura(fb::Connection &c, int invoiceId, const QString &settingsPath);

// One value encoded for a query string: letters, digits and ".-*_" as they are, a blank as "+",
// every other byte of its UTF-8 form as %XX.
QString urlEncodeValue(const QString &value);

// The QR code of the text (error correction level M, 8-bit mode) as a black-on-white square
// image of the given side in pixels, with a quiet zone of four modules on every side. A null
// image when the text cannot be encoded.
QImage verifactuQr(const QString &url, int pixels);

// The legend printed under the code.
inline QString verifactuLegend() { return QStringLiteral("VERI*FACTU"); }

} // namespace quorvel::verifactu

// The names the report engine places on the invoice template.
using quorvel::verifactu::verifactuQr;
using quorvel::verifactu::verifactuQrUrl;

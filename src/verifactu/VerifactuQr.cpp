/*
 * Builds the verification link of an issued invoice and draws it as a QR image. urlQrFactura reads
 * the company tax id, the invoice number and its date, takes the amount from the invoice's
 * registration record and the base address from the settings. verifactuQrUrl appends the four
 * query values, each percent-encoded by urlEncodeValue. verifactuQr encodes the link with
 * libqrencode and scales it into a square image.
 */
#include "VerifactuQr.h"

#include "base/Decimal.h"
#include "data/fb/Statement.h"
#include "verifactu/VerifactuRecord.h"
#include "verifactu/VerifactuSettings.h"
#include "verifactu/VerifactuStore.h"

#include <QPainter>
#include <qrencode.h>

namespace quorvel::verifactu {

QString urlQrFactura(fb::Connection &c, int invoiceId, const QString &settingsPath)
{
    // An empty link means no QR: the connection is closed, the invoice is not fixed, its row is
    // missing or it has no registered amount.
    if (!c.isOpen() || !facturaFija(c, invoiceId))
        return {};
    fb::Statement s(c, QStringLiteral("SELECT E.CIF, V.NUMDOCU, V.FECHA FROM VENTAS V CROSS JOIN EMPRESA E "
                                      "WHERE V.ID = ?"));
    s.bind(0, invoiceId);
    s.execute();
    if (!s.fetch())
        return {};
    // The amount the agency holds for the invoice: its registration record's, never recomputed.
    const QString importe = importeRegistrado(c, invoiceId);
    if (importe.isEmpty())
        return {};
    const auto settings = VerifactuSettings::load(settingsPath);
    return verifactuQrUrl(settings.qrBase, s.value(0).toString().trimmed(), s.value(1).toString(), s.value(2).toDate(),
                          Decimal::fromString(importe).toDouble());
}

// Works on UTF-8 bytes: letters, digits and . - * _ stay as they are, a space becomes '+', and any
// other byte becomes %XX in upper case, so "A/1 ñ" gives "A%2F1+%C3%B1".
QString urlEncodeValue(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char ch : value.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == '*' || c == '_') {
            out.append(QLatin1Char(char(c)));
        } else if (c == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 15]));
        }
    }
    return out;
}

QString verifactuQrUrl(const QString &base, const QString &nif, const QString &numSerie, const QDate &fechaFactura,
                       double importeTotal)
{
    QString b = base;
    // Picks the separator: '?' when the base has none, nothing when it already ends in '?' or '&',
    // and '&' otherwise, so a base "v?a=1" continues as "v?a=1&nif=".
    if (!b.contains(QLatin1Char('?')))
        b += QLatin1Char('?');
    else if (!b.endsWith(QLatin1Char('?')) && !b.endsWith(QLatin1Char('&')))
        b += QLatin1Char('&');
    return b + QStringLiteral("nif=") + urlEncodeValue(limpiaNif(nif)) + QStringLiteral("&numserie=") +
           urlEncodeValue(numSerie.trimmed()) + QStringLiteral("&fecha=") + urlEncodeValue(fecha(fechaFactura)) +
           QStringLiteral("&importe=") + urlEncodeValue(importe(importeTotal));
}

QImage verifactuQr(const QString &url, int pixels)
{
    // Returns a null image for a side of zero or less, or when encoding fails.
    if (pixels <= 0)
        return {};
    const QByteArray data = url.toUtf8();
    // Version 0 lets the library choose the smallest symbol that holds the data, at the medium
    // error-correction level.
    QRcode *code =
        QRcode_encodeData(data.size(), reinterpret_cast<const unsigned char *>(data.constData()), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    // Four blank modules on each side form the quiet zone around the symbol.
    constexpr int kQuiet = 4;
    const int modules = code->width + 2 * kQuiet;
    QImage small(modules, modules, QImage::Format_Mono);
    small.setColor(0, qRgb(255, 255, 255));
    small.setColor(1, qRgb(0, 0, 0));
    small.fill(0);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                small.setPixel(x + kQuiet, y + kQuiet, 1);
    QRcode_free(code);
    // Whole pixels per module where the side allows it, so every module keeps the same size.
    QImage out(pixels, pixels, QImage::Format_RGB32);
    out.fill(Qt::white);
    // For 200 pixels and a 25-module code, modules is 33, unit is 6, the drawing covers 198 pixels
    // and the offset is 1. When the side is smaller than the module count, unit is 0 and the code
    // is stretched over the whole image.
    const int unit = pixels / modules;
    QPainter p(&out);
    if (unit >= 1) {
        const int offset = (pixels - unit * modules) / 2;
        p.drawImage(QRect(offset, offset, unit * modules, unit * modules), small);
    } else {
        p.drawImage(QRect(0, 0, pixels, pixels), small);
    }
    p.end();
    return out;
}

} // namespace quorvel::verifactu

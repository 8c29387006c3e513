/*
 * Checks and stores the company's own record. The name and tax id are vetted before anything is
 * saved, a bank account is looked up by IBAN or created, and a logo file is turned into a PNG of
 * bounded size. guardaEmpresa refuses first on the identity check. It then writes the counters
 * that changed and posts the edited record inside one transaction scope, and reloads the cached
 * company values only after that commit.
 */
#include "Company.h"

#include "Numbering.h"
#include "TaxIds.h"
#include "base/Texts.h"
#include "data/DatasetErrors.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace quorvel {

QString motivoIdentidadEmpresa(const QString &nombre, const QString &cif, const QString &isoPais)
{
    // A name of spaces counts as empty, and it is refused before the tax id is looked at, so only
    // the first problem found is returned.
    if (nombre.trimmed().isEmpty())
        return txt(4601);
    const IdVerdict v = checkTaxId(cif, isoPais);
    // Valid and Unchecked both pass, so an id the checker cannot verify for that country is
    // accepted as it stands.
    switch (v.state) {
    case IdState::Empty:
        return txt(4602);
    case IdState::BadCheck:
        // Wrong check digits and a wrong form share one lead text and differ only in the reason
        // appended after a space.
        return txt(4603) + QLatin1Char(' ') + txt(4309);
    case IdState::BadForm:
        return txt(4603) + QLatin1Char(' ') + txt(4310);
    case IdState::Valid:
    case IdState::Unchecked:
        break;
    }
    return {};
}

int cuentaDeIban(fb::Connection &connection, const QString &iban)
{
    const IdVerdict v = checkIban(iban);
    // BadCheck gets its own reason; every other state that is not valid, an empty IBAN included,
    // gets the second one.
    if (!v.isValid())
        throw DatasetError(txt(4604) + QLatin1Char(' ') + txt(v.state == IdState::BadCheck ? 4313 : 4314));
    // The lookup and the insert below both use the compact form that checkIban returns, so what is
    // stored and what is searched for agree. With duplicate rows, the lowest ID wins.
    const QVariant found = fb::queryValue(
        connection, QStringLiteral("SELECT FIRST 1 ID FROM CUENTAS WHERE IBAN = ? ORDER BY ID"), {v.compact});
    if (!found.isNull())
        return found.toInt();
    const int id = fb::queryValue(connection, QStringLiteral("SELECT AVALUE FROM NEW_ID('CUENTAS')")).toInt();
    // The domestic account is what follows the country and check digits.
    fb::execute(connection, QStringLiteral("INSERT INTO CUENTAS (ID, CUENTA, IBAN) VALUES (?, ?, ?)"),
                {id, v.compact.mid(4, 25), v.compact});
    return id;
}

void guardaEmpresa(TDatos &d, const QMap<QString, int> &contadores)
{
    Dataset &emp = d.ZEmp;
    const QString iso = buscaISOPais(d, emp.field(QStringLiteral("PAIS")).asInteger());
    const QString why = motivoIdentidadEmpresa(emp.field(QStringLiteral("NOMBRE")).asString(),
                                               emp.field(QStringLiteral("CIF")).asString(), iso);
    if (!why.isEmpty())
        throw DatasetError(why);
    fb::Connection &connection = d.db();
    fb::TransactionScope scope(connection);
    // Each counter is compared with the cached company value, so a counter left at its loaded
    // number issues no write.
    for (auto it = contadores.cbegin(); it != contadores.cend(); ++it)
        if (d.empresa(it.key()).toInt() != it.value())
            fijaContador(connection, it.key(), it.value());
    // The record may already be in browse mode; posting only when editing lets a change to the
    // counters alone go through.
    if (emp.isEditing())
        emp.post();
    scope.commit();
    // The reload runs only after the commit, so the cached values never show writes that could
    // still be rolled back.
    d.reloadEmpresa();
}

QByteArray logoEmpresa(const QString &file, QString *error)
{
    // The largest logo kept: enough for a printed header, small enough for every report.
    constexpr int kWidth = 800, kHeight = 400;
    QImageReader reader(file);
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull()) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    // Only an image larger in either direction is scaled. KeepAspectRatio fits it inside the box,
    // so 1600 x 400 becomes 800 x 200; smaller images keep their size.
    if (img.width() > kWidth || img.height() > kHeight)
        img = img.scaled(kWidth, kHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return png;
}

bool empresaSinIdentidad(const TDatos &d)
{
    // Each value is trimmed first, so a name or tax id made only of spaces counts as missing.
    return d.empresa(QStringLiteral("NOMBRE")).toString().trimmed().isEmpty() ||
           d.empresa(QStringLiteral("CIF")).toString().trimmed().isEmpty();
}

} // namespace quorvel

/*
 * Reads and writes one user's settings as text rows of FORMS keyed by user, section and key, with
 * the int and bool calls built on the string ones. Section, key and value are cut to 100
 * characters before they reach SQL, so keys that differ only after that point share a row.
 */
#include "FormsStore.h"

#include "data/fb/Statement.h"

namespace quorvel {

FormsStore::FormsStore(fb::Connection &connection, int user) : m_connection(connection), m_user(user) {}

QString FormsStore::readString(const QString &section, const QString &key, const QString &fallback) const
{
    try {
        const QVariant v = fb::queryValue(
            m_connection,
            QStringLiteral("SELECT FIRST 1 VALOR FROM FORMS WHERE USUARIO = ? AND SECCION = ? AND CLAVE = ? ORDER BY ID"),
            {m_user, section.left(100), key.left(100)});
        // A NULL result or any database error gives the fallback; ORDER BY ID makes the lowest-ID
        // row win when duplicates exist.
        return v.isNull() ? fallback : v.toString();
    } catch (const fb::DbError &) {
        return fallback;
    }
}

int FormsStore::readInt(const QString &section, const QString &key, int fallback) const
{
    bool ok = false;
    // An unset key reads as "", which toInt rejects, so the fallback comes back, as it does for
    // text such as "12px".
    const int v = readString(section, key).toInt(&ok);
    return ok ? v : fallback;
}

bool FormsStore::readBool(const QString &section, const QString &key, bool fallback) const
{
    // Case and surrounding blanks are ignored; any other text, "" included, gives the fallback.
    const QString v = readString(section, key).trimmed().toUpper();
    if (v == QLatin1String("TRUE") || v == QLatin1String("YES") || v == QLatin1String("Y"))
        return true;
    if (v == QLatin1String("FALSE") || v == QLatin1String("NO") || v == QLatin1String("N"))
        return false;
    return fallback;
}

void FormsStore::writeString(const QString &section, const QString &key, const QString &value)
{
    const QVariantList where = {m_user, section.left(100), key.left(100)};
    const int updated =
        fb::execute(m_connection,
                    QStringLiteral("UPDATE FORMS SET VALOR = ? WHERE USUARIO = ? AND SECCION = ? AND CLAVE = ?"),
                    QVariantList{value.left(100)} + where);
    // Update first and insert only when no row matched, so repeated writes keep one row; the
    // update changes every row that matches.
    if (updated > 0)
        return;
    fb::execute(m_connection,
                QStringLiteral("INSERT INTO FORMS (ID, USUARIO, SECCION, CLAVE, VALOR) "
                               "VALUES ((SELECT AVALUE FROM NEW_ID('FORMS')), ?, ?, ?, ?)"),
                where + QVariantList{value.left(100)});
}

void FormsStore::writeInt(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void FormsStore::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

} // namespace quorvel

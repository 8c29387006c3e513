#pragma once

#include <QString>
#include <QVariant>

namespace fb {
class Connection;
}

namespace quorvel {

// Per-user window settings kept in FORMS (section, key, value; values are text of at most 100
// characters). Booleans are written "TRUE"/"FALSE" and read back from TRUE/YES/Y and FALSE/NO/N.
class FormsStore
{
public:
    FormsStore(fb::Connection &connection, int user);

    QString readString(const QString &section, const QString &key, const QString &fallback = {}) const;
    int readInt(const QString &section, const QString &key, int fallback) const;
    bool readBool(const QString &section, const QString &key, bool fallback) const;
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInt(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    static QString sectionFor(const QString &formName) { return formName + QLatin1Char('\\'); }

private:
    fb::Connection &m_connection;
    int m_user;
};

} // namespace quorvel

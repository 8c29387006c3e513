#pragma once

#include <QHash>
#include <QString>

namespace quorvel {

// A read-only INI file as the settings files are written by hand: sections and keys are
// matched without regard to case, values are taken as written (surrounding blanks trimmed).
class IniFile
{
public:
    explicit IniFile(const QString &path);
    bool exists() const { return m_exists; }
    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;

private:
    bool m_exists = false;
    QHash<QString, QString> m_values; // "section\nkey" in lower case -> value
};

} // namespace quorvel

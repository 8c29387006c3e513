/*
 * Parses an INI file once into a hash keyed by lower-cased "section\nkey" strings, which value()
 * looks up without regard to case.
 */
#include "IniFile.h"

#include <QFile>
#include <QTextStream>

namespace quorvel {

IniFile::IniFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened leaves the object empty, so every value() returns its fallback.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    m_exists = true;
    QTextStream in(&file);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines without '=', or with nothing before it, are ignored. Keys that come before any
        // section are stored under the empty section.
        if (eq <= 0)
            continue;
        const QString key = section + QLatin1Char('\n') + line.left(eq).trimmed().toLower();
        // When a key repeats, its first occurrence wins.
        if (!m_values.contains(key))
            m_values.insert(key, line.mid(eq + 1).trimmed());
    }
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const
{
    const auto it = m_values.constFind(section.toLower() + QLatin1Char('\n') + key.toLower());
    return it == m_values.constEnd() ? fallback : *it;
}

} // namespace quorvel

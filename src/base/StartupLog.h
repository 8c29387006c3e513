#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

namespace quorvel {

// The plain-text start-up log beside the program ("Log.txt"). Each entry is one line:
// "[" date time "]" severity ">" title (">" doubled) ">" description. The whole file is
// rewritten after every new entry, old entries first. Old entries are written back byte for byte
// as they were read (an older program may have written them in a single-byte character set);
// new ones are written in UTF-8.
class StartupLog
{
public:
    struct Entry
    {
        QString stamp;
        QString severity;
        QString title;
        QString description;
    };

    // An active log reads the existing file; lines without "[" ... "]" are dropped. A file that
    // is there but cannot be read throws std::runtime_error: it is never written over.
    StartupLog(const QString &fileName, bool active);

    bool isActive() const { return m_active; }
    const QVector<Entry> &entries() const { return m_entries; }
    void add(const QString &title, const QString &description, const QDateTime &when = QDateTime::currentDateTime());

    static QString formatLine(const Entry &e);
    static bool parseLine(const QString &line, Entry &e);

private:
    void save() const;

    QString m_fileName;
    bool m_active;
    QVector<Entry> m_entries;
    QVector<QByteArray> m_lines; // each entry's line as it goes into the file, end of line included
};

// Opens the process's start-up log; when active it records "Inicio Log".
void iniciaLog(const QString &fileName, bool active);
StartupLog *startupLog();
void freeStartupLog();

} // namespace quorvel

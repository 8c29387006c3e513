#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

namespace quorvel {

// The plain-text start-up log beside the program ("Log.txt"). Each entry is one line:
// "[" date time "]" severity ">" title (">" doubled) ">" description. The whole file is
// rewritten after every new entry, old entries first.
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

    // Reads the existing file; lines without "[" ... "]" are dropped.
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
};

// Opens the process's start-up log; when active it records "Inicio Log".
void iniciaLog(const QString &fileName, bool active);
StartupLog *startupLog();
void freeStartupLog();

} // namespace quorvel

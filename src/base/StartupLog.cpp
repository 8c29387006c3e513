/*
 * Keeps one start-up log for the process: iniciaLog builds it into g_log, startupLog hands it out
 * and freeStartupLog destroys it. The constructor loads the existing file into two parallel lists,
 * parsed entries and the raw bytes of each line. add appends to both lists and save rewrites the
 * whole file from the byte list through QSaveFile, so a failed write leaves the earlier file in
 * place. formatLine doubles each ">" in a title and parseLine undoes it.
 */
#include "StartupLog.h"

#include "Texts.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <memory>
#include <stdexcept>

namespace quorvel {

namespace {
std::unique_ptr<StartupLog> g_log;
}

StartupLog::StartupLog(const QString &fileName, bool active) : m_fileName(fileName), m_active(active)
{
    // An inactive log never writes, so it has no need of the old lines.
    const QFileInfo info(fileName);
    // A dangling symlink still counts as present, so the open below fails and the constructor
    // throws instead of a later save writing over it.
    if (!active || (!info.exists() && !info.isSymLink()))
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(txt(3018).arg(fileName, file.errorString()).toStdString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(txt(3018).arg(fileName, file.errorString()).toStdString());

    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype end = data.indexOf('\n', start);
        // A last line with no newline gets "\r\n" added so the next entry starts on its own line:
        // "a\nb" gives "a\n" and then "b\r\n".
        const QByteArray raw = end < 0 ? data.mid(start) + "\r\n" : data.mid(start, end + 1 - start);
        start = end < 0 ? data.size() : end + 1;
        QByteArray bytes = raw;
        // Both LF and CR are stripped, so "[s]E>t>d\r\n" parses as "[s]E>t>d".
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        // Decoded only to find the line's parts: its bytes go back into the file untouched.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = utf8.decode(bytes);
        // Invalid UTF-8 falls back to Latin-1, which maps every byte to a character, so the line
        // can still be split into its parts.
        if (utf8.hasError())
            line = QString::fromLatin1(bytes);
        Entry e;
        // A line that fails to parse goes into neither list, so it disappears at the next save;
        // the two lists always stay the same length.
        if (parseLine(line, e)) {
            m_entries.append(e);
            m_lines.append(raw);
        }
    }
}

QString StartupLog::formatLine(const Entry &e)
{
    QString title = e.title;
    // For example, title "a>b" with description "d" gives "[stamp]Error>a>>b>d".
    title.replace(QLatin1String(">"), QLatin1String(">>"));
    return QLatin1Char('[') + e.stamp + QLatin1Char(']') + e.severity + QLatin1Char('>') + title + QLatin1Char('>') +
           e.description;
}

bool StartupLog::parseLine(const QString &line, Entry &e)
{
    const int open = line.indexOf(QLatin1Char('['));
    const int close = open < 0 ? -1 : line.indexOf(QLatin1Char(']'), open + 1);
    if (open < 0 || close < 0)
        return false;
    e.stamp = line.mid(open + 1, close - open - 1);
    int pos = close + 1;
    // With no ">" after "]", the rest of the line is the severity and the title and description
    // are empty.
    const int sev = line.indexOf(QLatin1Char('>'), pos);
    if (sev < 0) {
        e.severity = line.mid(pos);
        e.title.clear();
        e.description.clear();
        return true;
    }
    e.severity = line.mid(pos, sev - pos);
    pos = sev + 1;
    // The title ends at the first ">" that is not doubled.
    QString title;
    while (pos < line.size()) {
        if (line[pos] == QLatin1Char('>')) {
            if (pos + 1 < line.size() && line[pos + 1] == QLatin1Char('>')) {
                title += QLatin1Char('>');
                pos += 2;
                continue;
            }
            break;
        }
        title += line[pos++];
    }
    e.title = title;
    // pos stops on the single ">" that ends the title: "[s]E>a>>b>c" gives severity "E", title
    // "a>b" and description "c". When the title runs to the end, the description is empty.
    e.description = pos < line.size() ? line.mid(pos + 1) : QString();
    return true;
}

void StartupLog::add(const QString &title, const QString &description, const QDateTime &when)
{
    // An inactive log neither records nor writes.
    if (!m_active)
        return;
    const QLocale locale = QLocale::system();
    Entry e{locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                locale.toString(when.time(), QLocale::LongFormat),
            QStringLiteral("Error"), title, description};
    m_entries.append(e);
    // New lines are always UTF-8 and end in "\r\n", whatever encoding the old lines used.
    m_lines.append((formatLine(e) + QLatin1String("\r\n")).toUtf8());
    // Each add rewrites the whole file. When save throws, the entry is already in memory and is
    // written by the next successful save.
    save();
}

void StartupLog::save() const
{
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(txt(3019).arg(m_fileName, file.errorString()).toStdString());
    for (const QByteArray &line : m_lines)
        file.write(line);
    if (!file.commit())
        throw std::runtime_error(txt(3019).arg(m_fileName, file.errorString()).toStdString());
}

void iniciaLog(const QString &fileName, bool active)
{
    // If the constructor throws, make_unique throws before the assignment, so g_log keeps the
    // previous log.
    g_log = std::make_unique<StartupLog>(fileName, active);
    if (active)
        g_log->add(QStringLiteral("Inicio Log"), QString());
}

StartupLog *startupLog() { return g_log.get(); }

void freeStartupLog() { g_log.reset(); }

} // namespace quorvel

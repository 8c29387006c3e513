/*
 * Splits SQL script text into statements, then runs them in order. The splitter honours quotes,
 * comments and SET TERM. Definition statements are each committed on their own; other statements
 * share one connection-wide transaction until the next definition or the end. On failure it rolls
 * back and raises the error with the statement number and text.
 */
#include "Script.h"

#include "Statement.h"

#include <QRegularExpression>

namespace fb {

QStringList splitScript(const QString &script)
{
    QStringList out;
    // SET TERM changes the terminator. For example, "SET TERM ^ ;" makes "^" the terminator, and
    // "SET TERM ; ^" restores ";".
    QString term = QStringLiteral(";");
    QString current;
    const int n = script.size();
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The text is trimmed and empty text is dropped. A SET TERM line changes the terminator and is
    // not output.
    auto flush = [&](const QString &text) {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return;
        const auto m = setTerm.match(t);
        if (m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        out.append(t);
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = script[i];
        // The quoted text is copied whole, terminators included. A doubled quote stays inside the
        // text, and an unclosed quote runs to the end of the script.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            current += script.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            // A line comment becomes one newline.
            int j = script.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            current += QLatin1Char('\n');
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            int j = script.indexOf(QLatin1String("*/"), i + 2);
            // A block comment becomes a space so the tokens on each side stay apart; an unclosed
            // one swallows the rest.
            i = j < 0 ? n : j + 1;
            current += QLatin1Char(' ');
        } else if (script.mid(i, term.size()) == term) {
            flush(current);
            current.clear();
            // The terminator may be several characters; the loop's ++i steps past its last one.
            i += term.size() - 1;
        } else {
            current += c;
        }
    }
    // Text after the last terminator is a statement too.
    flush(current);
    return out;
}

namespace {

bool isDefinition(const QString &statement)
{
    // \b keeps words such as "CREATED" from matching. Statements arrive trimmed, so ^ sees their
    // first word.
    static const QRegularExpression ddl(
        QStringLiteral("^(CREATE|ALTER|DROP|RECREATE|DECLARE|COMMENT|GRANT|REVOKE)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return ddl.match(statement).hasMatch();
}

} // namespace

void runScript(Connection &connection, const QString &script, const std::function<void(int, int)> &progress)
{
    const QStringList statements = splitScript(script);
    const int total = statements.size();
    for (int i = 0; i < total; ++i) {
        const QString &sql = statements[i];
        try {
            if (isDefinition(sql)) {
                // A definition first commits pending statements, then runs in its own transaction.
                if (connection.inTransaction())
                    connection.commit();
                connection.executeImmediate(sql);
            } else {
                if (!connection.inTransaction())
                    connection.startTransaction();
                connection.executeImmediate(sql);
            }
        } catch (const DbError &e) {
            // This undoes only the statements since the last definition or commit; earlier work
            // stays.
            connection.rollback();
            // The number counts from 1, the text is cut to 300 characters, and the codes are kept
            // so isConnectionLost() still works.
            throw DbError(e.message() + QStringLiteral("\nSentencia %1: %2").arg(i + 1).arg(sql.left(300)),
                          e.gdsCode(), e.sqlCode(), e.codes());
        }
        if (progress)
            progress(i + 1, total);
    }
    // Commits the last batch; it does nothing when none is open.
    connection.commit();
}

} // namespace fb

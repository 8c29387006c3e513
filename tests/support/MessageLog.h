#pragma once

#include "base/Messages.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

// Catches every message box while it lives: what was said, in order, answered from `answers`
// (Yes when it runs out).
struct MessageLog
{
    struct Said
    {
        quorvel::MessageKind kind;
        QString title;
        QString text;
    };
    QList<Said> said;
    QList<int> answers;

    QStringList texts() const
    {
        QStringList t;
        for (const Said &s : said)
            t.append(s.text);
        return t;
    }

    MessageLog()
    {
        quorvel::setMessageHook([this](quorvel::MessageKind kind, const QString &title, const QString &text) {
            said.append({kind, title, text});
            return answers.isEmpty() ? int(QMessageBox::Yes) : answers.takeFirst();
        });
    }
    ~MessageLog() { quorvel::setMessageHook({}); }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;
};

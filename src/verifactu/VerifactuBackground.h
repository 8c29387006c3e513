#pragma once

#include "data/fb/Connection.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>

class QThread;

namespace quorvel::verifactu {

// Sends the pending records off the interface thread, on a connection of its own: now (the
// "send now" button), a moment after each committed save that made records (so one burst of
// saves goes in one message), and every few minutes while the program runs. Between messages it
// keeps the wait the agency asked for, and after a sending that failed it waits longer. Contacts
// nothing while the settings name no endpoint and certificate.
class VerifactuBackground : public QObject
{
    Q_OBJECT
public:
    VerifactuBackground(const fb::ConnectionParams &database, const QString &settingsPath, QObject *parent = nullptr);
    ~VerifactuBackground() override;

    // Starts the periodic sending (first attempt after `firstSeconds`) and the sending after
    // saves, `soonSeconds` after the last one.
    void start(int intervalSeconds = 300, int firstSeconds = 30, int soonSeconds = 2);
    bool busy() const { return m_busy; }

public slots:
    // Starts a sending unless one is under way; finished() tells how it went.
    void sendNow();
    // Records were committed: sends them soon, once the agency's wait allows.
    void sendSoon();

signals:
    void finished(const QString &description, bool failed);

private:
    void tick();
    void sendWhenAllowed();
    void scheduleAt(const QDateTime &when);
    static int retryDelay(int failures, int ceiling);

    fb::ConnectionParams m_database;
    QString m_settingsPath;
    QTimer m_timer;
    QTimer m_soon;
    int m_soonMs = 2000;
    int m_intervalMs = 300000;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_busy{false};
    int m_failures = 0; // failed attempts in a row
    bool m_again = false; // records were committed while a sending was under way
    bool m_listening = false;
    QDateTime m_notBefore;
};

} // namespace quorvel::verifactu

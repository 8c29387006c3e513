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
// "send now" button) and every few minutes while the program runs, waiting longer after a
// sending that failed. Contacts nothing while the settings name no endpoint and certificate.
class VerifactuBackground : public QObject
{
    Q_OBJECT
public:
    VerifactuBackground(const fb::ConnectionParams &database, const QString &settingsPath, QObject *parent = nullptr);
    ~VerifactuBackground() override;

    // Starts the periodic sending (first attempt after `firstSeconds`).
    void start(int intervalSeconds = 300, int firstSeconds = 30);
    bool busy() const { return m_busy; }

public slots:
    // Starts a sending unless one is under way; finished() tells how it went.
    void sendNow();

signals:
    void finished(const QString &description, bool failed);

private:
    void tick();

    fb::ConnectionParams m_database;
    QString m_settingsPath;
    QTimer m_timer;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_busy{false};
    QDateTime m_notBefore;
};

} // namespace quorvel::verifactu

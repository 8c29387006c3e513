#include "VerifactuBackground.h"

#include "data/SecretStore.h"

#include "verifactu/VerifactuSender.h"
#include "verifactu/VerifactuSettings.h"
#include "verifactu/VerifactuStore.h"

#include <QPointer>
#include <QThread>

namespace quorvel::verifactu {

VerifactuBackground::VerifactuBackground(const fb::ConnectionParams &database, const QString &settingsPath,
                                         QObject *parent)
    : QObject(parent), m_database(database), m_settingsPath(settingsPath)
{
    connect(&m_timer, &QTimer::timeout, this, &VerifactuBackground::tick);
    m_soon.setSingleShot(true);
    connect(&m_soon, &QTimer::timeout, this, &VerifactuBackground::sendWhenAllowed);
}

VerifactuBackground::~VerifactuBackground()
{
    if (m_listening)
        setAvisoRegistros({});
    m_timer.stop();
    m_soon.stop();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void VerifactuBackground::start(int intervalSeconds, int firstSeconds, int soonSeconds)
{
    m_notBefore = QDateTime::currentDateTime();
    m_intervalMs = std::max(5, intervalSeconds) * 1000;
    m_timer.start(std::max(1, firstSeconds) * 1000);
    m_soonMs = std::max(0, soonSeconds) * 1000;
    // Saves commit on any thread; the notice comes back to this object's.
    QPointer<VerifactuBackground> self(this);
    setAvisoRegistros([self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->sendSoon();
            },
            Qt::QueuedConnection);
    });
    m_listening = true;
}

void VerifactuBackground::tick()
{
    if (m_timer.interval() != m_intervalMs)
        m_timer.setInterval(m_intervalMs); // after the first attempt
    if (QDateTime::currentDateTime() >= m_notBefore)
        sendNow();
}

void VerifactuBackground::sendSoon()
{
    if (m_busy) {
        m_again = true;
        return;
    }
    // A burst of saves waits for its last one, and no message goes before the agency's wait.
    const QDateTime soon = QDateTime::currentDateTime().addMSecs(m_soonMs);
    scheduleAt(std::max(soon, m_notBefore));
}

int VerifactuBackground::retryDelay(int failures, int ceiling)
{
    int delay = 30;
    for (int i = 1; i < failures && delay < ceiling; ++i)
        delay *= 2;
    return std::max(1, std::min(delay, ceiling));
}

void VerifactuBackground::scheduleAt(const QDateTime &when)
{
    m_soon.start(int(std::clamp<qint64>(QDateTime::currentDateTime().msecsTo(when), 0, 24 * 3600 * 1000)));
}

void VerifactuBackground::sendWhenAllowed()
{
    if (m_busy) {
        m_again = true;
        return;
    }
    if (QDateTime::currentDateTime() < m_notBefore) {
        scheduleAt(m_notBefore);
        return;
    }
    sendNow();
}

void VerifactuBackground::sendNow()
{
    if (m_busy.exchange(true))
        return;
    m_again = false;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    const fb::ConnectionParams database = m_database;
    const QString path = m_settingsPath;
    m_thread = QThread::create([this, database, path] {
        QString text;
        bool failed = false;
        int retry = 300;
        int wait = 0; // before the next message, by the agency's word
        bool waiting = false;
        try {
            VerifactuSettings s = VerifactuSettings::load(path);
            retry = s.retrySeconds;
            if (s.canSend()) {
                fb::Connection c;
                c.open(database);
                // The certificate's password set in the company settings is kept in the store.
                if (s.clave.isEmpty())
                    s.clave = quorvel::SecretStore::lee(c, quorvel::SecretStore::kCertificado);
                const ResultadoEnvio r = enviaPendientes(c, s);
                failed = r.kind == ResultadoEnvio::SinRespuesta || r.kind == ResultadoEnvio::Fallo;
                waiting = r.kind == ResultadoEnvio::Esperando;
                wait = waiting ? r.esperaSegundos : r.tiempoEspera;
                text = describe(r);
            } else {
                ResultadoEnvio r;
                r.kind = ResultadoEnvio::NoConfigurado;
                r.detalle = s.motivoNoEnvio();
                text = describe(r);
            }
        } catch (const std::exception &e) {
            failed = true;
            text = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, text, failed, retry, wait, waiting] {
                m_busy = false;
                // An outage is retried soon and then less often (30 s, 60 s, ... up to the
                // setting), so records of a short outage still reach the agency in its margin.
                m_failures = failed ? m_failures + 1 : 0;
                const int delay = failed ? retryDelay(m_failures, retry) : wait;
                m_notBefore = QDateTime::currentDateTime().addSecs(delay);
                // Records committed meanwhile, left waiting for the agency's time, or kept back
                // by the outage, go next.
                if (m_again || waiting || failed) {
                    m_again = false;
                    scheduleAt(m_notBefore);
                }
                emit finished(text, failed);
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
}

} // namespace quorvel::verifactu

#include "VerifactuBackground.h"

#include "verifactu/VerifactuSender.h"
#include "verifactu/VerifactuSettings.h"

#include <QThread>

namespace quorvel::verifactu {

VerifactuBackground::VerifactuBackground(const fb::ConnectionParams &database, const QString &settingsPath,
                                         QObject *parent)
    : QObject(parent), m_database(database), m_settingsPath(settingsPath)
{
    connect(&m_timer, &QTimer::timeout, this, &VerifactuBackground::tick);
}

VerifactuBackground::~VerifactuBackground()
{
    m_timer.stop();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void VerifactuBackground::start(int intervalSeconds, int firstSeconds)
{
    m_notBefore = QDateTime::currentDateTime().addSecs(firstSeconds);
    m_timer.start(std::max(5, std::min(intervalSeconds, firstSeconds)) * 1000);
    m_timer.setInterval(std::max(5, intervalSeconds) * 1000);
}

void VerifactuBackground::tick()
{
    if (QDateTime::currentDateTime() >= m_notBefore)
        sendNow();
}

void VerifactuBackground::sendNow()
{
    if (m_busy.exchange(true))
        return;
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
        try {
            const VerifactuSettings s = VerifactuSettings::load(path);
            retry = s.retrySeconds;
            if (s.canSend()) {
                fb::Connection c;
                c.open(database);
                const ResultadoEnvio r = enviaPendientes(c, s);
                failed = r.kind == ResultadoEnvio::SinRespuesta || r.kind == ResultadoEnvio::Fallo;
                if (r.kind == ResultadoEnvio::Esperando)
                    retry = r.esperaSegundos;
                text = describe(r);
            } else {
                text = describe(ResultadoEnvio{ResultadoEnvio::NoConfigurado, 0, 0, 0, 0, 0, 0, s.problema});
            }
        } catch (const std::exception &e) {
            failed = true;
            text = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, text, failed, retry] {
                m_busy = false;
                m_notBefore = QDateTime::currentDateTime().addSecs(failed ? retry : 0);
                emit finished(text, failed);
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
}

} // namespace quorvel::verifactu

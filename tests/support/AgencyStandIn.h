#pragma once

#include "verifactu/VerifactuSettings.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The stand-in for the agency's records service (tests/verifactu/vf_agency.py): a real HTTPS
// server on 127.0.0.1 with a test CA of its own, demanding the client certificate, checking every
// message against the schema and answering as the file `mode` says. Nothing else is contacted.
class AgencyStandIn
{
public:
    AgencyStandIn(); // makes the certificates (isValid() tells)
    ~AgencyStandIn();

    bool isValid() const { return m_ok; }
    bool start();
    void stop();
    // Forgets what the service received and registered.
    void forget();
    // "accept", "errors", "reject", "wait N", "slow N", "hold", "silent N".
    void setMode(const char *mode);
    // Lets the answers held by the mode "hold" go.
    void release();

    // Settings that reach this service with the test client certificate.
    quorvel::verifactu::VerifactuSettings settings() const;
    QString clientPassword() const;
    QString filePath(const char *name) const;

    int receivedCount() const; // records received
    struct Message
    {
        double at; // when the service received it (seconds since the epoch)
        int records;
        QString incidencia; // "S", or "-" when the header says nothing
    };
    QList<Message> messages() const;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
    bool m_ok = false;
};

#pragma once

#include "data/fb/Connection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A private copy of the template database (built once per test run) in a temporary folder.
class TestDb
{
public:
    // The demo company carries the registration records of its invoices, which fix them: a copy
    // starts without them (as a company that never registered anything) unless asked to keep them.
    enum Records { WithoutRegistrationRecords, WithRegistrationRecords };
    explicit TestDb(Records records = WithoutRegistrationRecords);
    ~TestDb();

    bool isValid() const { return m_ok; }
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    fb::ConnectionParams params() const;

    // A connection opened on the copy, owned by this object.
    fb::Connection &connection();

    // Moves the demo documents' numbers out of the way (each + 1,000,000; references unchanged),
    // so a test may set the series counters low and save documents without duplicate numbers.
    // The demo company's registration records are dropped with them: a registered invoice keeps
    // its number, and the test's own invoices start the chain afresh.
    void freeDocumentNumbers();

    // Drops every registration record and resets the chain, as a company that never registered
    // anything (the guards of the records are switched off for it and on again).
    void dropRegistrationRecords();

    // Gives the records of an invoice the state an answer of the agency would, bypassing the
    // sender (its guard is switched off for it and on again): for tests that need a state
    // without a sending.
    void setRecordState(int ventaId, const QString &estado, int codigoError = 0);

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_ok = false;
    std::unique_ptr<fb::Connection> m_connection;
};

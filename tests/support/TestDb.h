#pragma once

#include "data/fb/Connection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A private copy of the template database (built once per test run) in a temporary folder.
class TestDb
{
public:
    TestDb();
    ~TestDb();

    bool isValid() const { return m_ok; }
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    fb::ConnectionParams params() const;

    // A connection opened on the copy, owned by this object.
    fb::Connection &connection();

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_ok = false;
    std::unique_ptr<fb::Connection> m_connection;
};

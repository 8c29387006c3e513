#pragma once

// The data module on a private copy of the demo database, with every message caught, for the
// tests of the edit windows and their controls.
#include "base/Icons.h"
#include "data/TDatos.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QDir>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <memory>

struct EditFixture
{
    std::unique_ptr<TestDb> db;
    std::unique_ptr<quorvel::TDatos> datos;
    std::unique_ptr<MessageLog> log;

    static void setUpProcess()
    {
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        quorvel::useIconTheme();
    }

    bool open()
    {
        db = std::make_unique<TestDb>();
        if (!db->isValid())
            return false;
        log = std::make_unique<MessageLog>();
        datos = std::make_unique<quorvel::TDatos>(quorvel::TDatos::Location{QString(), db->path(), QString()});
        return datos->crea();
    }

    void close()
    {
        datos.reset();
        log.reset();
        db.reset();
    }

    // Writes a PNG of a window when QUORVEL_SCREENSHOTS names a folder, to look at by eye.
    static void grab(QWidget *w, const QString &name)
    {
        const QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

#include "Startup.h"

#include "base/Globals.h"
#include "base/Messages.h"
#include "SignalQuit.h"
#include "SingleInstance.h"
#include "Splash.h"
#include "StartupFailure.h"
#include "base/StartupLog.h"
#include "TFPrincipal.h"
#include "base/Texts.h"
#include "core/CommercialCore.h"
#include "data/TDatos.h"
#include "data/fb/Connection.h"
#include "windows/CatalogueWindows.h"
#include "windows/Pickers.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <memory>

namespace quorvel {

int currencyDecimals(const QLocale &locale)
{
    const QString text = locale.toCurrencyString(0.0);
    const int point = text.indexOf(locale.decimalPoint());
    if (point < 0)
        return 0;
    int n = 0;
    for (int i = point + locale.decimalPoint().size(); i < text.size() && text[i].isDigit(); ++i)
        ++n;
    return n;
}

void loadStartupTexts(const QString &programFolder)
{
    // The company record names its text file, but that is read only once the database is open;
    // until then (and for good, when it cannot be opened) the Spanish file beside the program,
    // or the one built in, so that every message and window reads as words, never as ids.
    try {
        textTable().load(programFolder + QStringLiteral("es.xml"));
    } catch (const std::exception &) {
        textTable().setRows(builtinTexts().rows());
    }
    if (textTable().size() == 0)
        textTable().setRows(builtinTexts().rows());
}

static void reportOpenFailure(const StartupSettings &settings, const QString &code, const QString &message)
{
    bool numeric = false;
    const long gds = code.toLong(&numeric);
    const fb::DbError error(message, numeric ? gds : 0, 0, numeric ? QList<long>{gds} : QList<long>{});
    const OpenFailure why = classifyOpenFailure(settings.databaseFile(), settings.serverAddress, error);
    MostrarError(openFailureMessage(settings, why), openFailureDetail(error));
}

bool openCompanyDatabase(TDatos &datos, const StartupSettings &settings)
{
    // A database that cannot be opened is explained in words (what, where, why, what to do),
    // with the engine's own text in the detail pane; the file is left as it is.
    return datos.crea([&datos, &settings](const QString &code, const QString &message) {
        if (!datos.isConnected())
            reportOpenFailure(settings, code, message);
        else
            MostrarError(message, code.isEmpty() ? message : code + QLatin1Char('\r') + message);
    });
}

int runProgram(QApplication &app)
{
    installEarlyQuit(); // (again: a caller that is not main() may not have)
    const QString programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    SingleInstance guard(programFolder);
    if (!guard.claim())
        return 0;

    ProcessValues &g = globals();
    g.moneyEditFormat = moneyEditFormat(currencyDecimals(QLocale::system()));
    g.settings = readStartupSettings(programFolder);
    loadStartupTexts(programFolder);
    // Relative names (the text file, "Fields.xml") are resolved against the program folder.
    QDir::setCurrent(programFolder);
    if (g.settings.configFound) {
        try {
            iniciaLog(g.settings.logFile(), g.settings.logOn);
        } catch (const std::exception &e) {
            MostrarError(QStringLiteral("Log.txt"), QString::fromUtf8(e.what()));
            return 1;
        }
    }

    TDatos datos({g.settings.serverAddress, g.settings.databaseFile(), g.settings.databasePassword});
    installCommercialHooks();
    // Start-up goes on after a failure so the user still gets the main window.
    openCompanyDatabase(datos, g.settings);
    installEarlyQuit(); // the engine, loaded by now, replaced the signal handlers with its own

    {
        TFSplash splash;
        showSplashAndWait(splash);
        QApplication::processEvents();
    }

    registerCatalogueWindows();
    registerPickers();
    TFPrincipal window;
    QObject::connect(&guard, &SingleInstance::activationRequested, &window, &TFPrincipal::bringToFront);
    quitOnTerminationSignals(&window);
    // Without a window manager (a bare X server) maximising does nothing: fill the screen.
    if (QScreen *screen = QApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    const int rc = app.exec();
    freeStartupLog();
    // The embedded engine may keep the process waiting in a plain detach once the program's
    // windows are gone; shutting it down ends its attachments and threads in one go.
    fb::Connection::shutdownEngine();
    return rc;
}

} // namespace quorvel

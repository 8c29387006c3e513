#include "Startup.h"

#include "base/Globals.h"
#include "base/Messages.h"
#include "SignalQuit.h"
#include "SingleInstance.h"
#include "Splash.h"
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

int runProgram(QApplication &app)
{
    const QString programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    SingleInstance guard(programFolder);
    if (!guard.claim())
        return 0;

    ProcessValues &g = globals();
    g.moneyEditFormat = moneyEditFormat(currencyDecimals(QLocale::system()));
    g.settings = readStartupSettings(programFolder);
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
    // A failed connection is shown with the engine's own message; start-up goes on so the
    // user still gets the main window.
    datos.crea([](const QString &code, const QString &message) {
        MostrarError(message, code.isEmpty() ? message : code + QLatin1Char('\r') + message);
    });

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

#include "Startup.h"

#include "SignalQuit.h"
#include "SingleInstance.h"
#include "Splash.h"
#include "StartupFailure.h"
#include "TFAcerca.h"
#include "TFPrincipal.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/StartupLog.h"
#include "base/Texts.h"
#include "core/CommercialCore.h"
#include "data/TDatos.h"
#include "data/fb/Connection.h"
#include "documents/PdfDocuments.h"
#include "reports/ReportPreview.h"
#include "reports/TInformes.h"
#include "verifactu/VerifactuBackground.h"
#include "verifactu/VerifactuQr.h"
#include "verifactu/VerifactuSettings.h"
#include "verifactu/VerifactuStore.h"
#include "windows/BackupWindows.h"
#include "windows/CatalogueWindows.h"
#include "windows/DocumentWindows.h"
#include "windows/ListWindows.h"
#include "windows/PartyWindows.h"
#include "windows/Pickers.h"
#include "windows/TFAsistente.h"
#include "windows/TFBuscarDoc.h"
#include "windows/TFCfg.h"
#include "windows/TFEditMail.h"
#include "windows/TFProducto.h"
#include "windows/TFSeguimiento.h"
#include "windows/TFTesoreria.h"
#include "windows/TFVeriFactu.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>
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

bool installQtTranslations(const QString &language)
{
    static QTranslator *current = nullptr;
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
        current = nullptr;
    }
    if (language == QLatin1String("en"))
        return true; // Qt speaks it already
    auto *translator = new QTranslator(qApp);
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    current = translator;
    return true;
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

StartOptions parseStartOptions(const QStringList &arguments)
{
    StartOptions o;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--open") && i + 1 < arguments.size()) {
            const QString setup = arguments[++i];
            const int colon = setup.indexOf(QLatin1Char(':'));
            o.openClass = colon < 0 ? setup : setup.left(colon);
            o.openArgument = colon < 0 ? QString() : setup.mid(colon + 1);
        } else if (a == QLatin1String("--screenshot") && i + 1 < arguments.size()) {
            o.screenshot = arguments[++i];
        }
    }
    return o;
}

namespace {

// Opens the window asked for on the command line as its launcher would; with a record argument
// ("new" or an id) the window is asked to show that record.
QWidget *openRequested(TFPrincipal &window, const StartOptions &o)
{
    if (o.openClass.isEmpty())
        return nullptr;
    if (!isModuleWindowRegistered(o.openClass)) {
        if (!o.screenshot.isEmpty()) { // nobody is there to close a message: say it and end
            QTextStream(stderr) << txt(3543).arg(o.openClass) << "\n";
            QCoreApplication::exit(2);
            return nullptr;
        }
        MostrarError(o.openClass, txt(3543).arg(o.openClass));
        return nullptr;
    }
    QWidget *w = nullptr;
    if (moduleWindowKind(o.openClass) == OpenKind::Inside) {
        w = window.abreVentana(o.openClass);
    } else {
        w = createModuleWindow(o.openClass, &window);
        if (w) {
            w->setObjectName(o.openClass.mid(1));
            w->setAttribute(Qt::WA_DeleteOnClose);
        }
    }
    if (w && !o.openArgument.isEmpty())
        QMetaObject::invokeMethod(w, "abreRegistro", Qt::DirectConnection, Q_ARG(QString, o.openArgument));
    if (w && moduleWindowKind(o.openClass) != OpenKind::Inside)
        w->show();
    return w;
}

// Writes the picture once the window shows its data (a list: all its rows read and its footers
// shown), then ends the program.
void screenshotWhenReady(TFPrincipal &window, QWidget *opened, const QString &file)
{
    QPointer<QWidget> target = opened;
    auto shoot = [&window, target, file] {
        QTimer::singleShot(400, &window, [&window, target, file] {
            QApplication::processEvents();
            QWidget *what = target && target->isWindow() ? target.data() : static_cast<QWidget *>(&window);
            const bool ok = what->grab().save(file);
            QCoreApplication::exit(ok ? 0 : 3);
        });
    };
    if (opened && opened->metaObject()->indexOfSignal("listaCargada()") >= 0 &&
        !opened->property("listaCompleta").toBool()) {
        auto *once = new QObject(&window);
        QObject::connect(opened, SIGNAL(listaCargada()), once, SLOT(deleteLater()));
        QObject::connect(once, &QObject::destroyed, &window, shoot);
        QTimer::singleShot(30000, once, &QObject::deleteLater); // never wait for ever
    } else {
        shoot();
    }
}

} // namespace

int runProgram(QApplication &app)
{
    installEarlyQuit(); // (again: a caller that is not main() may not have)
    const QString programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const StartOptions options = parseStartOptions(QCoreApplication::arguments());
    SingleInstance guard(programFolder);
    // A picture taken by a tool never stands in for the program the user has open.
    if (options.screenshot.isEmpty() && !guard.claim())
        return 0;
    // Without a language of its own the machine speaks the program's: Spanish, euros.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));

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
    if (!g.settings.exposedPasswordFile.isEmpty()) {
        const QString warning = txt(4500).arg(g.settings.exposedPasswordFile);
        QTextStream(stderr) << warning << '\n';
        if (startupLog())
            startupLog()->add(txt(4501), warning);
        if (options.screenshot.isEmpty())
            Aviso(warning);
    }

    TDatos datos({g.settings.serverAddress, g.settings.databaseFile(), g.settings.databasePassword});
    installCommercialHooks();
    verifactu::installVerifactuHooks();
    registerTFVeriFactu();
    registerTFTesoreria();
    registerBackupWindows();
    // Start-up goes on after a failure so the user still gets the main window.
    openCompanyDatabase(datos, g.settings);
    installQtTranslations(textTable().language());
    installEarlyQuit(); // the engine, loaded by now, replaced the signal handlers with its own

    std::unique_ptr<TInformes> informes;
    if (options.screenshot.isEmpty()) {
        TFSplash splash;
        showSplashAndWait(splash);
        QApplication::processEvents();
    }
    // The report module: templates beside the program, preview and designer windows, PDF
    // generation for the lists.
    informes = std::make_unique<TInformes>(datos.db(), g.settings.reportsFolder());
    // An invoice with a registration record carries the tax agency's QR code.
    TInformes::setVerifactuUrlProvider([&datos](int invoiceId) {
        return verifactu::urlQrFactura(datos.db(), invoiceId, verifactu::VerifactuSettings::defaultPath());
    });
    reports::installReportWindows();
    installPdfGeneration();

    registerModuleWindow(QStringLiteral("TFAcerca"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFAcerca(parent); });
    registerCatalogueWindows();
    registerPickers();
    registerListWindows();
    registerDocumentWindows();
    registerPartyWindows();
    registerDocumentStoreWindows();
    registerTFProducto();
    registerTFEditMail();
    registerTFSeguimiento();
    registerTFCfg();
    registerTFAsistente();
    // Pending registration records go to the agency in the background (nothing is contacted
    // until the settings name the service and the company's certificate).
    verifactu::VerifactuBackground sender(datos.db().params(), verifactu::VerifactuSettings::defaultPath());
    if (datos.db().isOpen())
        sender.start();

    TFPrincipal window;
    QObject::connect(&guard, &SingleInstance::activationRequested, &window, &TFPrincipal::bringToFront);
    quitOnTerminationSignals(&window);
    // Without a window manager (a bare X server) maximising does nothing: fill the screen.
    if (QScreen *screen = QApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    if (!options.screenshot.isEmpty()) {
        // Nobody is there to answer a message: it is written out, and a question gets No.
        setMessageHook([](MessageKind kind, const QString &title, const QString &text) {
            QTextStream(stderr) << title << ": " << text << "\n";
            return int(kind == MessageKind::Confirm || kind == MessageKind::Question ? QMessageBox::No
                                                                                     : QMessageBox::Ok);
        });
        window.resize(1600, 1000);
        window.show();
    } else {
        window.showMaximized();
        // A company that cannot issue an invoice yet is set up first.
        if (options.openClass.isEmpty())
            QTimer::singleShot(0, &window, [&window] { asistenteSiFalta(&window); });
    }
    if (!options.openClass.isEmpty() || !options.screenshot.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, options] {
            QWidget *opened = openRequested(window, options);
            if (!options.screenshot.isEmpty())
                screenshotWhenReady(window, opened, options.screenshot);
        });
    }
    const int rc = app.exec();
    freeStartupLog();
    // The embedded engine may keep the process waiting in a plain detach once the program's
    // windows are gone; shutting it down ends its attachments and threads in one go.
    fb::Connection::shutdownEngine();
    return rc;
}

} // namespace quorvel

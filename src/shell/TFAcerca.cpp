/*
 * The About dialog. The constructor lays out the logo, title, links, version and producer labels,
 * and three buttons. The numeric captions are handed to traduce before the two computed lines are
 * filled. The producer line and the declaration both reload the settings file each time they are
 * built, so they show its current contents. The console button opens the TFEdicion window, but
 * only after the user confirms.
 */
#include "TFAcerca.h"

#include "Splash.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "verifactu/VerifactuSettings.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quorvel {

TFAcerca::TFAcerca(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FAcerca"));
    setWindowTitle(QStringLiteral("14"));
    // A fixed size, so the layout below has to fit 394 by 215 pixels.
    setFixedSize(394, 215);
    auto *picture = new QLabel(this);
    picture->setPixmap(programLogo(96));
    auto *title = new QLabel(QStringLiteral("1"), this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    auto *link = new QLabel(QStringLiteral("<a href=\"https://www.quorvel.es\">www.quorvel.es</a>"), this);
    link->setObjectName(QStringLiteral("lbWeb"));
    link->setOpenExternalLinks(true);
    auto *engine = new QLabel(QStringLiteral("<a href=\"https://firebirdsql.org\">Firebird</a>"), this);
    engine->setObjectName(QStringLiteral("lbMotor"));
    engine->setOpenExternalLinks(true);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lbVersion"));
    m_producer = new QLabel(this);
    m_producer->setObjectName(QStringLiteral("lbProductor"));
    m_producer->setWordWrap(true);
    auto *declaration = new QPushButton(QStringLiteral("4133"), this);
    declaration->setObjectName(QStringLiteral("btDeclaracion"));
    connect(declaration, &QPushButton::clicked, this, &TFAcerca::showDeclaration);
    auto *console = new QPushButton(QStringLiteral("312"), this);
    console->setObjectName(QStringLiteral("btConsola"));
    // The console button stays disabled unless a TFEdicion window is registered, so the click
    // handler never asks for a class that cannot be created.
    console->setEnabled(isModuleWindowRegistered(QStringLiteral("TFEdicion")));
    connect(console, &QPushButton::clicked, this, [this] {
        if (!Confirm(txt(410)))
            return;
        openModuleWindow(QStringLiteral("TFEdicion"), this);
    });
    auto *close = new QPushButton(QStringLiteral("2"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *grid = new QGridLayout(this);
    // The logo spans rows 0 to 3 of the first column; the producer line in row 4 and the button
    // row in row 5 run beneath it.
    grid->addWidget(picture, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(title, 0, 1);
    grid->addWidget(link, 1, 1);
    grid->addWidget(m_version, 2, 1);
    grid->addWidget(engine, 3, 1);
    grid->addWidget(m_producer, 4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(console);
    buttons->addWidget(declaration);
    buttons->addStretch();
    buttons->addWidget(close);
    grid->addLayout(buttons, 5, 0, 1, 2);
    // The version and producer texts are set only after traduce(this) has gone over the dialog's
    // widgets.
    traduce(this);
    m_version->setText(versionLine());
    m_producer->setText(producerLine());
    // Centres the dialog on the primary screen's usable area; with no primary screen it keeps Qt's
    // default position.
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TFAcerca::executableDate(const QString &path)
{
    const QFileInfo info(path);
    // A missing file gives the fixed fallback date 30/12/1899 instead of an invalid date.
    const QDate d = info.exists() ? info.lastModified().date() : QDate(1899, 12, 30);
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString TFAcerca::versionLine() const
{
    // Major, minor, release and build; the build number is not tracked and stays 0.
    const QString version = QStringLiteral(QUORVEL_VERSION) + QStringLiteral(".0");
    return txt(300) + QLatin1Char(' ') + version + QLatin1Char(' ') +
           executableDate(QCoreApplication::applicationFilePath());
}

QString TFAcerca::producerLine() const
{
    const auto s = verifactu::VerifactuSettings::load(verifactu::VerifactuSettings::defaultPath());
    // With a producer set, its name and cleaned NIF fill the two placeholders of text 4131.
    // Otherwise text 4132 is shown on its own.
    return s.tieneProductor() ? txt(4131).arg(s.productor, verifactu::limpiaNif(s.nifProductor)) : txt(4132);
}

QString TFAcerca::declaration() const
{
    return verifactu::declaracionResponsable(
        verifactu::VerifactuSettings::load(verifactu::VerifactuSettings::defaultPath()));
}

void TFAcerca::showDeclaration()
{
    // The dialog lives on the stack and exec() blocks until it closes. The text box and button are
    // its children and go with it.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FDeclaracion"));
    dialog.setWindowTitle(txt(4133));
    dialog.resize(520, 380);
    auto *text = new QPlainTextEdit(declaration(), &dialog);
    text->setReadOnly(true);
    auto *close = new QPushButton(txt(2), &dialog);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog.exec();
}

} // namespace quorvel

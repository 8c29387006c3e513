#include "TFAcerca.h"

#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "Splash.h"
#include "base/Texts.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace quorvel {

TFAcerca::TFAcerca(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FAcerca"));
    setWindowTitle(QStringLiteral("14"));
    setFixedSize(394, 185);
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
    auto *console = new QPushButton(QStringLiteral("312"), this);
    console->setObjectName(QStringLiteral("btConsola"));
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
    grid->addWidget(picture, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(title, 0, 1);
    grid->addWidget(link, 1, 1);
    grid->addWidget(m_version, 2, 1);
    grid->addWidget(engine, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(console);
    buttons->addStretch();
    buttons->addWidget(close);
    grid->addLayout(buttons, 4, 0, 1, 2);
    traduce(this);
    m_version->setText(versionLine());
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TFAcerca::executableDate(const QString &path)
{
    const QFileInfo info(path);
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

} // namespace quorvel

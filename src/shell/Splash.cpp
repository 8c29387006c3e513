/*
 * Paints the program's logo with QPainter and builds the start-up splash. Once shown, the splash
 * fades its window opacity from zero to full on a 50 ms timer. showSplashAndWait pumps events
 * until that fade ends.
 */
#include "Splash.h"

#include "base/Texts.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace quorvel {

QPixmap programLogo(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, QColor(22, 96, 160));
    g.setColorAt(1, QColor(12, 52, 96));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    // The corner radius is 18% of the side, which is 25.2 px for the 140 px logo.
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
    p.setPen(QPen(Qt::white, size * 0.09));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(size * 0.2, size * 0.2, size * 0.6, size * 0.6);
    p.drawEllipse(ring);
    p.drawLine(QPointF(size * 0.6, size * 0.6), QPointF(size * 0.82, size * 0.82));
    return pm;
}

TFSplash::TFSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FSplash"));
    setFixedSize(225, 208);
    auto *picture = new QLabel(this);
    picture->setPixmap(programLogo(140));
    picture->setAlignment(Qt::AlignCenter);
    m_label = new QLabel(QStringLiteral("Conectando ...."), this);
    m_label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(picture, 1);
    layout->addWidget(m_label);
    setStyleSheet(QStringLiteral("TFSplash { background: white; border: 1px solid #1a5a96; }"));
    setAttribute(Qt::WA_StyledBackground);
    // Opacity starts at zero, and each tick adds 5 to m_alpha, so the fade takes 51 ticks, about
    // 2.55 s.
    setWindowOpacity(0.0);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &TFSplash::tick);
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TFSplash::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each show replaces the placeholder label text with text 633 from the text table.
    m_label->setText(txt(633));
    m_timer.start();
}

void TFSplash::tick()
{
    m_alpha = qMin(255, m_alpha + 5);
    setWindowOpacity(m_alpha / 255.0);
    if (m_alpha >= 255)
        m_timer.stop();
}

void showSplashAndWait(TFSplash &splash)
{
    splash.show();
    // WaitForMoreEvents blocks until an event such as a timer tick arrives, instead of spinning
    // the loop.
    while (!splash.fadeFinished())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // One last pass handles events queued by the final tick.
    QApplication::processEvents();
}

} // namespace quorvel

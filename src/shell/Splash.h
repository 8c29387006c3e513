#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace quorvel {

// The start-up window: the program's picture and "connecting" while the connection is made.
// It fades in from transparent, 5/255 every 50 ms.
class TFSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TFSplash(QWidget *parent = nullptr);
    bool fadeFinished() const { return m_alpha >= 255; }
    int alpha() const { return m_alpha; }
    QLabel *label() const { return m_label; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tick();

    QLabel *m_label;
    QTimer m_timer;
    int m_alpha = 0;
};

// The program's picture, drawn at the given size.
QPixmap programLogo(int size);

// Shows the splash and keeps the program responsive until its fade-in has finished.
void showSplashAndWait(TFSplash &splash);

} // namespace quorvel

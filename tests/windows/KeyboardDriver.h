#pragma once

// Driving windows as a user does with the keyboard alone: keys go to the open pop-up or the focus,
// a closed dialog hands the activation back to the main window, and a modal window opened by a
// key is acted on once it is active.
#include <QApplication>
#include <QDebug>
#include <QKeySequence>
#include <QMainWindow>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Keys go where a user's keys go: to an open pop-up list first, else to the focus.
inline QWidget *keyTarget()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(5);
        QCoreApplication::processEvents();
    }
}

inline void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    // A closed dialog gives the activation back to the main window, as the window manager does
    // (the offscreen platform has none).
    if (!keyTarget()) {
        QWidget *next = QApplication::activeModalWidget();
        for (QWidget *top : QApplication::topLevelWidgets())
            if (!next && qobject_cast<QMainWindow *>(top) && top->isVisible())
                next = top;
        QVERIFY(next);
        next->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(next));
    }
    QWidget *w = keyTarget();
    QVERIFY2(w, "no widget has the keyboard");
    if (qEnvironmentVariableIsSet("QUORVEL_TEST_VERBOSE"))
        qDebug() << "key" << k << m << w;
    QTest::keyClick(w, k, m);
    settle();
}

inline void type(const QString &text)
{
    for (const QChar c : text) {
        QWidget *w = keyTarget();
        QVERIFY(w);
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    settle();
}

inline void press(const QKeySequence &sequence)
{
    QVERIFY(!sequence.isEmpty());
    const QKeyCombination k = sequence[0];
    key(k.key(), k.keyboardModifiers());
}

inline bool inside(QWidget *w, const QWidget *ancestor)
{
    for (; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

// Runs act on the modal window of type T once it is the active window; the key that opens it is
// pressed after this call and returns when the window has closed.
template <class T>
void whenActive(QObject *context, std::function<void(T *)> act, bool *ran)
{
    auto *poll = new QTimer(context);
    poll->setInterval(20);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, context, [poll, act, ran, tries] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w || QApplication::activeWindow() != w) {
            if (++*tries > 250)
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        settle();
        *ran = true;
        act(w);
        // A failed check left the window open: hide it, so the key that opened it returns.
        if (QTest::currentTestFailed() && w->isVisible())
            w->hide();
    });
    poll->start();
}

} // namespace

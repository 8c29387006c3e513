#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTabWidget;

namespace quorvel {

class TFAcerca;

// The main window: a ribbon page of launchers over a frame of module windows, and a status bar.
class TFPrincipal : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFPrincipal(QWidget *parent = nullptr);
    ~TFPrincipal() override;

    // Opens the module window of that class inside the frame, or brings the existing one back.
    QWidget *abreVentana(const QString &className);
    bool buscaForm(const QString &name) const;

    QAction *action(const QString &name) const { return m_actions.value(name); }
    QMdiArea *frame() const { return m_mdi; }
    QLabel *statusPanel(int index) const; // 0..3
    QTabWidget *ribbon() const { return m_ribbon; }

    void bringToFront();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Launcher
    {
        const char *action;
        int caption;
        int hint;
        const char *windowClass;
    };
    void buildRibbon();
    void buildStatusBar();
    void buildWindowKeys();
    void giveMnemonics();
    void launch(const QString &windowClass);
    QMdiSubWindow *findInner(const QString &name) const;

    QTabWidget *m_ribbon = nullptr;
    QMdiArea *m_mdi = nullptr;
    QHash<QString, QAction *> m_actions;
    QList<QAction *> m_launchOrder;
    QList<QLabel *> m_panels;
    QHash<QString, QPointer<QWidget>> m_keptDialogs;
    QPointer<TFAcerca> m_about;
    bool m_shown = false;
    bool m_closed = false;
};

} // namespace quorvel

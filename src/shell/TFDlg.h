#pragma once

#include <QDialog>

class QFrame;
class QPushButton;

namespace quorvel {

// Base of the small modal dialogs: a framed content panel and a bottom bar with OK and No.
// The size and position are kept per user in the window-settings store.
class TFDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFDlg(QWidget *parent = nullptr, const QString &name = QStringLiteral("FDlg"));

    QFrame *panel() const { return m_panel; }
    QPushButton *btOk() const { return m_ok; }
    QPushButton *btNo() const { return m_no; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QFrame *m_panel;
    QPushButton *m_ok;
    QPushButton *m_no;
    bool m_restored = false;
};

} // namespace quorvel

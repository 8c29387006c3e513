#pragma once

#include "browse/WindowLayout.h"

class QFrame;
class QPushButton;

namespace quorvel {

// Base of the small modal dialogs: a framed content panel and a bottom bar with OK and No.
// The size and position are kept per user in the window-settings store.
//
// A derived dialog writes text ids into the widgets it adds in its constructor; the whole dialog
// is translated when it is first shown, once the derived constructor has run (combo boxes keep
// the item the dialog chose). Widgets that show values set at run time rather than ids (a year,
// a count) carry the "keepText" property so that a value that looks like an id stays as it is.
class TFDlg : public FirstShowDialog
{
    Q_OBJECT
public:
    explicit TFDlg(QWidget *parent = nullptr, const QString &name = QStringLiteral("FDlg"));

    QFrame *panel() const { return m_panel; }
    QPushButton *btOk() const { return m_ok; }
    QPushButton *btNo() const { return m_no; }

protected:
    void done(int result) override;

private:
    QFrame *m_panel;
    QPushButton *m_ok;
    QPushButton *m_no;
};

} // namespace quorvel

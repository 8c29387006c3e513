#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace quorvel {

namespace verifactu {
class VerifactuBackground;
}

// The registration records of the company with the agency's answer, the sending log, and a
// button that sends what is pending now (off the interface thread).
class TFVeriFactu : public QWidget
{
    Q_OBJECT
public:
    explicit TFVeriFactu(QWidget *parent = nullptr);

    QTableWidget *records() const { return m_records; }
    QTableWidget *sendings() const { return m_sendings; }

public slots:
    void actualizaControles();
    void enviarAhora();

private:
    void sendingDone(const QString &description, bool failed);

    QTableWidget *m_records;
    QTableWidget *m_sendings;
    QLabel *m_status;
    QPushButton *m_send;
    verifactu::VerifactuBackground *m_sender;
};

// Registers the window with the main window's launchers.
void registerTFVeriFactu();

} // namespace quorvel

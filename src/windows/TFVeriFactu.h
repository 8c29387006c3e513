#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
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
    // The list shows the records in the chosen state whose invoice number holds the search text.
    QComboBox *stateFilter() const { return m_state; }
    QLineEdit *numberSearch() const { return m_number; }

public slots:
    void actualizaControles();
    void enviarAhora();

private:
    void sendingDone(const QString &description, bool failed);

    QTableWidget *m_records;
    QTableWidget *m_sendings;
    QLabel *m_status;
    QComboBox *m_state;
    QLineEdit *m_number;
    QPushButton *m_send;
    verifactu::VerifactuBackground *m_sender;
};

// Registers the window with the main window's launchers.
void registerTFVeriFactu();

} // namespace quorvel

#pragma once

#include "SepaFileError.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>

namespace quorvel {

class BlockWriter;

// Writes a SEPA core direct-debit presentation file in the Spanish flat layout "Norma 19.14":
// records of 600 characters plus the line terminator. The caller sets the properties and calls,
// in this order: Abrir, CabeceraPresentador, CabeceraAcreedor, Adeudo once per debit,
// TotalesAcreedor, Cerrar. The file holds one creditor and one collection date.
//
// Texts are converted to the character set the banks admit as they are written. Missing data
// is reported through onMessage and written as "<--"; a refused debit or a malformed record
// goes to Error(), which throws SepaFileError unless EnCasoError is set or Depura is on.
class TOrvNormaSEPA
{
public:
    enum ErrorCode {
        ErrFile = 0, // the file cannot be created or written
        ErrPresenterLength = 6,
        ErrCreditorLength = 18,
        ErrRecordLength = 200, // a debit or totals record
        ErrAmount = 27,        // a debit of zero (or negative, or too large) amount
    };

    static constexpr int kRecordLength = 600;
    static inline const QString kMissing = QStringLiteral("<--");

    TOrvNormaSEPA();
    virtual ~TOrvNormaSEPA();
    TOrvNormaSEPA(const TOrvNormaSEPA &) = delete;
    TOrvNormaSEPA &operator=(const TOrvNormaSEPA &) = delete;

    QString NomFichero;
    bool Depura = false;
    std::function<void(TOrvNormaSEPA *sender)> EnCasoError;
    QString FinLinea;

    // Presenter.
    QString NifPresentador;
    QString NomPresentador;
    QString PaisPresentador;
    QString Sufijo;
    QString EntidadPresentador;
    QString OficinaPresentador;
    QDate FechaCreacion;
    QString IdPresentador; // computed by CabeceraPresentador
    QString IdFichero;     // computed by CabeceraPresentador

    // Creditor.
    QString NomOrdenante;
    QString DirOrdenante1, DirOrdenante2, DirOrdenante3;
    QString PaisOrdenante;
    QString CuentaOrdenante;
    QDate FechaCobro;

    // One debit; cleared after every Adeudo.
    QString RefAdeudo;
    QString RefMandato;
    QString NomTitular;
    QString DirTitular1, DirTitular2, DirTitular3;
    QString PaisTitular;
    QString CuentaDomiciliar;
    QString Concepto;
    double Importe = 0;

    // Running totals and the last error.
    double TotalImporte = 0;
    int NumAdeudos = 0;
    int CodError = 0;
    bool HayError = false;

    // How a message reaches the user (a message box in the program, standard error in the
    // command line); qWarning when unset.
    std::function<void(const QString &)> onMessage;
    // The time of day used in the file identification; the system clock when unset.
    std::function<QTime()> clock;

    // One debit given at once, without going through the debit properties: what a caller that
    // already holds its debits uses (the texts are only looked at, never copied). Same checks,
    // messages and record as Adeudo(); the debit properties are left alone.
    struct Debit
    {
        QStringView RefAdeudo;
        QStringView RefMandato;
        QStringView NomTitular;
        QStringView DirTitular1, DirTitular2, DirTitular3;
        QStringView PaisTitular;
        QStringView CuentaDomiciliar;
        QStringView Concepto;
        double Importe = 0;
        QDate FechaFirma; // the mandate's signature date; FechaCobro stands in when unknown
        QStringView Secuencia; // FRST, RCUR, OOFF or FNAL; OOFF when empty
    };

    void Abrir();
    void CabeceraPresentador();
    void CabeceraAcreedor();
    void Adeudo();
    void Adeudo(const Debit &debit);
    void TotalesAcreedor();
    void Cerrar();

    virtual void Error(int code);

    // Sum of the amounts written so far, in cents: the figure the totals records carry.
    qint64 totalCents() const { return m_totalCents; }

protected:
    void Valida(int kind);

private:
    void message(const QString &text);
    void reportMissing(const Debit &debit);
    void checkAmount(double amount);
    void writeDebit(const Debit &debit);
    void clearDebit();
    void beginRecord(const char *code);
    void putLeft(QStringView value, int width);
    void putZero(const QString &value, int width);
    void putZero(qint64 value, int width);
    void putAsIs(QStringView value);
    void putDate(const QDate &date);
    void putBlanks(int count);
    void putBytes(const char *bytes, qsizetype length);
    bool finishRecord(int lengthError);
    bool writePending();
    void flushOutput();
    void convert(QStringView value);

    QFile m_file;
    std::unique_ptr<BlockWriter> m_writer; // while the file is open
    // Records waiting to be written, in large blocks, and behind them the record being built.
    // Its length is counted even past its room, so a record that grew too long is caught by the
    // length check instead of overflowing.
    static constexpr qsizetype kRecordRoom = 1024;
    QByteArray m_out;
    qsizetype m_pending = 0;
    char *m_record = nullptr;
    qsizetype m_length = 0;
    QByteArray m_scratch;
    QByteArray m_totalText;
    qint64 m_totalCents = 0;
    QString m_eolText;
    QByteArray m_eol;
    QDate m_dateCached;
    QByteArray m_dateText;
};

} // namespace quorvel

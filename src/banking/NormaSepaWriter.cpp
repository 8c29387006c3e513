#include "NormaSepaWriter.h"

#include "BankIds.h"
#include "BlockWriter.h"

#include <QDebug>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <span>

namespace quorvel {

namespace {

// The largest amount an 11-digit field in cents can hold.
constexpr qint64 kMaxDebitCents = 99999999999LL;

// Records are gathered and written in blocks of about this size.
constexpr qsizetype kOutputBlock = 1024 * 1024;

qint64 toCents(double amount) { return std::llround(amount * 100.0); }

// The total in cents as the totals records carry it: 17 digits.
QByteArray totalsField(qint64 cents) { return QByteArray::number(cents).rightJustified(17, '0', true); }

} // namespace

TOrvNormaSEPA::TOrvNormaSEPA()
{
    // Room for a full block and one record more, however long it grew.
    m_out.resize(kOutputBlock + kRecordRoom);
    m_record = m_out.data();
}

TOrvNormaSEPA::~TOrvNormaSEPA()
{
    if (m_file.isOpen()) {
        writePending();
        m_file.close();
    }
}

void TOrvNormaSEPA::message(const QString &text)
{
    if (onMessage)
        onMessage(text);
    else
        qWarning().noquote() << text;
}

void TOrvNormaSEPA::Error(int code)
{
    CodError = code;
    HayError = true;
    if (EnCasoError) {
        EnCasoError(this);
        return;
    }
    if (Depura)
        return;
    // What was written so far stays on disk for the user to look at.
    if (m_file.isOpen()) {
        writePending();
        m_file.close();
    }
    throw SepaFileError(code);
}

void TOrvNormaSEPA::clearDebit()
{
    RefAdeudo.clear();
    RefMandato.clear();
    NomTitular.clear();
    DirTitular1.clear();
    DirTitular2.clear();
    DirTitular3.clear();
    PaisTitular.clear();
    CuentaDomiciliar.clear();
    Concepto.clear();
    Importe = 0;
}

void TOrvNormaSEPA::Abrir()
{
    HayError = false;
    clearDebit();
    TotalImporte = 0;
    NumAdeudos = 0;
    m_totalCents = 0;
    m_totalText.clear();
    if (FinLinea.isEmpty())
        FinLinea = QStringLiteral("\r\n");
    m_writer.reset(); // what a previous file still had in flight is written first
    if (m_file.isOpen())
        m_file.close();
    m_pending = 0;
    m_file.setFileName(NomFichero);
    // Unbuffered: the writer gathers records in blocks itself.
    if (NomFichero.isEmpty() || !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        Error(ErrFile);
    else
        m_writer = std::make_unique<BlockWriter>(m_file.handle());
}

void TOrvNormaSEPA::Valida(int kind)
{
    QString *presenter[] = {&NifPresentador, &NomPresentador, &EntidadPresentador, &OficinaPresentador};
    QString *creditor[] = {&NomOrdenante, &CuentaOrdenante};
    QString *debit[] = {&RefAdeudo, &RefMandato, &Concepto, &NomTitular, &CuentaDomiciliar};
    std::span<QString *> required;
    if (kind == 1)
        required = presenter;
    else if (kind == 2)
        required = creditor;
    else if (kind == 3)
        required = debit;
    bool missing = false;
    for (QString *value : required) {
        if (value->isEmpty()) {
            *value = kMissing;
            missing = true;
        }
    }
    if (missing)
        reportMissing({RefAdeudo, RefMandato, NomTitular, {}, {}, {}, {}, CuentaDomiciliar, Concepto, Importe, {}, {}});
    if (kind == 3)
        checkAmount(Importe);
}

void TOrvNormaSEPA::reportMissing(const Debit &debit)
{
    // Every item whatever the record, so the user can tell which debit or header it was.
    const QStringList lines = {
        QString(),
        QStringLiteral("Faltan datos al procesar el siguiente registro: "),
        QString(),
        QStringLiteral("Referencia adeudo:  ") + debit.RefAdeudo.toString(),
        QStringLiteral("Referencia mandato: ") + debit.RefMandato.toString(),
        QStringLiteral("Nombre Titular:     ") + debit.NomTitular.toString(),
        QStringLiteral("Concepto:           ") + debit.Concepto.toString(),
        QStringLiteral("Cuenta  Domiciliar: ") + debit.CuentaDomiciliar.toString(),
        QStringLiteral("Presentador:        ") + NifPresentador,
        QStringLiteral("Nombre Presentador: ") + NomPresentador,
        QStringLiteral("Entidad Presentador:") + EntidadPresentador,
        QStringLiteral("Oficina Presentador:") + OficinaPresentador,
        QStringLiteral("Nombre Ordenante:   ") + NomOrdenante,
        QStringLiteral("Cuenta Ordenante:   ") + CuentaOrdenante,
    };
    message(lines.join(FinLinea));
}

void TOrvNormaSEPA::checkAmount(double amount)
{
    // A debit the bank cannot take: nothing, less than nothing, or more than the field holds.
    const qint64 cents = toCents(amount);
    if (cents == 0) {
        message(QStringLiteral("¡¡¡ El importe no puede ser cero !!!"));
        Error(ErrAmount);
    } else if (cents < 0) {
        message(QStringLiteral("¡¡¡ El importe no puede ser negativo !!!"));
        Error(ErrAmount);
    } else if (cents > kMaxDebitCents) {
        message(QStringLiteral("¡¡¡ El importe es demasiado grande !!!"));
        Error(ErrAmount);
    }
}

// ---- record building -------------------------------------------------------------------------

void TOrvNormaSEPA::convert(QStringView value)
{
    if (value == kMissing) {
        m_scratch = "<--";
        return;
    }
    m_scratch.resize(value.size());
    m_scratch.resize(toSepaChars(value, m_scratch.data()));
}

inline void TOrvNormaSEPA::putBytes(const char *bytes, qsizetype length)
{
    if (m_length + length <= kRecordRoom)
        memcpy(m_record + m_length, bytes, size_t(length));
    m_length += length;
}

void TOrvNormaSEPA::beginRecord(const char *code)
{
    HayError = false;
    // Built in place behind the records waiting to be written, blank from the start so that
    // blank fields cost nothing.
    m_record = m_out.data() + m_pending;
    memset(m_record, ' ', kRecordLength);
    m_length = 0;
    putBytes(code, 2);
}

void TOrvNormaSEPA::putBlanks(int count)
{
    // The record is blank from the start.
    m_length += count;
}

void TOrvNormaSEPA::putLeft(QStringView value, int width)
{
    if (value == kMissing) {
        putBytes("<--", 3);
        putBlanks(width - 3);
        return;
    }
    // Converted straight into the field. Blanks at the end fall into the padding anyway, so the
    // result is the trimmed text cut to its leftmost characters.
    const qsizetype start = m_length;
    putBlanks(width);
    if (m_length <= kRecordLength)
        toSepaField(value, m_record + start, width);
}

void TOrvNormaSEPA::putZero(const QString &value, int width)
{
    convert(value);
    qsizetype b = 0, e = m_scratch.size();
    while (b < e && m_scratch.at(b) == ' ')
        ++b;
    while (e > b && m_scratch.at(e - 1) == ' ')
        --e;
    const qsizetype len = e - b;
    // Right-aligned behind zeros; a value too long keeps its leftmost characters.
    if (len < width) {
        const QByteArray zeros(width - len, '0');
        putBytes(zeros.constData(), zeros.size());
    }
    putBytes(m_scratch.constData() + b, qMin<qsizetype>(len, width));
}

void TOrvNormaSEPA::putZero(qint64 value, int width)
{
    const qsizetype start = m_length;
    putBlanks(width);
    if (m_length > kRecordRoom)
        return;
    // Right-aligned behind zeros: the field's digits from the right.
    char *field = m_record + start;
    quint64 v = value < 0 ? 0 : quint64(value);
    for (int i = width - 1; i >= 0; --i) {
        field[i] = char('0' + v % 10);
        v /= 10;
    }
    if (v > 0) // a value too long keeps its leftmost digits
        memcpy(field, QByteArray::number(value).constData(), size_t(width));
}

void TOrvNormaSEPA::putAsIs(QStringView value)
{
    // The whole text, blanks and all: one character per code point.
    if (value == kMissing || m_length + value.size() > kRecordRoom) {
        convert(value);
        putBytes(m_scratch.constData(), m_scratch.size());
        return;
    }
    m_length += toSepaChars(value, m_record + m_length);
}

void TOrvNormaSEPA::putDate(const QDate &date)
{
    if (date != m_dateCached || m_dateText.isEmpty()) {
        m_dateCached = date;
        m_dateText = date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray(8, '0');
    }
    putBytes(m_dateText.constData(), m_dateText.size());
}

bool TOrvNormaSEPA::finishRecord(int lengthError)
{
    // Sharing the text the bytes were made of tells it is unchanged without comparing.
    if (!FinLinea.isSharedWith(m_eolText) && FinLinea != m_eolText) {
        m_eolText = FinLinea;
        m_eol = FinLinea.toLatin1();
    }
    putBytes(m_eol.constData(), m_eol.size());
    if (m_length != kRecordLength + 2) {
        Error(lengthError);
        return false; // a malformed record is never written, not even in debug mode
    }
    if (m_file.isOpen()) {
        m_pending += m_length;
        if (m_pending >= kOutputBlock)
            flushOutput();
    }
    return true;
}

bool TOrvNormaSEPA::writePending()
{
    // The blocks in flight first, then the rest here.
    bool ok = true;
    if (m_writer) {
        ok = m_writer->finish();
        m_writer.reset();
    }
    ok = m_file.write(m_out.constData(), m_pending) == m_pending && ok;
    m_pending = 0;
    return ok;
}

void TOrvNormaSEPA::flushOutput()
{
    if (m_pending == 0 || !m_file.isOpen())
        return;
    if (m_writer) {
        m_out = m_writer->exchange(std::move(m_out), m_pending);
        m_pending = 0;
        m_record = m_out.data();
        return;
    }
    if (!writePending())
        Error(ErrFile);
}

// ---- operations ------------------------------------------------------------------------------

void TOrvNormaSEPA::CabeceraPresentador()
{
    HayError = false;
    Valida(1);
    NifPresentador = AjustaCIF(NifPresentador);
    IdPresentador = DC_MOD_97_10(NifPresentador, PaisPresentador, Sufijo);
    const QTime now = clock ? clock() : QTime::currentTime();
    IdFichero = QStringLiteral("PRE") + FechaCreacion.toString(QStringLiteral("yyyyMMdd"))
                + now.toString(QStringLiteral("hhmmsszzz")) + QStringLiteral("00") + NifPresentador;

    beginRecord("01");
    putBytes("19143001", 8);
    putLeft(IdPresentador, 35);
    putLeft(NomPresentador, 70);
    putDate(FechaCreacion);
    putLeft(IdFichero, 35);
    putZero(EntidadPresentador, 4);
    putZero(OficinaPresentador, 4);
    putBlanks(434);
    finishRecord(ErrPresenterLength);
}

void TOrvNormaSEPA::CabeceraAcreedor()
{
    HayError = false;
    Valida(2);
    beginRecord("02");
    putBytes("19143002", 8);
    putLeft(IdPresentador, 35);
    putDate(FechaCobro);
    putLeft(NomOrdenante, 70);
    putLeft(DirOrdenante1, 50);
    putLeft(DirOrdenante2, 50);
    putLeft(DirOrdenante3, 40);
    putAsIs(PaisOrdenante);
    putLeft(CuentaOrdenante, 34);
    putBlanks(301);
    finishRecord(ErrCreditorLength);
}

void TOrvNormaSEPA::Adeudo()
{
    HayError = false;
    Valida(3);
    writeDebit({RefAdeudo, RefMandato, NomTitular, DirTitular1, DirTitular2, DirTitular3, PaisTitular,
                CuentaDomiciliar, Concepto, Importe, {}, {}});
    clearDebit();
}

void TOrvNormaSEPA::Adeudo(const Debit &debit)
{
    HayError = false;
    Debit d = debit;
    bool missing = false;
    for (QStringView *value : {&d.RefAdeudo, &d.RefMandato, &d.Concepto, &d.NomTitular, &d.CuentaDomiciliar}) {
        if (value->isEmpty()) {
            *value = kMissing;
            missing = true;
        }
    }
    if (missing)
        reportMissing(d);
    checkAmount(d.Importe);
    writeDebit(d);
}

void TOrvNormaSEPA::writeDebit(const Debit &d)
{
    const qint64 cents = qBound<qint64>(0, toCents(d.Importe), kMaxDebitCents);
    beginRecord("03");
    putBytes("19143003", 8);
    putLeft(d.RefAdeudo, 35);
    putLeft(d.RefMandato, 35);
    // The debit's sequence within its mandate, then the category purpose: supplier payment.
    putLeft(d.Secuencia.size() == 4 ? d.Secuencia : QStringView(u"OOFF"), 4);
    putBytes("SUPP", 4);
    putZero(cents, 11);
    putDate(d.FechaFirma.isValid() ? d.FechaFirma : FechaCobro); // the collection date when unknown
    if (const char *bic = bicOfIbanRaw(d.CuentaDomiciliar))
        putBytes(bic, 11);
    else
        putBlanks(11);
    putLeft(d.NomTitular, 70);
    putLeft(d.DirTitular1, 50);
    putLeft(d.DirTitular2, 50);
    putLeft(d.DirTitular3, 40);
    putAsIs(d.PaisTitular);
    putBlanks(1 + 71); // no debtor identification
    putBytes("A", 1);   // the debtor's account is an IBAN
    putLeft(d.CuentaDomiciliar, 34);
    putBlanks(4); // no purpose code
    putLeft(d.Concepto, 140);
    putBlanks(19);
    if (finishRecord(ErrRecordLength)) {
        ++NumAdeudos;
        TotalImporte += d.Importe;
        m_totalCents += cents;
    }
}

void TOrvNormaSEPA::TotalesAcreedor()
{
    // The totals add the amounts as written, so they always agree with the debit records.
    m_totalText = totalsField(m_totalCents);

    beginRecord("04");
    putLeft(IdPresentador, 35);
    putDate(FechaCobro);
    putBytes(m_totalText.constData(), m_totalText.size());
    putZero(NumAdeudos, 8);
    putZero(NumAdeudos + 2, 10);
    putBlanks(520);
    finishRecord(ErrRecordLength);

    beginRecord("05");
    putLeft(IdPresentador, 35);
    putBytes(m_totalText.constData(), m_totalText.size());
    putZero(NumAdeudos, 8);
    putZero(NumAdeudos + 3, 10);
    putBlanks(528);
    finishRecord(ErrRecordLength);
}

void TOrvNormaSEPA::Cerrar()
{
    if (m_totalText.isEmpty()) {
        m_totalText = totalsField(m_totalCents);
    }
    beginRecord("99");
    putBytes(m_totalText.constData(), m_totalText.size());
    putZero(NumAdeudos, 8);
    putZero(NumAdeudos + 5, 10);
    putBlanks(563);
    finishRecord(ErrRecordLength);
    if (m_file.isOpen() && !writePending())
        Error(ErrFile);
    if (m_file.isOpen())
        m_file.close();
}

} // namespace quorvel

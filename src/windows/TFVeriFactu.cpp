/*
 * Shows the VeriFactu registration records and the sending log in two stacked tables, and lets the
 * user send pending records at once. The constructor builds the button bar, the state and number
 * filters and the two tables. It then creates the background sender from the open database's
 * connection parameters and the default settings path. actualizaControles rebuilds both tables
 * with fresh queries whenever a filter changes, Refresh is pressed or a sending ends. enviarAhora
 * disables the send button until the sender's finished signal reaches sendingDone, which enables
 * it again, shows the outcome and reloads the tables.
 */
#include "TFVeriFactu.h"

#include "ReadOnlyTable.h"

#include "base/Icons.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "verifactu/VerifactuBackground.h"
#include "verifactu/VerifactuSettings.h"
#include "verifactu/VerifactuStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Replaces the table's rows with the statement's result. It binds params to the placeholders in
// order, executes, and adds one row per fetched record. Only as many columns as the table has are
// read, so the SELECT's column order must follow the table's headers. text turns each raw value
// into cell text by column index.
void fill(QTableWidget *t, fb::Statement &st, const std::function<QString(int column, const QVariant &)> &text,
          const QVariantList &params = {})
{
    // Clearing first means a query that returns nothing leaves an empty table, not the previous
    // rows.
    t->setRowCount(0);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i, params[i]);
    st.execute();
    while (st.fetch()) {
        const int row = t->rowCount();
        t->insertRow(row);
        for (int col = 0; col < t->columnCount(); ++col)
            t->setItem(row, col, new QTableWidgetItem(text(col, st.value(col))));
    }
    t->resizeColumnsToContents();
}

} // namespace

TFVeriFactu::TFVeriFactu(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FVeriFactu"));
    setWindowTitle(txt(3930));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    m_send = new QPushButton(txt(3933), this);
    m_send->setIcon(themeIcon(QStringLiteral("mail-send")));
    m_send->setShortcut(QKeySequence(Qt::Key_F9));
    m_send->setToolTip(txt(3933) + QStringLiteral(" (F9)"));
    auto *refresh = new QPushButton(txt(3934), this);
    refresh->setIcon(themeIcon(QStringLiteral("view-refresh")));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setToolTip(txt(3934) + QStringLiteral(" (F5)"));
    m_status = new QLabel(this);
    bar->addWidget(m_send);
    bar->addWidget(refresh);
    bar->addWidget(m_status, 1);
    layout->addLayout(bar);

    auto *filters = new QHBoxLayout;
    m_state = new QComboBox(this);
    m_state->setObjectName(QStringLiteral("cbEstado"));
    // The empty-string data of this first item is what actualizaControles reads as no state
    // filter.
    m_state->addItem(txt(4162), QString());
    // Each text id is paired with the ESTADO value stored in VF_REGISTRO; that value becomes the
    // item's data and is bound as the query parameter.
    const std::pair<int, const char *> states[] = {
        {3921, "PENDIENTE"}, {3924, "INCORRECTO"}, {3923, "ACEPTADO_ERRORES"}, {3922, "CORRECTO"}};
    for (const auto &[text, estado] : states)
        m_state->addItem(txt(text), QString::fromLatin1(estado));
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("edNumero"));
    m_number->setPlaceholderText(txt(4163));
    m_number->setClearButtonEnabled(true);
    auto *stateLabel = new QLabel(txt(3939), this);
    stateLabel->setBuddy(m_state);
    auto *numberLabel = new QLabel(txt(3937), this);
    numberLabel->setBuddy(m_number);
    filters->addWidget(stateLabel);
    filters->addWidget(m_state);
    filters->addWidget(numberLabel);
    filters->addWidget(m_number, 1);
    layout->addLayout(filters);
    // Either filter reloads the records at once, so typing in the number box runs one query per
    // keystroke.
    connect(m_state, &QComboBox::currentIndexChanged, this, &TFVeriFactu::actualizaControles);
    connect(m_number, &QLineEdit::textChanged, this, &TFVeriFactu::actualizaControles);

    auto *split = new QSplitter(Qt::Vertical, this);
    m_records = readOnlyTable({3935, 3936, 3937, 3938, 3939, 3947, 3948, 3949, 3955}, split);
    m_sendings = readOnlyTable({3938, 3951, 3950, 3939, 3952, 3953}, split);
    split->addWidget(m_records);
    split->addWidget(m_sendings);
    layout->addWidget(split, 1);

    TDatos *d = TDatos::instance();
    // Without a TDatos instance the sender gets default-constructed connection parameters.
    m_sender = new verifactu::VerifactuBackground(d ? d->db().params() : fb::ConnectionParams(),
                                                  verifactu::VerifactuSettings::defaultPath(), this);
    connect(m_sender, &verifactu::VerifactuBackground::finished, this, &TFVeriFactu::sendingDone);
    connect(m_send, &QPushButton::clicked, this, &TFVeriFactu::enviarAhora);
    connect(refresh, &QPushButton::clicked, this, &TFVeriFactu::actualizaControles);
    actualizaControles();
}

void TFVeriFactu::actualizaControles()
{
    TDatos *d = TDatos::instance();
    // With no open database the tables keep whatever they showed before.
    if (!d || !d->db().isOpen())
        return;
    // "1 = 1" lets each active filter be appended as " AND …". params grows in the same order as
    // the placeholders: state CORRECTO and number "A-1" bind those two values, first to first.
    QString where = QStringLiteral("WHERE 1 = 1");
    QVariantList params;
    if (const QString estado = m_state->currentData().toString(); !estado.isEmpty()) {
        where += QStringLiteral(" AND ESTADO = ?");
        params.append(estado);
    }
    if (const QString numero = m_number->text().trimmed(); !numero.isEmpty()) {
        where += QStringLiteral(" AND NUMSERIE CONTAINING ?");
        params.append(numero);
    }
    // Newest first, at most 2000 rows; the nine columns match the nine headers of m_records and
    // the column cases below.
    fb::Statement records(d->db(),
                          QStringLiteral("SELECT FIRST 2000 ID, TIPO, NUMSERIE, FECHA_EXPEDICION, ESTADO, "
                                         "CODIGO_ERROR, DESCRIPCION_ERROR, INTENTOS, HUELLA FROM VF_REGISTRO ") +
                              where + QStringLiteral(" ORDER BY ID DESC"));
    fill(
        m_records, records,
        [](int col, const QVariant &v) {
            // TIPO "ANULACION" shows its own text; any other value is shown as "Alta".
            if (col == 1)
                return v.toString() == QLatin1String("ANULACION") ? txt(3925) : QStringLiteral("Alta");
            if (col == 3)
                return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
            // The stored state code goes through estadoDe and textoEstado to get the text shown.
            if (col == 4)
                return verifactu::textoEstado(verifactu::estadoDe(v.toString()));
            return v.toString();
        },
        params);
    // The last 500 sendings, newest first; the last column shows DETALLE, or CSV when DETALLE is
    // null.
    fb::Statement log(d->db(), QStringLiteral("SELECT FIRST 500 FECHA, REGISTROS, RESULTADO, ESTADO_ENVIO, ESPERA, "
                                              "COALESCE(DETALLE, CSV) FROM VF_ENVIO ORDER BY ID DESC"));
    fill(m_sendings, log, [](int col, const QVariant &v) {
        if (col == 0)
            return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        return v.toString();
    });
}

void TFVeriFactu::enviarAhora()
{
    // The button stays disabled until sendingDone, so a second sending cannot be started from it
    // while one is running.
    m_send->setEnabled(false);
    m_status->setText(txt(3954));
    m_sender->sendNow();
}

// The failure flag is not used here: the description is shown as it comes, and the tables are
// reloaded so new states and log rows appear.
void TFVeriFactu::sendingDone(const QString &description, bool)
{
    m_send->setEnabled(true);
    m_status->setText(description);
    actualizaControles();
}

void registerTFVeriFactu()
{
    // The launcher creates the window with the parent it is given and opens it inside the main
    // window.
    registerModuleWindow(QStringLiteral("TFVeriFactu"), OpenKind::Inside,
                         [](QWidget *parent) -> QWidget * { return new TFVeriFactu(parent); });
}

} // namespace quorvel

/*
 * Provides two invoice pickers. The first filters VBUSCA_FACTURA by period, customer and series,
 * and builds its SQL condition only when the search button is pressed or the window is shown. Its
 * customer list loads once, on the first show. The second lists VFACTURAS_REMESA with multiple
 * selection, a select-all toggle, totals of every Double field, and a label for invoices left out.
 */
#include "TFBuscarFactura.h"
#include "browse/Attempt.h"

#include "base/Icons.h"
#include "base/Texts.h"
#include "core/Documents.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "data/PictureFormat.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

QDateEdit *dateBox(QWidget *parent, const char *name)
{
    auto *d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(QLatin1String(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

// Quotes a date in month/day/year order, the order the SQL condition is written in.
QString sqlDate(const QDate &d) { return QLatin1Char('\'') + d.toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char('\''); }

} // namespace

TFBuscarFactura::TFBuscarFactura(QWidget *parent)
    : TFBuscar(parent, QStringLiteral("FBuscarFactura"),
               {QStringLiteral("VBUSCA_FACTURA"), QString(), QStringLiteral("ID"), QStringLiteral("NUMDOCU"), {}, {}, 44})
{
    setWindowTitle(QStringLiteral("40"));
    resize(820, 520);
    auto *row = new QHBoxLayout;
    m_periodo = new QComboBox(this);
    m_periodo->setObjectName(QStringLiteral("cbPeriodo"));
    // Todas, Hoy, Esta semana, Este mes, Último mes, Este año, Entre
    for (int id = 4246; id <= 4252; ++id)
        m_periodo->addItem(QString::number(id));
    m_desde = dateBox(this, "edDesde");
    m_hasta = dateBox(this, "edHasta");
    m_cliente = new QComboBox(this);
    m_cliente->setObjectName(QStringLiteral("cbCliente"));
    m_cliente->setProperty("keepText", true);
    m_cliente->setMinimumWidth(200);
    m_serie = new QComboBox(this);
    m_serie->setObjectName(QStringLiteral("cbSerie"));
    m_serie->addItems({QStringLiteral("277"), QStringLiteral("278"), QStringLiteral("280")});
    // Index 2 means both series and is the default.
    m_serie->setCurrentIndex(2);
    auto *go = new QPushButton(themeIcon(QStringLiteral("edit-find")), QStringLiteral("4253"), this);
    go->setObjectName(QStringLiteral("btBuscar"));
    go->setAutoDefault(false);
    row->addWidget(m_periodo);
    row->addWidget(m_desde);
    row->addWidget(m_hasta);
    row->addWidget(m_cliente, 1);
    row->addWidget(m_serie);
    row->addWidget(go);
    // The filter row goes at the top of the dialog's layout when that layout is a QVBoxLayout.
    if (auto *layout = qobject_cast<QVBoxLayout *>(this->layout()))
        layout->insertLayout(0, row);
    connect(m_periodo, &QComboBox::currentIndexChanged, this, guarded(this, &TFBuscarFactura::periodoCambiado));
    connect(go, &QPushButton::clicked, this, guarded(this, &TFBuscarFactura::buscar));
    // Called once so the date boxes start in the state of the first period.
    periodoCambiado();
}

// The id is only remembered, and the customer combo selects it on the next show.
void TFBuscarFactura::setCliente(int id) { m_presetCliente = id; }

void TFBuscarFactura::periodoCambiado()
{
    // Index 0 means every date and disables the boxes. Index 6 is a free range, enabled but not
    // overwritten. Indexes 1 to 5 fill both boxes, with index 1 keeping today's default.
    const int p = m_periodo->currentIndex();
    m_desde->setEnabled(p > 0);
    m_hasta->setEnabled(p > 0);
    const QDate today = QDate::currentDate();
    QDate from = today, to = today;
    switch (p) {
    case 2: // this week, Monday to Sunday
        // dayOfWeek is 1 for Monday, so on a Wednesday (3) the range starts 2 days back and ends
        // on the following Sunday.
        from = today.addDays(1 - today.dayOfWeek());
        to = from.addDays(6);
        break;
    case 3:
        from = QDate(today.year(), today.month(), 1);
        // The last day of the month is the first of the next month minus one day, so February ends
        // on the 28th or 29th.
        to = from.addMonths(1).addDays(-1);
        break;
    case 4: {
        // The first of the previous month, since addMonths crosses into the prior year's December
        // when run in January.
        const QDate last = QDate(today.year(), today.month(), 1).addMonths(-1);
        from = last;
        to = last.addMonths(1).addDays(-1);
        break;
    }
    case 5:
        from = QDate(today.year(), 1, 1);
        to = QDate(today.year(), 12, 31);
        break;
    default:
        break;
    }
    if (p > 0 && p < 6) {
        m_desde->setDate(from);
        m_hasta->setDate(to);
    }
}

QString TFBuscarFactura::condicion() const
{
    QStringList parts;
    // Each part starts with a space and the parts are joined with " and ". So customer 7 with
    // series A gives " origen = 7 and  serie = 'A'".
    if (m_periodo->currentIndex() > 0)
        parts << QStringLiteral(" fecha between ") + sqlDate(m_desde->date()) + QStringLiteral(" and ") + sqlDate(m_hasta->date());
    // The "all" entry carries 0, so only a positive id adds a customer filter.
    const int customer = m_cliente->currentData().toInt();
    if (customer > 0)
        parts << QStringLiteral(" origen = ") + QString::number(customer);
    switch (m_serie->currentIndex()) {
    case 0:
        parts << QStringLiteral(" serie = 'A'");
        break;
    case 1:
        parts << QStringLiteral(" serie = 'B'");
        break;
    default:
        // The series part is always added, so the condition is never empty.
        parts << QStringLiteral(" (serie = 'A' OR serie = 'B')");
        break;
    }
    return parts.join(QStringLiteral(" and "));
}

void TFBuscarFactura::buscar()
{
    // The condition changes only here and on show, so changing the combos alone does not requery.
    FCondicion = condicion();
    btRefreshClick();
}

void TFBuscarFactura::showEvent(QShowEvent *event)
{
    // Filled only on the first show, with the "all" entry first carrying 0. A failing query keeps
    // the entries added so far.
    if (m_cliente->count() == 0) {
        m_cliente->addItem(txt(27), 0);
        try {
            fb::Statement st(datos().db(), QStringLiteral("SELECT ID, NOMBRE FROM CLIENTES ORDER BY NOMBRE"));
            st.execute();
            while (st.fetch())
                m_cliente->addItem(st.value(1).toString(), st.value(0).toInt());
        } catch (const std::exception &) {
            // Every customer is still offered through "Todos".
        }
    }
    // findData returns -1 when the preset customer is not listed, and max turns that into the
    // "all" entry.
    m_cliente->setCurrentIndex(std::max(0, m_cliente->findData(m_presetCliente)));
    FCondicion = condicion();
    TFBuscar::showEvent(event);
}

// ---------------------------------------------------------------------------------------------

TFBuscarFacPend::TFBuscarFacPend(QWidget *parent)
    : TFBuscar(parent, QStringLiteral("FBuscarFacPend"),
               {QStringLiteral("VFACTURAS_REMESA"), QStringLiteral("TFFacturaVenta"), QStringLiteral("ID"),
                QStringLiteral("NUMDOCU"), [] { return &datos().ZCab; },
                [](const QVariant &id) { return buscaFacturaV(id.toInt()); }, 44})
{
    setWindowTitle(QStringLiteral("40"));
    resize(900, 560);
    grid()->setSelectionMode(QAbstractItemView::MultiSelection);
    m_toggle = new QPushButton(themeIcon(QStringLiteral("edit-select-all")), QStringLiteral("4254"), this);
    m_toggle->setObjectName(QStringLiteral("btTodas"));
    m_toggle->setCheckable(true);
    m_toggle->setAutoDefault(false);
    m_sums = new QLabel(this);
    m_sums->setObjectName(QStringLiteral("lbSumas"));
    m_sums->setProperty("keepText", true);
    m_sums->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (auto *layout = qobject_cast<QVBoxLayout *>(this->layout())) {
        auto *row = new QHBoxLayout;
        row->addWidget(m_toggle);
        row->addWidget(m_sums, 1);
        // Inserted just before the layout's last item, so the toggle and the totals sit above it.
        layout->insertLayout(layout->count() - 1, row);
    }
    m_leftOut = new QLabel(this);
    m_leftOut->setObjectName(QStringLiteral("lbApartadas"));
    m_leftOut->setProperty("keepText", true);
    m_leftOut->setWordWrap(true);
    m_leftOut->setStyleSheet(QStringLiteral("color: #8a4b00"));
    m_leftOut->hide();
    if (auto *layout = qobject_cast<QVBoxLayout *>(this->layout()))
        layout->insertWidget(layout->count() - 1, m_leftOut);
    connect(m_toggle, &QPushButton::toggled, this, guarded([this](bool on) {
        on ? grid()->selectAll() : grid()->clearSelection();
    }));
    // Totals are recomputed on selection changes and on model resets, so a reloaded list updates
    // them too.
    connect(grid()->selectionModel(), &QItemSelectionModel::selectionChanged, this, guarded(this, &TFBuscarFacPend::selectionChanged));
    connect(grid()->model(), &QAbstractItemModel::modelReset, this, guarded(this, &TFBuscarFacPend::selectionChanged));
    selectionChanged();
}

void TFBuscarFacPend::setApartadas(const QStringList &lines)
{
    // An empty list hides the label. Otherwise a heading text comes first, then one line per
    // invoice left out.
    m_leftOut->setText(lines.isEmpty() ? QString() : txt(4469) + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    m_leftOut->setVisible(!lines.isEmpty());
}

QList<int> TFBuscarFacPend::seleccionadas() const
{
    QList<int> ids;
    const Field *id = const_cast<TFBuscarFacPend *>(this)->ZBusca().findField(QStringLiteral("ID"));
    if (!id)
        return ids;
    QModelIndexList rows = grid()->selectionModel()->selectedRows();
    // Sorted by row, so the ids come in list order rather than in the order they were clicked.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &r : rows)
        ids << const_cast<TFBuscarFacPend *>(this)->ZBusca().viewValue(r.row(), id->index()).toInt();
    return ids;
}

void TFBuscarFacPend::selectionChanged()
{
    Dataset &ds = ZBusca();
    const QModelIndexList rows = grid()->selectionModel() ? grid()->selectionModel()->selectedRows() : QModelIndexList();
    if (QPushButton *select = button(QStringLiteral("btSelect")))
        select->setEnabled(!rows.isEmpty());
    QStringList parts;
    if (ds.isActive()) {
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const Field &field = ds.field(f);
            // Only Double fields are summed. Each gets its label and a total formatted with the
            // ",0.00" picture.
            if (field.type() != FieldType::Double)
                continue;
            double sum = 0;
            // With nothing selected, the totals cover every row, so three rows of 10.5 sum to
            // 31.5. Otherwise only the selected rows count.
            if (rows.isEmpty()) {
                for (int r = 0; r < ds.recordCount(); ++r)
                    sum += ds.viewValue(r, f).toDouble();
            } else {
                for (const QModelIndex &r : rows)
                    sum += ds.viewValue(r.row(), f).toDouble();
            }
            parts << field.displayLabel() + QStringLiteral(": ") + picture::formatNumber(sum, QStringLiteral(",0.00"));
        }
    }
    // Totals are separated by four spaces, and a closed dataset leaves the label empty.
    m_sums->setText(parts.join(QStringLiteral("    ")));
}

} // namespace quorvel

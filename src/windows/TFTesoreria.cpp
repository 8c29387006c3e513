/*
 * Shows a year's treasury figures in three tabs: a journal summed by month with a chart, the
 * yearly 347 table of declared parties with its warnings, and the VAT boxes of one quarter with
 * the documents behind a chosen box. The year, quarter, period and view controls all lead to
 * actualizaControles, which refreshes only the current tab. On the journal tab, refrescaDiario
 * fills m_months and the month table first; cargaDiario and aplicaGraficos then read that state.
 * The VAT result is kept in m_303, so a double-click on a box lists its documents without a new
 * query.
 */
#include "TFTesoreria.h"

#include "ReadOnlyTable.h"

#include "base/Decimal.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/VatBookExport.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "reports/ReportFormat.h"
#include "reports/ReportPaint.h"
#include "reports/TInformes.h"
#include "tax/Modelo347File.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLineSeries>
#include <QPieSeries>
#include <QToolButton>
#include <QValueAxis>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Oldest year the year box offers. The list runs from here up to the current year, and the last
// entry is selected.
constexpr int kFirstYear = 2010;

// The journal views the page toggles between, with their captions.
struct JournalView
{
    // Object name of the radio button.
    const char *name;
    // View that the journal queries select FROM.
    const char *view;
    // Number shown as the button's text, and passed through txt as the chart's title.
    int caption;
};
// The index in this array is also the button id in m_views. vistaDiario, aplicaGraficos and
// imprime (id + 1) depend on this order.
constexpr JournalView kViews[] = {{"btIngGas", "VDIARIO", 555}, {"btCobPag", "VTESORERIA", 559}, {"btPrev", "VPREVISION", 560}};

// Rounds instead of truncating. 12.34 * 100 gives 1233.9999…, which truncation would turn into
// 1233; qRound64 gives 1234.
qint64 toCents(const QVariant &v) { return qRound64(v.toDouble() * 100.0); }

// Single selection keeps one current row, which the month filter reads as the chosen month.
QTableWidget *grid(const QString &name, const QList<int> &titles, QWidget *parent)
{
    QTableWidget *t = readOnlyTable(titles, parent, name);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    return t;
}

// Cents become a two-decimal Decimal before formatting, e.g. 123456 → 1234.56.
QString money(qint64 cents) { return reports::formatMoney(Decimal(static_cast<long long>(cents)).dividedBy(100, 2)); }

QTableWidgetItem *textItem(const QString &text) { return new QTableWidgetItem(text); }

// Money and dates keep their value beside the text, for the spreadsheet export.
QTableWidgetItem *moneyItem(qint64 cents)
{
    auto *item = new QTableWidgetItem(money(cents));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setData(Qt::UserRole, QVariant::fromValue(Decimal(static_cast<long long>(cents)).dividedBy(100, 2).toDouble()));
    return item;
}

// UserRole holds the QDate itself, so the export does not have to parse the display text.
QTableWidgetItem *dateItem(const QDate &date)
{
    auto *item = new QTableWidgetItem(reports::formatDate(date));
    item->setData(Qt::UserRole, date);
    return item;
}

// Appends one row at the end. The table takes ownership of the items, and a shorter list leaves
// the remaining cells empty.
void addRow(QTableWidget *t, const QList<QTableWidgetItem *> &items)
{
    const int row = t->rowCount();
    t->insertRow(row);
    for (int col = 0; col < items.size(); ++col)
        t->setItem(row, col, items[col]);
}

// The boxes in the order of the return's form: numbers first, by value.
QStringList orderedBoxes(const Modelo303Result &r)
{
    QStringList boxes = r.boxes.keys();
    std::sort(boxes.begin(), boxes.end(), [](const QString &a, const QString &b) {
        bool okA = false, okB = false;
        const int na = a.toInt(&okA), nb = b.toInt(&okB);
        if (okA && okB && na != nb)
            return na < nb;
        return a < b;
    });
    return boxes;
}

// Where the files the user asks for are offered: the documents folder, else home.
QString documentsFolder()
{
    // An empty standard location falls back to the home folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// The print and export buttons every page ends with.
QHBoxLayout *pageButtons(QWidget *page, const QString &print, const QString &excel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *p = new QPushButton(QStringLiteral("109"), page);
    p->setObjectName(print);
    p->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    auto *x = new QPushButton(QStringLiteral("542"), page);
    x->setObjectName(excel);
    x->setIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet")));
    row->addWidget(p);
    row->addWidget(x);
    return row;
}

} // namespace

// Tabs are added in the order journal (0), 347 (1), VAT (2). The switches in actualizaControles,
// imprime and exporta rely on these indexes.
TFTesoreria::TFTesoreria(QWidget *parent) : FirstShowDialog(parent)
{
    setObjectName(QStringLiteral("FTesoreria"));
    setWindowTitle(QStringLiteral("552"));
    resize(1100, 720);
    auto *layout = new QVBoxLayout(this);

    auto *header = new QLabel(QStringLiteral("554"), this);
    QFont big = header->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    header->setFont(big);
    layout->addWidget(header);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("551"), this));
    m_year = new QComboBox(this);
    m_year->setObjectName(QStringLiteral("cbYear"));
    m_year->setProperty("keepText", true);
    const int current = QDate::currentDate().year();
    for (int y = kFirstYear; y <= current; ++y)
        m_year->addItem(QString::number(y), y);
    // Selects the last entry, the current year.
    m_year->setCurrentIndex(m_year->count() - 1);
    bar->addWidget(m_year);
    bar->addSpacing(16);
    bar->addWidget(new QLabel(QStringLiteral("4487"), this));
    m_quarter = new QComboBox(this);
    m_quarter->setObjectName(QStringLiteral("cbTrimestre"));
    m_quarter->addItems({QStringLiteral("562"), QStringLiteral("563"), QStringLiteral("564"), QStringLiteral("565")});
    // Starts on the current quarter: May gives (5 - 1) / 3 = 1, the second quarter.
    m_quarter->setCurrentIndex((QDate::currentDate().month() - 1) / 3);
    bar->addWidget(m_quarter);
    bar->addStretch(1);
    layout->addLayout(bar);

    m_pages = new QTabWidget(this);
    layout->addWidget(m_pages, 1);

    // The journal page: the months of the period beside the journal's lines.
    auto *pgIG = new QWidget(m_pages);
    pgIG->setObjectName(QStringLiteral("pgIG"));
    auto *colIG = new QVBoxLayout(pgIG);
    auto *barIG = new QHBoxLayout;
    m_views = new QButtonGroup(pgIG);
    // The radio ids 0–2 match the indexes of kViews.
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(QString::number(kViews[i].caption), pgIG);
        b->setObjectName(QString::fromLatin1(kViews[i].name));
        m_views->addButton(b, i);
        barIG->addWidget(b);
    }
    m_views->button(0)->setChecked(true);
    barIG->addSpacing(16);
    m_period = new QComboBox(pgIG);
    m_period->setObjectName(QStringLiteral("cbTrimestre"));
    // Index 0 is the whole year and 1–4 are the quarters; mesesLista relies on this order.
    m_period->addItems({QStringLiteral("566"), QStringLiteral("562"), QStringLiteral("563"), QStringLiteral("564"),
                        QStringLiteral("565")});
    barIG->addWidget(m_period);
    // When checked, the journal lines are limited to the month of the current row in the month
    // table.
    m_filter = new QPushButton(QStringLiteral("561"), pgIG);
    m_filter->setObjectName(QStringLiteral("btFilter"));
    m_filter->setCheckable(true);
    barIG->addWidget(m_filter);
    barIG->addStretch(1);
    colIG->addLayout(barIG);
    auto *split = new QSplitter(Qt::Horizontal, pgIG);
    auto *left = new QWidget(split);
    auto *leftCol = new QVBoxLayout(left);
    leftCol->setContentsMargins(0, 0, 0, 0);
    m_gridMonths = grid(QStringLiteral("smDBGridMes"), {558, 556, 557}, left);
    leftCol->addWidget(m_gridMonths, 1);
    // The chart of the month table: bars or lines of both sides, or the year's share of one side
    // per month as a pie.
    auto *chartBar = new QHBoxLayout;
    m_charts = new QButtonGroup(left);
    // Ids 0 bars, 1 lines, 2 and 3 pies; aplicaGraficos pies the DEBE side for id 2 and the HABER
    // side for id 3.
    const std::pair<const char *, int> chartButtons[] = {{"btBar", 621}, {"btLine", 622}, {"btPieD", 4270}, {"btPieH", 4271}};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(left);
        b->setObjectName(QLatin1String(chartButtons[i].first));
        b->setText(QString::number(chartButtons[i].second));
        b->setCheckable(true);
        b->setAutoRaise(true);
        m_charts->addButton(b, i);
        chartBar->addWidget(b);
    }
    m_charts->button(0)->setChecked(true);
    chartBar->addStretch(1);
    leftCol->addLayout(chartBar);
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    auto *chartView = new QChartView(m_chart, left);
    chartView->setObjectName(QStringLiteral("chTesoreria"));
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumHeight(220);
    leftCol->addWidget(chartView, 2);
    // The journal grid is the splitter's second widget, and its stretch factor gives it any extra
    // width.
    m_gridJournal = grid(QStringLiteral("smDBGridIG"), {108, 43, 51, 556, 557}, split);
    split->addWidget(left);
    split->addWidget(m_gridJournal);
    split->setStretchFactor(1, 1);
    colIG->addWidget(split, 1);
    colIG->addLayout(pageButtons(pgIG, QStringLiteral("btPrintIG"), QStringLiteral("btExcel")));
    m_pages->addTab(pgIG, QStringLiteral("555"));

    // The 347 page.
    auto *pg347 = new QWidget(m_pages);
    pg347->setObjectName(QStringLiteral("pg347"));
    auto *col347 = new QVBoxLayout(pg347);
    m_grid347 = grid(QStringLiteral("smDBGrid347"), {50, 51, 4482, 4483, 562, 563, 564, 565, 74, 4484}, pg347);
    col347->addWidget(m_grid347, 1);
    col347->addWidget(new QLabel(QStringLiteral("4492"), pg347));
    m_warnings = new QListWidget(pg347);
    m_warnings->setObjectName(QStringLiteral("lbAvisos347"));
    m_warnings->setProperty("keepText", true);
    m_warnings->setMaximumHeight(90);
    col347->addWidget(m_warnings);
    QHBoxLayout *buttons347 = pageButtons(pg347, QStringLiteral("btPrint347"), QStringLiteral("btExcel347"));
    // insertWidget(1) puts each button just after the stretch. Because the letters button is
    // inserted later, the order is stretch, letters, file, print, export.
    m_file347 = new QPushButton(QStringLiteral("4485"), pg347);
    m_file347->setObjectName(QStringLiteral("btFichero347"));
    buttons347->insertWidget(1, m_file347);
    auto *letters = new QPushButton(QStringLiteral("4273"), pg347);
    letters->setObjectName(QStringLiteral("btCartas347"));
    letters->setIcon(QIcon::fromTheme(QStringLiteral("mail-message-new")));
    buttons347->insertWidget(1, letters);
    connect(letters, &QPushButton::clicked, this, guarded([this] { cartas347(); }));
    col347->addLayout(buttons347);
    m_pages->addTab(pg347, QStringLiteral("567"));

    // The VAT page: the boxes of the quarter over the documents of the chosen box.
    auto *pgIva = new QWidget(m_pages);
    pgIva->setObjectName(QStringLiteral("pgIva"));
    auto *colIva = new QVBoxLayout(pgIva);
    m_gridIva = grid(QStringLiteral("smDBGridIVA"), {4488, 74}, pgIva);
    colIva->addWidget(m_gridIva, 1);
    m_unplaced = new QLabel(pgIva);
    m_unplaced->setProperty("keepText", true);
    m_unplaced->setWordWrap(true);
    m_unplaced->hide();
    colIva->addWidget(m_unplaced);
    m_docsTitle = new QLabel(pgIva);
    m_docsTitle->setProperty("keepText", true);
    colIva->addWidget(m_docsTitle);
    m_gridDocs = grid(QStringLiteral("smDBGridDocs"), {4493, 108, 43, 51, 74}, pgIva);
    colIva->addWidget(m_gridDocs, 1);
    QHBoxLayout *buttonsIva = pageButtons(pgIva, QStringLiteral("btPrintIvaIrpf"), QStringLiteral("btExcelIva"));
    auto *books = new QPushButton(QStringLiteral("4277"), pgIva);
    books->setObjectName(QStringLiteral("btLibrosIva"));
    books->setIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet")));
    buttonsIva->insertWidget(1, books);
    connect(books, &QPushButton::clicked, this, guarded([this] { librosIva(); }));
    colIva->addLayout(buttonsIva);
    m_pages->addTab(pgIva, QStringLiteral("116"));

    // activated fires only on a user's choice, so setYear and setQuarter call actualizaControles
    // themselves.
    connect(m_year, &QComboBox::activated, this, guarded([this] { actualizaControles(); }));
    connect(m_quarter, &QComboBox::activated, this, guarded([this] { actualizaControles(); }));
    connect(m_period, &QComboBox::activated, this, guarded([this] { actualizaControles(); }));
    connect(m_views, &QButtonGroup::idClicked, this, guarded([this] { actualizaControles(); }));
    // Toggling the filter reloads only the lines; the month totals stay as they are.
    connect(m_filter, &QPushButton::toggled, this, guarded([this] { cargaDiario(); }));
    // A row change reloads the lines only while the filter is on and the row really changed.
    connect(m_gridMonths, &QTableWidget::currentCellChanged, this, guarded([this](int row, int, int previous) {
                if (m_filter->isChecked() && row != previous)
                    cargaDiario();
            }));
    // Redrawing needs no database, only m_months, so this connection is not guarded.
    connect(m_charts, &QButtonGroup::idClicked, this, [this] { aplicaGraficos(); });
    connect(m_pages, &QTabWidget::currentChanged, this, guarded([this] { actualizaControles(); }));
    connect(m_file347, &QPushButton::clicked, this, guarded([this] { generaFichero347(); }));
    // These names must match the ones given to pageButtons.
    for (const char *name : {"btPrintIG", "btPrint347", "btPrintIvaIrpf"})
        connect(findChild<QPushButton *>(QLatin1String(name)), &QPushButton::clicked, this, guarded([this] { imprime(); }));
    for (const char *name : {"btExcel", "btExcel347", "btExcelIva"})
        connect(findChild<QPushButton *>(QLatin1String(name)), &QPushButton::clicked, this, guarded([this] { exporta(); }));
    // The double-click's first argument, the row, selects the box whose documents are listed.
    connect(m_gridIva, &QTableWidget::cellDoubleClicked, this, guarded([this](int row) { muestraDocumentos(row); }));
    // Initial fill. Failures are reported under the window's caption.
    attempt([this] { actualizaControles(); }, txt(552));
}

// The year comes from the item data, not from the text.
int TFTesoreria::year() const { return m_year->currentData().toInt(); }

// A year that is not in the list leaves the selection unchanged, but the tab is still refreshed.
void TFTesoreria::setYear(int year)
{
    const int index = m_year->findData(year);
    if (index >= 0)
        m_year->setCurrentIndex(index);
    actualizaControles();
}

int TFTesoreria::quarter() const { return m_quarter->currentIndex() + 1; }

void TFTesoreria::setQuarter(int quarter)
{
    // Out-of-range input is clamped: 0 becomes quarter 1, 7 becomes quarter 4.
    m_quarter->setCurrentIndex(std::clamp(quarter, 1, 4) - 1);
    actualizaControles();
}

// Without an open database nothing is refreshed. The quarter box is enabled only on the VAT tab,
// since the journal has its own period and the 347 covers the year.
void TFTesoreria::actualizaControles()
{
    TDatos *d = TDatos::instance();
    if (!d || !d->db().isOpen())
        return;
    m_quarter->setEnabled(m_pages->currentIndex() == 2);
    switch (m_pages->currentIndex()) {
    case 0:
        refrescaDiario();
        break;
    case 1:
        refresca347();
        break;
    default:
        refrescaIva();
        break;
    }
}

// checkedId is -1 when no button is checked; max maps that case to the first view.
QString TFTesoreria::vistaDiario() const { return QLatin1String(kViews[std::max(0, m_views->checkedId())].view); }

// Period 2 gives months 4 to 6, "4,5,6". Period 0 gives "1,2,…,12".
QString TFTesoreria::mesesLista() const
{
    const int period = m_period->currentIndex(); // 0 the whole year, else the quarter
    QStringList months;
    for (int m = period == 0 ? 1 : period * 3 - 2; m <= (period == 0 ? 12 : period * 3); ++m)
        months << QString::number(m);
    return months.join(QLatin1Char(','));
}

// The totals row sits one past the end of m_months, so selecting it, or no row at all, falls back
// to the period's first month; with no months the result is 1.
int TFTesoreria::mesActual() const
{
    const int row = m_gridMonths->currentRow();
    if (row >= 0 && row < m_months.size())
        return m_months[row].mes;
    return m_months.isEmpty() ? 1 : m_months.first().mes;
}

// The blocker stops unchecking the filter from calling cargaDiario, which runs once at the end
// anyway.
void TFTesoreria::refrescaDiario()
{
    const QStringList monthList = mesesLista().split(QLatin1Char(','));
    // The month filter is let go on every refresh: the lines follow the period again.
    {
        const QSignalBlocker block(m_filter);
        m_filter->setChecked(false);
    }
    // Only the view name is pasted into the SQL text. Year and month bounds are bound, with
    // BETWEEN the list's first and last month.
    fb::Statement months(TDatos::instance()->db(), QStringLiteral("SELECT MES, SUM(DEBE), SUM(HABER) FROM %1 "
                                                                  "WHERE ANIO = ? AND MES BETWEEN ? AND ? GROUP BY MES")
                                                       .arg(vistaDiario()));
    months.bind(0, year());
    months.bind(1, monthList.first().toInt());
    months.bind(2, monthList.last().toInt());
    months.execute();
    QMap<int, MonthFigures> byMonth;
    // Every month of the period is seeded at zero first, so months without lines still get a row.
    for (const QString &m : monthList)
        byMonth[m.toInt()] = {m.toInt(), 0, 0};
    while (months.fetch())
        byMonth[months.value(0).toInt()] = {months.value(0).toInt(), toCents(months.value(1)), toCents(months.value(2))};
    // QMap yields its values in key order, so the months come out in calendar order.
    m_months = byMonth.values();

    // The month table: every month of the period, those without lines at zero, and the totals.
    const QSignalBlocker block(m_gridMonths);
    m_gridMonths->setRowCount(0);
    qint64 debe = 0, haber = 0;
    for (const MonthFigures &m : std::as_const(m_months)) {
        debe += m.debe;
        haber += m.haber;
        addRow(m_gridMonths, {textItem(reports::monthName(m.mes)), moneyItem(m.debe), moneyItem(m.haber)});
    }
    // Totals row with an empty month name; mesActual skips it because it lies past m_months.
    addRow(m_gridMonths, {textItem(QString()), moneyItem(debe), moneyItem(haber)});
    m_gridMonths->resizeColumnsToContents();
    m_gridMonths->setCurrentCell(0, 0);
    cargaDiario();
    aplicaGraficos();
}

// Loads the lines of the whole period, or of mesActual alone while the filter is checked. The
// running sums feed a final totals row.
void TFTesoreria::cargaDiario()
{
    fb::Statement journal(TDatos::instance()->db(),
                          QStringLiteral("SELECT FECHA, NUMDOCU, NOMBRE, DEBE, HABER, MES FROM %1 "
                                         "WHERE ANIO = ? AND MES BETWEEN ? AND ? ORDER BY FECHA, IG")
                              .arg(vistaDiario()));
    const QStringList monthList = mesesLista().split(QLatin1Char(','));
    const bool oneMonth = m_filter->isChecked();
    journal.bind(0, year());
    journal.bind(1, oneMonth ? mesActual() : monthList.first().toInt());
    journal.bind(2, oneMonth ? mesActual() : monthList.last().toInt());
    journal.execute();
    m_gridJournal->setRowCount(0);
    qint64 debe = 0, haber = 0;
    // Months told apart by the shade of their lines.
    const QColor odd(255, 255, 230), even(217, 244, 255);
    while (journal.fetch()) {
        const qint64 d = toCents(journal.value(3)), h = toCents(journal.value(4));
        debe += d;
        haber += h;
        const QList<QTableWidgetItem *> items = {dateItem(journal.value(0).toDate()), textItem(journal.value(1).toString()),
                                                 textItem(journal.value(2).toString()), moneyItem(d), moneyItem(h)};
        for (QTableWidgetItem *item : items)
            item->setBackground(journal.value(5).toInt() % 2 ? odd : even);
        addRow(m_gridJournal, items);
    }
    addRow(m_gridJournal, {textItem(QString()), textItem(QString()), textItem(QString()), moneyItem(debe), moneyItem(haber)});
    m_gridJournal->resizeColumnsToContents();
}

void TFTesoreria::aplicaGraficos()
{
    // Series and axes are removed before a rebuild. The removed axes are deleted here so they do
    // not pile up on every redraw.
    m_chart->removeAllSeries();
    for (QAbstractAxis *axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    const int kind = std::max(0, m_charts->checkedId());
    const QString debeTitle = txt(568), haberTitle = txt(569);
    // Pie charts use no axes and return early.
    if (kind >= 2) {
        // One side's months as slices of the period.
        auto *pie = new QPieSeries;
        pie->setName(kind == 2 ? debeTitle : haberTitle);
        for (const MonthFigures &m : std::as_const(m_months)) {
            QPieSlice *slice = pie->append(reports::monthName(m.mes), double(kind == 2 ? m.debe : m.haber) / 100.0);
            // Months at zero keep their slice, but it gets no label.
            slice->setLabelVisible(slice->value() > 0);
        }
        m_chart->addSeries(pie);
        m_chart->setTitle(pie->name());
        return;
    }
    QStringList categories;
    for (const MonthFigures &m : std::as_const(m_months))
        categories << reports::monthName(m.mes).left(3);
    auto *axisX = new QBarCategoryAxis;
    axisX->append(categories);
    QFont small = axisX->labelsFont();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    axisX->setLabelsFont(small);
    // More than six categories means a whole year.
    if (categories.size() > 6) // a year's names stand upright so none is cut short
        axisX->setLabelsAngle(-90);
    auto *axisY = new QValueAxis;
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    axisY->setLabelsFont(small);
    m_chart->addAxis(axisX, Qt::AlignBottom);
    m_chart->addAxis(axisY, Qt::AlignLeft);
    QList<QAbstractSeries *> series;
    if (kind == 0) {
        auto *bars = new QBarSeries;
        auto *debe = new QBarSet(debeTitle);
        auto *haber = new QBarSet(haberTitle);
        for (const MonthFigures &m : std::as_const(m_months)) {
            *debe << double(m.debe) / 100.0;
            *haber << double(m.haber) / 100.0;
        }
        bars->append(debe);
        bars->append(haber);
        series << bars;
    } else {
        for (const QString &title : {debeTitle, haberTitle}) {
            auto *line = new QLineSeries;
            line->setName(title);
            // Points are placed at x = 0, 1, …, one per month in m_months order.
            for (int i = 0; i < m_months.size(); ++i)
                line->append(i, double(title == debeTitle ? m_months[i].debe : m_months[i].haber) / 100.0);
            series << line;
        }
    }
    // The Y range is the largest value of either side plus 10% headroom; when every value is zero
    // the range is 0–1.
    qreal top = 0;
    for (const MonthFigures &m : std::as_const(m_months))
        top = std::max({top, double(m.debe) / 100.0, double(m.haber) / 100.0});
    axisY->setRange(0, top > 0 ? top * 1.1 : 1);
    for (QAbstractSeries *s : series) {
        m_chart->addSeries(s);
        s->attachAxis(axisX);
        s->attachAxis(axisY);
    }
    m_chart->setTitle(txt(kViews[std::max(0, m_views->checkedId())].caption));
}

void TFTesoreria::refresca347()
{
    // One row per declared party for the selected year. The province is zero-padded to two digits
    // (8 becomes "08"), 0 leaves the cell empty, and a cash amount of zero leaves its cell empty.
    const Modelo347Result r = modelo347(TDatos::instance()->db(), year());
    m_grid347->setRowCount(0);
    for (const Party347 &p : r.declared) {
        addRow(m_grid347, {textItem(p.nif), textItem(p.name), textItem(QString(QLatin1Char(p.key))),
                           textItem(p.province ? QStringLiteral("%1").arg(p.province, 2, 10, QLatin1Char('0')) : QString()),
                           moneyItem(p.quarterCents[0]), moneyItem(p.quarterCents[1]), moneyItem(p.quarterCents[2]),
                           moneyItem(p.quarterCents[3]), moneyItem(p.cents),
                           p.cashCents ? moneyItem(p.cashCents) : textItem(QString())});
    }
    m_grid347->resizeColumnsToContents();
    m_warnings->clear();
    // Parties that cannot be declared are only listed as warnings below the table.
    for (const Party347 &p : r.notDeclarable)
        m_warnings->addItem(notDeclarableWarning(p));
}

void TFTesoreria::refrescaIva()
{
    // The result is kept for muestraDocumentos. The documents grid and its title are cleared
    // because they belonged to the previous result.
    m_303 = modelo303(TDatos::instance()->db(), year(), quarter());
    m_gridIva->setRowCount(0);
    for (const QString &box : orderedBoxes(m_303))
        addRow(m_gridIva, {textItem(box), moneyItem(m_303.box(box))});
    m_gridIva->resizeColumnsToContents();
    QStringList unplaced;
    for (const Unplaced303 &u : m_303.unplaced)
        unplaced.append(txt(4494).arg(u.tax, QLocale().toString(u.rate), QString::number(u.documents)));
    m_unplaced->setText(unplaced.join(QLatin1Char('\n')));
    m_unplaced->setVisible(!unplaced.isEmpty());
    m_gridDocs->setRowCount(0);
    m_docsTitle->clear();
}

QString TFTesoreria::boxOfRow(int row) const
{
    // A row without an item, or out of range, gives an empty box name, and the caller ignores it.
    const QTableWidgetItem *item = m_gridIva->item(row, 0);
    return item ? item->text() : QString();
}

void TFTesoreria::muestraDocumentos(int row)
{
    const QString box = boxOfRow(row);
    if (box.isEmpty())
        return;
    m_docsTitle->setText(txt(4489).arg(box));
    m_gridDocs->setRowCount(0);
    for (const Box303Entry &e : m_303.documentsOf(box)) {
        // The book letter 'E' takes caption 568 and any other letter 569; these are the same two
        // captions the chart uses for its sides.
        addRow(m_gridDocs, {textItem(txt(e.book == 'E' ? 568 : 569)), textItem(reports::formatDate(e.fecha)),
                            textItem(e.numdocu), textItem(e.nombre), moneyItem(e.cents)});
    }
    m_gridDocs->resizeColumnsToContents();
}

QString TFTesoreria::pideFichero(int title, const QString &name, int filter)
{
    // The save dialog proposes the documents folder plus the given name; it returns an empty
    // string when cancelled.
    return QFileDialog::getSaveFileName(this, txt(title), documentsFolder() + QLatin1Char('/') + name, txt(filter));
}

void TFTesoreria::generaFichero347()
{
    // Suggested name: 347_ followed by the year and .txt.
    const QString path = pideFichero(4485, QStringLiteral("347_%1.txt").arg(year()), 4486);
    if (path.isEmpty())
        return;
    // Errors from writing are caught by attempt and reported under caption 4491. On success, the
    // path, the number of declared parties and the total are shown.
    attempt(
        [&] {
            const Modelo347Result r = writeModelo347File(TDatos::instance()->db(), year(), path);
            Aviso(txt(4490).arg(path, QString::number(r.declared.size()), money(r.totalCents())));
        },
        txt(4491));
}

void TFTesoreria::cartas347()
{
    TInformes *host = TInformes::instance();
    if (!host)
        return;
    // An empty 347 table means the year has nothing to send letters for, so no file is asked for.
    if (m_grid347->rowCount() == 0) {
        mensaje(txt(4276).arg(year()));
        return;
    }
    const QString path = pideFichero(4273, QStringLiteral("%1 347 %2.pdf").arg(txt(4273)).arg(year()), 4274);
    if (path.isEmpty())
        return;
    // An empty optional means the letters could not be produced; the message names "c347".
    const std::optional<reports::PageList> pages = host->cartas347(year());
    if (!pages) {
        mensaje(txt(4432).arg(QStringLiteral("c347")));
        return;
    }
    const reports::DataSource *parties = host->sources().find(QStringLiteral("frxDB347"));
    // The number of letters reported is the row count of the "frxDB347" source, or 0 when that
    // source is not found.
    const int letters = parties ? parties->rowCount() : 0;
    QString error;
    if (!reports::writePdf(*pages, path, &error, txt(4273)))
        mensaje(txt(3536).arg(path) + QLatin1Char('\n') + error);
    else
        Aviso(txt(4275).arg(letters).arg(path));
}

void TFTesoreria::librosIva()
{
    // The books go into a chosen folder; cancelling returns an empty path and nothing is written.
    const QString target = QFileDialog::getExistingDirectory(this, txt(4277), documentsFolder());
    if (target.isEmpty())
        return;
    attempt(
        [&] {
            // The books cover the year and the quarter selected in the quarter box.
            const QStringList files = writeVatBooks(TDatos::instance()->db(), year(), quarter(), target);
            Aviso(txt(4278) + QLatin1Char('\n') + files.join(QLatin1Char('\n')));
        },
        txt(4277));
}

void TFTesoreria::imprime()
{
    TInformes *host = TInformes::instance();
    if (!host)
        return;
    const QString y = QString::number(year());
    switch (m_pages->currentIndex()) {
    case 0: // the period, never the month filter
        // The third argument is the view id plus 1 (1–3). The 347 tab uses 4 and the VAT tab uses
        // 5.
        host->muestraTesoreria(y, mesesLista(), std::max(0, m_views->checkedId()) + 1);
        break;
    case 1:
        host->muestraTesoreria(y, QString(), 4);
        break;
    default:
        // The quarter's three months, e.g. quarter 2 gives "4,5,6".
        host->muestraTesoreria(y, QStringLiteral("%1,%2,%3").arg(quarter() * 3 - 2).arg(quarter() * 3 - 1).arg(quarter() * 3), 5);
        break;
    }
}

void TFTesoreria::exporta()
{
    const int page = m_pages->currentIndex();
    QTableWidget *table = page == 0 ? m_gridJournal : page == 1 ? m_grid347 : m_gridIva;
    // The name is the tab text, the year, and the period or quarter text; the 347 tab has no
    // suffix. Slashes become dashes so they are not taken as folders.
    const QString suffix = page == 1 ? QString() : QStringLiteral(" %1").arg(page == 0 ? m_period->currentText() : m_quarter->currentText());
    const QString name = QStringLiteral("%1 %2%3.xlsx").arg(m_pages->tabText(page), QString::number(year()), suffix)
                             .replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString path = pideFichero(542, name, 4272);
    if (path.isEmpty())
        return;
    QString error;
    // Writes the grid of the current tab through exportTableOf, which can use the UserRole values
    // set by moneyItem and dateItem.
    if (!writeXlsx(exportTableOf(*table), path, &error))
        mensaje(txt(3536).arg(path));
}

void registerTFTesoreria()
{
    // Registers the treasury window under "TFTesoreria" as an OpenKind::DialogFresh module window,
    // created by the factory.
    registerModuleWindow(QStringLiteral("TFTesoreria"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFTesoreria(parent); });
}

} // namespace quorvel

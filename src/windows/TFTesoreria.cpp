#include "TFTesoreria.h"

#include "ReadOnlyTable.h"

#include "base/Decimal.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "reports/ReportFormat.h"
#include "tax/Modelo347File.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <QSplitter>
#include <QDate>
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

constexpr int kFirstYear = 2010;

// The journal views the page toggles between, with their captions.
struct JournalView
{
    const char *name;
    const char *view;
    int caption;
};
constexpr JournalView kViews[] = {{"btIngGas", "VDIARIO", 555}, {"btCobPag", "VTESORERIA", 559}, {"btPrev", "VPREVISION", 560}};

qint64 toCents(const QVariant &v) { return qRound64(v.toDouble() * 100.0); }

QTableWidget *grid(const QString &name, const QList<int> &titles, QWidget *parent)
{
    QTableWidget *t = readOnlyTable(titles, parent, name);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    return t;
}

QString money(qint64 cents) { return reports::formatMoney(Decimal(static_cast<long long>(cents)).dividedBy(100, 2)); }

QTableWidgetItem *textItem(const QString &text) { return new QTableWidgetItem(text); }

QTableWidgetItem *moneyItem(qint64 cents)
{
    auto *item = new QTableWidgetItem(money(cents));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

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

} // namespace

TFTesoreria::TFTesoreria(QWidget *parent) : FirstShowDialog(parent)
{
    setObjectName(QStringLiteral("FTesoreria"));
    setWindowTitle(QStringLiteral("552"));
    resize(900, 600);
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
    m_year->setCurrentIndex(m_year->count() - 1);
    bar->addWidget(m_year);
    bar->addSpacing(16);
    bar->addWidget(new QLabel(QStringLiteral("4487"), this));
    m_quarter = new QComboBox(this);
    m_quarter->setObjectName(QStringLiteral("cbTrimestre"));
    m_quarter->addItems({QStringLiteral("562"), QStringLiteral("563"), QStringLiteral("564"), QStringLiteral("565")});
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
    m_period->addItems({QStringLiteral("566"), QStringLiteral("562"), QStringLiteral("563"), QStringLiteral("564"),
                        QStringLiteral("565")});
    barIG->addWidget(m_period);
    barIG->addStretch(1);
    colIG->addLayout(barIG);
    auto *split = new QSplitter(Qt::Horizontal, pgIG);
    auto *left = new QWidget(split);
    auto *leftCol = new QVBoxLayout(left);
    leftCol->setContentsMargins(0, 0, 0, 0);
    m_gridMonths = grid(QStringLiteral("smDBGridMes"), {558, 556, 557}, left);
    leftCol->addWidget(m_gridMonths, 1);
    m_gridJournal = grid(QStringLiteral("smDBGridIG"), {108, 43, 51, 556, 557}, split);
    split->addWidget(left);
    split->addWidget(m_gridJournal);
    split->setStretchFactor(1, 1);
    colIG->addWidget(split, 1);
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
    auto *buttons347 = new QHBoxLayout;
    buttons347->addStretch(1);
    m_file347 = new QPushButton(QStringLiteral("4485"), pg347);
    m_file347->setObjectName(QStringLiteral("btFichero347"));
    buttons347->addWidget(m_file347);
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
    m_pages->addTab(pgIva, QStringLiteral("116"));

    connect(m_year, &QComboBox::activated, this, guarded([this] { actualizaControles(); }));
    connect(m_quarter, &QComboBox::activated, this, guarded([this] { actualizaControles(); }));
    connect(m_period, &QComboBox::activated, this, guarded([this] { actualizaControles(); }));
    connect(m_views, &QButtonGroup::idClicked, this, guarded([this] { actualizaControles(); }));
    connect(m_pages, &QTabWidget::currentChanged, this, guarded([this] { actualizaControles(); }));
    connect(m_file347, &QPushButton::clicked, this, guarded([this] { generaFichero347(); }));
    connect(m_gridIva, &QTableWidget::cellDoubleClicked, this, guarded([this](int row) { muestraDocumentos(row); }));
    attempt([this] { actualizaControles(); }, txt(552));
}

int TFTesoreria::year() const { return m_year->currentData().toInt(); }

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
    m_quarter->setCurrentIndex(std::clamp(quarter, 1, 4) - 1);
    actualizaControles();
}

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

void TFTesoreria::refrescaDiario()
{
    const JournalView &v = kViews[std::max(0, m_views->checkedId())];
    const int period = m_period->currentIndex(); // 0 the whole year, else the quarter
    const int firstMonth = period == 0 ? 1 : period * 3 - 2;
    const int lastMonth = period == 0 ? 12 : period * 3;
    const QVariantList params = {year(), firstMonth, lastMonth};
    fb::Connection &c = TDatos::instance()->db();

    fb::Statement journal(c, QStringLiteral("SELECT FECHA, NUMDOCU, NOMBRE, DEBE, HABER FROM %1 "
                                            "WHERE ANIO = ? AND MES BETWEEN ? AND ? ORDER BY FECHA, NUMDOCU")
                                 .arg(QLatin1String(v.view)));
    for (int i = 0; i < params.size(); ++i)
        journal.bind(i, params[i]);
    journal.execute();
    m_gridJournal->setRowCount(0);
    qint64 debe = 0, haber = 0;
    while (journal.fetch()) {
        const qint64 d = toCents(journal.value(3)), h = toCents(journal.value(4));
        debe += d;
        haber += h;
        addRow(m_gridJournal, {textItem(reports::formatDate(journal.value(0).toDate())),
                               textItem(journal.value(1).toString()), textItem(journal.value(2).toString()), moneyItem(d),
                               moneyItem(h)});
    }
    addRow(m_gridJournal, {textItem(QString()), textItem(QString()), textItem(QString()), moneyItem(debe), moneyItem(haber)});
    m_gridJournal->resizeColumnsToContents();

    // The month table: every month of the period, those without lines at zero.
    fb::Statement months(c, QStringLiteral("SELECT MES, SUM(DEBE), SUM(HABER) FROM %1 "
                                           "WHERE ANIO = ? AND MES BETWEEN ? AND ? GROUP BY MES")
                                .arg(QLatin1String(v.view)));
    for (int i = 0; i < params.size(); ++i)
        months.bind(i, params[i]);
    months.execute();
    QMap<int, std::pair<qint64, qint64>> byMonth;
    for (int m = firstMonth; m <= lastMonth; ++m)
        byMonth[m] = {0, 0};
    while (months.fetch())
        byMonth[months.value(0).toInt()] = {toCents(months.value(1)), toCents(months.value(2))};

    m_gridMonths->setRowCount(0);
    for (auto it = byMonth.cbegin(); it != byMonth.cend(); ++it)
        addRow(m_gridMonths, {textItem(reports::monthName(it.key())), moneyItem(it->first), moneyItem(it->second)});
    addRow(m_gridMonths, {textItem(QString()), moneyItem(debe), moneyItem(haber)});
    m_gridMonths->resizeColumnsToContents();
}

void TFTesoreria::refresca347()
{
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
    for (const Party347 &p : r.notDeclarable)
        m_warnings->addItem(notDeclarableWarning(p));
}

void TFTesoreria::refrescaIva()
{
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
        addRow(m_gridDocs, {textItem(txt(e.book == 'E' ? 568 : 569)), textItem(reports::formatDate(e.fecha)),
                            textItem(e.numdocu), textItem(e.nombre), moneyItem(e.cents)});
    }
    m_gridDocs->resizeColumnsToContents();
}

void TFTesoreria::generaFichero347()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = folder + QStringLiteral("/347_%1.txt").arg(year());
    const QString path = QFileDialog::getSaveFileName(this, txt(4485), suggested, txt(4486));
    if (path.isEmpty())
        return;
    attempt(
        [&] {
            const Modelo347Result r = writeModelo347File(TDatos::instance()->db(), year(), path);
            QMessageBox::information(this, txt(567),
                                     txt(4490).arg(path, QString::number(r.declared.size()), money(r.totalCents())));
        },
        txt(4491));
}

void registerTFTesoreria()
{
    registerModuleWindow(QStringLiteral("TFTesoreria"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFTesoreria(parent); });
}

} // namespace quorvel

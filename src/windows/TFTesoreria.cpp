#include "TFTesoreria.h"

#include "base/Decimal.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "data/TDatos.h"
#include "reports/ReportFormat.h"
#include "tax/Modelo347File.h"

#include <QComboBox>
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

QTableWidget *grid(const QString &name, const QList<int> &titles, QWidget *parent)
{
    auto *t = new QTableWidget(0, int(titles.size()), parent);
    t->setObjectName(name);
    QStringList labels;
    for (int id : titles)
        labels.append(txt(id));
    t->setHorizontalHeaderLabels(labels);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setAlternatingRowColors(true);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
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
    m_quarter->setEnabled(m_pages->currentIndex() == 1);
    if (m_pages->currentIndex() == 0)
        refresca347();
    else
        refrescaIva();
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

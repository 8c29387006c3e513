/*
 * A preview dialog for laid-out pages. ReportPreview owns the PageList and gives PageView a
 * pointer to it; the view renders the current page to an image at 96 dpi times the zoom, keeps a
 * small cache of those images, and draws the find highlight and selection on top. Toolbar actions
 * for navigation, zoom, find, print and PDF export go through goToPage, setZoom and find, and
 * updateControls keeps the page spin box in step. Print and page setup share one process-wide
 * QPrinter, so settings carry over between calls. installReportWindows registers this preview and
 * the designer as the TInformes handlers.
 */
#include "reports/ReportPreview.h"

#include "base/Texts.h"
#include "reports/ReportDesigner.h"
#include "reports/ReportPaint.h"
#include "reports/TInformes.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvel::reports {

PageView::PageView(QWidget *parent) : QWidget(parent) { setAutoFillBackground(false); }

void PageView::setPages(const PageList *pages)
{
    // Only the pointer is kept, so the list must outlive the view; cached images belong to the old
    // pages and are dropped.
    m_pages = pages;
    m_cache.clear();
    m_page = 0;
    updateGeometry();
    // The size depends on the page size and zoom; the widget is resized here because the scroll
    // area does not resize it.
    resize(sizeHint());
    update();
}

void PageView::setPage(int index)
{
    if (!m_pages || m_pages->pages.isEmpty())
        return;
    // Out-of-range indexes clamp: −1 gives the first page, anything past the end gives the last.
    m_page = std::clamp(index, 0, int(m_pages->pages.size()) - 1);
    m_highlight = QRectF();
    update();
}

void PageView::setZoom(double zoom)
{
    // Cached images are tied to one zoom, so they are dropped.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    m_cache.clear();
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize PageView::sizeHint() const
{
    QSizeF mm(210, 297);
    if (m_pages && !m_pages->pages.isEmpty())
        mm = m_pages->pages[m_page].size;
    // 20 px extra leaves room for the 10 px origin offset and the shadow.
    return QSize(qRound(mm.width() * pixelsPerMm()) + 20, qRound(mm.height() * pixelsPerMm()) + 20);
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x80, 0x86, 0x8c));
    if (!m_pages || m_pages->pages.isEmpty())
        return;
    auto it = m_cache.find(m_page);
    if (it == m_cache.end()) {
        // Once more than 8 images are cached the whole cache is dropped, so at most 9 are held.
        if (m_cache.size() > 8)
            m_cache.clear();
        // Zoom 1.5 renders at 144 dpi.
        it = m_cache.insert(m_page, renderPage(m_pages->pages[m_page], 96 * m_zoom));
    }
    const QPoint origin(10, 10);
    p.fillRect(QRect(origin + QPoint(3, 3), it->size()), QColor(0, 0, 0, 60));
    p.drawImage(origin, *it);
    // The overlay must use the same pixels per mm as the rendered image, or the highlight drifts
    // off its text.
    const double k = pixelsPerMm();
    auto toView = [&](const QRectF &r) {
        return QRectF(origin.x() + r.x() * k, origin.y() + r.y() * k, r.width() * k, r.height() * k);
    };
    if (!m_highlight.isNull())
        p.fillRect(toView(m_highlight), QColor(255, 220, 0, 90));
    if (!m_selection.isNull()) {
        p.setPen(QPen(QColor(0, 120, 215), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        const QRectF r = toView(m_selection);
        p.drawRect(r);
        // A 6 px square handle at the selection's bottom right corner.
        p.fillRect(QRectF(r.bottomRight() - QPointF(3, 3), QSizeF(6, 6)), QColor(0, 120, 215));
    }
}

ReportPreview::ReportPreview(PageList pages, const QString &title, QWidget *parent)
    : QDialog(parent), m_pages(std::move(pages))
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("ReportPreview"));
    resize(900, 1000);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    auto icon = [](const char *name) { return QIcon::fromTheme(QLatin1String(name)); };
    bar->addAction(icon("document-print"), txt(4001), this, &ReportPreview::print)->setShortcut(QKeySequence::Print);
    bar->addAction(icon("document-page-setup"), txt(4002), this, &ReportPreview::pageSetupAndPrint);
    bar->addAction(icon("document-export"), txt(4003), this, &ReportPreview::exportPdfAsk);
    bar->addSeparator();
    // Indexes are passed on unclamped; PageView::setPage keeps them in range.
    bar->addAction(icon("go-first"), txt(4004), this, [this] { goToPage(0); })->setShortcut(Qt::CTRL | Qt::Key_Home);
    bar->addAction(icon("go-previous"), txt(4005), this, [this] { goToPage(currentPage() - 1); })
        ->setShortcut(Qt::Key_PageUp);
    m_pageSpin = new QSpinBox(this);
    m_pageSpin->setMinimum(1);
    bar->addWidget(m_pageSpin);
    m_pageCount = new QLabel(this);
    bar->addWidget(m_pageCount);
    bar->addAction(icon("go-next"), txt(4006), this, [this] { goToPage(currentPage() + 1); })
        ->setShortcut(Qt::Key_PageDown);
    bar->addAction(icon("go-last"), txt(4007), this, [this] { goToPage(pageCount() - 1); })
        ->setShortcut(Qt::CTRL | Qt::Key_End);
    bar->addSeparator();
    m_zoom = new QComboBox(this);
    for (int z : {50, 75, 100, 125, 150, 200, 300})
        m_zoom->addItem(QStringLiteral("%1 %").arg(z), z / 100.0);
    // Index 2 is 100 %, chosen before currentIndexChanged is connected, so setZoom is not
    // triggered here.
    m_zoom->setCurrentIndex(2);
    bar->addWidget(m_zoom);
    bar->addSeparator();
    m_find = new QLineEdit(this);
    m_find->setPlaceholderText(txt(4008));
    m_find->setClearButtonEnabled(true);
    m_find->setMaximumWidth(200);
    bar->addWidget(m_find);
    bar->addAction(icon("edit-find"), txt(4008), this, [this] {
        if (!find(m_find->text()))
            QMessageBox::information(this, windowTitle(), txt(4009));
    });
    // Return searches without a message; only the toolbar action reports a miss.
    connect(m_find, &QLineEdit::returnPressed, this, [this] { find(m_find->text()); });
    bar->addSeparator();
    bar->addAction(icon("window-close"), txt(6), this, &QDialog::accept);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView;
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll, 1);
    m_view->setPages(&m_pages);
    // updateControls also changes the value, so the check stops a page change from re-entering
    // goToPage.
    connect(m_pageSpin, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != currentPage())
            goToPage(v - 1);
    });
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this] { setZoom(m_zoom->currentData().toDouble()); });
    updateControls();
}

void ReportPreview::updateControls()
{
    // At least 1, so the spin box keeps a valid range with zero pages.
    m_pageSpin->setMaximum(std::max(1, pageCount()));
    m_pageSpin->setValue(currentPage() + 1);
    m_pageCount->setText(QStringLiteral(" / %1 ").arg(pageCount()));
}

void ReportPreview::goToPage(int index)
{
    m_view->setPage(index);
    m_scroll->verticalScrollBar()->setValue(0);
    updateControls();
}

void ReportPreview::setZoom(double zoom)
{
    m_view->setZoom(zoom);
    // Only zoom values found in the list move the combo box; when they do, its signal calls
    // setZoom again, but the index then matches and it stops.
    const int i = m_zoom->findData(zoom);
    if (i >= 0 && i != m_zoom->currentIndex())
        m_zoom->setCurrentIndex(i);
}

bool ReportPreview::find(const QString &text)
{
    if (text.isEmpty() || m_pages.pages.isEmpty())
        return false;
    const int n = m_pages.pages.size();
    // From just after the last match, wrapping round once.
    int page = m_findItem >= 0 ? m_findPage : currentPage();
    int item = m_findItem + 1;
    // n + 1 steps visit the starting page twice, the second time from item 0. With 3 pages and a
    // last match at page 1, item 5, the order is page 1 from item 6, then pages 2, 0, and 1 again.
    for (int step = 0; step <= n; ++step) {
        const QVector<Primitive> &items = m_pages.pages[page].items;
        for (int i = item; i < items.size(); ++i) {
            const Primitive &p = items[i];
            // Only plain Text is searched, case-insensitive, with lines joined by spaces so a
            // phrase broken across lines still matches.
            if (p.kind == Primitive::Kind::Text && p.lines.join(QLatin1Char(' ')).contains(text, Qt::CaseInsensitive)) {
                m_findPage = page;
                m_findItem = i;
                goToPage(page);
                // Set after goToPage, because setPage clears the highlight.
                m_view->setHighlight(p.rect);
                return true;
            }
        }
        page = (page + 1) % n;
        item = 0;
    }
    // Reset so the next search starts again from the current page.
    m_findItem = -1;
    return false;
}

bool ReportPreview::exportPdf(const QString &fileName, QString *error)
{
    return writePdf(m_pages, fileName, error, windowTitle());
}

void ReportPreview::exportPdfAsk()
{
    const QString file = QFileDialog::getSaveFileName(this, txt(4003), windowTitle() + QStringLiteral(".pdf"),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    QString error;
    if (!exportPdf(file, &error))
        QMessageBox::warning(this, windowTitle(), error);
}

namespace {

QPrinter &sharedPrinter()
{
    // High resolution; being static, settings made in page setup or the print dialog persist.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

} // namespace

void ReportPreview::print()
{
    QPrinter &printer = sharedPrinter();
    // Full page puts the origin at the paper corner, matching paintPage's millimetres; the size
    // comes from the first page only.
    printer.setFullPage(true);
    if (!m_pages.pages.isEmpty())
        printer.setPageSize(QPageSize(m_pages.pages[0].size, QPageSize::Millimeter));
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, std::max(1, pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!printTo(printer, &error))
        QMessageBox::warning(this, windowTitle(), error);
}

bool ReportPreview::printTo(QPrinter &printer, QString *error)
{
    const int count = pageCount();
    // A page range is 1-based and clamped. With 10 pages, from 3 to 0 (no end) prints indexes 2–9;
    // from 12 gives index 9; an end before the start is raised to the start.
    int first = 0, last = count - 1;
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        if (printer.fromPage() > 0) {
            first = std::clamp(printer.fromPage(), 1, std::max(1, count)) - 1;
            last = std::clamp(printer.toPage() > 0 ? printer.toPage() : count, first + 1, std::max(1, count)) - 1;
        }
        break;
    case QPrinter::CurrentPage:
        first = last = currentPage();
        break;
    default:
        break;
    }
    QPainter painter;
    // Zero pages fail before begin() is tried.
    if (count == 0 || !painter.begin(&printer)) {
        if (error)
            *error = txt(4265).arg(printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName());
        return false;
    }
    for (int i = first; i <= last; ++i) {
        // A new sheet before each page except the first.
        if (i > first && !printer.newPage()) {
            painter.end();
            if (error)
                *error = txt(4265).arg(printer.printerName());
            return false;
        }
        paintPage(painter, m_pages.pages[i]);
    }
    if (!painter.end()) {
        if (error)
            *error = txt(4265).arg(printer.printerName());
        return false;
    }
    return true;
}

void ReportPreview::pageSetupAndPrint()
{
    QPrinter &printer = sharedPrinter();
    QPageSetupDialog setup(&printer, this);
    if (setup.exec() == QDialog::Accepted)
        print();
}

void installReportWindows()
{
    // The third argument is not used.
    TInformes::setPreviewHandler([](const PageList &pages, const QString &title, std::function<PageList()>) {
        ReportPreview preview(pages, title, QApplication::activeWindow());
        preview.exec();
    });
    TInformes::setDesignHandler([](const QString &file, TInformes &host) {
        ReportDesigner designer(file, host, QApplication::activeWindow());
        designer.exec();
    });
}

} // namespace quorvel::reports

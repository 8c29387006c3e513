#pragma once

#include "reports/ReportPages.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;

class QPrinter;

namespace quorvel::reports {

// Shows one page of a page list as a picture at the chosen zoom. Pages are drawn only when shown
// (long lists are not drawn ahead), through the same paint path as the PDF and the printer.
class PageView : public QWidget
{
    Q_OBJECT
public:
    explicit PageView(QWidget *parent = nullptr);
    void setPages(const PageList *pages);
    void setPage(int index);
    int page() const { return m_page; }
    void setZoom(double zoom); // 1.0: the page at 96 dots per inch
    double zoom() const { return m_zoom; }
    double pixelsPerMm() const { return m_zoom * 96 / 25.4; }
    void setHighlight(const QRectF &rectMm)
    {
        m_highlight = rectMm;
        update();
    }
    void setSelection(const QRectF &rectMm)
    {
        m_selection = rectMm;
        update();
    }
    QSize sizeHint() const override;
    int renderedPages() const { return m_cache.size(); }
    void clearCache()
    {
        m_cache.clear();
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PageList *m_pages = nullptr;
    int m_page = 0;
    double m_zoom = 1.0;
    QRectF m_highlight, m_selection;
    QHash<int, QImage> m_cache; // by page, at the current zoom
};

// The preview window: page navigation, zoom, find, print with page set-up, export to PDF.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit ReportPreview(PageList pages, const QString &title, QWidget *parent = nullptr);

    int pageCount() const { return m_pages.pages.size(); }
    int currentPage() const { return m_view->page(); }
    void goToPage(int index);
    bool find(const QString &text); // from the page after the last match on; false when not found
    bool exportPdf(const QString &fileName, QString *error = nullptr);
    void setZoom(double zoom);
    PageView *view() const { return m_view; }
    const PageList &pages() const { return m_pages; }

    // Prints the pages the printer's range asks for (all of them, a range, the current page) and
    // answers false with a message when the printer cannot start.
    bool printTo(QPrinter &printer, QString *error = nullptr);

public slots:
    void print();
    void pageSetupAndPrint();
    void exportPdfAsk();

private:
    void updateControls();

    PageList m_pages;
    PageView *m_view;
    QScrollArea *m_scroll;
    QSpinBox *m_pageSpin;
    QLabel *m_pageCount;
    QComboBox *m_zoom;
    QLineEdit *m_find;
    int m_findPage = 0, m_findItem = -1;
};

// Installs the preview and designer windows as the report host's way of showing reports.
void installReportWindows();

} // namespace quorvel::reports

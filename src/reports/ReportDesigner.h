#pragma once

#include "reports/ReportPages.h"
#include "reports/ReportTemplate.h"

#include <QDialog>

class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QLabel;
class QComboBox;

namespace quorvel {
class TInformes;
}

namespace quorvel::reports {

class PageView;

// The designer: the template laid out on its sample rows beside the columns of the data sources;
// objects picked, moved and resized with the mouse on the preview page, fields inserted from
// the column list, the result written back to the same file.
class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    ReportDesigner(const QString &templateFile, TInformes &host, QWidget *parent = nullptr);

    ReportTemplate &report() { return m_report; }
    const PageList &pages() const { return m_pages; }
    QString selectedObject() const { return m_selected; }
    bool selectAt(const QPointF &pageMm);      // picks the object drawn there
    void moveSelected(const QPointF &deltaMm); // and lays out again
    void resizeSelected(const QSizeF &deltaMm);
    void insertField(const QString &sourceDotColumn); // a text on the master band (or the selected one's)
    bool save(QString *error = nullptr);
    PageView *view() const { return m_view; }
    QListWidget *fieldList() const { return m_fields; }
    bool isModified() const { return m_modified; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void relayout();
    void showSelection();
    QPointF toPage(const QPoint &viewPos) const;

    QString m_file;
    TInformes &m_host;
    ReportTemplate m_report;
    PageList m_pages;
    PageView *m_view;
    QListWidget *m_fields;
    QLineEdit *m_text;
    QDoubleSpinBox *m_x, *m_y, *m_w, *m_h, *m_size;
    QLabel *m_status;
    QString m_selected;
    QRectF m_selectedRect;
    bool m_modified = false;
    // Mouse dragging.
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_dragStart;
};

} // namespace quorvel::reports

/*
 * Hosts one editable value list per filterable grid column inside a header's viewport, under the
 * column titles, and turns the user's choices into dataset filtering. The header's size hint
 * records the title height; placing, painting and click routing all split the header at that
 * height. The editors list is indexed by grid column, with null entries for columns without a
 * field, and it is rebuilt whenever the bar is shown or the column lists change. A choice in a
 * value list, or Enter typed into one, is reported through filterEdited. The free functions apply
 * or clear the chosen values on a Dataset and read the offered values from the catalogue.
 */
#include "FilterBar.h"
#include "browse/Attempt.h"

#include "base/Texts.h"
#include "data/Catalog.h"
#include "data/Dataset.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>

namespace quorvel {

FilterBarHeader::FilterBarHeader(QTableView *view, std::function<QVector<FilterBarColumn>()> columns, int firstSection)
    : QHeaderView(Qt::Horizontal, view), m_view(view), m_columns(std::move(columns)), m_firstSection(firstSection)
{
    connect(this, &QHeaderView::sectionResized, this, guarded([this] { placeEditors(); }));
    connect(this, &QHeaderView::sectionMoved, this, guarded([this] { placeEditors(); }));
}

// Records the title height for placeEditors, viewportEvent and paintSection, and adds room for the
// bar: a base hint of 20 becomes 22 tall, or 46 with the bar shown.
QSize FilterBarHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(qMax(s.height(), 22));
    const_cast<FilterBarHeader *>(this)->m_titleHeight = s.height();
    if (m_filterBar)
        s.setHeight(s.height() + 24);
    return s;
}

// Editors exist only while the bar is visible, so toggling it deletes or makes them.
void FilterBarHeader::setFilterBarVisible(bool on)
{
    if (m_filterBar == on)
        return;
    m_filterBar = on;
    rebuildEditors();
    updateGeometry();
    // The rows move down under the taller header.
    QMetaObject::invokeMethod(m_view, "updateGeometries");
}

QComboBox *FilterBarHeader::editor(int column) const { return m_editors.value(column); }

void FilterBarHeader::showValue(int column, const QString &value)
{
    if (QComboBox *box = editor(column); box && box->currentText() != value)
        box->setCurrentText(value);
}

void FilterBarHeader::clearEditors()
{
    for (QComboBox *box : std::as_const(m_editors))
        if (box)
            box->setCurrentText(QString());
}

// A column without a field keeps a null entry, so the editor at index c always belongs to grid
// column c.
void FilterBarHeader::rebuildEditors()
{
    qDeleteAll(m_editors);
    m_editors.clear();
    if (!m_filterBar)
        return;
    const QVector<FilterBarColumn> columns = m_columns();
    for (int c = 0; c < columns.size(); ++c) {
        const FilterBarColumn &col = columns[c];
        QComboBox *box = nullptr;
        if (!col.field.isEmpty()) {
            box = new QComboBox(viewport());
            box->setObjectName(QStringLiteral("filtro_") + col.field);
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            // The empty first item lets the user pick "no value" again.
            box->addItem(QString());
            // A yes/no column with no values of its own offers the same two words that
            // applyFilterBar maps to 1 and 0.
            box->addItems(col.yesNo && col.lista.isEmpty() ? QStringList{txt(25), txt(26)} : col.lista);
            box->setCurrentText(col.value);
            box->setToolTip(txt(3520));
            box->lineEdit()->setPlaceholderText(QStringLiteral("\u2315"));
            connect(box, &QComboBox::activated, this, guarded([this, c, box] { emit filterEdited(c, box->currentText()); }));
            // The column index travels on the line edit, so eventFilter can name the column when
            // Enter is pressed.
            box->lineEdit()->setProperty("filterColumn", c);
            box->lineEdit()->installEventFilter(this);
        }
        m_editors.append(box);
    }
    placeEditors();
}

bool FilterBarHeader::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in a value list filters, and only that: in a dialog it would also press the default
    // button and close the window.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (edit && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            emit filterEdited(edit->property("filterColumn").toInt(), edit->text());
            return true;
        }
    }
    return QHeaderView::eventFilter(watched, event);
}

// Grid column c sits at header section c + m_firstSection, so with a firstSection of 1, column 0
// follows section 1. Boxes are 22 high, start one pixel below the titles and are one pixel
// narrower than their section.
void FilterBarHeader::placeEditors()
{
    if (!m_filterBar)
        return;
    for (int c = 0; c < m_editors.size(); ++c) {
        QComboBox *box = m_editors[c];
        if (!box)
            continue;
        const int logical = c + m_firstSection;
        if (isSectionHidden(logical)) {
            box->hide();
            continue;
        }
        box->setGeometry(sectionViewportPosition(logical), m_titleHeight + 1, sectionSize(logical) - 1, 22);
        box->show();
    }
}

void FilterBarHeader::updateGeometries()
{
    QHeaderView::updateGeometries();
    placeEditors();
}

bool FilterBarHeader::viewportEvent(QEvent *event)
{
    // Clicks on the filter bar belong to its value lists, not to the titles.
    if (m_filterBar && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        if (static_cast<QMouseEvent *>(event)->position().y() > m_titleHeight)
            return true;
    }
    return QHeaderView::viewportEvent(event);
}

// Only the title strip is painted as a section, so the titles are not stretched over the filter
// bar.
void FilterBarHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QRect title = rect;
    if (m_filterBar)
        title.setHeight(m_titleHeight);
    painter->save();
    QHeaderView::paintSection(painter, title, logicalIndex);
    painter->restore();
}

// All rows are fetched first, so the filter sees the whole table and not only the rows loaded so
// far. The field filters are cleared and set again between disableControls and enableControls. A
// yes/no value is compared without regard to case and becomes 1 or 0; any other value is passed on
// as text.
bool applyFilterBar(Dataset &ds, const QVector<FilterBarColumn> &columns)
{
    ds.fetchAll();
    ds.disableControls();
    ds.clearFieldFilters();
    bool any = false;
    for (const FilterBarColumn &c : columns) {
        if (c.field.isEmpty() || c.value.isEmpty())
            continue;
        QVariant wanted = c.value;
        if (c.yesNo && c.value.compare(txt(25), Qt::CaseInsensitive) == 0)
            wanted = 1;
        else if (c.yesNo && c.value.compare(txt(26), Qt::CaseInsensitive) == 0)
            wanted = 0;
        ds.setFieldFilter(c.field, wanted);
        any = true;
    }
    ds.setFiltered(any);
    ds.enableControls();
    return any;
}

// Ids of zero or below have no catalogue entry to read. A std::exception from the catalogue lookup
// yields an empty list instead of reaching the grid.
QStringList filterBarValues(int idCampo)
{
    if (idCampo <= 0)
        return {};
    try {
        return buscaColumnLista(idCampo);
    } catch (const std::exception &) {
        return {};
    }
}

// When the dataset is not filtered, its filters are left as they are.
bool clearFilterBar(Dataset &ds)
{
    if (!ds.filtered())
        return false;
    ds.clearFieldFilters();
    ds.setFiltered(false);
    return true;
}

} // namespace quorvel

/*
 * A dialog edits a report template visually. The host lays the template out into preview pages
 * after every change, and mouse actions on the page view are mapped back to template objects by
 * name. The selection is a single object name. showSelection turns it into a highlight rectangle
 * and fills the edit fields from it. Every edit sets the modified flag and calls relayout, which
 * rebuilds the pages and then refreshes the selection: field edits, drags, deletion from the
 * toolbar and inserted fields. Saving writes back to the file the dialog was opened with, and
 * closing with unsaved changes asks first.
 */
#include "reports/ReportDesigner.h"

#include "base/Texts.h"
#include "reports/ReportPreview.h"
#include "reports/TInformes.h"

#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace quorvel::reports {

ReportDesigner::ReportDesigner(const QString &templateFile, TInformes &host, QWidget *parent)
    : QDialog(parent), m_file(templateFile), m_host(host)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    m_report = loadTemplate(templateFile);
    // Every object gets a name: the page primitives point back to their object by it.
    int n = 0;
    // Numbering follows band and object order: three unnamed objects become Objeto1, Objeto2 and
    // Objeto3. Objects that already have a name keep it and do not advance the counter.
    for (Band *b : m_report.allBands())
        for (ReportObject &o : b->objects)
            if (o.name.isEmpty())
                o.name = QStringLiteral("Objeto%1").arg(++n);
    setWindowTitle(txt(4010) + QStringLiteral(" - ") + QFileInfo(templateFile).fileName());
    resize(1300, 950);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    // A failed save only shows the error; the modified flag stays set because save() clears it
    // only on success.
    bar->addAction(QIcon::fromTheme(QStringLiteral("document-save")), txt(4011), this,
                   [this] {
                       QString error;
                       if (!save(&error))
                           QMessageBox::warning(this, windowTitle(), error);
                   })
        ->setShortcut(QKeySequence::Save);
    bar->addAction(QIcon::fromTheme(QStringLiteral("view-refresh")), txt(433), this, [this] { relayout(); });
    // Deletes the first object whose name equals the selection and stops there. With no selection
    // nothing matches, since every object has a non-empty name by this point.
    bar->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), txt(12), this, [this] {
        for (Band *b : m_report.allBands())
            for (int i = 0; i < b->objects.size(); ++i)
                if (b->objects[i].name == m_selected) {
                    b->objects.remove(i);
                    m_selected.clear();
                    m_modified = true;
                    relayout();
                    return;
                }
    });
    bar->addAction(QIcon::fromTheme(QStringLiteral("window-close")), txt(6), this, &QDialog::reject);

    auto *split = new QSplitter(this);
    layout->addWidget(split, 1);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(new QLabel(txt(4012), left));
    m_fields = new QListWidget(left);
    // The columns of every source the host holds now (the sample rows of this kind among them).
    for (const QString &source : m_host.sources().names()) {
        DataSource *s = m_host.sources().find(source);
        for (const QString &c : s->columns())
            m_fields->addItem(source + QLatin1Char('.') + c);
    }
    leftLayout->addWidget(m_fields, 1);
    auto *form = new QFormLayout;
    m_text = new QLineEdit(left);
    // All the numeric fields start at 0 and step by 0.5 mm, shown to one decimal. Font size is
    // capped at 72 and the others at 400.
    auto spin = [left](double max) {
        auto *s = new QDoubleSpinBox(left);
        s->setRange(0, max);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        return s;
    };
    m_x = spin(400);
    m_y = spin(400);
    m_w = spin(400);
    m_h = spin(400);
    m_size = spin(72);
    form->addRow(txt(4013), m_text);
    form->addRow(QStringLiteral("X (mm)"), m_x);
    form->addRow(QStringLiteral("Y (mm)"), m_y);
    form->addRow(txt(4014), m_w);
    form->addRow(txt(4015), m_h);
    form->addRow(txt(4016), m_size);
    leftLayout->addLayout(form);
    m_status = new QLabel(left);
    m_status->setWordWrap(true);
    leftLayout->addWidget(m_status);
    split->addWidget(left);

    auto *scroll = new QScrollArea(split);
    m_view = new PageView;
    scroll->setWidget(m_view);
    scroll->setAlignment(Qt::AlignHCenter);
    split->addWidget(scroll);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 1000});
    // The dialog filters the view's mouse events to turn presses, moves and releases into
    // selection and drags. Mouse tracking delivers moves with no button held, which is what
    // switches the grip cursor.
    m_view->installEventFilter(this);
    m_view->setMouseTracking(true);

    connect(m_fields, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { insertField(item->text()); });
    // One handler serves every field: it writes text, rectangle and font size together. It returns
    // early when nothing differs, because editingFinished also fires when focus simply leaves an
    // unchanged field.
    auto edited = [this] {
        ReportObject *o = m_report.findObject(m_selected);
        if (!o)
            return;
        const QRectF r(m_x->value(), m_y->value(), m_w->value(), m_h->value());
        if (o->text == m_text->text() && o->rect == r && o->font.size == m_size->value())
            return;
        o->text = m_text->text();
        o->rect = r;
        o->font.size = m_size->value();
        m_modified = true;
        relayout();
    };
    connect(m_text, &QLineEdit::editingFinished, this, edited);
    for (QDoubleSpinBox *s : {m_x, m_y, m_w, m_h, m_size})
        connect(s, &QDoubleSpinBox::editingFinished, this, edited);
    relayout();
}

void ReportDesigner::relayout()
{
    // The host lays out the current template again, so the preview reflects every edit made so
    // far.
    m_pages = m_host.run(m_report);
    m_view->setPages(&m_pages);
    m_status->setText(m_pages.warnings.join(QLatin1Char('\n')));
    showSelection();
}

void ReportDesigner::showSelection()
{
    // The highlight is the union of all primitives on the shown page that carry the selected name,
    // so an object drawn in several pieces is outlined as one box. It stays null when the object
    // does not appear on that page.
    m_selectedRect = QRectF();
    if (!m_selected.isEmpty() && !m_pages.pages.isEmpty())
        for (const Primitive &p : m_pages.pages[m_view->page()].items)
            if (p.objectName == m_selected)
                m_selectedRect = m_selectedRect.isNull() ? p.rect : m_selectedRect.united(p.rect);
    m_view->setSelection(m_selectedRect);
    const ReportObject *o = m_report.findObject(m_selected);
    // Signals are blocked while the fields are refilled from the selection, so the refill itself
    // emits nothing. With no selection every field is set to empty or zero.
    const QSignalBlocker b1(m_text), b2(m_x), b3(m_y), b4(m_w), b5(m_h), b6(m_size);
    m_text->setText(o ? o->text : QString());
    m_x->setValue(o ? o->rect.x() : 0);
    m_y->setValue(o ? o->rect.y() : 0);
    m_w->setValue(o ? o->rect.width() : 0);
    m_h->setValue(o ? o->rect.height() : 0);
    m_size->setValue(o ? o->font.size : 0);
}

bool ReportDesigner::selectAt(const QPointF &pageMm)
{
    m_selected.clear();
    if (!m_pages.pages.isEmpty()) {
        const QVector<Primitive> &items = m_pages.pages[m_view->page()].items;
        // The topmost (last drawn) smallest object under the point.
        double best = 1e18;
        // Scanning runs from the last primitive backwards, and only a strictly smaller area
        // replaces the pick, so among equal areas the later-drawn one wins.
        for (int i = items.size() - 1; i >= 0; --i) {
            const Primitive &p = items[i];
            QRectF r = p.rect.normalized();
            // Near-flat primitives such as rules are widened by 0.8 mm above and below so they can
            // be hit: a 0.3 mm line becomes 1.9 mm tall.
            if (r.height() < 1)
                r.adjust(0, -0.8, 0, 0.8);
            if (!p.objectName.isEmpty() && r.contains(pageMm) && r.width() * r.height() < best) {
                best = r.width() * r.height();
                m_selected = p.objectName;
            }
        }
    }
    showSelection();
    return !m_selected.isEmpty();
}

void ReportDesigner::moveSelected(const QPointF &d)
{
    ReportObject *o = m_report.findObject(m_selected);
    if (!o)
        return;
    o->rect.translate(d);
    // After the move the rectangle is clamped to non-negative coordinates; its size is unchanged.
    o->rect.moveLeft(std::max(0.0, o->rect.left()));
    o->rect.moveTop(std::max(0.0, o->rect.top()));
    m_modified = true;
    relayout();
}

void ReportDesigner::resizeSelected(const QSizeF &d)
{
    ReportObject *o = m_report.findObject(m_selected);
    if (!o)
        return;
    // Width is kept at 1 mm or more and height at 0 or more, so a resize can flatten an object
    // into a line but cannot collapse its width.
    o->rect.setWidth(std::max(1.0, o->rect.width() + d.width()));
    o->rect.setHeight(std::max(0.0, o->rect.height() + d.height()));
    m_modified = true;
    relayout();
}

void ReportDesigner::insertField(const QString &sourceDotColumn)
{
    // The target starts as the master data band and becomes the band that holds the selected
    // object. Failing both, it is the summary band, and failing that, a new empty summary band
    // appended to the template.
    Band *target = m_report.band(BandType::MasterData);
    for (Band *b : m_report.allBands())
        for (const ReportObject &o : b->objects)
            if (o.name == m_selected)
                target = b;
    if (!target)
        target = m_report.band(BandType::Summary);
    if (!target) {
        Band summary;
        summary.type = BandType::Summary;
        m_report.bands.append(summary);
        // The pointer is taken after the append, so it refers to the stored band and not the local
        // copy.
        target = &m_report.bands.last();
    }
    ReportObject o;
    // Picks the lowest free CampoN: with Campo1 and Campo3 present, the new object is Campo2.
    int n = 1;
    while (m_report.findObject(QStringLiteral("Campo%1").arg(n)))
        ++n;
    o.name = QStringLiteral("Campo%1").arg(n);
    // The new object is 40 by 5 mm at the band's origin and holds a bracketed reference that
    // TextTemplate evaluates, for example "[Cliente.Nombre]".
    o.text = QLatin1Char('[') + sourceDotColumn + QLatin1Char(']');
    o.rect = QRectF(0, 0, 40, 5);
    target->objects.append(o);
    m_selected = o.name;
    m_modified = true;
    relayout();
}

bool ReportDesigner::save(QString *error)
{
    if (!saveTemplate(m_report, m_file, error))
        return false;
    m_modified = false;
    return true;
}

void ReportDesigner::reject()
{
    // The question is only asked for a visible dialog. Cancel or a failed save keeps the dialog
    // open; Discard closes without saving.
    if (m_modified && isVisible()) {
        const auto answer = QMessageBox::question(this, windowTitle(), txt(4017),
                                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Save) {
            QString error;
            if (!save(&error)) {
                QMessageBox::warning(this, windowTitle(), error);
                return;
            }
        }
    }
    QDialog::reject();
}

QPointF ReportDesigner::toPage(const QPoint &viewPos) const
{
    const double k = m_view->pixelsPerMm();
    // Subtracts a fixed 10-pixel offset and then divides by pixels per millimetre. At 4 px/mm the
    // point (50, 30) maps to (10, 5) mm.
    return QPointF((viewPos.x() - 10) / k, (viewPos.y() - 10) / k);
}

bool ReportDesigner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPointF at = toPage(me->position().toPoint());
        // The square at the bottom right corner resizes; anywhere else inside moves.
        const double grip = 6 / m_view->pixelsPerMm();
        if (!m_selectedRect.isNull() && QLineF(at, m_selectedRect.bottomRight()).length() <= grip)
            m_drag = Drag::Resize;
        else
            m_drag = selectAt(at) ? Drag::Move : Drag::None;
        m_dragStart = at;
        return true;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (m_drag == Drag::None) {
            const QPointF at = toPage(me->position().toPoint());
            const bool onGrip = !m_selectedRect.isNull() &&
                                QLineF(at, m_selectedRect.bottomRight()).length() <= 6 / m_view->pixelsPerMm();
            m_view->setCursor(onGrip ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
        }
        // Moves are swallowed only while a drag is active; otherwise the view still receives them.
        return m_drag != Drag::None;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        // The drag takes effect only on release, as one step rounded to half millimetres. A 2.3 mm
        // drag becomes 2.5 mm, and a 0.2 mm drag rounds to zero and changes nothing.
        const QPointF d = toPage(me->position().toPoint()) - m_dragStart;
        // Half-millimetre steps keep hand-placed objects tidy.
        const QPointF step(std::round(d.x() * 2) / 2, std::round(d.y() * 2) / 2);
        if (m_drag == Drag::Move && !step.isNull())
            moveSelected(step);
        else if (m_drag == Drag::Resize && !step.isNull())
            resizeSelected(QSizeF(step.x(), step.y()));
        // A release always ends the drag, even when the step was zero or nothing was selected.
        m_drag = Drag::None;
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

} // namespace quorvel::reports

/*
 * The editable grid of a document's lines, over the lines dataset, with a fixed set of columns
 * sized as shares of the view width. A delegate supplies the editors: a rate combo for VAT, a
 * cause combo, and for the product code a completer over every code plus an F4 pick action that
 * calls pickRequested. Enter walks the editable cells of a line and on into a new line, Insert
 * adds a line, and closeEditor advances after each successful commit. Model resets, as when lines
 * are recomputed, keep the current column, the focus and the widths.
 */
#include "LineGrid.h"
#include "browse/Attempt.h"

#include "base/Icons.h"
#include "base/Texts.h"
#include "core/VatCauses.h"
#include "data/Dataset.h"
#include "data/DatasetErrors.h"
#include "data/DatasetModel.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>

namespace quorvel {

namespace {

// One line column: its field, its title number, a width share, whether it is read-only and its
// alignment.
struct Share
{
    const char *field;
    int title;
    int share; // percent of the width; the last column takes what is left
    bool readOnly;
    Qt::Alignment alignment;
};

// The first seven shares add up to 86. TOTAL has 0 because it is the stretched last column, which
// applyWidths never sizes.
const Share kColumns[] = {
    {"ARTICULO", 4200, 12, false, Qt::AlignLeft},    {"DESCRIPCION", 4201, 31, false, Qt::AlignLeft},
    {"UNIDADES", 4202, 8, false, Qt::AlignRight},    {"PVP", 4203, 14, false, Qt::AlignRight},
    {"DTO", 4204, 7, false, Qt::AlignRight},         {"IVA", 4205, 7, false, Qt::AlignRight},
    {"CAUSA_IVA", 4060, 7, false, Qt::AlignHCenter}, {"TOTAL", 4206, 0, true, Qt::AlignRight},
};

const QString kCausa = QStringLiteral("CAUSA_IVA");

// Every product code, read once per run and again when the product list changes its size; they
// complete the code typed in a line.
QStringList productCodes()
{
    QStringList codes;
    try {
        // A failure part way keeps the codes fetched so far, and a failure at the start gives an
        // empty list.
        fb::Statement st(datos().db(), QStringLiteral("SELECT ARTICULO FROM ARTICULOS ORDER BY ARTICULO"));
        st.execute();
        while (st.fetch())
            codes.append(st.value(0).toString());
    } catch (const std::exception &) {
        // Without the list the code is still typed whole.
    }
    return codes;
}

// Editors of the line cells: a pick button in the code and the description, the product codes
// completing as typed, the company's rates offered in the VAT cell.
// Enter in the list of product codes takes the highlighted code, or the code as typed, and fills
// the line at once: without it the list eats the first Enter and a code needs two.
class CompleterEnter : public QObject
{
public:
    // The filter is owned by the completer and goes with it. The edit is held by a QPointer, and
    // once the edit is gone the filter passes every event on.
    CompleterEnter(QCompleter *completer, QLineEdit *edit) : QObject(completer), m_completer(completer), m_edit(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !m_edit)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Only plain Return or Enter are taken, the keypad one included; any other modifier leaves
        // the key to the popup.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto *popup = static_cast<QAbstractItemView *>(watched);
        const QModelIndex chosen = popup->currentIndex();
        if (chosen.isValid())
            m_edit->setText(chosen.data(m_completer->completionRole()).toString());
        popup->hide();
        // A fresh Enter goes to the line edit after the popup hides, so the edit commits through
        // the grid's usual path.
        QKeyEvent enter(QEvent::KeyPress, key->key(), key->modifiers());
        QCoreApplication::sendEvent(m_edit, &enter);
        return true;
    }

private:
    QCompleter *m_completer;
    QPointer<QLineEdit> m_edit;
};

class LineDelegate : public QStyledItemDelegate
{
public:
    explicit LineDelegate(LineGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The editor depends on the dataset field behind the column. A column with no field gets
        // an empty name and the default editor.
        const QString field = m_grid->datasetModel()->fieldAt(index.column())
                                  ? m_grid->datasetModel()->fieldAt(index.column())->name()
                                  : QString();
        if (field == QLatin1String("IVA")) {
            auto *combo = new QComboBox(parent);
            // The combo is editable, so a rate missing from the company's list can still be typed.
            combo->setEditable(true);
            combo->addItems(m_grid->vatRates());
            combo->setFrame(false);
            return combo;
        }
        if (field == kCausa) {
            // The line's own cause, or none: the database then takes the product's, the
            // document's or the customer's.
            auto *combo = new QComboBox(parent);
            combo->setObjectName(QStringLiteral("cbCausaLinea"));
            // The first entry carries an empty code. setEditorData falls back to it, and
            // setModelData stores it as an empty string.
            combo->addItem(txt(4061), QString());
            for (const VatCause &cause : m_grid->vatCauses())
                combo->addItem(textoCausaIva(cause), cause.codigo);
            combo->setFrame(false);
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            // The drop-down list is widened to its longest entry plus 24 pixels, so the
            // descriptions are not cut.
            combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
            return combo;
        }
        auto *edit = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        if (!edit)
            return QStyledItemDelegate::createEditor(parent, option, index);
        if (field == QLatin1String("ARTICULO") || field == QLatin1String("DESCRIPCION")) {
            QAction *pick = edit->addAction(themeIcon(QStringLiteral("document-open"), {QStringLiteral("folder-open")}),
                                            QLineEdit::TrailingPosition);
            pick->setToolTip(txt(field == QLatin1String("ARTICULO") ? 4207 : 4208));
            pick->setShortcut(QKeySequence(Qt::Key_F4));
            pick->setShortcutContext(Qt::WidgetShortcut);
            edit->addAction(pick);
            QPointer<LineGrid> grid = m_grid;
            // The call is queued on the grid, so the owner's handler runs after the action's
            // signal has returned, even if the editor has closed by then. grid and pickRequested
            // are checked again at that time.
            QObject::connect(pick, &QAction::triggered, edit, [grid, field] {
                if (grid && grid->pickRequested)
                    QMetaObject::invokeMethod(
                        grid, [grid, field] { if (grid && grid->pickRequested) grid->pickRequested(field); },
                        Qt::QueuedConnection);
            });
        }
        if (field == QLatin1String("ARTICULO")) {
            // One model is shared by all code editors and owned by the application.
            static QStringListModel *codes = nullptr;
            static int known = -1;
            // The query runs each time a code editor is made, but the shared list is replaced only
            // when the number of codes changes. A change that keeps the count is therefore not
            // taken up.
            const QStringList list = productCodes();
            if (!codes)
                codes = new QStringListModel(qApp);
            if (list.size() != known) {
                codes->setStringList(list);
                known = int(list.size());
            }
            auto *completer = new QCompleter(codes, edit);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            completer->setCompletionMode(QCompleter::PopupCompletion);
            edit->setCompleter(completer);
            completer->popup()->installEventFilter(new CompleterEnter(completer, edit));
        }
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (combo && editor->objectName() == QLatin1String("cbCausaLinea")) {
            const QString code = index.data(Qt::EditRole).toString().trimmed();
            // A code not in the list, or no code, finds -1 and falls back to entry 0, the no-cause
            // entry.
            combo->setCurrentIndex(std::max(0, combo->findData(code)));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (combo && editor->objectName() == QLatin1String("cbCausaLinea")) {
            // Writes the code held in the item data, not the words shown.
            model->setData(index, combo->currentData().toString(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    LineGrid *m_grid;
};

} // namespace

LineGrid::LineGrid(QWidget *parent) : RecordGrid(parent)
{
    setObjectName(QStringLiteral("DBGrid1"));
    setItemDelegate(new LineDelegate(this));
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(false); // the lines keep their order
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditable(true);
    // A line's cause of carrying no VAT: shown by its code, its words in the tool tip, chosen only
    // on a line without VAT.
    cellHook = [this](int row, const QString &field, int role) -> QVariant {
        if (role != Qt::ToolTipRole || field != kCausa)
            return {};
        const QString code = lineValue(row, kCausa).toString().trimmed();
        return code.isEmpty() ? QVariant() : QVariant(m_causeWords.value(code, code));
    };
    // A cause can only be set on a line whose rate reads as zero.
    cellLocked = [this](int row, const QString &field) { return field == kCausa && !lineWithoutVat(row); };
    // A computation reads the lines afresh (the model resets): the grid keeps its column and,
    // when it was being typed in, the keyboard focus.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, guarded([this] {
        QWidget *f = QApplication::focusWidget();
        // Focus inside the grid counts too, as when a cell editor held it.
        m_resetFocus = f && (f == this || isAncestorOf(f));
        m_resetColumn = currentIndex().isValid() ? currentIndex().column() : -1;
    }));
    connect(model(), &QAbstractItemModel::modelReset, this, guarded([this] {
        Dataset *ds = dataset();
        // The row comes from the dataset's current record, because the old index means nothing
        // after the reset.
        if (m_resetColumn >= 0 && ds && ds->isActive()) {
            const int row = ds->currentViewRow();
            if (row >= 0 && row < model()->rowCount())
                setCurrentIndex(model()->index(row, m_resetColumn));
        }
        // OtherFocusReason counts as keyboard focus in focusInEvent, but a cell already current is
        // not moved.
        if (m_resetFocus && !hasFocus())
            setFocus(Qt::OtherFocusReason);
        m_resetFocus = false;
        applyWidths(); // a reset gives the header its default widths back
    }));
}

void LineGrid::setLineColumns()
{
    QList<RecordGridColumn> columns;
    for (const Share &s : kColumns) {
        RecordGridColumn c;
        c.field = QString::fromLatin1(s.field);
        c.title = QString::number(s.title);
        c.readOnly = s.readOnly;
        // The width share rides in the column's tag, which applyWidths reads.
        c.tag = s.share;
        c.alignment = s.alignment;
        columns.append(c);
    }
    setColumns(columns);
    applyWidths();
}

void LineGrid::setLinesEditable(bool on)
{
    m_linesEditable = on;
    setEditable(on);
    // The VAT lock is applied again after the mode changes, and the widths are redone.
    setVatReadOnly(m_vatReadOnly);
    applyWidths();
}

void LineGrid::setVatReadOnly(bool on)
{
    m_vatReadOnly = on;
    QList<RecordGridColumn> columns = gridColumns();
    bool changed = false;
    for (RecordGridColumn &c : columns) {
        if (c.field == QLatin1String("IVA") && c.readOnly != on) {
            c.readOnly = on;
            changed = true;
        }
    }
    // Columns are rebuilt only when the IVA lock really changes. setColumns loses the current
    // cell, so it is restored by row and column.
    if (changed) {
        const QModelIndex current = currentIndex();
        setColumns(columns);
        applyWidths();
        if (current.isValid())
            setCurrentIndex(model()->index(current.row(), current.column()));
    }
}

void LineGrid::setVatRates(const QStringList &rates) { m_vatRates = rates; }

void LineGrid::setVatCauses(const QList<VatCause> &causes)
{
    m_vatCauses = causes;
    m_causeWords.clear();
    // A code given twice keeps the last description.
    for (const VatCause &cause : causes)
        m_causeWords.insert(cause.codigo, cause.descripcion);
}

QVariant LineGrid::lineValue(int row, const QString &field) const
{
    const Dataset *ds = dataset();
    const Field *f = ds ? ds->findField(field) : nullptr;
    if (!f || row < 0 || row >= ds->viewRowCount())
        return {};
    return ds->viewValue(row, f->index());
}

// As the database reads it: a line without a rate carries none.
bool LineGrid::lineWithoutVat(int row) const { return lineValue(row, QStringLiteral("IVA")).toDouble() == 0; }

bool LineGrid::causesPending() const
{
    const Dataset *ds = dataset();
    if (!ds || !ds->isActive())
        return false;
    for (int row = 0; row < ds->viewRowCount(); ++row)
        if (lineWithoutVat(row) == lineValue(row, kCausa).toString().trimmed().isEmpty())
            return true;
    return false;
}

int LineGrid::columnOfField(const QString &field) const
{
    for (int c = 0; c < gridColumns().size(); ++c)
        if (gridColumns()[c].field == field)
            return c;
    return -1;
}

QString LineGrid::currentFieldName() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? gridColumns().value(i.column()).field : QString();
}

void LineGrid::goToField(const QString &field)
{
    const int column = columnOfField(field);
    Dataset *ds = dataset();
    if (column < 0 || !ds || !ds->isActive())
        return;
    // With no current record, row -1 becomes 0; an empty model then stops at the next check.
    const int row = std::max(0, ds->currentViewRow());
    if (row >= model()->rowCount())
        return;
    setCurrentIndex(model()->index(row, column));
    scrollTo(currentIndex());
}

bool LineGrid::lineIsBlank() const
{
    const Dataset *ds = dataset();
    if (!ds || ds->isEmpty() || ds->viewRowCount() == 0)
        return true;
    // These fields are read from the dataset's current record, not from a row number.
    for (const char *name : {"ARTICULO", "DESCRIPCION", "PVP"})
        if (!ds->field(QString::fromLatin1(name)).asString().trimmed().isEmpty())
            return false;
    return true;
}

void LineGrid::addLine()
{
    Dataset *ds = dataset();
    if (!ds || !ds->isActive() || !m_linesEditable)
        return;
    try {
        // A new line that is still blank is not followed by another; the cursor just goes back to
        // its code.
        if (ds->state() == Dataset::State::Insert && lineIsBlank()) {
            goToField(QStringLiteral("ARTICULO"));
            return; // the new line is still waiting to be typed
        }
        // The dataset returns to browsing before it moves. An Abort ends quietly, and a
        // DatasetError goes out through editFailed with no line added.
        ds->checkBrowseMode();
        // After the current line: the next one, or the end.
        const int row = ds->currentViewRow();
        // With 3 records and row 2, the last, 2 >= 2 appends. At row 0 the dataset steps to row 1
        // and inserts there, after row 0.
        if (ds->isEmpty() || row < 0 || row >= ds->recordCount() - 1) {
            ds->append();
        } else {
            ds->next();
            ds->insert();
        }
    } catch (const Abort &) {
        return;
    } catch (const DatasetError &e) {
        emit datasetModel()->editFailed(e.message());
        return;
    }
    goToField(QStringLiteral("ARTICULO"));
}

void LineGrid::advance()
{
    Dataset *ds = dataset();
    const QModelIndex i = currentIndex();
    if (!ds || !ds->isActive())
        return;
    if (!i.isValid()) {
        if (ds->isEmpty())
            addLine();
        else
            goToField(QStringLiteral("ARTICULO"));
        return;
    }
    const QString field = gridColumns().value(i.column()).field;
    // A product code that found its product: straight to the quantity.
    if (field == QLatin1String("ARTICULO") && !ds->field(QStringLiteral("ARTICULO")).asString().isEmpty()
        && !ds->field(QStringLiteral("DESCRIPCION")).asString().isEmpty()) {
        goToField(QStringLiteral("UNIDADES"));
        return;
    }
    const QAbstractItemModel *m = model();
    // Otherwise Enter goes to the next visible cell to the right whose flags allow editing.
    for (int c = i.column() + 1; c < m->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        if (m->flags(m->index(i.row(), c)) & Qt::ItemIsEditable) {
            setCurrentIndex(m->index(i.row(), c));
            return;
        }
    }
    if (i.row() + 1 < m->rowCount()) {
        setCurrentIndex(m->index(i.row() + 1, columnOfField(QStringLiteral("ARTICULO"))));
        return;
    }
    // On the last line Enter adds a line only when the current record has something typed, so
    // repeated Enter on a blank line adds nothing.
    if (m_linesEditable && !lineIsBlank())
        addLine();
}

void LineGrid::keyPressEvent(QKeyEvent *event)
{
    attempt([&] { pressKey(event); }, QString());
}

void LineGrid::pressKey(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // While a cell is typed in, its editor commits and closeEditor moves on.
        if (state() != QAbstractItemView::EditingState)
            advance();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier && m_linesEditable) {
        addLine();
        event->accept();
        return;
    }
    RecordGrid::keyPressEvent(event);
}

void LineGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A line posted by the commit resets the model, which already let the editor go (hidden, to
    // be deleted): closing it again would only warn.
    if (editor && !editor->isHidden())
        RecordGrid::closeEditor(editor, hint);
    // Only a commit that left no error moves on; a rejected value keeps the cursor on its cell.
    if (hint == QAbstractItemDelegate::SubmitModelCache && datasetModel()->lastError().isEmpty())
        advance();
}

void LineGrid::dropEditor()
{
    if (QWidget *editor = indexWidget(currentIndex()); editor && editing())
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void LineGrid::focusInEvent(QFocusEvent *event)
{
    RecordGrid::focusInEvent(event);
    // Mouse focus leaves the cursor where the click put it; keyboard and programmatic focus pick a
    // cell.
    const bool keyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                          || event->reason() == Qt::OtherFocusReason;
    Dataset *ds = dataset();
    if (!keyboard || !ds || !ds->isActive())
        return;
    // An empty document gets its first line at once. Tab always lands on the product code; other
    // reasons move there only when no cell is current.
    if (ds->isEmpty() && m_linesEditable) {
        addLine();
    } else if (!currentIndex().isValid() || event->reason() == Qt::TabFocusReason) {
        goToField(QStringLiteral("ARTICULO"));
    }
}

void LineGrid::resizeEvent(QResizeEvent *event)
{
    RecordGrid::resizeEvent(event);
    // Shares are of the viewport width, so every resize recomputes them.
    applyWidths();
}

void LineGrid::applyWidths()
{
    const int width = viewport()->width();
    const QList<RecordGridColumn> &columns = gridColumns();
    for (int c = 0; c < columns.size(); ++c) {
        if (c == columns.size() - 1)
            break; // the last column stretches
        // Each width is an integer share of the viewport width less 4, at least 40 pixels. With an
        // 804-pixel viewport DESCRIPCION gets 800 * 31 / 100 = 248. At 300 pixels DTO's 20 is
        // raised to 40.
        const int w = std::max(40, (width - 4) * columns[c].tag / 100);
        setColumnWidth(c, w);
    }
}

} // namespace quorvel

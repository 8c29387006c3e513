/*
 * The DbControl base ties a widget to one dataset field. It watches the dataset through a
 * DatasetModel, shows the field with showValue, and writes entered text through store, which
 * starts the edit and reports refusals. m_pending marks text entered but not yet stored. m_loading
 * marks changes the control is making itself, so the notifications they trigger do not reload over
 * the entry. Each widget subclass differs in how it shows a value, reads back the entry and checks
 * it before storing.
 */
#include "DbControls.h"
#include "browse/Attempt.h"

#include "banking/BankIds.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "data/Catalog.h"
#include "data/DatasetErrors.h"
#include "data/DatasetModel.h"
#include "data/PictureFormat.h"
#include "data/RecordRules.h"
#include "data/fb/DbError.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace quorvel {

namespace {

// Only these two reasons are excluded. Leaving by Tab, by a click or for any other reason ends the
// entry and commits it.
bool isEntryFocusLoss(Qt::FocusReason reason)
{
    // A context menu, a completer or another window taking the focus is no end of the entry.
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DbControl

DbControl::DbControl(QWidget *widget) : m_widget(widget) {}

DbControl::~DbControl() = default;

void DbControl::setDataField(Dataset *dataset, const QString &fieldName)
{
    m_signals.reset();
    m_dataset = dataset;
    m_fieldName = fieldName;
    m_widget->setProperty("keepText", true); // shows values, never text ids
    m_widget->setProperty("dataBound", true);
    if (m_dataset)
        connectSignals();
    reload();
    refreshLabel();
}

void DbControl::connectSignals()
{
    m_signals = std::make_unique<DatasetModel>(m_dataset);
    DatasetModel *s = m_signals.get();
    QObject::connect(s, &DatasetModel::currentRowChanged, m_widget, [this] { datasetMoved(); });
    QObject::connect(s, &DatasetModel::rowsReset, m_widget, [this] {
        datasetMoved();
        refreshLabel(); // a reopened dataset has its fields dressed anew
    });
    QObject::connect(s, &DatasetModel::rowChanged, m_widget, [this](int row) {
        // A change to another row does not overwrite the entry, nor does a change made while
        // storing or while typed text is pending.
        if (!m_pending && !m_loading && m_dataset && row == m_dataset->currentViewRow())
            reload();
    });
    QObject::connect(s, &DatasetModel::stateChanged, m_widget, [this](Dataset::State state) {
        if (m_loading)
            return;
        // Entering edit or insert only changes whether the control may be written to; the value
        // shown stays the same.
        if (state == Dataset::State::Browse || state == Dataset::State::Inactive)
            reload(); // saved or cancelled: what is stored now
        else
            applyReadOnly(!canEdit());
    });
    QObject::connect(s, &DatasetModel::datasetDestroyed, m_widget, [this] {
        m_dataset = nullptr;
        reload();
    });
}

void DbControl::datasetMoved()
{
    if (!m_loading) // a reread while the edit begins: what is typed goes on
        reload();
}

Field *DbControl::field() const
{
    if (!m_dataset || m_fieldName.isEmpty() || !m_dataset->isActive())
        return nullptr;
    return m_dataset->findField(m_fieldName);
}

bool DbControl::canEdit() const
{
    Field *f = field();
    if (m_readOnly || !f || f->readOnly() || !m_dataset->isEditable())
        return false;
    // An empty dataset in browse has nothing to edit, unless a new record is already being
    // entered.
    return m_dataset->isEditing() || !m_dataset->isEmpty();
}

void DbControl::setControlReadOnly(bool on)
{
    m_readOnly = on;
    applyReadOnly(!canEdit());
}

bool DbControl::hasWidgetFocus() const { return m_widget->hasFocus(); }

void DbControl::reload()
{
    m_pending = false;
    // m_loading stops the signals that showValue's own widget changes cause from being taken as
    // user input. The edit text is shown only while the widget has focus and may be written.
    m_loading = true;
    showValue(field(), hasWidgetFocus() && canEdit());
    applyReadOnly(!canEdit());
    m_loading = false;
}

QLabel *DbControl::label()
{
    if (!m_label) {
        m_label = new QLabel(m_widget->parentWidget());
        m_label->setObjectName(QStringLiteral("lb") + m_fieldName);
        m_label->setProperty("keepText", true);
        m_label->setTextFormat(Qt::RichText);
        m_label->setBuddy(m_widget);
        refreshLabel();
    }
    return m_label;
}

void DbControl::refreshLabel()
{
    if (!m_label)
        return;
    const Field *f = field();
    QString caption = m_label->property("caption").toString();
    // A caption property set on the label wins, translated. Otherwise the field's label is used,
    // or the bare field name when the dataset has no such field. A red asterisk follows whenever
    // esObligatorio returns text for the field.
    caption = caption.isEmpty() ? (f ? f->displayLabel() : m_fieldName) : buscaTraduccion(caption);
    QString html = caption.toHtmlEscaped();
    if (m_dataset && !esObligatorio(*m_dataset, m_fieldName).isEmpty())
        html += QStringLiteral(" <span style=\"color:#c0392b; font-weight:bold\">*</span>");
    m_label->setText(html);
}

bool DbControl::prepare(QString &) const { return true; }

bool DbControl::beginEntry()
{
    if (!canEdit())
        return false;
    if (m_dataset->isEditing())
        return true;
    // Set while edit() runs so that the rereads and state changes it announces do not reload over
    // the text being entered.
    m_loading = true;
    try {
        m_dataset->edit();
    } catch (const Abort &) {
        // A rule refused the edit and has said why, or refuses quietly.
    } catch (const DatasetError &e) {
        mensaje(e.message());
    } catch (const fb::DbError &e) {
        mensaje(e.message());
    }
    m_loading = false;
    applyReadOnly(!canEdit());
    // True only when the dataset actually went into edit. Any refusal has already been reported or
    // was quiet.
    return m_dataset && m_dataset->isEditing();
}

bool DbControl::store(const QString &typed)
{
    // The order matters. The text is checked first, so a refused value never puts the record into
    // edit; then the edit starts; then the field parses the text. Any failure returns false and
    // leaves m_pending as it was.
    QString text = typed;
    if (!prepare(text))
        return false;
    if (!beginEntry())
        return false;
    Field *f = field();
    if (!f)
        return false;
    m_loading = true;
    bool stored = false;
    try {
        // setText may throw Abort from a rule, which stays quiet, or a dataset or database error,
        // which is shown to the user.
        f->setText(text);
        stored = true;
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        m_loading = false;
        mensaje(e.message());
    } catch (const fb::DbError &e) {
        m_loading = false;
        mensaje(e.message());
    }
    m_loading = false;
    if (stored)
        reload(); // as the field keeps it (capitals, formats, what a rule made of it)
    return stored;
}

bool DbControl::commit()
{
    // With nothing typed there is nothing to store, which counts as success so that commitAll
    // moves on.
    if (!m_pending)
        return true;
    return store(typedText());
}

void DbControl::focusChanged(bool in)
{
    if (m_loading)
        return;
    // Gaining focus swaps the display text for the edit text, unless an entry is still pending.
    // Losing focus commits. If the commit fails, m_pending stays set and the typed text remains
    // visible for correction.
    if (in) {
        if (!m_pending)
            reload(); // the edit text
        return;
    }
    if (m_pending)
        commit();
    if (!m_pending)
        reload(); // the display text
}

QList<DbControl *> DbControl::controlsIn(QWidget *root)
{
    QList<DbControl *> controls;
    if (!root)
        return controls;
    // Every descendant that is also a DbControl is found by dynamic_cast, since the widget and
    // DbControl are separate bases.
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *c = dynamic_cast<DbControl *>(w))
            controls.append(c);
    return controls;
}

bool DbControl::commitAll(QWidget *root)
{
    // Stops at the first control that refuses its text and gives it the focus. Later controls are
    // left pending.
    for (DbControl *c : controlsIn(root)) {
        if (!c->commit()) {
            c->widget()->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text, number, money, date, account

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent), DbControl(this)
{
    // textEdited fires only for user typing. The first keystroke starts the edit; later ones only
    // add to the pending text.
    connect(this, &QLineEdit::textEdited, this, guarded([this](const QString &typed) {
        if (pending())
            return;
        const int cursor = cursorPosition();
        if (!beginEntry()) {
            reload();
            return;
        }
        setPending(true);
        // The typed text and the cursor are put back over whatever the reread showed.
        if (text() != typed) { // the row was read again as the edit began
            setText(typed);
            setCursorPosition(cursor);
        }
    }));
}

QString DBEdit::shownText(Field *field, bool editing) const
{
    if (!field)
        return {};
    return editing ? field->text() : field->displayText();
}

void DBEdit::showValue(Field *field, bool editing)
{
    setText(shownText(field, editing));
    if (field && field->alignment() != Qt::Alignment())
        setAlignment(field->alignment());
    setCursorPosition(0);
}

void DBEdit::applyReadOnly(bool readOnly) { setReadOnly(readOnly); }

void DBEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    focusChanged(true);
    // Arriving by keyboard selects all the text so that typing replaces it. A mouse click keeps
    // the cursor where it was clicked.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason)
        selectAll();
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (isEntryFocusLoss(event->reason()))
        focusChanged(false);
}

DBNumber::DBNumber(QWidget *parent) : DBEdit(parent) { setAlignment(Qt::AlignRight | Qt::AlignVCenter); }

QString DBMoney::shownText(Field *field, bool editing) const
{
    if (!field || field->isNull())
        return {};
    if (editing)
        return field->text();
    if (field->currency())
        return field->displayText();
    // A field with no currency is formatted with the ",0.00" picture.
    return picture::formatNumber(field->asFloat(), QStringLiteral(",0.00"));
}

DBDate::DBDate(QWidget *parent) : DBEdit(parent)
{
    QAction *calendar = addAction(themeIcon(QStringLiteral("view-calendar-day"), {QStringLiteral("view-calendar"), QStringLiteral("office-calendar")}),
                                  QLineEdit::TrailingPosition);
    calendar->setObjectName(QStringLiteral("acCalendario"));
    calendar->setToolTip(txt(3715));
    connect(calendar, &QAction::triggered, this, guarded(this, &DBDate::showCalendar));
}

void DBDate::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) || event->key() == Qt::Key_F4) {
        showCalendar();
        return;
    }
    DBEdit::keyPressEvent(event);
}

void DBDate::showCalendar()
{
    if (isReadOnly())
        return;
    auto *popup = new QCalendarWidget(this);
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("calendario"));
    QDateTime typed;
    const Field *f = field();
    // The calendar opens on the typed date if it parses, else on the stored date, else on today.
    if (picture::parseDateTime(text(), &typed))
        popup->setSelectedDate(typed.date());
    else if (f && !f->isNull())
        popup->setSelectedDate(f->asDate());
    else
        popup->setSelectedDate(QDate::currentDate());
    connect(popup, &QCalendarWidget::activated, this, guarded([this, popup](QDate date) {
        popup->close();
        // A picked date is written in the default date picture and committed at once, just like
        // typed text.
        if (!beginEntry())
            return;
        setText(picture::formatDateTime(date.startOfDay(), picture::defaultDatePicture()));
        setPending(true);
        commit();
    }));
    connect(popup, &QCalendarWidget::clicked, popup, [popup](QDate date) { emit popup->activated(date); });
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    popup->setFocus(Qt::PopupFocusReason);
}

DBAccount::DBAccount(QWidget *parent) : DBEdit(parent)
{
    setPlaceholderText(QStringLiteral("0000-0000-00-0000000000"));
}

QString DBAccount::controlDigits(const QString &entity, const QString &office, const QString &number)
{
    // Each check digit is 11 minus the weighted sum mod 11, with 11 becoming 0 and 10 becoming 1.
    // For the ten digits 0000000001 the sum is 1×6 = 6, so the digit is 5. The first digit covers
    // the entity and office padded with two leading zeros.
    static const int weights[] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
    const auto digit = [](const QString &ten) {
        int sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += ten[i].digitValue() * weights[i];
        const int d = 11 - sum % 11;
        return d == 11 ? 0 : d == 10 ? 1 : d;
    };
    return QString::number(digit(QStringLiteral("00") + entity + office)) + QString::number(digit(number));
}

bool DBAccount::prepare(QString &text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || text == kOldBlankAccount)
        return true;
    QString compact = trimmed;
    compact.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    const bool digits = std::all_of(compact.begin(), compact.end(), [](QChar c) { return c.isDigit(); });
    // Twenty digits, once spaces and dashes are dropped, are split 4-4-2-10, and the two check
    // digits are compared with controlDigits. On a match the text is stored in dashed form.
    if (digits && compact.size() == 20) {
        const QString entity = compact.left(4), office = compact.mid(4, 4), dc = compact.mid(8, 2),
                      number = compact.mid(10);
        if (controlDigits(entity, office, number) != dc) {
            mensaje(txt(3713).arg(trimmed));
            return false;
        }
        text = entity + QLatin1Char('-') + office + QLatin1Char('-') + dc + QLatin1Char('-') + number;
        return true;
    }
    // Text starting with two letters is upper-cased and checked with isValidIban. Anything else
    // passes unchanged for the field to judge.
    if (compact.size() > 4 && compact[0].isLetter() && compact[1].isLetter()) {
        compact = compact.toUpper();
        if (!isValidIban(compact)) {
            mensaje(txt(3714).arg(trimmed));
            return false;
        }
        text = compact;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Memo and check box

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent), DbControl(this)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, guarded([this] {
        // textChanged also fires for setPlainText in showValue, so m_showing stops the control's
        // own loading from starting an edit.
        if (m_showing || pending())
            return;
        if (!beginEntry()) {
            reload();
            return;
        }
        setPending(true);
    }));
}

void DBMemo::showValue(Field *field, bool)
{
    m_showing = true;
    const QString value = field ? field->asString() : QString();
    if (value != toPlainText())
        setPlainText(value);
    m_showing = false;
}

void DBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (isEntryFocusLoss(event->reason()))
        focusChanged(false);
}

DBCheck::DBCheck(const QString &caption, QWidget *parent) : QCheckBox(buscaTraduccion(caption), parent), DbControl(this)
{
    // A click stores the checked or unchecked value at once. If the value is refused, the box
    // flips back to the stored value.
    connect(this, &QCheckBox::clicked, this, guarded([this] {
        setPending(true);
        if (!commit())
            reload();
    }));
}

void DBCheck::setValues(const QString &checked, const QString &unchecked)
{
    m_checked = checked;
    m_unchecked = unchecked;
    reload();
}

void DBCheck::showValue(Field *field, bool)
{
    m_showing = true;
    bool on = false;
    // For a Boolean field, the box is on when the field's truth equals whether m_checked is
    // anything other than "0". For other types, it is on only when the text equals m_checked. A
    // null field shows unchecked.
    if (field && !field->isNull())
        on = field->type() == FieldType::Bool ? field->asBoolean() == (m_checked != QLatin1String("0"))
                                              : field->asString() == m_checked;
    setChecked(on);
    m_showing = false;
}

QString DBCheck::typedText() const { return isChecked() ? m_checked : m_unchecked; }

void DBCheck::applyReadOnly(bool readOnly) { setEnabled(!readOnly); }

} // namespace quorvel

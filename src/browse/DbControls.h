#pragma once

#include "data/Dataset.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QToolButton;

namespace quorvel {

class DatasetModel;

// What every data-aware control shares: the field it is bound to (by name, so a reopened dataset
// with new field objects still binds), the label that names it, and the cycle of an entry. The
// first keystroke puts the dataset into edit; the typed text is written through Field::setText
// when the control is left (or its window saves). Text the field refuses is kept in the control
// with the field's message, so nothing typed is lost; the control follows the dataset's row and
// state and shows the stored value whenever nothing typed is waiting.
class DbControl
{
public:
    virtual ~DbControl();

    void setDataField(Dataset *dataset, const QString &fieldName);
    Dataset *dataset() const { return m_dataset; }
    const QString &dataField() const { return m_fieldName; }
    Field *field() const; // null while the dataset is closed or lacks the field

    QWidget *widget() const { return m_widget; }

    // The caption: the catalogue's title of the field, with a red "*" when it is required.
    // Made on first use, with the control as its buddy.
    QLabel *label();
    void refreshLabel();

    // Writes the typed text that is waiting; true when there is none left (stored, or nothing
    // typed). A refusal has been shown and the text stays in the control.
    virtual bool commit();
    bool pending() const { return m_pending; }
    // Shows the field's value, dropping anything typed.
    void reload();

    // Read-only by choice, whatever the field allows.
    void setControlReadOnly(bool on);
    bool controlReadOnly() const { return m_readOnly; }
    bool canEdit() const;

    // Every data-aware control inside a widget, in focus order of creation.
    static QList<DbControl *> controlsIn(QWidget *root);
    // Commits every control inside root; the first one that refuses gets the focus.
    static bool commitAll(QWidget *root);

protected:
    explicit DbControl(QWidget *widget);

    // Field -> control. `editing`: the control has the focus and may be typed into.
    virtual void showValue(Field *field, bool editing) = 0;
    virtual QString typedText() const = 0;
    virtual void applyReadOnly(bool readOnly) = 0;
    // Turns what was typed into what the field is given; false (after saying why) refuses it.
    virtual bool prepare(QString &text) const;

    // The user changed the control: put the dataset into edit. False when that is refused (the
    // control then shows the stored value again).
    bool beginEntry();
    // Stores text through the field; false, with the message shown, when it is refused.
    bool store(const QString &text);
    void focusChanged(bool in);
    bool hasWidgetFocus() const;
    void setPending(bool on) { m_pending = on; }

private:
    void connectSignals();
    void datasetMoved();

    QWidget *m_widget;
    QPointer<QLabel> m_label;
    Dataset *m_dataset = nullptr;
    QString m_fieldName;
    std::unique_ptr<DatasetModel> m_signals;
    bool m_pending = false;
    bool m_readOnly = false;
    bool m_loading = false;
};

// Text box. Capitals and other letter cases come from the field.
class DBEdit : public QLineEdit, public DbControl
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);

protected:
    void showValue(Field *field, bool editing) override;
    QString typedText() const override { return text(); }
    void applyReadOnly(bool readOnly) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    virtual QString shownText(Field *field, bool editing) const;
};

// Number box, right-aligned: the display format while browsing, the edit format while typed in.
class DBNumber : public DBEdit
{
    Q_OBJECT
public:
    explicit DBNumber(QWidget *parent = nullptr);
};

// Money: "1.234,56", and "1.234,56 €" when the field is money; typed as "1234,56".
class DBMoney : public DBNumber
{
    Q_OBJECT
public:
    explicit DBMoney(QWidget *parent = nullptr) : DBNumber(parent) {}

protected:
    QString shownText(Field *field, bool editing) const override;
};

// Date box with a calendar (Alt+Down or the button). Typed as "1/2/25", "01-02-2025" or ISO.
class DBDate : public DBEdit
{
    Q_OBJECT
public:
    explicit DBDate(QWidget *parent = nullptr);
    void showCalendar();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Spanish bank account (entity-office-check-number, "2100-0418-45-0200051332") or a full IBAN.
// Twenty digits are checked by their control digits and written with the dashes; an IBAN is
// written without blanks and checked by its check digits. Anything else goes to the field as
// typed (foreign account numbers).
class DBAccount : public DBEdit
{
    Q_OBJECT
public:
    explicit DBAccount(QWidget *parent = nullptr);

    // The two control digits of a Spanish account: of "00" + entity + office, and of the number.
    static QString controlDigits(const QString &entity, const QString &office, const QString &number);

protected:
    bool prepare(QString &text) const override;
};

// Several lines of plain text; Tab leaves it, Enter starts a new line.
class DBMemo : public QPlainTextEdit, public DbControl
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);

protected:
    void showValue(Field *field, bool editing) override;
    QString typedText() const override { return toPlainText(); }
    void applyReadOnly(bool readOnly) override { setReadOnly(readOnly); }
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_showing = false;
};

// Check box storing one value when ticked and another when not ("1" and "0" unless told).
class DBCheck : public QCheckBox, public DbControl
{
    Q_OBJECT
public:
    explicit DBCheck(const QString &caption = {}, QWidget *parent = nullptr);
    void setValues(const QString &checked, const QString &unchecked);

protected:
    void showValue(Field *field, bool editing) override;
    QString typedText() const override;
    void applyReadOnly(bool readOnly) override;

private:
    QString m_checked = QStringLiteral("1");
    QString m_unchecked = QStringLiteral("0");
    bool m_showing = false;
};

} // namespace quorvel

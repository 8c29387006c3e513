#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

namespace quorvel {

class Dataset;

enum class FieldType { String, Small, Integer, LargeInt, Double, Date, Time, DateTime, Memo, Blob, Bool };

enum class CharCase { Normal, Upper, Lower };

// One column of a dataset, read and written on the dataset's current row. Values are held in one
// type per field: QString (String, Memo), int (Small, Integer), qint64 (LargeInt), double, QDate,
// QTime, QDateTime, QByteArray (Blob), bool; a null value is an invalid QVariant.
class Field
{
public:
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    const QString &name() const { return m_name; }
    FieldType type() const { return m_type; }
    int size() const { return m_size; }   // characters, for text
    int scale() const { return m_scale; } // decimals of an exact numeric column
    int index() const { return m_index; } // position among the dataset's fields
    Dataset &dataset() const { return *m_dataset; }
    bool isNumeric() const;
    bool isText() const { return m_type == FieldType::String || m_type == FieldType::Memo; }

    // What the column can store, as the engine describes it: at most maxLength() characters (0:
    // no limit, as for memos) in the character set charSet() (the engine's id; -1: any text).
    // Text beyond either is refused when it is set, not when the row is saved. In-memory fields
    // have the size they were declared with and no character set unless one is set.
    int maxLength() const { return m_type == FieldType::String ? m_size : 0; }
    int charSet() const { return m_charSet; }
    void setCharSet(int id) { m_charSet = id; }
    // A fixed-width text column (CHAR): the blanks the engine pads it with are read off.
    bool isPadded() const { return m_padded; }

    // Where the value comes from ("TABLE.COLUMN"; empty for expressions and in-memory fields)
    // and whether saving the row writes it (a column of the dataset's update table).
    QString origin() const;
    bool isUpdatable() const { return m_updatable; }

    bool required() const { return m_required; }
    void setRequired(bool on) { m_required = on; }
    QString displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setDisplayLabel(const QString &label) { m_label = label; }
    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &picture) { m_displayFormat = picture; }
    const QString &editFormat() const { return m_editFormat; }
    void setEditFormat(const QString &picture) { m_editFormat = picture; }
    bool currency() const { return m_currency; }
    void setCurrency(bool on) { m_currency = on; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a) { m_alignment = a; }
    CharCase charCase() const { return m_charCase; }
    void setCharCase(CharCase c) { m_charCase = c; }
    const QString &editMask() const { return m_editMask; } // kept for the edit controls
    void setEditMask(const QString &mask) { m_editMask = mask; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool visible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }

    // The current row.
    QVariant value() const;
    bool isNull() const;
    QVariant oldValue() const; // as it was when the edit began (null while inserting)
    QString asString() const;  // plain text in the locale, no format; "" for null
    int asInteger() const;     // 0 for null
    qint64 asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    // Assigns a value, converted to the field's type (FieldValueError when it cannot be). A
    // browsing dataset goes into edit first. The change handler runs even for an equal value.
    void setValue(const QVariant &value);
    void clear() { setValue(QVariant()); }
    // A value copied from a wider column (a contact's town into an invoice): text is cut to what
    // this column holds, as a printed form cuts it; anything else as setValue.
    void setValueFitted(const QVariant &value);

    // The text-typed-into-a-control path: the set-text handler when there is one (it decides
    // what to store), else applyText().
    void setText(const QString &text);
    // Stores typed text by the field's type: "" is null, numbers and dates are read in the
    // locale; text that is not a number or date raises FieldValueError and changes nothing.
    void applyText(const QString &text);

    QString displayText() const; // with the display format (or money layout)
    QString text() const;        // edit text: with the edit format; reads back through setText

    QString formatDisplay(const QVariant &value) const;
    QString formatEdit(const QVariant &value) const;
    QVariant convert(const QVariant &value) const; // to this field's type, or FieldValueError

    std::function<void(Field &)> onChange;                     // after a value is stored
    std::function<void(Field &, const QString &)> onSetText;   // instead of applyText()
    std::function<void(Field &, const QVariant &)> onValidate; // before; throw to refuse

private:
    friend class Dataset;
    Field(Dataset *dataset, const QString &name, FieldType type, int size);

    QString defaultText(const QVariant &value) const;
    void checkStorable(const QVariant &value) const;
    [[noreturn]] void refuse(const QString &message) const;

    Dataset *m_dataset;
    QString m_name;
    FieldType m_type;
    int m_size;
    int m_scale = 0;
    int m_charSet = -1;
    bool m_padded = false;
    int m_index = -1;
    QString m_relation; // source of the column, as the engine describes it
    QString m_column;
    bool m_updatable = false;
    bool m_declared = false; // declared by code: kept (and required in the query) across opens

    bool m_required = false;
    QString m_label;
    QString m_displayFormat;
    QString m_editFormat;
    bool m_currency = false;
    Qt::Alignment m_alignment;
    CharCase m_charCase = CharCase::Normal;
    QString m_editMask;
    bool m_readOnly = false;
    bool m_visible = true;
};

} // namespace quorvel

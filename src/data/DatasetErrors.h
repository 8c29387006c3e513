#pragma once

#include "base/Texts.h"
#include "data/fb/DbError.h"

#include <QString>
#include <exception>
#include <stdexcept>

namespace quorvel {

// A quiet refusal: a rule or handler throws it to stop the operation under way (save, edit,
// delete, open ...). The dataset stays as it was and nothing is shown; the program's top-level
// handler ignores it.
class Abort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operación cancelada"; }
};

// Misuse of a dataset or field (closed dataset, unknown field, read-only dataset ...).
class DatasetError : public std::runtime_error
{
public:
    explicit DatasetError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Text or a value that does not fit a field (a bad number or date typed into it). The value of
// the field is left as it was; the message can be shown to the user as it is.
class FieldValueError : public DatasetError
{
public:
    FieldValueError(const QString &fieldName, const QString &message) : DatasetError(message), m_field(fieldName) {}
    const QString &fieldName() const { return m_field; }

private:
    QString m_field;
};

// A dataset asked to close while it holds changes not yet saved; nothing was closed.
class UnsavedChangesError : public DatasetError
{
public:
    using DatasetError::DatasetError;
};

// A save refused because a required field is empty; the message names the field's label.
class RequiredFieldError : public DatasetError
{
public:
    RequiredFieldError(const QString &fieldName, const QString &label)
        : DatasetError(txt(3000).arg(label)), m_field(fieldName), m_label(label)
    {
    }
    const QString &fieldName() const { return m_field; }
    const QString &label() const { return m_label; }

private:
    QString m_field;
    QString m_label;
};

// The codes of the failure report: what a failed save, edit or delete means to the user.
namespace failure {
inline constexpr long Locked = 10241;   // the row is locked or being changed by another user
inline constexpr long Duplicate = 9729; // duplicate key
inline constexpr long Changed = 10259;  // changed or deleted by another user since it was read
} // namespace failure

// The failure's code for the report: one of the three above, or the engine's own code for any
// other failure (0 when it carries none).
long mapFailureCode(const fb::DbError &error);

// The failure raised when an UPDATE or DELETE by key touched no row.
fb::DbError changedByAnotherUser();

} // namespace quorvel

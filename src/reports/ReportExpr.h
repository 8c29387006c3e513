#pragma once

#include "base/Decimal.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quorvel::reports {

// A value an expression yields. Numbers are exact decimals: a stored double enters by its shortest
// decimal text, so sums of amounts match the figures the user reads.
struct Value
{
    enum class Kind { Null, Number, Text, Date, DateTime, Bytes };
    Kind kind = Kind::Null;
    Decimal number;
    QString text;
    QDateTime dateTime; // dates keep their day in dateTime.date()
    QByteArray bytes;

    static Value fromVariant(const QVariant &v);
    static Value ofNumber(const Decimal &d);
    static Value ofText(const QString &t);
    bool isNull() const { return kind == Kind::Null; }
    bool truthy() const;
    Decimal toNumber() const; // text that reads as a number counts; anything else is 0
    QString toText() const;   // as printed without a format
};

class ExprError : public std::runtime_error
{
public:
    explicit ExprError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// What an expression reaches while it runs: field values, names, the page and the rows an
// aggregate runs over.
class EvalContext
{
public:
    virtual ~EvalContext() = default;
    // "SOURCE.COLUMN" (source given) or a bare column of the master source. nullopt: unknown.
    virtual std::optional<Value> field(const QString &source, const QString &column) = 0;
    // Variables, then the host's look-up for names it knows. nullopt: unknown.
    virtual std::optional<Value> name(const QString &name) = 0;
    virtual int pageNumber() = 0;
    // The page count is known only once every page is laid out: a marker stands in for it.
    virtual QString totalPagesMarker() = 0;
    // Runs `each` with the cursor on every row an aggregate covers here.
    virtual void forEachAggregateRow(const std::function<void()> &each) = 0;
};

struct ExprNode;

// A parsed expression. Syntax: numbers (1.5), strings ('text' or "text"), names (PAGE,
// frxDBFac.NUMDOCU, Base1), operators + - * / = <> < > <= >= AND OR NOT, parentheses and the
// functions SUM COUNT AVG MIN MAX (over the rows of the group, page or report), MONEY(x[, decimals]),
// NUM(x, decimals), PCT(x), RATE(x), DATE(x), MONTHNAME(n), UPPER(x), LOWER(x), TRIM(x), IIF(c, a, b),
// EMPTY(x), NZ(x) (non-zero), FORMAT_INT(x) and the names PAGE, TOTALPAGES, TODAY,
// LINE (the master row's number) and CRLF (a line break).
class Expression
{
public:
    Expression() = default;
    explicit Expression(const QString &text); // throws ExprError
    Value evaluate(EvalContext &context) const;
    bool isEmpty() const { return !m_root; }
    bool usesTotalPages() const { return m_totalPages; }

private:
    std::shared_ptr<ExprNode> m_root;
    bool m_totalPages = false;
};

// A text with [expressions] inside: "Factura [frxDBFac.NUMDOCU]". "[[" is a literal "[".
class TextTemplate
{
public:
    TextTemplate() = default;
    explicit TextTemplate(const QString &text); // throws ExprError
    QString evaluate(EvalContext &context, bool *allEmpty = nullptr) const;
    bool isPlain() const { return m_parts.size() <= 1 && (m_parts.isEmpty() || !m_parts[0].isExpr); }

private:
    struct Part
    {
        bool isExpr = false;
        QString text;
        Expression expr;
    };
    QVector<Part> m_parts;
};

} // namespace quorvel::reports

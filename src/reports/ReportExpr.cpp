/*
 * Parses and evaluates the small expression language used in report texts. A recursive-descent
 * Parser turns a string into an ExprNode tree. It checks function names and argument counts while
 * parsing and notes whether the total page count is used. eval walks the tree against an
 * EvalContext that supplies fields, names, the page number and the rows for aggregates. Value is
 * the dynamically typed result, converting between numbers, text and dates, with a decimal comma
 * in text. TextTemplate splits a text into literal parts and bracketed expressions and joins their
 * evaluated text.
 */
#include "reports/ReportExpr.h"

#include "reports/ReportFormat.h"

#include <QVector>

namespace quorvel::reports {

Value Value::fromVariant(const QVariant &v)
{
    Value out;
    // Both invalid and null variants become Kind::Null.
    if (!v.isValid() || v.isNull())
        return out;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out.kind = Kind::Number;
        out.number = Decimal(v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        out.kind = Kind::Number;
        out.number = Decimal::fromDouble(v.toDouble());
        break;
    // A bool becomes the number 1 or 0, so it works in arithmetic and in truthy().
    case QMetaType::Bool:
        out.kind = Kind::Number;
        out.number = Decimal(v.toBool() ? 1 : 0);
        break;
    case QMetaType::QDate:
        out.kind = Kind::Date;
        // A date is stored as midnight of that day, so Date and DateTime values compare directly
        // in compareValues.
        out.dateTime = QDateTime(v.toDate(), QTime(0, 0));
        break;
    case QMetaType::QDateTime:
        out.kind = Kind::DateTime;
        out.dateTime = v.toDateTime();
        break;
    case QMetaType::QByteArray:
        out.kind = Kind::Bytes;
        out.bytes = v.toByteArray();
        break;
    // Any other type, strings included, becomes text through QVariant::toString.
    default:
        out.kind = Kind::Text;
        out.text = v.toString();
    }
    return out;
}

Value Value::ofNumber(const Decimal &d)
{
    Value v;
    v.kind = Kind::Number;
    v.number = d;
    return v;
}

Value Value::ofText(const QString &t)
{
    Value v;
    v.kind = Kind::Text;
    v.text = t;
    return v;
}

bool Value::truthy() const
{
    switch (kind) {
    case Kind::Null:
        return false;
    case Kind::Number:
        return !number.isZero();
    case Kind::Text:
        return !text.isEmpty();
    case Kind::Bytes:
        return !bytes.isEmpty();
    default:
        // Date and DateTime values are true when valid.
        return dateTime.isValid();
    }
}

Decimal Value::toNumber() const
{
    if (kind == Kind::Number)
        return number;
    if (kind == Kind::Text) {
        try {
            // Text is trimmed and a decimal comma is accepted, so " 12,5 " parses as 12.5.
            // Unparseable text gives a default Decimal instead of an exception, as do null, bytes
            // and dates.
            return Decimal::fromString(text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
        } catch (...) {
            return {};
        }
    }
    return {};
}

QString Value::toText() const
{
    switch (kind) {
    case Kind::Null:
    case Kind::Bytes:
        return {};
    case Kind::Number: {
        // Integers as they are (codes, numbers); fractions with a decimal comma.
        QString t = number.toString();
        // Only the decimal point changes, so a number formatted as "1234.5" becomes "1234,5", with
        // no thousands separators.
        return t.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    case Kind::Text:
        return text;
    case Kind::Date:
        return formatDate(dateTime.date());
    case Kind::DateTime:
        // The pattern is day, month, four-digit year, then hours and minutes.
        return dateTime.toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Syntax tree

struct ExprNode
{
    // Each kind uses only some fields. Literal uses literal and Name uses name. Field uses name as
    // the source and column. Unary and Binary use oper with one or two args. Call uses an
    // upper-cased name and args.
    enum class Op { Literal, Name, Field, Unary, Binary, Call };
    Op op = Op::Literal;
    Value literal;
    QString name;   // name, function, or source of a field
    QString column; // field column
    QString oper;   // operator text
    QVector<std::shared_ptr<ExprNode>> args;
};

namespace {

struct Token
{
    enum class T { End, Number, String, Ident, Op, LParen, RParen, Comma } type = T::End;
    QString text;
    // Start offset of the token in the text; errors report it 1-based.
    int pos = 0;
};

class Parser
{
public:
    // Reading the first token here keeps m_tok as the current lookahead for every parse method.
    explicit Parser(const QString &s) : m_s(s) { advance(); }

    std::shared_ptr<ExprNode> parseAll(bool *usesTotal)
    {
        auto n = parseOr();
        // Anything after a complete expression is an error: in "1 2" the second number is left
        // over.
        if (m_tok.type != Token::T::End)
            fail(QStringLiteral("sobra «%1»").arg(m_tok.text));
        *usesTotal = m_usesTotal;
        return n;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        // The message carries the whole text and the 1-based position, and it is thrown out of the
        // Expression constructor.
        throw ExprError(QStringLiteral("Expresión «%1», posición %2: %3").arg(m_s).arg(m_tok.pos + 1).arg(what));
    }

    void advance()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
        m_tok = Token();
        m_tok.pos = m_i;
        if (m_i >= m_s.size())
            return;
        const QChar c = m_s[m_i];
        // A number starts with a digit, or a dot followed by a digit, and then takes digits and
        // dots together, so ".5" is one token.
        if (c.isDigit() || (c == QLatin1Char('.') && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) {
            int j = m_i;
            while (j < m_s.size() && (m_s[j].isDigit() || m_s[j] == QLatin1Char('.')))
                ++j;
            m_tok.type = Token::T::Number;
            m_tok.text = m_s.mid(m_i, j - m_i);
            m_i = j;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = m_i + 1;
            QString text;
            // Inside a string, the opening quote is escaped by doubling it, so 'it''s' reads as
            // it's. The other quote kind needs no escape.
            for (;;) {
                if (j >= m_s.size())
                    fail(QStringLiteral("falta cerrar la cadena"));
                if (m_s[j] == c) {
                    if (j + 1 < m_s.size() && m_s[j + 1] == c) { // doubled quote
                        text += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += m_s[j++];
            }
            m_tok.type = Token::T::String;
            m_tok.text = text;
            m_i = j + 1;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = m_i;
            while (j < m_s.size() && (m_s[j].isLetterOrNumber() || m_s[j] == QLatin1Char('_') ||
                                      m_s[j] == QLatin1Char('.') || m_s[j] == QLatin1Char('#')))
                ++j;
            m_tok.type = Token::T::Ident;
            m_tok.text = m_s.mid(m_i, j - m_i);
            m_i = j;
        } else if (c == QLatin1Char('(')) {
            m_tok.type = Token::T::LParen;
            m_tok.text = c;
            ++m_i;
        } else if (c == QLatin1Char(')')) {
            m_tok.type = Token::T::RParen;
            m_tok.text = c;
            ++m_i;
        } else if (c == QLatin1Char(',')) {
            m_tok.type = Token::T::Comma;
            m_tok.text = c;
            ++m_i;
        } else {
            // Two-character operators come first, so "<=" is not read as "<" followed by "=".
            static const char *ops[] = {"<=", ">=", "<>", "=", "<", ">", "+", "-", "*", "/"};
            for (const char *op : ops) {
                const QLatin1String o(op);
                if (m_s.mid(m_i, o.size()) == o) {
                    m_tok.type = Token::T::Op;
                    m_tok.text = o;
                    m_i += o.size();
                    return;
                }
            }
            fail(QStringLiteral("carácter inesperado «%1»").arg(c));
        }
    }

    bool isKeyword(const char *kw) const
    {
        return m_tok.type == Token::T::Ident && m_tok.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }

    std::shared_ptr<ExprNode> binary(const QString &op, std::shared_ptr<ExprNode> a, std::shared_ptr<ExprNode> b)
    {
        auto n = std::make_shared<ExprNode>();
        n->op = ExprNode::Op::Binary;
        n->oper = op;
        n->args = {std::move(a), std::move(b)};
        return n;
    }

    // Precedence runs from loosest to tightest: OR, AND, one comparison, + and -, * and /, then
    // unary minus and NOT. So "a + b * c > 1 and x" groups as ((a + (b * c)) > 1) and x.
    std::shared_ptr<ExprNode> parseOr()
    {
        auto n = parseAnd();
        while (isKeyword("or")) {
            advance();
            n = binary(QStringLiteral("OR"), n, parseAnd());
        }
        return n;
    }

    std::shared_ptr<ExprNode> parseAnd()
    {
        auto n = parseCmp();
        while (isKeyword("and")) {
            advance();
            n = binary(QStringLiteral("AND"), n, parseCmp());
        }
        return n;
    }

    std::shared_ptr<ExprNode> parseCmp()
    {
        auto n = parseAdd();
        // Only one comparison is taken per level. In "1 < 2 < 3" the second "<" is left over, and
        // parseAll rejects it.
        if (m_tok.type == Token::T::Op && (m_tok.text == QLatin1String("=") || m_tok.text == QLatin1String("<>") ||
                                           m_tok.text == QLatin1String("<") || m_tok.text == QLatin1String(">") ||
                                           m_tok.text == QLatin1String("<=") || m_tok.text == QLatin1String(">="))) {
            const QString op = m_tok.text;
            advance();
            n = binary(op, n, parseAdd());
        }
        return n;
    }

    std::shared_ptr<ExprNode> parseAdd()
    {
        auto n = parseMul();
        // Left-associative: "10 - 3 - 2" groups as (10 - 3) - 2, giving 5.
        while (m_tok.type == Token::T::Op && (m_tok.text == QLatin1String("+") || m_tok.text == QLatin1String("-"))) {
            const QString op = m_tok.text;
            advance();
            n = binary(op, n, parseMul());
        }
        return n;
    }

    std::shared_ptr<ExprNode> parseMul()
    {
        auto n = parseUnary();
        while (m_tok.type == Token::T::Op && (m_tok.text == QLatin1String("*") || m_tok.text == QLatin1String("/"))) {
            const QString op = m_tok.text;
            advance();
            n = binary(op, n, parseUnary());
        }
        return n;
    }

    std::shared_ptr<ExprNode> parseUnary()
    {
        // Unary operators recurse, so "- - x" and "not not x" nest. They bind tighter than *, so
        // "-a * b" is (-a) * b.
        if ((m_tok.type == Token::T::Op && m_tok.text == QLatin1String("-")) || isKeyword("not")) {
            const QString op = m_tok.type == Token::T::Op ? QStringLiteral("-") : QStringLiteral("NOT");
            advance();
            auto n = std::make_shared<ExprNode>();
            n->op = ExprNode::Op::Unary;
            n->oper = op;
            n->args = {parseUnary()};
            return n;
        }
        return parsePrimary();
    }

    std::shared_ptr<ExprNode> parsePrimary()
    {
        auto n = std::make_shared<ExprNode>();
        switch (m_tok.type) {
        case Token::T::Number:
            try {
                // A digit-and-dot run that Decimal cannot parse is turned into a parse error at
                // this token.
                n->literal = Value::ofNumber(Decimal::fromString(m_tok.text));
            } catch (...) {
                fail(QStringLiteral("número no válido «%1»").arg(m_tok.text));
            }
            advance();
            return n;
        case Token::T::String:
            n->literal = Value::ofText(m_tok.text);
            advance();
            return n;
        case Token::T::LParen: {
            advance();
            // Parentheses only group and add no node of their own.
            auto inner = parseOr();
            if (m_tok.type != Token::T::RParen)
                fail(QStringLiteral("falta «)»"));
            advance();
            return inner;
        }
        case Token::T::Ident: {
            const QString id = m_tok.text;
            advance();
            // An identifier followed by '(' is a call. Its name is upper-cased so function names
            // ignore case, and checkCall validates it after the closing parenthesis.
            if (m_tok.type == Token::T::LParen) {
                n->op = ExprNode::Op::Call;
                n->name = id.toUpper();
                advance();
                if (m_tok.type != Token::T::RParen) {
                    for (;;) {
                        n->args.append(parseOr());
                        if (m_tok.type == Token::T::Comma) {
                            advance();
                            continue;
                        }
                        break;
                    }
                }
                if (m_tok.type != Token::T::RParen)
                    fail(QStringLiteral("falta «)» tras los argumentos de %1").arg(id));
                advance();
                checkCall(*n);
                return n;
            }
            // The name splits at its first dot only, so "a.b.c" gives source "a" and column "b.c".
            // A dot can never come first, since identifiers start with a letter or '_'.
            const int dot = id.indexOf(QLatin1Char('.'));
            if (dot > 0) {
                n->op = ExprNode::Op::Field;
                n->name = id.left(dot);
                n->column = id.mid(dot + 1);
            } else {
                n->op = ExprNode::Op::Name;
                n->name = id;
                const QString up = id.toUpper();
                // Either spelling used as a plain name sets the flag that parseAll hands back to
                // Expression.
                if (up == QLatin1String("TOTALPAGES") || up == QLatin1String("TOTALPAGES#"))
                    m_usesTotal = true;
            }
            return n;
        }
        default:
            fail(m_tok.type == Token::T::End ? QStringLiteral("la expresión acaba antes de tiempo")
                                             : QStringLiteral("inesperado «%1»").arg(m_tok.text));
        }
    }

    void checkCall(const ExprNode &n) const
    {
        struct Arity
        {
            const char *name;
            int min, max;
        };
        // Every function must be listed here with its argument range. An unknown name or a wrong
        // count fails at parse time, which lets call() index args up to the minimum without
        // checking. COUNT() and COUNT(x) pass, while IIF(a, b) fails.
        static const Arity known[] = {
            {"SUM", 1, 1},   {"COUNT", 0, 1},     {"AVG", 1, 1},        {"MIN", 1, 1},   {"MAX", 1, 1},
            {"MONEY", 1, 2}, {"NUM", 1, 2},       {"PCT", 1, 1},        {"RATE", 1, 1},  {"DATE", 1, 1},
            {"UPPER", 1, 1}, {"LOWER", 1, 1},     {"TRIM", 1, 1},       {"IIF", 3, 3},   {"EMPTY", 1, 1},
            {"NZ", 1, 1},    {"MONTHNAME", 1, 1}, {"FORMAT_INT", 1, 1}, {"ROUND", 1, 2}, {"ABS", 1, 1},
        };
        for (const Arity &a : known)
            if (n.name == QLatin1String(a.name)) {
                if (n.args.size() < a.min || n.args.size() > a.max)
                    fail(QStringLiteral("%1 lleva entre %2 y %3 argumentos").arg(n.name).arg(a.min).arg(a.max));
                return;
            }
        fail(QStringLiteral("función desconocida %1").arg(n.name));
    }

    QString m_s;
    int m_i = 0;
    Token m_tok;
    bool m_usesTotal = false;
};

int compareValues(const Value &a, const Value &b)
{
    // When either side is a number, both sides compare as numbers, so 5 and the text '5,0' are
    // equal.
    if (a.kind == Value::Kind::Number || b.kind == Value::Kind::Number) {
        if (a.kind != Value::Kind::Text || b.kind != Value::Kind::Text) {
            const Decimal x = a.toNumber(), y = b.toNumber();
            return x < y ? -1 : (x == y ? 0 : 1);
        }
    }
    // Mixed Date and DateTime comparisons use the midnight stored for the date.
    if ((a.kind == Value::Kind::Date || a.kind == Value::Kind::DateTime) &&
        (b.kind == Value::Kind::Date || b.kind == Value::Kind::DateTime))
        return a.dateTime < b.dateTime ? -1 : (a.dateTime == b.dateTime ? 0 : 1);
    // Everything else compares as text, case-sensitively, after toText, so null and bytes compare
    // as empty text.
    return QString::compare(a.toText(), b.toText());
}

Value eval(const ExprNode &n, EvalContext &ctx);

Value aggregate(const ExprNode &n, EvalContext &ctx)
{
    const QString &f = n.name;
    Decimal sum;
    int count = 0;
    std::optional<Value> best;
    // The context calls this once per row of the aggregate's range, and the argument is evaluated
    // again against each row. COUNT() with no argument counts rows; every other form skips nulls,
    // including COUNT(x).
    ctx.forEachAggregateRow([&] {
        if (f == QLatin1String("COUNT") && n.args.isEmpty()) {
            ++count;
            return;
        }
        const Value v = eval(*n.args[0], ctx);
        if (v.isNull())
            return;
        ++count;
        if (f == QLatin1String("SUM") || f == QLatin1String("AVG"))
            sum += v.toNumber();
        else if (f == QLatin1String("MIN") || f == QLatin1String("MAX")) {
            // The first non-null value is kept and replaced only by a strictly smaller (MIN) or
            // larger (MAX) one, ordered by compareValues.
            const int c = best ? compareValues(v, *best) : 0;
            if (!best || (f == QLatin1String("MIN") ? c < 0 : c > 0))
                best = v;
        }
    });
    if (f == QLatin1String("COUNT"))
        return Value::ofNumber(Decimal(count));
    if (f == QLatin1String("SUM"))
        return Value::ofNumber(sum);
    if (f == QLatin1String("AVG"))
        return count ? Value::ofNumber(sum.dividedBy(Decimal(count), 6)) : Value();
    // MIN or MAX over no non-null values gives null.
    return best.value_or(Value());
}

int intArg(const ExprNode &n, int index, EvalContext &ctx, int fallback)
{
    if (index >= n.args.size())
        return fallback;
    // The argument is rounded to a whole number and read back through its text form, and a missing
    // argument uses the fallback. ROUND(x, 1.6) rounds x to 2 places.
    const QString t = eval(*n.args[index], ctx).toNumber().rounded(0).toString();
    return t.toInt();
}

Value call(const ExprNode &n, EvalContext &ctx)
{
    const QString &f = n.name;
    if (f == QLatin1String("SUM") || f == QLatin1String("COUNT") || f == QLatin1String("AVG") ||
        f == QLatin1String("MIN") || f == QLatin1String("MAX"))
        return aggregate(n, ctx);
    if (f == QLatin1String("IIF"))
        return eval(*n.args[0], ctx).truthy() ? eval(*n.args[1], ctx) : eval(*n.args[2], ctx);
    const Value a = eval(*n.args[0], ctx);
    if (f == QLatin1String("EMPTY"))
        return Value::ofNumber(
            Decimal(a.truthy() && !(a.kind == Value::Kind::Text && a.text.trimmed().isEmpty()) ? 0 : 1));
    if (f == QLatin1String("NZ"))
        return Value::ofNumber(Decimal(a.toNumber().isZero() ? 0 : 1));
    if (f == QLatin1String("UPPER"))
        return Value::ofText(a.toText().toUpper());
    if (f == QLatin1String("LOWER"))
        return Value::ofText(a.toText().toLower());
    if (f == QLatin1String("TRIM"))
        return Value::ofText(a.toText().trimmed());
    if (f == QLatin1String("ABS")) {
        const Decimal d = a.toNumber();
        return Value::ofNumber(d < Decimal(0) ? -d : d);
    }
    if (f == QLatin1String("ROUND"))
        return Value::ofNumber(a.toNumber().rounded(intArg(n, 1, ctx, 0)));
    // From here on a null argument gives empty text. MONEY is the exception: it formats whatever
    // toNumber() returns for null.
    if (a.isNull() && f != QLatin1String("MONEY"))
        return Value::ofText(QString());
    if (f == QLatin1String("MONEY"))
        return Value::ofText(formatMoney(a.toNumber(), intArg(n, 1, ctx, 2)));
    if (f == QLatin1String("NUM"))
        return Value::ofText(formatNumber(a.toNumber(), intArg(n, 1, ctx, 2)));
    if (f == QLatin1String("FORMAT_INT"))
        return Value::ofText(formatNumber(a.toNumber(), 0));
    if (f == QLatin1String("PCT"))
        return Value::ofText(formatPercent(a.toNumber()));
    if (f == QLatin1String("RATE"))
        return Value::ofText(formatRate(a.toNumber()));
    if (f == QLatin1String("DATE")) {
        if (a.kind == Value::Kind::Date || a.kind == Value::Kind::DateTime)
            return Value::ofText(formatDate(a.dateTime.date()));
        // A value that is not a date is shown as its plain text.
        return Value::ofText(a.toText());
    }
    if (f == QLatin1String("MONTHNAME"))
        return Value::ofText(monthName(a.toNumber().rounded(0).toString().toInt()));
    // Every name that checkCall accepts is handled above, so a parsed tree does not reach this
    // return.
    return {};
}

Value eval(const ExprNode &n, EvalContext &ctx)
{
    switch (n.op) {
    case ExprNode::Op::Literal:
        return n.literal;
    case ExprNode::Op::Field: {
        // Asks the context for the source's column first, then for a name spelled "source.column",
        // so a value registered under a dotted name also resolves.
        if (auto v = ctx.field(n.name, n.column))
            return *v;
        if (auto v = ctx.name(n.name + QLatin1Char('.') + n.column))
            return *v;
        return {};
    }
    case ExprNode::Op::Name: {
        const QString up = n.name.toUpper();
        // Built-in names ignore case and take precedence over context names: page, Page# and PAGE
        // all give the page number.
        if (up == QLatin1String("PAGE") || up == QLatin1String("PAGE#"))
            return Value::ofNumber(Decimal(ctx.pageNumber()));
        if (up == QLatin1String("TOTALPAGES") || up == QLatin1String("TOTALPAGES#"))
            return Value::ofText(ctx.totalPagesMarker());
        if (up == QLatin1String("CRLF"))
            return Value::ofText(QStringLiteral("\n"));
        if (up == QLatin1String("TODAY")) {
            Value v;
            v.kind = Value::Kind::Date;
            v.dateTime = QDateTime(QDate::currentDate(), QTime(0, 0));
            return v;
        }
        // Any other plain name is looked up as a context name first, then as a column of the
        // source the context picks for an empty source name.
        if (auto v = ctx.name(n.name))
            return *v;
        if (auto v = ctx.field(QString(), n.name))
            return *v;
        return {};
    }
    case ExprNode::Op::Unary: {
        const Value a = eval(*n.args[0], ctx);
        if (n.oper == QLatin1String("NOT"))
            return Value::ofNumber(Decimal(a.truthy() ? 0 : 1));
        // Unary minus always gives a number, converting its operand through toNumber().
        return Value::ofNumber(-a.toNumber());
    }
    case ExprNode::Op::Binary: {
        const QString &op = n.oper;
        if (op == QLatin1String("AND"))
            return Value::ofNumber(Decimal(eval(*n.args[0], ctx).truthy() && eval(*n.args[1], ctx).truthy() ? 1 : 0));
        if (op == QLatin1String("OR"))
            return Value::ofNumber(Decimal(eval(*n.args[0], ctx).truthy() || eval(*n.args[1], ctx).truthy() ? 1 : 0));
        const Value a = eval(*n.args[0], ctx), b = eval(*n.args[1], ctx);
        if (op == QLatin1String("+")) {
            // + joins text when either side is text: 'N' + 5 gives "N5", while 2 + 3 gives 5.
            // Other kinds are added as numbers.
            if (a.kind == Value::Kind::Text || b.kind == Value::Kind::Text)
                return Value::ofText(a.toText() + b.toText());
            return Value::ofNumber(a.toNumber() + b.toNumber());
        }
        if (op == QLatin1String("-"))
            return Value::ofNumber(a.toNumber() - b.toNumber());
        if (op == QLatin1String("*"))
            return Value::ofNumber(a.toNumber() * b.toNumber());
        if (op == QLatin1String("/")) {
            // Division by zero gives null instead of failing; any other quotient is computed to 10
            // decimals.
            if (b.toNumber().isZero())
                return {};
            return Value::ofNumber(a.toNumber().dividedBy(b.toNumber(), 10));
        }
        // Every comparison goes through compareValues and gives 1 or 0.
        const int c = compareValues(a, b);
        bool r = false;
        if (op == QLatin1String("="))
            r = c == 0;
        else if (op == QLatin1String("<>"))
            r = c != 0;
        else if (op == QLatin1String("<"))
            r = c < 0;
        else if (op == QLatin1String(">"))
            r = c > 0;
        else if (op == QLatin1String("<="))
            r = c <= 0;
        else if (op == QLatin1String(">="))
            r = c >= 0;
        return Value::ofNumber(Decimal(r ? 1 : 0));
    }
    case ExprNode::Op::Call:
        return call(n, ctx);
    }
    return {};
}

} // namespace

Expression::Expression(const QString &text)
{
    // A blank text leaves m_root empty, and evaluate() then returns null.
    if (text.trimmed().isEmpty())
        return;
    m_root = Parser(text).parseAll(&m_totalPages);
}

Value Expression::evaluate(EvalContext &context) const { return m_root ? eval(*m_root, context) : Value(); }

TextTemplate::TextTemplate(const QString &text)
{
    QString literal;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // "[[" writes a literal '[', and a lone ']' stays literal text. "Total: [SUM(x)]" becomes
        // the literal "Total: " followed by the expression SUM(x).
        if (c == QLatin1Char('[')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('[')) {
                literal += c;
                i += 2;
                continue;
            }
            // An expression runs to the first ']' after its '[', whatever it contains.
            const int end = text.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                throw ExprError(QStringLiteral("Falta «]» en «%1»").arg(text));
            if (!literal.isEmpty()) {
                m_parts.append(Part{false, literal, {}});
                literal.clear();
            }
            const QString source = text.mid(i + 1, end - i - 1);
            // Each bracketed expression is parsed here, so a bad one makes the template
            // constructor throw ExprError.
            m_parts.append(Part{true, source, Expression(source)});
            i = end + 1;
            continue;
        }
        literal += c;
        ++i;
    }
    if (!literal.isEmpty())
        m_parts.append(Part{false, literal, {}});
}

QString TextTemplate::evaluate(EvalContext &context, bool *allEmpty) const
{
    QString out;
    bool empty = true;
    for (const Part &p : m_parts) {
        if (!p.isExpr) {
            out += p.text;
            continue;
        }
        const Value v = p.expr.evaluate(context);
        const QString t = v.toText();
        // allEmpty stays true unless some expression gives non-empty text that is not a numeric
        // zero, and literal parts never count. "Total: [x]" with x equal to 0 reports all empty.
        if (!t.isEmpty() && !(v.kind == Value::Kind::Number && v.number.isZero()))
            empty = false;
        out += t;
    }
    if (allEmpty)
        *allEmpty = empty;
    return out;
}

} // namespace quorvel::reports

/*
 * Runs report templates against the database and feeds them named table sources. Each entry point
 * starts a request with beginRequest, loads the company row and the sources its template reads
 * through reload or fill347, then paginates through run. Pagination uses hooks: beforeBand keeps
 * an invoice summary per group, and getValue answers names the sources lack. m_request records
 * which sources this request loaded, so data left in sources from earlier reports is ignored.
 * Preview, design, period and QR-address handlers are process-wide globals set by static setters,
 * and each is skipped when empty.
 */
#include "reports/TInformes.h"

#include "base/Decimal.h"
#include "base/Texts.h"
#include "data/SqlText.h"
#include "data/fb/Statement.h"
#include "reports/ReportFormat.h"
#include "reports/ReportPaint.h"
#include "tax/Modelo347.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <stdexcept>

namespace quorvel {

using namespace reports;

namespace {

// The most recently constructed TInformes; the destructor clears it only if it still points to
// that object.
TInformes *g_instance = nullptr;
// Shared by every instance and set only through the static setters; each is optional, and an empty
// one makes its step be skipped.
TInformes::PreviewFn g_preview;
TInformes::DesignFn g_design;
TInformes::PeriodFn g_period;
std::function<QString(int)> g_verifactu;

// Columns no template ever sees.
const QStringList kHiddenCompanyColumns = {QStringLiteral("PASS"), QStringLiteral("SMTP_PASS"),
                                           QStringLiteral("SMTP_USER")};

// Kinds with a single view and a single source name; kinds 500, 550 and 700 choose between two by
// the requested view and are handled in the switches instead.
struct KindInfo
{
    int kind;
    const char *view;
    const char *source;
};
const KindInfo kKinds[] = {
    {100, "VCLIENTES", "frxDBCli"},    {200, "VPROVEEDORES", "frxDBProv"}, {300, "VOTROS", "frxDBOtros"},
    {400, "VARTICULOS", "frxDBArt"},   {600, "VGASTOS", "frxDBGastos"},    {750, "CONTACTOS", "frxDBContactos"},
    {900, "VSEGUIMIENTO", "frxDBSeg"},
};

// Picks the view to query. For 500, 550 and 700 only the first view name, matched in any case,
// selects it and anything else gives the other: 550 with "vfacturas" gives VFACTURAS, and with ""
// gives VFACTURAS_VENTAS. Unknown kinds give an empty string.
QString viewOf(int kind, const QString &view)
{
    switch (kind) {
    case 500:
        return view.compare(QLatin1String("VPRESUPUESTOS"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("VPRESUPUESTOS")
                   : QStringLiteral("VPRESUPUESTOS_VENTAS");
    case 550:
        return view.compare(QLatin1String("VFACTURAS"), Qt::CaseInsensitive) == 0 ? QStringLiteral("VFACTURAS")
                                                                                  : QStringLiteral("VFACTURAS_VENTAS");
    case 700:
        return view.compare(QLatin1String("VAGENDA"), Qt::CaseInsensitive) == 0 ? QStringLiteral("VAGENDA")
                                                                                : QStringLiteral("VTAREAS");
    default:
        for (const KindInfo &k : kKinds)
            if (k.kind == kind)
                return QLatin1String(k.view);
    }
    return {};
}

// The identifiers of a selection, each checked: integers, or product codes written as literals.
QString selectionList(int kind, const QString &selection)
{
    // Kind 100 with " 3, 5," gives "3,5"; kind 400 with "'A''B', C" gives the literals of A'B and
    // C. A non-integer item for any kind but 400 throws invalid_argument.
    QStringList out;
    for (QString item : selection.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        item = item.trimmed();
        if (kind == 400) {
            // Product codes may arrive already quoted; the outer quotes are stripped and doubled
            // quotes undone so sql::literal quotes them exactly once.
            if (item.size() >= 2 && item.startsWith(QLatin1Char('\'')) && item.endsWith(QLatin1Char('\'')))
                item = item.mid(1, item.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
            out << sql::literal(item);
        } else {
            bool ok = false;
            const qint64 v = item.toLongLong(&ok);
            if (!ok)
                throw std::invalid_argument(
                    QStringLiteral("Identificador no válido en la selección: %1").arg(item).toStdString());
            out << QString::number(v);
        }
    }
    return out.join(QLatin1Char(','));
}

// Names that getValue answers with txt() of the same number.
const char *const kCaptionIds[] = {"43",  "44",  "45",  "50",  "51",  "65",  "70",  "74",  "78",  "88",  "100",
                                   "101", "108", "113", "116", "117", "133", "143", "164", "241", "249", "267",
                                   "283", "284", "288", "289", "297", "298", "366", "373", "374", "375", "376",
                                   "377", "378", "379", "382", "383", "384", "385", "386", "390", "391", "392",
                                   "393", "395", "556", "557", "562", "563", "564", "565", "568", "569", "570"};

} // namespace

TInformes::TInformes(fb::Connection &connection, const QString &reportsFolder)
    : m_connection(connection), m_folder(reportsFolder)
{
    // A trailing '/' lets templatePath append a base name directly.
    if (!m_folder.isEmpty() && !m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
    // The merge source exists from construction, empty, so mergeTable always finds it.
    m_sources.add(std::make_shared<TableSource>(QStringLiteral("frxDBMerge"), QStringList()));
    g_instance = this;
}

TInformes::~TInformes()
{
    if (g_instance == this)
        g_instance = nullptr;
}

TInformes *TInformes::instance() { return g_instance; }

void TInformes::setPreviewHandler(PreviewFn fn) { g_preview = std::move(fn); }

void TInformes::setDesignHandler(DesignFn fn) { g_design = std::move(fn); }

void TInformes::setPeriodDialog(PeriodFn fn) { g_period = std::move(fn); }

void TInformes::setVerifactuUrlProvider(std::function<QString(int)> fn) { g_verifactu = std::move(fn); }

// Folder, then base name, then the template file extension.
QString TInformes::templatePath(const QString &baseName) const { return m_folder + baseName + templateExtension(); }

// The source name templates read for a kind, chosen by the same view test as viewOf.
QString TInformes::kindSourceName(int kind, const QString &view)
{
    switch (kind) {
    case 500:
        return viewOf(kind, view) == QLatin1String("VPRESUPUESTOS") ? QStringLiteral("frxDBPres")
                                                                    : QStringLiteral("frxDBLisPres");
    case 550:
        return viewOf(kind, view) == QLatin1String("VFACTURAS") ? QStringLiteral("frxDBFac")
                                                                : QStringLiteral("frxDBLisFac");
    case 700:
        return viewOf(kind, view) == QLatin1String("VAGENDA") ? QStringLiteral("frxDBAgenda")
                                                              : QStringLiteral("frxDBTareas");
    default:
        for (const KindInfo &k : kKinds)
            if (k.kind == kind)
                return QLatin1String(k.source);
    }
    return {};
}

QStringList TInformes::kindSql(int kind, const QString &selection, const QString &condition, const QString &order,
                               const QString &view)
{
    // Contacts ignore selection, condition and order.
    if (kind == 750)
        return {QStringLiteral("SELECT * FROM CONTACTOS"), QStringLiteral("ORDER BY USERFIELD0")};
    const QString v = viewOf(kind, view);
    if (v.isEmpty())
        return {};
    QStringList lines{QStringLiteral("SELECT * FROM ") + v};
    // A selection wins over the condition, which is used only when the selection is empty and only
    // for kinds 500, 550, 600 and 900. For example, kind 100 with selection "3,5" and order
    // "NOMBRE" gives SELECT * FROM VCLIENTES, WHERE ID IN (3,5), ORDER BY NOMBRE.
    const QString list = selection.trimmed().isEmpty() ? QString() : selectionList(kind, selection);
    if (!list.isEmpty())
        lines << (kind == 400 ? QStringLiteral("WHERE ARTICULO IN (") : QStringLiteral("WHERE ID IN (")) + list +
                     QStringLiteral(")");
    else if ((kind == 500 || kind == 550 || kind == 600 || kind == 900) && !condition.trimmed().isEmpty())
        lines << QStringLiteral("WHERE ") + condition;
    if (!order.trimmed().isEmpty())
        lines << QStringLiteral("ORDER BY ") + order;
    return lines;
}

// A few rows of the kind's view for the designer; kind 900 and unknown kinds give an empty string,
// so disenaInforme loads no sample for them.
QString TInformes::sampleSql(int kind, const QString &view)
{
    const QString v = viewOf(kind, view);
    switch (kind) {
    case 100:
    case 200:
    case 300:
    case 400:
        return QStringLiteral("SELECT FIRST 10 * FROM ") + v;
    case 500:
    case 550:
    case 600:
    case 700:
        return QStringLiteral("SELECT FIRST 50 * FROM ") + v;
    case 750:
        return QStringLiteral("SELECT FIRST 50 * FROM CONTACTOS");
    default:
        return {};
    }
}

void TInformes::configuraInformes()
{
    // The preview window carries its buttons itself; nothing to set up beyond the folder.
    QDir().mkpath(m_folder);
}

// Forgets which sources were loaded and the invoice summary, so a report cannot show values
// computed for an earlier one.
void TInformes::beginRequest()
{
    m_request.clear();
    m_groupFooter = false;
    m_summary.clear();
}

// Finds the named table source, or makes and adds an empty one when no TableSource has that name.
// It then fills the source from the query and records its upper-case name as loaded in this
// request. The company source is loaded without the hidden columns.
TableSource &TInformes::reload(const QString &sourceName, const QString &sqlText, const QVariantList &params)
{
    auto *existing = dynamic_cast<TableSource *>(m_sources.find(sourceName));
    std::shared_ptr<TableSource> created;
    if (!existing) {
        created = std::make_shared<TableSource>(sourceName, QStringList());
        existing = created.get();
        m_sources.add(created);
    }
    existing->load(m_connection, sqlText, params,
                   sourceName.compare(QLatin1String("frxDBEmp"), Qt::CaseInsensitive) == 0 ? kHiddenCompanyColumns
                                                                                           : QStringList());
    m_request.insert(sourceName.toUpper());
    return *existing;
}

// Relies on the constructor having added frxDBMerge as a TableSource.
TableSource &TInformes::mergeTable()
{
    return *static_cast<TableSource *>(m_sources.find(QStringLiteral("frxDBMerge")));
}

void TInformes::reloadEmpresa() { reload(QStringLiteral("frxDBEmp"), QStringLiteral("SELECT * FROM EMPRESA")); }

// Band starts reach beforeBand, and names the template cannot resolve reach getValue.
ReportHooks TInformes::hooks()
{
    ReportHooks h;
    h.beforeBand = [this](const Band &b) { beforeBand(b); };
    h.unresolvedName = [this](const QString &n) { return getValue(n); };
    return h;
}

// A group header rebuilds the summary from the current invoice row, and a group footer makes it
// visible to getValue; other bands change nothing.
void TInformes::beforeBand(const Band &band)
{
    if (band.type == BandType::GroupFooter) {
        m_groupFooter = true;
        return;
    }
    if (band.type != BandType::GroupHeader)
        return;
    m_groupFooter = false;
    m_summary.clear();
    DataSource *fac = m_sources.find(QStringLiteral("frxDBFac"));
    // No summary is built unless this request loaded at least one invoice row.
    if (!fac || !m_request.contains(QStringLiteral("FRXDBFAC")) || fac->rowCount() == 0)
        return;
    auto dec = [fac](const char *c) { return Decimal::fromVariant(fac->current(QLatin1String(c))); };
    auto money = [](const Decimal &d) { return formatMoney(d); };
    // Only non-zero amounts get entries, so missing names resolve to empty: BASED2 = 0 leaves
    // Base2 out.
    for (int i = 1; i <= 4; ++i) {
        const Decimal b = dec(QStringLiteral("BASED%1").arg(i).toLatin1().constData());
        if (!b.isZero())
            m_summary.insert(QStringLiteral("Base%1").arg(i), money(b));
    }
    for (int i = 1; i <= 3; ++i) {
        const QByteArray n = QByteArray::number(i);
        const Decimal imp = dec(("IMPIVA" + n).constData());
        if (!imp.isZero()) {
            m_summary.insert(QStringLiteral("Iva%1").arg(i), formatPercent(dec(("IVA" + n).constData())));
            m_summary.insert(QStringLiteral("ImpIva%1").arg(i), money(imp));
        }
        const Decimal re = dec(("IMPRE" + n).constData());
        if (!re.isZero()) {
            m_summary.insert(QStringLiteral("Re%1").arg(i), formatPercent(dec(("RE" + n).constData())));
            m_summary.insert(QStringLiteral("ImpRe%1").arg(i), money(re));
        }
    }
    if (!dec("IMPDESCUENTO").isZero()) {
        m_summary.insert(QStringLiteral("Dto"), formatPercent(dec("DESCUENTO")));
        m_summary.insert(QStringLiteral("ImpDto"), money(dec("IMPDESCUENTO")));
    }
    if (!dec("IMPIRPF").isZero()) {
        m_summary.insert(QStringLiteral("Irpf"), formatRate(dec("IRPF")));
        m_summary.insert(QStringLiteral("ImpIrpf"), money(dec("IMPIRPF")));
    }
    // Total is entered for each invoice that reaches here; an account of "---" leaves just the
    // payment method, otherwise the account follows it after three spaces.
    m_summary.insert(QStringLiteral("Total"), money(dec("TOTAL")));
    const QString cuenta = fac->current(QStringLiteral("CUENTA")).toString();
    const QString forma = fac->current(QStringLiteral("FORMAPAGO")).toString();
    m_summary.insert(QStringLiteral("FormaPago"),
                     cuenta == QLatin1String("---") ? forma : forma + QStringLiteral("   ") + cuenta);
}

// Answers names the template's sources do not know; std::nullopt leaves the name unresolved for
// the painter.
std::optional<QVariant> TInformes::getValue(const QString &name)
{
    if (name == QLatin1String("date_short"))
        return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    DataSource *emp = m_sources.find(QStringLiteral("frxDBEmp"));
    // Company fields come from frxDBEmp's current row and are empty when there is no company
    // source.
    if (name == QLatin1String("lopd"))
        return emp ? emp->current(QStringLiteral("TXT_LOPD")) : QVariant(QString());
    if (name == QLatin1String("inscription"))
        return emp ? emp->current(QStringLiteral("INSCRITO")) : QVariant(QString());
    if (name == QLatin1String("Limites"))
        return limites;
    // TITULO and NOMBRE_MES match in any case, while the summary names below must match exactly.
    if (name.compare(QLatin1String("TITULO"), Qt::CaseInsensitive) == 0)
        return titulo;
    if (name.compare(QLatin1String("NOMBRE_MES"), Qt::CaseInsensitive) == 0) {
        // Only the sources this request loaded count: a journal left from an earlier report
        // must not name the month of another.
        for (const char *s : {"frxDBDiario", "frxDBIvaIrpf"}) {
            const QString src = QLatin1String(s);
            DataSource *d = m_sources.find(src);
            if (d && m_request.contains(src.toUpper()) && d->rowCount() > 0)
                return monthName(d->current(QStringLiteral("MES")).toInt());
        }
        return QString();
    }
    static const QStringList summaryNames = {
        QStringLiteral("Base1"),   QStringLiteral("Base2"),    QStringLiteral("Base3"),  QStringLiteral("Base4"),
        QStringLiteral("Iva1"),    QStringLiteral("Iva2"),     QStringLiteral("Iva3"),   QStringLiteral("ImpIva1"),
        QStringLiteral("ImpIva2"), QStringLiteral("ImpIva3"),  QStringLiteral("Re1"),    QStringLiteral("Re2"),
        QStringLiteral("Re3"),     QStringLiteral("ImpRe1"),   QStringLiteral("ImpRe2"), QStringLiteral("ImpRe3"),
        QStringLiteral("Dto"),     QStringLiteral("ImpDto"),   QStringLiteral("Irpf"),   QStringLiteral("ImpIrpf"),
        QStringLiteral("Total"),   QStringLiteral("FormaPago")};
    // Summary values appear only once a group footer has started; in headers and detail bands they
    // are empty.
    if (summaryNames.contains(name)) // exact case
        return m_groupFooter ? m_summary.value(name) : QString();
    if (name == QLatin1String("TIPO_347")) {
        DataSource *d = m_sources.find(QStringLiteral("frxDB347"));
        if (!d || !m_request.contains(QStringLiteral("FRXDB347")))
            return QString();
        // TIPO 1 and any other value get two different captions.
        return d->current(QStringLiteral("TIPO")).toInt() == 1 ? txt(100) : txt(143);
    }
    if (name.compare(QLatin1String("VERIFACTU_QR_URL"), Qt::CaseInsensitive) == 0) {
        DataSource *fac = m_sources.find(QStringLiteral("frxDBFac"));
        // The QR address needs a provider and invoice rows loaded in this request, and is asked
        // for by the current invoice's ID.
        if (!g_verifactu || !fac || !m_request.contains(QStringLiteral("FRXDBFAC")))
            return QString();
        return g_verifactu(fac->current(QStringLiteral("ID")).toInt());
    }
    for (const char *id : kCaptionIds)
        if (name == QLatin1String(id))
            return txt(name.toInt());
    return std::nullopt;
}

// Each run starts with no report variables.
PageList TInformes::run(const ReportTemplate &report)
{
    QHash<QString, QVariant> vars;
    return paginate(report, m_sources, hooks(), vars);
}

// Cached by path; an entry is parsed again when the file's modification time or size differs from
// the cached values.
const ReportTemplate &TInformes::cachedTemplate(const QString &path)
{
    // Parsed once per change of the file: a batch of documents reads it once.
    const QFileInfo fi(path);
    auto it = m_templates.find(path);
    if (it == m_templates.end() || it->modified != fi.lastModified() || it->size != fi.size()) {
        CachedTemplate c{loadTemplate(path), fi.lastModified(), fi.size()};
        it = m_templates.insert(path, c);
    }
    return it->report;
}

// Reads the template from disk on each call, so a preview reload sees edits to the file; a missing
// file gives std::nullopt.
std::optional<PageList> TInformes::loadAndRun(const QString &templateName)
{
    const QString path = templatePath(templateName);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const ReportTemplate report = loadTemplate(path);
    return run(report);
}

std::optional<PageList> TInformes::muestraInforme(const QString &templateName, const QString &selection, int kind,
                                                  const QString &condition, const QString &order, const QString &view)
{
    // beginRequest runs first so that the company and kind sources loaded next are the ones this
    // request counts.
    beginRequest();
    reloadEmpresa();
    limites.clear();
    // A missing template ends the request before any query for the kind runs.
    const QString path = templatePath(templateName);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QStringList lines;
    if (kind == 700) {
        const bool tasks = viewOf(kind, view) == QLatin1String("VTAREAS");
        QDate from, to;
        int state = -1;
        bool period = false;
        // Without a period dialog every task or appointment is listed; a cancelled dialog shows
        // nothing, and a period is used only when both dates are valid.
        if (g_period) {
            if (!g_period(tasks, &from, &to, &state))
                return std::nullopt;
            period = from.isValid() && to.isValid();
        }
        if (tasks) {
            lines << QStringLiteral("SELECT * FROM VTAREAS");
            if (period) {
                lines << QStringLiteral("WHERE VENCIMIENTO between ") + sql::literal(from) + QStringLiteral(" and ") +
                             sql::literal(to);
                // State 0 or 1 filters by completion; any other value lists both.
                if (state == 0 || state == 1)
                    lines << QStringLiteral("AND COMPLETADA = ") + QString::number(state);
            }
            lines << QStringLiteral("ORDER BY VENCIMIENTO");
        } else {
            lines << QStringLiteral("SELECT * FROM VAGENDA");
            // Appointments cover whole days, from midnight of the first date to 23:59:59 of the
            // last.
            if (period)
                lines << QStringLiteral("WHERE inicio between ") + sql::literal(QDateTime(from, QTime(0, 0))) +
                             QStringLiteral(" and ") + sql::literal(QDateTime(to, QTime(23, 59, 59)));
            lines << QStringLiteral("ORDER BY INICIO");
        }
    } else {
        lines = kindSql(kind, selection, condition, order, view);
    }
    // A kind with no view gives no query and no report.
    if (lines.isEmpty())
        return std::nullopt;
    // The kind's source is loaded with the query lines joined by newlines.
    reload(kindSourceName(kind, view), lines.join(QLatin1Char('\n')));
    std::optional<PageList> pages = loadAndRun(templateName);
    // The preview gets a reload callback that reruns the template over the sources already loaded,
    // without querying again.
    if (pages && g_preview) {
        const QString name = templateName;
        g_preview(*pages, pages->title.isEmpty() ? templateName : pages->title,
                  [this, name] { return loadAndRun(name).value_or(PageList()); });
    }
    return pages;
}

void TInformes::disenaInforme(const QString &templateName, const QString &view, int kind)
{
    const QString path = templatePath(templateName);
    if (!QFileInfo::exists(path))
        return;
    beginRequest();
    reloadEmpresa();
    // Gives the designer a small sample of the kind's rows; kinds without a sample get only the
    // company row.
    const QString sample = sampleSql(kind, view);
    if (!sample.isEmpty())
        reload(kindSourceName(kind, view), sample);
    if (g_design)
        g_design(path, *this);
}

// Runs the pt1 template over the merge table, or with soloActual over just its current record; the
// merge table is not reloaded from the database.
std::optional<PageList> TInformes::muestraMerge(bool soloActual)
{
    beginRequest();
    m_request.insert(QStringLiteral("FRXDBMERGE"));
    TableSource &merge = mergeTable();
    std::shared_ptr<TableSource> only;
    if (soloActual && merge.rowCount() > 0) {
        // The merge source limited to its current record for this request.
        QVariantList row;
        for (int c = 0; c < merge.columns().size(); ++c)
            row << merge.value(std::clamp(mergeCurrentRow, 0, merge.rowCount() - 1), c);
        only = std::make_shared<TableSource>(QStringLiteral("frxDBMerge"), merge.columns(), QVector<QVariantList>{row});
    }
    std::shared_ptr<DataSource> full;
    if (only) {
        // Swap in the one-row table, and put the whole one back afterwards.
        for (const QString &n : m_sources.names())
            if (n.compare(QLatin1String("frxDBMerge"), Qt::CaseInsensitive) == 0) {
                // The whole table is copied row by row before the one-row table is added under the
                // same name.
                full = std::make_shared<TableSource>(merge.name(), merge.columns());
                auto *copy = static_cast<TableSource *>(full.get());
                for (int r = 0; r < merge.rowCount(); ++r) {
                    QVariantList row;
                    for (int c = 0; c < merge.columns().size(); ++c)
                        row << merge.value(r, c);
                    copy->appendRow(row);
                }
            }
        m_sources.add(only);
    }
    std::optional<PageList> pages = loadAndRun(QStringLiteral("pt1"));
    if (full)
        m_sources.add(full);
    if (pages && g_preview)
        g_preview(*pages, txt(4000), {});
    return pages;
}

std::optional<PageList> TInformes::muestraTesoreria(const QString &year, const QString &months, int type)
{
    beginRequest();
    reloadEmpresa();
    // The period caption is set before the year is checked; a year that is not a number ends with
    // std::nullopt.
    limites = txt(551) + QStringLiteral(": ") + year;
    bool ok = false;
    const int y = year.toInt(&ok);
    if (!ok)
        return std::nullopt;
    QVariantList monthList;
    // Month entries that are not numbers are dropped, so "1, 2,x" keeps 1 and 2.
    for (const QString &m : months.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool okm = false;
        const int v = m.trimmed().toInt(&okm);
        if (okm)
            monthList << v;
    }
    const QString where = QStringLiteral(" WHERE ANIO = ") + QString::number(y) + QStringLiteral(" AND MES IN ") +
                          sql::inList(monthList) + QStringLiteral(" ORDER BY FECHA, IG");
    QString templateName;
    switch (type) {
    // Types 1 to 3 pick the view and the title caption at index type - 1, so type 2 reads
    // VTESORERIA; all three share the lIG1 template.
    case 1:
    case 2:
    case 3: {
        static const char *views[] = {"VDIARIO", "VTESORERIA", "VPREVISION"};
        static const int titles[] = {555, 559, 560};
        reload(QStringLiteral("frxDBDiario"),
               QStringLiteral("SELECT * FROM ") + QLatin1String(views[type - 1]) + where);
        titulo = txt(titles[type - 1]);
        templateName = QStringLiteral("lIG1");
        break;
    }
    case 5:
        reload(QStringLiteral("frxDBIvaIrpf"), QStringLiteral("SELECT * FROM VDIARIO") + where);
        templateName = QStringLiteral("limp1");
        break;
    // Type 4 fills frxDB347 from the 347 computation instead of a query.
    case 4:
        fill347(y, false);
        templateName = QStringLiteral("l347");
        break;
    default:
        return std::nullopt;
    }
    std::optional<PageList> pages = loadAndRun(templateName);
    if (pages && g_preview)
        g_preview(*pages, titulo, {});
    return pages;
}

std::optional<PageList> TInformes::muestraRemesa(int remittanceId)
{
    beginRequest();
    reloadEmpresa();
    limites.clear();
    // Both sources are filtered by the same remittance id as a bound parameter.
    reload(QStringLiteral("frxDBRemesa"), QStringLiteral("SELECT * FROM VREMESA WHERE ID = ?"), {remittanceId});
    reload(QStringLiteral("frxDBFacRemesa"),
           QStringLiteral("SELECT V.NUMDOCU, V.FECHA, V.NOMBRE, V.CIF, V.CUENTA, V.MANDATO, V.TOTAL, V.COBRADO, "
                          "V.F_COBRO FROM VENTAS V WHERE V.REMESA = ? ORDER BY V.FECHA, V.NUMDOCU"),
           {remittanceId});
    titulo = txt(436);
    std::optional<PageList> pages = loadAndRun(QStringLiteral("lrm1"));
    if (pages && g_preview)
        g_preview(*pages, titulo, {});
    return pages;
}

void TInformes::fill347(int year, bool withAddress)
{
    const Modelo347Result r = modelo347(m_connection, year);
    QList<Party347> parties = r.declared;
    // stable_sort keeps the computed order among parties with the same key.
    std::stable_sort(parties.begin(), parties.end(),
                     [](const Party347 &a, const Party347 &b) { return a.key > b.key; }); // B sales first
    // Cents to euros with two decimals: 12345 becomes 123.45.
    auto euros = [](qint64 cents) { return Decimal(static_cast<long long>(cents)).dividedBy(100, 2).toDouble(); };
    QStringList columns = {QStringLiteral("TIPO"), QStringLiteral("ANIO"), QStringLiteral("CIF"),
                           QStringLiteral("NOMBRE"), QStringLiteral("IMPORTE"), QStringLiteral("T1"),
                           QStringLiteral("T2"), QStringLiteral("T3"), QStringLiteral("T4"),
                           QStringLiteral("CLAVE"), QStringLiteral("PROVINCIA"), QStringLiteral("METALICO"),
                           QStringLiteral("ORIGEN")};
    if (withAddress)
        columns << QStringLiteral("DOMICILIO") << QStringLiteral("CDPOSTAL") << QStringLiteral("POBLACION")
                << QStringLiteral("NOMBRE_PROVINCIA") << QStringLiteral("CARTA");
    QVector<QVariantList> rows;
    for (const Party347 &p : std::as_const(parties)) {
        // TIPO is 1 for key 'B' and 2 otherwise, followed by year, NIF, name, total, the four
        // quarters, key, province, cash amount (null when zero) and origin, in the order of
        // columns.
        QVariantList row = {p.key == 'B' ? 1 : 2, year, p.nif, p.name, euros(p.cents)};
        for (qint64 q : p.quarterCents)
            row << euros(q);
        row << QString(QLatin1Char(p.key)) << p.province << (p.cashCents ? QVariant(euros(p.cashCents)) : QVariant())
            << p.origin;
        if (withAddress) {
            // The address the party's record has now: where the letter goes.
            fb::Statement st(m_connection,
                             QStringLiteral("SELECT R.DOMICILIO, R.CDPOSTAL, R.POBLACION, P.DESCRIPCION FROM %1 R "
                                            "LEFT JOIN PROVINCIAS P ON P.ID = R.PROVINCIA WHERE R.ID = ?")
                                 .arg(p.key == 'B' ? QLatin1String("CLIENTES") : QLatin1String("PROVEEDORES")));
            // origin is looked up as an ID in CLIENTES or PROVEEDORES by key; a party not found
            // gets four null address fields.
            st.bind(0, p.origin);
            st.execute();
            const bool found = st.fetch();
            for (int i = 0; i < 4; ++i)
                row << (found ? st.value(i) : QVariant());
            row << int(rows.size() + 1); // each letter on its own pages
        }
        rows.append(row);
    }
    // The same find-or-create as reload, but filled from the computed rows instead of a query.
    auto *existing = dynamic_cast<TableSource *>(m_sources.find(QStringLiteral("frxDB347")));
    if (!existing) {
        auto created = std::make_shared<TableSource>(QStringLiteral("frxDB347"), QStringList());
        existing = created.get();
        m_sources.add(created);
    }
    // The source is marked loaded so TIPO_347 answers for this request.
    existing->setData(columns, rows);
    m_request.insert(QStringLiteral("FRXDB347"));
}

std::optional<PageList> TInformes::cartas347(int year)
{
    beginRequest();
    reloadEmpresa();
    limites = txt(551) + QStringLiteral(": ") + QString::number(year);
    // The template is checked before the 347 figures and addresses are computed.
    if (!QFileInfo::exists(templatePath(QStringLiteral("c347"))))
        return std::nullopt;
    fill347(year, true);
    return loadAndRun(QStringLiteral("c347"));
}

// Loads the company and one document's lines for kind PV or FV, chooses its template, fills info
// and paginates. Each failure returns std::nullopt and, when error is given, a message in it.
std::optional<PageList> TInformes::documentPages(int id, const QString &kind, DocumentInfo *info, QString *error)
{
    auto failWith = [error](const QString &e) -> std::optional<PageList> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    beginRequest();
    QString source, templateName;
    try {
        reloadEmpresa();
        if (kind == QLatin1String("PV")) {
            source = QStringLiteral("frxDBPres");
            reload(source, QStringLiteral("SELECT * FROM VPRESUPUESTOS WHERE ID = ? ORDER BY ORDEN"), {id});
            templateName = QStringLiteral("pv1");
        } else if (kind == QLatin1String("FV")) {
            source = QStringLiteral("frxDBFac");
            reload(source, QStringLiteral("SELECT * FROM VFACTURAS WHERE ID = ? ORDER BY ORDEN"), {id});
            // Series R and P have their own templates; any other series uses fv1.
            const QString serie = m_sources.find(source)->current(QStringLiteral("SERIE")).toString();
            templateName = serie == QLatin1String("R")   ? QStringLiteral("fr1")
                           : serie == QLatin1String("P") ? QStringLiteral("fp1")
                                                         : QStringLiteral("fv1");
        } else {
            return failWith(QStringLiteral("Tipo de documento desconocido: %1").arg(kind));
        }
    } catch (const fb::DbError &e) {
        return failWith(e.message());
    }
    DataSource *ds = m_sources.find(source);
    // No rows for the id means the document does not exist.
    if (ds->rowCount() == 0)
        return failWith(QStringLiteral("No existe el documento %1").arg(id));
    // info is filled from the current row before the template is checked, so callers get the
    // number even when the template is missing.
    if (info) {
        info->numdocu = ds->current(QStringLiteral("NUMDOCU")).toString();
        info->fecha = ds->current(QStringLiteral("FECHA")).toDate();
        info->owner = ds->current(QStringLiteral("ORIGEN")).toInt();
        info->templateName = templateName;
    }
    const QString path = templatePath(templateName);
    if (!QFileInfo::exists(path))
        return failWith(QStringLiteral("Falta la plantilla %1").arg(QDir::toNativeSeparators(path)));
    try {
        // The cached template is used, so a batch parses each template once; template errors
        // become messages.
        PageList pages = run(cachedTemplate(path));
        if (info)
            info->pages = pages.pages.size();
        return pages;
    } catch (const TemplateError &e) {
        return failWith(QStringLiteral("Plantilla %1: %2").arg(templateName, QString::fromUtf8(e.what())));
    }
}

bool TInformes::renderDocument(int id, const QString &kind, const QString &fileName, DocumentInfo *info, QString *error)
{
    std::optional<PageList> pages = documentPages(id, kind, info, error);
    if (!pages)
        return false;
    // The PDF title is the document number when info is given, otherwise empty.
    const QString title = info ? info->numdocu : QString();
    return writePdf(*pages, fileName, error, title);
}

} // namespace quorvel

/*
 * Builds and reads the dynamic filter panel. creaControles lays out one row per entry of
 * CamposFiltro inside m_contenedor: a caption, an operator combo and value editors chosen by the
 * column type. Each row is restored from EstadoFiltro. Controls are found again only by object
 * name, a prefix (CBO_, EDT_, LST_, DTDESDE_, DTDHASTA_) plus the field's campo. generaCondicion
 * reads the rows back and turns each active one into a condition. It keeps EstadoFiltro,
 * CondicionesFiltro, m_lineCampos and the rows of m_lineas index-aligned, which borraLinea and
 * condicionMarcada rely on.
 */
#include "TFiltroDinamico.h"
#include "browse/Attempt.h"

#include "base/Texts.h"
#include "data/Catalog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>

namespace quorvel {

namespace {

// Vertical step between rows: row n starts at n*30+8, e.g. fila 2 at 68, and the container needs
// fila*30+16 in all, e.g. 106 for three rows.
constexpr int kRowHeight = 30;

bool isNumberType(int tipo) { return tipo == 4 || tipo == 8; }
bool isTextType(int tipo) { return tipo == 9 || tipo == 15; }
bool isDateType(int tipo) { return tipo == 12 || tipo == 14; }

// A title that parses as a whole number is a text id looked up with txt, e.g. "120" goes through
// txt(120); any other title is shown as written.
QString titleOf(const FilterField &f)
{
    bool number = false;
    const int id = f.titulo.toInt(&number);
    return number ? txt(id) : f.titulo;
}

} // namespace

TFiltroDinamico::TFiltroDinamico(QObject *parent) : QObject(parent) {}

TFiltroDinamico::~TFiltroDinamico() = default;

QWidget *TFiltroDinamico::control(const QString &name) const
{
    // findChild searches recursively and returns the first match, so every lookup depends on names
    // being unique in the container.
    return m_contenedor ? m_contenedor->findChild<QWidget *>(name) : nullptr;
}

const FilterField *TFiltroDinamico::campoPorId(int idCampo) const
{
    // Returns the first field with that id, as a pointer into CamposFiltro, or null.
    for (const FilterField &f : CamposFiltro)
        if (f.idCampo == idCampo)
            return &f;
    return nullptr;
}

void TFiltroDinamico::ordenaPorPos()
{
    // stable_sort keeps fields with equal pos in their current order.
    std::stable_sort(CamposFiltro.begin(), CamposFiltro.end(),
                     [](const FilterField &a, const FilterField &b) { return a.pos < b.pos; });
}

void TFiltroDinamico::borraControles()
{
    if (!m_contenedor)
        return;
    const QList<QWidget *> children = m_contenedor->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Deleted at once rather than later, so the old names are gone before creaControles makes
    // controls with the same names.
    qDeleteAll(children);
}

void TFiltroDinamico::creaControles()
{
    if (!m_contenedor)
        return;
    int fila = 0;
    for (const FilterField &f : std::as_const(CamposFiltro)) {
        const int top = fila * kRowHeight + 8;
        FilterState saved;
        bool hasSaved = false;
        // If EstadoFiltro holds several states for this campo, the last one wins.
        for (const FilterState &s : std::as_const(EstadoFiltro))
            if (s.campo == f.campo) {
                saved = s;
                hasSaved = true;
            }

        auto *label = new QLabel(titleOf(f), m_contenedor);
        label->setObjectName(QStringLiteral("LBL_%1").arg(fila));
        label->setGeometry(8, top + 3, 110, 22);
        label->setProperty("idCampo", f.idCampo);
        label->show();

        auto *ops = new QComboBox(m_contenedor);
        ops->setObjectName(QStringLiteral("CBO_") + f.campo);
        ops->setProperty("idCampo", f.idCampo);
        ops->setGeometry(120, top, 150, 26);
        // Index 0 is an empty entry meaning no operator; the value logic below treats index ranges
        // 1 to 5, 6 and above 3 specially by type.
        ops->addItem(QString());
        for (int id : filterOperatorTexts(f.tipo))
            ops->addItem(txt(id));
        ops->setAccessibleName(titleOf(f));
        ops->show();

        if (isNumberType(f.tipo)) {
            auto *num = new QDoubleSpinBox(m_contenedor);
            num->setObjectName(QStringLiteral("EDT_") + f.campo);
            num->setProperty("idCampo", f.idCampo);
            num->setDecimals(f.tipo == 8 ? 2 : 0);
            num->setRange(-1e12, 1e12);
            num->setGroupSeparatorShown(true);
            num->setButtonSymbols(QAbstractSpinBox::NoButtons);
            num->setAlignment(Qt::AlignRight);
            num->setGeometry(300, top, 130, 26);
            num->setValue(hasSaved ? saved.valor1.toDouble() : 0.0);
            // Starts disabled; enabled further down only when a saved operator is above 0.
            num->setEnabled(false);
            num->show();
        } else if (isTextType(f.tipo)) {
            auto *edit = new QLineEdit(m_contenedor);
            edit->setObjectName(QStringLiteral("EDT_") + f.campo);
            edit->setGeometry(300, top, 230, 26);
            edit->setText(hasSaved ? saved.valor1 : QString());
            // With no saved state the edit is empty and so disabled; with one, the check further
            // down sets this again by the saved operator.
            edit->setEnabled(!edit->text().isEmpty());
            edit->show();
            if (!f.lista.isEmpty()) {
                // The value list has the same geometry as the edit and covers it when visible.
                auto *list = new QComboBox(m_contenedor);
                list->setObjectName(QStringLiteral("LST_") + f.campo);
                list->setProperty("idCampo", f.idCampo);
                list->setGeometry(300, top, 230, 26);
                try {
                    // A failing lookup leaves the list empty; the row is still built and the edit
                    // still works.
                    list->addItems(buscaColumnLista(f.idCampo));
                } catch (const std::exception &) {
                }
                // The list shows only when the saved value is one of its entries; otherwise it
                // starts hidden with nothing chosen.
                const int at = hasSaved ? list->findText(saved.valor1) : -1;
                list->setCurrentIndex(at);
                list->setVisible(at >= 0);
                // f is captured by copy and the edit is looked up by name when the user picks;
                // picking copies the entry's text into the edit, which is what estadoControles
                // reads.
                connect(list, &QComboBox::activated, this, guarded([this, f, list] {
                    if (auto *e = qobject_cast<QLineEdit *>(control(QStringLiteral("EDT_") + f.campo)))
                        e->setText(list->currentText());
                }));
            }
        } else if (isDateType(f.tipo)) {
            QDate from = today(), to = today();
            // Saved operators 1 to 5 are periods recomputed against today, so the range moves with
            // the calendar; other saved operators restore the stored dates, and a date that does
            // not parse stays today.
            if (hasSaved && saved.item >= 1 && saved.item <= 5) {
                filterPeriod(saved.item, today(), from, to);
            } else if (hasSaved) {
                const QDate a = filterDateFromText(saved.valor1), b = filterDateFromText(saved.valor2);
                if (a.isValid())
                    from = a;
                if (b.isValid())
                    to = b;
            }
            auto *desde = new QDateEdit(from, m_contenedor);
            desde->setObjectName(QStringLiteral("DTDESDE_") + f.campo);
            desde->setCalendarPopup(true);
            desde->setGeometry(300, top, 110, 26);
            desde->setEnabled(false);
            desde->show();
            auto *hasta = new QDateEdit(to, m_contenedor);
            hasta->setObjectName(QStringLiteral("DTDHASTA_") + f.campo);
            hasta->setCalendarPopup(true);
            hasta->setGeometry(420, top, 110, 26);
            hasta->setEnabled(false);
            hasta->show();
        }

        // No saved state: no operator chosen, which asks for nothing.
        ops->setCurrentIndex(hasSaved ? qBound(0, saved.item, ops->count() - 1) : -1);
        // These replace the enabled and visible states set while the editors were built, now going
        // by the saved operator.
        if (hasSaved) {
            if (QWidget *num = control(QStringLiteral("EDT_") + f.campo); num && isNumberType(f.tipo))
                num->setEnabled(saved.item > 0);
            if (isTextType(f.tipo)) {
                if (QWidget *e = control(QStringLiteral("EDT_") + f.campo))
                    e->setEnabled(saved.item > 0);
                if (QWidget *l = control(QStringLiteral("LST_") + f.campo))
                    l->setVisible(saved.item > 3);
            }
            if (isDateType(f.tipo)) {
                if (QWidget *a = control(QStringLiteral("DTDESDE_") + f.campo))
                    a->setEnabled(saved.item == 6);
                if (QWidget *b = control(QStringLiteral("DTDHASTA_") + f.campo))
                    b->setEnabled(saved.item == 6);
            }
        }
        // Connected only after the restored index is set, so building a row does not run
        // cambiaOperador and clear the restored value.
        connect(ops, &QComboBox::currentIndexChanged, this, guarded([this, f] { cambiaOperador(f); }));
        ++fila;
    }
    m_contenedor->setMinimumHeight(fila * kRowHeight + 16);
    m_contenedor->setMinimumWidth(540);
}

void TFiltroDinamico::cambiaOperador(const FilterField &f)
{
    auto *ops = qobject_cast<QComboBox *>(control(QStringLiteral("CBO_") + f.campo));
    if (!ops)
        return;
    // -1 (nothing chosen) and 0 (empty entry) both count as no operator.
    const int item = ops->currentIndex();
    if (isNumberType(f.tipo)) {
        if (auto *num = qobject_cast<QDoubleSpinBox *>(control(QStringLiteral("EDT_") + f.campo))) {
            // A row whose operator is removed keeps no old value.
            if (item <= 0)
                num->setValue(0);
            num->setEnabled(item > 0);
        }
    } else if (isTextType(f.tipo)) {
        if (auto *e = qobject_cast<QLineEdit *>(control(QStringLiteral("EDT_") + f.campo))) {
            if (item <= 0)
                e->clear();
            e->setEnabled(item > 0);
        }
        // Operators above 3 show the value list over the edit.
        if (QWidget *l = control(QStringLiteral("LST_") + f.campo))
            l->setVisible(item > 3);
    } else if (isDateType(f.tipo)) {
        auto *desde = qobject_cast<QDateEdit *>(control(QStringLiteral("DTDESDE_") + f.campo));
        auto *hasta = qobject_cast<QDateEdit *>(control(QStringLiteral("DTDHASTA_") + f.campo));
        if (!desde || !hasta)
            return;
        // Operators 1 to 5 fill both dates with a period computed from today, the current dates
        // passed in and changed in place; only operator 6 lets the user set the range by hand.
        if (item >= 1 && item <= 5) {
            QDate from = desde->date(), to = hasta->date();
            filterPeriod(item, today(), from, to);
            desde->setDate(from);
            hasta->setDate(to);
        }
        desde->setEnabled(item == 6);
        hasta->setEnabled(item == 6);
    }
}

FilterState TFiltroDinamico::estadoControles(const FilterField &f) const
{
    FilterState s;
    s.campo = f.campo;
    auto *ops = qobject_cast<QComboBox *>(control(QStringLiteral("CBO_") + f.campo));
    // An unchosen combo (-1) is stored as 0, which generaCondicion skips.
    s.item = ops ? qMax(0, ops->currentIndex()) : 0;
    if (isNumberType(f.tipo)) {
        // Written with '.' and the type's decimals, e.g. 1500 for type 4 gives "1500", 2.5 for
        // type 8 gives "2.50".
        if (auto *num = qobject_cast<QDoubleSpinBox *>(control(QStringLiteral("EDT_") + f.campo)))
            s.valor1 = QString::number(num->value(), 'f', f.tipo == 8 ? 2 : 0);
    } else if (isTextType(f.tipo)) {
        if (auto *e = qobject_cast<QLineEdit *>(control(QStringLiteral("EDT_") + f.campo)))
            s.valor1 = e->text();
    } else if (isDateType(f.tipo)) {
        if (auto *a = qobject_cast<QDateEdit *>(control(QStringLiteral("DTDESDE_") + f.campo)))
            s.valor1 = filterDateText(a->date());
        if (auto *b = qobject_cast<QDateEdit *>(control(QStringLiteral("DTDHASTA_") + f.campo)))
            s.valor2 = filterDateText(b->date());
    }
    return s;
}

QString TFiltroDinamico::generaCondicion()
{
    // All three lists and the visible lines are rebuilt together from scratch, so index i means
    // the same condition in each; ticks set earlier on the lines are lost.
    EstadoFiltro.clear();
    CondicionesFiltro.clear();
    m_lineCampos.clear();
    if (m_lineas)
        m_lineas->clear();
    for (const FilterField &f : std::as_const(CamposFiltro)) {
        const FilterState s = estadoControles(f);
        // Rows with no operator, or that buildFilterLine rejects, produce no line and leave no
        // state, so they come back empty on the next rebuild.
        if (s.item <= 0)
            continue;
        const std::optional<FilterLine> line = buildFilterLine(f, s, today());
        if (!line)
            continue;
        // The state stored is the one buildFilterLine returns, not s itself.
        EstadoFiltro.append(line->state);
        CondicionesFiltro.append(line->fragment);
        m_lineCampos.append(f.campo);
        if (m_lineas) {
            auto *item = new QListWidgetItem(line->sentence, m_lineas);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // New lines start ticked, so the condition returned right after includes all of them.
            item->setCheckState(Qt::Checked);
            item->setToolTip(line->fragment);
        }
    }
    return condicionMarcada();
}

QString TFiltroDinamico::condicionMarcada() const
{
    QStringList parts;
    for (int i = 0; i < CondicionesFiltro.size(); ++i) {
        // A condition counts as ticked when there is no line list or no line at its index.
        const bool ticked = !m_lineas || i >= m_lineas->count() || m_lineas->item(i)->checkState() == Qt::Checked;
        if (ticked)
            parts << CondicionesFiltro[i];
    }
    // Every call also selects the last line.
    if (m_lineas && m_lineas->count() > 0)
        m_lineas->setCurrentRow(m_lineas->count() - 1);
    return joinConditions(parts);
}

void TFiltroDinamico::borraLinea(int line)
{
    if (line < 0 || line >= CondicionesFiltro.size())
        return;
    // The campo is read before removal; the same index is then removed from both lists and from
    // the visible lines, keeping them aligned.
    const QString campo = m_lineCampos.value(line);
    CondicionesFiltro.removeAt(line);
    m_lineCampos.removeAt(line);
    if (m_lineas && line < m_lineas->count())
        delete m_lineas->takeItem(line);
    // Every saved state of that campo is dropped, walking backwards so removals skip nothing.
    // Setting the operator to 0 then runs cambiaOperador, which clears and disables the value
    // editors.
    for (int i = EstadoFiltro.size() - 1; i >= 0; --i)
        if (EstadoFiltro[i].campo == campo)
            EstadoFiltro.removeAt(i);
    // The column's controls are cleared too, or the next generation would bring the line back.
    if (auto *ops = qobject_cast<QComboBox *>(control(QStringLiteral("CBO_") + campo)))
        ops->setCurrentIndex(0);
}

void TFiltroDinamico::limpiaFiltro()
{
    if (m_lineas)
        m_lineas->clear();
    for (const FilterField &f : std::as_const(CamposFiltro)) {
        // Moving the operator to 0 runs cambiaOperador only when the index changes, so the values
        // are also cleared directly for rows already at 0; date editors keep their dates.
        if (auto *ops = qobject_cast<QComboBox *>(control(QStringLiteral("CBO_") + f.campo)))
            ops->setCurrentIndex(0);
        if (auto *num = qobject_cast<QDoubleSpinBox *>(control(QStringLiteral("EDT_") + f.campo)))
            num->setValue(0);
        if (auto *e = qobject_cast<QLineEdit *>(control(QStringLiteral("EDT_") + f.campo)))
            e->clear();
        if (auto *l = qobject_cast<QComboBox *>(control(QStringLiteral("LST_") + f.campo))) {
            // The list is left with no choice and hidden.
            l->setCurrentIndex(-1);
            l->hide();
        }
    }
}

void TFiltroDinamico::fijaCondicion(int idCampo, const QString &valor1, const QString &valor2)
{
    const FilterField *f = campoPorId(idCampo);
    // An unknown id is ignored.
    if (!f)
        return;
    auto *ops = qobject_cast<QComboBox *>(control(QStringLiteral("CBO_") + f->campo));
    // The operator is set first; its change runs cambiaOperador, which enables the editors without
    // clearing them since the index is above 0, so the value written after it stays.
    if (isNumberType(f->tipo)) {
        if (ops)
            ops->setCurrentIndex(1);
        if (auto *num = qobject_cast<QDoubleSpinBox *>(control(QStringLiteral("EDT_") + f->campo))) {
            num->setEnabled(true);
            bool ok = false;
            // Tries the C-locale form first, then the user's locale, e.g. "1234.5", then "1.234,5"
            // in a comma-decimal locale; text that neither reads becomes 0.
            double v = valor1.toDouble(&ok);
            if (!ok)
                v = QLocale().toDouble(valor1, &ok);
            num->setValue(ok ? v : 0);
        }
    } else if (isTextType(f->tipo)) {
        if (ops)
            ops->setCurrentIndex(4);
        if (auto *e = qobject_cast<QLineEdit *>(control(QStringLiteral("EDT_") + f->campo))) {
            e->setText(valor1);
            e->setEnabled(true);
        }
        if (auto *l = qobject_cast<QComboBox *>(control(QStringLiteral("LST_") + f->campo))) {
            l->show();
            // findText gives -1 for a value not in the list, which leaves it visible with nothing
            // chosen.
            l->setCurrentIndex(l->findText(valor1));
        }
    } else if (isDateType(f->tipo)) {
        if (ops)
            ops->setCurrentIndex(6);
        auto *desde = qobject_cast<QDateEdit *>(control(QStringLiteral("DTDESDE_") + f->campo));
        auto *hasta = qobject_cast<QDateEdit *>(control(QStringLiteral("DTDHASTA_") + f->campo));
        // Reads ISO dates first, then the locale's short format.
        auto readDate = [](const QString &t) {
            QDate d = QDate::fromString(t, Qt::ISODate);
            if (!d.isValid())
                d = QLocale().toDate(t, QLocale::ShortFormat);
            return d;
        };
        if (desde && hasta) {
            desde->setDate(readDate(valor1));
            hasta->setDate(readDate(valor2));
            desde->setEnabled(true);
            hasta->setEnabled(true);
        }
    }
    // Rebuilds every line at once, so the new condition shows straight away and all lines come
    // back ticked.
    generaCondicion();
}

} // namespace quorvel

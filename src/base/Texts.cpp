/*
 * Holds the interface texts: a process-wide TextTable loaded from a file, a built-in Spanish table
 * read from resources, and traduce, which walks a window's widgets and actions and replaces each
 * id-like text with its translation. Lookups go through a hash from lower-cased ids to row
 * numbers. txt asks the loaded table first, then the built-in one, and finally returns the number
 * itself. Loading clears the table first, so a failed load leaves it empty and unloaded.
 */
#include "Texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <stdexcept>

namespace quorvel {

namespace {
// readRows cuts longer ids and texts from a file to these lengths.
constexpr int kIdWidth = 10;
constexpr int kTextWidth = 250;
} // namespace

TextTable &textTable()
{
    static TextTable table;
    return table;
}

void TextTable::clear()
{
    m_rows.clear();
    m_index.clear();
    m_loaded = false;
}

namespace {

// The ROW elements of a text file (an XML data packet); false when the file is broken, with the
// reader's complaint and line.
bool readRows(QIODevice &device, QVector<TextTable::Row> &rows, QString *error, qint64 *line)
{
    QXmlStreamReader xml(&device);
    while (!xml.atEnd()) {
        // Every element other than ROW is skipped. A ROW without Recurso or Texto gets an empty
        // value for it.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("ROW"))
            continue;
        const auto attrs = xml.attributes();
        rows.append({attrs.value(QLatin1String("Recurso")).toString().left(kIdWidth),
                     attrs.value(QLatin1String("Texto")).toString().left(kTextWidth)});
    }
    // Rows gathered before an XML error remain in `rows`, but load throws and builtinTexts ignores
    // them.
    if (!xml.hasError())
        return true;
    *error = xml.errorString();
    *line = xml.lineNumber();
    return false;
}

} // namespace

void TextTable::load(const QString &fileName)
{
    clear();
    m_fileName = fileName;
    QFile file(fileName);
    // Because clear() has just run, txt here takes its wording from builtinTexts.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(txt(3016).arg(fileName, file.errorString()).toStdString());
    QVector<Row> rows;
    QString error;
    qint64 line = 0;
    if (!readRows(file, rows, &error, &line))
        throw std::runtime_error(txt(3017).arg(fileName).arg(line).arg(error).toStdString());
    setRows(std::move(rows));
}

void TextTable::setRows(QVector<Row> rows)
{
    clear();
    m_rows = std::move(rows);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString key = m_rows[i].recurso.toLower();
        // Only the first row with an id enters the index. Later rows with the same id, in any
        // letter case, stay in m_rows but are never found.
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
    m_loaded = true;
}

QString TextTable::language() const
{
    const QString base = QFileInfo(m_fileName).completeBaseName().toLower();
    // For example, "en_GB.xml" gives base "en_gb" and so "en"; "spanish.xml" does not match and
    // gives "es". An unloaded table also gives "es".
    static const QRegularExpression code(QStringLiteral("^([a-z]{2})([_-].*)?$"));
    const QRegularExpressionMatch m = code.match(base);
    return m_loaded && m.hasMatch() ? m.captured(1) : QStringLiteral("es");
}

bool TextTable::find(const QString &id, QString *text) const
{
    if (id.isEmpty() || !m_loaded)
        return false;
    const auto it = m_index.constFind(id.toLower());
    // A row with empty text counts as absent, so lookup returns the id unchanged and txt moves on
    // to the built-in table.
    if (it == m_index.constEnd() || m_rows[*it].texto.isEmpty())
        return false;
    *text = m_rows[*it].texto;
    return true;
}

QString TextTable::lookup(const QString &text) const
{
    QString found;
    // Any text can be passed: "1234" becomes its translation, while "Name" comes back unchanged
    // unless some id equals "name".
    return find(text, &found) ? found : text;
}

const TextTable &builtinTexts()
{
    // Read without load(): its own messages come from here.
    static const TextTable table = [] {
        TextTable t;
        QFile file(QStringLiteral(":/texts/es.xml"));
        QVector<TextTable::Row> rows;
        QString error;
        qint64 line = 0;
        if (file.open(QIODevice::ReadOnly) && readRows(file, rows, &error, &line))
            t.setRows(std::move(rows));
        return t;
    }();
    return table;
}

QString buscaTraduccion(const QString &text) { return textTable().lookup(text); }

QString txt(int id)
{
    const QString key = QString::number(id);
    QString text;
    // For example, txt(95) looks up "95"; if the loaded file lacks it or has an empty text for it,
    // the built-in Spanish text is used.
    if (textTable().find(key, &text) || builtinTexts().find(key, &text))
        return text;
    return key;
}

namespace {

void translateAction(QAction *a)
{
    a->setText(buscaTraduccion(a->text()));
    a->setToolTip(buscaTraduccion(a->toolTip()));
    a->setStatusTip(buscaTraduccion(a->statusTip()));
}

void translateHeader(QAbstractItemModel *model, Qt::Orientation o)
{
    if (!model)
        return;
    const int n = o == Qt::Horizontal ? model->columnCount() : model->rowCount();
    for (int i = 0; i < n; ++i) {
        const QString t = model->headerData(i, o).toString();
        if (!t.isEmpty())
            model->setHeaderData(i, o, buscaTraduccion(t));
    }
}

void translateWidget(QWidget *w, bool keepComboSelection)
{
    // Combo boxes: items in order, then the first item becomes the current one, unless the combo
    // is bound to data (it then keeps the stored value's item).
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, buscaTraduccion(combo->itemText(i)));
        // Translating items does not move the selection; this line is what makes the combo show
        // its first item.
        if (combo->count() > 0 && !keepComboSelection && !combo->property("dataBound").toBool())
            combo->setCurrentIndex(0);
        if (combo->isEditable() && combo->lineEdit())
            combo->lineEdit()->setPlaceholderText(buscaTraduccion(combo->lineEdit()->placeholderText()));
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        // A new text sets the button's shortcut to its mnemonic: a key given by code (Ins, F2,
        // Ctrl+N) stays unless the translated text brings a mnemonic of its own.
        const QKeySequence shortcut = button->shortcut();
        const QString text = buscaTraduccion(button->text());
        button->setText(text);
        // Restores the shortcut that setText replaced, unless the translated text carries a
        // mnemonic of its own.
        if (QKeySequence::mnemonic(text).isEmpty())
            button->setShortcut(shortcut);
        button->setToolTip(buscaTraduccion(button->toolTip()));
        return;
    }
    if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(buscaTraduccion(label->text()));
        return;
    }
    if (auto *box = qobject_cast<QGroupBox *>(w)) {
        box->setTitle(buscaTraduccion(box->title()));
        return;
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setTabText(i, buscaTraduccion(tabs->tabText(i)));
            tabs->setTabToolTip(i, buscaTraduccion(tabs->tabToolTip(i)));
        }
        return;
    }
    if (auto *list = qobject_cast<QListWidget *>(w)) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setText(buscaTraduccion(list->item(i)->text()));
        return;
    }
    if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
        QTreeWidgetItem *h = tree->headerItem();
        for (int i = 0; h && i < h->columnCount(); ++i)
            h->setText(i, buscaTraduccion(h->text(i)));
        return;
    }
    if (auto *table = qobject_cast<QTableView *>(w)) {
        // Only the horizontal headers are translated, and the new text is written into the model,
        // so other views sharing that model see it too.
        translateHeader(table->model(), Qt::Horizontal);
        return;
    }
    if (auto *toolbar = qobject_cast<QToolBar *>(w)) {
        toolbar->setWindowTitle(buscaTraduccion(toolbar->windowTitle()));
        return;
    }
    if (auto *menu = qobject_cast<QMenu *>(w)) {
        menu->setTitle(buscaTraduccion(menu->title()));
        return;
    }
    // Any widget of another kind gets only its tooltip translated.
    if (!w->toolTip().isEmpty())
        w->setToolTip(buscaTraduccion(w->toolTip()));
}

} // namespace

void traduce(QWidget *window, bool keepComboSelection)
{
    if (!window)
        return;
    window->setWindowTitle(buscaTraduccion(window->windowTitle()));
    // The window's own actions are handled here; the loop below skips them.
    for (QAction *a : window->actions())
        translateAction(a);
    const QList<QObject *> children = window->findChildren<QObject *>();
    for (QObject *o : children) {
        if (auto *a = qobject_cast<QAction *>(o)) {
            // Actions that belong to the window but were never added to it, and actions owned by
            // child objects, are translated here.
            if (a->parent() != window || !window->actions().contains(a))
                translateAction(a);
            continue;
        }
        auto *w = qobject_cast<QWidget *>(o);
        // A keepText widget is skipped, but its children are still visited, because findChildren
        // returns all descendants in one flat list.
        if (!w || w->property("keepText").toBool())
            continue;
        // A child window gets only its caption here; the widgets inside it are reached separately
        // through the same flat list.
        if (w->isWindow()) {
            w->setWindowTitle(buscaTraduccion(w->windowTitle()));
            continue;
        }
        translateWidget(w, keepComboSelection);
    }
}

} // namespace quorvel

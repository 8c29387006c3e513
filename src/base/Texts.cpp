#include "Texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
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

void TextTable::load(const QString &fileName)
{
    clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("No se puede abrir el fichero de textos %1: %2").arg(fileName, file.errorString()).toStdString());
    QXmlStreamReader xml(&file);
    QVector<Row> rows;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("ROW"))
            continue;
        const auto attrs = xml.attributes();
        Row row{attrs.value(QLatin1String("Recurso")).toString().left(kIdWidth),
                attrs.value(QLatin1String("Texto")).toString().left(kTextWidth)};
        rows.append(row);
    }
    if (xml.hasError())
        throw std::runtime_error(QStringLiteral("Fichero de textos %1 dañado (línea %2): %3")
                                     .arg(fileName)
                                     .arg(xml.lineNumber())
                                     .arg(xml.errorString())
                                     .toStdString());
    m_rows = std::move(rows);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString key = m_rows[i].recurso.toLower();
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
    m_loaded = true;
}

QString TextTable::lookup(const QString &text) const
{
    if (text.isEmpty() || !m_loaded)
        return text;
    const auto it = m_index.constFind(text.toLower());
    if (it == m_index.constEnd())
        return text;
    const QString &found = m_rows[*it].texto;
    return found.isEmpty() ? text : found;
}

QString buscaTraduccion(const QString &text) { return textTable().lookup(text); }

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

void translateWidget(QWidget *w)
{
    // Combo boxes: items in order, then the first item becomes the current one, unless the combo
    // is bound to data (it then keeps the stored value's item).
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, buscaTraduccion(combo->itemText(i)));
        if (combo->count() > 0 && !combo->property("dataBound").toBool())
            combo->setCurrentIndex(0);
        if (combo->isEditable() && combo->lineEdit())
            combo->lineEdit()->setPlaceholderText(buscaTraduccion(combo->lineEdit()->placeholderText()));
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->setText(buscaTraduccion(button->text()));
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
    if (!w->toolTip().isEmpty())
        w->setToolTip(buscaTraduccion(w->toolTip()));
}

} // namespace

void traduce(QWidget *window)
{
    if (!window)
        return;
    window->setWindowTitle(buscaTraduccion(window->windowTitle()));
    for (QAction *a : window->actions())
        translateAction(a);
    const QList<QObject *> children = window->findChildren<QObject *>();
    for (QObject *o : children) {
        if (auto *a = qobject_cast<QAction *>(o)) {
            if (a->parent() != window || !window->actions().contains(a))
                translateAction(a);
            continue;
        }
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        if (w->isWindow()) {
            w->setWindowTitle(buscaTraduccion(w->windowTitle()));
            continue;
        }
        translateWidget(w);
    }
}

} // namespace quorvel

/*
 * Builds a dialog that lets the user pick one field from a tree read from the VFIELDS view. carga
 * clears and refills the tree. Picking an item that has a parent enables OK and writes
 * "Parent.Field" into the hidden label, which etiqueta returns once exec has ended.
 */
#include "TFBscCampos.h"
#include "browse/Attempt.h"

#include "base/Icons.h"
#include "base/Texts.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"

#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// A value that parses wholly as an integer is taken as a text id and looked up with txt; any other
// value, such as "Cliente", is shown as it is.
QString translatedText(const QVariant &v)
{
    bool number = false;
    const int id = v.toString().toInt(&number);
    return number ? txt(id) : v.toString();
}

} // namespace

TFBscCampos::TFBscCampos(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FBscCampos"));
    setWindowTitle(txt(301));
    auto *layout = new QVBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("ArbolPlan"));
    m_tree->setHeaderHidden(true);
    layout->addWidget(m_tree);
    m_etiqueta = new QLabel(this);
    m_etiqueta->setObjectName(QStringLiteral("Etiqueta"));
    m_etiqueta->hide();
    layout->addWidget(m_etiqueta);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(txt(2), QDialogButtonBox::AcceptRole);
    m_ok->setIcon(themeIcon(QStringLiteral("dialog-ok")));
    m_ok->setEnabled(false);
    QPushButton *no = buttons->addButton(txt(4), QDialogButtonBox::RejectRole);
    no->setIcon(themeIcon(QStringLiteral("dialog-cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // A null item, as after clear, or a top-level item leaves OK disabled; a top-level item still
    // puts its own name alone in the label.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, guarded([this](QTreeWidgetItem *item) {
        if (!item) {
            m_ok->setEnabled(false);
            return;
        }
        QTreeWidgetItem *parentItem = item->parent();
        m_ok->setEnabled(parentItem != nullptr);
        m_etiqueta->setText(parentItem ? parentItem->text(0) + QLatin1Char('.') + item->text(0) : item->text(0));
    }));
    // Accepts only while OK is enabled, so a double click on a top-level item keeps the dialog
    // open.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, guarded([this] {
        if (m_ok->isEnabled())
            accept();
    }));
    resize(360, 480);
}

void TFBscCampos::carga()
{
    m_tree->clear();
    TDatos *d = TDatos::instance();
    // Without a connected data module the tree is left empty.
    if (!d || !d->isConnected())
        return;
    QHash<int, QTreeWidgetItem *> items;
    QList<QPair<int, QTreeWidgetItem *>> pending; // parent id, item
    fb::Statement st(d->db(), QStringLiteral("SELECT ID, TRADUCCION, PADRE FROM VFIELDS ORDER BY ORDEN, ID"));
    st.execute();
    while (st.fetch()) {
        auto *item = new QTreeWidgetItem(QStringList{translatedText(st.value(1))});
        items.insert(st.value(0).toInt(), item);
        pending.append({st.value(2).toInt(), item});
    }
    // Items are attached only after every row is read, so a child may come before its parent in
    // the ORDEN order. A PADRE of 0, or one naming no row read, makes a top-level item: rows (5,
    // Cliente, 0) and (7, Nombre, 5) give Cliente with the child Nombre, labelled
    // "Cliente.Nombre".
    for (const auto &[parent, item] : std::as_const(pending)) {
        if (QTreeWidgetItem *p = parent != 0 ? items.value(parent) : nullptr)
            p->addChild(item);
        else
            m_tree->addTopLevelItem(item);
    }
    m_tree->expandAll();
}

QString TFBscCampos::etiqueta() const { return m_etiqueta->text(); }

} // namespace quorvel

/*
 * Shows the document folders of ZFolders as a tree in a chooser dialog and lets the user add,
 * rename in place and delete folders before picking one. carga rereads the whole dataset, sorts it
 * and rebuilds every tree item. Each item keeps its folder id and last saved name in item data
 * roles, which the button, rename and delete handlers read back. Changes are written through
 * datos(), then either reloaded with carga or patched into the item text with m_loading set, so
 * the itemChanged signal that patching raises is not taken for a user rename.
 */
#include "TFCarpetas.h"

#include "base/Icons.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/WindowLayout.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "documents/DocumentStore.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvel {

namespace {

// Folder id of each item; toInt on an item without it gives 0, the same value currentId uses for
// "no item".
constexpr int kIdRole = Qt::UserRole;
// Name as last saved, so renamed can tell a real edit from an unchanged one and put the old text
// back when the write fails.
constexpr int kNameRole = Qt::UserRole + 1;

// One ZFolders row as read by carga; a parent of 0 marks a top-level folder, since those are
// placed first at the top of the tree.
struct Folder
{
    int id;
    QString name;
    int parent;
};

} // namespace

TFCarpetas::TFCarpetas(QWidget *parent) : FirstShowDialog(parent)
{
    setObjectName(QStringLiteral("FCarpetas"));
    setWindowTitle(QStringLiteral("4412"));
    setSizeGripEnabled(true);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvCarpetas"));
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabels({QStringLiteral("331")});
    m_tree->header()->hide();
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers); // F2 and the button, never the root
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setUniformRowHeights(true);
    // The filter is what turns Ins, Del, F2 and Enter on the tree into commands; see eventFilter.
    m_tree->installEventFilter(this);

    struct Def
    {
        const char *name;
        const char *caption;
        const char *icon;
        int hint;
    };
    // Each entry gives the object name, caption, theme icon and tooltip text id; button() later
    // finds buttons by these object names.
    const Def defs[] = {
        {"btNueva", "174", "folder-new", 4414},   {"btRenombrar", "4408", "edit-rename", 4415},
        {"btBorrar", "172", "edit-delete", 4416}, {"btSelect", "5", "dialog-ok", 4417},
        {"btFin", "6", "window-close", 3724},
    };
    // The folder's own actions beside the tree; choosing and closing below, as in every chooser.
    auto *actions = new QVBoxLayout;
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    for (const Def &d : defs) {
        auto *b = new QPushButton(themeIcon(QLatin1String(d.icon)), QLatin1String(d.caption), this);
        b->setObjectName(QLatin1String(d.name));
        b->setToolTip(txt(d.hint));
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
        // Placement goes by object name, so btSelect and btFin go in the bottom row and every
        // other entry goes in the column beside the tree.
        const bool choice =
            QLatin1String(d.name) == QLatin1String("btSelect") || QLatin1String(d.name) == QLatin1String("btFin");
        if (choice)
            bottom->addWidget(b);
        else
            actions->addWidget(b);
        m_buttons.append(b);
    }
    actions->addStretch();
    // With autoDefault off on all buttons, focusing another button never takes the default away
    // from btSelect.
    button(QStringLiteral("btSelect"))->setDefault(true);

    auto *middle = new QHBoxLayout;
    middle->addWidget(m_tree, 1);
    middle->addLayout(actions);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    connect(button(QStringLiteral("btNueva")), &QPushButton::clicked, this, guarded(this, &TFCarpetas::nuevaCarpeta));
    connect(button(QStringLiteral("btRenombrar")), &QPushButton::clicked, this, guarded(this, &TFCarpetas::renombra));
    connect(button(QStringLiteral("btBorrar")), &QPushButton::clicked, this, guarded(this, &TFCarpetas::borraCarpeta));
    // OK only closes when a folder is current; with no item chosenId is 0 and the click does
    // nothing.
    connect(button(QStringLiteral("btSelect")), &QPushButton::clicked, this, guarded([this] {
        if (chosenId() > 0)
            accept();
    }));
    connect(button(QStringLiteral("btFin")), &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, guarded([this] {
        if (chosenId() > 0)
            accept();
    }));
    // itemChanged also fires for text set by code (carga, renamed's show), which renamed filters
    // out through m_loading.
    connect(m_tree, &QTreeWidget::itemChanged, this, guarded([this](QTreeWidgetItem *item) { renamed(item); }));
    connect(m_tree, &QTreeWidget::currentItemChanged, this, guarded([this] { actualizaBotones(); }));
    resize(520, 440);
    // Before the first carga there is no current item, so the id is 0 and rename, delete and
    // select start disabled.
    actualizaBotones();
}

TFCarpetas::~TFCarpetas() = default;

// One shared function for the whole process; the default wraps QInputDialog::getText and gives
// nullopt on Cancel. Assigning through the returned reference replaces it for every later call.
TFCarpetas::NameAsker &TFCarpetas::nameAsker()
{
    static NameAsker asker = [](QWidget *parent, const QString &title,
                                const QString &prompt) -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return name;
    };
    return asker;
}

// Linear search by object name, null for an unknown name; callers dereference the result directly,
// so only names from defs may be passed.
QPushButton *TFCarpetas::button(const QString &name) const
{
    for (QPushButton *b : m_buttons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

int TFCarpetas::currentId() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->data(0, kIdRole).toInt() : 0;
}

int TFCarpetas::chosenId() const { return currentId(); }

// Pre-order walk over every item, returning the first one with that id, or null when the folder is
// not in the tree.
QTreeWidgetItem *TFCarpetas::itemOf(int folderId) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kIdRole).toInt() == folderId)
            return *it;
    return nullptr;
}

void TFCarpetas::carga(int folderId)
{
    QList<Folder> folders;
    attempt([&] {
        Dataset &f = datos().ZFolders;
        // Refresh when already open, so rows written since the last load appear; open otherwise.
        f.isActive() ? f.refresh() : f.open();
        for (f.first(); !f.eof(); f.next())
            folders.append({f.field(QStringLiteral("ID")).asInteger(),
                            f.field(QStringLiteral("DESCRIPCION")).asString(),
                            f.field(QStringLiteral("PADRE")).asInteger()});
    });
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // Root (id 1) first, then names case-insensitively with digits compared as numbers ("Folder 2"
    // before "Folder 10"); equal names fall back to id, so their order stays fixed between loads.
    std::sort(folders.begin(), folders.end(), [&collator](const Folder &a, const Folder &b) {
        if ((a.id == 1) != (b.id == 1))
            return a.id == 1; // the root first
        const int c = collator.compare(a.name, b.name);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    // Grouping runs over the already sorted list, so each parent's list of children is in name
    // order and siblings appear sorted.
    QHash<int, QList<int>> children; // parent -> indexes into folders, in name order
    for (int i = 0; i < folders.size(); ++i)
        children[folders[i].parent].append(i);

    m_loading = true;
    m_tree->clear();
    // Top-down from the top-level folders; each folder is placed once, so a chain that loops
    // back on itself ends. Folders no chain from the top reaches (a broken or looping parent
    // link) are shown at the top level, so they can still be seen, renamed or deleted.
    QSet<int> placed;
    // Breadth-first from one folder, using a queue of (folder index, parent item) pairs. Example:
    // folders 2 and 3 naming each other as parent are never reached from 0; the later pass places
    // 2 at the top, 3 under it, and 2 again is skipped as already placed.
    const auto place = [&](int index, QTreeWidgetItem *under) {
        QList<std::pair<int, QTreeWidgetItem *>> pending{{index, under}};
        while (!pending.isEmpty()) {
            const auto [i, parentItem] = pending.takeFirst();
            const Folder &folder = folders[i];
            if (placed.contains(folder.id))
                continue;
            placed.insert(folder.id);
            auto *item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
            item->setText(0, folder.name);
            item->setData(0, kIdRole, folder.id);
            item->setData(0, kNameRole, folder.name);
            item->setIcon(0, themeIcon(folder.id == 1 ? QStringLiteral("folder-documents") : QStringLiteral("folder"),
                                       {QStringLiteral("folder")}));
            Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            // Only ids above 1 are editable in place, matching the guards in actualizaBotones and
            // renamed.
            if (folder.id > 1)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            for (int child : children.value(folder.id))
                pending.append({child, item});
        }
    };
    // Reachable folders go under their real parents first; only what is left goes to the top level
    // in the pass below.
    for (int i : children.value(0))
        place(i, nullptr);
    for (int i = 0; i < folders.size(); ++i)
        if (!placed.contains(folders[i].id))
            place(i, nullptr);
    m_tree->expandAll();
    // Falls back to the first top-level item, which is the root when the root's parent is 0, since
    // the root sorts first.
    QTreeWidgetItem *current = folderId > 0 ? itemOf(folderId) : nullptr;
    if (!current)
        current = m_tree->topLevelItem(0);
    m_tree->setCurrentItem(current);
    if (current)
        m_tree->scrollToItem(current);
    // The flag is cleared only after the selection is set, so nothing raised by the rebuild runs a
    // rename.
    m_loading = false;
    actualizaBotones();
}

void TFCarpetas::actualizaBotones()
{
    // 0 means no item, 1 the root, anything higher an ordinary folder: the root can be chosen but
    // never renamed or deleted.
    const int id = currentId();
    button(QStringLiteral("btRenombrar"))->setEnabled(id > 1);
    button(QStringLiteral("btBorrar"))->setEnabled(id > 1);
    button(QStringLiteral("btSelect"))->setEnabled(id > 0);
}

void TFCarpetas::nuevaCarpeta()
{
    const std::optional<QString> asked = nameAsker()(this, txt(330), txt(331));
    // Cancel leaves silently; only a name that is blank after trimming is reported.
    if (!asked)
        return;
    const QString name = asked->trimmed();
    if (name.isEmpty()) {
        mensaje(txt(4413));
        return;
    }
    // The new folder goes inside the current one; with no current item the parent is 0, which
    // carga shows at the top level.
    const int parent = currentId();
    int made = 0;
    Dataset &f = datos().ZFolders;
    const bool ok = attempt([&] {
        if (!f.isActive())
            f.open();
        f.append();
        f.field(QStringLiteral("DESCRIPCION")).setValue(name);
        f.field(QStringLiteral("PADRE")).setValue(parent);
        f.post();
        // The id is read back after post and handed to carga, which selects the new folder, or the
        // first top-level item when no such id is in the tree.
        made = f.field(QStringLiteral("ID")).asInteger();
    });
    // A failed append or post can leave the dataset mid-edit; cancelling drops the half-made row
    // so the next write on ZFolders does not start from it.
    if (!ok && f.isEditing())
        f.cancel();
    if (ok)
        carga(made);
    // The event filter only acts while the tree has focus, so focus goes back there after the
    // dialog.
    m_tree->setFocus(Qt::OtherFocusReason);
}

void TFCarpetas::renombra()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    // F2 reaches here through eventFilter whatever the button state, so the root check is
    // repeated.
    if (item->data(0, kIdRole).toInt() <= 1) {
        mensaje(txt(4411));
        return;
    }
    m_tree->setFocus(Qt::OtherFocusReason);
    // editItem opens the editor despite NoEditTriggers; the typed text comes back through
    // itemChanged into renamed.
    m_tree->editItem(item, 0);
}

void TFCarpetas::renamed(QTreeWidgetItem *item)
{
    if (m_loading || !item)
        return;
    const int id = item->data(0, kIdRole).toInt();
    const QString old = item->data(0, kNameRole).toString();
    const QString name = item->text(0).trimmed();
    // Writes the display text and the saved name with m_loading set, because setText raises
    // itemChanged again.
    const auto show = [this, item](const QString &text) {
        m_loading = true;
        item->setText(0, text);
        item->setData(0, kNameRole, text);
        m_loading = false;
    };
    // Compared after trimming: old "Docs" and typed "Docs  " give the same name, so nothing is
    // written and the display drops the spaces.
    if (name == old) {
        show(old);
        return;
    }
    if (id <= 1 || name.isEmpty()) {
        show(old);
        if (name.isEmpty())
            mensaje(txt(4413));
        return;
    }
    Dataset &f = datos().ZFolders;
    bool found = true;
    const bool ok = attempt([&] {
        if (!f.isActive())
            f.open();
        // The row may have been deleted since the tree was built; then nothing is written and the
        // tree is rebuilt below.
        if (!f.locate(QStringLiteral("ID"), id)) {
            found = false;
            return;
        }
        f.edit();
        f.field(QStringLiteral("DESCRIPCION")).setValue(name);
        f.post();
    });
    if (!ok && f.isEditing())
        f.cancel();
    if (!found) { // gone meanwhile: show what there is
        carga(currentId());
        return;
    }
    // On a failed write the old saved name is shown, so the tree matches the table.
    show(ok ? name : old);
}

void TFCarpetas::borraCarpeta()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    const int id = item->data(0, kIdRole).toInt();
    if (id <= 1) {
        mensaje(txt(4411));
        return;
    }
    // Every deletion is confirmed once; a second confirmation follows only when the folder holds
    // something.
    if (!Confirm(txt(329)))
        return;
    const QString name = item->text(0);
    // A top-level item has no parent item, so the selection falls back to the root after deleting
    // it.
    const int parentId = item->parent() ? item->parent()->data(0, kIdRole).toInt() : 1;
    bool children = false;
    // When the check itself fails nothing is deleted.
    if (!attempt([&] { children = folderHasChildren(datos().db(), id); }))
        return;
    // Refusing the second confirmation reports it and leaves the folder and its contents as they
    // are.
    if (children && !Confirm(txt(4409).arg(name))) {
        mensaje(txt(4410).arg(name));
        return;
    }
    // Sub-folders and documents move to the parent in the same transaction as the deletion.
    const StoreResult r = deleteFolder(datos().db(), id, children);
    if (!r.ok)
        mensaje(r.error);
    // After a deletion the selection moves to the parent; after a failure the same folder stays
    // selected.
    carga(r.ok ? parentId : id);
    m_tree->setFocus(Qt::OtherFocusReason);
}

void TFCarpetas::showEvent(QShowEvent *event)
{
    FirstShowDialog::showEvent(event);
    // Reloaded on every show, selecting FId, so folders changed elsewhere since the last show
    // appear.
    carga(FId);
    m_tree->setFocus(Qt::OtherFocusReason);
}

void TFCarpetas::done(int result)
{
    // accept and reject both pass through done, so the layout is saved on every way out.
    saveWindowLayout(this);
    QDialog::done(result);
}

bool TFCarpetas::eventFilter(QObject *watched, QEvent *event)
{
    // Keys typed into a name being edited in place (they reach the tree when the editor lets
    // them go) are not commands.
    if (watched != m_tree || event->type() != QEvent::KeyPress || !m_tree->hasFocus())
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Any modifier other than the keypad one leaves the key alone (Ctrl+Del is not a delete);
    // keypad Enter carries KeypadModifier and still selects.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return QDialog::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Insert:
        nuevaCarpeta();
        return true;
    case Qt::Key_Delete:
        borraCarpeta();
        return true;
    case Qt::Key_F2:
        renombra();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Going through the button keeps its enabled state in force: click() on a disabled button
        // does nothing.
        button(QStringLiteral("btSelect"))->click();
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

} // namespace quorvel

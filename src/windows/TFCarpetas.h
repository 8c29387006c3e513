#pragma once

#include "browse/WindowLayout.h"
#include <functional>
#include <optional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel {

// The folder window (ZFolders): the tree of document folders from the top-level ones down,
// named by their descriptions. New makes a folder inside the selected one; rename (in place) and
// delete never touch the root folder (1). A folder that still holds folders or documents is
// deleted only when the user lets them move to its parent. Select closes with OK on the
// selected folder, Close with Rejected. Keys: arrows, F2 rename, Ins new, Del delete, Enter
// select, Esc close.
class TFCarpetas : public FirstShowDialog
{
    Q_OBJECT
public:
    explicit TFCarpetas(QWidget *parent = nullptr);
    ~TFCarpetas() override;

    // Folder selected on show (the first one when 0 or not there).
    int FId = 0;
    // The folder selected: what a caller takes after OK; 0 when none.
    int chosenId() const;

    QTreeWidget *tree() const { return m_tree; }
    QPushButton *button(const QString &name) const;
    QTreeWidgetItem *itemOf(int folderId) const;

    // Reads the folders and builds the tree again, keeping the selection on folderId.
    void carga(int folderId = 0);
    void nuevaCarpeta();
    void renombra();
    void borraCarpeta();

    // Asks a folder's name: the name, or nothing when the user backs out. Tests put their own
    // here.
    using NameAsker =
        std::function<std::optional<QString>(QWidget *parent, const QString &title, const QString &prompt)>;
    static NameAsker &nameAsker();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void renamed(QTreeWidgetItem *item);
    void actualizaBotones();
    int currentId() const;

    QTreeWidget *m_tree;
    QList<QPushButton *> m_buttons;
    bool m_loading = false;
};

} // namespace quorvel

/*
 * Runs the list's dynamic filter: it shows and hides the floating filter frame, turns its fields
 * or marked lines into the condition in m_condFiltro, shows FCondicion() in Memo1 and then reruns
 * the search. Each change to FFiltro is made while m_busy is set. The line list's itemChanged
 * handler checks that flag, so it does not call marcaLineas again while the filter is being
 * rebuilt. The filter's state is saved as one FILTRO row per user and grid. The floating frame's
 * top and width are kept in the user's layout store.
 */
#include "TFBusqueda.h"
#include "browse/Attempt.h"

#include "GridExport.h"
#include "RecordGrid.h"
#include "TFFields.h"
#include "TFNewFilter.h"
#include "WindowLayout.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "data/Catalog.h"
#include "data/FormsStore.h"
#include "data/SqlText.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

// The list's dynamic filter: its floating window, its lines and where the window was left.

namespace quorvel {

void TFBusqueda::muestraFiltro(bool on)
{
    // The Esc action is enabled only while the frame is shown. While the frame is hidden, Esc is
    // left to the window's other handlers.
    m_cerrarFiltro->setEnabled(on);
    if (on) {
        // The frame is a loose child of the window, not part of a layout, so raise keeps it above
        // the splitter it floats over.
        jvFiltro->raise();
        jvFiltro->show();
        // Typing starts at the first combo box of the field area. If the area has no combo box,
        // focus stays where it was.
        if (QWidget *first = scrlCampos->findChild<QComboBox *>())
            first->setFocus();
    } else {
        jvFiltro->hide();
    }
}

void TFBusqueda::aplicaFiltro()
{
    // m_busy is set while the condition is regenerated so that the line list's itemChanged handler
    // ignores changes made by code.
    m_busy = true;
    m_condFiltro = FFiltro->generaCondicion();
    m_busy = false;
    // This must follow the assignment above, so the memo shows the condition that the search is
    // about to use.
    Memo1->setPlainText(FCondicion());
    muestraFiltro(false);
    ejecutaBusqueda();
}

void TFBusqueda::marcaLineas()
{
    // Unlike aplicaFiltro, this takes the condition from the marked lines and leaves the frame as
    // it is. It is the common tail of line checks, borraLinea and busquedaAmpliada.
    m_condFiltro = FFiltro->condicionMarcada();
    Memo1->setPlainText(FCondicion());
    ejecutaBusqueda();
}

void TFBusqueda::borraLinea()
{
    if (cblFiltro->count() == 0)
        return;
    m_busy = true;
    // With no current row, currentRow() is -1, and qMax turns it into 0, so the first line is
    // removed.
    FFiltro->borraLinea(qMax(0, cblFiltro->currentRow()));
    m_busy = false;
    marcaLineas();
}

void TFBusqueda::limpiaFiltro()
{
    m_busy = true;
    FFiltro->limpiaFiltro();
    // The condition is regenerated after clearing, so m_condFiltro and the memo match the emptied
    // filter. The frame's visibility is left alone.
    m_condFiltro = FFiltro->generaCondicion();
    m_busy = false;
    Memo1->setPlainText(FCondicion());
    ejecutaBusqueda();
}

void TFBusqueda::guardaFiltro()
{
    TDatos *d = TDatos::instance();
    // Without a database or a positive grid id, nothing is saved and no message is shown.
    if (!d || FGridId <= 0)
        return;
    const QString state = serializeFilterState(FFiltro->EstadoFiltro);
    try {
        // Each user's filter is a row of their own; the shared row is never overwritten.
        const QVariant own = fb::queryValue(d->db(), QStringLiteral("SELECT FIRST 1 ID FROM FILTRO WHERE GRID = ? AND "
                                                                    "USUARIO = ? ORDER BY POR_DEFECTO DESC, ID"),
                                            {FGridId, d->currentUserId()});
        // No row, or a null ID, means the user has no filter of their own yet. A default row is
        // then inserted, named after the user cut to 100 characters.
        if (own.isValid() && !own.isNull()) {
            fb::execute(d->db(), QStringLiteral("UPDATE FILTRO SET TABLA = ? WHERE ID = ?"), {state, own});
        } else {
            const int id = d->nuevoID(QStringLiteral("FILTRO"));
            fb::execute(d->db(),
                        QStringLiteral("INSERT INTO FILTRO (ID, GRID, POR_DEFECTO, CONDICION, TABLA, NOMBRE, USUARIO) "
                                       "VALUES (?, ?, 1, '', ?, ?, ?)"),
                        {id, FGridId, state, d->currentUserName().left(100), d->currentUserId()});
        }
        // An open ZFiltro is refreshed so that it sees the new or updated row.
        if (d->ZFiltro.isActive())
            d->ZFiltro.refresh();
    } catch (const fb::DbError &e) {
        // Database errors end in a message to the user and are not rethrown.
        mensaje(txt(32) + QStringLiteral("\n\n") + e.message());
    }
}

void TFBusqueda::busquedaAmpliada(int idCampo, const QString &caption)
{
    const FilterField *f = FFiltro->campoPorId(idCampo);
    // An unknown field id does nothing.
    if (!f)
        return;
    ModalDialog<TFNewFilter> dialog(this);
    QStringList lista;
    // The value list is fetched only for fields that have one. If the fetch fails, the dialog
    // opens without a list instead of the call being aborted.
    if (!f->lista.isEmpty()) {
        try {
            lista = buscaColumnLista(idCampo);
        } catch (const std::exception &) {
        }
    }
    dialog->prepara(caption, f->tipo, lista);
    // Cancelling leaves the filter unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_busy = true;
    FFiltro->fijaCondicion(idCampo, dialog->valor1(), dialog->valor2());
    m_busy = false;
    marcaLineas();
}

namespace {

// Where the user left the floating filter is kept with their window layouts; without the
// database the defaults stand.
void withLayoutStore(const QObject &window, const std::function<void(FormsStore &, const QString &)> &use)
{
    TDatos *d = TDatos::instance();
    if (!d || !d->isConnected())
        return;
    try {
        FormsStore store(d->db(), d->currentUserId());
        // The section comes from the window's object name, so windows with different names keep
        // separate positions.
        use(store, FormsStore::sectionFor(window.objectName()));
    } catch (const fb::DbError &) {
    }
}

} // namespace

void TFBusqueda::restaurarPanelFiltro()
{
    withLayoutStore(*this, [this](FormsStore &store, const QString &section) {
        // The current top and width are the defaults, so missing keys leave the geometry as it is.
        const int top = store.readInt(section, QStringLiteral("jvFiltro.Top"), jvFiltro->y());
        const int width = store.readInt(section, QStringLiteral("jvFiltro.Width"), jvFiltro->width());
        // Only the top and the width are restored, and both are bounded. For example, a stored
        // width of 2000 becomes 1600, 120 becomes 300, and a top of -20 becomes 0.
        jvFiltro->setGeometry(jvFiltro->x(), qMax(0, top), qBound(300, width, 1600), jvFiltro->height());
    });
}

void TFBusqueda::guardarPanelFiltro()
{
    withLayoutStore(*this, [this](FormsStore &store, const QString &section) {
        store.writeInt(section, QStringLiteral("jvFiltro.Top"), jvFiltro->y());
        store.writeInt(section, QStringLiteral("jvFiltro.Width"), jvFiltro->width());
    });
}

bool TFBusqueda::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on jvFiltro in buildFloatingFilter. Only key presses delivered to
    // the frame are handled here, and returning true consumes them.
    if (watched == jvFiltro && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            muestraFiltro(false);
            m_grid->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            aplicaFiltro();
            return true;
        }
    }
    // Any other event goes to the default handling.
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvel

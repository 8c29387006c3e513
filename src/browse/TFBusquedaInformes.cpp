/*
 * Handles the list window's reports and exports. It loads the report catalogue for FGrupoInformes
 * into ArbolInf, enables preview and design only when a report is chosen, and prints the current
 * rows through the reports module. It also makes PDF documents for the chosen keys behind a
 * progress dialog that can be cancelled, and writes the grid to a CSV or XLSX file. Tree items
 * store indices into m_informes, so cargaInformes must run before informeActual can return an
 * entry.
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

// The list's report tree, the PDF documents of its rows and the spreadsheet export.

namespace quorvel {

void TFBusqueda::cargaInformes()
{
    // The tree and the list are cleared together so that no item keeps an index into an older
    // catalogue.
    ArbolInf->clear();
    m_informes.clear();
    TDatos *d = TDatos::instance();
    if (!d || !d->isConnected()) {
        // The buttons are reset even without a connection, which leaves them disabled.
        informeElegido();
        return;
    }
    try {
        m_informes = reports::reportCatalogue(d->db(), FGrupoInformes);
    } catch (const fb::DbError &) {
        // No report catalogue: the tree stays empty.
    }
    // This is the first pass: every item is created and keyed by its id. A parent can then be
    // found whatever its place in the catalogue. For example, an entry whose parent is 7 still
    // finds 7 when 7 comes later.
    QHash<int, QTreeWidgetItem *> items;
    for (qsizetype i = 0; i < m_informes.size(); ++i) {
        auto *item = new QTreeWidgetItem(QStringList{m_informes[i].name});
        // UserRole holds the entry's index in m_informes, which informeActual reads back.
        item->setData(0, Qt::UserRole, int(i));
        items.insert(m_informes[i].id, item);
    }
    for (qsizetype i = 0; i < m_informes.size(); ++i) {
        QTreeWidgetItem *item = items.value(m_informes[i].id);
        const int parent = m_informes[i].parent;
        // An entry whose parent is 0, itself, or an unknown id becomes a top-level folder. Any
        // other entry becomes a document under its parent.
        if (QTreeWidgetItem *p = parent != 0 && parent != m_informes[i].id ? items.value(parent) : nullptr) {
            p->addChild(item);
            item->setIcon(0, themeIcon(QStringLiteral("x-office-document")));
        } else {
            ArbolInf->addTopLevelItem(item);
            item->setIcon(0, themeIcon(QStringLiteral("folder")));
        }
    }
    // Everything is expanded because buildReportsPanel makes the items unexpandable by the user.
    ArbolInf->expandAll();
    informeElegido();
}

const reports::CatalogueEntry *TFBusqueda::informeActual() const
{
    const QTreeWidgetItem *item = ArbolInf->currentItem();
    if (!item || !item->parent())
        return nullptr; // the root row is no report
    const int i = item->data(0, Qt::UserRole).toInt();
    // The range check keeps an index from a stale item from reaching outside m_informes.
    return i >= 0 && i < m_informes.size() ? &m_informes[i] : nullptr;
}

void TFBusqueda::informeElegido()
{
    // Both buttons need the reports module and a chosen child item. When the module is missing,
    // the tooltips add the text that says why.
    const bool report = reports::reportsAvailable() && informeActual() != nullptr;
    m_btPreview->setEnabled(report);
    m_btDesign->setEnabled(report);
    const QString why = reports::reportsAvailable() ? QString() : QStringLiteral(" — ") + txt(3525);
    m_btPreview->setToolTip(txt(109) + why);
    m_btDesign->setToolTip(txt(3524) + why);
}

void TFBusqueda::btPreviewClick()
{
    const reports::CatalogueEntry *entry = informeActual();
    if (!entry || !ZBusca.isActive())
        return;
    esperaCarga();
    const int selected = m_grid->selectedCount();
    // Confirmation is asked only for a partial selection that reaches kMaxKeys. A selection equal
    // to the full record count, or one below the limit, goes ahead without asking.
    if (selected > 0 && selected < ZBusca.recordCount() && selected >= kMaxKeys && !Confirm(txt(302)))
        return;
    // claveSeleccion runs before FClaves is passed to printReport.
    claveSeleccion();
    // The report's own ordering wins. Without one, the grid's current sort field is used.
    const QString order = !entry->orderBy.isEmpty() ? entry->orderBy : ZBusca.sortField();
    // (no wait cursor: the preview that follows is a window of its own, used at once)
    if (!reports::printReport(*entry, FClaves, FCondicion(), order))
        mensaje(txt(4432).arg(entry->templateName));
}

void TFBusqueda::btDesignClick()
{
    if (const reports::CatalogueEntry *entry = informeActual())
        reports::designReport(*entry);
}

void TFBusqueda::btToPdfClick()
{
    // A window with no document type set does nothing here.
    if (!ZBusca.isActive() || FTipoDoc.isEmpty())
        return;
    esperaCarga();
    // The rows to act on: the selected ones, else the current one.
    const QList<QVariant> keys = clavesSeleccionadas();
    const int rows = int(keys.size());
    if (rows == 0) {
        mensaje(txt(545));
        return;
    }
    // Unlike preview, too many rows are refused outright with no choice to go on.
    if (rows >= kMaxKeys) {
        mensaje(txt(302));
        return;
    }
    if (!Confirm(txt(546)))
        return;
    QStringList ids;
    for (const QVariant &k : keys)
        ids << QString::number(k.toLongLong());
    // A count and Cancel while the documents are made; those made are kept when it is cancelled.
    QProgressDialog progress(txt(547), txt(4267), 0, rows, this);
    progress.setWindowModality(Qt::WindowModal);
    // A minimum duration of 0 shows the dialog at once instead of after Qt's usual delay.
    progress.setMinimumDuration(0);
    progress.setValue(0);
    const QString failures =
        reports::generatePdfs(ids.join(QLatin1Char(',')), FTipoDoc, [&progress](int done, int total) {
            // The maximum is reset on each call because the total comes from generatePdfs. The
            // label counts the one in progress: with done 2 of 5, it shows 3 of 5.
            progress.setMaximum(total);
            progress.setValue(done);
            progress.setLabelText(txt(547) + QStringLiteral("\n") + txt(4268).arg(done + 1).arg(total));
            // Processing events keeps the Cancel button working. Returning false asks generatePdfs
            // to stop.
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    progress.reset();
    // The list is reloaded after the run, even when it was cancelled.
    aReloadExecute();
    if (!failures.isEmpty())
        mensaje(failures);
}

bool TFBusqueda::exportar(const QString &fileName)
{
    esperaCarga();
    const ExportTable table = exportTableOf(*m_grid);
    QString error;
    // A name ending in .csv, in any case, gives CSV. Every other name gives XLSX, so both "a.CSV"
    // and "a.txt" follow their own rule. The error text is collected but only the result is
    // returned.
    const bool ok = fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? writeCsv(table, fileName, &error)
                                                                                   : writeXlsx(table, fileName, &error);
    return ok;
}

void TFBusqueda::btExcelClick()
{
    if (!ZBusca.isActive() || ZBusca.isEmpty() || !Confirm(txt(550)))
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    // Slashes in the title would turn into folders in the path, so they become dashes.
    const QString base = QString(windowTitle()).replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString name =
        folder + QLatin1Char('/') + base + QLatin1Char(' ') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + QStringLiteral(".xlsx");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = exportar(name);
    // The cursor is restored before any message box appears.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        mensaje(txt(3536).arg(name));
        return;
    }
    // m_lastExport is set only after a successful write.
    m_lastExport = name;
    // Under a screen the spreadsheet opens for the user; without one (tests) the file is enough.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QDesktopServices::openUrl(QUrl::fromLocalFile(name));
}

} // namespace quorvel

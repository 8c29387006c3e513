/*
 * Backup and restore dialogs and the backup made on closing, all sharing one runner. Each dialog
 * collects file paths in its constructor, then its done() hands backupDatabase or restoreDatabase
 * to runWithProgress. runWithProgress runs that work on a worker thread under a modal progress
 * dialog refreshed by a timer, and rethrows any failure on the calling thread, where attempt
 * reports it. The outcome is kept in m_result so resultado() can read it after the dialog closes.
 * registerBackupWindows makes both dialogs openable by name as fresh dialogs.
 */
#include "BackupWindows.h"

#include "base/Globals.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "data/TDatos.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

namespace quorvel {

// The work reports a step text and a per-mille value through its callback, and the callback
// returns false once Cancel was pressed so the work can stop. The step text is shared under the
// mutex; progress and cancel are shared as atomics.
void runWithProgress(QWidget *parent, const QString &caption, const std::function<void(const BackupProgress &)> &work)
{
    std::atomic<int> permille{0};
    std::atomic<bool> cancel{false};
    QMutex lock;
    QString step = caption;
    std::exception_ptr failure;
    // The thread captures these locals by reference, which holds only because this function waits
    // for the worker before returning.
    QThread *worker = QThread::create([&] {
        try {
            work([&](const QString &s, int p) {
                {
                    QMutexLocker l(&lock);
                    step = s;
                }
                permille = p;
                return !cancel.load();
            });
        } catch (...) {
            // An exception cannot leave the thread, so it is stored here and rethrown on the
            // caller's thread once the worker is joined.
            failure = std::current_exception();
        }
    });
    // The range 0 to 1000 matches the per-mille values the work reports.
    QProgressDialog progress(caption, txt(4267), 0, 1000, parent);
    progress.setObjectName(QStringLiteral("FProgreso"));
    progress.setWindowTitle(caption);
    progress.setWindowModality(Qt::WindowModal);
    // With auto close and auto reset off, reaching 1000 neither hides nor resets the dialog before
    // the worker has ended; it closes at the end.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    progress.setMinimumWidth(420);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        // The work only sees the flag at its next progress report, so stopping can lag.
        cancel = true;
        progress.setLabelText(txt(4515));
        progress.show(); // stays up until the work has stopped
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &progress, [&] {
        progress.setValue(permille.load());
        // After Cancel, the step text is no longer copied in, so the cancelling message stays
        // visible.
        if (!cancel.load()) {
            QMutexLocker l(&lock);
            progress.setLabelText(step);
        }
    });
    // This local loop keeps the interface answering and quits when the thread's finished signal
    // arrives.
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    poll.start(100);
    progress.show();
    loop.exec();
    // Waiting ensures the thread has fully returned before it is deleted and the captured locals
    // go out of scope.
    worker->wait();
    delete worker;
    poll.stop();
    progress.close();
    if (failure)
        std::rethrow_exception(failure);
}

namespace {

QWidget *fileRow(QLineEdit *edit, QPushButton *browse, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(edit, 1);
    h->addWidget(browse);
    return row;
}

QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

QString companyName()
{
    return QFileInfo(TDatos::instance()->params().database).completeBaseName();
}

} // namespace

TFCopiaSeguridad::TFCopiaSeguridad(QWidget *parent) : TFDlg(parent, QStringLiteral("FCopiaSeguridad"))
{
    setWindowTitle(QStringLiteral("4502"));
    auto *form = new QFormLayout(panel());
    m_file = new QLineEdit(panel());
    m_file->setObjectName(QStringLiteral("edFichero"));
    m_file->setMinimumWidth(380);
    // The default name is the database file's base name, then today's date as yyyyMMdd, then .fbk,
    // placed in Documents.
    m_file->setText(QDir(documentsFolder())
                        .filePath(QStringLiteral("%1-%2.fbk")
                                      .arg(companyName(), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))));
    auto *browse = new QPushButton(QStringLiteral("4505"), panel());
    browse->setObjectName(QStringLiteral("btExaminar"));
    form->addRow(QStringLiteral("4504"), fileRow(m_file, browse, panel()));
    m_verify = new QCheckBox(QStringLiteral("4506"), panel());
    m_verify->setObjectName(QStringLiteral("cbComprobar"));
    m_verify->setChecked(true);
    form->addRow(QString(), m_verify);
    connect(browse, &QPushButton::clicked, this, guarded([this] {
        const QString f = QFileDialog::getSaveFileName(this, txt(4502), m_file->text(), txt(4513));
        if (!f.isEmpty())
            m_file->setText(f.endsWith(QLatin1String(".fbk"), Qt::CaseInsensitive) ? f : f + QStringLiteral(".fbk"));
    }));
}

// Only an accepted dialog runs the backup; cancelling closes at once. On a failed or incomplete
// run the dialog stays open.
void TFCopiaSeguridad::done(int result)
{
    if (result != QDialog::Accepted) {
        TFDlg::done(result);
        return;
    }
    const QString file = m_file->text().trimmed();
    const bool verify = m_verify->isChecked();
    bool ran = attempt(
        [&] {
            const fb::ConnectionParams params = TDatos::instance()->params();
            runWithProgress(this, txt(4502), [&](const BackupProgress &progress) {
                m_result = backupDatabase(params, file, verify, false, progress);
            });
        },
        txt(4502));
    if (!ran)
        return; // told; the dialog stays with what was typed
    // A run that returns without a completed copy shows a message and leaves the dialog open.
    if (!m_result.completed) {
        mensaje(txt(4509));
        return;
    }
    // The row counts of all tables are summed into a 64-bit total for the summary message, which
    // also shows the file and the number of tables.
    qint64 rows = 0;
    for (qint64 n : std::as_const(m_result.tableRows))
        rows += n;
    QString text = txt(4507).arg(m_result.file).arg(m_result.tableRows.size()).arg(QLocale().toString(rows));
    if (m_result.verified)
        text += QStringLiteral("\n\n") + txt(4508);
    mensaje(text);
    TFDlg::done(result);
}

TFRestaurar::TFRestaurar(QWidget *parent) : TFDlg(parent, QStringLiteral("FRestaurar"))
{
    setWindowTitle(QStringLiteral("4503"));
    auto *form = new QFormLayout(panel());
    m_backup = new QLineEdit(panel());
    m_backup->setObjectName(QStringLiteral("edCopia"));
    m_backup->setMinimumWidth(380);
    auto *browseBackup = new QPushButton(QStringLiteral("4505"), panel());
    browseBackup->setObjectName(QStringLiteral("btExaminarCopia"));
    form->addRow(QStringLiteral("4504"), fileRow(m_backup, browseBackup, panel()));
    m_target = new QLineEdit(panel());
    m_target->setObjectName(QStringLiteral("edDestino"));
    const QString folder = QFileInfo(TDatos::instance()->params().database).absolutePath();
    m_target->setText(QDir(folder).filePath(
        QStringLiteral("%1-restaurada-%2.fdb").arg(companyName(), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))));
    auto *browseTarget = new QPushButton(QStringLiteral("4505"), panel());
    browseTarget->setObjectName(QStringLiteral("btExaminarDestino"));
    form->addRow(QStringLiteral("4510"), fileRow(m_target, browseTarget, panel()));
    connect(browseBackup, &QPushButton::clicked, this, guarded([this] {
        const QString f = QFileDialog::getOpenFileName(this, txt(4503), documentsFolder(), txt(4513));
        if (!f.isEmpty())
            m_backup->setText(f);
    }));
    connect(browseTarget, &QPushButton::clicked, this, guarded([this] {
        // No overwrite question is asked here; the dialog only chooses a name.
        const QString f = QFileDialog::getSaveFileName(this, txt(4503), m_target->text(), txt(4514), nullptr,
                                                       QFileDialog::DontConfirmOverwrite);
        if (!f.isEmpty())
            m_target->setText(f.endsWith(QLatin1String(".fdb"), Qt::CaseInsensitive) ? f : f + QStringLiteral(".fdb"));
    }));
}

// Follows the same pattern as the backup dialog: the restore runs only on accept, and the dialog
// stays open on failure or an incomplete result.
void TFRestaurar::done(int result)
{
    if (result != QDialog::Accepted) {
        TFDlg::done(result);
        return;
    }
    const QString backup = m_backup->text().trimmed(), target = m_target->text().trimmed();
    const bool ran = attempt(
        [&] {
            const fb::ConnectionParams server = TDatos::instance()->params();
            runWithProgress(this, txt(4503), [&](const BackupProgress &progress) {
                m_result = restoreDatabase(server, backup, target, progress);
            });
        },
        txt(4503));
    if (!ran)
        return;
    if (!m_result.completed) {
        mensaje(txt(4512));
        return;
    }
    mensaje(txt(4511).arg(m_result.database));
    TFDlg::done(result);
}

// Nothing happens when no backup folder is set or no data module exists. The copy is always
// verified, and old copies are pruned only after a completed copy, so a failed run never removes
// older backups.
void automaticBackupOnClose(QWidget *parent)
{
    const StartupSettings &s = globals().settings;
    if (s.backupFolder.trimmed().isEmpty() || !TDatos::instance())
        return;
    const fb::ConnectionParams params = TDatos::instance()->params();
    attempt(
        [&] {
            // The folder is created first in case the settings name one that does not exist yet.
            QDir().mkpath(s.backupFolder);
            const QString file = automaticBackupName(s.backupFolder, params.database);
            BackupResult r;
            runWithProgress(parent, txt(4516), [&](const BackupProgress &progress) {
                r = backupDatabase(params, file, true, false, progress);
            });
            if (r.completed)
                pruneAutomaticBackups(s.backupFolder, params.database, s.backupsKept);
        },
        txt(4518));
}

// DialogFresh creation means each opening builds a new dialog with fresh defaults.
void registerBackupWindows()
{
    registerModuleWindow(QStringLiteral("TFCopiaSeguridad"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFCopiaSeguridad(parent); });
    registerModuleWindow(QStringLiteral("TFRestaurar"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFRestaurar(parent); });
}

} // namespace quorvel

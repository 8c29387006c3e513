#pragma once

#include "browse/TFDlg.h"
#include "data/Backup.h"

class QCheckBox;
class QLineEdit;

namespace quorvel {

// Runs a backup or a restore on a worker thread under a progress bar with Cancel; the interface
// keeps answering. Rethrows what the work threw.
void runWithProgress(QWidget *parent, const QString &caption, const std::function<void(const BackupProgress &)> &work);

// "Copia de seguridad": the file (in the user's Documents folder by default) and whether to
// check it by restoring it into a scratch database.
class TFCopiaSeguridad : public TFDlg
{
    Q_OBJECT
public:
    explicit TFCopiaSeguridad(QWidget *parent = nullptr);
    QLineEdit *fichero() const { return m_file; }
    QCheckBox *comprobar() const { return m_verify; }
    // The copy made, for whoever asks after the dialog closed.
    const BackupResult &resultado() const { return m_result; }

protected:
    void done(int result) override;

private:
    QLineEdit *m_file;
    QCheckBox *m_verify;
    BackupResult m_result;
};

// "Restaurar": a backup into a new database file, never over an existing one.
class TFRestaurar : public TFDlg
{
    Q_OBJECT
public:
    explicit TFRestaurar(QWidget *parent = nullptr);
    QLineEdit *copia() const { return m_backup; }
    QLineEdit *destino() const { return m_target; }
    const RestoreResult &resultado() const { return m_result; }

protected:
    void done(int result) override;

private:
    QLineEdit *m_backup;
    QLineEdit *m_target;
    RestoreResult m_result;
};

// The backup made when the program closes, when quorvel.ini names a folder for it; keeps the
// newest copies the settings ask for. A failure is told and does not stop the closing.
void automaticBackupOnClose(QWidget *parent);

void registerBackupWindows();

} // namespace quorvel

/*
 * Edits the current ZDoc row: date, description, a read-only folder path chosen through
 * TFCarpetas, and the read-only stored file name with an icon for its kind. The file panel shows
 * only for a row already saved; during an insert a notice shows instead. Attaching, scanning and
 * mail first save any pending edits, then work on the document by its ID and reload it through
 * recarga(). guardar() does a plain save unless the date moves to another year; then it saves with
 * the old date and moves date and file together. Closing offers to save modified edits.
 */
#include "TFDoc.h"

#include "BoundControls.h"
#include "ListPictures.h"
#include "TFCarpetas.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/DbControls.h"
#include "core/Documents.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"
#include "documents/DocumentStore.h"

#include <QAction>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>

namespace quorvel {

namespace {

QPushButton *panelButton(QWidget *parent, const char *name, const QString &caption, const QString &icon,
                         const QStringList &fallbacks, int hint)
{
    auto *b = new QPushButton(themeIcon(icon, fallbacks), caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(txt(hint));
    // Without auto-default, the Return key does not click these buttons.
    b->setAutoDefault(false);
    b->setMinimumWidth(110);
    return b;
}

} // namespace

TFDoc::TFDoc(QWidget *parent) : TMyForm(parent, QStringLiteral("FDoc"))
{
    setWindowTitle(QStringLiteral("428"));
    Dataset *d = &datos().ZDoc;
    setActiveSource(d);
    setNuevoAllowed(false); // a document always belongs to the owner its picker made it for

    QGridLayout *g = addPage(QStringLiteral("428"), QStringLiteral("tsDocumento"));
    QWidget *page = g->parentWidget();

    m_fecha = bound<DBDate>(page, d, "FECHA");
    m_fecha->setMinimumWidth(130);
    auto *descripcion = bound<DBEdit>(page, d, "DESCRIPCION");
    descripcion->setMinimumWidth(360);

    m_carpeta = new QLineEdit(page);
    m_carpeta->setObjectName(QStringLiteral("edCarpeta"));
    // The path box is for display only. The folder changes only through the folder button or F4.
    m_carpeta->setReadOnly(true);
    m_carpeta->setFocusPolicy(Qt::NoFocus);
    m_btCarpeta = new QToolButton(page);
    m_btCarpeta->setObjectName(QStringLiteral("btCarpeta"));
    m_btCarpeta->setIcon(themeIcon(QStringLiteral("folder-open"), {QStringLiteral("folder")}));
    m_btCarpeta->setToolTip(txt(4405));
    auto *lbCarpeta = new QLabel(QStringLiteral("331"), page);
    lbCarpeta->setObjectName(QStringLiteral("lbCarpeta"));
    lbCarpeta->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbCarpeta->setBuddy(m_btCarpeta);

    m_nombre = bound<DBEdit>(page, d, "NOMBRE");
    // Read-only here: the name is set by the storing operations, not typed.
    m_nombre->setControlReadOnly(true);
    m_nombre->setFocusPolicy(Qt::NoFocus);
    m_nombre->setPlaceholderText(txt(4421));
    // muestraArchivo() sets this action's icon and its visibility.
    m_picture = m_nombre->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_picture->setObjectName(QStringLiteral("imArchivo"));

    // The file arrives through these once the document has its ID.
    m_filePanel = new QWidget(page);
    m_filePanel->setObjectName(QStringLiteral("pnArchivo"));
    m_btFichero = panelButton(m_filePanel, "btFichero", QStringLiteral("4400"), QStringLiteral("document-open"),
                              {QStringLiteral("document-import")}, 4401);
    m_btScan = panelButton(m_filePanel, "btScan", QStringLiteral("590"), QStringLiteral("scanner"),
                           {QStringLiteral("document-scan")}, 4402);
    m_btOutlook = panelButton(m_filePanel, "btOutlook", QStringLiteral("157"), QStringLiteral("internet-mail"),
                              {QStringLiteral("mail-message")}, 4403);
    auto *pl = new QHBoxLayout(m_filePanel);
    pl->setContentsMargins(0, 4, 0, 0);
    pl->addWidget(m_btFichero);
    pl->addWidget(m_btScan);
    pl->addWidget(m_btOutlook);
    pl->addStretch();
    m_aviso = new QLabel(QStringLiteral("4404"), page);
    m_aviso->setObjectName(QStringLiteral("lbGuardarAntes"));
    m_aviso->setWordWrap(true);
    m_aviso->setStyleSheet(QStringLiteral("color: palette(dark);"));

    const auto caption = [](DbControl *control) {
        QLabel *l = control->label();
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    g->addWidget(caption(m_fecha), 0, 0);
    g->addWidget(m_fecha, 0, 1, Qt::AlignLeft);
    g->addWidget(caption(descripcion), 1, 0);
    g->addWidget(descripcion, 1, 1, 1, 2);
    g->addWidget(lbCarpeta, 2, 0);
    g->addWidget(m_carpeta, 2, 1);
    g->addWidget(m_btCarpeta, 2, 2);
    g->addWidget(caption(m_nombre), 3, 0);
    g->addWidget(m_nombre, 3, 1);
    g->addWidget(m_filePanel, 4, 1, 1, 2);
    g->addWidget(m_aviso, 5, 1, 1, 2);
    g->setColumnStretch(1, 1);
    g->setRowStretch(6, 1);

    connect(m_btCarpeta, &QToolButton::clicked, this, guarded(this, &TFDoc::eligeCarpeta));
    connect(m_btFichero, &QPushButton::clicked, this, guarded(this, &TFDoc::adjuntaArchivo));
    connect(m_btScan, &QPushButton::clicked, this, guarded([this] { abreVentana(QStringLiteral("TFScan")); }));
    connect(m_btOutlook, &QPushButton::clicked, this, guarded([this] { abreVentana(QStringLiteral("TFOutlook")); }));
    auto *f4 = new QShortcut(QKeySequence(Qt::Key_F4), this);
    connect(f4, &QShortcut::activated, this, guarded(this, &TFDoc::eligeCarpeta));
    auto *attach = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    // A shortcut fires whatever the widgets' state, so Ctrl+O checks the same visibility and
    // enabled state the button has.
    connect(attach, &QShortcut::activated, this, guarded([this] {
        if (m_filePanel->isVisible() && m_btFichero->isEnabled())
            adjuntaArchivo();
    }));
    resize(600, 270);
    // Called once the widgets exist. Earlier calls from the base return at the m_filePanel check.
    ActiveSourceStateChange();
}

TFDoc::~TFDoc() = default;

std::function<QString(QWidget *)> &TFDoc::fileChooser()
{
    // A single function-local chooser serves every window, so replacing it changes every later
    // adjuntaArchivo().
    static std::function<QString(QWidget *)> chooser = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, txt(304));
    };
    return chooser;
}

int TFDoc::documentId() const
{
    const Dataset &d = datos().ZDoc;
    // 0 when there is no current row.
    return d.isActive() && !d.isEmpty() ? d.field(QStringLiteral("ID")).asInteger() : 0;
}

void TFDoc::actualizaControles()
{
    TMyForm::actualizaControles();
    muestraCarpeta();
    muestraArchivo();
    // Scanning needs the TFScan window to be registered. Mail also needs the company's OUTLOOK
    // setting to equal 1.
    m_btScan->setEnabled(isModuleWindowRegistered(QStringLiteral("TFScan")));
    m_btOutlook->setEnabled(isModuleWindowRegistered(QStringLiteral("TFOutlook")) &&
                            datos().empresa(QStringLiteral("OUTLOOK")).toInt() == 1);
}

void TFDoc::muestraCarpeta()
{
    const Dataset &d = datos().ZDoc;
    // With no current row the path falls back to folder 1, the same row the root name is read
    // from.
    const int folder = d.isActive() && !d.isEmpty() ? d.field(QStringLiteral("CARPETA")).asInteger() : 1;
    QString path, root;
    attempt([&] {
        fb::Connection &c = datos().db();
        path = buscaNombreCarpeta(c, folder);
        root = fb::queryValue(c, QStringLiteral("SELECT DESCRIPCION FROM CARPETAS WHERE ID = 1")).toString();
    });
    // The root is left out of paths: an empty path is the root, shown by its name.
    m_carpeta->setText(path.isEmpty() ? root : path);
    m_carpeta->setToolTip(m_carpeta->text());
}

void TFDoc::muestraArchivo()
{
    const Dataset &d = datos().ZDoc;
    const QString ext = d.isActive() && !d.isEmpty() ? d.field(QStringLiteral("EXT")).asString() : QString();
    QPixmap picture = documentPicture(ext);
    // An extension with no known picture gets a generic icon. An empty extension gets none, and
    // the action is hidden.
    if (picture.isNull() && !ext.trimmed().isEmpty())
        picture = themeIcon(QStringLiteral("text-x-generic"), {QStringLiteral("unknown")}).pixmap(16, 16);
    m_picture->setIcon(QIcon(picture));
    m_picture->setVisible(!picture.isNull());
}

void TFDoc::ActiveSourceStateChange()
{
    TMyForm::ActiveSourceStateChange();
    if (!m_filePanel)
        return; // still being built
    const Dataset *d = activeSource();
    const bool inserting = d && d->state() == Dataset::State::Insert;
    // A row being edited still counts as saved, so the file panel stays visible while it is
    // edited.
    const bool saved = d && d->isActive() && !d->isEmpty() && !inserting;
    m_filePanel->setVisible(saved);
    m_aviso->setVisible(inserting);
}

void TFDoc::showEvent(QShowEvent *event)
{
    // Each showing starts on the first page with freshly read controls.
    pageControl()->setCurrentIndex(0);
    actualizaControles();
    TMyForm::showEvent(event);
}

void TFDoc::recarga(int id)
{
    attempt([id] { buscaDoc(id); });
    actualizaControles();
}

bool TFDoc::guardar()
{
    // Pushes the controls' pending values into the dataset first; a value it rejects stops the
    // save.
    if (!DbControl::commitAll(this))
        return false;
    Dataset &d = datos().ZDoc;
    // Nothing pending counts as a successful save.
    if (!d.isActive() || !d.isEditing())
        return true;
    Field &fecha = d.field(QStringLiteral("FECHA"));
    if (fecha.isNull()) {
        mensaje(txt(4419));
        m_fecha->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const bool inserting = d.state() == Dataset::State::Insert;
    const QDate newDate = fecha.asDate();
    const QDate oldDate = fecha.oldValue().toDate();
    // If the old year is N and the new one is also N, this is a plain save; if the new year is
    // N+1, the move path below runs. An edited row with no valid old date also takes the move
    // path.
    if (inserting || (oldDate.isValid() && oldDate.year() == newDate.year())) {
        // The file, if any, stays in its folder: a plain save.
        const bool ok = TMyForm::guardar();
        if (ok && inserting)
            recarga(documentId());
        return ok;
    }
    // Another year: the rest is saved with the old date, then the date moves with the file, so
    // the row never points at a folder that does not hold its file.
    const int id = documentId();
    attempt([&] { fecha.setValue(oldDate); });
    // The base save writes the old date, since fecha was just set back to it.
    if (!TMyForm::guardar()) {
        // On failure the typed date goes back in, if the row is still editing.
        if (d.isEditing())
            attempt([&] { fecha.setValue(newDate); });
        actualizaControles();
        return false;
    }
    // Moves the date and the file by ID. The reload runs whatever the outcome, so the window shows
    // what is stored.
    const StoreResult moved = changeDocumentDate(datos().db(), id, newDate);
    recarga(id);
    if (!moved.ok) {
        // The user's date stays typed in, with the reason.
        attempt([&] {
            d.edit();
            d.field(QStringLiteral("FECHA")).setValue(newDate);
        });
        actualizaControles();
        // The message joins text 4418 with the store's error.
        mensaje(txt(4418) + QLatin1Char(' ') + moved.error);
        return false;
    }
    return true;
}

bool TFDoc::puedeCerrar()
{
    if (!DbControl::commitAll(this))
        return false;
    Dataset &d = datos().ZDoc;
    if (!d.isActive() || !d.isEditing())
        return true;
    // Unmodified edits, or a declined confirmation, are cancelled and the window may close. A
    // confirmed save lets it close only if guardar() succeeds.
    if (!d.modified() || !Confirm(txt(146))) {
        d.cancel();
        return true;
    }
    return guardar();
}

void TFDoc::adjuntaArchivo()
{
    Dataset &d = datos().ZDoc;
    if (!d.isActive() || d.isEmpty() || d.state() == Dataset::State::Insert)
        return; // the stored name needs the document's ID
    const QString source = fileChooser()(this);
    // An empty name means the chooser was cancelled.
    if (source.isEmpty())
        return;
    // Pending edits are saved first; a failed save stops the attach.
    if (d.isEditing() && !guardar())
        return;
    const int id = documentId();
    // The reload runs even after a failure, so the name and icon match the store.
    const StoreResult r = attachFile(datos().db(), id, source);
    recarga(id);
    if (!r.ok)
        mensaje(r.error);
}

void TFDoc::eligeCarpeta()
{
    Dataset &d = datos().ZDoc;
    if (!d.isActive() || d.isEmpty())
        return;
    ModalDialog<TFCarpetas> folders(this);
    // Opens the folder window on the document's current folder.
    folders->FId = d.field(QStringLiteral("CARPETA")).asInteger();
    // A cancel, or a choice of zero or less, leaves the folder unchanged.
    if (folders.exec() != QDialog::Accepted || folders->chosenId() <= 0)
        return;
    const int chosen = folders->chosenId();
    // Only puts the row in edit; the new folder is stored with the next save. The path shows it at
    // once.
    attempt([&] {
        if (!d.isEditing())
            d.edit();
        d.field(QStringLiteral("CARPETA")).setValue(chosen);
    });
    muestraCarpeta();
}

void TFDoc::abreVentana(const QString &className)
{
    Dataset &d = datos().ZDoc;
    // Same conditions as attaching: the window must be registered and the row saved.
    if (!isModuleWindowRegistered(className) || !d.isActive() || d.isEmpty() || d.state() == Dataset::State::Insert)
        return;
    if (d.isEditing() && !guardar())
        return;
    const int id = documentId();
    // A -1 result skips the reload. Any other result reloads, as that window may have stored a
    // file.
    if (openModuleWindow(className, this) != -1)
        recarga(id);
}

void TFDoc::abreRegistro(const QString &argument)
{
    attempt([&] {
        // Any argument other than "new" goes through toInt, so non-numeric text looks up ID 0. A
        // document not found shows a message with the argument.
        if (argument == QLatin1String("new")) {
            nuevoDoc();
        } else if (buscaDoc(argument.toInt())) {
            datos().ZDoc.edit(); // as from its picker
        } else {
            mensaje(txt(4422).arg(argument));
        }
    });
    // Controls are refreshed whatever the outcome.
    actualizaControles();
}

} // namespace quorvel

/*
 * Edits one text column of a dataset's current record in a rich-text window, usually the single
 * shared instance. bind attaches the window to a dataset and column, and a DatasetModel relays
 * that dataset's notices. load reads the field into the QTextEdit, as RTF through RtfCodec or else
 * as plain text, and records it as the stored baseline. Typing restarts a 300 ms single-shot timer
 * whose flush writes the document back as RTF, putting the record into edit if it is not already.
 * m_busy, set through BusyScope, marks the dataset changes the editor makes itself, so
 * followDataset reloads only for changes made elsewhere. closeQuery runs before rebinding, closing
 * or replacing the text, and either posts, reverts or keeps the editor where it is.
 */
#include "TFEditMail.h"

#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/RtfCodec.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/TFBscCampos.h"
#include "core/Parties.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "data/TDatos.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The text colours offered, in the order of the colour list; the last entry is "Automatic".
struct NamedColour
{
    // Text id of the colour's name, used both as the menu entry's caption and in the action's
    // object name.
    int text;
    // Colour as 0xRRGGBB; it becomes the swatch and the action's data, which ponColor receives
    // when the entry is picked.
    QRgb rgb;
};
// Each entry becomes one checkable action of the colour menu, in this order; the automatic choice
// is appended after a separator, with no colour data.
constexpr NamedColour kColours[] = {
    {4040, 0x000000}, {4041, 0x800000}, {4042, 0x008000}, {4043, 0x808000}, {4044, 0x000080}, {4045, 0x800080},
    {4046, 0x008080}, {4047, 0x808080}, {4048, 0xC0C0C0}, {4049, 0xFF0000}, {4050, 0x00FF00}, {4051, 0xFFFF00},
    {4052, 0x0000FF}, {4053, 0xFF00FF}, {4054, 0x00FFFF}, {4055, 0xFFFFFF},
};

// A 16x16 pixmap filled with the colour, shown as the icon beside a colour menu entry.
QIcon swatch(const QColor &colour)
{
    QPixmap p(16, 16);
    p.fill(colour);
    return QIcon(p);
}

// Flags a change made by the editor itself, so the dataset's notices it causes are not taken
// for somebody else's.
class BusyScope
{
public:
    // Restores the flag's earlier value instead of clearing it, so scopes can nest and the flag
    // stays set until the outermost one ends.
    explicit BusyScope(bool &flag) : m_flag(flag), m_was(flag) { flag = true; }
    ~BusyScope() { m_flag = m_was; }

private:
    bool &m_flag;
    bool m_was;
};

// UTF-8 is used when the bytes decode without error; otherwise Latin-1, which maps every byte to a
// character and so cannot fail.
QString readTextFile(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder latin(QStringDecoder::Latin1);
    return latin.decode(bytes);
}

} // namespace

TFEditMail::TFEditMail(QWidget *parent) : FirstShowDialog(parent)
{
    setObjectName(QStringLiteral("FEditMail"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    m_editor = new QTextEdit(this);
    m_editor->setObjectName(QStringLiteral("Editor"));
    m_editor->setAcceptRichText(true);
    m_editor->setTabChangesFocus(false);
    // Both are filtered: the viewport for clicks and moves over links, the editor itself for focus
    // loss, which flushes pending typing.
    m_editor->viewport()->installEventFilter(this);
    m_editor->installEventFilter(this);
    m_editor->viewport()->setMouseTracking(true);

    // The actions must exist before the toolbars, which look them up by object name, and before
    // the connections below that fetch aDeshacer, aRehacer and aPegar.
    buildActions();
    buildToolBars();

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    m_position = new QLabel(status);
    m_position->setObjectName(QStringLiteral("lbPosicion"));
    m_position->setProperty("keepText", true);
    m_position->setMinimumWidth(140);
    m_modified = new QLabel(status);
    m_modified->setObjectName(QStringLiteral("lbModificado"));
    m_modified->setProperty("keepText", true);
    m_modified->setMinimumWidth(100);
    status->addWidget(m_position);
    status->addWidget(m_modified, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_fileBar);
    layout->addWidget(m_formatBar);
    layout->addWidget(m_editor, 1);
    layout->addWidget(status);
    resize(820, 600);

    // The document is written to the field 300 ms after the last change rather than at each
    // keystroke; flush and revertColumn find this timer by its object name to stop it.
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("tmEscritura"));
    timer->setSingleShot(true);
    timer->setInterval(300);
    connect(timer, &QTimer::timeout, this, guarded([this] { flush(); }));
    // Changes the editor makes under m_busy (load, nuevo) do not start the timer, and neither does
    // a document that is not marked modified.
    connect(m_editor->document(), &QTextDocument::contentsChanged, this, [this, timer] {
        textChanged();
        if (!m_busy && m_editor->document()->isModified())
            timer->start();
    });
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, [this] { caretMoved(); });
    connect(m_editor, &QTextEdit::currentCharFormatChanged, this, [this] { caretMoved(); });
    connect(m_editor, &QTextEdit::selectionChanged, this, [this] { caretMoved(); });
    connect(m_editor, &QTextEdit::undoAvailable, action(QStringLiteral("aDeshacer")), &QAction::setEnabled);
    connect(m_editor, &QTextEdit::redoAvailable, action(QStringLiteral("aRehacer")), &QAction::setEnabled);
    // Paste stays disabled while the editor is read-only, even when the clipboard gains pasteable
    // data.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { action(QStringLiteral("aPegar"))->setEnabled(m_editor->canPaste() && !m_editor->isReadOnly()); });
    action(QStringLiteral("aDeshacer"))->setEnabled(false);
    action(QStringLiteral("aRehacer"))->setEnabled(false);
    updateCaption();
    caretMoved();
    textChanged();
    // Read-only until something is bound; load lifts it only when a field is available and
    // readable.
    m_editor->setReadOnly(true);
}

TFEditMail::~TFEditMail() = default;

// Finds the action by object name among the dialog's children; a name that was never created gives
// null.
QAction *TFEditMail::action(const QString &name) const { return findChild<QAction *>(name); }

void TFEditMail::buildActions()
{
    // One row per action: object name, theme icon and its fallback, text id used as caption and
    // tooltip, shortcut (empty for none), whether it toggles, and what runs with the checked
    // state.
    struct Command
    {
        const char *name;
        const char *icon;
        const char *fallback;
        int text;
        QKeySequence key;
        bool checkable;
        std::function<void(bool)> run;
    };
    const Command commands[] = {
        {"aNuevo", "document-new", "text-x-generic", 10, QKeySequence::New, false, [this](bool) { nuevo(); }},
        {"aAbrir", "document-open", "folder-open", 173, QKeySequence::Open, false, [this](bool) { abre(); }},
        {"aGuardar", "document-save", "media-floppy", 183, QKeySequence::Save, false, [this](bool) { guarda(); }},
        {"aImprimir", "document-print", "printer", 109, QKeySequence::Print, false, [this](bool) { imprime(); }},
        {"aVistaPrevia", "document-print-preview", "document-preview", 4020, QKeySequence(), false,
         [this](bool) { vistaPrevia(); }},
        {"aCortar", "edit-cut", "edit-cut", 575, QKeySequence::Cut, false, [this](bool) { m_editor->cut(); }},
        {"aCopiar", "edit-copy", "edit-copy", 574, QKeySequence::Copy, false, [this](bool) { m_editor->copy(); }},
        {"aPegar", "edit-paste", "edit-paste", 576, QKeySequence::Paste, false, [this](bool) { m_editor->paste(); }},
        {"aDeshacer", "edit-undo", "edit-undo", 572, QKeySequence::Undo, false, [this](bool) { m_editor->undo(); }},
        {"aRehacer", "edit-redo", "edit-redo", 573, QKeySequence::Redo, false, [this](bool) { m_editor->redo(); }},
        {"aBuscar", "edit-find", "system-search", 188, QKeySequence::Find, false, [this](bool) { buscaDialogo(); }},
        {"aImagen", "insert-image", "image-x-generic", 577, QKeySequence(), false, [this](bool) { imagenDialogo(); }},
        {"aCampos", "insert-text", "code-context", 190, QKeySequence(), false, [this](bool) { insertaCampo(); }},
        {"aNegrita", "format-text-bold", "format-text-bold", 578, QKeySequence::Bold, true,
         [this](bool on) { ponNegrita(on); }},
        {"aCursiva", "format-text-italic", "format-text-italic", 579, QKeySequence::Italic, true,
         [this](bool on) { ponCursiva(on); }},
        {"aSubrayado", "format-text-underline", "format-text-underline", 580, QKeySequence::Underline, true,
         [this](bool on) { ponSubrayado(on); }},
        {"aIzquierda", "format-justify-left", "format-justify-left", 582, QKeySequence(Qt::CTRL | Qt::Key_L), true,
         [this](bool) { ponAlineacion(Qt::AlignLeft | Qt::AlignAbsolute); }},
        {"aCentro", "format-justify-center", "format-justify-center", 583, QKeySequence(Qt::CTRL | Qt::Key_E), true,
         [this](bool) { ponAlineacion(Qt::AlignHCenter); }},
        {"aDerecha", "format-justify-right", "format-justify-right", 584, QKeySequence(Qt::CTRL | Qt::Key_R), true,
         [this](bool) { ponAlineacion(Qt::AlignRight | Qt::AlignAbsolute); }},
        {"aJustificar", "format-justify-fill", "format-justify-fill", 585, QKeySequence(Qt::CTRL | Qt::Key_J), true,
         [this](bool) { ponAlineacion(Qt::AlignJustify); }},
        {"aSuperindice", "format-text-superscript", "go-up", 4021, QKeySequence(), true,
         [this](bool on) { ponVertical(on ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal); }},
        {"aSubindice", "format-text-subscript", "go-down", 4022, QKeySequence(), true,
         [this](bool on) { ponVertical(on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal); }},
        {"aVinetas", "format-list-unordered", "view-list-details", 586, QKeySequence(), true,
         [this](bool on) { ponLista(on ? QTextListFormat::ListDisc : 0); }},
        {"aNumeracion", "format-list-ordered", "view-list-text", 4025, QKeySequence(), true,
         [this](bool on) { ponLista(on ? QTextListFormat::ListDecimal : 0); }},
        {"aMenosSangria", "format-indent-less", "go-previous", 4024, QKeySequence(), false,
         [this](bool) { sangria(-1); }},
        {"aMasSangria", "format-indent-more", "go-next", 4023, QKeySequence(), false, [this](bool) { sangria(1); }},
    };
    for (const Command &c : commands) {
        auto *a =
            new QAction(themeIcon(QLatin1String(c.icon), {QLatin1String(c.fallback)}), QString::number(c.text), this);
        a->setObjectName(QLatin1String(c.name));
        a->setToolTip(QString::number(c.text));
        a->setCheckable(c.checkable);
        // Window-scoped, so these keys act only while this editor's window is active.
        if (!c.key.isEmpty()) {
            a->setShortcut(c.key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        // Copied out of the local table, because the array ends with this function while the
        // connection lives on.
        auto run = c.run;
        connect(a, &QAction::triggered, this, guarded([run](bool on) { run(on); }));
        addAction(a);
    }
    // QActionGroup is exclusive by default: checking one alignment unchecks the other three.
    auto *align = new QActionGroup(this);
    for (const char *name : {"aIzquierda", "aCentro", "aDerecha", "aJustificar"})
        align->addAction(action(QLatin1String(name)));
}

void TFEditMail::buildToolBars()
{
    m_fileBar = new QToolBar(this);
    m_fileBar->setObjectName(QStringLiteral("tbArchivo"));
    m_fileBar->setIconSize(QSize(22, 22));
    // A null name in the list adds a separator instead of an action.
    const auto add = [this](QToolBar *bar, std::initializer_list<const char *> names) {
        for (const char *name : names) {
            if (!name)
                bar->addSeparator();
            else
                bar->addAction(action(QLatin1String(name)));
        }
    };
    add(m_fileBar, {"aNuevo", "aAbrir", "aGuardar", nullptr, "aImprimir", "aVistaPrevia", nullptr, "aCortar", "aCopiar",
                    "aPegar", nullptr, "aDeshacer", "aRehacer", nullptr, "aBuscar", "aImagen"});
    m_fileBar->addSeparator();
    m_fileBar->addAction(action(QStringLiteral("aCampos")));

    m_formatBar = new QToolBar(this);
    m_formatBar->setObjectName(QStringLiteral("tbFormato"));
    m_formatBar->setIconSize(QSize(22, 22));
    m_font = new QFontComboBox(m_formatBar);
    m_font->setObjectName(QStringLiteral("cbFuente"));
    m_font->setToolTip(QStringLiteral("4031"));
    m_font->setProperty("keepText", true);
    m_font->setMinimumWidth(200);
    m_size = new QComboBox(m_formatBar);
    m_size->setObjectName(QStringLiteral("cbTamano"));
    m_size->setToolTip(QStringLiteral("4032"));
    m_size->setProperty("keepText", true); // the sizes are numbers, not text ids
    m_size->setEditable(true);
    // Offers the font database's standard sizes; the box is editable, so any other size can be
    // typed, and ponTamano filters out values below 1.
    for (int s : QFontDatabase::standardSizes())
        m_size->addItem(QString::number(s));
    m_size->setMinimumContentsLength(3);
    m_formatBar->addWidget(m_font);
    m_formatBar->addWidget(m_size);
    connect(m_font, &QFontComboBox::textActivated, this, guarded([this](const QString &f) { ponFuente(f); }));
    // Parsed with the user's locale so a comma decimal separator reads correctly; text that does
    // not parse gives 0, which ponTamano ignores.
    connect(m_size, &QComboBox::textActivated, this,
            guarded([this](const QString &s) { ponTamano(QLocale().toDouble(s)); }));
    m_formatBar->addSeparator();
    add(m_formatBar, {"aNegrita", "aCursiva", "aSubrayado"});

    m_colour = new QToolButton(m_formatBar);
    m_colour->setObjectName(QStringLiteral("btColor"));
    m_colour->setToolTip(QStringLiteral("581"));
    m_colour->setIcon(themeIcon(QStringLiteral("format-text-color"), {QStringLiteral("color-management")}));
    m_colour->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_colour);
    menu->setObjectName(QStringLiteral("pmColores"));
    auto *group = new QActionGroup(menu);
    for (const NamedColour &c : kColours) {
        QAction *a = menu->addAction(swatch(QColor(c.rgb)), QString::number(c.text));
        a->setObjectName(QStringLiteral("aColor%1").arg(c.text));
        a->setCheckable(true);
        a->setData(QColor(c.rgb));
        group->addAction(a);
    }
    menu->addSeparator();
    // This entry carries no data, so ponColor receives an invalid QColor and clears the colour;
    // its swatch shows the window text colour at the time the menu is built.
    QAction *automatic = menu->addAction(swatch(palette().color(QPalette::WindowText)), QStringLiteral("4029"));
    automatic->setObjectName(QStringLiteral("aColorAutomatico"));
    automatic->setCheckable(true);
    group->addAction(automatic);
    // A missing QVariant converts to an invalid QColor, which is what selects the automatic branch
    // of ponColor.
    connect(menu, &QMenu::triggered, this, guarded([this](QAction *a) { ponColor(a->data().value<QColor>()); }));
    // Before the menu opens, the entry matching the caret's colour is checked; with no foreground
    // set, the automatic entry, the only checkable one without data, is checked instead. A colour
    // outside the list leaves none checked.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        const QColor now = m_editor->currentCharFormat().foreground().color();
        const bool isSet = m_editor->currentCharFormat().hasProperty(QTextFormat::ForegroundBrush);
        for (QAction *a : menu->actions())
            if (a->isCheckable())
                a->setChecked(isSet ? a->data().value<QColor>() == now : !a->data().isValid());
    });
    m_colour->setMenu(menu);
    m_formatBar->addWidget(m_colour);
    m_formatBar->addSeparator();
    add(m_formatBar, {"aIzquierda", "aCentro", "aDerecha", "aJustificar", nullptr, "aSuperindice", "aSubindice",
                      nullptr, "aVinetas", "aNumeracion", "aMenosSangria", "aMasSangria"});
}

// ---- binding --------------------------------------------------------------------------------

bool TFEditMail::bind(Dataset *dataset, const QString &column, const QString &title, int mode)
{
    // Asking again for the same dataset, column and record only refreshes the title and mode; the
    // text being edited is kept and no question is asked.
    const bool sameRecord =
        dataset && dataset == m_dataset && column == m_column && fieldAvailable() && m_dataset->bookmark() == m_row;
    // Leaving another field settles its pending changes first; if the user cancels, the editor
    // stays where it was and the caller gets false.
    if (!sameRecord && !closeQuery())
        return false;
    if (!sameRecord) {
        unbind();
        m_dataset = dataset;
        m_column = column;
        if (dataset) {
            // Row moves and resets reload unless the editor caused them; value and state changes
            // go through followDataset, which tells the editor's own writes apart from others'.
            m_watch = std::make_unique<DatasetModel>(dataset);
            connect(m_watch.get(), &DatasetModel::currentRowChanged, this, [this] {
                if (!m_busy)
                    attempt([this] { load(); }, QString());
            });
            connect(m_watch.get(), &DatasetModel::rowsReset, this, [this] {
                if (!m_busy)
                    attempt([this] { load(); }, QString());
            });
            connect(m_watch.get(), &DatasetModel::rowChanged, this, [this] { followDataset(); });
            connect(m_watch.get(), &DatasetModel::stateChanged, this, [this] { followDataset(); });
            // When the dataset is destroyed the pointer is dropped before load, so the editor ends
            // up empty and read-only.
            connect(m_watch.get(), &DatasetModel::datasetDestroyed, this, [this] {
                m_dataset = nullptr;
                m_watch.reset();
                load();
            });
        }
    }
    m_title = title;
    m_mode = mode;
    // The field picker is offered only in mode 1.
    action(QStringLiteral("aCampos"))->setVisible(mode == 1);
    updateCaption();
    if (!sameRecord)
        load();
    return true;
}

void TFEditMail::unbind()
{
    m_watch.reset();
    m_dataset = nullptr;
    m_column.clear();
    // With no dataset, load shows an empty, read-only editor.
    load();
}

bool TFEditMail::fieldAvailable() const
{
    // A field counts as available on an active dataset that has a record to show (non-empty, or
    // one being edited) and that has this column.
    return m_dataset && m_dataset->isActive() && (!m_dataset->isEmpty() || m_dataset->isEditing()) &&
           m_dataset->findField(m_column) != nullptr;
}

QString TFEditMail::fieldText() const { return fieldAvailable() ? m_dataset->field(m_column).asString() : QString(); }

// Resets all per-record state. The field becomes both the text shown and the baseline: m_stored
// and m_storedNull let a revert restore the exact original, null included, and m_row lets bind
// recognise the same record later.
void TFEditMail::load()
{
    BusyScope busy(m_busy);
    m_unreadable = false;
    m_written.clear();
    m_startedEdit = false;
    m_stored = fieldText();
    m_storedNull = fieldAvailable() && m_dataset->field(m_column).isNull();
    m_row = fieldAvailable() ? m_dataset->bookmark() : Bookmark();
    readInto(m_stored);
    m_editor->document()->setDocumentMargin(10);
    // Read-only without a field or when its RTF could not be fully read, so the unreadable text
    // can never be written back.
    m_editor->setReadOnly(!fieldAvailable() || m_unreadable);
    // The undo history begins at the loaded text, so undo cannot step back into the previous
    // record's text.
    m_editor->document()->clearUndoRedoStacks();
    m_editor->document()->setModified(false);
    m_editor->moveCursor(QTextCursor::Start);
    textChanged();
    caretMoved();
}

void TFEditMail::readInto(const QString &stored)
{
    if (!RtfCodec::looksLikeRtf(stored)) {
        m_editor->setPlainText(stored);
        return;
    }
    // Success is tested through the result's boolean conversion; on failure its error text goes
    // into the message below.
    const RtfReadResult r = RtfCodec::read(stored, m_editor->document());
    if (r)
        return;
    // Shown as far as it could be read and left alone: writing it back would lose the rest.
    m_unreadable = true;
    m_editor->setPlainText(RtfCodec::toPlainText(stored));
    if (stored != m_reported) { // said once, not again at each notice of the same record
        m_reported = stored;
        mensaje(txt(4036).arg(r.error));
    }
}

// Puts the dataset into edit on the editor's behalf when needed and notes this in m_startedEdit,
// so leaveOwnEdit may later cancel that edit if nothing else changed.
void TFEditMail::storeField(const QVariant &value)
{
    BusyScope busy(m_busy);
    if (!m_dataset->isEditing()) {
        m_dataset->edit();
        m_startedEdit = true;
    }
    m_dataset->field(m_column).setValue(value);
}

// m_written keeps the last RTF this editor wrote, so followDataset can recognise the editor's own
// value coming back in a notice.
void TFEditMail::flush()
{
    // Stopped first so a pending timeout does not run a second flush right after this one.
    findChild<QTimer *>(QStringLiteral("tmEscritura"))->stop();
    if (!fieldAvailable() || m_unreadable)
        return;
    const QString now = fieldText();
    if (!m_editor->document()->isModified()) {
        // Undone back to what was stored: the stored text itself goes back, not a copy of it.
        if (!m_written.isNull() && now != m_stored)
            storeField(m_storedNull ? QVariant() : QVariant(m_stored));
        m_written.clear();
        return;
    }
    // Compared with the field before writing, so a serialisation equal to what is stored does not
    // put the record into edit.
    const QString rtf = RtfCodec::write(*m_editor->document());
    if (rtf != now)
        storeField(rtf);
    m_written = rtf;
}

// Somebody else changed the record: the caller's cancel or post, a reread.
void TFEditMail::followDataset()
{
    // Notices raised while the editor writes, posts or cancels are its own and are ignored.
    if (m_busy)
        return;
    attempt(
        [this] {
            const QString now = fieldText();
            const bool modified = m_editor->document()->isModified();
            // The field still holds exactly the editor's last write. If the dataset has since left
            // edit, that text becomes the new baseline; if it is still editing, nothing needs
            // doing.
            if (modified && !m_written.isNull() && now == m_written) {
                if (m_dataset && !m_dataset->isEditing()) { // posted by the caller: the text is stored now
                    m_stored = now;
                    m_storedNull = false;
                    m_written.clear();
                    m_startedEdit = false;
                    m_editor->document()->setModified(false);
                }
                return;
            }
            // Otherwise the field is checked against what it should hold: the last write while
            // changes are pending, else the stored text. Any difference, such as a cancel undoing
            // the write, reloads the field and drops the editor's unsaved text.
            const QString expected = modified && !m_written.isNull() ? m_written : m_stored;
            if (now != expected || !fieldAvailable())
                load();
        },
        QString());
}

// Puts back the stored value (null when it was null), leaves the edit the editor began if
// possible, and reloads so the editor shows the baseline again.
void TFEditMail::revertColumn()
{
    findChild<QTimer *>(QStringLiteral("tmEscritura"))->stop();
    if (fieldAvailable()) {
        if (fieldText() != m_stored)
            storeField(m_storedNull ? QVariant() : QVariant(m_stored));
        leaveOwnEdit();
    }
    load();
}

// Leaves an edit this editor started when nothing else of the record changed meanwhile.
void TFEditMail::leaveOwnEdit()
{
    // Only an edit this editor began and that is still in Edit state counts. Any field whose value
    // differs from its old value means other changes share the edit, so the edit is kept.
    if (!m_startedEdit || !fieldAvailable() || m_dataset->state() != Dataset::State::Edit)
        return;
    for (int i = 0; i < m_dataset->fieldCount(); ++i) {
        const Field &f = m_dataset->field(i);
        if (f.value() != f.oldValue())
            return;
    }
    // Cancelled under m_busy so the notices from the cancel do not trigger a reload.
    BusyScope busy(m_busy);
    m_dataset->cancel();
    m_startedEdit = false;
}

bool TFEditMail::closeQuery()
{
    // An unavailable or unreadable field has nothing to save, so the editor may always leave it.
    if (!fieldAvailable() || m_unreadable)
        return true;
    if (!attempt([this] { flush(); }, QString()))
        return false;
    // Once flushed, a text equal to the baseline needs no question; only an edit the editor opened
    // itself is undone.
    if (!m_editor->document()->isModified() && fieldText() == m_stored)
        return attempt([this] { leaveOwnEdit(); }, QString());
    // Yes posts through guarda and No reverts through revertColumn; any other answer leaves goOn
    // false, so the caller stays on this field.
    const QMessageBox::StandardButton answer = Question(txt(4038).arg(m_title));
    bool goOn = false;
    if (answer == QMessageBox::Yes)
        goOn = guarda();
    else if (answer == QMessageBox::No)
        goOn = attempt([this] { revertColumn(); }, QString());
    m_editor->setFocus();
    return goOn;
}

bool TFEditMail::guarda()
{
    // Flushes, then posts the record, which saves the whole record and not only this column, and
    // makes the saved field the new baseline. The result tells whether the steps completed.
    return attempt([this] {
        flush();
        if (!fieldAvailable())
            return;
        if (m_dataset->isEditing()) {
            // Posting under m_busy keeps the post's notices from being taken as another's change.
            BusyScope busy(m_busy);
            m_dataset->post();
        }
        m_stored = fieldText();
        m_storedNull = fieldAvailable() && m_dataset->field(m_column).isNull();
        m_written.clear();
        m_startedEdit = false;
        m_editor->document()->setModified(false);
        textChanged();
    });
}

// ---- commands -------------------------------------------------------------------------------

void TFEditMail::nuevo()
{
    // Clears the text only after the current field is settled. The cleared document is left
    // unmodified, so nothing reaches the field until the user types.
    if (!closeQuery())
        return;
    m_title = txt(4030);
    updateCaption();
    BusyScope busy(m_busy);
    m_editor->clear();
    m_editor->setCurrentCharFormat(QTextCharFormat());
    m_editor->document()->setModified(false);
    textChanged();
}

void TFEditMail::abre()
{
    const QString file =
        QFileDialog::getOpenFileName(this, txt(173), QCoreApplication::applicationDirPath(), txt(4033));
    if (!file.isEmpty())
        abreArchivo(file);
}

bool TFEditMail::abreArchivo(const QString &fileName)
{
    // The current field is settled first; a cancelled question or a failed read leaves the editor
    // as it was and returns false.
    if (!closeQuery())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        mensaje(txt(4035).arg(QDir::toNativeSeparators(fileName), file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (RtfCodec::looksLikeRtf(bytes)) {
        const RtfReadResult r = RtfCodec::read(bytes, m_editor->document()); // untouched on failure
        if (!r) {
            mensaje(txt(4035).arg(QDir::toNativeSeparators(fileName), r.error));
            return false;
        }
    } else {
        // A file that is not RTF is read as text, as UTF-8 or else Latin-1.
        m_editor->setPlainText(readTextFile(bytes));
    }
    m_title = QFileInfo(fileName).fileName();
    updateCaption();
    m_editor->document()->setModified(true); // the file's text is a change of the memo
    textChanged();
    // Written to the field at once, when one is bound, instead of waiting for the timer.
    flush();
    return true;
}

bool TFEditMail::busca(const QString &text)
{
    // An empty search finds nothing and shows no message.
    if (text.isEmpty())
        return false;
    // Searches forward from the caret first, then once more from the start of the document, so the
    // search wraps; only a miss on both shows the message.
    if (m_editor->find(text))
        return true;
    const QTextCursor found = m_editor->document()->find(text, 0);
    if (!found.isNull()) {
        m_editor->setTextCursor(found);
        return true;
    }
    mensaje(txt(4028).arg(text));
    return false;
}

void TFEditMail::buscaDialogo()
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, txt(188), txt(4039), QLineEdit::Normal, m_editor->textCursor().selectedText(), &ok);
    if (ok)
        busca(text);
    m_editor->setFocus();
}

bool TFEditMail::insertaImagen(const QString &fileName)
{
    QImage image(fileName);
    if (image.isNull()) {
        mensaje(txt(4035).arg(QDir::toNativeSeparators(fileName), txt(4037)));
        return false;
    }
    // A picture wider than the page is shown at the page's width; the file keeps every pixel.
    const int maxWidth = 600;
    // The resource name is the image's cache key in hexadecimal, and the document uses it to find
    // the picture again.
    const QString name = QStringLiteral("imagen-%1").arg(quintptr(image.cacheKey()), 0, 16);
    m_editor->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    // Example: a 1200x800 picture is shown 600 wide and 800*600/1200 = 400 high; a 500-pixel-wide
    // one keeps its own size.
    if (image.width() > maxWidth) {
        f.setWidth(maxWidth);
        f.setHeight(double(image.height()) * maxWidth / image.width());
    }
    m_editor->textCursor().insertImage(f);
    return true;
}

void TFEditMail::imagenDialogo()
{
    const QString file =
        QFileDialog::getOpenFileName(this, txt(577), QCoreApplication::applicationDirPath(), txt(4034));
    if (!file.isEmpty())
        insertaImagen(file);
}

void TFEditMail::insertaCampo()
{
    // Needs a bound field; a cancelled picker or an empty label inserts nothing.
    if (!fieldAvailable())
        return;
    ModalDialog<TFBscCampos> picker(this);
    picker->carga();
    if (picker.exec() != QDialog::Accepted || !picker.get() || picker->etiqueta().isEmpty())
        return;
    // Only a browsing dataset is put into edit here, and the edit is marked as the editor's own so
    // leaveOwnEdit can undo it if the text ends unchanged.
    if (m_dataset->state() == Dataset::State::Browse) {
        BusyScope busy(m_busy);
        m_dataset->edit();
        m_startedEdit = true;
    }
    // The chosen label goes in as plain text wrapped in square brackets.
    m_editor->insertPlainText(QLatin1Char('[') + picker->etiqueta() + QLatin1Char(']'));
}

void TFEditMail::imprime()
{
    // The title becomes the print job's document name.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_title);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        m_editor->print(&printer);
}

void TFEditMail::vistaPrevia()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_title);
    QPrintPreviewDialog preview(&printer, this);
    // The preview asks for pages whenever it needs them, for example after a page setup change,
    // and each request prints the whole document again.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { m_editor->print(p); });
    preview.exec();
}

// The selection's format, or the word's at the caret when nothing is selected.
void TFEditMail::mergeFormat(const QTextCharFormat &format)
{
    QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    // Also merged into the current format, so text typed next at the caret takes it even when the
    // change above covered a whole word.
    m_editor->mergeCurrentCharFormat(format);
}

void TFEditMail::ponNegrita(bool on)
{
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeFormat(f);
}

void TFEditMail::ponCursiva(bool on)
{
    QTextCharFormat f;
    f.setFontItalic(on);
    mergeFormat(f);
}

void TFEditMail::ponSubrayado(bool on)
{
    QTextCharFormat f;
    f.setFontUnderline(on);
    mergeFormat(f);
}

void TFEditMail::ponColor(const QColor &color)
{
    QTextCharFormat f;
    if (color.isValid()) {
        f.setForeground(color);
        mergeFormat(f);
        return;
    }
    // Automatic: no colour of its own, the text takes the window's.
    QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    QTextCharFormat plain = cursor.charFormat();
    plain.clearForeground();
    cursor.setCharFormat(plain);
    QTextCharFormat current = m_editor->currentCharFormat();
    current.clearForeground();
    m_editor->setCurrentCharFormat(current);
}

void TFEditMail::ponFuente(const QString &family)
{
    QTextCharFormat f;
    f.setFontFamilies({family});
    mergeFormat(f);
    m_editor->setFocus();
}

void TFEditMail::ponTamano(double points)
{
    // Sizes under 1 are ignored, including the 0 that text which does not parse gives.
    if (points < 1)
        return;
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeFormat(f);
    m_editor->setFocus();
}

void TFEditMail::ponAlineacion(Qt::Alignment alignment)
{
    m_editor->setAlignment(alignment);
    // Refreshes the buttons so the exclusive alignment group shows what the editor actually
    // applied.
    caretMoved();
}

void TFEditMail::ponVertical(QTextCharFormat::VerticalAlignment alignment)
{
    QTextCharFormat f;
    f.setVerticalAlignment(alignment);
    mergeFormat(f);
    caretMoved();
}

void TFEditMail::ponLista(int style)
{
    // Done in one edit block, so a single undo reverts it.
    QTextCursor cursor = m_editor->textCursor();
    cursor.beginEditBlock();
    // The block first leaves any list and drops its indent to 0; style 0 stops there and removes
    // the list.
    if (QTextList *list = cursor.currentList()) {
        const QTextBlock block = cursor.block();
        list->remove(block);
        QTextBlockFormat bf = cursor.blockFormat();
        bf.setIndent(0);
        cursor.setBlockFormat(bf);
    }
    if (style != 0) {
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::Style(style));
        // The new list sits one level deeper than the block's indent, at least 1: a block at
        // indent 2 becomes a list at 3.
        lf.setIndent(qMax(1, cursor.blockFormat().indent() + 1));
        cursor.createList(lf);
    }
    cursor.endEditBlock();
    caretMoved();
}

void TFEditMail::sangria(int steps)
{
    QTextCursor cursor = m_editor->textCursor();
    cursor.beginEditBlock();
    // Inside a list the whole list moves and never goes below 1; elsewhere only the block moves
    // and never goes below 0. A block at 0 stepped by -1 stays at 0.
    if (QTextList *list = cursor.currentList()) {
        QTextListFormat lf = list->format();
        lf.setIndent(qMax(1, lf.indent() + steps));
        list->setFormat(lf);
    } else {
        QTextBlockFormat bf = cursor.blockFormat();
        bf.setIndent(qMax(0, bf.indent() + steps));
        cursor.setBlockFormat(bf);
    }
    cursor.endEditBlock();
}

// ---- keeping the window in step -------------------------------------------------------------

void TFEditMail::caretMoved()
{
    // Mirrors the caret's format in the toggles and the font boxes.
    const QTextCursor cursor = m_editor->textCursor();
    const QTextCharFormat f = m_editor->currentCharFormat();
    const auto set = [this](const char *name, bool on) {
        QAction *a = action(QLatin1String(name));
        // Signals are blocked so setting the check state does not fire the action and apply the
        // format to the text again.
        const QSignalBlocker block(a);
        a->setChecked(on);
    };
    set("aNegrita", f.fontWeight() >= QFont::Bold);
    set("aCursiva", f.fontItalic());
    set("aSubrayado", f.fontUnderline());
    set("aSuperindice", f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    set("aSubindice", f.verticalAlignment() == QTextCharFormat::AlignSubScript);
    // Qt's list styles are negative: the bullet styles run from ListSquare up to ListDisc, and
    // every numbered style lies below ListSquare.
    const QTextList *list = cursor.currentList();
    set("aVinetas", list && list->format().style() >= QTextListFormat::ListSquare &&
                        list->format().style() <= QTextListFormat::ListDisc);
    set("aNumeracion", list && list->format().style() < QTextListFormat::ListSquare);
    const Qt::Alignment a = m_editor->alignment();
    set("aCentro", a & Qt::AlignHCenter);
    set("aDerecha", a & Qt::AlignRight);
    set("aJustificar", a & Qt::AlignJustify);
    set("aIzquierda", !(a & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)));
    {
        const QSignalBlocker b1(m_font), b2(m_size);
        const QFont font = f.font();
        m_font->setCurrentFont(font);
        // A format with no point size of its own shows the editor's font size, written in the
        // user's locale with at most 4 significant digits.
        const double points = f.fontPointSize() > 0 ? f.fontPointSize() : m_editor->font().pointSizeF();
        m_size->setCurrentText(QLocale().toString(points, 'g', 4));
    }
    // Line and column are shown 1-based, each padded to a width of 3.
    m_position->setText(txt(4026).arg(cursor.blockNumber() + 1, 3).arg(cursor.positionInBlock() + 1, 3));
    const bool selected = cursor.hasSelection();
    // Copy needs a selection; cut also needs a writable editor.
    action(QStringLiteral("aCopiar"))->setEnabled(selected);
    action(QStringLiteral("aCortar"))->setEnabled(selected && !m_editor->isReadOnly());
}

void TFEditMail::textChanged()
{
    m_modified->setText(m_editor->document()->isModified() ? txt(4027) : QString());
    // While read-only, every action that would change the text is disabled.
    const bool writable = !m_editor->isReadOnly();
    action(QStringLiteral("aPegar"))->setEnabled(writable && m_editor->canPaste());
    action(QStringLiteral("aDeshacer"))->setEnabled(writable && m_editor->document()->isUndoAvailable());
    action(QStringLiteral("aRehacer"))->setEnabled(writable && m_editor->document()->isRedoAvailable());
    for (const char *name : {"aGuardar", "aNuevo", "aAbrir", "aImagen", "aCampos"})
        action(QLatin1String(name))->setEnabled(writable);
}

QString TFEditMail::plainText() const { return m_editor->toPlainText(); }

void TFEditMail::updateCaption()
{
    // The title is also stored as the document's title metadata; the window shows "column - title"
    // when a column is bound.
    m_editor->document()->setMetaInformation(QTextDocument::DocumentTitle, m_title);
    setWindowTitle(m_column.isEmpty() ? m_title : QStringLiteral("%1 - %2").arg(m_column, m_title));
}

bool TFEditMail::openLink(const QUrl &url)
{
    // Only links that RtfCodec accepts are opened; for the rest this returns false and the caller
    // shows a message.
    if (!RtfCodec::isSafeLink(url))
        return false;
    return QDesktopServices::openUrl(url);
}

// ---- events ---------------------------------------------------------------------------------

bool TFEditMail::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the editor writes pending typing at once instead of waiting for the timer.
    if (watched == m_editor && event->type() == QEvent::FocusOut)
        attempt([this] { flush(); }, QString());
    if (watched == m_editor->viewport()) {
        // Links open with Ctrl+click: a plain click places the caret, as in any word processor.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            const QString href = m_editor->anchorAt(me->position().toPoint());
            if (!href.isEmpty() && (me->modifiers() & Qt::ControlModifier)) {
                if (!openLink(QUrl(href)))
                    mensaje(txt(4037).arg(href));
                // The release is consumed, so the Ctrl+click that opened the link does not also
                // place the caret.
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(event);
            const bool link = !m_editor->anchorAt(me->position().toPoint()).isEmpty();
            // Over a link the pointer becomes a hand, hinting that Ctrl+click opens it.
            m_editor->viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
        }
    }
    return FirstShowDialog::eventFilter(watched, event);
}

void TFEditMail::showEvent(QShowEvent *event)
{
    FirstShowDialog::showEvent(event);
    // Refreshes buttons and labels each time the window is shown, since the bound field may have
    // changed while it was hidden.
    caretMoved();
    textChanged();
    m_editor->setFocus();
}

void TFEditMail::reject()
{
    // QDialog routes both Esc and the close button through reject; a cancelled question keeps the
    // window open.
    if (!closeQuery())
        return;
    // The layout is saved only when the window really closes.
    saveWindowLayout(this);
    FirstShowDialog::reject();
}

TFEditMail *TFEditMail::instance()
{
    // One editor for the whole program, created on first use with no parent. QPointer turns null
    // if that editor is destroyed, so the next call creates a new one.
    static QPointer<TFEditMail> editor;
    if (!editor) {
        editor = new TFEditMail(nullptr);
        // Closing this window does not, on its own, end the application.
        editor->setAttribute(Qt::WA_QuitOnClose, false);
    }
    return editor;
}

void abreWP(Dataset *dataset, const QString &column, const QString &title, int mode)
{
    TFEditMail *editor = TFEditMail::instance();
    // When the user cancels the question about the current field, the window is neither shown nor
    // raised.
    if (!editor->bind(dataset, column, title, mode))
        return;
    editor->setModal(false);
    editor->show();
    editor->raise();
    editor->activateWindow();
}

QString abreWPModal(Dataset *dataset, const QString &column, const QString &title)
{
    TFEditMail *editor = TFEditMail::instance();
    if (!editor->bind(dataset, column, title, 0)) // kept on another text: this one is as stored
        return dataset && dataset->findField(column) ? RtfCodec::toPlainText(dataset->field(column).asString())
                                                     : QString();
    // Blocks until the window closes, then clears the modality that exec set, so later calls of
    // abreWP open it modeless; the result is the editor's text as plain text.
    editor->exec();
    editor->setModal(false);
    return editor->plainText();
}

void TFEditMail::abreRegistro(const QString &argument)
{
    bool ok = false;
    const int id = argument.toInt(&ok);
    // A numeric argument for which buscaCli reports a match binds that customer's OBSERVACIONES
    // column; any other argument does nothing.
    if (ok && buscaCli(id))
        bind(&datos().ZCli, QStringLiteral("OBSERVACIONES"), txt(204), 0);
}

void registerTFEditMail()
{
    // Each open builds its own editor, separate from the shared instance, bound to ZEmp's TXT_LOPD
    // column.
    registerModuleWindow(QStringLiteral("TFEditMail"), OpenKind::DialogFresh, [](QWidget *parent) -> QWidget * {
        auto *editor = new TFEditMail(parent);
        editor->bind(&datos().ZEmp, QStringLiteral("TXT_LOPD"), txt(134), 0);
        return editor;
    });
}

} // namespace quorvel

/*
 * Shows a memo field of a Dataset in a read-only text browser and edits it through a button. A
 * DatasetModel built on the dataset relays its resets, row changes, state changes and moves to
 * reload. reload redraws only when the stored text differs from what is shown. Editing goes either
 * to a replaceable plain-text editor hook or to the word processor, and writes back only a changed
 * text.
 */
#include "NotesBox.h"

#include "TFEditMail.h"
#include "base/Icons.h"
#include "base/RtfCodec.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"

#include <QHBoxLayout>
#include <QTextBrowser>
#include <QToolButton>

namespace quorvel {

NotesBox::NotesBox(QWidget *parent, Dataset *dataset, const QString &fieldName, int titleId, const QString &buttonName)
    : QWidget(parent), m_dataset(dataset), m_field(fieldName), m_title(titleId)
{
    setObjectName(QStringLiteral("DB") + fieldName);
    m_view = new QTextBrowser(this);
    m_view->setObjectName(QStringLiteral("vista"));
    m_view->setOpenLinks(false);
    m_view->setTabChangesFocus(true);
    // Kept out of the focus chain, so keyboard users reach the note through its edit button.
    m_view->setFocusPolicy(Qt::NoFocus);
    // The browser never follows links itself; every clicked link goes to TFEditMail::openLink.
    connect(m_view, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { TFEditMail::openLink(url); });
    m_edit = new QToolButton(this);
    m_edit->setObjectName(buttonName.isEmpty() ? QStringLiteral("bt") + fieldName : buttonName);
    m_edit->setIcon(themeIcon(QStringLiteral("document-edit"), {QStringLiteral("accessories-text-editor")}));
    m_edit->setToolTip(txt(171));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_view, 1);
    l->addWidget(m_edit, 0, Qt::AlignTop);
    connect(m_edit, &QToolButton::clicked, this, guarded([this] { edita(); }));
    // The model is used only for its signals. datasetDestroyed clears m_dataset, so later reloads
    // find no dataset and show an empty note.
    m_signals = std::make_unique<DatasetModel>(dataset);
    connect(m_signals.get(), &DatasetModel::rowsReset, this, [this] { reload(); });
    connect(m_signals.get(), &DatasetModel::rowChanged, this, [this] { reload(); });
    connect(m_signals.get(), &DatasetModel::stateChanged, this, [this] { reload(); });
    connect(m_signals.get(), &DatasetModel::currentRowChanged, this, [this] { reload(); });
    connect(m_signals.get(), &DatasetModel::datasetDestroyed, this, [this] { m_dataset = nullptr; });
    reload();
}

NotesBox::~NotesBox() = default;

std::function<std::optional<QString>(QWidget *, const QString &, const QString &)> &NotesBox::editor()
{
    // One hook shared by every NotesBox, empty until something assigns it.
    static std::function<std::optional<QString>(QWidget *, const QString &, const QString &)> edit;
    return edit;
}

QString NotesBox::storedText() const
{
    // Empty when there is no dataset, when it is closed, or when it has no rows and is not in
    // edit. A record being edited in an otherwise empty dataset still shows its field.
    if (!m_dataset || !m_dataset->isActive() || (m_dataset->isEmpty() && !m_dataset->isEditing()))
        return {};
    const Field *f = m_dataset->findField(m_field);
    return f ? f->asString() : QString();
}

QString NotesBox::shownText() const { return m_view->toPlainText(); }

void NotesBox::reload()
{
    const QString text = storedText();
    if (m_loaded && text == m_shown)
        return; // a long note is not laid out again at every keystroke elsewhere in the record
    m_loaded = true;
    m_shown = text;
    // Plain text goes in as it stands. RTF is parsed into the view's document, and if parsing
    // fails the text with the RTF stripped is shown instead.
    if (!RtfCodec::looksLikeRtf(text)) {
        m_view->setPlainText(text);
        return;
    }
    if (!RtfCodec::read(text, m_view->document()))
        m_view->setPlainText(RtfCodec::toPlainText(text));
}

bool NotesBox::edita()
{
    // Nothing to edit without an active dataset that has this field.
    if (!m_dataset || !m_dataset->isActive() || m_dataset->findField(m_field) == nullptr)
        return false;
    const QString before = storedText();
    // Without the hook, the word processor edits the field itself. A change is detected only by
    // comparing the stored text before and after.
    if (!editor()) {
        abreWPModal(m_dataset, m_field, txt(m_title));
        reload();
        return storedText() != before;
    }
    const QString shown = shownText();
    const std::optional<QString> after = editor()(window(), txt(m_title), shown);
    // Backing out (no value) or returning the shown text unchanged leaves the record untouched.
    // The hook works on the plain shown text, and whatever it returns is stored as it is.
    if (!after || *after == shown)
        return false;
    // The record is put in edit only here, after a real change.
    if (!m_dataset->isEditing())
        m_dataset->edit();
    m_dataset->field(m_field).setValue(*after);
    reload();
    return true;
}

} // namespace quorvel

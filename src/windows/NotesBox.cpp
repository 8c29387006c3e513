#include "NotesBox.h"

#include "base/Icons.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/TFDlg.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "reports/RtfReader.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

bool isRtf(const QString &text) { return text.trimmed().startsWith(QLatin1String("{\\rtf")); }

class NotesEditor : public TFDlg
{
public:
    NotesEditor(QWidget *parent, const QString &title, const QString &text) : TFDlg(parent, QStringLiteral("FNotas"))
    {
        setWindowTitle(title);
        setProperty("keepText", true);
        box = new QPlainTextEdit(panel());
        box->setObjectName(QStringLiteral("Texto"));
        box->setPlainText(text);
        box->setTabChangesFocus(true);
        auto *l = new QVBoxLayout(panel());
        l->addWidget(box);
        resize(620, 420);
    }
    QPlainTextEdit *box;
};

} // namespace

NotesBox::NotesBox(QWidget *parent, Dataset *dataset, const QString &fieldName, int titleId)
    : QWidget(parent), m_dataset(dataset), m_field(fieldName), m_title(titleId)
{
    setObjectName(QStringLiteral("DB") + fieldName);
    m_view = new QPlainTextEdit(this);
    m_view->setObjectName(QStringLiteral("vista"));
    m_view->setReadOnly(true);
    m_view->setTabChangesFocus(true);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_edit = new QToolButton(this);
    m_edit->setObjectName(QStringLiteral("bt") + fieldName);
    m_edit->setIcon(themeIcon(QStringLiteral("document-edit"), {QStringLiteral("accessories-text-editor")}));
    m_edit->setToolTip(txt(171));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_view, 1);
    l->addWidget(m_edit, 0, Qt::AlignTop);
    connect(m_edit, &QToolButton::clicked, this, guarded([this] { edita(); }));
    m_signals = std::make_unique<DatasetModel>(dataset);
    connect(m_signals.get(), &DatasetModel::rowsReset, this, [this] { reload(); });
    connect(m_signals.get(), &DatasetModel::rowChanged, this, [this] { reload(); });
    connect(m_signals.get(), &DatasetModel::stateChanged, this, [this] { reload(); });
    connect(m_signals.get(), &DatasetModel::currentRowChanged, this, [this] { reload(); });
    reload();
}

NotesBox::~NotesBox() = default;

std::function<std::optional<QString>(QWidget *, const QString &, const QString &)> &NotesBox::editor()
{
    static std::function<std::optional<QString>(QWidget *, const QString &, const QString &)> edit =
        [](QWidget *parent, const QString &title, const QString &text) -> std::optional<QString> {
        ModalDialog<NotesEditor> dlg(parent, title, text);
        if (dlg.exec() != QDialog::Accepted || !dlg.get())
            return std::nullopt;
        return dlg->box->toPlainText();
    };
    return edit;
}

QString NotesBox::storedText() const
{
    if (!m_dataset || !m_dataset->isActive() || (m_dataset->isEmpty() && !m_dataset->isEditing()))
        return {};
    const Field *f = m_dataset->findField(m_field);
    return f ? f->asString() : QString();
}

QString NotesBox::shownText() const
{
    const QString text = storedText();
    return isRtf(text) ? reports::rtfToPlainText(text) : text;
}

void NotesBox::reload()
{
    const QString text = shownText();
    if (m_view->toPlainText() != text)
        m_view->setPlainText(text);
}

bool NotesBox::edita()
{
    if (!m_dataset || !m_dataset->isActive() || m_dataset->findField(m_field) == nullptr)
        return false;
    const QString before = shownText();
    const std::optional<QString> after = editor()(window(), txt(m_title), before);
    if (!after || *after == before)
        return false;
    if (!m_dataset->isEditing())
        m_dataset->edit();
    m_dataset->field(m_field).setValue(*after);
    reload();
    return true;
}

} // namespace quorvel

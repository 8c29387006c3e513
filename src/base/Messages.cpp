/*
 * Shows the program's message boxes and its error window, or passes them to a hook when one is
 * set. Each entry point checks the hook first and calls it with the message kind, a title text and
 * the message. Without a hook, it opens a modal box over the active window. The error window is
 * one shared dialog. Whether it is collapsed or expanded is kept in the caption of its details
 * button, and its height grows to fit a long title.
 */
#include "Messages.h"

#include "Texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvel {

namespace {

constexpr int kErrorWidth = 420;
constexpr int kErrorHeightCollapsed = 152;
constexpr int kErrorHeightExpanded = 300;

// Returns whatever exec() gives, cast to a button; the escape button is the one returned when the
// box is closed with Escape.
QMessageBox::StandardButton box(QMessageBox::Icon icon, int titleId, const QString &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton escape)
{
    QMessageBox mb(icon, txt(titleId), text, buttons, QApplication::activeWindow());
    if (escape != QMessageBox::NoButton)
        mb.setEscapeButton(escape);
    const int r = mb.exec();
    return static_cast<QMessageBox::StandardButton>(r);
}

QString detailsClosedCaption() { return txt(94) + QStringLiteral(" >>"); }

MessageHook &hook()
{
    static MessageHook h;
    return h;
}


} // namespace

MessageHook setMessageHook(MessageHook h)
{
    // The previous hook is returned so a caller can put it back; setting an empty function brings
    // the boxes back.
    MessageHook previous = std::move(hook());
    hook() = std::move(h);
    return previous;
}

void mensaje(const QString &text)
{
    if (hook())
        hook()(MessageKind::Mensaje, txt(909), text);
    else
        box(QMessageBox::Critical, 909, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Aviso(const QString &text)
{
    if (hook())
        hook()(MessageKind::Aviso, txt(908), text);
    else
        box(QMessageBox::Critical, 908, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool Confirm(const QString &text)
{
    // Only Yes confirms; No, closing the box, or any other hook result counts as a refusal.
    const int r = hook() ? hook()(MessageKind::Confirm, txt(906), text)
                         : box(QMessageBox::Question, 906, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return r == QMessageBox::Yes;
}

QMessageBox::StandardButton Question(const QString &text)
{
    const int r = hook() ? hook()(MessageKind::Question, txt(907), text)
                         : box(QMessageBox::Question, 907, text,
                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
    // Any result other than Yes or No, from the box or from the hook, is reported as Cancel.
    return r == QMessageBox::Yes || r == QMessageBox::No ? static_cast<QMessageBox::StandardButton>(r)
                                                         : QMessageBox::Cancel;
}

TFError::TFError(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FError"));
    setWindowTitle(QStringLiteral("95"));
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    m_title = new QLabel(this);
    m_title->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detail = new QPlainTextEdit(this);
    m_detail->setReadOnly(true);
    m_detail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_detail->hide();
    auto *close = new QPushButton(QStringLiteral("2"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    m_details = new QPushButton(this);
    connect(m_details, &QPushButton::clicked, this, &TFError::toggleDetails);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(m_title, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_details);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(m_detail, 3);
    layout->addLayout(buttons);

    // The details caption is set after traduce(this), so the button starts with exactly the text
    // that detailShown compares against.
    traduce(this);
    m_details->setText(detailsClosedCaption());
    setFixedSize(kErrorWidth, kErrorHeightCollapsed);
}

TFError *TFError::instance()
{
    // QPointer turns null when the window is deleted, and a new window is then created over the
    // current active window.
    static QPointer<TFError> window;
    if (!window)
        window = new TFError(QApplication::activeWindow());
    return window;
}

void TFError::setError(const QString &title, const QString &detail)
{
    m_title->setText(title);
    m_detail->setPlainText(detail);
    // The window keeps its size unless the title needs more lines than it has room for: then it
    // grows by what they need, so that the whole message can be read.
    const int textWidth = kErrorWidth - 32 - 4 * layout()->spacing() - 2 * 11;
    const int needed = m_title->heightForWidth(textWidth);
    const int room = kErrorHeightCollapsed - 2 * 11 - m_details->sizeHint().height() - 2 * layout()->spacing();
    // Example: a title needing 40 pixels more than the room makes the window 192 pixels high
    // collapsed and 340 expanded. m_extra keeps that growth so toggleDetails can apply it too.
    m_extra = qMax(0, needed - room);
    setFixedSize(kErrorWidth, (detailShown() ? kErrorHeightExpanded : kErrorHeightCollapsed) + m_extra);
}

// The open or closed state lives only in the button caption, so a caption text that differs from
// detailsClosedCaption reads as open.
bool TFError::detailShown() const { return m_details->text() != detailsClosedCaption(); }

void TFError::toggleDetails()
{
    if (detailShown()) {
        setFixedSize(kErrorWidth, kErrorHeightCollapsed + m_extra);
        m_detail->hide();
        m_details->setText(detailsClosedCaption());
    } else {
        setFixedSize(kErrorWidth, kErrorHeightExpanded + m_extra);
        m_detail->show();
        m_details->setText(QStringLiteral("<< ") + txt(94));
    }
}

void MostrarError(const QString &title, const QString &detail)
{
    if (hook()) {
        hook()(MessageKind::Error, title, detail);
        return;
    }
    TFError *w = TFError::instance();
    w->setError(title, detail);
    // The window is reused, so each error replaces the texts of the previous one before it is
    // shown modally.
    w->exec();
}

} // namespace quorvel

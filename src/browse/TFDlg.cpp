#include "TFDlg.h"

#include "base/Texts.h"
#include "data/FormsStore.h"
#include "data/TDatos.h"

#include <QApplication>
#include <climits>
#include <memory>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quorvel {

namespace {

std::unique_ptr<FormsStore> storeFor()
{
    TDatos *d = TDatos::instance();
    if (!d || !d->isConnected())
        return nullptr;
    return std::make_unique<FormsStore>(d->db(), d->currentUserId());
}

} // namespace

TFDlg::TFDlg(QWidget *parent, const QString &name) : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(QStringLiteral("9"));
    setModal(true);
    m_panel = new QFrame(this);
    m_panel->setFrameShape(QFrame::StyledPanel);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(36);
    m_ok = new QPushButton(QStringLiteral("2"), bar);
    m_ok->setObjectName(QStringLiteral("btOk"));
    m_ok->setDefault(true);
    m_no = new QPushButton(QStringLiteral("4"), bar);
    m_no->setObjectName(QStringLiteral("btNo"));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    barLayout->addStretch();
    barLayout->addWidget(m_ok);
    barLayout->addWidget(m_no);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(m_panel, 1);
    layout->addWidget(bar);
    resize(363, 166 + 36);
    traduce(this);
}

void TFDlg::setVisible(bool visible)
{
    // Before the first show, so the layout is sized to the translated texts: only now has the
    // derived dialog added its own widgets.
    if (visible && !m_translated) {
        m_translated = true;
        traduce(this, true);
    }
    QDialog::setVisible(visible);
}

void TFDlg::showEvent(QShowEvent *event)
{
    if (!m_restored) {
        m_restored = true;
        const QString section = FormsStore::sectionFor(objectName());
        auto store = storeFor();
        const int w = store ? store->readInt(section, QStringLiteral("Width"), -1) : -1;
        const int h = store ? store->readInt(section, QStringLiteral("Height"), -1) : -1;
        if (w > 0 && h > 0)
            resize(w, h);
        const int x = store ? store->readInt(section, QStringLiteral("Left"), INT_MIN) : INT_MIN;
        const int y = store ? store->readInt(section, QStringLiteral("Top"), INT_MIN) : INT_MIN;
        if (x != INT_MIN && y != INT_MIN)
            move(x, y);
        else if (QScreen *screen = QApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

void TFDlg::done(int result)
{
    if (auto store = storeFor()) {
        const QString section = FormsStore::sectionFor(objectName());
        try {
            store->writeInt(section, QStringLiteral("Left"), x());
            store->writeInt(section, QStringLiteral("Top"), y());
            store->writeInt(section, QStringLiteral("Width"), width());
            store->writeInt(section, QStringLiteral("Height"), height());
        } catch (const std::exception &) {
            // A layout that cannot be saved is not worth bothering the user about.
        }
    }
    QDialog::done(result);
}

} // namespace quorvel

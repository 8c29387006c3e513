/*
 * Provides combo boxes bound to a dataset field through DbControl: one with fixed caption/value
 * items, one over the rows of a list dataset with an optional chooser button. Both find the item
 * for the field's value with sameKey. When the user chooses an item, they mark the entry pending
 * and commit it, and they show the stored value again if the store fails. The lookup combo refills
 * its items lazily: a change to the list only marks them stale until the next show or drop-down.
 */
#include "DbControlCombos.h"
#include "browse/Attempt.h"

#include "base/Icons.h"
#include "base/Texts.h"
#include "data/DatasetModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

namespace quorvel {

namespace {

// Only these stored types count as numbers. A numeric string counts as text here, and sameKey
// parses it.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Short:
    case QMetaType::UInt:
        return true;
    default:
        return false;
    }
}

// Keys compare by their text, and numbers by their value ("21" matches 21.0). Item values set
// by code are written in the C locale.
bool sameKey(const QVariant &item, const QVariant &value)
{
    // Two invalid values match, and an invalid value never matches a valid one, so a null field
    // matches only an item with an invalid key.
    if (!item.isValid() || !value.isValid())
        return item.isValid() == value.isValid();
    // When either side is a number, both are compared as doubles, with text parsed in the C
    // locale: item "21" against value 21.0 gives 21 == 21. If either text fails to parse, the
    // trimmed texts are compared instead.
    if (isNumber(item) || isNumber(value)) {
        bool okA = false, okB = false;
        const double a = isNumber(item) ? item.toDouble(&okA) : QLocale::c().toDouble(item.toString().trimmed(), &okA);
        const double b = isNumber(value) ? value.toDouble(&okB) : QLocale::c().toDouble(value.toString().trimmed(), &okB);
        if (okA && okB)
            return a == b;
    }
    return item.toString().trimmed() == value.toString().trimmed();
}

// What the field is given for a stored key: numbers in the locale the field reads typed text in.
QString keyText(const QVariant &key)
{
    if (!key.isValid())
        return {};
    // Doubles are written with 17 significant digits so the key survives the trip through text.
    // Other types use their plain text.
    if (key.typeId() == QMetaType::Double)
        return QLocale().toString(key.toDouble(), 'g', 17);
    return key.toString();
}

// A combo box that says when it is about to drop down, so its items can be read afresh.
class DropCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> beforeDrop;
    void showPopup() override
    {
        if (beforeDrop)
            beforeDrop();
        QComboBox::showPopup();
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// DBCombo

DBCombo::DBCombo(QWidget *parent) : QComboBox(parent), DbControl(this)
{
    // Only a user's choice reaches here, not an index set by code. The choice is stored at once,
    // and if the field refuses it the combo goes back to the stored value.
    connect(this, &QComboBox::activated, this, guarded([this] {
        setPending(true);
        if (!commit())
            reload();
    }));
}

void DBCombo::addValue(const QString &caption, const QString &value)
{
    addItem(buscaTraduccion(caption), value);
    reload();
}

void DBCombo::clearValues()
{
    clear();
    reload();
}

void DBCombo::showValue(Field *field, bool)
{
    const QVariant value = field && !field->isNull() ? field->value() : QVariant();
    int found = -1;
    // A null field selects the first item whose stored value is empty text; any other value
    // selects the first item with the same key. With no match, nothing is selected (index -1).
    for (int i = 0; i < count() && found < 0; ++i)
        if (!value.isValid() ? itemData(i).toString().isEmpty() : sameKey(itemData(i), value))
            found = i;
    setCurrentIndex(found);
}

// ---------------------------------------------------------------------------------------------
// DBLookupCombo

DBLookupCombo::DBLookupCombo(QWidget *parent) : QWidget(parent), DbControl(this)
{
    auto *combo = new DropCombo(this);
    combo->beforeDrop = [this] { aboutToDrop(); };
    m_combo = combo;
    m_combo->setObjectName(QStringLiteral("lista"));
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pick = new QToolButton(this);
    m_pick->setObjectName(QStringLiteral("btElegir"));
    m_pick->setIcon(themeIcon(QStringLiteral("document-open"), {QStringLiteral("folder-open")}));
    m_pick->setToolTip(txt(173));
    m_pick->setFocusPolicy(Qt::TabFocus);
    m_pick->hide();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_combo, 1);
    layout->addWidget(m_pick);
    setFocusProxy(m_combo);
    connect(m_combo, &QComboBox::activated, this, guarded([this] {
        setPending(true);
        if (!commit())
            reload();
    }));
    connect(m_pick, &QToolButton::clicked, this, guarded(this, &DBLookupCombo::pick));
}

DBLookupCombo::~DBLookupCombo() = default;

void DBLookupCombo::setList(Dataset *list, const QString &keyField, const QString &displayField,
                            const QString &emptyText)
{
    m_list = list;
    m_keyField = keyField;
    m_displayField = displayField;
    m_emptyText = emptyText;
    m_listSignals.reset();
    if (m_list) {
        m_listSignals = std::make_unique<DatasetModel>(m_list);
        const auto dirty = [this] { m_listDirty = true; };
        connect(m_listSignals.get(), &DatasetModel::rowsReset, this, dirty);
        connect(m_listSignals.get(), &DatasetModel::rowInserted, this, dirty);
        connect(m_listSignals.get(), &DatasetModel::rowRemoved, this, dirty);
        connect(m_listSignals.get(), &DatasetModel::rowChanged, this, dirty);
        connect(m_listSignals.get(), &DatasetModel::datasetDestroyed, this, guarded([this] {
            // The model is handed to the event loop for deletion instead of being destroyed inside
            // its own signal.
            m_listSignals.release()->deleteLater();
            m_list = nullptr;
            m_listDirty = true;
        }));
    }
    m_listDirty = true;
    reload();
}

void DBLookupCombo::setPicker(Picker picker)
{
    m_picker = std::move(picker);
    m_pick->setVisible(bool(m_picker));
}

void DBLookupCombo::fillItems()
{
    // The empty item always comes first with an invalid key, so index 0 means no value. List rows
    // follow in view order, each showing the formatted display field and storing the raw key. If
    // the list is inactive or lacks either field, only the empty item is offered.
    m_listDirty = false;
    m_showing = true;
    m_combo->clear();
    m_combo->addItem(buscaTraduccion(m_emptyText), QVariant());
    if (m_list && m_list->isActive()) {
        const Field *key = m_list->findField(m_keyField);
        const Field *shown = m_list->findField(m_displayField);
        if (key && shown) {
            for (int row = 0; row < m_list->recordCount(); ++row) {
                const QVariant k = m_list->viewValue(row, key->index());
                m_combo->addItem(shown->formatDisplay(m_list->viewValue(row, shown->index())), k);
            }
        }
    }
    m_showing = false;
}

void DBLookupCombo::aboutToDrop()
{
    // The refresh is skipped while the list itself is in edit. If it fails, the old items are
    // kept.
    if (m_refreshOnDrop && m_list && m_list->isActive() && !m_list->isEditing()) {
        try {
            m_list->refresh();
        } catch (const std::exception &) {
            // The list as it was is still worth offering.
        }
    }
    if (m_listDirty) {
        const QVariant current = m_combo->currentData();
        fillItems();
        // Keeps the same key selected after refilling. If that key is gone, findData gives -1 and
        // max moves the selection to the empty item.
        m_combo->setCurrentIndex(std::max(0, m_combo->findData(current)));
    }
}

void DBLookupCombo::showValue(Field *field, bool)
{
    if (m_listDirty)
        fillItems();
    m_showing = true;
    const QVariant value = field && !field->isNull() ? field->value() : QVariant();
    // An empty field picks the empty item at 0. Any other value is searched from 1, past the empty
    // item, and stays at -1 when no row holds it.
    int found = value.isValid() ? -1 : 0;
    for (int i = 1; i < m_combo->count() && found < 0; ++i)
        if (sameKey(m_combo->itemData(i), value))
            found = i;
    m_combo->setCurrentIndex(found);
    m_showing = false;
}

QString DBLookupCombo::typedText() const
{
    // The key becomes text that the field's setText can read, so DbControl::store saves it like
    // typed input.
    return keyText(m_combo->currentData());
}

void DBLookupCombo::applyReadOnly(bool readOnly)
{
    m_combo->setEnabled(!readOnly);
    m_pick->setEnabled(!readOnly);
}

void DBLookupCombo::pick()
{
    if (!m_picker || !canEdit())
        return;
    const Field *f = field();
    const QVariant current = f ? f->value() : QVariant();
    // An empty optional means nothing was chosen, and the record is left as it is.
    const std::optional<QVariant> chosen = m_picker(window(), current);
    if (!chosen)
        return;
    m_listDirty = true; // the chooser may have added to the list
    if (f && !f->isNull() && sameKey(*chosen, f->value()))
        return; // the same value: the record is left alone, not put into edit
    // The chosen key goes through store like typed text, which also starts the edit. If that
    // fails, the stored value is shown again.
    if (!store(keyText(*chosen)))
        reload();
}

} // namespace quorvel

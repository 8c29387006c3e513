#pragma once

#include "DbControls.h"

#include <QComboBox>
#include <QVariant>
#include <optional>

class QToolButton;

namespace quorvel {

// Drop-down list storing a value per item ("Producto" stores 0, "Servicio" 1). Captions may be
// text ids.
class DBCombo : public QComboBox, public DbControl
{
    Q_OBJECT
public:
    explicit DBCombo(QWidget *parent = nullptr);
    void addValue(const QString &caption, const QString &value);
    void clearValues();

protected:
    void showValue(Field *field, bool editing) override;
    QString typedText() const override { return currentData().toString(); }
    void applyReadOnly(bool readOnly) override { setEnabled(!readOnly); }
};

// Drop-down list over the rows of a list dataset: shows the display field, stores the key field;
// the first item, the empty text, stores nothing. An optional pick button beside it opens a
// chooser (a catalogue window, a picker) and stores the key it returns.
class DBLookupCombo : public QWidget, public DbControl
{
    Q_OBJECT
public:
    // The chooser: shown over parent, positioned on current; the chosen key, or nothing when
    // the user backed out.
    using Picker = std::function<std::optional<QVariant>(QWidget *parent, const QVariant &current)>;

    explicit DBLookupCombo(QWidget *parent = nullptr);
    ~DBLookupCombo() override;

    void setList(Dataset *list, const QString &keyField, const QString &displayField, const QString &emptyText = {});
    void setPicker(Picker picker);
    // Reads the list again each time it drops down (a list other windows change).
    void setRefreshOnDrop(bool on) { m_refreshOnDrop = on; }

    QComboBox *combo() const { return m_combo; }
    QToolButton *pickButton() const { return m_pick; }
    void pick();

protected:
    void showValue(Field *field, bool editing) override;
    QString typedText() const override;
    void applyReadOnly(bool readOnly) override;

private:
    void fillItems();
    void aboutToDrop();

    QComboBox *m_combo;
    QToolButton *m_pick;
    Dataset *m_list = nullptr;
    QString m_keyField, m_displayField, m_emptyText;
    std::unique_ptr<DatasetModel> m_listSignals;
    Picker m_picker;
    bool m_listDirty = true;
    bool m_refreshOnDrop = false;
    bool m_showing = false;
};

} // namespace quorvel

#pragma once

#include "RecordGrid.h"

#include "browse/WindowLayout.h"
#include <QKeySequence>
#include <functional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace quorvel {

// What tells the entity pickers apart.
struct PickerSetup
{
    QString catalogKey;       // of the listed rows ("CLIENTES", "VBUSCA_ARTICULO")
    QString editWindow;       // edit window class opened by add and edit ("TFClientes")
    QString keyField;         // key of a listed row ("ID", "ARTICULO")
    QString positionField;    // column found again after add and edit ("CODIGO", "ARTICULO")
    std::function<Dataset *()> record;                      // the data module's dataset edited
    std::function<bool(const QVariant &key)> find;          // loads a record into it
    int deleteNoun = 0;       // text id of the thing deleted, for "¿Borrar ...?"
};

// Base of the pickers: a modal list of one catalogued view with a search box. Typing searches
// the sorted column, the arrows move, Enter chooses. Add, edit and delete open the entity's edit
// window (disabled until it is registered). Callers set FId or FCodigo, show it modally and on
// OK read the chosen row from ZBusca() (or chosenKey()).
class TFBuscar : public FirstShowDialog
{
    Q_OBJECT
public:
    TFBuscar(QWidget *parent, const QString &name, const PickerSetup &setup);
    ~TFBuscar() override;

    QString FVista;
    QString FCondicion;
    QString FCodigo;
    int FId = 0;

    Dataset &ZBusca() { return m_busca; }
    RecordGrid *grid() const { return m_grid; }
    QLineEdit *searchBox() const { return m_search; }
    QPushButton *button(const QString &name) const;
    QVariant chosenKey() const;

    void btRefreshClick();
    virtual void btAddClick();
    virtual void btEditClick();
    virtual void btDelClick();
    void btSelectClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Buttons follow the list: a variant enables its own after calling this one.
    virtual void ActiveSourceDataChange();
    // Enter or a double click on a row: Select, unless a variant does something else.
    virtual void rowChosen() { btSelectClick(); }
    // The catalogue's columns, before the grid takes them: a variant may retitle or resize.
    virtual void adjustColumns(QList<RecordGridColumn> &columns) { Q_UNUSED(columns); }
    // A button of a variant, placed before Close.
    QPushButton *addButton(const QString &name, const QString &caption, const QString &icon, int hint,
                           const QKeySequence &key = {});
    // After add or edit: the list again, on the record the edit window left in the dataset.
    void afterEdit();

private:
    void buildFromCatalogue();
    void positionOn(const QString &field, const QVariant &value);
    void positionOnPreset();
    void search(const QString &text);

    PickerSetup m_setup;
    Dataset m_busca;
    RecordGrid *m_grid;
    QLineEdit *m_search;
    QList<QPushButton *> m_buttons;
    QHBoxLayout *m_buttonRow = nullptr;
};

} // namespace quorvel

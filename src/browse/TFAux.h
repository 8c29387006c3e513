#pragma once

#include "RecordGrid.h"

#include "browse/WindowLayout.h"
#include <memory>

class QPushButton;
class QToolButton;

namespace quorvel {

class DatasetModel;

// Base of the small catalogue windows (sectors, payment methods, provinces ...): an editable
// grid over one data-module dataset with a navigator (new, delete, save row, undo row), Select
// and Close. Shown modally, it also serves as a chooser: Select saves a pending row and closes
// with OK only when the save succeeded; the caller then reads the dataset's current row.
// Deleting goes through the data module's rules (they ask, and refuse a row still in use).
class TFAux : public FirstShowDialog
{
    Q_OBJECT
public:
    TFAux(QWidget *parent, const QString &name, Dataset *source, const QString &caption);
    ~TFAux() override;

    Dataset *activeSource() const { return m_source; }
    RecordGrid *grid() const { return m_grid; }
    QPushButton *btSelect() const { return m_select; }
    QPushButton *btFin() const { return m_fin; }
    QToolButton *navButton(const QString &name) const; // "btInsertar", "btBorrar", "btGrabar", "btCancelar"
    int idTabla() const { return m_idTabla; }

    // The id of the current row (what a caller takes on OK); null when there is none.
    QVariant chosenId() const;

    // Windows whose columns are designed (their widths as percentages in the tags) keep them
    // even when their grid is catalogued.
    void setDesignedColumns(const QList<RecordGridColumn> &columns);
    bool hasDesignedColumns() const { return m_designed; }
    void setSelectAllowed(bool on); // a maintenance-only window never selects
    void setInsertAllowed(bool on);

    // Navigator actions, also for the keyboard (Ins, Ctrl+Del, Ctrl+S, Ctrl+Z).
    void insertar();
    void borrar();
    bool grabar();
    void cancelar();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;
    virtual void btSelectClick();
    void ActiveSourceDataChange();
    void fitColumns();

private:
    void buildFromCatalogue();

    Dataset *m_source;
    std::unique_ptr<DatasetModel> m_signals;
    RecordGrid *m_grid;
    QPushButton *m_select, *m_fin;
    QList<QToolButton *> m_nav;
    int m_idTabla = 0;
    bool m_designed = false;
    bool m_selectAllowed = true;
    bool m_insertAllowed = true;
};

} // namespace quorvel

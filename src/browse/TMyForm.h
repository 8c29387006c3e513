#pragma once

#include "data/Dataset.h"

#include "browse/WindowLayout.h"
#include <memory>

class QGridLayout;
class QPushButton;
class QTabWidget;

namespace quorvel {

class DatasetModel;
class DbControl;

// Base of every window that edits one record of a data-module dataset (its active source). The
// bottom buttons follow the dataset's state: browsing shows Close and New, editing or inserting
// shows OK and Cancel (a window that allows neither Close nor New shows OK and Cancel always).
// OK saves and stays; Cancel drops the edit and closes a record that was being inserted; closing
// asks to save what changed and stays open when the save fails, keeping the user's edit.
// Labels of required fields carry a "*"; size and position are kept per user.
//
// A derived window adds pages to pageControl() and data-aware controls to them, writing text
// ids for captions; it overrides guardar/cancelar/puedeCerrar when it saves more than the active
// source (a document with its lines), and nuevo to start its own kind of record.
class TMyForm : public FirstShowDialog
{
    Q_OBJECT
public:
    TMyForm(QWidget *parent, const QString &name);
    ~TMyForm() override;

    void setActiveSource(Dataset *dataset);
    Dataset *activeSource() const { return m_source; }

    QTabWidget *pageControl() const { return m_pages; }
    QPushButton *btOk() const { return m_ok; }
    QPushButton *btNo() const { return m_no; }
    QPushButton *btFin() const { return m_fin; }
    QPushButton *btNuevo() const { return m_nuevo; }
    void setFinAllowed(bool on);
    void setNuevoAllowed(bool on);

    // A page of the page control with a grid for label/control pairs.
    QGridLayout *addPage(const QString &caption, const QString &name = {});
    // Puts a control and its label into a grid: label at column 2*col, control beside it.
    static void addField(QGridLayout *grid, int row, int col, DbControl *control, int span = 1,
                         const QString &caption = {});

    // Labels with a "tag" above 0 named after a field show "*" when the field is required; the
    // controls' own labels follow the field.
    void marcaObligatorios();

public slots:
    // Shows the record afresh (after code changed it behind the window).
    void actualizaControles();

protected:
    // Saves the record: true when nothing is left being edited. A refusal or failure has been
    // reported and leaves the edit as the user made it.
    virtual bool guardar();
    virtual void cancelar();
    // The close query: false keeps the window open.
    virtual bool puedeCerrar();
    virtual void nuevo();

    virtual void btOkClick();
    virtual void btNoClick();
    virtual void btFinClick();
    virtual void btNuevoClick();
    virtual void ActiveSourceStateChange();

    // Shows the next (1) or previous (-1) page and puts the focus on its first box.
    void turnPage(int step);
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    Dataset *m_source = nullptr;
    std::unique_ptr<DatasetModel> m_signals;
    QTabWidget *m_pages;
    QPushButton *m_ok, *m_no, *m_fin, *m_nuevo;
    bool m_finAllowed = true;
    bool m_nuevoAllowed = true;
};

} // namespace quorvel

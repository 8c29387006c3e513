#pragma once

#include "DBGrid.h"
#include "TFiltroDinamico.h"
#include "data/DatasetModel.h"
#include "reports/ReportRegistry.h"

#include <QComboBox>
#include <QPointer>
#include <QToolButton>
#include <QTimer>
#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace quorvel {

// The generic list window every entity list derives from: a read-only grid over one catalogued
// view, the dynamic filter, an active-state choice, extended searches, find in the loaded rows,
// sorting, row selection, footers, a column chooser, the report tree and the spreadsheet export.
// A derived window sets its edit window and its actions, and loads the list on show.
class TFBusqueda : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool listaCompleta READ listaCompleta)
public:
    explicit TFBusqueda(QWidget *parent = nullptr);
    ~TFBusqueda() override;

    // ZBusca: the list's read-only query; its catalogue key is the view it lists.
    Dataset ZBusca;

    QString FVista;
    QString FTipoClave;
    int FGrupoInformes = 0;
    QString FTipoDoc;
    QString FClaves;
    int FColumnaMenu = -1;
    int FGridId = 0;
    TFiltroDinamico *FFiltro = nullptr;

    // The list's row condition: the window's own part (active state, roles, product type) and
    // the dynamic filter's ticked lines, joined by AND, each in parentheses.
    QString FCondicion() const;
    void setCondicionBase(const QString &condition);
    QString condicionBase() const { return m_condBase; }
    QString condicionFiltro() const { return m_condFiltro; }

    void ejecutaBusqueda();
    void aReloadExecute();
    // Reloads one row by its key, keeping the place in the list; the whole list when the key is
    // empty. Positions on that row.
    void recargaFila(const QVariant &key);
    // Reading the rest of the rows in the background has finished (emits listaCargada).
    bool listaCompleta() const { return !ZBusca.fetchPending(); }
    void esperaCarga(); // reads what is left at once
    // Positions on the row with that key once the list is read (`quorvel --open CLASS:ID`).
    Q_INVOKABLE void abreRegistro(const QString &key);

    // Key lists for reports and documents.
    QString claveSeleccion();
    QString claveSeleccionDoc() const;
    QString campoClave() const; // the key column: the view's first column

    // Spreadsheet export of the visible columns and the rows to process.
    bool exportar(const QString &fileName);
    void btExcelClick();

    DBGrid *grid() const { return m_grid; }
    QString gridName() const { return QStringLiteral("smDBGridUI"); }

    // Operations of the grid's menu, also for tests.
    void seleccionarCampos();
    void guardarConfiguracion();
    void operacion(int column, FooterKind kind);
    void busquedaAmpliada(int idCampo, const QString &caption);
    void btSumClick(bool down);
    void btCheckClick(bool down);
    void aplicaFiltro();       // the floating filter's apply button
    void marcaLineas();        // a line ticked or unticked
    void borraLinea();         // btDelLine
    void limpiaFiltro();       // btClearAll
    void guardaFiltro();       // ToolButton10, after asking
    void muestraFiltro(bool on);
    bool buscar(bool fromStart); // the search button and Siguiente
    // The report tree's buttons and the PDF documents of the selected rows.
    void btPreviewClick();
    void btDesignClick();
    void btToPdfClick();
    QString ultimaExportacion() const { return m_lastExport; }

signals:
    void listaCargada();

protected:
    // The window's widgets derived windows work with (tests find them by their object names).
    QToolButton *btCheck, *btSum, *btExcel, *btDup, *btEmail, *btEnvEmail, *btFicha, *btDocument, *btToPdf,
        *btOutLook, *ToolButton2;
    QWidget *JvPanel3, *JvPanel4, *panelAcciones;
    QLineEdit *Search;
    QPushButton *Siguiente;
    QCheckBox *cbInicio;
    QComboBox *cbMode, *cbActivos;
    QLabel *lbActivos;
    QListWidget *cblFiltro;
    QPlainTextEdit *Memo1;
    QFrame *jvFiltro;
    QWidget *scrlCampos;
    QTabWidget *Pages;
    QTreeWidget *ArbolInf;
    QMenu *PopupGrid;
    QMenu *menuBusquedas;
    QAction *aNuevo, *aModificar, *aBorrar, *aReload, *aBuscar, *aSiguiente, *aExportar;

    // The generic show: grid columns from the catalogue, the filter, the report tree. Derived
    // windows call it and then load the list.
    virtual void FormShow();
    virtual void nuevo() {}
    virtual void modificar() {}
    virtual void borrar() {}
    virtual void duplicar() {}
    virtual void activosCambiado(); // cbActivos: sets the condition and reloads
    virtual void actualizaAcciones();

    // The edit window this list opens; new, edit and delete stay disabled until it is
    // registered.
    void setEditWindow(const QString &className);
    bool editWindowAvailable() const;
    // The party window "Ficha" opens on the row's party (keyField holds its key); grey, saying
    // why, until that window is registered.
    void setPartyWindow(const QString &className, const QString &keyField);
    // Shows the edit window modally; false when there is none.
    bool abreEdicion();
    void muestraBusqueda(bool activos);
    QHBoxLayout *barraHerramientas() const { return m_toolbar; }
    QToolButton *addToolButton(const QString &name, const QString &icon, int textId, bool checkable = false);
    // The question of a deletion: "¿Borrar <noun>?" with the plural for several rows.
    bool confirmaBorrado(int plural, int singular);
    QList<QVariant> clavesSeleccionadas() const; // rows to act on: the selected ones, else the current
    // Deletes the rows to act on after one question (plural / singular noun): deleteOne gets each
    // key and deletes through the data module (its own per-row question is answered by this one).
    // Stops at the first refusal; then the selection is cleared and the list reloaded.
    void borraFilas(int plural, int singular, const std::function<void(const QVariant &)> &deleteOne);
    QVBoxLayout *layoutBusqueda() const { return m_searchLayout; }
    QVariant valorFila(const QString &field) const; // of the current row

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int kMaxKeys = 1000; // rows a report or a document batch takes without asking

    void buildUi();
    QWidget *buildTitleBar();
    QWidget *buildToolBar();
    void buildActions();
    void buildSidePanels(QSplitter *splitter);
    QWidget *buildActionsPanel();
    QWidget *buildSearchPanel();
    QWidget *buildFilterLinesPanel();
    QWidget *buildReportsPanel();
    void buildGridSide(QSplitter *splitter);
    void buildFloatingFilter();
    void buildGridMenu();
    QWidget *panel(const QString &name, int title, QWidget *content);
    void fetchChunk();
    void listaAbierta();
    void actualizaPie();
    void cargaInformes();
    void informeElegido();
    const reports::CatalogueEntry *informeActual() const;
    void restaurarPanelFiltro();
    void guardarPanelFiltro();
    void gridMenu(int column, const QPoint &globalPos);
    void actualizaNavegador();

    DBGrid *m_grid = nullptr;
    QHBoxLayout *m_toolbar = nullptr;
    QVBoxLayout *m_actionsLayout = nullptr;
    QVBoxLayout *m_searchLayout = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_navLabel = nullptr;
    QLabel *m_status = nullptr;
    QString m_condBase;
    QString m_condFiltro;
    QString m_editWindow;
    QString m_partyWindow, m_partyKey;
    QTimer m_fetchTimer;
    std::unique_ptr<DatasetModel> m_signals;
    QString m_pendingSort;
    Qt::SortOrder m_pendingOrder = Qt::AscendingOrder;
    QVariant m_positionKey;
    QString m_lastExport;
    QAction *m_cerrarFiltro = nullptr;
    QList<reports::CatalogueEntry> m_informes; // the report tree's rows, by the items' data
    QToolButton *m_btPreview = nullptr;
    QToolButton *m_btDesign = nullptr;
    bool m_shown = false;
    bool m_busy = false;
};

// Saves a grid's column order, widths and visibility into the current user's column set.
void grabaGrid(DBGrid &grid);

// Builds a grid's columns from ZColGrid (after a successful buscaGrid): `fixed` leading columns
// without a field, then one column per catalogue row the grid shows.
void columnasDesdeCatalogo(DBGrid &grid, int fixed, bool onlyGlobalVisible);

// primeraColumnaVisible: the first visible column bound to a field; -1 when none.
int primeraColumnaVisible(const DBGrid &grid);

} // namespace quorvel

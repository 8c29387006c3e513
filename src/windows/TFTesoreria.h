#pragma once

#include "browse/WindowLayout.h"
#include "tax/Modelo303.h"
#include "tax/Modelo347.h"

class QButtonGroup;
class QChart;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace quorvel {

// The company's money and taxes of one year: the journal of income and expenses, collections and
// payments or the forecast, month by month; the yearly return of operations with third parties (347) with
// the parties it declares and those it cannot, and the quarterly VAT figures (303) box by box,
// each box opening the documents it adds up.
class TFTesoreria : public FirstShowDialog
{
    Q_OBJECT
public:
    explicit TFTesoreria(QWidget *parent = nullptr);

    int year() const;
    void setYear(int year);
    int quarter() const; // 1 to 4
    void setQuarter(int quarter);

    QTabWidget *pages() const { return m_pages; }
    QTableWidget *grid347() const { return m_grid347; }
    QListWidget *warnings347() const { return m_warnings; }
    QTableWidget *gridIva() const { return m_gridIva; }
    QTableWidget *gridDocs() const { return m_gridDocs; }
    QPushButton *btFichero347() const { return m_file347; }
    QComboBox *cbTrimestre() const { return m_period; }
    QButtonGroup *vistas() const { return m_views; }  // ingresos/gastos, cobros/pagos, previsión
    QTableWidget *gridMeses() const { return m_gridMonths; }
    QTableWidget *gridDiario() const { return m_gridJournal; }
    QPushButton *btFilter() const { return m_filter; }
    QChart *grafico() const { return m_chart; }
    QButtonGroup *graficos() const { return m_charts; } // barras, líneas, tarta de ingresos, de gastos

    // The journal page's view: "VDIARIO", "VTESORERIA" or "VPREVISION".
    QString vistaDiario() const;
    // The months of the period, "1,2,3" … or all twelve for the whole year.
    QString mesesLista() const;
    // The month of the month table's current row (its first month when the totals row is chosen).
    int mesActual() const;

    // The box of the given VAT row, as the grid shows it.
    QString boxOfRow(int row) const;
    // Lists the documents behind the box of the VAT grid's row.
    void muestraDocumentos(int row);

    // Prints the current page through the report host (the journal's view and period, the 347 of
    // the year, or the tax lines of the chosen quarter).
    void imprime();
    // Writes the current page's table to an .xlsx file asked for in a save dialog.
    void exporta();
    // One PDF with a letter per declared party of the year's 347, to a file asked for.
    void cartas347();
    // The VAT books of the chosen quarter, as spreadsheets, into a folder asked for.
    void librosIva();

public slots:
    void actualizaControles();

private:
    struct MonthFigures
    {
        int mes = 0;
        qint64 debe = 0;
        qint64 haber = 0;
    };

    void refrescaDiario();
    void cargaDiario();
    void aplicaGraficos();
    void refresca347();
    void refrescaIva();
    void generaFichero347();
    // A save dialog starting in the user's documents folder; empty when cancelled.
    QString pideFichero(int title, const QString &name, int filter);

    QComboBox *m_year;
    QComboBox *m_quarter;
    QComboBox *m_period;
    QButtonGroup *m_views;
    QTableWidget *m_gridMonths;
    QTableWidget *m_gridJournal;
    QPushButton *m_filter;
    QButtonGroup *m_charts;
    QChart *m_chart;
    QList<MonthFigures> m_months;
    QTabWidget *m_pages;
    QTableWidget *m_grid347;
    QListWidget *m_warnings;
    QPushButton *m_file347;
    QTableWidget *m_gridIva;
    QTableWidget *m_gridDocs;
    QLabel *m_unplaced;
    QLabel *m_docsTitle;
    Modelo303Result m_303;
};

void registerTFTesoreria();

} // namespace quorvel

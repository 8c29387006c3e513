#pragma once

#include "browse/WindowLayout.h"
#include "tax/Modelo303.h"
#include "tax/Modelo347.h"

class QButtonGroup;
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

    // The box of the given VAT row, as the grid shows it.
    QString boxOfRow(int row) const;
    // Lists the documents behind the box of the VAT grid's row.
    void muestraDocumentos(int row);

public slots:
    void actualizaControles();

private:
    void refrescaDiario();
    void refresca347();
    void refrescaIva();
    void generaFichero347();

    QComboBox *m_year;
    QComboBox *m_quarter;
    QComboBox *m_period;
    QButtonGroup *m_views;
    QTableWidget *m_gridMonths;
    QTableWidget *m_gridJournal;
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

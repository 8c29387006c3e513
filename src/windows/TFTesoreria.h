#pragma once

#include "browse/WindowLayout.h"
#include "tax/Modelo303.h"
#include "tax/Modelo347.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace quorvel {

// The company's taxes of one year: the yearly return of operations with third parties (347) with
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

    // The box of the given VAT row, as the grid shows it.
    QString boxOfRow(int row) const;
    // Lists the documents behind the box of the VAT grid's row.
    void muestraDocumentos(int row);

public slots:
    void actualizaControles();

private:
    void refresca347();
    void refrescaIva();
    void generaFichero347();

    QComboBox *m_year;
    QComboBox *m_quarter;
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

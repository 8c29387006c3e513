#pragma once

#include "FilterCondition.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QListWidget>
class QWidget;

namespace quorvel {

// The dynamic filter of a list window: one row of controls per searchable column (label,
// operator list, value controls by the column's type), condition lines the user ticks on and
// off, and the state that is saved per user and restored when the list opens again.
class TFiltroDinamico : public QObject
{
    Q_OBJECT
public:
    explicit TFiltroDinamico(QObject *parent = nullptr);
    ~TFiltroDinamico() override;

    // CamposFiltro: filled by the list window.
    QList<FilterField> CamposFiltro;
    // EstadoFiltro: the state at the last generation; what is saved.
    QList<FilterState> EstadoFiltro;
    QStringList CondicionesFiltro; // one fragment per line of LineasFiltro

    void setContenedor(QWidget *container) { m_contenedor = container; }
    QWidget *contenedor() const { return m_contenedor; }
    void setLineasFiltro(QListWidget *lines) { m_lineas = lines; }
    QListWidget *lineasFiltro() const { return m_lineas; }
    // The day periods are computed from (tests fix it).
    void setToday(const QDate &today) { m_today = today; }
    QDate today() const { return m_today.isValid() ? m_today : QDate::currentDate(); }

    void ordenaPorPos();  // CamposFiltro by POS
    void creaControles(); // from CamposFiltro and EstadoFiltro
    void borraControles();
    QString generaCondicion();
    QString condicionMarcada() const;
    void limpiaFiltro();
    void fijaCondicion(int idCampo, const QString &valor1, const QString &valor2);
    // Deletes one line with its fragment and clears its column's controls, so it does not come
    // back on the next generation.
    void borraLinea(int line);

    // The state of one column as its controls hold it now (tests and the window read it).
    FilterState estadoControles(const FilterField &field) const;
    const FilterField *campoPorId(int idCampo) const;

private:
    void cambiaOperador(const FilterField &field);
    QWidget *control(const QString &name) const;

    QPointer<QWidget> m_contenedor;
    QPointer<QListWidget> m_lineas;
    QStringList m_lineCampos; // the column of each line
    QDate m_today;
};

} // namespace quorvel

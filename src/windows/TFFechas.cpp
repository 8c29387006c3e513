/*
 * Builds a dialog that asks for a period. A combo of named periods drives two date boxes, and an
 * optional frame adds the task-state combo. Choosing an entry above 0 hands both dates to
 * ponFechas and writes back what it leaves in them, while entry 0 disables the boxes. Callers read
 * the choices through the getters once the dialog closes.
 */
#include "TFFechas.h"

#include "data/SharedRoutines.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QVBoxLayout>

namespace quorvel {

namespace {

QDateEdit *dateBox(const QString &name, QWidget *parent)
{
    // Each date box starts at today's date, opens a calendar popup and shows the day, month and
    // four-digit year.
    auto *d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

} // namespace

TFFechas::TFFechas(QWidget *parent, bool tasks) : TFDlg(parent, QStringLiteral("FFechas"))
{
    setWindowTitle(QStringLiteral("387"));
    auto *column = new QVBoxLayout(panel());
    auto *form = new QFormLayout;
    column->addLayout(form);

    m_fechas = new QComboBox(panel());
    m_fechas->setObjectName(QStringLiteral("cbFechas"));
    for (const char *id : {"343", "218", "344", "345", "346", "347", "348"})
        m_fechas->addItem(QString::fromLatin1(id));
    m_desde = dateBox(QStringLiteral("FDesdeV"), panel());
    m_hasta = dateBox(QStringLiteral("FHastaV"), panel());
    form->addRow(QStringLiteral("387"), m_fechas);
    form->addRow(QStringLiteral("4480"), m_desde);
    form->addRow(QStringLiteral("4481"), m_hasta);

    m_tareas = new QFrame(panel());
    m_tareas->setObjectName(QStringLiteral("pTareas"));
    auto *taskForm = new QFormLayout(m_tareas);
    taskForm->setContentsMargins(0, 0, 0, 0);
    m_activos = new QComboBox(m_tareas);
    m_activos->setObjectName(QStringLiteral("cbActivos"));
    m_activos->addItems({QStringLiteral("25"), QStringLiteral("26"), QStringLiteral("27")});
    m_activos->setCurrentIndex(0);
    taskForm->addRow(QStringLiteral("340"), m_activos);
    column->addWidget(m_tareas);
    // The frame is hidden unless the caller asked for tasks; when it is hidden, activos() still
    // returns 0, the index set above.
    m_tareas->setVisible(tasks);
    column->addStretch(1);

    connect(m_fechas, &QComboBox::currentIndexChanged, this, &TFFechas::cambiaPeriodo);
    // The signal is connected before this line, so moving off the initial index 0 fires
    // cambiaPeriodo(1) and the boxes open already worked out for entry 1.
    m_fechas->setCurrentIndex(1);
}

void TFFechas::cambiaPeriodo(int entry)
{
    // Entry 0 keeps the dates as they are but disables both boxes; any other entry enables them.
    m_desde->setEnabled(entry > 0);
    m_hasta->setEnabled(entry > 0);
    if (entry <= 0)
        return;
    // Both dates go in at midnight. For example, entry 2 passes the current box dates with 2, and
    // the boxes then take the dates left in from and to.
    QDateTime from(m_desde->date(), QTime(0, 0)), to(m_hasta->date(), QTime(0, 0));
    ponFechas(from, to, entry);
    m_desde->setDate(from.date());
    m_hasta->setDate(to.date());
}

int TFFechas::periodo() const { return m_fechas->currentIndex(); }
QDate TFFechas::desde() const { return m_desde->date(); }
QDate TFFechas::hasta() const { return m_hasta->date(); }
int TFFechas::activos() const { return m_activos->currentIndex(); }

} // namespace quorvel

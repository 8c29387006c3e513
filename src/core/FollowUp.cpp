#include "FollowUp.h"

#include "data/Dataset.h"
#include "data/DatasetErrors.h"
#include "data/SharedRoutines.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Messages.h"
#include "base/Texts.h"

#include <QRegularExpression>
#include <exception>

namespace quorvel {

namespace {

constexpr int kMinutesPerDay = 24 * 60;
constexpr int kAppointmentMinutes = 30;
constexpr int kAgendaOwner = 1;

const QString kSegById = QStringLiteral("SELECT * FROM SEGUIMIENTO WHERE ID = :ID");
const QString kFichaByParty = QStringLiteral("SELECT * FROM VSEG_FICHA WHERE ORIGEN = :ORIGEN");

// A day plus minutes on the wall clock (a day-light saving change does not move the hour).
QDateTime wallClock(const QDate &day, int minutes)
{
    return QDateTime(day.addDays(minutes / kMinutesPerDay), QTime(0, 0).addSecs((minutes % kMinutesPerDay) * 60));
}

// Text cut to what the column holds: the entry's notes are a memo, the appointment's are not.
QVariant fitted(const Field &field, const QVariant &value)
{
    if (!field.isText() || field.size() <= 0 || value.isNull())
        return value;
    const QString text = value.toString();
    return text.size() > field.size() ? QVariant(text.left(field.size())) : value;
}

bool holdsEntry(Dataset &seg, int entryId)
{
    return seg.isActive() && (seg.isEditing() || !seg.isEmpty()) && seg.field("ID").asInteger() == entryId;
}

// Points the entry at its appointment: through ZSeg when it holds the entry, else in the table,
// so an entry open in ZSeg is never linked to another entry's appointment.
void link(int entryId, int agendaId)
{
    if (agendaId <= 0)
        return;
    TDatos &d = datos();
    Dataset &seg = d.ZSeg;
    if (!holdsEntry(seg, entryId)) {
        fb::execute(d.db(), QStringLiteral("UPDATE SEGUIMIENTO SET IDAGENDA = ? WHERE ID = ?"), {agendaId, entryId});
        return;
    }
    if (!seg.isEditing() && seg.field("IDAGENDA").asInteger() == agendaId)
        return;
    if (!seg.isEditing())
        seg.edit();
    seg.field("IDAGENDA").setValue(agendaId);
    seg.post();
}

void unlink()
{
    Dataset &seg = datos().ZSeg;
    if (!seg.isActive() || (!seg.isEditing() && seg.isEmpty()))
        return;
    if (!seg.isEditing())
        seg.edit();
    seg.field("IDAGENDA").setValue(-1);
    seg.post();
}

// The entry as the user left it before OK, to give it back in the window when its save is
// undone: what the dataset holds after a rolled-back save is not what the database holds.
struct UnsavedEntry
{
    bool inserting = false;
    bool editing = false;
    int id = -1;
    QVariantMap values;

    static UnsavedEntry of(Dataset &seg)
    {
        UnsavedEntry e;
        e.inserting = seg.state() == Dataset::State::Insert;
        e.editing = seg.isEditing();
        e.id = seg.field("ID").isNull() ? -1 : seg.field("ID").asInteger();
        for (int i = 0; i < seg.fieldCount(); ++i)
            e.values.insert(seg.field(i).name(), seg.field(i).value());
        return e;
    }

    void restore(Dataset &seg) const
    {
        try {
            if (seg.isEditing())
                seg.cancel();
            buscaSeg(inserting ? -1 : id);
            if (!editing)
                return;
            if (inserting)
                seg.insert();
            else if (!seg.isEmpty())
                seg.edit();
            else
                return;
            for (int i = 0; i < seg.fieldCount(); ++i) {
                Field &f = seg.field(i);
                if (inserting && f.name() == QLatin1String("ID"))
                    continue; // a new entry draws its number again when it is saved
                f.setValue(values.value(f.name()));
            }
        } catch (...) {
        }
    }
};

} // namespace

bool buscaSeg(int id) { return reopenWith(datos().ZSeg, kSegById, QStringLiteral("ID"), id); }

bool abreSeguimiento(int partyId)
{
    return reopenWith(datos().ZSeguimiento, kFichaByParty, QStringLiteral("ORIGEN"), partyId);
}

void insertaAnotacion(int entryId, const QDateTime &day)
{
    if (!day.isValid())
        return;
    TDatos &d = datos();
    Dataset entry(&d.db(), Dataset::Kind::ReadOnlyQuery, QStringLiteral("entry"));
    entry.setSql(QStringLiteral("SELECT * FROM VSEGUIMIENTO WHERE ID = :ID"));
    entry.setParam(QStringLiteral("ID"), entryId);
    entry.open();
    if (entry.isEmpty())
        return;

    Dataset agenda(&d.db(), Dataset::Kind::Query, QStringLiteral("appointment"));
    int existing = 0; // the appointment the entry can be linked to
    try {
        agenda.setSql(QStringLiteral("SELECT * FROM AGENDA WHERE ID = :ID"));
        agenda.setParam(QStringLiteral("ID"), entry.field("IDAGENDA").value());
        agenda.open();
        if (agenda.isEmpty()) {
            agenda.append();
            agenda.field("ID").setValue(d.nuevoID(QStringLiteral("AGENDA")));
        } else {
            existing = agenda.field("ID").asInteger();
            agenda.edit();
        }
        const QTime start = entry.field("F_INICIO").asDateTime().time();
        const int minutes = start.isValid() ? start.hour() * 60 + start.minute() : 0;
        const QDate date = day.date();
        const auto put = [&agenda](const char *name, const QVariant &value) {
            Field &f = agenda.field(name);
            f.setValue(fitted(f, value));
        };
        put("F_INICIO", wallClock(date, minutes));
        put("F_FIN", wallClock(date, minutes + kAppointmentMinutes));
        put("RECURSOID", kAgendaOwner);
        put("DESCRIPCION", entry.field("DESCRIPCION").value());
        put("NOTAS", entry.field("NOTAS").value());
        put("UserField0", entry.field("NOMBRE").value());
        const Field &kind = entry.field("GRUPO_ORIGEN");
        put("UserField1", kind.isNull() ? QVariant() : QVariant(QString::number(kind.asInteger())));
        put("CATEGORIA", entry.field("CATEGORIA").value());
        agenda.post();
        existing = agenda.field("ID").asInteger();
    } catch (...) {
        // The entry keeps pointing at whatever appointment there is; the failure is the one to report.
        try {
            link(entryId, existing);
        } catch (...) {
        }
        throw;
    }
    link(entryId, existing);
}

void borrarAnotacion(int agendaId)
{
    if (agendaId <= 0)
        return;
    try {
        fb::execute(datos().db(), QStringLiteral("DELETE FROM AGENDA WHERE ID = ?"), {agendaId});
    } catch (...) {
        try {
            unlink();
        } catch (...) {
        }
        throw;
    }
    unlink();
}

QStringList horasSeguimiento()
{
    QStringList times;
    times.reserve(kMinutesPerDay / 15 + 1);
    for (int m = 0; m <= kMinutesPerDay; m += 15)
        times.append(QStringLiteral("%1:%2").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0')));
    return times;
}

QString horaLista(const QTime &time)
{
    return QStringLiteral("%1:%2").arg(time.hour()).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString cuartoDeHora(const QTime &time) { return horaLista(QTime(time.hour(), time.minute() / 15 * 15)); }

std::optional<int> minutosHora(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int hours = m.captured(1).toInt();
    const int minutes = m.captured(2).toInt();
    const int total = hours * 60 + minutes;
    if (minutes > 59 || total > kMinutesPerDay)
        return std::nullopt;
    return total;
}

QVector<int> categoriasOfrecidas()
{
    QVector<int> offered;
    const auto &categories = datos().categorias();
    for (int i = 0; i < int(categories.size()); ++i)
        if (!categories[size_t(i)].name.isEmpty())
            offered.append(i);
    return offered;
}

void nuevoSeguimiento(int origen, int grupoOrigen, const QDateTime &now)
{
    buscaSeg(-1);
    Dataset &seg = datos().ZSeg;
    seg.insert();
    seg.field("F_CREACION").setValue(now);
    seg.field("F_INICIO").setValue(now);
    seg.field("IDAGENDA").setValue(-1);
    seg.field("PASAR_AGENDA").setValue(0);
    seg.field("GRUPO_ORIGEN").setValue(grupoOrigen);
    if (origen > 0)
        seg.field("ORIGEN").setValue(origen);
}

void pasarAgenda(bool on, const QDate &startDay)
{
    Dataset &seg = datos().ZSeg;
    if (!seg.isEditing())
        return;
    seg.field("PASAR_AGENDA").setValue(on ? 1 : 0);
    Field &agendaDay = seg.field("F_AGENDA");
    if (on && agendaDay.isNull() && startDay.isValid())
        agendaDay.setValue(QDateTime(startDay, QTime(0, 0)));
}

bool aceptaSeguimiento(const QDate &startDay, const QString &startTime, int categoria, const QString &notas)
{
    Dataset &seg = datos().ZSeg;
    if (seg.field("DESCRIPCION").asString().isEmpty()) {
        mensaje(txt(180));
        return false;
    }
    // A time typed into the list that is no time of day leaves the start as unknown as no day.
    const std::optional<int> minutes = minutosHora(startTime);
    if (!startDay.isValid() || !minutes) {
        mensaje(txt(270) + txt(272));
        return false;
    }
    const bool toAgenda = seg.field("PASAR_AGENDA").asInteger() == 1;
    if (toAgenda && seg.field("F_AGENDA").isNull()) {
        mensaje(txt(342) + txt(272));
        return false;
    }
    if (seg.isEditing()) {
        seg.field("F_INICIO").setValue(wallClock(startDay, *minutes));
        seg.field("CATEGORIA").setValue(categoria >= 0 && categoria <= 9 ? QVariant(categoria) : QVariant());
        seg.field("NOTAS").setValue(notas);
    }
    // The entry and its agenda copy are saved together or not at all: an entry saved without the
    // appointment it says it has (or the other way round) would show the user a wrong agenda.
    const UnsavedEntry unsaved = UnsavedEntry::of(seg);
    fb::TransactionScope transaction(datos().db());
    try {
        if (seg.isEditing())
            seg.post();
        if (toAgenda)
            insertaAnotacion(seg.field("ID").asInteger(), seg.field("F_AGENDA").asDateTime());
        else
            borrarAnotacion(seg.field("IDAGENDA").asInteger());
        transaction.commit();
    } catch (const Abort &) {
        transaction.rollback();
        unsaved.restore(seg);
        return false; // the dataset's handlers have said why
    } catch (...) {
        transaction.rollback();
        unsaved.restore(seg);
        throw;
    }
    return true;
}

bool borraSeguimientos(const QList<int> &ids)
{
    if (ids.isEmpty())
        return true;
    TDatos &d = datos();
    Dataset &seg = d.ZSeg;
    const int before = seg.isActive() && !seg.isEmpty() ? seg.field("ID").asInteger() : -1;
    fb::Connection &db = d.db();
    fb::TransactionScope transaction(db);
    try {
        for (int id : ids) {
            if (!buscaSeg(id))
                continue;
            borrarAnotacion(seg.field("IDAGENDA").asInteger());
            seg.remove();
        }
        transaction.commit();
        return true;
    } catch (const std::exception &) {
        transaction.rollback();
        // What ZSeg read or wrote inside the transaction is gone with it.
        try {
            if (seg.isEditing())
                seg.cancel();
            buscaSeg(before);
        } catch (...) {
        }
        mensaje(txt(32));
        return false;
    }
}

} // namespace quorvel

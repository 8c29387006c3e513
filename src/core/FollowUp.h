#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <optional>

namespace quorvel {

// The follow-up log: entries of dealings with a party in ZSeg (one entry) and ZSeguimiento (one
// party's entries), and the half-hour agenda appointment an entry may keep in step with it.

// Load one entry into ZSeg (-1: an empty set to insert into); true when it was found.
bool buscaSeg(int id);
// Load a party's entries into ZSeguimiento; true when it has any.
bool abreSeguimiento(int partyId);

// Creates or rewrites the entry's appointment on the given day at the entry's start time, and
// links it to the entry (IDAGENDA). The link is written even when the appointment's save fails,
// as long as an appointment exists; the failure then goes on to the caller. No entry, no day:
// nothing happens.
void insertaAnotacion(int entryId, const QDateTime &day);
// Deletes the appointment and unlinks the entry open in ZSeg (IDAGENDA = -1), the unlinking also
// when the deletion fails (which then goes on to the caller). 0 or less: nothing happens.
void borrarAnotacion(int agendaId);

// The start times offered for an entry: every quarter hour from "0:00" to "24:00" (97 of them),
// hours without a leading zero, minutes with two digits.
QStringList horasSeguimiento();
// A time written as the list writes it ("9:05").
QString horaLista(const QTime &time);
// The time rounded down to the quarter hour, as the list writes it (09:37 gives "9:30").
QString cuartoDeHora(const QTime &time);
// Minutes since midnight of a time typed or chosen in the list ("24:00" gives 1440); none when the
// text is not a time of day.
std::optional<int> minutosHora(const QString &text);

// The agenda categories the category list offers (those with a name), by their number 0 ... 9:
// item i of the list is category categoriasOfrecidas()[i].
QVector<int> categoriasOfrecidas();

// Starts a new entry in ZSeg: created and started now, no appointment, not copied to the agenda,
// for the given party (none when 0 or less) of the given kind (100 customer, 200 supplier, 300
// other contact).
void nuevoSeguimiento(int origen = 0, int grupoOrigen = 100, const QDateTime &now = QDateTime::currentDateTime());

// The agenda box of the entry being edited, ticked or cleared: ticking it with no agenda day
// takes the start day.
void pasarAgenda(bool on, const QDate &startDay);

// The entry window's OK on the entry in ZSeg, with the start day, the start time as the list
// writes it, the category number (outside 0 ... 9: none) and the notes. A missing description,
// start or agenda day is refused with its message and nothing is stored (false); a save refused
// by the dataset's handlers also gives false. Otherwise the entry is saved and its appointment
// written or deleted as the agenda box says; a failure of that goes on to the caller.
bool aceptaSeguimiento(const QDate &startDay, const QString &startTime, int categoria, const QString &notas);

// Deletes entries (from the incident list) with their appointments, all in one transaction. On a
// failure nothing is deleted, the could-not-save message (text 32) is shown and false returned.
bool borraSeguimientos(const QList<int> &ids);

} // namespace quorvel

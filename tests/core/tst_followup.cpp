// The follow-up log over a real database: loading entries, starting and saving one from the entry
// window's controls, its agenda appointment kept in step, and deleting entries from the incident
// list in one transaction.
#include "core/FollowUp.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Texts.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QtTest>
#include <memory>

using namespace quorvel;

namespace {

// Demo parties.
constexpr int kCustomer = 1;
constexpr int kSupplier = 37;
constexpr int kContact = 48;
// These are the names the appointment copies into USERFIELD0 for the entries of the matching ids
// above, so each must be what the database holds for that party.
const QString kCustomerName = QStringLiteral("Construcciones Ebro S.L.");
const QString kSupplierName = QStringLiteral("Papeleras Reunidas del Norte S.A.");
const QString kContactName = QString::fromUtf8("Autoescuela Rápida S.L.");

// Fixture entries: two copied to the agenda, one not.
constexpr int kEntryCustomer = 990001;
// init inserts these ids explicitly, so they must not clash with entries already in the test
// database; the appointment ids below are the IDAGENDA links of the first two entries.
constexpr int kEntrySupplier = 990002;
constexpr int kEntryContact = 990003;
constexpr int kAppCustomer = 880001;
constexpr int kAppSupplier = 880002;

// Hour, minute and second default to zero, so at(2014, 6, 11) is midnight at the start of that
// day; agenda days are given this way because only their date counts.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

class TstFollowUp : public QObject
{
    Q_OBJECT

private slots:
    // Relative paths opened by the code under test resolve against the resources directory from
    // here on.
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    // Qt Test runs init before every test function and before every data row, so each case gets a
    // fresh database with the three fixture entries and two appointments. This keeps rows that one
    // case deletes or locks out of the next case.
    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        fb::Connection &c = m_db->connection();
        const QString entry = QStringLiteral(
            "INSERT INTO SEGUIMIENTO (ID, ORIGEN, GRUPO_ORIGEN, F_CREACION, F_INICIO, DESCRIPCION, NOTAS, "
            "CATEGORIA, PASAR_AGENDA, F_AGENDA, IDAGENDA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Customer entry: ticked for the agenda, agenda day June 11 and linked to kAppCustomer.
        // Its start carries 40 seconds, which agendaCopy expects to be dropped because the
        // appointment starts at 11:15 to the minute.
        fb::execute(c, entry,
                    {kEntryCustomer, kCustomer, 100, at(2014, 6, 1, 8), at(2014, 6, 10, 11, 15, 40), "Call back",
                     "Ask for the signed order", 2, 1, at(2014, 6, 11), kAppCustomer});
        // Supplier entry: ticked and linked to kAppSupplier, with null notes and category 1.
        fb::execute(c, entry,
                    {kEntrySupplier, kSupplier, 200, at(2014, 6, 1, 8), at(2014, 6, 10, 16, 0), "Late delivery",
                     QVariant(), 1, 1, at(2014, 6, 11), kAppSupplier});
        // Contact entry: not ticked, with no agenda day and IDAGENDA -1, the value the rest of the
        // file treats as having no appointment.
        fb::execute(c, entry,
                    {kEntryContact, kContact, 300, at(2014, 6, 1, 8), at(2014, 6, 10, 8, 45), "Brochure sent",
                     QVariant(), 9, 0, QVariant(), -1});
        // Both appointments belong to resource 1 and last half an hour, the length that
        // aceptaSeguimiento and insertaAnotacion give new ones.
        const QString appointment = QStringLiteral(
            "INSERT INTO AGENDA (ID, RECURSOID, F_INICIO, F_FIN, DESCRIPCION, CATEGORIA) VALUES (?, 1, ?, ?, ?, ?)");
        fb::execute(c, appointment, {kAppCustomer, at(2014, 6, 11, 11, 15), at(2014, 6, 11, 11, 45), "Call back", 2});
        fb::execute(c, appointment, {kAppSupplier, at(2014, 6, 11, 16), at(2014, 6, 11, 16, 30), "Late delivery", 1});
        m_log = std::make_unique<MessageLog>();
        // A save that meets a row another connection holds gives up after a second.
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString(), 1});
        // crea opens the data module on the fixture database, and the error it reports is shown if
        // it fails.
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
    }

    // The objects are destroyed in reverse order of creation, so the data module's connection is
    // gone before the test database it uses.
    void cleanup()
    {
        m_datos.reset();
        m_log.reset();
        m_db.reset();
    }

    // Every time of the list reads back as its own quarter hour, from 0:00 to 24:00.
    void timeList()
    {
        // There are 24 × 4 quarters plus a closing 24:00, which makes 97 items. Index 38 is 38 ×
        // 15 = 570 minutes, or 9:30.
        const QStringList times = horasSeguimiento();
        QCOMPARE(times.size(), 97);
        QCOMPARE(times.first(), QStringLiteral("0:00"));
        QCOMPARE(times.at(1), QStringLiteral("0:15"));
        QCOMPARE(times.at(38), QStringLiteral("9:30"));
        QCOMPARE(times.at(95), QStringLiteral("23:45"));
        QCOMPARE(times.last(), QStringLiteral("24:00"));
        // Each item parses back to its index times 15; for example "23:45" at index 95 gives 1425.
        for (int i = 0; i < times.size(); ++i)
            QCOMPARE(minutosHora(times.at(i)), std::optional<int>(i * 15));
    }

    void quarterHour_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("shown");
        // The time is rounded down, not to the nearest quarter, and the hour has no leading zero.
        QTest::newRow("09:37") << QTime(9, 37) << "9:30";
        QTest::newRow("midnight") << QTime(0, 0) << "0:00";
        // Seconds and milliseconds never carry the time into the next quarter.
        QTest::newRow("just before a quarter") << QTime(0, 14, 59, 999) << "0:00";
        QTest::newRow("on a quarter") << QTime(10, 15) << "10:15";
        // The last minute of the day gives 23:45, so rounding the clock never produces 24:00; that
        // item is only reached when the user selects it.
        QTest::newRow("last minute of the day") << QTime(23, 59, 59) << "23:45";
    }

    // A new entry selects the current time rounded down, which is always an item of the list.
    void quarterHour()
    {
        QFETCH(QTime, time);
        QFETCH(QString, shown);
        QCOMPARE(cuartoDeHora(time), shown);
        QVERIFY(horasSeguimiento().contains(cuartoDeHora(time)));
    }

    void timeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes"); // -1: not a time of day
        // A leading zero on the hour is accepted, but the minutes need exactly two digits in the
        // range 00 to 59. Times off the quarter still parse, for example 9:37 gives 9 × 60 + 37 =
        // 577, and outer spaces are ignored. 24:00 (1440) is the only time past 23:59; 24:15 is
        // refused.
        QTest::newRow("list form") << "9:30" << 570;
        QTest::newRow("leading zero") << "09:30" << 570;
        QTest::newRow("off the quarter") << "9:37" << 577;
        QTest::newRow("spaces") << " 7:45 " << 465;
        QTest::newRow("end of day") << "24:00" << 1440;
        QTest::newRow("past the end of day") << "24:15" << -1;
        QTest::newRow("minutes out of range") << "9:60" << -1;
        QTest::newRow("one minute digit") << "9:3" << -1;
        QTest::newRow("letters") << "9:3x" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void timeText()
    {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        // A -1 in the data becomes std::nullopt, which is what minutosHora returns for text that
        // is not a time.
        QCOMPARE(minutosHora(text), minutes < 0 ? std::nullopt : std::optional<int>(minutes));
    }

    void loaders()
    {
        // buscaSeg loads exactly one entry into ZSeg. For an id with no entry it returns false and
        // leaves ZSeg empty instead of keeping the previous row.
        QVERIFY(buscaSeg(kEntryCustomer));
        QCOMPARE(m_datos->ZSeg.recordCount(), 1);
        QCOMPARE(m_datos->ZSeg.field(QStringLiteral("DESCRIPCION")).asString(), QStringLiteral("Call back"));
        QVERIFY(!buscaSeg(-1));
        QVERIFY(m_datos->ZSeg.isEmpty());

        // abreSeguimiento fills ZSeguimiento with every entry of one party. The row count is
        // checked against a direct COUNT on the same ORIGEN, and each row is checked to belong to
        // that party.
        QVERIFY(abreSeguimiento(kSupplier));
        Dataset &list = m_datos->ZSeguimiento;
        QCOMPARE(list.recordCount(), count(QStringLiteral("SEGUIMIENTO WHERE ORIGEN = %1").arg(kSupplier)));
        QVERIFY(list.locate(QStringLiteral("ID"), kEntrySupplier));
        for (list.first(); !list.eof(); list.next())
            QCOMPARE(list.field(QStringLiteral("ORIGEN")).asInteger(), kSupplier);
        // For a party with no entries the call reports false and the list is emptied.
        QVERIFY(!abreSeguimiento(999999));
        QVERIFY(list.isEmpty());
    }

    void newEntry_data()
    {
        QTest::addColumn<int>("origen");
        QTest::addColumn<int>("grupo");
        // Origin 0 stands for the incident list, where the entry has no party; newEntry expects
        // ORIGEN to stay null in that case.
        QTest::newRow("incident list") << 0 << 100;
        QTest::newRow("supplier window") << kSupplier << 200;
        QTest::newRow("contact window") << kContact << 300;
    }

    // A new entry starts alone in ZSeg, created and started now, with no appointment.
    void newEntry()
    {
        QFETCH(int, origen);
        QFETCH(int, grupo);
        // An existing entry is loaded first. The zero record count then shows that
        // nuevoSeguimiento drops it rather than adding to it.
        QVERIFY(buscaSeg(kEntryCustomer));
        const QDateTime now = at(2014, 6, 10, 9, 37, 12);
        nuevoSeguimiento(origen, grupo, now);
        Dataset &seg = m_datos->ZSeg;
        QCOMPARE(seg.state(), Dataset::State::Insert);
        QCOMPARE(seg.recordCount(), 0);
        QCOMPARE(seg.field(QStringLiteral("F_CREACION")).asDateTime(), now);
        QCOMPARE(seg.field(QStringLiteral("F_INICIO")).asDateTime(), now);
        QCOMPARE(seg.field(QStringLiteral("IDAGENDA")).value(), QVariant(-1));
        QCOMPARE(seg.field(QStringLiteral("PASAR_AGENDA")).value(), QVariant(0));
        QCOMPARE(seg.field(QStringLiteral("GRUPO_ORIGEN")).value(), QVariant(grupo));
        QCOMPARE(seg.field(QStringLiteral("ORIGEN")).value(), origen > 0 ? QVariant(origen) : QVariant());
    }

    // New at 09:37, saved with the agenda day 2014-06-12: an appointment 09:30 to 10:00 linked to
    // the entry; saved again ticked it is rewritten in place; saved unticked it is gone.
    void agendaKeptInStep()
    {
        // Appointments are counted before the save, so each step can check that it adds, keeps or
        // removes exactly one.
        const int appointmentsBefore = count(QStringLiteral("AGENDA"));
        const QDateTime now = at(2014, 6, 10, 9, 37);
        nuevoSeguimiento(kCustomer, 100, now);
        Dataset &seg = m_datos->ZSeg;
        seg.field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("Visit"));
        // Ticking while F_AGENDA is empty fills it with the given date (see tickAgenda). The next
        // line then moves the agenda day to June 12.
        pasarAgenda(true, now.date());
        seg.field(QStringLiteral("F_AGENDA")).setValue(at(2014, 6, 12));
        // The selected start is cuartoDeHora(9:37) = "9:30", with category 3 and the window's
        // notes. A save that succeeds returns the dataset to browse.
        QVERIFY(aceptaSeguimiento(now.date(), cuartoDeHora(now.time()), 3, QStringLiteral("Bring the catalogue")));
        QCOMPARE(seg.state(), Dataset::State::Browse);

        const int id = seg.field(QStringLiteral("ID")).asInteger();
        const int appId = stored(id, "IDAGENDA").toInt();
        QVERIFY(appId > 0);
        QCOMPARE(seg.field(QStringLiteral("IDAGENDA")).asInteger(), appId);
        // The stored start is the start day plus the selected time, so the 37 minutes of the
        // creation time are gone. The appointment copies that time onto the agenda day, from 9:30
        // to 10:00.
        QCOMPARE(stored(id, "F_INICIO").toDateTime(), at(2014, 6, 10, 9, 30));
        QCOMPARE(count(QStringLiteral("AGENDA")), appointmentsBefore + 1);
        const QVariantMap app = appointment(appId);
        QCOMPARE(app.value("F_INICIO").toDateTime(), at(2014, 6, 12, 9, 30));
        QCOMPARE(app.value("F_FIN").toDateTime(), at(2014, 6, 12, 10, 0));
        QCOMPARE(app.value("RECURSOID"), QVariant(1));
        QCOMPARE(app.value("DESCRIPCION").toString(), QStringLiteral("Visit"));
        QCOMPARE(app.value("NOTAS").toString(), QStringLiteral("Bring the catalogue"));
        QCOMPARE(app.value("CATEGORIA"), QVariant(3));
        QCOMPARE(app.value("USERFIELD0").toString(), kCustomerName);
        // The group is copied to the appointment as text, and the party's name goes into
        // USERFIELD0.
        QCOMPARE(app.value("USERFIELD1").toString(), QStringLiteral("100"));

        // The second save with the box still ticked keeps the same appointment id and only
        // rewrites it. The typed 16:45 on June 13 becomes 16:45 to 17:15, and the count of
        // appointments does not change.
        seg.edit();
        seg.field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("Visit, moved"));
        seg.field(QStringLiteral("F_AGENDA")).setValue(at(2014, 6, 13));
        QVERIFY(aceptaSeguimiento(now.date(), QStringLiteral("16:45"), 3, QString()));
        QCOMPARE(stored(id, "IDAGENDA").toInt(), appId);
        QCOMPARE(count(QStringLiteral("AGENDA")), appointmentsBefore + 1);
        const QVariantMap moved = appointment(appId);
        QCOMPARE(moved.value("F_INICIO").toDateTime(), at(2014, 6, 13, 16, 45));
        QCOMPARE(moved.value("F_FIN").toDateTime(), at(2014, 6, 13, 17, 15));
        QCOMPARE(moved.value("DESCRIPCION").toString(), QStringLiteral("Visit, moved"));

        // Clearing the tick and saving deletes the linked appointment, and both the stored row and
        // ZSeg get IDAGENDA -1.
        seg.edit();
        pasarAgenda(false, now.date());
        QVERIFY(aceptaSeguimiento(now.date(), QStringLiteral("16:45"), 3, QString()));
        QVERIFY(appointment(appId).isEmpty());
        QCOMPARE(count(QStringLiteral("AGENDA")), appointmentsBefore);
        QCOMPARE(stored(id, "IDAGENDA"), QVariant(-1));
        QCOMPARE(seg.field(QStringLiteral("IDAGENDA")).asInteger(), -1);
        QCOMPARE(stored(id, "PASAR_AGENDA"), QVariant(0));
        QVERIFY(m_log->said.isEmpty());
    }

    void refused_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QDate>("startDay");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QDateTime>("agendaDay");
        QTest::addColumn<QList<int>>("message"); // text ids; empty: accepted
        const QDate day(2014, 6, 10);
        const QDateTime agendaDay = at(2014, 6, 12);
        // The description is checked first. When it is empty, text 180 is the only message, even
        // if the start or agenda day is missing too.
        QTest::newRow("no description") << "" << day << "9:30" << false << QDateTime() << QList<int>{180};
        QTest::newRow("no description, no start either")
            << "" << QDate() << "9:30" << true << QDateTime() << QList<int>{180};
        // A missing start day and a time that does not parse give the same message, text 270
        // followed by 272.
        QTest::newRow("no start day") << "Call" << QDate() << "9:30" << false << QDateTime() << QList<int>{270, 272};
        QTest::newRow("no start day, no agenda day either")
            << "Call" << QDate() << "9:30" << true << QDateTime() << QList<int>{270, 272};
        QTest::newRow("start time not a time") << "Call" << day << "9:3x" << false << QDateTime()
                                               << QList<int>{270, 272};
        // A ticked box with no agenda day is refused. An empty agenda day only matters when the
        // box is ticked, as the next row shows.
        QTest::newRow("agenda ticked, no agenda day")
            << "Call" << day << "9:30" << true << QDateTime() << QList<int>{342, 272};
        QTest::newRow("agenda clear, no agenda day") << "Call" << day << "9:30" << false << QDateTime() << QList<int>{};
        QTest::newRow("complete") << "Call" << day << "9:30" << true << agendaDay << QList<int>{};
    }

    // The checks run in order, each with its own message; a refused entry stays in insert state
    // and nothing reaches the database.
    void refused()
    {
        QFETCH(QString, description);
        QFETCH(QDate, startDay);
        QFETCH(QString, time);
        QFETCH(bool, ticked);
        QFETCH(QDateTime, agendaDay);
        QFETCH(QList<int>, message);
        const int entriesBefore = count(QStringLiteral("SEGUIMIENTO"));
        const int appointmentsBefore = count(QStringLiteral("AGENDA"));
        nuevoSeguimiento(kCustomer, 100, at(2014, 6, 10, 9, 37));
        Dataset &seg = m_datos->ZSeg;
        seg.field(QStringLiteral("DESCRIPCION")).setValue(description);
        // The flag and agenda day are set directly, not through pasarAgenda, so an empty agenda
        // day stays empty instead of being filled with a date.
        seg.field(QStringLiteral("PASAR_AGENDA")).setValue(ticked ? 1 : 0);
        seg.field(QStringLiteral("F_AGENDA")).setValue(agendaDay);

        const bool accepted = aceptaSeguimiento(startDay, time, 2, QString());
        QCOMPARE(accepted, message.isEmpty());
        QStringList expected;
        if (!message.isEmpty()) {
            // A refusal is logged as a single message whose text is the listed texts joined with
            // no separator.
            QString text;
            for (int id : message)
                text += txt(id);
            expected.append(text);
        }
        QStringList said;
        for (const auto &s : m_log->said)
            said.append(s.text);
        QCOMPARE(said, expected);
        QCOMPARE(seg.state(), accepted ? Dataset::State::Browse : Dataset::State::Insert);
        QCOMPARE(count(QStringLiteral("SEGUIMIENTO")), entriesBefore + (accepted ? 1 : 0));
        // An appointment is made only when the entry is accepted and the box is ticked.
        QCOMPARE(count(QStringLiteral("AGENDA")), appointmentsBefore + (accepted && ticked ? 1 : 0));
    }

    void savedStart_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("category");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QVariant>("storedCategory");
        QTest::newRow("morning") << "9:30" << 0 << at(2014, 6, 10, 9, 30) << QVariant(0);
        // "0:00" gives midnight at the start of the start day.
        QTest::newRow("midnight") << "0:00" << 9 << at(2014, 6, 10) << QVariant(9);
        // The list's last item is the end of the start day.
        QTest::newRow("end of day") << "24:00" << 4 << at(2014, 6, 11) << QVariant(4);
        // A typed time off the quarter is stored to the minute, not rounded to the list.
        QTest::newRow("typed off the quarter") << "9:37" << 4 << at(2014, 6, 10, 9, 37) << QVariant(4);
        // A category outside 0 to 9, whether -1 for none selected or 10, is stored as null.
        QTest::newRow("no category selected") << "9:30" << -1 << at(2014, 6, 10, 9, 30) << QVariant();
        QTest::newRow("category past the last") << "9:30" << 10 << at(2014, 6, 10, 9, 30) << QVariant();
    }

    // The OK replaces the entry's start, category and notes with what the window shows.
    void savedStart()
    {
        QFETCH(QString, time);
        QFETCH(int, category);
        QFETCH(QDateTime, start);
        QFETCH(QVariant, storedCategory);
        // The contact entry is not ticked, so saving it must leave it without an appointment, as
        // the last check shows.
        QVERIFY(buscaSeg(kEntryContact));
        m_datos->ZSeg.edit();
        QVERIFY(aceptaSeguimiento(QDate(2014, 6, 10), time, category, QStringLiteral("Follow up in May")));
        QCOMPARE(stored(kEntryContact, "F_INICIO").toDateTime(), start);
        QCOMPARE(stored(kEntryContact, "CATEGORIA"), storedCategory);
        QCOMPARE(stored(kEntryContact, "NOTAS").toString(), QStringLiteral("Follow up in May"));
        QCOMPARE(stored(kEntryContact, "IDAGENDA"), QVariant(-1));
    }

    void tickAgenda_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QDateTime>("agendaDay");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("pasar");
        QTest::addColumn<QDateTime>("agendaDayAfter");
        const QDateTime set = at(2014, 6, 20, 12, 0);
        // Ticking with an empty agenda day fills in the given date at midnight. Ticking or
        // clearing with a day already set keeps that day, time included.
        QTest::newRow("ticked, no agenda day") << true << QDateTime() << true << 1 << at(2014, 6, 10);
        QTest::newRow("ticked, agenda day kept") << true << set << true << 1 << set;
        QTest::newRow("cleared, agenda day kept") << true << set << false << 0 << set;
        QTest::newRow("cleared, no agenda day") << true << QDateTime() << false << 0 << QDateTime();
        // When ZSeg is not in edit or insert mode, pasarAgenda changes nothing: the dataset stays
        // in browse and keeps the contact entry's stored flag of 0.
        QTest::newRow("not editing") << false << QDateTime() << true << 0 << QDateTime();
    }

    void tickAgenda()
    {
        QFETCH(bool, editing);
        QFETCH(QDateTime, agendaDay);
        QFETCH(bool, tick);
        QFETCH(int, pasar);
        QFETCH(QDateTime, agendaDayAfter);
        QVERIFY(buscaSeg(kEntryContact));
        Dataset &seg = m_datos->ZSeg;
        if (editing) {
            seg.edit();
            seg.field(QStringLiteral("F_AGENDA")).setValue(agendaDay);
        }
        pasarAgenda(tick, QDate(2014, 6, 10));
        QCOMPARE(seg.isEditing(), editing);
        QCOMPARE(seg.field(QStringLiteral("PASAR_AGENDA")).asInteger(), pasar);
        QCOMPARE(seg.field(QStringLiteral("F_AGENDA")).asDateTime(), agendaDayAfter);
    }

    void agendaCopy_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("appointmentGone"); // the agenda deleted it meanwhile
        QTest::addColumn<int>("inZSeg");           // entry loaded in ZSeg
        QTest::addColumn<QString>("party");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QTime>("time");
        QTest::newRow("customer, appointment rewritten")
            << kEntryCustomer << false << kEntryCustomer << kCustomerName << "100" << QTime(11, 15);
        QTest::newRow("supplier, appointment made again")
            << kEntrySupplier << true << kEntrySupplier << kSupplierName << "200" << QTime(16, 0);
        QTest::newRow("contact, first appointment")
            << kEntryContact << false << kEntryContact << kContactName << "300" << QTime(8, 45);
        // ZSeg holds the customer entry while the contact entry is copied. The customer's link
        // must stay as it was.
        QTest::newRow("another entry in ZSeg")
            << kEntryContact << false << kEntryCustomer << kContactName << "300" << QTime(8, 45);
    }

    // The appointment takes the entry's start to the minute on the given day and the party's name
    // and kind; the entry, and only it, is linked to it.
    void agendaCopy()
    {
        QFETCH(int, entry);
        QFETCH(bool, appointmentGone);
        QFETCH(int, inZSeg);
        QFETCH(QString, party);
        QFETCH(QString, kind);
        QFETCH(QTime, time);
        // The link is read before the row is deleted, so the check below can tell reuse from a new
        // appointment.
        const int linkedBefore = stored(entry, "IDAGENDA").toInt();
        if (appointmentGone)
            fb::execute(m_datos->db(), QStringLiteral("DELETE FROM AGENDA WHERE ID = ?"), {linkedBefore});
        const QVariant otherLink = stored(inZSeg, "IDAGENDA");
        QVERIFY(buscaSeg(inZSeg));

        // Only the date of the given moment is used; the 18:05 is ignored. The start time comes
        // from the entry, to the minute, for example 11:15:40 becomes 11:15.
        insertaAnotacion(entry, at(2014, 6, 20, 18, 5));
        const int appId = stored(entry, "IDAGENDA").toInt();
        QVERIFY(appId > 0);
        // An existing appointment that is still there keeps its id. In every other row the entry
        // ends up linked to a different, positive id.
        if (linkedBefore > 0 && !appointmentGone)
            QCOMPARE(appId, linkedBefore);
        else
            QVERIFY(appId != linkedBefore);
        const QVariantMap app = appointment(appId);
        QCOMPARE(app.value("F_INICIO").toDateTime(), QDateTime(QDate(2014, 6, 20), time));
        // The appointment lasts 30 minutes, which is 1800 seconds.
        QCOMPARE(app.value("F_FIN").toDateTime(), QDateTime(QDate(2014, 6, 20), time.addSecs(1800)));
        QCOMPARE(app.value("USERFIELD0").toString(), party);
        QCOMPARE(app.value("USERFIELD1").toString(), kind);
        QCOMPARE(app.value("DESCRIPCION"), stored(entry, "DESCRIPCION"));
        QCOMPARE(app.value("CATEGORIA"), stored(entry, "CATEGORIA"));
        if (inZSeg != entry)
            QCOMPARE(stored(inZSeg, "IDAGENDA"), otherLink);
        Dataset &seg = m_datos->ZSeg;
        QCOMPARE(seg.state(), Dataset::State::Browse);
        // ZSeg ends in browse and shows the link stored for the entry it holds. When that is the
        // copied entry, the new id is visible without reloading.
        QCOMPARE(seg.field(QStringLiteral("IDAGENDA")).value(), stored(inZSeg, "IDAGENDA"));
    }

    // Notes longer than the appointment holds are cut instead of failing the copy; a missing
    // entry or day makes no appointment.
    void agendaCopyLimits()
    {
        // The notes are written straight to the database, bypassing the window, so that they are
        // longer than the appointment's notes column.
        const QString notes = QString(1500, QLatin1Char('n'));
        fb::execute(m_datos->db(), QStringLiteral("UPDATE SEGUIMIENTO SET NOTAS = ? WHERE ID = ?"),
                    {notes, kEntryCustomer});
        QVERIFY(buscaSeg(kEntryCustomer));
        insertaAnotacion(kEntryCustomer, at(2014, 6, 20));
        // The customer entry is already linked to kAppCustomer, so the copy rewrites that row. It
        // keeps the first 1000 of the 1500 characters.
        QCOMPARE(appointment(kAppCustomer).value("NOTAS").toString(), notes.left(1000));

        const int appointments = count(QStringLiteral("AGENDA"));
        // An entry id that does not exist, and a null moment for an existing entry, each leave the
        // appointment count unchanged.
        insertaAnotacion(999999, at(2014, 6, 20));
        QVERIFY(buscaSeg(kEntryContact));
        insertaAnotacion(kEntryContact, QDateTime());
        QCOMPARE(count(QStringLiteral("AGENDA")), appointments);
        QCOMPARE(stored(kEntryContact, "IDAGENDA"), QVariant(-1));
    }

    void removeCopy_data()
    {
        QTest::addColumn<int>("agendaId");
        QTest::addColumn<bool>("removed");
        QTest::newRow("linked appointment") << kAppCustomer << true;
        // Ids of -1 and 0 both mean no appointment. borrarAnotacion deletes nothing and the loaded
        // entry keeps its link.
        QTest::newRow("none") << -1 << false;
        QTest::newRow("zero") << 0 << false;
    }

    void removeCopy()
    {
        QFETCH(int, agendaId);
        QFETCH(bool, removed);
        QVERIFY(buscaSeg(kEntryCustomer));
        // For a real id, borrarAnotacion deletes the appointment and stores -1 in the loaded
        // entry, and ZSeg is left in browse either way.
        borrarAnotacion(agendaId);
        QCOMPARE(appointment(kAppCustomer).isEmpty(), removed);
        QCOMPARE(stored(kEntryCustomer, "IDAGENDA"), QVariant(removed ? -1 : kAppCustomer));
        QCOMPARE(m_datos->ZSeg.state(), Dataset::State::Browse);
    }

    // An appointment another connection holds is not deleted, and the entry is unlinked anyway.
    void removeCopyFailsButUnlinks()
    {
        // Another transaction holds the appointment row. With the one-second wait set in init, the
        // delete gives up with fb::DbError.
        Locker lock(*m_db, QStringLiteral("UPDATE AGENDA SET DESCRIPCION = 'held' WHERE ID = ?"), kAppCustomer);
        QVERIFY(buscaSeg(kEntryCustomer));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, borrarAnotacion(kAppCustomer));
        // The entry is unlinked in the database even though the delete threw. After the lock is
        // released, the appointment row is still there.
        QCOMPARE(stored(kEntryCustomer, "IDAGENDA"), QVariant(-1));
        lock.release();
        QVERIFY(!appointment(kAppCustomer).isEmpty());
    }

    void multiDelete()
    {
        const int entries = count(QStringLiteral("SEGUIMIENTO"));
        const int appointments = count(QStringLiteral("AGENDA"));
        // An id with no entry is skipped without failing the call. Each entry that is deleted
        // takes its linked appointment with it, so both counts drop by two and the contact entry
        // remains.
        QVERIFY(borraSeguimientos({kEntryCustomer, kEntrySupplier, 999999}));
        QCOMPARE(count(QStringLiteral("SEGUIMIENTO")), entries - 2);
        QCOMPARE(count(QStringLiteral("AGENDA")), appointments - 2);
        QVERIFY(stored(kEntryCustomer, "ID").isNull());
        QVERIFY(stored(kEntrySupplier, "ID").isNull());
        QVERIFY(appointment(kAppCustomer).isEmpty());
        QVERIFY(appointment(kAppSupplier).isEmpty());
        QCOMPARE(stored(kEntryContact, "ID"), QVariant(kEntryContact));
        QVERIFY(m_log->said.isEmpty());
    }

    void multiDeleteRollsBack_data()
    {
        QTest::addColumn<QString>("lockSql");
        QTest::addColumn<int>("lockId");
        // The held row is either the second entry or its appointment. Either way the first entry's
        // deletion must be undone.
        QTest::newRow("second entry held")
            << "UPDATE SEGUIMIENTO SET DESCRIPCION = 'held' WHERE ID = ?" << kEntrySupplier;
        QTest::newRow("second appointment held")
            << "UPDATE AGENDA SET DESCRIPCION = 'held' WHERE ID = ?" << kAppSupplier;
    }

    // A row another connection holds fails the second deletion: the first entry, its appointment
    // and every link come back, the user is told, and once the row is free the same delete works.
    void multiDeleteRollsBack()
    {
        QFETCH(QString, lockSql);
        QFETCH(int, lockId);
        const int entries = count(QStringLiteral("SEGUIMIENTO"));
        const int appointments = count(QStringLiteral("AGENDA"));
        {
            // The locker's scope ends before the counts are read, so its rollback frees the row.
            // The failed call must not leave the module's own transaction open.
            Locker lock(*m_db, lockSql, lockId);
            QVERIFY(!borraSeguimientos({kEntryCustomer, kEntrySupplier}));
            QVERIFY(!m_datos->db().inTransaction());
        }
        QVERIFY(!m_log->said.isEmpty());
        // The user's message is text 32, the last one logged.
        QCOMPARE(m_log->said.last().text, txt(32));
        QCOMPARE(count(QStringLiteral("SEGUIMIENTO")), entries);
        QCOMPARE(count(QStringLiteral("AGENDA")), appointments);
        // Both links come back as they were, which shows the appointment deletions were part of
        // the rolled-back transaction.
        QCOMPARE(stored(kEntryCustomer, "IDAGENDA"), QVariant(kAppCustomer));
        QCOMPARE(stored(kEntrySupplier, "IDAGENDA"), QVariant(kAppSupplier));
        QVERIFY(!appointment(kAppCustomer).isEmpty());
        QVERIFY(!appointment(kAppSupplier).isEmpty());
        QVERIFY(!m_datos->ZSeg.isEditing());

        m_log->said.clear();
        // With the row free, the same call succeeds and says nothing.
        QVERIFY(borraSeguimientos({kEntryCustomer, kEntrySupplier}));
        QCOMPARE(count(QStringLiteral("SEGUIMIENTO")), entries - 2);
        QCOMPARE(count(QStringLiteral("AGENDA")), appointments - 2);
        QVERIFY(m_log->said.isEmpty());
    }

    // The category list leaves out categories without a name; its items map back to their numbers.
    void categoriesOffered()
    {
        QCOMPARE(categoriasOfrecidas(), (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        // Blanking the names of categories 2 and 7 drops them from the offered list. ZCat is
        // refreshed and cargaCategorias called before the list is read again.
        fb::execute(m_datos->db(), QStringLiteral("UPDATE CATEGORIAS SET DESCRIPCION = '' WHERE ID IN (2, 7)"));
        m_datos->ZCat.refresh();
        m_datos->cargaCategorias();
        // The numbers that remain keep their values, so an item's position no longer equals its
        // category; for example item 2 is category 3.
        QCOMPARE(categoriasOfrecidas(), (QVector<int>{0, 1, 3, 4, 5, 6, 8, 9}));
    }

private:
    // Another user's uncommitted change holding a row until released.
    class Locker
    {
    public:
        // The locker runs its statement in a transaction on the test database's own connection.
        // That transaction is separate from the data module's, so the updated row stays locked
        // until it ends.
        Locker(TestDb &db, const QString &sql, int id) : m_tx(db.connection())
        {
            m_tx.start();
            fb::Statement st(db.connection(), sql, &m_tx);
            st.bind(0, id);
            st.execute();
        }
        // release checks whether the transaction is active, so an explicit release followed by the
        // destructor rolls back only once.
        ~Locker() { release(); }
        void release()
        {
            if (m_tx.isActive())
                m_tx.rollback();
        }

    private:
        fb::Transaction m_tx;
    };

    int count(const QString &from)
    {
        // The argument is pasted after FROM, so callers can add a WHERE clause, for example
        // "SEGUIMIENTO WHERE ORIGEN = 37".
        return fb::queryValue(m_datos->db(), QStringLiteral("SELECT COUNT(*) FROM ") + from).toInt();
    }

    // One column of an entry as stored (null when the entry is not there).
    QVariant stored(int entry, const char *column)
    {
        // The column name is inserted into the SQL text as given, so only literal column names are
        // passed here.
        return fb::queryValue(m_datos->db(),
                              QStringLiteral("SELECT %1 FROM SEGUIMIENTO WHERE ID = ?").arg(QLatin1String(column)),
                              {entry});
    }

    // Returns the appointment's columns by name, or an empty map when no row has that id.
    QVariantMap appointment(int id)
    {
        QVariantMap row;
        fb::Statement st(m_datos->db(), QStringLiteral("SELECT * FROM AGENDA WHERE ID = ?"));
        st.bind(0, id);
        st.execute();
        if (st.fetch())
            for (int i = 0; i < st.columnCount(); ++i)
                row.insert(st.columns().at(i).name, st.value(i));
        // The statement is closed before the map is returned.
        st.close();
        return row;
    }

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MessageLog> m_log;
    std::unique_ptr<TDatos> m_datos;
};

QTEST_MAIN(TstFollowUp)
#include "tst_followup.moc"

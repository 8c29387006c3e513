// The data-aware controls bound to real fields of the demo customers: what they show, what typing
// does to the dataset, what the fields refuse, and how they follow the rows.
#include "EditFixture.h"
#include "base/Texts.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "data/fb/Statement.h"

#include <QFormLayout>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

using namespace quorvel;

namespace {

constexpr int kCustomer = 4; // Clínica Dental Sonrisa S.L., Madrid, paying by direct debit (3)

// Reads the column straight from the table, not through the dataset, so it shows only what a post
// has written. The column name is pasted into the SQL, while the id is bound as a parameter.
QVariant stored(fb::Connection &c, const QString &column, int id = kCustomer)
{
    return fb::queryValue(c, QStringLiteral("SELECT %1 FROM CLIENTES WHERE ID = ?").arg(column), {id});
}

// Types text as keystrokes, letters outside ASCII included.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        // ASCII characters have key codes and go through keyClick. Others, such as 'í' or 'ő', are
        // sent as Key_unknown with the character as the event's text.
        if (c.unicode() < 128)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

class TstDbControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditFixture::setUpProcess(); }

    // A fresh database copy and form are made for every test. ZCli is positioned on kCustomer
    // before any control is bound, so every control shows that row from the start.
    void init()
    {
        QVERIFY(m_fx.open());
        Dataset &cli = m_fx.datos->ZCli;
        cli.open();
        QVERIFY(cli.locate(QStringLiteral("ID"), kCustomer));
        m_fx.datos->ZProvincia.open();
        m_host = std::make_unique<QWidget>();
        auto *form = new QFormLayout(m_host.get());
        // Binds a control to a ZCli field and adds its label and widget as a form row. It returns
        // the control so each caller can keep it under its own type.
        const auto add = [&](DbControl *c, const char *field) {
            c->setDataField(&cli, QLatin1String(field));
            form->addRow(c->label(), c->widget());
            return c;
        };
        m_name = static_cast<DBEdit *>(add(new DBEdit(m_host.get()), "NOMBRE"));
        m_cif = static_cast<DBEdit *>(add(new DBEdit(m_host.get()), "CIF"));
        m_discount = static_cast<DBNumber *>(add(new DBNumber(m_host.get()), "DESCUENTO"));
        m_date = static_cast<DBDate *>(add(new DBDate(m_host.get()), "FECHAALTA"));
        m_active = static_cast<DBCheck *>(add(new DBCheck(QStringLiteral("102"), m_host.get()), "ACTIVO"));
        m_vat = static_cast<DBCombo *>(add(new DBCombo(m_host.get()), "IVA"));
        // Two entries: the first stores "1" and the second "0". choicesStoreTheirValues moves from
        // the first to the second with the Down key and expects 0.
        m_vat->addValue(QStringLiteral("25"), QStringLiteral("1"));
        m_vat->addValue(QStringLiteral("26"), QStringLiteral("0"));
        m_payment = new DBLookupCombo(m_host.get());
        m_payment->setList(&m_fx.datos->ZFPago, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
        add(m_payment, "FORMAPAGO");
        m_province = new DBLookupCombo(m_host.get());
        m_province->setList(&m_fx.datos->ZProvincia, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
        add(m_province, "PROVINCIA");
        m_account = static_cast<DBAccount *>(add(new DBAccount(m_host.get()), "CUENTA"));
        m_notes = static_cast<DBMemo *>(add(new DBMemo(m_host.get()), "OBSERVACIONES"));
        m_host->resize(520, 520);
        m_host->show();
        m_host->activateWindow();
        // The tests type into focused controls and rely on Tab moving focus, which needs the host
        // to be the active window.
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    }

    // The controls are destroyed before the fixture that owns the datasets they are bound to.
    void cleanup()
    {
        m_host.reset();
        m_fx.close();
    }

    // Each control shows the stored value as the field displays it.
    void showsTheStoredValues()
    {
        QCOMPARE(m_name->text(), QStringLiteral("Clínica Dental Sonrisa S.L."));
        // The day-first date comes from the Spanish locale set in setUpProcess.
        QCOMPARE(m_date->text(), QStringLiteral("12/05/2021"));
        QCOMPARE(m_account->text(), QStringLiteral("3058-3294-07-4649918240"));
        QVERIFY(m_active->isChecked());
        QCOMPARE(m_payment->combo()->currentText(), QStringLiteral("Recibo domiciliado 30 días"));
        QCOMPARE(m_province->combo()->currentText(), QStringLiteral("Madrid"));
        // Index 0 of a lookup list is the entry for no value, before the rows of the list.
        QCOMPARE(m_payment->combo()->itemText(0), QStringLiteral("(ninguno)"));
        QCOMPARE(m_fx.datos->ZCli.state(), Dataset::State::Browse); // showing edits nothing
        EditFixture::grab(m_host.get(), QStringLiteral("controles"));
    }

    // The catalogue's title, with a marker on required fields only.
    void labelsMarkRequiredFields()
    {
        QVERIFY(m_name->label()->text().startsWith(QStringLiteral("Nombre")));
        QVERIFY(m_name->label()->text().contains(QLatin1Char('*')));
        QVERIFY(!m_cif->label()->text().contains(QLatin1Char('*')));
        // A field made required later shows its marker when the labels are refreshed.
        m_fx.datos->ZCli.field(QStringLiteral("CIF")).setRequired(true);
        // refreshLabel rebuilds the label text from the field's current settings.
        m_cif->refreshLabel();
        QVERIFY(m_cif->label()->text().contains(QLatin1Char('*')));
    }

    // Typing puts the dataset into edit; leaving the box stores the text through the field.
    void typingEditsTheDataset()
    {
        m_name->setFocus();
        m_name->selectAll();
        typeText(m_name, QStringLiteral("Clínica Dental Norte"));
        // The dataset is already in edit before any commit: typing alone starts the edit.
        QCOMPARE(m_fx.datos->ZCli.state(), Dataset::State::Edit);
        QTest::keyClick(m_name, Qt::Key_Tab); // on to the next control: the entry ends
        // After the Tab, the field holds the whole typed text, non-ASCII letters included, and the
        // box has nothing left pending.
        QCOMPARE(m_fx.datos->ZCli.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Clínica Dental Norte"));
        QVERIFY(!m_name->pending());

        m_discount->setFocus();
        m_discount->selectAll();
        // With the Spanish decimal comma, "12,5" reads as 12.5. commit() stores it without moving
        // focus.
        QTest::keyClicks(m_discount, QStringLiteral("12,5"));
        QVERIFY(m_discount->commit());
        QCOMPARE(m_fx.datos->ZCli.field(QStringLiteral("DESCUENTO")).asFloat(), 12.5);

        m_date->setFocus();
        m_date->selectAll();
        // Read day first with a two-digit year, "1/2/25" becomes 1 February 2025.
        QTest::keyClicks(m_date, QStringLiteral("1/2/25"));
        QVERIFY(m_date->commit());
        QCOMPARE(m_fx.datos->ZCli.field(QStringLiteral("FECHAALTA")).asDate(), QDate(2025, 2, 1));

        m_notes->setFocus();
        QTest::keyClicks(m_notes, QStringLiteral("Cita los martes"));
        QVERIFY(m_notes->commit());

        // After the post, the values are read back from the table, so they must have reached the
        // database and not only the dataset.
        m_fx.datos->ZCli.post();
        fb::Connection &c = m_fx.db->connection();
        QCOMPARE(stored(c, QStringLiteral("NOMBRE")).toString(), QStringLiteral("Clínica Dental Norte"));
        QCOMPARE(stored(c, QStringLiteral("DESCUENTO")).toDouble(), 12.5);
        QCOMPARE(stored(c, QStringLiteral("FECHAALTA")).toDate(), QDate(2025, 2, 1));
        // Only the end is compared because no selectAll came before the typing, so the words were
        // added to the notes already stored.
        QVERIFY(stored(c, QStringLiteral("OBSERVACIONES")).toString().endsWith(QStringLiteral("Cita los martes")));
        // After its commit, the number box shows the field's own display text, not the typed
        // "12,5".
        QCOMPARE(m_discount->text(), m_fx.datos->ZCli.field(QStringLiteral("DESCUENTO")).displayText());
    }

    // Each row names the field, the text to type and the one message the log must catch for it.
    void refusedTextIsKeptWithTheFieldsMessage_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("too long") << "NOMBRE" << QString(101, QLatin1Char('n'))
                                  << "El campo «Nombre» admite como mucho 100 caracteres; el texto tiene 101";
        QTest::newRow("a character the database cannot store")
            << "NOMBRE" << QStringLiteral("Kőszegi") << "El campo «Nombre» no admite el carácter «ő» (U+0151)";
        QTest::newRow("not a number") << "DESCUENTO" << QStringLiteral("doce")
                                      << "«doce» no es un número válido para % Dto.";
        QTest::newRow("not a date") << "FECHAALTA" << QStringLiteral("ayer")
                                    << "«ayer» no es una fecha válida para Fecha de alta";
        QTest::newRow("a Spanish account with wrong check digits")
            << "CUENTA" << QStringLiteral("2100-0418-46-0200051332")
            << "La cuenta «2100-0418-46-0200051332» no es válida: los dígitos de control no corresponden a la "
               "entidad, la oficina y el número.";
        QTest::newRow("an IBAN with wrong check digits")
            << "CUENTA" << QStringLiteral("ES92 2100 0418 4502 0005 1332")
            << "El IBAN «ES92 2100 0418 4502 0005 1332» no es válido: revise el país, los dígitos de control y el "
               "número.";
    }

    // The field's message is shown; the typed text stays in the box, the field as it was, and the
    // corrected text goes in.
    void refusedTextIsKeptWithTheFieldsMessage()
    {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // DBNumber and DBDate convert to DBEdit* directly; the account box is cast.
        DBEdit *edit = control == QLatin1String("NOMBRE")      ? m_name
                       : control == QLatin1String("DESCUENTO") ? m_discount
                       : control == QLatin1String("FECHAALTA") ? m_date
                                                               : static_cast<DBEdit *>(m_account);
        Field &f = m_fx.datos->ZCli.field(control);
        const QVariant before = f.value();
        edit->setFocus();
        edit->selectAll();
        typeText(edit, typed);
        QTest::keyClick(edit, Qt::Key_Tab);
        // Exactly one message is caught, the field's own, and no other.
        QCOMPARE(m_fx.log->texts(), QStringList{message});
        QCOMPARE(edit->text(), typed);
        QVERIFY(edit->pending());
        // The refused text never reaches the field, which keeps the value it had before typing.
        QCOMPARE(f.value(), before);
        // While a box holds refused text, commitAll over the host fails, moves focus back to that
        // box and keeps the text as typed.
        QVERIFY(!DbControl::commitAll(m_host.get())); // a save would stop here, on this box
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), typed);
    }

    // Twenty digits become the dashed account and the record rules derive the IBAN; an IBAN typed
    // in groups is stored without blanks.
    void accountsAreWrittenInTheirForm()
    {
        m_account->setFocus();
        m_account->selectAll();
        // Twenty digits typed with blanks are stored in the dashed 4-4-2-10 form. The IBAN field
        // is filled as ES91 followed by the same twenty digits.
        QTest::keyClicks(m_account, QStringLiteral("2100 0418 45 0200051332"));
        QVERIFY(m_account->commit());
        QCOMPARE(m_fx.datos->ZCli.field(QStringLiteral("CUENTA")).asString(), QStringLiteral("2100-0418-45-0200051332"));
        QCOMPARE(m_fx.datos->ZCli.field(QStringLiteral("IBAN")).asString(), QStringLiteral("ES9121000418450200051332"));
        m_account->selectAll();
        // An IBAN typed in lower case and in groups goes into CUENTA itself, upper-cased and with
        // no blanks.
        QTest::keyClicks(m_account, QStringLiteral("es91 2100 0418 4502 0005 1332"));
        QVERIFY(m_account->commit());
        QCOMPARE(m_fx.datos->ZCli.field(QStringLiteral("CUENTA")).asString(), QStringLiteral("ES9121000418450200051332"));
        // Entity 2100, office 0418 and number 0200051332 give 45, the digits of the accepted
        // account. The refused row used 46.
        QCOMPARE(DBAccount::controlDigits(QStringLiteral("2100"), QStringLiteral("0418"), QStringLiteral("0200051332")),
                 QStringLiteral("45"));
        QVERIFY(m_fx.log->said.isEmpty());
    }

    // Check boxes, value lists and lookup lists store at once what is chosen with the keyboard.
    void choicesStoreTheirValues()
    {
        Dataset &cli = m_fx.datos->ZCli;
        m_active->setFocus();
        // Space toggles the box that was checked: the dataset enters edit and ACTIVO becomes 0 at
        // once, without a commit.
        QTest::keyClick(m_active, Qt::Key_Space);
        QCOMPARE(cli.state(), Dataset::State::Edit);
        QCOMPARE(cli.field(QStringLiteral("ACTIVO")).asInteger(), 0);

        m_vat->setFocus();
        m_vat->setCurrentIndex(0);
        QTest::keyClick(m_vat, Qt::Key_Down); // "No"
        QCOMPARE(cli.field(QStringLiteral("IVA")).asInteger(), 0);

        m_payment->setFocus();
        // findText must be above 0 because index 0 is the empty entry. Setting cash - 1 and
        // pressing Down makes the keystroke itself choose the cash method, whose key is 1.
        const int cash = m_payment->combo()->findText(QStringLiteral("Contado"));
        QVERIFY(cash > 0);
        m_payment->combo()->setCurrentIndex(cash - 1);
        QTest::keyClick(m_payment->combo(), Qt::Key_Down);
        QCOMPARE(cli.field(QStringLiteral("FORMAPAGO")).asInteger(), 1);
        // From index 1, Up lands on index 0, the empty entry, which stores null.
        m_payment->combo()->setCurrentIndex(1);
        QTest::keyClick(m_payment->combo(), Qt::Key_Up); // the empty text: no payment method
        QVERIFY(cli.field(QStringLiteral("FORMAPAGO")).isNull());
        cli.post();
        QCOMPARE(stored(m_fx.db->connection(), QStringLiteral("ACTIVO")).toInt(), 0);
        QVERIFY(stored(m_fx.db->connection(), QStringLiteral("FORMAPAGO")).isNull());
    }

    // The pick button stores what the chooser returns; the value already set leaves the record
    // alone.
    void pickButtonStoresTheChosenKey()
    {
        QVariant offered;
        QVariant answer = 7;
        // The chooser records the key it is offered and returns answer. Because answer is captured
        // by reference, changes made after setPicker take effect.
        m_province->setPicker([&](QWidget *, const QVariant &current) -> std::optional<QVariant> {
            offered = current;
            return answer;
        });
        QVERIFY(m_province->pickButton()->isVisibleTo(m_host.get()));
        // Returning the key already stored makes pick change nothing, so the dataset stays in
        // browse.
        answer = 28; // Madrid, as stored
        m_province->pick();
        QCOMPARE(offered.toInt(), 28);
        QCOMPARE(m_fx.datos->ZCli.state(), Dataset::State::Browse);
        // A different key puts the dataset in edit and is stored. The combo then shows that key's
        // description from ZProvincia.
        answer = 7;
        m_province->pick();
        QCOMPARE(m_fx.datos->ZCli.field(QStringLiteral("PROVINCIA")).asInteger(), 7);
        QCOMPARE(m_province->combo()->currentText(), QStringLiteral("Baleares"));
    }

    // The controls follow the current row, and a cancelled edit shows what is stored again.
    void followTheRows()
    {
        Dataset &cli = m_fx.datos->ZCli;
        // Moving the row refreshes every bound control without any call on them.
        cli.next();
        QCOMPARE(m_name->text(), cli.field(QStringLiteral("NOMBRE")).displayText());
        QCOMPARE(m_date->text(), cli.field(QStringLiteral("FECHAALTA")).displayText());
        QCOMPARE(m_active->isChecked(), cli.field(QStringLiteral("ACTIVO")).asInteger() == 1);
        cli.first();
        QCOMPARE(m_name->text(), cli.field(QStringLiteral("NOMBRE")).displayText());

        // No selectAll is done before typing, so " bis" is added to the name. The cancel drops
        // both the dataset's edit and the box's pending text.
        QVERIFY(cli.locate(QStringLiteral("ID"), kCustomer));
        m_name->setFocus();
        QTest::keyClicks(m_name, QStringLiteral(" bis"));
        QVERIFY(m_name->pending());
        cli.cancel();
        QVERIFY(!m_name->pending());
        QCOMPARE(m_name->text(), QStringLiteral("Clínica Dental Sonrisa S.L."));
    }

    // Money: two decimals and thousands; the currency sign where the field is money.
    void moneyShowsThousandsAndTheEuroSign()
    {
        // A memory dataset without a connection holds the same amount in two Double fields. Only
        // one of them is flagged as currency.
        Dataset mem(nullptr, Dataset::Kind::Memory, QStringLiteral("mem"));
        Field &plain = mem.addField(QStringLiteral("IMPORTE"), FieldType::Double);
        Field &money = mem.addField(QStringLiteral("TOTAL"), FieldType::Double);
        money.setCurrency(true);
        mem.open();
        mem.appendRecord({1234.56, 1234.56});
        DBMoney a(m_host.get()), b(m_host.get());
        a.setDataField(&mem, plain.name());
        b.setDataField(&mem, money.name());
        QCOMPARE(a.text(), QStringLiteral("1.234,56"));
        // The sign may be separated by a no-break space or a plain space, so both are removed
        // before comparing.
        QCOMPARE(b.text().remove(QChar(0xA0)).remove(QLatin1Char(' ')), QStringLiteral("1.234,56€"));

        // A real invoice total, catalogued as money.
        Dataset &cab = m_fx.datos->ZCab;
        // Totals above 1000 make sure the shown amount has a thousands separator, a '.' in the
        // Spanish locale.
        cab.setSql(QStringLiteral("SELECT * FROM VENTAS WHERE TOTAL > 1000"));
        cab.open();
        QVERIFY(!cab.isEmpty());
        DBMoney total(m_host.get());
        total.setDataField(&cab, QStringLiteral("TOTAL"));
        QVERIFY(total.text().endsWith(QStringLiteral("€")));
        QVERIFY(total.text().contains(QLatin1Char('.')));
    }

private:
    // m_fx owns the database copy, the data module and the message log. m_host owns the form and,
    // through Qt parenting, every control, so the raw pointers below are valid only between init
    // and cleanup.
    EditFixture m_fx;
    std::unique_ptr<QWidget> m_host;
    DBEdit *m_name = nullptr, *m_cif = nullptr;
    DBNumber *m_discount = nullptr;
    DBDate *m_date = nullptr;
    DBCheck *m_active = nullptr;
    DBCombo *m_vat = nullptr;
    DBLookupCombo *m_payment = nullptr, *m_province = nullptr;
    DBAccount *m_account = nullptr;
    DBMemo *m_notes = nullptr;
};

// QTEST_MAIN starts a full application because these tests show real widgets and need an active
// window.
QTEST_MAIN(TstDbControls)
#include "tst_dbcontrols.moc"

#include "RecordRules.h"

#include "banking/BankIds.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/Money.h"
#include "base/Texts.h"
#include "data/CatalogUse.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"

#include <QLocale>

namespace quorvel {

CommercialHooks &commercialHooks()
{
    static CommercialHooks hooks;
    return hooks;
}

namespace {

using State = Dataset::State;

// ---------------------------------------------------------------------------------------------
// Helpers shared by the rules

bool isEmptyField(Dataset &ds, const char *name) { return ds.field(name).asString().isEmpty(); }

bool inserting(const Dataset &ds) { return ds.state() == State::Insert; }

// A refusal: one message (text a immediately followed by text b), then the save is cancelled
// quietly and the row stays as the user left it.
[[noreturn]] void refuse(int a, int b)
{
    mensaje(txt(a) + txt(b));
    throw Abort();
}

// A party code: the counter's number with zeros in front up to the code width.
QString paddedCode(int number) { return QString::number(number).rightJustified(globals().codeWidth, QLatin1Char('0')); }

// The rules on fields, attached to the fields a dataset has now and again whenever it opens
// (an open with other columns makes new fields).
struct FieldRule
{
    const char *field;
    std::function<void(Field &)> change;
    std::function<void(Field &, const QString &)> setText;
};

void bindFieldRules(Dataset &ds, const QList<FieldRule> &rules)
{
    auto attach = [rules](Dataset &d) {
        for (const FieldRule &r : rules) {
            Field *f = d.findField(QString::fromLatin1(r.field));
            if (!f)
                continue;
            if (r.change)
                f->onChange = r.change;
            if (r.setText)
                f->onSetText = r.setText;
        }
    };
    attach(ds);
    ds.afterOpen = [attach, previous = ds.afterOpen](Dataset &d) {
        attach(d);
        if (previous)
            previous(d);
    };
}

void reportFailures(Dataset &ds)
{
    ds.onPostError = &TDatos::error;
    ds.onEditError = &TDatos::error;
    ds.onDeleteError = &TDatos::error;
}

void confirmDeletes(Dataset &ds) { ds.beforeDelete = &TDatos::beforeDelete; }

// Deletes of a catalogue row: refused while other records use it, then confirmed.
void guardDeletes(Dataset &ds, const QString &table, const QString &nameField = QStringLiteral("DESCRIPCION"))
{
    ds.beforeDelete = [table, nameField](Dataset &ds) {
        refuseDeleteInUse(ds, table, nameField);
        TDatos::beforeDelete(ds);
    };
}

// Before-save identifier rules, by when they take a number.
void idOnInsert(TDatos &d, Dataset &ds, const QString &counter)
{
    if (inserting(ds))
        ds.field("ID").setValue(d.nuevoID(counter));
}

void idWhenEmpty(TDatos &d, Dataset &ds, const QString &counter)
{
    if (isEmptyField(ds, "ID"))
        ds.field("ID").setValue(d.nuevoID(counter));
}

void idWhenZero(TDatos &d, Dataset &ds, const QString &counter)
{
    if (ds.field("ID").asInteger() == 0)
        ds.field("ID").setValue(d.nuevoID(counter));
}

void requireDescription(Dataset &ds, int label)
{
    if (isEmptyField(ds, "DESCRIPCION"))
        refuse(label, 273);
}

// A country key read as a number, as the IBAN derivation wants it; text that is no number is a
// conversion error (what was typed has been stored by then).
int countryNumber(const QVariant &value)
{
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        throw FieldValueError(QStringLiteral("PAIS"), txt(3014).arg(text));
    return n;
}

// Text typed into an account: stored as typed, then the IBAN follows it (a blank masked account
// gives an empty IBAN).
void accountTyped(TDatos &d, Field &f, const QString &text, const std::function<QVariant()> &country)
{
    f.applyText(text);
    if (text == kOldBlankAccount)
        return;
    const QString iso = buscaISOPais(d, countryNumber(country()));
    f.dataset().field(QStringLiteral("IBAN")).setValue(Generar_IBAN(iso, f.asString()));
}

// A new country for a party or the company: no province, and the province list of that country.
FieldRule countryChange(TDatos &d)
{
    return {"PAIS",
            [&d](Field &f) {
                f.dataset().field(QStringLiteral("PROVINCIA")).clear();
                buscaProvincias(d, f.asString());
            },
            {}};
}

FieldRule partyAccount(TDatos &d)
{
    return {"CUENTA", {}, [&d](Field &f, const QString &text) {
                accountTyped(d, f, text, [&f] { return f.dataset().field(QStringLiteral("PAIS")).value(); });
            }};
}

// Typed text that recomputes a document: every time, or only when the text changed.
FieldRule recompute(const char *field, std::function<void()> CommercialHooks::*operation, bool onlyWhenChanged)
{
    return {field, {}, [operation, onlyWhenChanged](Field &f, const QString &text) {
                if (onlyWhenChanged && text == f.text())
                    return;
                f.applyText(text);
                if (const auto &op = commercialHooks().*operation)
                    op();
            }};
}

// Due date from the payment method's days: none for a method without days.
FieldRule paymentMethodChange()
{
    return {"FORMAPAGO",
            [](Field &f) {
                const auto &dias = commercialHooks().diasFPago;
                if (!dias)
                    return;
                Dataset &ds = f.dataset();
                const int days = dias(f.asInteger());
                Field &due = ds.field(QStringLiteral("F_VENCIMIENTO"));
                if (days <= 0)
                    due.clear();
                else
                    due.setValue(ds.field(QStringLiteral("FECHA")).asDate().addDays(days));
            },
            {}};
}

// A document saved without a due date falls due after its payment method's days (on its date for a
// method without days).
void dueByDefault(Dataset &ds)
{
    if (!isEmptyField(ds, "F_VENCIMIENTO"))
        return;
    const QDate fecha = ds.field(QStringLiteral("FECHA")).asDate();
    const auto &dias = commercialHooks().diasFPago;
    const int days =
        dias && !isEmptyField(ds, "FORMAPAGO") ? dias(ds.field(QStringLiteral("FORMAPAGO")).asInteger()) : 0;
    Field &due = ds.field(QStringLiteral("F_VENCIMIENTO"));
    due.setValue(days > 0 && fecha.isValid() ? QVariant(fecha.addDays(days))
                                             : ds.field(QStringLiteral("FECHA")).value());
}

// Ticking a document as collected or paid dates it today; a later write of the date (a remittance
// dates its invoices by its own date) stands.
FieldRule settledToday(const char *flag, const char *date)
{
    return {flag,
            [date](Field &f) {
                Field &when = f.dataset().field(QString::fromLatin1(date));
                const QVariant now = when.value(), before = when.oldValue();
                const bool dateUntouched = now.isNull() ? before.isNull() : now == before;
                if (f.asInteger() == 1 && f.oldValue().toInt() != 1 && dateUntouched)
                    when.setValue(QDate::currentDate());
            },
            {}};
}

// Reference of a sales document. A document without a number yet keeps NUMERO and NUMDOCU empty:
// its number is drawn by the save, inside its transaction, once everything else is written.
void numberDocument(Dataset &ds)
{
    const CommercialHooks &h = commercialHooks();
    Field &numero = ds.field("NUMERO");
    const QString tipo = ds.field("TIPO").asString();
    const QString serie = ds.field("SERIE").asString();
    if (numero.isNull() || numero.asInteger() == 0) {
        if (h.hasCounter && !h.hasCounter(tipo, serie)) {
            mensaje(txt(3305).arg(serie));
            throw Abort();
        }
        if (!numero.isNull())
            numero.clear();
        ds.field("NUMDOCU").clear();
        return;
    }
    if (h.componeNumDocu)
        ds.field("NUMDOCU").setValue(h.componeNumDocu(serie, numero.asInteger()));
}

// A numbered invoice of series A, B or R keeps its series: moving it would leave a hole in one
// series and a future duplicate in the other. A proforma or a quote moved to another series takes
// that series' next number at the save, unless a number was typed meanwhile.
void guardSeriesChange(Dataset &ds)
{
    if (!ds.connection())
        return;
    fb::Statement st(*ds.connection(), QStringLiteral("SELECT SERIE, NUMERO, NUMDOCU FROM VENTAS WHERE ID = ?"));
    st.bind(0, ds.field("ID").value());
    st.execute();
    if (!st.fetch())
        return; // not stored yet
    const QString storedSerie = st.value(0).toString();
    const int storedNumero = st.value(1).toInt();
    const QString storedRef = st.value(2).toString();
    st.close();
    const QString serie = ds.field("SERIE").asString();
    if (serie == storedSerie || storedNumero == 0)
        return;
    static const QStringList kept{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("R")};
    if (ds.field("TIPO").asString() == QLatin1String("FV") && kept.contains(storedSerie)) {
        mensaje(txt(3304).arg(storedRef, storedSerie));
        throw Abort();
    }
    if (ds.field("NUMERO").asInteger() == storedNumero)
        ds.field("NUMERO").clear();
}

// A new line of the document in header.
void newLine(TDatos &d, Dataset &line, Dataset &header)
{
    line.field("ID").setValue(d.nuevoID(QStringLiteral("LIN_VEN")));
    line.field("ORIGEN").setValue(header.field("ID").value());
    line.field("UNIDADES").setValue(1);
    line.field("IVA").setValue(d.empresa(QStringLiteral("IVA_GENERAL")));
}

// ---------------------------------------------------------------------------------------------
// Parties and places

void rulesClientes(TDatos &d)
{
    Dataset &ds = d.ZCli;
    ds.onNewRecord = [&d](Dataset &ds) {
        ds.field("ACTIVO").setValue(1);
        ds.field("IVA").setValue(1);
        ds.field("RECARGO").setValue(0);
        ds.field("PAIS").setValue(d.empresa(QStringLiteral("PAIS")));
    };
    ds.beforePost = [&d](Dataset &ds) {
        if (isEmptyField(ds, "NOMBRE"))
            refuse(51, 273);
        if (isEmptyField(ds, "PAIS"))
            refuse(253, 273);
        if (inserting(ds)) {
            ds.field("ID").setValue(d.nuevoID(QStringLiteral("CONTADOR")));
            ds.field("CODIGO").setValue(paddedCode(d.nuevoID(QStringLiteral("CLIENTES"))));
        }
    };
    bindFieldRules(ds, {countryChange(d), partyAccount(d)});
    // The lists ask before deleting; the rule only refuses a party that is in use.
    ds.beforeDelete = [](Dataset &ds) { refuseDeletePartyInUse(ds, QStringLiteral("CLIENTES")); };
    reportFailures(ds);
}

void rulesProveedores(TDatos &d)
{
    Dataset &ds = d.ZProve;
    ds.onNewRecord = [&d](Dataset &ds) {
        ds.field("ACTIVO").setValue(1);
        ds.field("PAIS").setValue(d.empresa(QStringLiteral("PAIS")));
    };
    ds.beforePost = [&d](Dataset &ds) {
        if (isEmptyField(ds, "NOMBRE"))
            refuse(51, 273);
        if (isEmptyField(ds, "PAIS"))
            refuse(253, 273);
        if (inserting(ds)) {
            ds.field("ID").setValue(d.nuevoID(QStringLiteral("CONTADOR")));
            ds.field("CODIGO").setValue(paddedCode(d.nuevoID(QStringLiteral("PROVEEDORES"))));
        }
    };
    bindFieldRules(ds, {countryChange(d), partyAccount(d)});
    // The lists ask before deleting; the rule only refuses a party that is in use.
    ds.beforeDelete = [](Dataset &ds) { refuseDeletePartyInUse(ds, QStringLiteral("PROVEEDORES")); };
    reportFailures(ds);
}

void rulesOtros(TDatos &d)
{
    Dataset &ds = d.ZOtros;
    ds.onNewRecord = [&d](Dataset &ds) { ds.field("PAIS").setValue(d.empresa(QStringLiteral("PAIS"))); };
    ds.beforePost = [&d](Dataset &ds) {
        if (isEmptyField(ds, "NOMBRE"))
            refuse(51, 273);
        idOnInsert(d, ds, QStringLiteral("CONTADOR"));
    };
    bindFieldRules(ds, {countryChange(d)});
    // The lists ask before deleting; the rule only refuses a party that is in use.
    ds.beforeDelete = [](Dataset &ds) { refuseDeletePartyInUse(ds, QStringLiteral("OTROS")); };
    reportFailures(ds);
}

void rulesEmpresa(TDatos &d) { bindFieldRules(d.ZEmp, {countryChange(d)}); }

void rulesCuentas(TDatos &d)
{
    Dataset &ds = d.ZCuentas;
    ds.beforePost = [&d](Dataset &ds) { idOnInsert(d, ds, QStringLiteral("CUENTAS")); };
    bindFieldRules(ds, {{"CUENTA", {}, [&d](Field &f, const QString &text) {
                             accountTyped(d, f, text, [&d] { return d.empresa(QStringLiteral("PAIS")); });
                         }}});
    guardDeletes(ds, QStringLiteral("CUENTAS"), QStringLiteral("CUENTA"));
    reportFailures(ds);
}

void rulesProvincias(TDatos &d)
{
    Dataset &ds = d.ZProvincia;
    ds.onNewRecord = [&d](Dataset &ds) {
        if (d.ZPais.isActive())
            ds.field("PAIS").setValue(d.ZPais.field("ID").value());
    };
    ds.beforePost = [&d](Dataset &ds) { idOnInsert(d, ds, QStringLiteral("PROVINCIAS")); };
    guardDeletes(ds, QStringLiteral("PROVINCIAS"));
    reportFailures(ds);
}

// ---------------------------------------------------------------------------------------------
// Products

void rulesArticulos(TDatos &d)
{
    Dataset &ds = d.ZArt;
    ds.onNewRecord = [&d](Dataset &ds) {
        ds.field("ACTIVO").setValue(1);
        ds.field("SERVICIO").setValue(0);
        const QVariant iva = d.empresa(QStringLiteral("IVA_GENERAL"));
        if (!iva.isNull() && !iva.toString().isEmpty())
            ds.field("IVA").setValue(iva);
    };
    ds.beforePost = [](Dataset &ds) {
        if (isEmptyField(ds, "ARTICULO"))
            refuse(101, 273);
        if (isEmptyField(ds, "DESCRIPCION"))
            refuse(70, 273);
    };
    // Price before tax and total price follow each other: the total to cents, the price to the
    // company's rounding factor.
    const auto priceTyped = [](Field &f, const QString &text) {
        f.applyText(text);
        Dataset &ds = f.dataset();
        const double iva = ds.field("IVA").asFloat();
        const double pvp = ds.field("PVP").asFloat();
        ds.field("TOTAL").setValue(priceWithTax(pvp, iva));
    };
    const auto totalTyped = [](Field &f, const QString &text) {
        f.applyText(text);
        Dataset &ds = f.dataset();
        const double iva = ds.field("IVA").asFloat();
        const double total = ds.field("TOTAL").asFloat();
        ds.field("PVP").setValue(priceBeforeTax(total, iva, globals().roundingFactor, ds.field("PVP").asFloat()));
    };
    bindFieldRules(ds, {{"IVA", {}, priceTyped}, {"PVP", {}, priceTyped}, {"TOTAL", {}, totalTyped}});
    // Product codes and descriptions are kept in capitals, however they are typed.
    ds.afterOpen = [previous = ds.afterOpen](Dataset &d) {
        for (const char *name : {"ARTICULO", "DESCRIPCION"})
            if (Field *f = d.findField(QLatin1String(name)))
                f->setCharCase(CharCase::Upper);
        if (previous)
            previous(d);
    };
    ds.beforeDelete = [](Dataset &ds) {
        refuseProductDeleteInUse(ds);
        TDatos::beforeDelete(ds);
    };
    reportFailures(ds);
}

// ---------------------------------------------------------------------------------------------
// Sales documents

// Above the simplified invoice's limit the invoice must name its customer; the total as the
// registration record declares it (before any withholding) is what is measured.
void requireCustomerAboveLimit(TDatos &d, Dataset &ds)
{
    if (ds.field("TIPO").asString() != QLatin1String("FV") || ds.field("PROFORMA").asInteger() == 1 ||
        ds.field("RECTIFICATIVA").asInteger() == 1)
        return;
    if (!ds.field("CIF").asString().trimmed().isEmpty() && !ds.field("DOMICILIO").asString().trimmed().isEmpty())
        return;
    const Decimal importe =
        Decimal::fromDouble(ds.field("TOTAL").asFloat()) + Decimal::fromDouble(ds.field("IMPIRPF").asFloat());
    const QVariant limite = d.empresa(QStringLiteral("VF_LIMITE_SIMPLIFICADA"));
    if (!excedeLimiteSimplificada(importe.toDouble(), limite))
        return;
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    mensaje(txt(4120).arg(spanish.toString(importe.toDouble(), 'f', 2),
                          spanish.toString(limiteSimplificada(limite), 'f', 2)));
    throw Abort();
}

void rulesFacturas(TDatos &d)
{
    Dataset &ds = d.ZCab;
    ds.onNewRecord = [&d](Dataset &ds) { ds.field("ID").setValue(d.nuevoID(QStringLiteral("VENTAS"))); };
    ds.beforePost = [&d](Dataset &ds) {
        if (const auto &guard = commercialHooks().guardaFacturaFija)
            guard(ds);
        const QString serie = ds.field("SERIE").asString();
        if (serie == QLatin1String("R"))
            ds.field("RECTIFICATIVA").setValue(1);
        if (serie == QLatin1String("P"))
            ds.field("PROFORMA").setValue(1);
        requireCustomerAboveLimit(d, ds);
        dueByDefault(ds);
        guardSeriesChange(ds);
        numberDocument(ds);
    };
    bindFieldRules(ds, {{"SERIE",
                         [](Field &f) {
                             // Another series drops the link to a rectified invoice.
                             f.dataset().field(QStringLiteral("NUMDOCU_ORIGEN")).clear();
                             f.dataset().field(QStringLiteral("IDFAC_ORIGEN")).clear();
                         },
                         {}},
                        paymentMethodChange(),
                        settledToday("COBRADO", "F_COBRO"),
                        recompute("DTO", &CommercialHooks::calculo, true),
                        recompute("IRPF", &CommercialHooks::calculo, true)});
    ds.beforeDelete = [](Dataset &ds) {
        if (const auto &annul = commercialHooks().anulaEnVezDeBorrar; annul && annul(ds))
            throw Abort();
    };
    reportFailures(ds);
}

void rulesLineasFactura(TDatos &d)
{
    Dataset &ds = d.ZLin;
    ds.onNewRecord = [&d](Dataset &ds) { newLine(d, ds, d.ZCab); };
    // The lines of a registered invoice are part of its fiscal content.
    const auto guardLines = [&d](Dataset &) {
        if (const auto &guard = commercialHooks().guardaLineasFijas)
            guard(d.ZCab);
    };
    ds.beforeEdit = guardLines;
    ds.beforeInsert = guardLines;
    ds.beforePost = [guardLines](Dataset &ds) {
        guardLines(ds);
        if (isEmptyField(ds, "TEXTO"))
            ds.field("TEXTO").setValue(ds.field("DESCRIPCION").value());
    };
    QList<FieldRule> rules{{"ARTICULO",
                            [](Field &f) {
                                if (const auto &fill = commercialHooks().setArticulo)
                                    fill(f.asString());
                            },
                            {}}};
    for (const char *name : {"DESCRIPCION", "UNIDADES", "PVP", "DTO", "IVA"})
        rules.append(recompute(name, &CommercialHooks::calculo, true));
    bindFieldRules(ds, rules);
    ds.beforeDelete = [guardLines](Dataset &ds) {
        guardLines(ds);
        TDatos::beforeDelete(ds);
    };
    reportFailures(ds);
}

void rulesPresupuestos(TDatos &d)
{
    Dataset &ds = d.ZPres;
    ds.onNewRecord = [&d](Dataset &ds) { ds.field("ID").setValue(d.nuevoID(QStringLiteral("VENTAS"))); };
    ds.beforePost = [](Dataset &ds) {
        guardSeriesChange(ds);
        numberDocument(ds);
    };
    bindFieldRules(ds, {paymentMethodChange(), recompute("DTO", &CommercialHooks::calculoPresupuestos, false),
                        recompute("IRPF", &CommercialHooks::calculoPresupuestos, false)});
    reportFailures(ds);
}

void rulesLineasPresupuesto(TDatos &d)
{
    Dataset &ds = d.ZLinPres;
    ds.onNewRecord = [&d](Dataset &ds) { newLine(d, ds, d.ZPres); };
    QList<FieldRule> rules{{"ARTICULO",
                            [](Field &f) {
                                if (const auto &fill = commercialHooks().setArticuloPres)
                                    fill(f.asString());
                            },
                            {}}};
    for (const char *name : {"UNIDADES", "PVP", "DTO", "IVA"})
        rules.append(recompute(name, &CommercialHooks::calculoPresupuestos, false));
    bindFieldRules(ds, rules);
    confirmDeletes(ds);
    reportFailures(ds);
}

// ---------------------------------------------------------------------------------------------
// Expenses

void rulesGastos(TDatos &d)
{
    Dataset &ds = d.ZGasto;
    ds.beforePost = [&d](Dataset &ds) {
        if (isEmptyField(ds, "REFERENCIA"))
            refuse(43, 272);
        dueByDefault(ds);
        idOnInsert(d, ds, QStringLiteral("VVEN_GAS"));
    };
    QList<FieldRule> rules{paymentMethodChange(), settledToday("PAGADO", "F_PAGADO")};
    for (const char *name : {"BASE1", "BASE2", "BASE3", "BASE4", "IVA1", "IVA2", "IVA3", "IRPF"})
        rules.append(recompute(name, &CommercialHooks::calculoGastos, false));
    bindFieldRules(ds, rules);
    reportFailures(ds);
}

// ---------------------------------------------------------------------------------------------
// Catalogues and other tables

void rulesFormasPago(TDatos &d)
{
    Dataset &ds = d.ZFPago;
    ds.onNewRecord = [](Dataset &ds) {
        ds.field("DIAS").setValue(0);
        ds.field("RECIBO").setValue(0);
    };
    ds.beforePost = [&d](Dataset &ds) {
        requireDescription(ds, 51);
        idOnInsert(d, ds, QStringLiteral("FPAGO"));
    };
    guardDeletes(ds, QStringLiteral("FPAGO"));
    reportFailures(ds);
}

void rulesSectores(TDatos &d)
{
    Dataset &ds = d.ZSector;
    ds.beforePost = [&d](Dataset &ds) {
        requireDescription(ds, 51);
        idOnInsert(d, ds, QStringLiteral("SECTOR"));
    };
    guardDeletes(ds, QStringLiteral("SECTOR"));
    reportFailures(ds);
}

// Groups 1 to 5 come with the database: they are neither edited nor deleted.
void rulesGrupos(TDatos &d)
{
    Dataset &ds = d.ZGrupo;
    ds.beforeEdit = [](Dataset &ds) {
        if (ds.field("ID").asInteger() <= 5)
            throw Abort();
    };
    ds.beforeDelete = [](Dataset &ds) {
        if (ds.field("ID").asInteger() < 6)
            throw Abort();
        refuseDeleteInUse(ds, QStringLiteral("GRUPO"));
        TDatos::beforeDelete(ds);
    };
    ds.beforePost = [&d](Dataset &ds) {
        requireDescription(ds, 51);
        idOnInsert(d, ds, QStringLiteral("GRUPO"));
    };
    reportFailures(ds);
}

void rulesTiposGasto(TDatos &d)
{
    Dataset &ds = d.ZTipoGasto;
    ds.beforePost = [&d](Dataset &ds) {
        requireDescription(ds, 51);
        idWhenEmpty(d, ds, QStringLiteral("TIPO_GASTO"));
    };
    guardDeletes(ds, QStringLiteral("TIPO_GASTO"));
    reportFailures(ds);
}

void rulesAgentes(TDatos &d)
{
    Dataset &ds = d.ZAgentes;
    ds.beforePost = [&d](Dataset &ds) {
        requireDescription(ds, 70);
        idWhenEmpty(d, ds, QStringLiteral("AGENTES"));
    };
    guardDeletes(ds, QStringLiteral("AGENTES"));
    reportFailures(ds);
}

void rulesFamilias(TDatos &d)
{
    Dataset &ds = d.ZFamilia;
    ds.beforePost = [&d](Dataset &ds) { idOnInsert(d, ds, QStringLiteral("FAMILIA")); };
    guardDeletes(ds, QStringLiteral("FAMILIA"));
    reportFailures(ds);
}

void rulesTiposIncidencia(TDatos &d)
{
    Dataset &ds = d.ZTipoIncidencia;
    ds.beforePost = [&d](Dataset &ds) { idOnInsert(d, ds, QStringLiteral("TIPO_INCIDENCIA")); };
    guardDeletes(ds, QStringLiteral("TIPO_INCIDENCIA"));
    reportFailures(ds);
}

void rulesSeguimiento(TDatos &d)
{
    Dataset &ds = d.ZSeg;
    ds.beforePost = [&d](Dataset &ds) { idWhenEmpty(d, ds, QStringLiteral("SEGUIMIENTO")); };
    reportFailures(ds);
}

void rulesDocumentos(TDatos &d)
{
    Dataset &ds = d.ZDoc;
    ds.beforePost = [&d](Dataset &ds) { idOnInsert(d, ds, QStringLiteral("DOCUMENTOS")); };
    confirmDeletes(ds);
    reportFailures(ds);
}

void rulesCarpetas(TDatos &d)
{
    Dataset &ds = d.ZFolders;
    ds.beforePost = [&d](Dataset &ds) { idWhenZero(d, ds, QStringLiteral("CARPETAS")); };
    reportFailures(ds);
}

void rulesPlantillas(TDatos &d)
{
    Dataset &folders = d.ZCarpetas;
    folders.beforePost = [&d](Dataset &ds) { idWhenZero(d, ds, QStringLiteral("PLANTILLA")); };
    reportFailures(folders);

    Dataset &templates = d.ZPlantillas;
    templates.onNewRecord = [&d](Dataset &ds) {
        const Field *folder = d.ZCarpetas.findField(QStringLiteral("ID"));
        ds.field("PADRE").setValue(folder && d.ZCarpetas.isActive() ? folder->value() : QVariant());
        ds.field("TIPO").setValue(3);
    };
    templates.beforePost = [&d](Dataset &ds) { idWhenZero(d, ds, QStringLiteral("PLANTILLA")); };
    confirmDeletes(templates);
    reportFailures(templates);
}

void rulesEnvios(TDatos &d)
{
    d.ZEnvios.beforePost = [&d](Dataset &ds) { idOnInsert(d, ds, QStringLiteral("ENVIOS")); };
    for (Dataset *ds : {&d.ZEnv, &d.ZInsCom})
        ds->beforePost = [&d](Dataset &ds) { idOnInsert(d, ds, QStringLiteral("ENVIOS_DETALLE")); };
    confirmDeletes(d.ZEnv);
    reportFailures(d.ZEnv);
}

void rulesRemesas(TDatos &d)
{
    Dataset &ds = d.ZRemesa;
    ds.beforePost = [&d](Dataset &ds) { idOnInsert(d, ds, QStringLiteral("REMESA")); };
    confirmDeletes(ds);
    reportFailures(ds);
}

void rulesCatalogo(TDatos &d)
{
    d.ZTablas.beforePost = [&d](Dataset &ds) { idWhenEmpty(d, ds, QStringLiteral("TABLAS")); };
    d.ZCampos.beforePost = [&d](Dataset &ds) { idWhenEmpty(d, ds, QStringLiteral("CAMPOS")); };
}

// The agenda's categories: a fixed set whose names and colours are edited, never numbered anew.
void rulesCategorias(TDatos &d)
{
    guardDeletes(d.ZCat, QStringLiteral("CATEGORIAS"));
    reportFailures(d.ZCat);
}

void rulesUsuarios(TDatos &d) { reportFailures(d.ZUsu); }

// The window-settings store: the current user's rows only.
void rulesForms(TDatos &d)
{
    Dataset &ds = d.ZDBStorage;
    ds.beforeOpen = [&d](Dataset &ds) { ds.setParam(QStringLiteral("USUARIO"), d.currentUserId()); };
    ds.beforePost = [&d](Dataset &ds) {
        ds.field("USUARIO").setValue(d.currentUserId());
        idOnInsert(d, ds, QStringLiteral("FORMS"));
    };
}

} // namespace

void installRecordRules(TDatos &d)
{
    rulesClientes(d);
    rulesProveedores(d);
    rulesOtros(d);
    rulesEmpresa(d);
    rulesCuentas(d);
    rulesProvincias(d);
    rulesArticulos(d);
    rulesFacturas(d);
    rulesLineasFactura(d);
    rulesPresupuestos(d);
    rulesLineasPresupuesto(d);
    rulesGastos(d);
    rulesFormasPago(d);
    rulesSectores(d);
    rulesGrupos(d);
    rulesTiposGasto(d);
    rulesAgentes(d);
    rulesFamilias(d);
    rulesTiposIncidencia(d);
    rulesSeguimiento(d);
    rulesDocumentos(d);
    rulesCarpetas(d);
    rulesPlantillas(d);
    rulesEnvios(d);
    rulesRemesas(d);
    rulesCatalogo(d);
    rulesCategorias(d);
    rulesUsuarios(d);
    rulesForms(d);
}

double limiteSimplificada(const QVariant &limiteEmpresa)
{
    const double limite = limiteEmpresa.toDouble();
    return limite > 0 ? limite : 400.0;
}

bool excedeLimiteSimplificada(double importe, const QVariant &limiteEmpresa)
{
    return Decimal::fromDouble(importe) > Decimal::fromDouble(limiteSimplificada(limiteEmpresa));
}

bool buscaProvincias(TDatos &d, const QString &pais)
{
    static const QString sql = QStringLiteral("SELECT * FROM PROVINCIAS WHERE PAIS = :PAIS");
    Dataset &ds = d.ZProvincia;
    if (ds.sqlText() != sql)
        ds.setSql(sql);
    else
        ds.close();
    ds.setParam(QStringLiteral("PAIS"), pais);
    ds.open();
    return !ds.isEmpty();
}

QString buscaISOPais(TDatos &d, int pais)
{
    // Keys are text ("004", "724"): compared as numbers, and a key that is no number matches none.
    fb::Statement st(d.db(), QStringLiteral("SELECT ID, ISO2 FROM PAISES"));
    st.execute();
    while (st.fetch()) {
        bool ok = false;
        const int id = st.value(0).toString().trimmed().toInt(&ok);
        if (ok && id == pais) {
            const QString iso = st.value(1).toString().trimmed();
            st.close();
            return iso;
        }
    }
    return QStringLiteral("ES");
}

} // namespace quorvel

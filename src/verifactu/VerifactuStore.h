#pragma once

#include "data/fb/Connection.h"
#include "verifactu/VerifactuRecord.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <functional>

namespace quorvel::verifactu {

// Whether the company issues its invoices in VERI*FACTU mode (EMPRESA.VERIFACTU = 1).
bool modoVerifactu(fb::Connection &c);

// The time zone the company's records are stamped in (EMPRESA.VF_ZONA_HORARIA: Europe/Madrid
// unless set, Atlantic/Canary in the Canary Islands).
QTimeZone zonaEmpresa(fb::Connection &c);

// The program's identification for new records: the producer of the build or of the settings
// file, and this database's installation number. Tests may set it.
SistemaInformatico sistemaActual(fb::Connection &c);

// The installation number the records name (EMPRESA.VF_INSTALACION): made when the database is
// created, or at its first record when it has none, and never changed. It lives in the database,
// not in a workstation's files, because the workstations sharing a database write one chain.
QString numeroInstalacion(fb::Connection &c);
void setSistemaParaPruebas(const SistemaInformatico *s);

// Series whose invoices get a registration record.
bool serieRegistrable(const QString &tipo, const QString &serie);

// Makes the registration record of a saved sales invoice when it needs one: a numbered invoice
// of series A, B or R without a record, or whose last record the agency rejected, or accepted
// with errors and the invoice now declares something else (a correction, Subsanacion). Runs in the
// connection's open transaction (the save's), appending to the chain under its lock. Returns
// the record's position in the chain, 0 when none was needed. Invoice data that cannot make a
// valid record (a tax id of the wrong form) is refused with DatasetError, so the save fails and
// keeps its changes.
int registraFactura(fb::Connection &c, int ventaId);

// Annuls a registered invoice: a chained cancellation record and the invoice marked ANULADA, in
// one transaction (the connection's open one, or one of its own). Its number stays used. An
// annulment the agency rejected is made again. Returns the record's position; DatasetError when
// the invoice has no record or its annulment is pending or accepted.
int anulaFactura(fb::Connection &c, int ventaId);

// An invoice's state as the invoice list shows it.
enum class EstadoRegistro {
    SinRegistro,
    Pendiente,
    Aceptada,
    AceptadaConErrores,
    Rechazada,
    Anulada, // the agency accepted the annulment
    AnulacionPendiente,
    AnulacionRechazada
};
EstadoRegistro estadoFactura(fb::Connection &c, int ventaId);
QString textoEstado(EstadoRegistro e); // the interface text
// From the stored ESTADO column of a record.
EstadoRegistro estadoDe(const QString &estado);

// True while the invoice's fiscal content may not change: it has a record, and its last one is
// not a registration the agency rejected or accepted with errors.
bool facturaFija(fb::Connection &c, int ventaId);

// ImporteTotal of the invoice's last registration record as the record says it ("962.61"); empty
// when it has none. The invoice's QR carries this amount.
QString importeRegistrado(fb::Connection &c, int ventaId);

// Columns of VENTAS that are fiscal content of a registered invoice.
const QStringList &columnasFiscales();

// Walks the chain from its first record: each record's fingerprint recomputed from its XML and
// compared with the stored one, and each link compared with the record before it.
struct Verificacion
{
    int registros = 0; // checked (all of them when ok)
    int fallo = 0;     // position of the first broken record
    QString motivo;
    bool ok() const { return fallo == 0; }
};
Verificacion verificaCadena(fb::Connection &c);

// Numbers of the invoices of a VERI*FACTU company that should have a registration record and have
// none: numbered invoices of the registered series saved since the company's first record (all of
// them while it has none). Invoices from before it began registering are its history.
QStringList facturasSinRegistro(fb::Connection &c);

// The message RegFactuSistemaFacturacion for the given records' XML (at most 1,000). With
// `incidencia` its header tells the agency the records come late because of an outage.
QString mensajeRegFactu(const QString &nombreObligado, const QString &nifObligado, const QStringList &registros,
                        bool incidencia = false);
constexpr int kMaxRegistrosMensaje = 1000;

// A stored record as it is sent: a record made before a producer was configured names no maker,
// and gets the current one (the producer is outside the record's fingerprint). Others unchanged.
QString conProductor(const QString &registro, const SistemaInformatico &actual);

// Writes every record in chain order as messages 0001.xml, 0002.xml … into folder; returns the
// files written.
QStringList exportaMensajes(fb::Connection &c, const QString &folder);

// The company's name and tax id as the records carry them.
struct Obligado
{
    QString nombre;
    QString nif;
};
Obligado obligado(fb::Connection &c);

// What to do once a transaction that made records has committed (on the thread that committed):
// the background sender sends them soon. Empty: nothing.
void setAvisoRegistros(std::function<void()> aviso);

// Fills the hooks by which saves and the invoice record rules reach the records: every save of
// a sales document makes the records it needs in its own transaction, and a registered invoice
// refuses fiscal changes and is annulled instead of deleted.
void installVerifactuHooks();

} // namespace quorvel::verifactu

#pragma once

#include <QString>

namespace quorvel {

// Customers, suppliers and other contacts in the data module's shared datasets (ZCli, ZProve,
// ZOtros), and the names and codes of countries and provinces. All of them work on
// the data module.

// Load one party into its shared dataset; true when it was found.
bool buscaCli(int id);
bool buscaProve(int id);
bool buscaOtros(int id);
// The other contact matching an entry of the user's address book.
bool buscaContacto(const QString &outlookId);

// Open the dataset on an empty set and start a new record; the record rules give the defaults.
void nuevoCli();
void nuevoProve();
void nuevoOtros(); // also ES_OPORTUNIDAD = ES_CONTACTO = 0

// The party's code, loading it into ZCli / ZProve on the way; empty when there is none.
QString codigoCli(int id);
QString codigoProve(int id);
// The customer's e-mail address; empty when there is none.
QString buscaMailCli(int customerId);

// Country name by key ("" for an empty key), province name by id ("" for 0 or less).
QString nombrePais(const QString &pais);
QString nombreProvincia(int id);
// Two-letter ISO code of a numeric country key ("ES" when none matches).
QString buscaISOPais(int pais);

// Makes a customer (supplier) from the current record of ZOtros and links the contact to it.
// False, with nothing stored, when the contact is missing or already linked, or when either
// save is refused or fails.
bool pasar_a_cliente();
bool pasar_a_proveedor();

// Another customer (supplier) with the same tax id, compared without blanks and dashes; its ID,
// or 0 when there is none. exceptId is the party being edited.
int cliConCif(const QString &cif, int exceptId);
int proveConCif(const QString &cif, int exceptId);

} // namespace quorvel

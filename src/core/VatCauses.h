#pragma once

#include <QList>
#include <QString>

namespace fb {
class Connection;
}

namespace quorvel {

// Why a line or charge carries no VAT: exempt (E1-E6, each with its article), reverse charge
// (S2) or not subject (N1, N2), with the words the user chooses it by.
struct VatCause
{
    QString codigo;
    QString descripcion;
};

// The causes the database knows, in code order; none when they cannot be read (the choice is
// then left to the database's own default).
QList<VatCause> causasIva(fb::Connection &connection);

// How a cause is offered: its code, then its words ("S2 · Inversión del sujeto pasivo").
QString textoCausaIva(const VatCause &cause);

} // namespace quorvel

#pragma once

#include "Modelo347.h"

#include <QByteArray>
#include <QString>

namespace quorvel {

// Who files the return: the company, and the person the agency may call about it.
struct Declarant347
{
    QString nif;
    QString name;
    QString phone;
    QString contact;
    // The declaration's 13-digit number, "347" followed by ten digits.
    QString declarationNumber;
};

// The declarant from the company record; the contact is the company itself and the declaration
// number is made from the year (the presentation assigns its own).
Declarant347 companyDeclarant(fb::Connection &connection, int year);

// Text as the agency's files take it: capitals without accents (Ñ and Ç kept), in ISO-8859-1,
// characters outside the design's set made blanks, cut or padded with blanks to the width.
QByteArray fileText(const QString &text, int width);

// The return in the agency's record design: one 500-character record of type 1 for the declarant
// and one of type 2 per declared party, each ended by CR LF. Throws std::invalid_argument when
// the declarant has no usable tax id.
QByteArray modelo347File(const Declarant347 &declarant, const Modelo347Result &result);

// Writes the return of the year to path through a temporary file beside it, renamed only once
// complete. Throws std::runtime_error (with the path and the reason) when it cannot.
Modelo347Result writeModelo347File(fb::Connection &connection, int year, const QString &path);

} // namespace quorvel

#pragma once

#include "data/DatabaseCreator.h"
#include "data/DemoData.h"

#include <QDate>
#include <QList>
#include <functional>

namespace quorvel {

// Makes the demo company's documents through the program's own operations and saves, as a user
// would at the windows: two years of quotes and invoices of every series, each series numbered
// in date order (some invoices made from quotes, monthly ones duplicated from the month before,
// rectifying invoices pointing at the invoices they correct), the expenses and one remittance.
// Works on the data module in use, opened (TDatos::crea) on a database that fillDemoData has
// filled, with the commercial hooks installed and the process values taken from the company, as
// the program's start-up leaves them. The documents carry on from the random stream fillDemoData
// returned; the same stream and day give the same documents.
// fillRemittance puts the chosen invoices into the demo's remittance through the remittance
// rules, each customer's mandate signed on the day given (the banking layer, out of this one's
// reach, supplies it).
using RemittanceFiller = std::function<void(int remittanceId, const QList<int> &invoices, const QDate &mandatesSigned)>;
void makeDemoDocuments(const demo::Dice &stream, const RemittanceFiller &fillRemittance,
                       const ProgressFn &progress = {}, const QDate &today = QDate::currentDate());

} // namespace quorvel

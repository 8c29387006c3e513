#pragma once

#include "core/Totals.h"
#include "data/DatabaseCreator.h"
#include "data/fb/Connection.h"

#include <QList>
#include <optional>

namespace quorvel {

// Fills a freshly created database with the demo company: customers, suppliers, other contacts,
// products, two years of quotes and invoices of every series, expenses, a remittance and
// follow-up entries. Amounts are computed as the program computes them.
void fillDemoData(fb::Connection &connection, const ProgressFn &progress = {});

// Adds sales invoices (with lines) until the database holds at least count of them; used to
// grow the demo database for benchmarks.
void growInvoices(fb::Connection &connection, int count, const ProgressFn &progress = {});

} // namespace quorvel

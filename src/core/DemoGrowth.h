#pragma once

#include "data/DatabaseCreator.h"
#include "data/fb/Connection.h"

namespace quorvel {

// Adds series A sales invoices (with lines) until the database holds at least count invoices; used
// to grow the demo database for benchmarks. Rows go straight into the tables for speed, with the
// totals computed as the program computes them and the numbers following the series counter.
void growInvoices(fb::Connection &connection, int count, const ProgressFn &progress = {});

} // namespace quorvel

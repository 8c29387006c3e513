#include "DemoData.h"

namespace quorvel {

void fillDemoData(fb::Connection &, const ProgressFn &) {}

void growInvoices(fb::Connection &, int, const ProgressFn &) {}

} // namespace quorvel

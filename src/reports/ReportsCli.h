#pragma once

namespace quorvel::reports {

// quorvel-cli pdf --db PATH (--invoice NUMDOCU | --quote NUMDOCU | --all-invoices) --out FILE|DIR
// Writes sales documents as PDF with the templates and the rendering the program uses. Makes its
// own application object (fonts need the GUI module; no screen is used).
int pdfCommand(int argc, char **argv);

} // namespace quorvel::reports

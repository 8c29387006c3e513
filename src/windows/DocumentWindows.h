#pragma once

class QWidget;

namespace quorvel {

class DocumentRefused;

// Registers the invoice, quote, expense and remittance windows and the invoice pickers by class name, so the
// lists, the pickers and the command line open them.
void registerDocumentWindows();

// An invoice the numbering rules keep: says why and offers a rectifying invoice for it (series
// R, pointing at it), made and shown in the invoice window when the user accepts.
void ofreceRectificativa(QWidget *parent, int invoiceId, const DocumentRefused &refusal);

} // namespace quorvel

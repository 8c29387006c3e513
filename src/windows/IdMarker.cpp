/*
 * Shows the outcome of a tax id or IBAN check in a label as a sign and a reason, with a colour per
 * state, the same text as tool tip and a "state" property.
 */
#include "IdMarker.h"

#include "base/Texts.h"

#include <QLabel>

namespace quorvel {

// The marker beside a checked box: a coloured sign and the reason, also as its tool tip.
void showVerdict(QLabel *marker, const IdVerdict &v, int validText)
{
    QString text, colour;
    switch (v.state) {
    case IdState::Empty:
        // An empty box shows nothing and returns before the common text and tool tip are set.
        marker->clear();
        marker->setToolTip(QString());
        marker->setProperty("state", QStringLiteral("empty"));
        return;
    case IdState::Valid:
        text = QStringLiteral("✔ ") + txt(validText);
        colour = QStringLiteral("#1b7a1b");
        marker->setProperty("state", QStringLiteral("valid"));
        break;
    case IdState::Unchecked:
        text = QStringLiteral("ⓘ ") + txt(4311);
        colour = QStringLiteral("#8a6d00");
        marker->setProperty("state", QStringLiteral("unchecked"));
        break;
    case IdState::BadCheck:
        // validText picks the wording: 4308 gets the tax id texts, and any other value gets the
        // IBAN ones.
        text = QStringLiteral("✖ ") + txt(validText == 4308 ? 4309 : 4313);
        colour = QStringLiteral("#c00000");
        marker->setProperty("state", QStringLiteral("wrong"));
        break;
    case IdState::BadForm:
        text = QStringLiteral("✖ ") + txt(validText == 4308 ? 4310 : 4314);
        colour = QStringLiteral("#c00000");
        marker->setProperty("state", QStringLiteral("wrong"));
        break;
    }
    // The text is HTML-escaped inside the span, so a reason containing < or & shows as typed.
    marker->setText(QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour, text.toHtmlEscaped()));
    marker->setToolTip(text);
}

} // namespace quorvel

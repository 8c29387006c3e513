#include "VatCauseCombo.h"

#include "BoundControls.h"
#include "data/TDatos.h"

namespace quorvel {

DBCombo *vatCauseCombo(QWidget *parent, Dataset *ds, const char *field, int emptyText)
{
    auto *combo = bound<DBCombo>(parent, ds, field);
    combo->addValue(QString::number(emptyText), QString());
    for (const VatCause &cause : causasIva(datos().db())) {
        combo->addValue(textoCausaIva(cause), cause.codigo);
        combo->setItemData(combo->count() - 1, textoCausaIva(cause), Qt::ToolTipRole); // cut where narrow
    }
    // The words are long: the list drops down as wide as they need while the box keeps its place.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(16);
    return combo;
}

} // namespace quorvel

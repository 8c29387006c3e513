#pragma once

#include "browse/DbControlCombos.h"
#include "browse/TFAux.h"

#include <QColor>

namespace quorvel {

// The small catalogues, each an editable grid over its data-module dataset (TFAux). Each one is
// also a chooser: shown modally, OK leaves its dataset on the chosen row.
class TFSector : public TFAux
{
    Q_OBJECT
public:
    explicit TFSector(QWidget *parent = nullptr);
};

// Payment methods keep their designed columns: description, days and receipt.
class TFFormaPago : public TFAux
{
    Q_OBJECT
public:
    explicit TFFormaPago(QWidget *parent = nullptr);
};

class TFFamilia : public TFAux
{
    Q_OBJECT
public:
    explicit TFFamilia(QWidget *parent = nullptr);
};

class TFProvincias : public TFAux
{
    Q_OBJECT
public:
    explicit TFProvincias(QWidget *parent = nullptr);
};

class TFGrupo : public TFAux
{
    Q_OBJECT
public:
    explicit TFGrupo(QWidget *parent = nullptr);
};

class TFTipoGasto : public TFAux
{
    Q_OBJECT
public:
    explicit TFTipoGasto(QWidget *parent = nullptr);
};

class TFTipoIncidencia : public TFAux
{
    Q_OBJECT
public:
    explicit TFTipoIncidencia(QWidget *parent = nullptr);
};

class TFAgente : public TFAux
{
    Q_OBJECT
public:
    explicit TFAgente(QWidget *parent = nullptr);
};

class TFCuentas : public TFAux
{
    Q_OBJECT
public:
    explicit TFCuentas(QWidget *parent = nullptr);
};

// The agenda's categories: names and colours, maintained here and never chosen. The colour
// cell shows the colour; F4, Enter or a double click on it opens the colour dialog.
class TFCat : public TFAux
{
    Q_OBJECT
public:
    explicit TFCat(QWidget *parent = nullptr);
    void eligeColor();

    // The colour dialog; tests put their own chooser here.
    static std::function<QColor(QWidget *parent, const QColor &current)> &colourChooser();

    // A stored colour (0x00BBGGRR) and back.
    static QColor fromStored(const QVariant &value);
    static int toStored(const QColor &colour);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
};

// Registers the catalogue windows by class name, so a launcher or `--open` can show them.
void registerCatalogueWindows();

// A chooser for a lookup list: shows that catalogue window modally on the current id and gives
// the id chosen with OK.
DBLookupCombo::Picker catalogPicker(const QString &className);

} // namespace quorvel

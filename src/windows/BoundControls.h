#pragma once

#include "browse/DbControls.h"

#include <QLabel>

namespace quorvel {

// A data-aware control of kind C bound to a field of ds, named "DB" + field unless named.
template <class C> C *bound(QWidget *parent, Dataset *ds, const char *field, const QString &name = {})
{
    auto *c = new C(parent);
    c->setDataField(ds, QLatin1String(field));
    c->setObjectName(name.isEmpty() ? QStringLiteral("DB") + QLatin1String(field) : name);
    return c;
}

// A right-aligned caption by text id (translated when the window is), the buddy of a control.
inline QLabel *caption(QWidget *parent, int id, DbControl *buddy = nullptr)
{
    auto *l = new QLabel(QString::number(id), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (buddy)
        l->setBuddy(buddy->widget());
    return l;
}

} // namespace quorvel

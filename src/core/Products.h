#pragma once

#include <QList>
#include <QVariantMap>

namespace quorvel {

// The VAT rates a product may carry: the company's general, reduced and super-reduced rates, in
// that order, each only when it is set (a company without a reduced rate offers two).
QList<double> tiposIvaEmpresa(const QVariantMap &company);

// Whether a product with that code exists already (a new product may not take it).
bool codigoArticuloOcupado(const QString &code);

} // namespace quorvel

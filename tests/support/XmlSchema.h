#pragma once

#include <QString>

// xmllint's verdict on an XML file against a schema: empty when the file validates, else what
// xmllint said (or why it could not run).
QString xmlSchemaErrors(const QString &xmlPath, const QString &xsdPath);

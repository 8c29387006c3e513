#pragma once

#include <QString>

namespace fb {
class Connection;
}

namespace quorvel {

// The passwords the company keeps (the mail server's, the certificate's): in the desktop keyring
// when one answers, otherwise in the database's SECRETOS table, never in the company row that
// every report reads. A stored password is handed only to the code that uses it: never shown
// again, never logged.
class SecretStore
{
public:
    enum class Where { Keyring, Database };

    // Names of the secrets.
    static inline const QString kSmtp = QStringLiteral("SMTP");
    static inline const QString kCertificado = QStringLiteral("CERTIFICADO");

    // The password stored under the name (empty when none), for the mail or sending code.
    static QString lee(fb::Connection &connection, const QString &name);
    // Stores (or with an empty value forgets) a password; where it went.
    static Where guarda(fb::Connection &connection, const QString &name, const QString &value);
    static bool existe(fb::Connection &connection, const QString &name);
    // Where a new password would go now.
    static Where destino();

    // Whether the desktop keyring may be tried (off in tests, which have none).
    static void setKeyringAllowed(bool on);
};

} // namespace quorvel

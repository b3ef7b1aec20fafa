#pragma once

#include <QString>

// Who the client says it is: names, version texts and the fixed names of its
// desktop entry and single-instance server.
namespace corvel::client_identity {

inline const QString applicationName = QStringLiteral("Kestrel Yard");
inline const QString organizationName = QStringLiteral("Orvanta Inc.");
inline const QString displayName = QStringLiteral("KYVPN");
// The version shown in logs, and the shorter one the migrations read.
inline const QString version = QStringLiteral("5.0.2.323");
inline const QString migrationVersion = QStringLiteral("5.0.2");
// The day the version was built, as the version text shows it.
inline const QString buildDate = QStringLiteral("Nov 22 2026");

inline const QString applicationUserModelId = QStringLiteral("KestrelYard.Windows.Client");
inline const QString applicationUserModelIdKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\AppUserModelId\\KestrelYard.Windows.Client");
inline const QString instanceServerName = QStringLiteral("KestrelYardInstance");

} // namespace corvel::client_identity

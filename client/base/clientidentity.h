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

// The desktop entry's file name without ".desktop": the install lays
// "<name>.desktop" where desktops read entries, and the window names it so
// the desktop shows the entry's name and icon for it.
inline const QString desktopFileName = QStringLiteral("kestrelyard");
inline const QString instanceServerName = QStringLiteral("KestrelYardInstance");

} // namespace corvel::client_identity

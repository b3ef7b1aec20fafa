#pragma once

#include <QString>

namespace corvel {

// Where the client keeps its settings, and where earlier versions kept them.
inline const QString kSettingsOrganization = QStringLiteral("Orvanta Inc.");
inline const QString kSettingsApplication = QStringLiteral("Kestrel Yard");
inline const QString kLegacySettingsOrganization = QStringLiteral("CorvelVPN.ORG");

} // namespace corvel

#pragma once

#include <QString>

// The roots of the resource trees compiled into the client.
namespace corvel::resource_roots {

inline const QString images = QStringLiteral(":/images");
inline const QString fonts = QStringLiteral(":/fonts");
inline const QString countryFlags = QStringLiteral(":/countriesFlags");
inline const QString qml = QStringLiteral(":/ui/qml");
inline const QString translations = QStringLiteral(":/translations");

} // namespace corvel::resource_roots

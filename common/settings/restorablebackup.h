#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

namespace corvel {

// A settings backup is outside input: it may come from another platform, an
// older client or anyone who hands the user a file. Only the settings this
// client keeps are taken from it, each in the form the client stores.
namespace restorablebackup {
// Larger backups are refused unread: a thousand servers take about one MiB.
inline constexpr qsizetype maxBackupBytes = qsizetype(16) << 20;
// The key naming the platform a backup was made on, and this platform's name.
inline const QString platformKey = QStringLiteral("AppPlatform");
inline const QString thisPlatform = QStringLiteral("Linux");
} // namespace restorablebackup

// Whether the applications a backup lists are programs of this platform: yes
// for a backup of this platform or of none named, no for another platform's.
// Earlier versions of this client named their backups "Windows": such a
// backup counts as this platform's when every application it lists has an
// absolute path of this platform, as a backup made here has; a real Windows
// backup's drive-letter paths make it another platform's.
bool backupAppsAreThisPlatforms(const QJsonObject &backup);

// The known settings of the backup, in the form the store keeps them: flags
// as bools, route modes as numbers within range, texts, lists and maps as
// such. Every other key, and every value of an unexpected type, is left out
// with a log line; the keys that the settings controller acts on itself
// ("Conf/autoStart") and the ones that belong to this device or to the store
// are left out quietly, and so are the application lists of a backup whose
// applications are not this platform's (backupAppsAreThisPlatforms).
QJsonObject restorableSettings(const QJsonObject &backup);

} // namespace corvel

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QtGlobal>

namespace corvel {

// A settings backup is outside input: it may come from another platform, an
// older client or anyone who hands the user a file. Only the settings this
// client keeps are taken from it, each in the form the client stores.
namespace restorablebackup {
// Larger backups are refused unread: a thousand servers take about one MiB.
inline constexpr qsizetype maxBackupBytes = qsizetype(16) << 20;
} // namespace restorablebackup

// The known settings of the backup, in the form the store keeps them: flags
// as bools, route modes as numbers within range, texts, lists and maps as
// such. Every other key, and every value of an unexpected type, is left out
// with a log line; the keys that the settings controller acts on itself
// ("Conf/autoStart") and the ones that belong to this device or to the store
// are left out quietly.
QJsonObject restorableSettings(const QJsonObject &backup);

} // namespace corvel

#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// Synced: the new content has reached the disk before it replaces the old.
// Unsynced: it replaces the old just as whole, without waiting for the disk.
enum class Durability { Synced, Unsynced };

// Replaces the file only when every byte was written; on any failure the old
// file stays as it was.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, Durability durability = Durability::Synced);

} // namespace corvel

#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// Replaces the file only when every byte reached the disk; on any failure
// the old file stays as it was.
bool writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace corvel

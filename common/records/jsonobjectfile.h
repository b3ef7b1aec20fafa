#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// Writes a diagnostic record: creates the folder with its missing parents and
// replaces the file with the object as compact JSON, whole or not at all. On
// false the old file is left as it was. With a limit, a record whose compact
// JSON is longer than that many bytes is not written.
bool writeJsonObjectFile(const QString &folder, const QString &fileName, const QJsonObject &object,
                         qsizetype maxBytes = -1);

} // namespace corvel

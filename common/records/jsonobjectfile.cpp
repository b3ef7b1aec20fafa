/*
 * Serialises a JSON object and hands it to the atomic writer once folder, name and size have
 * passed.
 */
#include "common/records/jsonobjectfile.h"

#include <QDir>
#include <QJsonDocument>

#include "common/records/atomicfilewriter.h"

namespace corvel {

bool writeJsonObjectFile(const QString &folder, const QString &fileName, const QJsonObject &object,
                         qsizetype maxBytes)
{
    if (folder.isEmpty() || fileName.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // A negative limit means none; 0 refuses every record, since even {} takes two bytes.
    if (maxBytes >= 0 && bytes.size() > maxBytes)
        return false;
    return writeFileAtomically(QDir(folder).filePath(fileName), bytes);
}

} // namespace corvel

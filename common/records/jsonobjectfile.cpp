#include "common/records/jsonobjectfile.h"

#include <QDir>
#include <QJsonDocument>

#include "common/records/atomicfilewriter.h"

namespace corvel {

bool writeJsonObjectFile(const QString &folder, const QString &fileName, const QJsonObject &object)
{
    if (folder.isEmpty() || fileName.isEmpty() || !QDir().mkpath(folder))
        return false;
    return writeFileAtomically(QDir(folder).filePath(fileName), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace corvel

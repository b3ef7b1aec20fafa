/*
 * Opens the file, adds one line and closes it again on each append, so no handle or state is kept
 * between calls.
 */
#include "client/connection/openvpn/lifecyclelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace corvel {

LifecycleLog::LifecycleLog(const QString &folder, const QString &fileName) : m_folder(folder), m_fileName(fileName) { }

QString LifecycleLog::filePath() const
{
    return m_folder + QLatin1Char('/') + m_fileName;
}

void LifecycleLog::append(const QJsonObject &record) const
{
    QDir().mkpath(m_folder);
    const QString path = filePath();
    // The check runs before the write, so the file can pass 65536 bytes by one record; a missing
    // file has size 0.
    if (QFileInfo(path).size() > kSizeLimit)
        QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace corvel

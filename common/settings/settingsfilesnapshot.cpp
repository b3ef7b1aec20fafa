#include "common/settings/settingsfilesnapshot.h"

#include "common/settings/inisettingsparser.h"

#include <QFile>
#include <QFileInfo>

std::optional<SettingsFileSnapshot> SettingsFileSnapshot::read(const QString &fileName)
{
    SettingsFileSnapshot snapshot;
    snapshot.m_fileName = fileName;
    snapshot.m_stamp = stampOf(fileName);
    if (snapshot.m_stamp.exists && snapshot.m_stamp.size > 0) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Mapped, not copied: the file may hold megabytes of escaped server list.
        const qint64 size = file.size();
        QByteArray copy;
        QByteArrayView text;
        if (uchar *mapped = file.map(0, size)) {
            text = QByteArrayView(mapped, size);
        } else {
            copy = file.readAll();
            text = copy;
        }
        std::optional<QMap<QString, QVariant>> values = corvel::parseIniSettings(text);
        if (!values)
            return std::nullopt;
        snapshot.m_values = std::move(*values);
    }
    // Written over while it was read: what was read may be half of each.
    if (stampOf(fileName) != snapshot.m_stamp)
        return std::nullopt;
    return snapshot;
}

bool SettingsFileSnapshot::isCurrent() const
{
    return stampOf(m_fileName) == m_stamp;
}

SettingsFileSnapshot::Stamp SettingsFileSnapshot::stampOf(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified(), info.metadataChangeTime()};
}

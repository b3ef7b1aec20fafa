#pragma once

#include <QString>

namespace corvel {

inline const QString kyUpdateInstallerFileName = QStringLiteral("KY-VPN-Update.exe");

// The download folders under "Updates" in the per-user data folder: one per
// download, named by a new UUID, reachable through no link.
class UpdateDownloadFolders
{
public:
    explicit UpdateDownloadFolders(const QString &base) : m_base(base) {}

    // Removes what earlier downloads left and makes a fresh owner-only folder.
    // Empty when a link lies on the way or the folder cannot be made; nothing
    // is then created or removed through the link.
    QString prepareNew() const;

    QString updatesFolder() const { return m_base + QStringLiteral("/Updates"); }

private:
    bool existingAncestryIsPlain() const;
    void removeEarlierDownloads() const;
    static bool removeIfEarlierDownload(const QString &folder);

    QString m_base;
};

} // namespace corvel

/*
 * Prepares the folder that one installer download goes into. prepareNew first checks that the
 * existing part of the path is plain, then clears earlier downloads, and finally creates a folder
 * under a new UUID and checks the result. The cleanup deletes a folder only if its name and all
 * its entries match what a download leaves, so other content stays.
 */
#include "client/update/downloadfolders.h"

#include "platform/folders/privatefolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace corvel {

namespace {

bool isUuidName(const QString &name)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    return pattern.match(name).hasMatch();
}

// The installer, or the temporary file a save of it leaves while unfinished.
bool isDownloadFileName(const QString &name)
{
    static const QRegularExpression temporary(QRegularExpression::anchoredPattern(QStringLiteral("KY-VPN-Update\\.exe\\.[A-Za-z0-9]{6}")));
    return name == kyUpdateInstallerFileName || temporary.match(name).hasMatch();
}

} // namespace

QString UpdateDownloadFolders::prepareNew() const
{
    if (!existingAncestryIsPlain())
        return {};
    if (QFileInfo::exists(updatesFolder()))
        removeEarlierDownloads();
    // WithoutBraces gives the lower-case 8-4-4-4-12 form that isUuidName matches; in another form,
    // later cleanups would pass the folder over.
    const QString folder = updatesFolder() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!platform::makeOwnerOnlyDirectories(folder) || !platform::isPlainLocalDirectory(folder))
        return {};
    return folder;
}

bool UpdateDownloadFolders::existingAncestryIsPlain() const
{
    // Checked before anything is made, so no folder is created through a link.
    QString existing = QDir::cleanPath(updatesFolder());
    // A dangling link counts as not existing, so isSymLink is asked too: the climb stops at the
    // link itself instead of stepping past it to its parent.
    while (!QFileInfo(existing).isSymLink() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        // At the root the parent is the path itself; without this exit the loop would never end.
        if (parent == existing)
            return false;
        existing = parent;
    }
    return platform::isPlainLocalDirectory(existing);
}

void UpdateDownloadFolders::removeEarlierDownloads() const
{
    const QDir updates(updatesFolder());
    const QStringList names = updates.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (isUuidName(name))
            removeIfEarlierDownload(updates.filePath(name));
    }
}

bool UpdateDownloadFolders::removeIfEarlierDownload(const QString &folder)
{
    if (!platform::isPlainDirectory(folder))
        return false;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                     | QDir::System);
    // All entries are judged before the first is removed, so a folder with one foreign entry loses
    // nothing.
    for (const QString &name : names) {
        if (!isDownloadFileName(name) || !platform::isPlainFile(QDir(folder).filePath(name)))
            return false;
    }
    for (const QString &name : names) {
        if (!platform::removePlainFile(QDir(folder).filePath(name)))
            return false;
    }
    return platform::removePlainEmptyDirectory(folder).ok();
}

} // namespace corvel

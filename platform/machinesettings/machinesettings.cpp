/*
 * Keeps named values in an INI file through QSettings objects made anew in each call, so the class
 * itself holds just the file's path. Changes go through write, which makes the folder, stores and
 * syncs the values, then sets the file's mode. moveFrom uses the same write to take over values
 * from another file, and deletes that file last.
 */
#include "platform/machinesettings/machinesettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

namespace corvel::platform {

namespace {

// What the service keeps is root's alone to read.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// The folder is made when missing, its owner's only whatever the process's
// umask; one that exists is left as it is.
Status makeFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return {};
    // Parents come first, since mkdir makes one level only; a path that is its own parent ends the
    // recursion.
    const QString parent = QFileInfo(folder).path();
    if (parent != folder) {
        if (Status made = makeFolder(parent); !made)
            return made;
    }
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), kFolderMode) != 0)
        return Failure::system("mkdir", errno);
    // mkdir drops the bits in the umask: with a umask of 0277 it alone would leave 0500.
    if (::chmod(path.constData(), kFolderMode) != 0)
        return Failure::system("chmod", errno);
    return {};
}

Status settingsStatus(const QSettings &settings, std::string_view call)
{
    // QSettings gives a state but no errno, so the failure carries words instead of an error
    // number.
    switch (settings.status()) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return Failure::refused(call, "the file cannot be read or written");
    case QSettings::FormatError:
        return Failure::refused(call, "the file is not a settings file");
    }
    return Failure::refused(call, "unknown settings status");
}

} // namespace

QString MachineSettings::folder()
{
#if KY_TEST_HOOKS
    if (const QString overridden = testHookSetting("KY_MACHINE_SETTINGS_DIR"); !overridden.isEmpty())
        return QDir::cleanPath(overridden);
#endif
    return QDir::cleanPath(QStringLiteral(KY_MACHINE_SETTINGS_DIR));
}

MachineSettings::MachineSettings(const QString &filePath)
    : m_file(QDir::cleanPath(filePath))
{
}

QVariant MachineSettings::value(const QString &name, const QVariant &fallback) const
{
    if (!QFile::exists(m_file))
        return fallback;
    const QSettings settings(m_file, QSettings::IniFormat);
    // An error in the file puts every name on its fallback, not just the damaged entry.
    return settings.status() == QSettings::NoError ? settings.value(name, fallback) : fallback;
}

Status MachineSettings::setValue(const QString &name, const QVariant &value)
{
    return write({ { name, value } });
}

Status MachineSettings::write(const QVariantMap &values)
{
    if (Status made = makeFolder(QFileInfo(m_file).path()); !made)
        return made;
    QSettings settings(m_file, QSettings::IniFormat);
    // Names outside the map keep the values already in the file.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    // setValue may change memory only. Syncing here makes the status below tell of this write,
    // which the destructor would otherwise do with no one to hear of a failure.
    settings.sync();
    if (Status synced = settingsStatus(settings, "QSettings::sync"); !synced)
        return synced;
    if (::chmod(QFile::encodeName(m_file).constData(), kFileMode) != 0)
        return Failure::system("chmod", errno);
    return {};
}

Status MachineSettings::moveFrom(const QString &earlierFile, const QString &earlierTop)
{
    if (!QFileInfo(earlierFile).isFile())
        return {};
    const QSettings earlier(earlierFile, QSettings::IniFormat);
    // An unreadable file could look empty, and going on to the unlink would lose its values.
    if (Status read = settingsStatus(earlier, "QSettings read"); !read)
        return read;
    // Values already here win: with a=1 and b=2 in the earlier file and b=3 in this one, only a=1
    // is written.
    QVariantMap missing;
    {
        const QSettings current(m_file, QSettings::IniFormat);
        for (const QString &name : earlier.allKeys()) {
            if (!current.contains(name))
                missing.insert(name, earlier.value(name));
        }
    }
    if (!missing.isEmpty()) {
        if (Status written = write(missing); !written)
            return written;
    }
    // Reached only once the values are stored. If the unlink fails, a later call finds those names
    // present and just tries the removal again.
    if (::unlink(QFile::encodeName(earlierFile).constData()) != 0)
        return Failure::system("unlink", errno);
    // Folders that still hold something stay.
    const QString top = QDir::cleanPath(earlierTop);
    // For the file /v/a/b/x and top /v/a this tries /v/a/b, then /v/a, and stops. A folder that
    // cannot be removed ends the climb without making the move a failure.
    for (QString folder = QFileInfo(earlierFile).path(); folder.startsWith(top); folder = QFileInfo(folder).path()) {
        if (!QDir().rmdir(folder) || folder == top)
            break;
    }
    return {};
}

} // namespace corvel::platform

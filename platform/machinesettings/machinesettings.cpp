#include "platform/machinesettings/machinesettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "platform/machinesettings/registrykeyfile.h"
#include "platform/testhooks/testhooks.h"

namespace corvel::platform {

namespace {

const QString kMachineHive = QStringLiteral("HKEY_LOCAL_MACHINE");

constexpr QFileDevice::Permissions kFolderPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kFilePermissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Every folder from the machine folder down to the key's own is created, and
// made writable by its owner only, whatever the process's umask.
bool makeKeyFolder(const QString &root, const QString &keyFolder)
{
    if (!QDir().mkpath(keyFolder))
        return false;
    for (QString folder = keyFolder; folder.startsWith(root); folder = QFileInfo(folder).path()) {
        if (!QFile::setPermissions(folder, kFolderPermissions))
            return false;
        if (folder == root)
            break;
    }
    return true;
}

} // namespace

QString MachineSettings::folder()
{
    const QString overridden = KY_TEST_HOOK_SETTING("KY_MACHINE_SETTINGS_DIR");
    return overridden.isEmpty() ? QStringLiteral(KY_MACHINE_SETTINGS_DIR) : overridden;
}

MachineSettings::MachineSettings(const QString &registryPath)
    : m_file(registryKeyFile(QDir::cleanPath(folder()), kMachineHive, registryPath))
{
}

QVariant MachineSettings::value(const QString &name, const QVariant &fallback) const
{
    if (!isValid() || !QFile::exists(m_file))
        return fallback;
    const QSettings settings(m_file, QSettings::IniFormat);
    return settings.value(name, fallback);
}

bool MachineSettings::setValue(const QString &name, const QVariant &value)
{
    if (!isValid() || !makeKeyFolder(QDir::cleanPath(folder()), QFileInfo(m_file).path()))
        return false;
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(name, value);
    settings.sync();
    return settings.status() == QSettings::NoError && QFile::setPermissions(m_file, kFilePermissions);
}

} // namespace corvel::platform

#include "service/base/servicemachinesettings.h"

#include <QDebug>

#include <mutex>

#include "common/settings/settingslocation.h"

namespace corvel {

namespace {

const QString kSettingsFileName = QStringLiteral("machine-settings.conf");
// Earlier versions kept one file per key path below this folder.
const QString kEarlierFolderName = QStringLiteral("machine-settings");

QString earlierSettingsFile(const QString &earlierFolder)
{
    return earlierFolder + QStringLiteral("/HKEY_LOCAL_MACHINE/Software/") + kSettingsOrganization + u'/'
        + kSettingsApplication + QStringLiteral(".conf");
}

} // namespace

platform::MachineSettings serviceMachineSettings()
{
    const QString folder = platform::MachineSettings::folder();
    platform::MachineSettings settings(folder + u'/' + kSettingsFileName);
    static std::once_flag moved;
    std::call_once(moved, [&settings, &folder] {
        const QString earlierFolder = folder + u'/' + kEarlierFolderName;
        if (const platform::Status done = settings.moveFrom(earlierSettingsFile(earlierFolder), earlierFolder); !done)
            qWarning().noquote() << "The earlier machine settings could not be moved:"
                                 << QString::fromStdString(done.failure().text());
    });
    return settings;
}

} // namespace corvel

#include "service/base/servicemachinesettings.h"

#include <QDebug>

#include <mutex>

namespace corvel {

namespace {

const QString kSettingsFileName = QStringLiteral("machine-settings.conf");
// The folder and file where earlier versions kept these values, in a layout
// of their own that nothing writes any more: read once, then removed.
const QString kEarlierFolderName = QStringLiteral("machine-settings");
const QString kEarlierFileInFolder = QStringLiteral("HKEY_LOCAL_MACHINE/Software/Orvanta Inc./Kestrel Yard.conf");

} // namespace

platform::MachineSettings serviceMachineSettings()
{
    const QString folder = platform::MachineSettings::folder();
    platform::MachineSettings settings(folder + u'/' + kSettingsFileName);
    static std::once_flag moved;
    std::call_once(moved, [&settings, &folder] {
        const QString earlierFolder = folder + u'/' + kEarlierFolderName;
        const QString earlierFile = earlierFolder + u'/' + kEarlierFileInFolder;
        if (const platform::Status done = settings.moveFrom(earlierFile, earlierFolder); !done)
            qWarning().noquote() << "The earlier machine settings could not be moved:"
                                 << QString::fromStdString(done.failure().text());
    });
    return settings;
}

} // namespace corvel

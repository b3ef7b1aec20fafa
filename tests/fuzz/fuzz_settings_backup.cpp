// A settings backup the user restores from a file: whatever it holds, the
// store takes it whole or leaves the settings file as it was, and what it
// writes is read back at the next start without QSettings ever reading a
// value beyond its bytes.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "common/settings/inisettingsguard.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "fuzzsupport.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"

using namespace corvel;

namespace {

const QString kOrganization = QStringLiteral("Fuzz Org");
const QString kApplication = QStringLiteral("Fuzz Backup");

QByteArray content(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The settings of every input start as a user's: a few values and a list.
std::shared_ptr<MemoryCredentialStore> freshSettings(const QString &fileName)
{
    auto credentials = std::make_shared<MemoryCredentialStore>();
    credentials->setEntry(SecureQSettings::kKeyEntry, QByteArray(32, 'k'));
    credentials->setEntry(SecureQSettings::kIvEntry, QByteArray(32, 'i'));
    QFile::remove(fileName);
    SecureQSettings store(kOrganization, kApplication, credentials);
    store.setValues({ { QStringLiteral("Conf/autoConnect"), true },
                      { QStringLiteral("Conf/ForwardSites"), QVariantMap{ { "example.com", QStringList{ "10.0.0.1" } } } },
                      { QStringLiteral("Servers/serversList"), QByteArray("[{\"hostName\": \"10.0.0.2\"}]") } });
    return credentials;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    static QTemporaryDir folder;
    static const bool inFolder = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        return true;
    }();
    (void)inFolder;
    const QString fileName = QSettings(kOrganization, kApplication).fileName();
    const std::shared_ptr<MemoryCredentialStore> credentials = freshSettings(fileName);
    const QByteArray before = content(fileName);

    bool restored = false;
    {
        SecureQSettings store(kOrganization, kApplication, credentials);
        SecureAppSettingsRepository repository(&store);
        restored = repository.restoreAppConfig(kyfuzz::bytes(data, size));
    }
    const QByteArray after = content(fileName);
    if (!restored && after != before)
        std::abort();
    if (!findUnreadableSettingsValues(after).isEmpty())
        std::abort();
    // The next start finds nothing damaged.
    if (!SecureQSettings(kOrganization, kApplication, credentials).damagedFileCopy().isEmpty())
        std::abort();
    return 0;
}

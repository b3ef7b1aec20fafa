#pragma once

#include "client/config/import/importcontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"

#include <QFile>
#include <QSettings>
#include <QUuid>

#include <ctime>
#include <memory>

// A server repository that adds up the processor time its whole-list writes
// take on the calling thread, so that figures can take the write apart from
// the rest of a change.
class WriteTimedServersRepository : public SecureServersRepository
{
public:
    using SecureServersRepository::SecureServersRepository;

    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }

    double writeMs = 0;

protected:
    bool saveServers(const ServerList &list) override
    {
        const double start = threadCpuMs();
        const bool stored = SecureServersRepository::saveServers(list);
        writeMs += threadCpuMs() - start;
        return stored;
    }
};

// An import controller over a server repository on a settings store of its
// own (a throw-away settings file, credentials in memory).
class ImportFixture
{
public:
    explicit ImportFixture(std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>())
        : m_application("ky-import-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces))
        , m_credentials(std::move(credentials))
    {
        reopen();
    }

    ~ImportFixture()
    {
        const QString file = settingsFile();
        controller.reset();
        servers.reset();
        appSettings.reset();
        settings.reset();
        QFile::remove(file);
    }

    // Drops every object and reads the store again, as a restart would.
    void reopen()
    {
        controller.reset();
        servers.reset();
        appSettings.reset();
        settings.reset();
        settings = std::make_unique<SecureQSettings>(kOrganization, m_application, m_credentials);
        servers = std::make_unique<WriteTimedServersRepository>(settings.get());
        appSettings = std::make_unique<SecureAppSettingsRepository>(settings.get());
        controller = std::make_unique<corvel::ImportController>(servers.get(), appSettings.get());
    }

    MemoryCredentialStore &credentials() { return *m_credentials; }
    // The settings file the store writes.
    QString settingsFile() const { return QSettings(kOrganization, m_application).fileName(); }

    std::unique_ptr<SecureQSettings> settings;
    std::unique_ptr<WriteTimedServersRepository> servers;
    std::unique_ptr<SecureAppSettingsRepository> appSettings;
    std::unique_ptr<corvel::ImportController> controller;

private:
    static inline const QString kOrganization = QStringLiteral("KestrelYardTests");
    QString m_application;
    std::shared_ptr<MemoryCredentialStore> m_credentials;
};

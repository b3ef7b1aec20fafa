#pragma once

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

#include "client/models/alloweddnsmodel.h"
#include "client/models/appsplittunnelingmodel.h"
#include "client/models/ipsplittunnelingmodel.h"
#include "client/ui/controllers/alloweddnscontroller.h"
#include "client/ui/controllers/alloweddnsuicontroller.h"
#include "client/ui/controllers/appsplittunnelingcontroller.h"
#include "client/ui/controllers/appsplittunnelinguicontroller.h"
#include "client/ui/controllers/hostlookup.h"
#include "client/ui/controllers/ipsplittunnelingcontroller.h"
#include "client/ui/controllers/ipsplittunnelinguicontroller.h"
#include "client/ui/controllers/splittunnelingwiring.h"
#include "common/settings/secureappsettingsrepository.h"
#include "tests/support/keyringsettings.h"

// Writes a list file of the test's own; the test cannot go on without it.
inline QString writeListFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Host lookups that wait until the test answers them, as late as it likes.
class ScriptedHostLookup : public corvel::HostLookup
{
public:
    struct Request
    {
        QString host;
        QPointer<QObject> context;
        Answer answer;
    };
    using Requests = QList<Request>;

    explicit ScriptedHostLookup(std::shared_ptr<Requests> requests) : m_requests(std::move(requests)) {}

    void lookupHost(const QString &host, QObject *context, Answer answer) override
    {
        m_requests->append({ host, context, std::move(answer) });
    }

private:
    std::shared_ptr<Requests> m_requests;
};

// The split-tunnelling and DNS lists as the client builds them: the real
// repository over the real store and keyring, the core and UI controllers,
// their models following the repository's signals; host lookups scripted.
class SplitTunnelingFixture
{
public:
    KeyringSettings settings;
    std::unique_ptr<SecureAppSettingsRepository> repository;
    std::shared_ptr<ScriptedHostLookup::Requests> lookups = std::make_shared<ScriptedHostLookup::Requests>();

    std::unique_ptr<corvel::IpSplitTunnelingController> sites;
    std::unique_ptr<corvel::AppSplitTunnelingController> apps;
    std::unique_ptr<corvel::AllowedDnsController> dns;
    std::unique_ptr<corvel::IpSplitTunnelingModel> sitesModel;
    std::unique_ptr<corvel::AppSplitTunnelingModel> appsModel;
    std::unique_ptr<corvel::AllowedDnsModel> dnsModel;
    std::unique_ptr<corvel::IpSplitTunnelingUiController> sitesUi;
    std::unique_ptr<corvel::AppSplitTunnelingUiController> appsUi;
    std::unique_ptr<corvel::AllowedDnsUiController> dnsUi;

    SplitTunnelingFixture() { repository = std::make_unique<SecureAppSettingsRepository>(settings.store()); }

    // Builds the controllers over what the store holds, as a start of the client.
    void start()
    {
        stop();
        using namespace corvel;
        sites = std::make_unique<IpSplitTunnelingController>(
            repository.get(), std::make_unique<ScriptedHostLookup>(lookups));
        apps = std::make_unique<AppSplitTunnelingController>(repository.get());
        dns = std::make_unique<AllowedDnsController>(repository.get());
        sitesModel = std::make_unique<IpSplitTunnelingModel>();
        appsModel = std::make_unique<AppSplitTunnelingModel>();
        dnsModel = std::make_unique<AllowedDnsModel>();
        sitesUi = std::make_unique<IpSplitTunnelingUiController>(sites.get(), sitesModel.get());
        appsUi = std::make_unique<AppSplitTunnelingUiController>(apps.get(), appsModel.get());
        dnsUi = std::make_unique<AllowedDnsUiController>(dns.get(), dnsModel.get());
        connectSplitTunnelingModels(repository.get(), sitesUi.get(), dnsUi.get(), appsUi.get());
    }

    void stop()
    {
        sitesUi.reset();
        appsUi.reset();
        dnsUi.reset();
        sites.reset();
        apps.reset();
        dns.reset();
        lookups->clear();
    }

    // Answers the oldest open lookup of the host; false when there is none or
    // its asker is gone.
    bool answer(const QString &host, const QStringList &addresses)
    {
        for (qsizetype i = 0; i < lookups->size(); ++i) {
            if (lookups->at(i).host != host)
                continue;
            const ScriptedHostLookup::Request request = lookups->takeAt(i);
            if (!request.context)
                return false;
            QHostInfo info;
            info.setHostName(host);
            QList<QHostAddress> found;
            for (const QString &address : addresses)
                found.append(QHostAddress(address));
            info.setAddresses(found);
            if (found.isEmpty())
                info.setError(QHostInfo::HostNotFound);
            request.answer(info);
            return true;
        }
        return false;
    }

    QStringList lookedUp() const
    {
        QStringList hosts;
        for (const auto &request : *lookups)
            hosts.append(request.host);
        return hosts;
    }

    // What the store holds for a site mode, as host -> addresses.
    QVariantMap stored(corvel::RouteMode mode) const { return repository->vpnSites(mode); }

    // The site model's rows as "url|ip" texts.
    QStringList siteRows() const
    {
        QStringList rows;
        for (int row = 0; row < sitesModel->rowCount(); ++row) {
            const QModelIndex index = sitesModel->index(row);
            rows.append(index.data(corvel::IpSplitTunnelingModel::UrlRole).toString() + QLatin1Char('|')
                        + index.data(corvel::IpSplitTunnelingModel::IpRole).toString());
        }
        return rows;
    }
};

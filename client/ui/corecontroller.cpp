#include "client/ui/corecontroller.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>

#include "client/config/import/importcontroller.h"
#include "client/connection/vpnconnection.h"
#include "client/ui/pagecontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"

namespace corvel {

CoreController::CoreController(const QSharedPointer<VpnConnection> &vpnConnection, SecureQSettings *settings,
                               QQmlApplicationEngine *engine, QObject *parent)
    : QObject(parent),
      m_engine(engine),
      m_settings(settings),
      m_vpnConnection(vpnConnection),
      m_serversRepository(new SecureServersRepository(settings, this)),
      m_appSettingsRepository(new SecureAppSettingsRepository(settings, this))
{
    // The worker has had no request yet, so the direct call is safe.
    if (m_vpnConnection)
        m_vpnConnection->setRepositories(m_serversRepository, m_appSettingsRepository);

    m_importController = new ImportController(m_serversRepository, m_appSettingsRepository, this);
    m_pageController = new PageController(this);
    if (m_engine)
        m_engine->rootContext()->setContextProperty(QStringLiteral("PageController"), m_pageController);
}

CoreController::~CoreController() = default;

void CoreController::importConfigFromData(const QString &data)
{
    qDebug("Importing the configuration given on the command line");
    const ExtractedConfig extracted = m_importController->extractConfigFromData(data);
    if (extracted.errorCode == ErrorCode::NoError)
        m_importController->importConfig(extracted.config);
}

void CoreController::connectToServerByIndex(int index)
{
    const QString serverId = m_serversRepository->serverIdAt(index);
    if (serverId.isEmpty())
        return;
    qDebug("Server %d given on the command line becomes the default", index);
    m_serversRepository->setDefaultServer(serverId);
}

void CoreController::setQmlRoot()
{
}

} // namespace corvel

#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

class QQmlApplicationEngine;
class SecureAppSettingsRepository;
class SecureQSettings;
class SecureServersRepository;

namespace corvel {

class ImportController;
class PageController;
class VpnConnection;

// Builds the client's objects over the settings store and publishes them to
// the window. So far: the two repositories (handed to the VPN object), the
// import and the page controller; the rest of the graph joins it.
class CoreController : public QObject
{
    Q_OBJECT
public:
    CoreController(const QSharedPointer<VpnConnection> &vpnConnection, SecureQSettings *settings,
                   QQmlApplicationEngine *engine, QObject *parent = nullptr);
    ~CoreController() override;

    // Imports a key, link or configuration text given on the command line;
    // text that does not parse is left alone (the import records why).
    void importConfigFromData(const QString &data);
    // Makes the server at the index the default one; an index without a
    // server does nothing.
    void connectToServerByIndex(int index);
    void setQmlRoot();
    PageController *pageController() const { return m_pageController; }

private:
    QQmlApplicationEngine *m_engine = nullptr;
    SecureQSettings *m_settings = nullptr;
    QSharedPointer<VpnConnection> m_vpnConnection;
    SecureServersRepository *m_serversRepository = nullptr;
    SecureAppSettingsRepository *m_appSettingsRepository = nullptr;
    ImportController *m_importController = nullptr;
    PageController *m_pageController = nullptr;
};

} // namespace corvel

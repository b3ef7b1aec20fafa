#pragma once

#include <QNetworkInformation>
#include <QObject>

namespace corvel {

class ReachabilitySource;

// Whether the operating system reports Internet access, for the window;
// published under two names, "NetworkReachabilityController" and
// "NetworkReachability". Without a source it always reports access, so a
// system that cannot tell never blocks the user.
class NetworkReachabilityController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasInternetAccess READ hasInternetAccess NOTIFY hasInternetAccessChanged)
public:
    // Follows Qt's network information when a backend loads.
    explicit NetworkReachabilityController(QObject *parent = nullptr);
    // Follows the given source; none means access for the life of the object.
    NetworkReachabilityController(ReachabilitySource *source, QObject *parent);

    bool hasInternetAccess() const { return m_hasInternetAccess; }
    // Starts following Qt's network information, when a backend loads.
    // Loading it takes a while, so the client does it after its first frame.
    void followSystem();

signals:
    void hasInternetAccessChanged();

private:
    void follow(ReachabilitySource *source);
    void onReachabilityChanged(QNetworkInformation::Reachability reachability);

    bool m_hasInternetAccess = true;
};

} // namespace corvel

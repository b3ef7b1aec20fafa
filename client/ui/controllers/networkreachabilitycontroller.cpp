/*
 * Reduces the system's reachability to one yes or no for Internet access. Both constructors end in
 * follow, which connects to the source and then passes its present state through the same slot
 * that handles later changes.
 */
#include "client/ui/controllers/networkreachabilitycontroller.h"

#include "client/ui/controllers/reachabilitysource.h"

namespace corvel {

NetworkReachabilityController::NetworkReachabilityController(QObject *parent) : QObject(parent)
{
    followSystem();
}

void NetworkReachabilityController::followSystem()
{
    follow(ReachabilitySource::fromSystem(this));
}

NetworkReachabilityController::NetworkReachabilityController(ReachabilitySource *source, QObject *parent)
    : QObject(parent)
{
    follow(source);
}

void NetworkReachabilityController::follow(ReachabilitySource *source)
{
    if (!source)
        return;
    connect(source, &ReachabilitySource::reachabilityChanged, this,
            &NetworkReachabilityController::onReachabilityChanged);
    // The signal reports later changes, so the present state has to be read once here.
    onReachabilityChanged(source->reachability());
}

void NetworkReachabilityController::onReachabilityChanged(QNetworkInformation::Reachability reachability)
{
    // Undetermined counts as online: only a definite "no way out" blocks.
    const bool access = reachability == QNetworkInformation::Reachability::Online
                        || reachability == QNetworkInformation::Reachability::Unknown;
    // Going from Online to Unknown, for example, leaves the answer true and emits nothing.
    if (access == m_hasInternetAccess)
        return;
    m_hasInternetAccess = access;
    emit hasInternetAccessChanged();
}

} // namespace corvel

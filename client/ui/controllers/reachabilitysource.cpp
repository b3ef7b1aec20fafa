/*
 * Presents Qt's process-wide network information as a source: changes are passed on from signal to
 * signal, and the current value is read from Qt at each request instead of being kept here.
 */
#include "client/ui/controllers/reachabilitysource.h"

namespace corvel {

namespace {

class SystemReachabilitySource : public ReachabilitySource
{
public:
    SystemReachabilitySource(QNetworkInformation *information, QObject *parent)
        : ReachabilitySource(parent), m_information(information)
    {
        connect(information, &QNetworkInformation::reachabilityChanged, this,
                &ReachabilitySource::reachabilityChanged);
    }

    QNetworkInformation::Reachability reachability() const override { return m_information->reachability(); }

private:
    QNetworkInformation *m_information;
};

} // namespace

ReachabilitySource *ReachabilitySource::fromSystem(QObject *parent)
{
    // Qt's instance() is null until a backend has been loaded, so this has to come first.
    if (!QNetworkInformation::load(QNetworkInformation::Feature::Reachability))
        return nullptr;
    QNetworkInformation *information = QNetworkInformation::instance();
    return information ? new SystemReachabilitySource(information, parent) : nullptr;
}

} // namespace corvel

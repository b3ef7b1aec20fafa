#pragma once

#include <QNetworkInformation>
#include <QObject>

namespace corvel {

// Where the operating system's word on network reachability comes from: Qt's
// network information in the product, a scripted source in tests.
class ReachabilitySource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Qt's network information, or null when no backend can be loaded.
    static ReachabilitySource *fromSystem(QObject *parent);

    virtual QNetworkInformation::Reachability reachability() const = 0;

signals:
    void reachabilityChanged(QNetworkInformation::Reachability reachability);
};

} // namespace corvel

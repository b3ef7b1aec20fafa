#pragma once

#include <QObject>

namespace corvel {

// Whether the machine reaches the internet, for the window; published under
// two names, "NetworkReachabilityController" and "NetworkReachability".
class NetworkReachabilityController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

} // namespace corvel

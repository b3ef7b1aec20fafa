#pragma once

#include <QHostInfo>
#include <QObject>
#include <QString>

#include <functional>

namespace corvel {

// Looks host names up for the site lists. The answer arrives later, on the
// context object's thread, and never once the context is gone.
class HostLookup
{
public:
    using Answer = std::function<void(const QHostInfo &)>;

    virtual ~HostLookup() = default;
    virtual void lookupHost(const QString &host, QObject *context, Answer answer) = 0;
};

// The system's resolver, through Qt's asynchronous lookup.
class QtHostLookup : public HostLookup
{
public:
    void lookupHost(const QString &host, QObject *context, Answer answer) override;
};

} // namespace corvel

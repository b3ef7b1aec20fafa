#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "tests/support/fixtureunavailable.h"

// A network namespace of the test's own, named per run, that the calling
// (main) thread enters: the route table reads and the children it starts see
// only this namespace. Leaving it deletes it, also when the test failed; making
// it removes those of the same purpose whose run died without doing so.
class TestNetworkNamespace
{
public:
    explicit TestNetworkNamespace(const QString &purpose);
    ~TestNetworkNamespace();
    TestNetworkNamespace(const TestNetworkNamespace &) = delete;
    TestNetworkNamespace &operator=(const TestNetworkNamespace &) = delete;

    // Makes the namespace without entering it, for a peer of the test's own.
    // Empty on success, else why it could not be made.
    QString create();
    // Empty on success, else why the namespace could not be made or entered.
    QString enter();
    void leave();
    QString name() const { return m_name; }

    // Runs `ip` inside the namespace; false with its error text otherwise.
    bool ip(const QStringList &arguments, QString *error = nullptr) const;
    // One `ip` command written as on the command line ("link set lo up").
    bool run(const QString &command) const { return ip(command.split(' ', Qt::SkipEmptyParts)); }
    // Many `ip` commands at once, one per line.
    bool ipBatch(const QByteArray &commands, QString *error = nullptr) const;

    // Runs work with the calling thread inside the named namespace, then
    // brings it back; sockets made there stay there. False when it cannot enter.
    static bool runIn(const QString &namespaceName, const std::function<void()> &work);

    // Makes a TUN link that has a carrier while this namespace object lives:
    // a TUN device has one only while a process holds it open.
    bool openTun(const QString &name);

private:
    QString m_purpose;
    QString m_name;
    QList<int> m_tunFds;
    int m_originalNamespace = -1;
    bool m_created = false;
};

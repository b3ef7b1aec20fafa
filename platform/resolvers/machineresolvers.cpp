/*
 * Chooses between systemd-resolved and the resolv.conf file when a link first gets servers, and
 * remembers which of the two took them. Later calls for that link go to the same one, even if
 * resolved started or stopped in between. A link without a record goes to the target that
 * current() names at that moment. The one instance lives as long as the process and is handed out
 * only when at least one of the two may be used.
 */
#include "platform/resolvers/machineresolvers.h"

#include <QDBusConnection>
#include <QFile>
#include <QHash>

#include <memory>
#include <sys/stat.h>

#include "platform/resolvers/resolvconfresolvers.h"
#include "platform/resolvers/resolvedresolvers.h"
#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

namespace corvel {

namespace {

const QString kResolvConf = QStringLiteral("/etc/resolv.conf");
const QString kStateFolder = QStringLiteral("/var/lib/kestrelyard");

#if KY_TEST_HOOKS
// Whether /etc/resolv.conf is, for this process, the file a test put over it
// in a mount namespace of its own.
bool resolverFileIsTests(const QString &testFile)
{
    // Compares inode and device rather than content: a file bind-mounted over the path shows the
    // same pair under both names. An empty name or a failed stat counts as no match.
    struct stat seen {}, named {};
    return !testFile.isEmpty() && ::stat(QFile::encodeName(kResolvConf).constData(), &seen) == 0
        && ::stat(QFile::encodeName(testFile).constData(), &named) == 0 && seen.st_ino == named.st_ino
        && seen.st_dev == named.st_dev;
}
#endif

// resolved while it runs, the file otherwise; a link goes back to the one
// that took it.
class SystemResolvers : public MachineResolvers
{
public:
    SystemResolvers()
    {
#if KY_TEST_HOOKS
        // A test build touches only a mount namespace's own file with a state
        // folder of the test's, and only a private bus a test names.
        const QString stateFolder = testHookSetting("KY_RESOLVER_STATE_DIR");
        if (!stateFolder.isEmpty() && resolverFileIsTests(testHookSetting("KY_RESOLVER_TEST_FILE")))
            m_file = std::make_unique<ResolvConfResolvers>(kResolvConf, stateFolder);
        m_busAllowed = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
#else
        m_file = std::make_unique<ResolvConfResolvers>(kResolvConf, kStateFolder);
#endif
    }

    bool usable() const { return m_file || m_busAllowed; }

    platform::Status apply(quint32 linkIndex, const QList<QHostAddress> &servers) override
    {
        // value() gives null for a link without a record. If link 7 went to the file before
        // resolved came up, a second apply for 7 still goes to the file, so one revert there
        // undoes both.
        MachineResolvers *target = m_taken.value(linkIndex);
        if (!target)
            target = current();
        if (!target)
            return platform::Failure::refused("resolvers", "no resolver configuration may be changed here");
        platform::Status applied = target->apply(linkIndex, servers);
        // An empty list is a revert in both targets, so it must not create a record.
        if (applied && !servers.isEmpty())
            m_taken.insert(linkIndex, target);
        return applied;
    }

    platform::Status revert(quint32 linkIndex) override
    {
        MachineResolvers *target = m_taken.value(linkIndex);
        if (!target)
            return {}; // never changed
        // The record goes only after the revert worked; after a failure a repeated call still
        // reaches the target that holds the link's servers.
        platform::Status reverted = target->revert(linkIndex);
        if (reverted)
            m_taken.remove(linkIndex);
        return reverted;
    }

    platform::Result<bool> flush() override
    {
        // The cache to flush is that of the resolver in use now, so the links' records play no
        // part here.
        MachineResolvers *target = current();
        return target ? target->flush() : platform::Result<bool>(false);
    }

    void recoverLeftovers() override
    {
        // Only the file target keeps something on disk to put back; the resolved one inherits the
        // empty default.
        if (m_file)
            m_file->recoverLeftovers();
    }

    QString name() const override { return QStringLiteral("the machine's resolvers"); }

private:
    MachineResolvers *current()
    {
        // Asked anew on each call, since resolved may start or stop while the service runs. The
        // object is made once and then kept, because m_taken may hold a pointer to it.
        if (m_busAllowed) {
            const QDBusConnection bus = QDBusConnection::systemBus();
            if (ResolvedResolvers::runsOn(bus)) {
                if (!m_resolved)
                    m_resolved = std::make_unique<ResolvedResolvers>(bus);
                return m_resolved.get();
            }
        }
        return m_file.get();
    }

    std::unique_ptr<ResolvConfResolvers> m_file;
    std::unique_ptr<ResolvedResolvers> m_resolved;
#if KY_TEST_HOOKS
    bool m_busAllowed = false;
#else
    bool m_busAllowed = true;
#endif
    // Pointers that own nothing: they lead to m_file or m_resolved, which must not be replaced
    // while an entry refers to them.
    QHash<quint32, MachineResolvers *> m_taken;
};

} // namespace

MachineResolvers *MachineResolvers::system()
{
    static SystemResolvers resolvers;
    return resolvers.usable() ? &resolvers : nullptr;
}

} // namespace corvel

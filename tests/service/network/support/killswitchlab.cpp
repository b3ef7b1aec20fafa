/*
 * Builds the kill switch's test network out of namespaces and veth pairs by feeding batches of ip
 * commands to them, and reads back what nft shows there. setUp comes first and leaves the calling
 * thread in the client namespace; addGuestBehindNat builds on its links, and uplinkPackets reads
 * the counter that addGuestBehindNat installs. Building steps return an empty string on success
 * and stop at the first failure with its text, so what was made before that point still stands.
 */
#include "killswitchlab.h"

#include <QProcess>
#include <QRegularExpression>

#include <net/if.h>

#include "tests/support/process/testprocess.h"

// The outside namespace has to exist first, because the client's batch puts the far end of each
// veth pair straight into it by name.
QString KillSwitchLab::setUp()
{
    if (QString error = m_outside.create(); !error.isEmpty())
        return error;
    if (QString error = m_client.enter(); !error.isEmpty())
        return error;
    const QString outside = m_outside.name();
    QString error;
    // The far ends take the near name plus "-o", as in kyuplink-o, which stays within the 15
    // characters Linux allows for a link name.
    const QByteArray clientSide = QStringLiteral("link add %1 type veth peer name %1-o netns %3\n"
                                                 "link add %2 type veth peer name %2-o netns %3\n"
                                                 "addr add 10.232.0.2/24 dev %1\n"
                                                 "addr add 10.233.0.2/24 dev %2\n"
                                                 "link set %1 up\n"
                                                 "link set %2 up\n")
                                          .arg(kUplink, kTunnel, outside)
                                          .toLocal8Bit();
    if (!m_client.ipBatch(clientSide, &error))
        return error;
    const QByteArray outsideSide = QStringLiteral("addr add 10.232.0.1/24 dev %1-o\n"
                                                  "addr add 10.232.0.10/24 dev %1-o\n"
                                                  "addr add 10.232.0.20/24 dev %1-o\n"
                                                  "addr add 10.233.0.1/24 dev %2-o\n"
                                                  "link set %1-o up\n"
                                                  "link set %2-o up\n")
                                           .arg(kUplink, kTunnel)
                                           .toLocal8Bit();
    if (!m_outside.ipBatch(outsideSide, &error))
        return error;
    // Only possible once the uplink is up with its address: the kernel refuses a gateway it cannot
    // reach over a connected network.
    if (!m_client.ip({ "route", "add", "default", "via", "10.232.0.1" }, &error))
        return error;
    // Looked up in the calling thread's namespace, which is the client's since enter(). 0 is how
    // if_nametoindex reports failure and is no valid index.
    m_tunnelIndex = int(::if_nametoindex(kTunnel.toLocal8Bit().constData()));
    if (m_tunnelIndex == 0)
        return QStringLiteral("the tunnel link has no index");
    return {};
}

// Runs nft without "ip netns exec", so it lists the namespace of the calling thread, which has to
// be the client's. The result is also empty when nft fails or takes longer than 20 seconds.
QString KillSwitchLab::serviceTable() const
{
    ky::test::TestProcess nft;
    nft.start(QStringLiteral("nft"), { "list", "table", "inet", "kestrelyard" });
    if (!nft.waitForFinished(20000) || nft.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(nft.readAllStandardOutput());
}

namespace {

// Runs a program inside a named namespace; empty on success, else its words.
QString runInNamespace(const QString &name, const QStringList &command, const QByteArray &input = {},
                       QByteArray *output = nullptr)
{
    ky::test::TestProcess process;
    process.start(QStringLiteral("ip"), QStringList { "netns", "exec", name } + command);
    if (!process.waitForStarted(20000))
        return QStringLiteral("%1 did not start").arg(command.join(u' '));
    if (!input.isEmpty())
        process.write(input);
    // "nft -f -" reads until its input ends, so without this it would sit there until the wait
    // below runs out.
    process.closeWriteChannel();
    // A timeout, a crash and a nonzero exit code all count as failure; the output parameter is
    // filled only on success.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1: %2").arg(command.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    if (output)
        *output = process.readAllStandardOutput();
    return {};
}

} // namespace

// Needs the client namespace and the outside's uplink end from setUp. The client's end of the
// guest link comes first, since the same command places the other end in the guest's namespace.
QString KillSwitchLab::addGuestBehindNat()
{
    if (QString error = m_guest.create(); !error.isEmpty())
        return error;
    QString error;
    const QByteArray clientSide = QStringLiteral("link add %1 type veth peer name %1-g netns %2\n"
                                                 "addr add 10.234.0.1/24 dev %1\n"
                                                 "link set %1 up\n")
                                          .arg(kGuestLink, m_guest.name())
                                          .toLocal8Bit();
    if (!m_client.ipBatch(clientSide, &error))
        return error;
    const QByteArray guestSide = QStringLiteral("addr add 10.234.0.2/24 dev %1-g\n"
                                                "link set %1-g up\n"
                                                "route add default via 10.234.0.1\n")
                                         .arg(kGuestLink)
                                         .toLocal8Bit();
    if (!m_guest.ipBatch(guestSide, &error))
        return error;
    // Without forwarding, the client would drop the guest's packets that are addressed to others.
    if (QString failed = runInNamespace(m_client.name(), { "sysctl", "-q", "-w", "net.ipv4.ip_forward=1" });
        !failed.isEmpty())
        return failed;
    // As container runtimes do: the guests' packets leave with the
    // machine's address, in a table of the lab's own.
    const QByteArray nat = QStringLiteral("table ip kylabnat {\n"
                                          " chain out { type nat hook postrouting priority 100; policy accept;\n"
                                          "  ip saddr %1 oifname { \"%2\", \"%3\" } masquerade\n"
                                          " }\n"
                                          "}\n")
                               .arg(kGuestNetwork, kUplink, kTunnel)
                               .toLocal8Bit();
    if (QString failed = runInNamespace(m_client.name(), { "nft", "-f", "-" }, nat); !failed.isEmpty())
        return failed;
    // Priority -300 puts the count ahead of connection tracking, and the chain accepts everything,
    // so counting does not change what gets through.
    const QByteArray counter = QStringLiteral("table ip kylabcount {\n"
                                              " chain in { type filter hook prerouting priority -300; policy accept;\n"
                                              "  iifname \"%1-o\" counter\n"
                                              " }\n"
                                              "}\n")
                                   .arg(kUplink)
                                   .toLocal8Bit();
    return runInNamespace(m_outside.name(), { "nft", "-f", "-" }, counter);
}

// Counts whatever IPv4 the client sends over the uplink, the guest's packets and its own alike, so
// a test should compare readings taken before and after. 0 means nothing arrived, while -1 means
// there was no reading, for example before addGuestBehindNat.
qint64 KillSwitchLab::uplinkPackets() const
{
    QByteArray listed;
    if (!runInNamespace(m_outside.name(), { "nft", "list", "chain", "ip", "kylabcount", "in" }, {}, &listed).isEmpty())
        return -1;
    // From "counter packets 5 bytes 420" this captures the 5.
    static const QRegularExpression packets(QStringLiteral("counter packets (\\d+)"));
    const QRegularExpressionMatch found = packets.match(QString::fromLatin1(listed));
    return found.hasMatch() ? found.captured(1).toLongLong() : -1;
}

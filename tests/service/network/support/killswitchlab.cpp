#include "killswitchlab.h"

#include <QProcess>

#include <net/if.h>

#include "tests/support/process/testprocess.h"

QString KillSwitchLab::setUp()
{
    if (QString error = m_outside.create(); !error.isEmpty())
        return error;
    if (QString error = m_client.enter(); !error.isEmpty())
        return error;
    const QString outside = m_outside.name();
    QString error;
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
    if (!m_client.ip({ "route", "add", "default", "via", "10.232.0.1" }, &error))
        return error;
    m_tunnelIndex = int(::if_nametoindex(kTunnel.toLocal8Bit().constData()));
    if (m_tunnelIndex == 0)
        return QStringLiteral("the tunnel link has no index");
    return {};
}

QString KillSwitchLab::serviceTable() const
{
    ky::test::TestProcess nft;
    nft.start(QStringLiteral("nft"), { "list", "table", "inet", "kestrelyard" });
    if (!nft.waitForFinished(20000) || nft.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(nft.readAllStandardOutput());
}

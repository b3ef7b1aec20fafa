/*
 * Times how a list of a thousand clients is brought up to date, first in memory, then through a
 * lab server. The helpers build matching inputs: key(n) names the same client in the config, the
 * stored table and the statistics text, so the merged result can be checked. Two benchmarks use
 * such texts alone; the third writes its inputs into a container's folder and times the
 * controller's update, its rows sharing one lab and one settings fixture that the first row sets
 * up.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/controllers/clientstable.h"
#include "client/servers/controllers/userscontroller.h"
#include "common/core/containerprops.h"
#include "labcontainerprograms.h"
#include "serverlab.h"
#include "serverrecords.h"
#include "settingsfixture.h"

using namespace corvel;
using namespace corvel::clientstable;

namespace {

// The generated values set a ceiling: showText() gives client n the port 40000 + n, which passes
// 65535 from n = 25536 on.
constexpr int kClients = 1000;

// Pads the number on the left with 'k' to 32 bytes before the base64 step, so key(7) encodes 31
// times 'k' and a '7'. Different numbers give different keys of equal length.
QString key(int n)
{
    QByteArray bytes = QByteArray::number(n).rightJustified(32, 'k');
    return QString::fromLatin1(bytes.toBase64());
}

QString interfaceFile()
{
    QString text = "[Interface]\nPrivateKey = c2UcqdMnVHJmoVQjcFKjd1F0FPVqhST1yP76w45yXpv=\nAddress = 10.8.0.1/16\n\n";
    for (int n = 0; n < kClients; ++n)
        text += QStringLiteral("[Peer]\nPublicKey = %1\nAllowedIPs = 10.8.%2.%3/32\n\n")
                    .arg(key(n))
                    .arg(n / 250 + 1)
                    .arg(n % 250 + 2);
    return text;
}

// What "wg show all" prints for a thousand live peers.
QString showText()
{
    QString text = "interface: wg0\n  public key: c2VydmVy\n  private key: (hidden)\n  listening port: 51820\n\n";
    for (int n = 0; n < kClients; ++n)
        text += QStringLiteral("peer: %1\n  preshared key: (hidden)\n  endpoint: 10.215.0.2:%2\n"
                               "  allowed ips: 10.8.%3.%4/32\n  latest handshake: 1 minute, %5 seconds ago\n"
                               "  transfer: %6.20 MiB received, 300 KiB sent\n\n")
                    .arg(key(kClients - 1 - n)) // not in the table's order
                    .arg(40000 + n)
                    .arg(n / 250 + 1)
                    .arg(n % 250 + 2)
                    .arg(n % 60)
                    .arg(n);
    return text;
}

QByteArray tableBytes()
{
    QJsonArray table;
    for (int n = 0; n < kClients; ++n)
        table.append(newEntry(key(n), QStringLiteral("Device %1").arg(n)));
    return serialise(table);
}

// Creates missing parent folders first, since QFile does not. Empty content counts as success, as
// 0 of 0 bytes are written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// The clients list of a thousand clients, as the export page waits for it:
// the controller's own share (parse, rebuild, merge, the table's text) and
// the whole call through the lab's sshd. On a shared machine the own share
// is read best as the process's own time: -perf -perfcounter task-clock.
class BenchClientsTable : public QObject
{
    Q_OBJECT

    ServerLab m_lab;
    // Stays empty unless the lab fails to start; a failure is kept, so later rows don't try again.
    QString m_labError;
    std::unique_ptr<SettingsFixture> m_settings;
    QString m_serverId;

private slots:
    void ownShareWireGuard()
    {
        const QByteArray table = tableBytes();
        const QString config = interfaceFile();
        const QString show = showText();
        QJsonArray listed;
        QBENCHMARK {
            listed = parseTable(table);
            int counter = 0;
            appendMissing(listed, wireGuardPublicKeys(config), counter);
            mergeStatistics(listed, parseWgShow(show, "wg"));
        }
        // The table already holds every key of the config, so a larger size would mean
        // appendMissing() had added duplicates.
        QCOMPARE(listed.size(), kClients);
        // The last client is key(999), which showText() prints first, with n = 0 and "0.20 MiB
        // received". What the server received is what the client sent, hence dataSent.
        QCOMPARE(listed.last().toObject().value("userData").toObject().value("dataSent").toString(), "0.20 MiB");
    }

    void ownShareOpenVpnRebuild()
    {
        QString listing = "CorvelReq.crt\n";
        for (int n = 0; n < kClients; ++n)
            listing += QStringLiteral("client%1.crt\n").arg(n);
        QJsonArray table;
        QByteArray text;
        // The table is emptied each round; otherwise later rounds would find all names present and
        // measure no rebuild.
        QBENCHMARK {
            table = QJsonArray();
            int counter = 0;
            appendMissing(table, issuedCertificateNames(listing), counter);
            text = serialise(table);
        }
        QCOMPARE(table.size(), kClients);
    }

    void wholeCall_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::newRow("WireGuard, table and statistics") << DockerContainer::WireGuard;
        QTest::newRow("OpenVPN rebuild") << DockerContainer::OpenVpn;
    }

    void wholeCall()
    {
        QFETCH(DockerContainer, container);
        if (m_labError.isEmpty() && !m_settings) {
            m_labError = m_lab.start();
            if (m_labError.isEmpty()) {
                m_settings = std::make_unique<SettingsFixture>();
                const ServerCredentials credentials = m_lab.credentials();
                m_serverId = m_settings->add(records::selfHostedAt(credentials));
                m_lab.setInstalled("docker", true);
                for (const char *name : {"corvel-wireguard", "corvel-openvpn"}) {
                    labcontainerprograms::addIdleTail(m_lab, name);
                    SshSession().runScript(credentials, QString("sudo docker run -d --name %1 %1").arg(name));
                }
            }
        }
        // Has to come before m_settings is used below, as that is still null when the lab did not
        // start.
        KY_REQUIRE_SERVER_LAB(m_labError);
        const QString root = m_lab.containerRoot(ContainerProps::containerToString(container));
        if (container == DockerContainer::WireGuard) {
            QVERIFY(writeFile(root + "/opt/corvel/wireguard/wg0.conf", interfaceFile().toUtf8()));
            QVERIFY(writeFile(root + tablePath(container), tableBytes()));
            QVERIFY(writeFile(root + "/local/bin/wg-show.txt", showText().toUtf8()));
            // Stands in for the real tool: whatever its arguments, it prints the prepared text.
            QVERIFY(writeFile(root + "/local/bin/wg", "#!/bin/sh\ncat /usr/local/bin/wg-show.txt\n"));
            // A newly written file is not executable, so the script needs this before it can be
            // run.
            QFile::setPermissions(root + "/local/bin/wg", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        } else {
            for (int n = 0; n < kClients; ++n)
                QVERIFY(writeFile(root + QStringLiteral("/opt/corvel/openvpn/pki/issued/client%1.crt").arg(n), {}));
        }
        UsersController users(&m_settings->servers);
        ErrorCode error = ErrorCode::NoError;
        // The set-up above stays outside the timing, and the result is checked after it.
        QBENCHMARK_ONCE {
            // A fresh table file each round for the rebuild.
            QFile::remove(root + tablePath(DockerContainer::OpenVpn));
            error = users.updateClients(m_serverId, container);
        }
        QCOMPARE(error, ErrorCode::NoError);
        // The lab container holds a few certificates of its own besides ours.
        QVERIFY(users.clientsTable().size() >= kClients);
    }
};

QTEST_GUILESS_MAIN(BenchClientsTable)
#include "bench_clientstable.moc"

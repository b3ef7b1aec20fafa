/*
 * Checks the text of the messenger proxies' scripts without running them, so no server or
 * container is needed. The first two tests read the raw scripts: one holds their addresses against
 * the constants in MessengerHosts, the other compares the part that chooses the secret across the
 * three proxies. The third fills MTProxy's start script with settings through `filled` and reads
 * them back through readStartScript. A change to the wording of a script can therefore fail here
 * even when the script would still work.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/messengerhosts.h"
#include "client/remotehost/scriptlib/protocolvars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/ssh/sshsession.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"

using namespace corvel;

// Needed for the `kind` column of the first test; it has to stand outside any namespace.
Q_DECLARE_METATYPE(corvel::ContainerScriptKind)

namespace {

// Exactly 32 hexadecimal digits, the length the tag pattern in readStartScript asks for.
const QString kTag = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kExtraA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
// In capitals, so that the comparison also shows that a secret's case is kept.
const QString kExtraB = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");

// What a container's substituted start script tells about its settings, read
// as the MTProxy read-back does for a container without a meta file.
struct StartScriptSettings
{
    QString mode;
    // Filled in faketls mode only.
    QString domain;
    QString tag;
    // In the order of the script, without empty entries or repeats.
    QStringList additional;
    bool natEnabled = false;
    QString natInternal;
    QString natExternal;
};

// Searches the substituted text with one pattern for each setting. A pattern that finds nothing
// leaves its field empty, so a missing setting is not an error.
StartScriptSettings readStartScript(const QString &text)
{
    StartScriptSettings settings;
    // The left side is the substituted value, the right side is fixed text of the script: [
    // "standard" = "faketls" ] reads as standard.
    static const QRegularExpression mode(QStringLiteral("\\[ \"(standard|faketls)\" = \"faketls\" \\]"));
    static const QRegularExpression domain(QStringLiteral("--domain ([A-Za-z0-9.\\-]+)"));
    static const QRegularExpression tag(QStringLiteral("-P ([0-9a-fA-F]{32})"));
    static const QRegularExpression additional(QStringLiteral("echo \"([0-9a-fA-F,]+)\" \\| tr ',' ' '"));
    static const QRegularExpression nat(QStringLiteral("NAT_VALUE=\"([0-9.]+):([0-9.]+)\""));
    if (const auto match = mode.match(text); match.hasMatch()) {
        settings.mode = match.captured(1);
        // In standard mode a domain found in the text is not reported, which the row "standard
        // keeps the domain out" checks.
        if (settings.mode == "faketls")
            settings.domain = domain.match(text).captured(1);
    }
    settings.tag = tag.match(text).captured(1);
    // "a,,b,a" gives a and b: the split drops the empty part and the test below drops the repeat.
    // The comparison heeds case, so one secret in two spellings would count twice.
    for (const QString &part : additional.match(text).captured(1).split(',', Qt::SkipEmptyParts))
        if (!settings.additional.contains(part.trimmed()))
            settings.additional.append(part.trimmed());
    if (const auto match = nat.match(text); match.hasMatch()) {
        settings.natEnabled = true;
        settings.natInternal = match.captured(1);
        settings.natExternal = match.captured(2);
    }
    return settings;
}

// Puts the fields under the key of the container's default protocol, builds the variables from
// that and substitutes them into the script.
QString filled(DockerContainer container, ContainerScriptKind kind, const QJsonObject &fields)
{
    const QString protocol = ProtocolProps::protoToString(ContainerProps::defaultProtocol(container));
    const QJsonObject config{{"container", ContainerProps::containerToString(container)}, {protocol, fields}};
    ErrorCode error = ErrorCode::NoError;
    ScriptVariables vars = genBaseVars({"192.0.2.10", "admin", "secret", 22}, container, {}, {}, &error);
    vars += genProtocolVarsForContainer(container, ContainerConfig::fromJson(config), &error);
    // Ends the whole program. QVERIFY cannot be used here, because it returns without a value and
    // this function has to return a string.
    if (error != ErrorCode::NoError)
        qFatal("a row's settings break their grammar");
    return SshSession::replaceVars(scriptData(kind, container), vars);
}

} // namespace

class TestMessengerProxyScripts : public QObject
{
    Q_OBJECT

private slots:
    // The messenger's hosts are spelled once in the code and in every script
    // of its proxies, and they agree.
    void scriptsUseTheMessengerHosts_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<ContainerScriptKind>("kind");
        QTest::addColumn<bool>("downloads");
        QTest::addColumn<QString>("linkPath"); // of the web share link; empty: the link is left empty
        QTest::newRow("mtproxy configure") << DockerContainer::MtProxy << ContainerScriptKind::ConfigureContainer
                                           << true << "/proxy?";
        QTest::newRow("telemt configure") << DockerContainer::Telemt << ContainerScriptKind::ConfigureContainer
                                          << false << QString();
        QTest::newRow("tproxy configure") << DockerContainer::TProxy << ContainerScriptKind::ConfigureContainer
                                          << true << "/webproxy?";
        // The start scripts are checked for addresses only; the test returns before it looks at
        // links, so linkPath plays no part.
        QTest::newRow("mtproxy start") << DockerContainer::MtProxy << ContainerScriptKind::ContainerStartup << false
                                       << QString();
        QTest::newRow("tproxy start") << DockerContainer::TProxy << ContainerScriptKind::ContainerStartup << false
                                      << QString();
    }

    void scriptsUseTheMessengerHosts()
    {
        QFETCH(DockerContainer, container);
        QFETCH(ContainerScriptKind, kind);
        QFETCH(bool, downloads);
        QFETCH(QString, linkPath);
        const QString script = scriptData(kind, container);
        const QString core = QString::fromLatin1(MessengerHosts::kCoreHost);
        const QString web = QString::fromLatin1(MessengerHosts::kWebLinkHost);

        QSet<QString> messengerPaths;
        // The path stops at the first character outside the set, so "/proxy?x" gives "/proxy". It
        // is empty when the address has none.
        static const QRegularExpression url(QStringLiteral("https://([A-Za-z0-9.-]+)(/[A-Za-z0-9/]*)?"));
        for (auto it = url.globalMatch(script); it.hasNext();) {
            const auto match = it.next();
            const QString host = match.captured(1);
            const QString path = match.captured(2);
            // Works both ways: a known download path on another host fails at once, and an unknown
            // path on the messenger's host enters the set and fails the comparison after the loop.
            if (host == core || path == MessengerHosts::kProxySecretPath || path == MessengerHosts::kProxyConfigPath) {
                QCOMPARE(host, core);
                // A set, so a script may mention the same download more than once.
                messengerPaths.insert(path);
            } else if (host != web) {
                // Everything else the proxies ask is an IP-echo service.
                QVERIFY2(!host.contains("telegram") && !host.endsWith(web), qPrintable(host));
            }
        }
        const QSet<QString> bothDownloads{MessengerHosts::kProxySecretPath, MessengerHosts::kProxyConfigPath};
        QCOMPARE(messengerPaths, downloads ? bothDownloads : QSet<QString>());

        if (kind != ContainerScriptKind::ConfigureContainer)
            return;
        // Finds the lines that announce a link and captures the label and the text up to the next
        // blank.
        static const QRegularExpression marker(QStringLiteral("\\[\\*\\] (\\S+) link: (\\S*)"));
        QStringList labels;
        for (auto it = marker.globalMatch(script); it.hasNext();) {
            const auto match = it.next();
            labels.append(match.captured(1));
            if (match.captured(1) != "tg://")
                QCOMPARE(match.captured(2).section('$', 0, 0),
                         linkPath.isEmpty() ? QString("\"") : "https://" + web + linkPath);
        }
        // Asks for exactly these two links, in this order.
        QCOMPARE(labels, QStringList({"tg://", web}));
    }

    // The three proxies choose their secret by one rule, written alike.
    void secretRuleIsTheSameInTheThreeProxies()
    {
        QStringList rules;
        for (const DockerContainer container : {DockerContainer::MtProxy, DockerContainer::Telemt, DockerContainer::TProxy}) {
            const QString script = scriptData(ContainerScriptKind::ConfigureContainer, container);
            // The rule runs from its heading comment up to the move that puts the new secret in
            // place. Both marks have to keep their wording in all three scripts.
            const qsizetype begin = script.indexOf("# The proxy's secret");
            const qsizetype end = script.indexOf("mv /data/secret.new /data/secret\n");
            // Also catches a missing end mark, for which indexOf gives -1.
            QVERIFY2(begin >= 0 && end > begin, qPrintable(ContainerProps::containerToString(container)));
            QString rule = script.mid(begin, end - begin);
            // The prefix of the variables is the one difference allowed: $TELEMT_X and $TPROXY_X
            // both become $PROXY_X. Anything else, even a space or a comment, has to be the same.
            static const QRegularExpression prefix(QStringLiteral("\\$(MTPROXY|TELEMT|TPROXY)_"));
            rules.append(rule.replace(prefix, "$PROXY_"));
        }
        QCOMPARE(rules.at(1), rules.at(0));
        QCOMPARE(rules.at(2), rules.at(0));
    }

    void startScriptKeepsTheReadBackShapes_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("additional");
        QTest::addColumn<QStringList>("nat"); // internal and external; empty: none found
        // The empty entry between the two extra secrets has to vanish, leaving two and not three.
        QTest::newRow("faketls with everything")
            << QJsonObject{{"mtproxy_transport_mode", "faketls"},
                           {"mtproxy_tls_domain", "cdn.example-site.org"},
                           {"mtproxy_tag", kTag},
                           {"mtproxy_additional_secrets", QJsonArray{kExtraA, "", kExtraB}},
                           {"mtproxy_nat_enabled", true},
                           {"mtproxy_nat_internal_ip", "10.0.0.2"},
                           {"mtproxy_nat_external_ip", "203.0.113.9"}}
            << "faketls" << "cdn.example-site.org" << kTag << QStringList{kExtraA, kExtraB}
            << QStringList{"10.0.0.2", "203.0.113.9"};
        // No mode is given, so this also shows that standard is the default, even with a domain
        // set.
        QTest::newRow("standard keeps the domain out")
            << QJsonObject{{"mtproxy_tls_domain", "cdn.example-site.org"}} << "standard" << QString() << QString()
            << QStringList() << QStringList();
        QTest::newRow("defaults") << QJsonObject{} << "standard" << QString() << QString() << QStringList()
                                  << QStringList();
    }

    void startScriptKeepsTheReadBackShapes()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, mode);
        QFETCH(QString, domain);
        QFETCH(QString, tag);
        QFETCH(QStringList, additional);
        QFETCH(QStringList, nat);
        const StartScriptSettings read
            = readStartScript(filled(DockerContainer::MtProxy, ContainerScriptKind::ContainerStartup, fields));
        QCOMPARE(read.mode, mode);
        QCOMPARE(read.domain, domain);
        QCOMPARE(read.tag, tag);
        QCOMPARE(read.additional, additional);
        QCOMPARE(read.natEnabled, !nat.isEmpty());
        // Without NAT both addresses have to be empty, so no leftover of the pattern is taken for
        // a value.
        QCOMPARE(QStringList({read.natInternal, read.natExternal}), nat.isEmpty() ? QStringList({"", ""}) : nat);
    }
};

QTEST_GUILESS_MAIN(TestMessengerProxyScripts)
#include "tst_messengerproxyscripts.moc"

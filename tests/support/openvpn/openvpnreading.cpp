/*
 * Runs the real openvpn on a profile and turns the options it prints into connection profiles.
 * readWithOpenVpn() writes the profile to a temporary file, waits for the process to end and sorts
 * the output into a list, a refusal, or neither, which becomes nullopt with a reason. The parsing
 * goes by how lines begin, so it depends on the "--verb 4" listing and on "--suppress-timestamps".
 */
#include "tests/support/openvpn/openvpnreading.h"

#include "tests/support/process/testprocess.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace corvel::testsupport {

namespace {

// A value as OpenVPN prints it: in single quotes, or a bare word.
QString valueOf(const QString &setting, qsizetype nameLength)
{
    QString value = setting.mid(nameLength);
    // Takes off one outer pair of quotes. The size check keeps a value that is a single quote from
    // counting as both ends.
    if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\''))
        value = value.mid(1, value.size() - 2);
    return value;
}

QList<OpenVpnConnectionProfile> connectionProfiles(const QString &output)
{
    // "Connection profiles [n]:" opens each; its settings follow, indented.
    QList<OpenVpnConnectionProfile> profiles;
    bool inProfile = false;
    for (const QString &line : output.split(u'\n')) {
        if (line.startsWith(QLatin1String("Connection profiles ["))) {
            profiles.append(OpenVpnConnectionProfile());
            inProfile = true;
            continue;
        }
        // The first line without indentation closes the profile, so indented output further on is
        // not read into it.
        if (!line.startsWith(QLatin1String("  ")))
            inProfile = false;
        if (!inProfile)
            continue;
        const QString setting = line.trimmed();
        OpenVpnConnectionProfile &profile = profiles.last();
        // The prefix includes " = ", so "remote" does not also take the "remote_port" line. A
        // setting that does not match leaves `into` as it was.
        const auto take = [&setting](const char *name, QString &into) {
            const QString prefix = QLatin1String(name) + QLatin1String(" = ");
            if (setting.startsWith(prefix))
                into = valueOf(setting, prefix.size());
        };
        QString proto;
        take("proto", proto);
        // "tcp-client" becomes "tcp", and any value that does not start with "tcp" becomes "udp".
        // Lines without a proto leave the transport alone.
        if (!proto.isEmpty())
            profile.transport = proto.startsWith(QLatin1String("tcp")) ? QStringLiteral("tcp") : QStringLiteral("udp");
        take("remote", profile.host);
        take("remote_port", profile.port);
        take("tls_auth_file", profile.tlsAuthFile);
        take("tls_crypt_file", profile.tlsCryptFile);
        take("key_direction", profile.keyDirection);
    }
    return profiles;
}

} // namespace

QStringList OpenVpnReading::serverTexts() const
{
    QStringList texts;
    for (const OpenVpnConnectionProfile &profile : profiles)
        texts << QStringLiteral("%1 %2 %3").arg(profile.host, profile.port, profile.transport);
    return texts;
}

std::optional<OpenVpnReading> readWithOpenVpn(const QString &profile, QString &failure)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("openvpn"), { "/usr/sbin", "/sbin" }).isEmpty()) {
        failure = QStringLiteral("Debian's openvpn and root for a network namespace of its own");
        return std::nullopt;
    }
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("profile.ovpn")));
    // The write is checked against the UTF-8 bytes, which can outnumber the characters of the
    // QString.
    const QByteArray bytes = profile.toUtf8();
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        failure = QStringLiteral("cannot write the profile");
        return std::nullopt;
    }
    // Puts the buffered text on disk before openvpn opens the file.
    file.close();
    ky::test::TestProcess openvpn;
    // One stream for both channels, so the searches below find a message whichever one it was
    // printed to.
    openvpn.setProcessChannelMode(QProcess::MergedChannels);
    openvpn.start(QStringLiteral("unshare"), { QStringLiteral("--net"), QStringLiteral("--kill-child"),
                                               QStringLiteral("openvpn"), QStringLiteral("--config"), file.fileName(),
                                               QStringLiteral("--verb"), QStringLiteral("4"),
                                               QStringLiteral("--suppress-timestamps") });
    // The process started is unshare; "--kill-child" makes openvpn die with it, so kill() ends
    // both. The second wait collects the killed process.
    if (!openvpn.waitForFinished(20000)) {
        openvpn.kill();
        openvpn.waitForFinished(5000);
        failure = QStringLiteral("OpenVPN did not end");
        return std::nullopt;
    }
    OpenVpnReading reading;
    reading.output = QString::fromLocal8Bit(openvpn.readAll());
    // Checked before the refusal: a profile that was read in full can still end in a fatal error
    // over its placeholder keys, after the list, and must not count as refused.
    if (reading.output.contains(QLatin1String("Connection profiles END"))) {
        reading.profiles = connectionProfiles(reading.output);
        return reading;
    }
    // An options error, a bad backslash, a key file it cannot load.
    if (reading.output.contains(QLatin1String("Use --help for more information."))
        || reading.output.contains(QLatin1String("Exiting due to fatal error"))) {
        reading.refused = true;
        return reading;
    }
    // Only the last 400 characters, where the output stopped.
    failure = QStringLiteral("OpenVPN listed no connection profiles: ") + reading.output.right(400);
    return std::nullopt;
}

} // namespace corvel::testsupport

#include "support/testpki.h"

#include <QFile>
#include <QProcess>

#include "tests/support/process/testprocess.h"

namespace {

bool run(const QString &program, const QStringList &arguments, const QString &workDir, QString *error)
{
    ky::test::TestProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("EASYRSA_PKI"), workDir + QStringLiteral("/pki"));
    environment.insert(QStringLiteral("EASYRSA_BATCH"), QStringLiteral("1"));
    environment.insert(QStringLiteral("EASYRSA_ALGO"), QStringLiteral("ec")); // fast key generation
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + u' ' + arguments.join(u' ') + QStringLiteral(" failed: ")
            + QString::fromUtf8(process.readAll());
        return false;
    }
    return true;
}

} // namespace

bool TestPki::create(QString *error)
{
    const QString dir = m_dir.path();
    const QString easyRsa = easyRsaPath();
    return run(easyRsa, {QStringLiteral("init-pki")}, dir, error)
        && run(easyRsa, {QStringLiteral("--req-cn=Test CA"), QStringLiteral("build-ca"), QStringLiteral("nopass")}, dir, error)
        && run(easyRsa, {QStringLiteral("build-server-full"), QStringLiteral("server"), QStringLiteral("nopass")}, dir, error)
        && run(easyRsa, {QStringLiteral("build-client-full"), QStringLiteral("client"), QStringLiteral("nopass")}, dir, error)
        && run(QStringLiteral("openvpn"), {QStringLiteral("--genkey"), QStringLiteral("secret"), QStringLiteral("ta.key")}, dir,
               error);
}

QString TestPki::signClientRequest(const QString &request, const QString &name, QString *error)
{
    const QString requestPath = m_dir.filePath(name + QStringLiteral(".req"));
    QFile file(requestPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(request.toUtf8()) < 0)
        return {};
    file.close();
    const QString dir = m_dir.path();
    if (!run(easyRsaPath(), {QStringLiteral("import-req"), requestPath, name}, dir, error)
        || !run(easyRsaPath(), {QStringLiteral("sign-req"), QStringLiteral("client"), name}, dir, error))
        return {};
    return pemOf(QStringLiteral("pki/issued/%1.crt").arg(name));
}

QString TestPki::read(const QString &relativePath) const
{
    QFile file(m_dir.filePath(relativePath));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString TestPki::pemOf(const QString &relativePath) const
{
    const QString text = read(relativePath);
    const qsizetype begin = text.indexOf(QStringLiteral("-----BEGIN"));
    return begin < 0 ? QString() : text.mid(begin);
}

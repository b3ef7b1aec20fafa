/*
 * Gives a lab container its own tail, easyrsa and xray commands as short shell scripts. The
 * easyrsa script answers gen-dh by copying parameters made beforehand, for instance by
 * makeDhParameters(), and hands other commands to the installed tool. The xray script prints fixed
 * key material.
 */
#include "labcontainerprograms.h"

#include <QProcess>

#include "serverlab.h"
#include "tests/support/process/testprocess.h"

namespace labcontainerprograms {

QByteArray makeDhParameters()
{
    ky::test::TestProcess openssl;
    openssl.start("openssl", {"genpkey", "-genparam", "-algorithm", "DH", "-pkeyopt", "group:ffdhe2048"});
    openssl.closeWriteChannel();
    // A timeout, a crash or output without the PEM header all give an empty array, which callers
    // must check.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit)
        return {};
    const QByteArray parameters = openssl.readAllStandardOutput();
    return parameters.startsWith("-----BEGIN DH PARAMETERS-----") ? parameters : QByteArray();
}

void addIdleTail(ServerLab &lab, const QString &name)
{
    lab.addContainerProgram(name, "tail", "#!/bin/sh\necho \"$*\" >> /tmp/idle.log\n");
}

void addQuickEasyRsa(ServerLab &lab, const QString &name, const QByteArray &dhParameters)
{
    lab.addContainerProgram(name, "dh.pem", dhParameters);
    lab.addContainerProgram(name, "easyrsa",
                            "#!/bin/sh\nif [ \"$1\" = gen-dh ]; then mkdir -p pki && "
                            "cp /usr/local/bin/dh.pem pki/dh.pem && exit 0; fi\n"
                            "exec /usr/share/easy-rsa/easyrsa \"$@\"\n");
    // /usr/local/bin comes before /usr/share/easy-rsa so that a plain easyrsa call finds the
    // script first.
    lab.addContainerEnvironment(name, "PATH=/usr/local/bin:/usr/share/easy-rsa:/usr/sbin:/usr/bin:/sbin:/bin");
}

void addXrayTool(ServerLab &lab, const QString &name)
{
    lab.addContainerProgram(name, "xray",
                            QString("#!/bin/sh\ncase \"$1\" in\nuuid) echo %1 ;;\n"
                                    "x25519) cat /usr/local/bin/x25519.txt ;;\n*) exit 1 ;;\nesac\n")
                                .arg(kXrayUuid)
                                .toUtf8());
}

} // namespace labcontainerprograms

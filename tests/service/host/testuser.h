#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "tests/support/process/testprocess.h"

// A local user of its own for this run, removed at the end: the service's
// end-to-end tests act as such users against the running service.
class TestUser
{
public:
    explicit TestUser(char suffix) : suffix(suffix) { }

    QString create()
    {
        removeThoseOfDeadRuns();
        name = QStringLiteral("kyh%1%2").arg(QCoreApplication::applicationPid()).arg(QLatin1Char(suffix));
        ky::test::execute(QStringLiteral("userdel"), { name });
        if (ky::test::execute(QStringLiteral("useradd"), { "-M", "-U", "-s", "/usr/sbin/nologin", name }) != 0)
            return QStringLiteral("useradd failed for %1").arg(name);
        const passwd *entry = ::getpwnam(name.toLocal8Bit().constData());
        if (!entry)
            return QStringLiteral("no account entry for %1").arg(name);
        uid = entry->pw_uid;
        gid = entry->pw_gid;
        return {};
    }
    void remove()
    {
        if (uid != 0)
            ky::test::execute(QStringLiteral("userdel"), { name });
        uid = 0;
    }
    const char suffix;
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;

private:
    // A run that died before its end left its user behind.
    static void removeThoseOfDeadRuns()
    {
        QFile accounts(QStringLiteral("/etc/passwd"));
        if (!accounts.open(QIODevice::ReadOnly))
            return;
        static const QRegularExpression ours(QStringLiteral("^kyh([0-9]+)[a-z]?$"));
        for (const QByteArray &line : accounts.readAll().split('\n')) {
            const QString account = QString::fromLocal8Bit(line.split(':').value(0));
            const QRegularExpressionMatch match = ours.match(account);
            if (match.hasMatch() && !QFile::exists(QStringLiteral("/proc/%1").arg(match.captured(1))))
                ky::test::execute(QStringLiteral("userdel"), { account });
        }
    }
};

// The process runs as that user, and dies with the test.
inline void runAs(QProcess &process, const TestUser &as)
{
    const uid_t uid = as.uid;
    const gid_t gid = as.gid;
    ky::test::dieWithTest(process, [uid, gid] {
        const gid_t groups[] = { gid };
        if (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
}

#include "ownedtapstandin.h"
#include "tests/support/buildpath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <sys/stat.h>

OwnedTapStandIn::OwnedTapStandIn()
{
    QDir root(m_dir.path());
    // The folder must exist before the copy goes in. The mode from mkdir depends on the umask, so
    // chmod fixes it to 0755, where the owner alone may write.
    if (!m_dir.isValid() || !root.mkdir("bin") || !root.mkdir("gate")
        || ::chmod(QFile::encodeName(folder()).constData(), 0755) != 0
        || !QFile::copy(ky::test::buildPath("KY_OWNED_TAP_STANDIN"), toolPath())) {
        m_error = QStringLiteral("cannot copy the stand-in %1").arg(ky::test::buildPath("KY_OWNED_TAP_STANDIN"));
        return;
    }
    // The stand-in is pinned as the service pins the tool it ships.
    QFile tool(toolPath());
    // Taken from the copy itself, so the digest matches the file that will be run.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (tool.open(QIODevice::ReadOnly) && digest.addData(&tool))
        m_digest = digest.result().toHex();
    qputenv("KY_OWNED_TAP_STANDIN_FILE", QFile::encodeName(m_dir.filePath("scenarios.json")));
    qputenv("KY_OWNED_TAP_STANDIN_LOG", QFile::encodeName(m_dir.filePath("runs.log")));
    qputenv("KY_OWNED_TAP_STANDIN_GATE", QFile::encodeName(gateFolder()));
    setScenario("ready");
}

OwnedTapStandIn::~OwnedTapStandIn()
{
    // Lets a run that still waits at the gate go on; the temporary folder still exists here
    // because members are destroyed after this body.
    openGate();
    qunsetenv("KY_OWNED_TAP_STANDIN_FILE");
    qunsetenv("KY_OWNED_TAP_STANDIN_LOG");
    qunsetenv("KY_OWNED_TAP_STANDIN_GATE");
}

QString OwnedTapStandIn::folder() const
{
    return m_dir.filePath("bin");
}

QString OwnedTapStandIn::toolPath() const
{
    return folder() + "/ky-owned-tap";
}

QString OwnedTapStandIn::gateFolder() const
{
    return m_dir.filePath("gate");
}

void OwnedTapStandIn::openGate()
{
    // The file's existence is the signal, so it stays empty.
    QFile open(gateFolder() + "/open");
    open.open(QIODevice::WriteOnly);
}

void OwnedTapStandIn::setScenarios(const QJsonObject &scenarios)
{
    QFile file(m_dir.filePath("scenarios.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(scenarios).toJson());
}

QStringList OwnedTapStandIn::runs() const
{
    // A missing log means that nothing has run yet.
    QFile log(m_dir.filePath("runs.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList runs;
    // Drops the first field of the line and keeps the rest, so "x remove-owned {g}" becomes
    // "remove-owned {g}".
    for (const QString &line : QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts))
        runs.append(line.section(' ', 1));
    return runs;
}

corvel::OwnedTapToolRunner::Settings OwnedTapStandIn::settings(const corvel::OwnedTapWaits &waits) const
{
    return { toolPath(), m_digest, waits };
}

int OwnedTapStandIn::runningCount() const
{
    int running = 0;
    // The exe links in /proc hold resolved paths, so a symbolic link in the temporary path would
    // otherwise prevent a match.
    const QString tool = QFileInfo(toolPath()).canonicalFilePath();
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        // Filters out entries such as "self", which do not convert to a number.
        pid.toLongLong(&isPid);
        if (isPid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == tool)
            ++running;
    }
    return running;
}

/*
 * Supplies what the update tests share: timers fired by hand, a stub HTTPS host with a manifest, a
 * log of warnings, and helpers for files, digests and memory use. ManualTimers stores the waits an
 * updater asks for until a test fires them. UpdateHost has to be started before its other methods
 * are used, since they go through the stub made there.
 */
#include "updatetestkit.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

namespace updatetest {

corvel::UpdateTimings ManualTimers::timings() const
{
    corvel::UpdateTimings timings;
    // The lambda captures the list's pointer and not the timers object, so waits it adds are seen
    // by pending() and fire().
    timings.singleShot = [waits = m_waits](int ms, QObject *context, std::function<void()> action) {
        waits->append({ ms, context, std::move(action) });
    };
    return timings;
}

// Waits whose context is null are left out, as fire() would not run them.
QList<int> ManualTimers::pending() const
{
    QList<int> lengths;
    for (const Wait &wait : std::as_const(*m_waits)) {
        if (wait.context)
            lengths << wait.ms;
    }
    return lengths;
}

// All waits of this length are taken out before one is run, so a wait that an action adds has to
// be fired by another call. With waits of 100, 500 and 100 ms, fire(100) runs the first and the
// third in that order. It returns false if no action ran.
bool ManualTimers::fire(int ms)
{
    QList<Wait> due;
    // Going backwards keeps the remaining indices valid while entries are removed, and prepending
    // restores the order.
    for (qsizetype i = m_waits->size() - 1; i >= 0; --i) {
        if (m_waits->at(i).ms == ms)
            due.prepend(m_waits->takeAt(i));
    }
    bool fired = false;
    for (const Wait &wait : std::as_const(due)) {
        if (wait.context) {
            wait.action();
            fired = true;
        }
    }
    return fired;
}

QString UpdateHost::start()
{
    const QString error = m_authority.create();
    if (!error.isEmpty())
        return error;
    m_stub = std::make_unique<StubHttpsServer>(m_authority);
    return m_stub->start();
}

corvel::UpdateSources UpdateHost::sources() const
{
    return { m_stub->url(kManifestPath), m_stub->host(), m_stub->port(), m_authority.certificates() };
}

QJsonObject UpdateHost::manifest(qint64 bytes, const QString &sha256) const
{
    const QJsonObject upgrader { { "url", m_stub->url(kInstallerPath).toString() },
                                 { "sha256", sha256 },
                                 { "bytes", bytes },
                                 { "from_versions", QJsonArray { "5.0.1.300", kCurrentVersion } } };
    const QJsonObject latest { { "version", kNextVersion }, { "release_id", 2026120101 }, { "upgrader", upgrader } };
    return { { "schema", "ky.windows.update.v1" }, { "channel", "stable" }, { "latest", latest } };
}

void UpdateHost::serveManifest(const QByteArray &body, const QByteArray &contentType)
{
    m_stub->script("GET", kManifestPath, { StubAnswer::withBody(body, contentType) });
}

namespace {

// Messages can come from several threads, so the lines are guarded.
QMutex warningMutex;
QStringList warningLines;
QtMessageHandler previousHandler = nullptr;

void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg) {
        QMutexLocker lock(&warningMutex);
        warningLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

// Only one log may exist at a time: a second would save keepWarnings() as the previous handler,
// which would then call itself without end. Lines outlive the log until clear().
WarningLog::WarningLog()
{
    previousHandler = qInstallMessageHandler(keepWarnings);
}

WarningLog::~WarningLog()
{
    qInstallMessageHandler(previousHandler);
}

QStringList WarningLog::lines() const
{
    QMutexLocker lock(&warningMutex);
    return warningLines;
}

bool WarningLog::contains(const QString &text) const
{
    for (const QString &line : lines()) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void WarningLog::clear()
{
    QMutexLocker lock(&warningMutex);
    warningLines.clear();
}

QByteArray toJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Hashes the body without holding it whole. The period is 251 * 261 = 65511 bytes, so a length of
// 100000 takes pieces of 65511 and 34489.
QString generatedBodySha256(qint64 length)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray period = StubAnswer::generatedBody(251 * 261);
    for (qint64 done = 0; done < length;) {
        const qint64 piece = qMin<qint64>(period.size(), length - done);
        hash.addData(QByteArrayView(period).first(piece)); // the period is a multiple of 251
        done += piece;
    }
    return QString::fromLatin1(hash.result().toHex());
}

qint64 benchInstallerBytes()
{
    const int mebibytes = qEnvironmentVariableIntValue("KY_UPDATE_BENCH_MIB");
    // An unset, unreadable or non-positive value gives 100 MiB. The LL suffix makes the product
    // 64-bit, as 2048 MiB would already overflow an int.
    return (mebibytes > 0 ? mebibytes : 100) * 1048576LL;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   5120 kB" gives 5120.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool writePaddedProgram(const QString &program, const QString &target, qint64 bytes)
{
    QFile source(program);
    QFile file(target);
    if (!source.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray image = source.readAll();
    // A program larger than the target size is refused, because resizing would cut it; a smaller
    // one is padded at the end.
    if (image.size() > bytes || file.write(image) != image.size() || !file.resize(bytes))
        return false;
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Gives lower-case hex, or an empty string if the file cannot be read.
QString fileSha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace updatetest

/*
 * Runs a Python HTTPS server as a child process and exchanges data with it through files in a
 * temporary folder. The routes held in memory are written out whole to script.json at each change,
 * and the requests the server logged are read back from requests.jsonl. start() prepares both
 * files before it launches the process, then learns the port from the first line of output, so
 * origin() and url() are of use only after it succeeded. Routes can be scripted before or after
 * start().
 */
#include "tests/support/https/stubhttpsserver.h"

#include "tests/support/https/testcertificateauthority.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Bounds each single wait in start(), not the whole start.
constexpr int kStartWaitMs = 20000;

// An array of pairs, not an object, keeps the headers' order and lets a name occur twice.
QJsonArray headersToJson(const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QJsonArray array;
    for (const auto &[name, value] : headers)
        array.append(QJsonArray { QString::fromLatin1(name), QString::fromLatin1(value) });
    return array;
}

QString endingWord(StubAnswer::Ending ending)
{
    switch (ending) {
    case StubAnswer::Ending::Close: return QStringLiteral("close");
    case StubAnswer::Ending::Hang: return QStringLiteral("hang");
    case StubAnswer::Ending::Stall: return QStringLiteral("stall");
    case StubAnswer::Ending::Answer: break;
    }
    return QStringLiteral("answer");
}

// Just one body source is written: bodyFile wins over generatedBytes, which wins over body. A
// generatedBytes of 0 still counts as generated; only a negative value falls through to body.
QJsonObject answerToJson(const StubAnswer &answer)
{
    QJsonObject object { { "status", answer.status },
                         { "headers", headersToJson(answer.headers) },
                         { "declaredLength", answer.declaredLength },
                         { "delayMs", answer.delayMs },
                         { "chunkBytes", answer.chunkBytes },
                         { "pauseMs", answer.pauseMs },
                         { "ending", endingWord(answer.ending) } };
    if (!answer.bodyFile.isEmpty())
        object["bodyFile"] = answer.bodyFile;
    else if (answer.generatedBytes >= 0)
        object["generatedBytes"] = answer.generatedBytes;
    else
        object["bodyBase64"] = QString::fromLatin1(answer.body.toBase64());
    if (!answer.extraBytes.isEmpty())
        object["extraBase64"] = QString::fromLatin1(answer.extraBytes.toBase64());
    return object;
}

} // namespace

StubAnswer StubAnswer::withBody(const QByteArray &body, const QByteArray &contentType, int status)
{
    StubAnswer answer;
    answer.status = status;
    answer.body = body;
    answer.headers.append({ "Content-Type", contentType });
    return answer;
}

StubAnswer StubAnswer::withStatus(int status)
{
    StubAnswer answer;
    answer.status = status;
    return answer;
}

StubAnswer StubAnswer::redirect(const QString &location, int status)
{
    StubAnswer answer;
    answer.status = status;
    answer.headers.append({ "Location", location.toUtf8() });
    return answer;
}

// The values wrap after 250: byte 250 is 250, byte 251 is 0 and byte 252 is 1. A test compares a
// download with this, so it must stay in step with what the stub generates.
QByteArray StubAnswer::generatedBody(qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

QByteArray StubRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Only a reference is kept, so the authority must outlive every call of start().
StubHttpsServer::StubHttpsServer(const TestCertificateAuthority &authority) : m_authority(authority) {}

StubHttpsServer::~StubHttpsServer()
{
    stop();
}

QString StubHttpsServer::start()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder for the stub");
    // The system's Python (Debian's package) before any shim on the PATH,
    // which can take seconds to start.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), { QStringLiteral("/usr/bin") });
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return QStringLiteral("python3 is not installed");
    QString error;
    const TestCertificateAuthority::Issued issued = m_authority.issueLoopback(&error);
    if (!error.isEmpty())
        return error;
    const QString program = m_dir.filePath(QStringLiteral("stubhttpsserver.py"));
    // QFile::copy() refuses to overwrite, so a copy left by an earlier start() has to go first.
    QFile::remove(program);
    if (!QFile::copy(QStringLiteral(":/ky-test-https/stubhttpsserver.py"), program))
        return QStringLiteral("the stub program cannot be written");
    // Written before the launch, so that the process finds a script file even when no route has
    // been set yet.
    writeScript();
    QFile(m_dir.filePath(QStringLiteral("requests.jsonl"))).open(QIODevice::WriteOnly);
    // Standard output stays readable here for the LISTENING line, while the stub's errors appear
    // in the test's own error output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(python, { program, "--cert", issued.certificateFile, "--key", issued.keyFile, "--script",
                              m_dir.filePath(QStringLiteral("script.json")), "--log",
                              m_dir.filePath(QStringLiteral("requests.jsonl")) });
    if (!m_process.waitForStarted(kStartWaitMs))
        return QStringLiteral("the stub does not start: %1").arg(m_process.errorString());
    QByteArray output;
    // The line may arrive in pieces, so output is gathered up to a newline. A wait also fails when
    // the process ends early, which is then reported as not listening.
    while (!output.contains('\n')) {
        if (!m_process.waitForReadyRead(kStartWaitMs)) {
            stop();
            return QStringLiteral("the stub does not listen");
        }
        output += m_process.readAllStandardOutput();
    }
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    if (!line.startsWith("LISTENING ")) {
        stop();
        return QStringLiteral("the stub says: %1").arg(QString::fromUtf8(line));
    }
    // Skips the 10 characters of "LISTENING ", so "LISTENING 40123" gives port 40123.
    m_port = quint16(line.mid(10).toUInt());
    return {};
}

// Does nothing when no process runs, so the destructor may follow an explicit stop(). A process
// that ignores the terminate request for 5 seconds is killed.
void StubHttpsServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString StubHttpsServer::origin() const
{
    return QStringLiteral("https://%1:%2").arg(host()).arg(m_port);
}

// The text is appended to the origin as it stands, so it must begin with a slash, as in
// "/list?page=2".
QUrl StubHttpsServer::url(const QString &pathAndQuery) const
{
    return QUrl(origin() + pathAndQuery);
}

// Method, path and condition together identify a route. A known one gets its answers replaced and
// keeps its place in the list, which matters because conditional routes are tried in order; a new
// one goes to the end.
void StubHttpsServer::script(const QByteArray &method, const QString &path, const QList<StubAnswer> &answers,
                             const StubCondition &when)
{
    for (Route &route : m_routes) {
        if (route.method == method && route.path == path && route.when == when) {
            route.answers = answers;
            writeScript();
            return;
        }
    }
    m_routes.append({ method, path, when, answers });
    writeScript();
}

// The single-use setting and the logged requests are left as they are.
void StubHttpsServer::clearScript()
{
    m_routes.clear();
    m_dropConnections = 0;
    writeScript();
}

// Replaces the earlier count rather than adding to it.
void StubHttpsServer::dropConnections(int count)
{
    m_dropConnections = count;
    writeScript();
}

void StubHttpsServer::setSingleUseConnections(bool close)
{
    m_singleUseConnections = close;
    writeScript();
}

int StubHttpsServer::droppedConnections() const
{
    int count = 0;
    for (const StubRequest &request : requests())
        count += request.dropped ? 1 : 0;
    return count;
}

void StubHttpsServer::writeScript()
{
    // A new version restarts every route's count, so a replaced route never
    // continues in the middle of its old sequence.
    QJsonArray routes;
    // as_const keeps the loop from detaching the shared list.
    for (const Route &route : std::as_const(m_routes)) {
        QJsonArray list;
        for (const StubAnswer &answer : route.answers)
            list.append(answerToJson(answer));
        QJsonObject entry { { "method", QString::fromLatin1(route.method) }, { "path", route.path },
                            { "answers", list } };
        if (!route.when.query.isEmpty())
            entry.insert(QStringLiteral("query"), route.when.query);
        if (!route.when.body.isEmpty())
            entry.insert(QStringLiteral("body"), route.when.body);
        routes.append(entry);
    }
    // QSaveFile puts the finished file in place only on commit(), so the stub reads either the old
    // script or the new one, not half of one. A failure only warns, since the callers return
    // nothing.
    QSaveFile file(m_dir.filePath(QStringLiteral("script.json")));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(QJsonObject { { "version", ++m_version }, { "routes", routes },
                                              { "dropConnections", m_dropConnections },
                                              { "singleUseConnections", m_singleUseConnections } })
                              .toJson()) < 0
        || !file.commit())
        qWarning("the stub's script cannot be written");
}

// Reads the log from disk again at each call, starting at m_logOffset, so a caller that polls sees
// new requests.
QList<StubRequest> StubHttpsServer::requests() const
{
    QFile file(m_dir.filePath(QStringLiteral("requests.jsonl")));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_logOffset))
        return {};
    QList<StubRequest> requests;
    const QByteArray text = file.readAll();
    for (const QByteArray &line : text.split('\n')) {
        // The empty piece after the last newline, or a line not yet fully written, parses to an
        // empty object and is skipped.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty())
            continue;
        StubRequest request;
        request.method = object.value("method").toString().toLatin1();
        request.target = object.value("target").toString().toUtf8();
        for (const QJsonValue &header : object.value("headers").toArray())
            request.headers.append({ header[0].toString().toLatin1(), header[1].toString().toUtf8() });
        request.body = QByteArray::fromBase64(object.value("bodyBase64").toString().toLatin1());
        request.dropped = object.value("dropped").toBool();
        requests.append(request);
    }
    return requests;
}

// A path without a query counts every query: "/list" matches "/list" and "/list?page=2", while
// "/list?page=2" matches only that exact target. Dropped connections are left out.
int StubHttpsServer::requestCount(const QByteArray &method, const QString &path) const
{
    int count = 0;
    for (const StubRequest &request : requests()) {
        if (!request.dropped && request.method == method
            && (request.target == path.toUtf8() || request.path() == path.toUtf8()))
            ++count;
    }
    return count;
}

// Nothing is deleted: with 300 bytes logged so far, requests() reads from byte 300 on, and the
// counts built on it begin again at zero.
void StubHttpsServer::clearRequests()
{
    m_logOffset = QFile(m_dir.filePath(QStringLiteral("requests.jsonl"))).size();
}

/*
 * Lets QML tests script two HTTPS servers, "api" and "website", and read back what they received.
 * start() has to come first: it creates the certificate authority, then the two servers that use
 * it. Later calls pick a server by name through stub() and translate between QML's variant maps
 * and the servers' own types. Before start(), or with an unknown name, they do nothing or return
 * an empty result.
 */
#include "tests/client/ui/account/support/backendstubs.h"

#include <QVariantMap>

namespace {

// Each key is optional: an empty map gives status 200 with an empty body and no headers.
StubAnswer answerFromMap(const QVariantMap &map)
{
    StubAnswer answer;
    answer.status = map.value(QStringLiteral("status"), 200).toInt();
    // Headers come as a list of [name, value] pairs rather than a map, which keeps their order and
    // lets a name occur twice. An entry of another size is skipped.
    for (const QVariant &header : map.value(QStringLiteral("headers")).toList()) {
        const QVariantList pair = header.toList();
        if (pair.size() == 2)
            answer.headers.append({ pair[0].toString().toLatin1(), pair[1].toString().toUtf8() });
    }
    // For bodies that are not plain text. When both keys are present, this one wins and "body" is
    // ignored.
    if (map.contains(QStringLiteral("bodyBase64")))
        answer.body = QByteArray::fromBase64(map.value(QStringLiteral("bodyBase64")).toString().toLatin1());
    else
        answer.body = map.value(QStringLiteral("body")).toString().toUtf8();
    // -1 stands for a missing key, so a script can still ask for 0 explicitly.
    answer.generatedBytes = map.value(QStringLiteral("generatedBytes"), -1).toLongLong();
    answer.declaredLength = map.value(QStringLiteral("declaredLength"), StubAnswer::kBodyLength).toLongLong();
    answer.extraBytes = QByteArray::fromBase64(map.value(QStringLiteral("extraBase64")).toString().toLatin1());
    answer.delayMs = map.value(QStringLiteral("delayMs")).toInt();
    answer.chunkBytes = map.value(QStringLiteral("chunkBytes")).toInt();
    answer.pauseMs = map.value(QStringLiteral("pauseMs")).toInt();
    // A missing or unknown word keeps the ending that StubAnswer starts with.
    const QString ending = map.value(QStringLiteral("ending")).toString();
    if (ending == QLatin1String("close"))
        answer.ending = StubAnswer::Ending::Close;
    else if (ending == QLatin1String("hang"))
        answer.ending = StubAnswer::Ending::Hang;
    else if (ending == QLatin1String("stall"))
        answer.ending = StubAnswer::Ending::Stall;
    return answer;
}

} // namespace

BackendStubs::BackendStubs(QObject *parent) : QObject(parent) {}

BackendStubs::~BackendStubs() = default;

// m_unavailable holds the first failure, and each later step runs only while it is empty. The
// authority must exist before the servers are built on it.
QString BackendStubs::start()
{
    m_unavailable = m_authority.create();
    if (m_unavailable.isEmpty()) {
        m_api = std::make_unique<StubHttpsServer>(m_authority);
        m_website = std::make_unique<StubHttpsServer>(m_authority);
        // The website's server is started only if this one came up, so the reason of the first
        // failure is not overwritten.
        m_unavailable = m_api->start();
        if (m_unavailable.isEmpty())
            m_unavailable = m_website->start();
        // One connection per request: a lost answer on a reused connection
        // makes Qt's HTTP stack send the request again by itself, which would
        // blur what the script sent.
        for (StubHttpsServer *server : { m_api.get(), m_website.get() })
            server->setSingleUseConnections(true);
    }
    // Reached with an empty text only when both servers run, so a failed start does not touch the
    // default configuration.
    if (m_unavailable.isEmpty())
        m_authority.trustInDefaultConfiguration();
    return m_unavailable;
}

// Empty until start() has created the server.
QString BackendStubs::apiOrigin() const
{
    return m_api ? m_api->origin() : QString();
}

QString BackendStubs::websiteOrigin() const
{
    return m_website ? m_website->origin() : QString();
}

// Only the presence of the variable counts: CI set to an empty value is still a yes.
bool BackendStubs::required() const
{
    return qEnvironmentVariableIsSet("CI");
}

// Null has two causes: an unknown name, which is logged, and a known one before start(), which is
// not. Callers must check for it. Names are compared with case.
StubHttpsServer *BackendStubs::stub(const QString &origin) const
{
    if (origin == QLatin1String("api"))
        return m_api.get();
    if (origin == QLatin1String("website"))
        return m_website.get();
    qWarning("BackendStubs: no stub named %s", qPrintable(origin));
    return nullptr;
}

void BackendStubs::script(const QString &origin, const QString &method, const QString &path,
                          const QVariantList &answers)
{
    StubHttpsServer *server = stub(origin);
    if (!server)
        return;
    QList<StubAnswer> list;
    // The order is kept: [{status: 500}, {}] becomes a 500 followed by a 200 with an empty body.
    for (const QVariant &answer : answers)
        list.append(answerFromMap(answer.toMap()));
    server->script(method.toLatin1(), path, list);
}

QVariantList BackendStubs::requests(const QString &origin) const
{
    QVariantList list;
    const StubHttpsServer *server = stub(origin);
    if (!server)
        return list;
    for (const StubRequest &request : server->requests()) {
        QVariantMap headers;
        // HTTP header names ignore case, so lower case gives scripts one spelling to look up. If a
        // header occurs twice, the later value replaces the earlier.
        for (const auto &[name, value] : request.headers)
            headers.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
        // Body and target are decoded as UTF-8, so bytes that are not valid text do not come
        // through unchanged.
        list.append(QVariantMap { { QStringLiteral("method"), QString::fromLatin1(request.method) },
                                  { QStringLiteral("target"), QString::fromUtf8(request.target) },
                                  { QStringLiteral("path"), QString::fromUtf8(request.path()) },
                                  { QStringLiteral("body"), QString::fromUtf8(request.body) },
                                  { QStringLiteral("headers"), headers },
                                  { QStringLiteral("dropped"), request.dropped } });
    }
    return list;
}

// 0 can also mean that there is no such server.
int BackendStubs::requestCount(const QString &origin, const QString &method, const QString &path) const
{
    const StubHttpsServer *server = stub(origin);
    return server ? server->requestCount(method.toLatin1(), path) : 0;
}

void BackendStubs::dropConnections(const QString &origin, int count)
{
    if (StubHttpsServer *server = stub(origin))
        server->dropConnections(count);
}

int BackendStubs::droppedConnections(const QString &origin) const
{
    const StubHttpsServer *server = stub(origin);
    return server ? server->droppedConnections() : 0;
}

// Clears scripts and recorded requests between tests. The servers themselves stay, and so do their
// origins.
void BackendStubs::reset()
{
    for (StubHttpsServer *server : { m_api.get(), m_website.get() }) {
        if (server) {
            server->clearScript();
            server->clearRequests();
        }
    }
}

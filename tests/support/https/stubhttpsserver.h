#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <utility>

#include "tests/support/process/testprocess.h"

class TestCertificateAuthority;

// What the stub answers to one request.
struct StubAnswer
{
    enum class Ending {
        Answer, // status, headers, body; then close only without a declared length or with "Connection: close"
        Close,  // close the connection before the status line (Qt's HTTP stack may send it again)
        Hang,   // send nothing and hold the connection
        Stall,  // send everything, then hold the connection
    };
    static constexpr qint64 kBodyLength = -2;
    static constexpr qint64 kNoLength = -1;

    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers; // in order; "Date" replaces the stub's
    QByteArray body;
    QString bodyFile;                 // served from disk instead of `body`
    qint64 generatedBytes = -1;       // made on the fly instead: byte i is i % 251
    qint64 declaredLength = kBodyLength; // kNoLength: no Content-Length, closes after the body
    QByteArray extraBytes;            // sent after the body
    int delayMs = 0;                  // before the status line
    int chunkBytes = 0;               // trickle: body in chunks of this size...
    int pauseMs = 0;                  // ...with this pause after each
    Ending ending = Ending::Answer;

    static StubAnswer withBody(const QByteArray &body, const QByteArray &contentType, int status = 200);
    static StubAnswer withStatus(int status);
    static StubAnswer redirect(const QString &location, int status = 302);
    // The bytes a generated body of this length holds.
    static QByteArray generatedBody(qint64 length);
};

// What a request must hold, beyond its method and path, for a route to take
// it: these parameters in its query (name to value), these members at the top
// of its JSON body. A route with conditions matches the path without the
// query; an exact target comes first, then routes with conditions in the
// order they were scripted, then those without.
struct StubCondition
{
    QJsonObject query;
    QJsonObject body;

    bool isEmpty() const { return query.isEmpty() && body.isEmpty(); }
    friend bool operator==(const StubCondition &, const StubCondition &) = default;
};

// One request the stub received, in arrival order.
struct StubRequest
{
    QByteArray method;
    QByteArray target; // path with query, as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool dropped = false; // a connection closed before the handshake (no method, no target)

    QByteArray header(const QByteArray &name) const; // first of that name, any case; empty when absent
    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
};

// A scriptable HTTPS server on a loopback port, in a process of its own that
// the test starts and stops by its pid, with a certificate of the test CA for
// "localhost" and 127.0.0.1. Answers are scripted per method and path (the
// n-th request of a route gets the n-th answer, the last one repeats); every
// request is logged before it is answered.
class StubHttpsServer
{
public:
    explicit StubHttpsServer(const TestCertificateAuthority &authority);
    ~StubHttpsServer();
    StubHttpsServer(const StubHttpsServer &) = delete;
    StubHttpsServer &operator=(const StubHttpsServer &) = delete;

    // Empty on success, else why it could not start.
    QString start();
    void stop();

    qint64 pid() const { return m_process.processId(); }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString origin() const; // "https://127.0.0.1:<port>"
    QUrl url(const QString &pathAndQuery) const;
    // A folder of the stub's own, for body files the test writes.
    QString folder() const { return m_dir.path(); }

    // Replaces the answers of one route; `path` matches the target exactly, or
    // its path without the query, and with conditions only requests that
    // hold them. The route's counts start again.
    void script(const QByteArray &method, const QString &path, const QList<StubAnswer> &answers,
                const StubCondition &when = {});
    void clearScript();
    // Closes the next `count` connections before the TLS handshake; the
    // count starts again with every change of the script.
    void dropConnections(int count);
    int droppedConnections() const;
    // Every answer closes its connection, and a held connection ends as a
    // drop once the script changes: no connection outlives its request or
    // the case that scripted it.
    void setSingleUseConnections(bool close);

    QList<StubRequest> requests() const;
    int requestCount(const QByteArray &method, const QString &path) const;
    // Forgets the requests received so far.
    void clearRequests();

private:
    void writeScript();

    const TestCertificateAuthority &m_authority;
    QTemporaryDir m_dir;
    ky::test::TestProcess m_process;
    quint16 m_port = 0;
    int m_version = 0;
    int m_dropConnections = 0;
    bool m_singleUseConnections = false;
    qint64 m_logOffset = 0;
    struct Route
    {
        QByteArray method;
        QString path;
        StubCondition when;
        QList<StubAnswer> answers;
    };
    QList<Route> m_routes;
};

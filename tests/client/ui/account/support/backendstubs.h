#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

#include "tests/support/https/stubhttpsserver.h"
#include "tests/support/https/testcertificateauthority.h"

// The vendor's backend for the account script's tests: two scriptable HTTPS
// stubs on loopback ports, one for the API origin and one for the website
// origin, under a test CA that the test process trusts by default (as the
// account script's transport does). QML scripts answers and reads the request
// logs through this object; "api" and "website" name the two.
class BackendStubs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString apiOrigin READ apiOrigin CONSTANT)
    Q_PROPERTY(QString websiteOrigin READ websiteOrigin CONSTANT)
    // Why the stubs could not start; empty when they run.
    Q_PROPERTY(QString unavailable READ unavailable CONSTANT)
    // Whether a stub that cannot start fails the test instead of skipping it.
    Q_PROPERTY(bool required READ required CONSTANT)

public:
    explicit BackendStubs(QObject *parent = nullptr);
    ~BackendStubs() override;

    // Makes the CA, starts both stubs and trusts the CA; the reason on failure.
    QString start();

    QString apiOrigin() const;
    QString websiteOrigin() const;
    QString unavailable() const { return m_unavailable; }
    bool required() const;

    // Answers of one route, each a map: status, headers ([[name, value]...]),
    // body (text) or bodyBase64 or generatedBytes, declaredLength, delayMs,
    // chunkBytes, pauseMs, extraBase64, ending ("answer", "close", "hang",
    // "stall"). dropConnections loses answers for certain.
    Q_INVOKABLE void script(const QString &origin, const QString &method, const QString &path,
                            const QVariantList &answers);
    // Every request received so far, in order: method, target, path, body,
    // headers (a map by lower-case name) and dropped (a dropped connection).
    Q_INVOKABLE QVariantList requests(const QString &origin) const;
    Q_INVOKABLE int requestCount(const QString &origin, const QString &method, const QString &path) const;
    // Closes the next `count` connections before the TLS handshake: answers
    // lost so that Qt's HTTP stack does not send the request again itself.
    Q_INVOKABLE void dropConnections(const QString &origin, int count);
    Q_INVOKABLE int droppedConnections(const QString &origin) const;
    // Forgets scripts and requests of both stubs.
    Q_INVOKABLE void reset();

private:
    StubHttpsServer *stub(const QString &origin) const;

    TestCertificateAuthority m_authority;
    std::unique_ptr<StubHttpsServer> m_api;
    std::unique_ptr<StubHttpsServer> m_website;
    QString m_unavailable;
};

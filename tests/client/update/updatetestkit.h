#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "client/update/updaterequest.h"
#include "client/update/updatesources.h"
#include "tests/support/https/stubhttpsserver.h"
#include "tests/support/https/testcertificateauthority.h"

namespace updatetest {

inline const QString kCurrentVersion = QStringLiteral("5.0.2.323");
inline const QString kNextVersion = QStringLiteral("5.0.3.0");
inline const QString kManifestPath = QStringLiteral("/updates/windows-x64.json");
inline const QString kInstallerPath = QStringLiteral("/downloads/KY-VPN-Setup-5.0.3.0.exe");

// The updater's timers, held until the test fires them.
class ManualTimers
{
public:
    corvel::UpdateTimings timings() const;
    // The waits asked for whose context still lives.
    QList<int> pending() const;
    // Runs every live wait of this length; false when there was none.
    bool fire(int ms);

private:
    struct Wait
    {
        int ms;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    std::shared_ptr<QList<Wait>> m_waits = std::make_shared<QList<Wait>>();
};

// The stub update host with its CA: the manifest and installers come from it.
class UpdateHost
{
public:
    // Empty on success, else what could not start.
    QString start();
    corvel::UpdateSources sources() const;
    StubHttpsServer &stub() { return *m_stub; }

    // The manifest document the stub serves: a newer release this client may
    // take, for an installer of `bytes` with this digest; `change` edits it.
    QJsonObject manifest(qint64 bytes, const QString &sha256) const;
    void serveManifest(const QByteArray &body, const QByteArray &contentType = "application/json");

private:
    TestCertificateAuthority m_authority;
    std::unique_ptr<StubHttpsServer> m_stub;
};

// Warnings the code under test logs, kept while the object lives.
class WarningLog
{
public:
    WarningLog();
    ~WarningLog();
    QStringList lines() const;
    bool contains(const QString &text) const;
    void clear();
};

QByteArray toJson(const QJsonObject &object);
// The lower-case hex SHA-256 of a generated body, made piece by piece.
QString generatedBodySha256(qint64 length);
// The installer size of the update benchmarks: 100 MiB; the test suite's
// brief run takes less (KY_UPDATE_BENCH_MIB).
qint64 benchInstallerBytes();
// Resident memory of this process in KiB, from /proc.
qint64 residentKiB();

// A copy of a program padded with zero bytes to `bytes` (a program still
// runs with bytes after its end), owner-only and executable.
bool writePaddedProgram(const QString &program, const QString &target, qint64 bytes);
// The lower-case hex SHA-256 of a file; empty when it cannot be read.
QString fileSha256(const QString &path);

} // namespace updatetest

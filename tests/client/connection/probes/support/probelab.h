#pragma once

#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The test's private network: a fresh network namespace entered by the whole
// process before any thread exists (so its loopback, port 443 and port 53 are
// the test's alone), a test CA made with openssl, and the real peers started
// inside it: nginx serving every behaviour by name and by address, dnsmasq
// answering the names, microsocks as the SOCKS5 proxy. Every process is
// stopped by its pid when the lab goes.
namespace probelab {

// Call first thing in main(): empty when the namespace was entered.
QString enterPrivateNetwork();

// Addresses on the private loopback.
inline const QHostAddress kSource { QStringLiteral("127.0.0.2") };        // the "tunnel" address
inline const QHostAddress kResolver { QStringLiteral("127.0.0.53") };     // dnsmasq
inline const QHostAddress kOutsideResolver { QStringLiteral("127.0.0.54") };
inline const QString kOk = QStringLiteral("127.0.0.21");          // 204 on the check, 200 elsewhere
inline const QString kWrong = QStringLiteral("127.0.0.22");       // 200 on the check, 204 on the trace
inline const QString kToHttp = QStringLiteral("127.0.0.23");      // 301 to http
inline const QString kToHttps = QStringLiteral("127.0.0.24");     // 301 to https on kOk
inline const QString kNotFound = QStringLiteral("127.0.0.25");    // 404
inline const QString kPeer = QStringLiteral("127.0.0.30");        // the in-process peer
inline const QString kHang = QStringLiteral("127.0.0.40");        // accepts, never answers
inline const QString kOutside = QStringLiteral("127.0.0.99");     // never routed
constexpr quint16 kSocksPort = 1080;
inline const QString kSocksUser = QStringLiteral("probe");
inline const QString kSocksPassword = QStringLiteral("secret-socks");

class Lab
{
public:
    Lab() = default;
    ~Lab();
    // Empty on success, else what could not start.
    QString start();

    QList<QSslCertificate> caCertificates() const { return m_ca; }
    QSslCertificate serverCertificate() const { return m_serverCertificate; }
    QSslKey serverKey() const { return m_serverKey; }
    QString recordFolder() const { return m_dir.filePath(QStringLiteral("records")); }

private:
    QString makeCertificates();
    QString startProcess(const QString &program, const QStringList &arguments, const QString &waitHost, quint16 waitPort,
                         bool udp = false);
    QString writeNginxConfiguration();

    QTemporaryDir m_dir;
    QList<QSslCertificate> m_ca;
    QSslCertificate m_serverCertificate;
    QSslKey m_serverKey;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace probelab

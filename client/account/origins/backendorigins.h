#pragma once

#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace corvel {

// Where the client meets the vendor: the backend API origin, the public web
// site's origin and the payment provider's hosts by role. The product build
// takes them from its build settings; a test build may point them at
// loopback stubs for one run. Everything that needs one of them asks here.
struct BackendOrigins
{
    enum class PaymentRole { Invoice, HostedCheckout, Redirect, Script, Payments };

    QUrl api;
    QUrl website;
    // Indexed by PaymentRole: each https with a host and, in a test run, a port.
    QList<QUrl> payments;
    // Authorities trusted besides the system's by the window's backend
    // calls: a test run's stubs are signed by one. Empty in the product.
    QList<QSslCertificate> testAuthorities;

    // The build settings.
    static BackendOrigins product();
    // What this run uses: the build settings unless a test run replaced them.
    static const BackendOrigins &current();
    // Replaces the origins for the rest of the run (test builds only call it).
    static void replaceForRun(const BackendOrigins &origins);

    // A test run's origins from "role=origin" pairs separated by commas:
    // roles "api" and "website" are required, "invoice", "checkout",
    // "redirect", "script" and "payments" optional (else the build's hosts).
    // Each origin is "https://" + a loopback address + ":" + a port, nothing
    // more. False with the reason when anything else is given.
    static bool parseTestRun(const QString &text, BackendOrigins *origins, QString *error);

    // "https://host[:port]" without a trailing "/", as the window joins paths.
    static QString originText(const QUrl &origin);
    // The port an address of that origin has when it names none: the origin's
    // own port, 443 for the product's.
    static int defaultPort(const QUrl &origin) { return origin.port(443); }
    // Whether a URL lies on that origin's host and port ("port absent or 443"
    // on the product's origins).
    static bool sameHostAndPort(const QUrl &url, const QUrl &origin);

    QUrl payment(PaymentRole role) const { return payments.value(int(role)); }
};

} // namespace corvel

namespace corvel {

// The QML singleton "KyBackendOrigins" (module of the same name, 1.0) with the
// texts "api" and "website" of the current origins and "privacyDataControls"
// (the build's address of the API data controls, else the site's privacy
// page), made on first use.
void registerBackendOriginsType();

} // namespace corvel

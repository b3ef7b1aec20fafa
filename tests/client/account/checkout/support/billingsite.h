#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include "tests/support/https/stubhttpsserver.h"
#include "tests/support/https/testcertificateauthority.h"

// The vendor's web site and the payment provider as the checkout meets them
// in a test: stubs on loopback under a test CA that Chromium trusts through a
// private NSS database in the test's HOME, and a third stub under a CA it
// does not know. The run's origins point at them: the website, the
// provider's hosted checkout, and its payments host (the untrusted one).
class BillingSite
{
public:
    enum class Page {
        Ready,          // reports ready once its scripts ran
        NeverReady,     // its bootstrap never reports ready
        Expired,        // its bootstrap reports the hand-off expired
        ImageMissing,   // ready, but one visible image never loads
        GoesToBlog,     // navigates to the site's blog
        OpensProvider,  // once ready, opens the provider's checkout in a new window
        OpensUntrusted, // once ready, opens the untrusted host in a new window
    };

    BillingSite();
    ~BillingSite();

    // Empty on success, else why the site could not be set up.
    QString start();
    void serve(Page page);

    // The billing page of a language the checkout offers ("/zh-hant/billing/"),
    // served in that language, and a checkout URL for it.
    static QString billingPath(const QString &locale);
    static QString billingModule(const QString &locale);
    QUrl checkoutUrl(const QString &locale = QStringLiteral("de")) const;
    StubHttpsServer &website() { return *m_website; }
    StubHttpsServer &provider() { return *m_provider; }
    StubHttpsServer &untrusted() { return *m_untrusted; }

private:
    QString trustInBrowser() const;

    TestCertificateAuthority m_authority;
    TestCertificateAuthority m_otherAuthority;
    std::unique_ptr<StubHttpsServer> m_website;
    std::unique_ptr<StubHttpsServer> m_provider;
    std::unique_ptr<StubHttpsServer> m_untrusted;
};

// What every test of the real browser starts with: test paths, a person's
// desktop session and the site. Empty on success, else why the site could
// not be set up.
QString startBillingSiteForBrowser(BillingSite &site);

// Screenshots for review go under screenshots/ in the build folder.
QString checkoutScreenshotPath(const QString &name);
// Two colours of a screenshot are the same but for rounding.
bool nearColour(const QColor &a, const QColor &b);

// Waits until `done` holds or the time is up, running the event loop as the
// application's own does: QTest::qWaitFor sleeps 10 ms between its rounds,
// which every hop of the browser's work through this thread would pay.
bool waitInEventLoop(const std::function<bool()> &done, int timeoutMs);

// For the benchmarks' figures: the median of some runs (-1 for none), and
// the machine's load averages as /proc/loadavg gives them.
qint64 medianMs(QList<qint64> values);
QString machineLoad();

// Runs the program on a virtual display of its own (xvfb-run, xcb, Chromium
// without its sandbox when root, a private HOME for the NSS database):
// re-executes itself there when it is not yet, and returns the exit code
// once it ran.
int runOnVirtualDisplay(int argc, char **argv, const std::function<int(int, char **)> &program);

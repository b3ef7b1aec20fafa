/*
 * Stands up three HTTPS stubs, points the run's backend origins at them and serves a generated
 * billing page whose behaviour depends on the page kind. The order matters: runOnVirtualDisplay
 * first gives the process a fresh HOME, then start() creates the authorities, servers, origins and
 * page answers and puts the trusted CA into that HOME's database. After that serve() can switch
 * the page kind again. The free functions at the end wait, measure and compare for the tests that
 * use the site.
 */
#include "billingsite.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "client/account/checkout/checkoutpolicy.h"
#include "client/account/origins/backendorigins.h"
#include "platform/system/interactivesession.h"
#include "tests/support/process/testprocess.h"

namespace {

const QString kToken = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123_-Q");
// Both the page's window.open and the provider stub's answer use this path, so the opened window
// finds the hosted checkout.
const QString kProviderPath = QStringLiteral("/c/pay/cs_test_1");
// The limit for one run of an external tool, not for the whole setup.
constexpr int kToolWaitMs = 60000;

// The picture is encoded in memory, so the site needs no image file on disk.
QByteArray pngImage()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0xcc));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns an empty string on success. A timeout, a crash and a non-zero exit code all give the
// program's name with its standard error and Qt's error text.
QString run(const QString &program, const QStringList &arguments)
{
    ky::test::TestProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kToolWaitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError())
               + process.errorString();
    return {};
}

// The site's own name of a language in its asset names ("zh-hant").
QString assetLocale(const QString &locale)
{
    return locale.toLower();
}

// The page kind becomes three things in the document: which image it shows, the two flags in
// kyFixture, and the body of after(), which the module calls once it has copied the flags.
QByteArray page(BillingSite::Page kind, const QString &locale, const QString &provider, const QString &untrusted)
{
    using Page = BillingSite::Page;
    const QString image = kind == Page::ImageMissing ? QStringLiteral("missing.png") : QStringLiteral("plan.png");
    // Stays empty for kinds that do nothing further, which makes after() an empty function. The
    // two window kinds wait 200 ms, so their window opens after the module has set the ready flag.
    QString after;
    if (kind == Page::GoesToBlog)
        after = QStringLiteral("location.href = '/blog/';");
    else if (kind == Page::OpensProvider)
        after = QStringLiteral("setTimeout(function () { window.open('%1'); }, 200);").arg(provider + kProviderPath);
    else if (kind == Page::OpensUntrusted)
        after = QStringLiteral("setTimeout(function () { window.open('%1/pay'); }, 200);").arg(untrusted);
    // Expired and ImageMissing keep this true. An expired page therefore carries both flags, and
    // the module skips after() for it.
    const bool ready = kind != Page::NeverReady && kind != Page::GoesToBlog;
    // All six values go into one arg() call, which replaces them in a single pass: a percent sign
    // inside an inserted value is not taken for another placeholder. The locale fills %5 twice, as
    // the page's language and as the panel's text.
    return QStringLiteral(R"(<!doctype html>
<html class="ky-client-billing" lang="%5"><head><meta charset="utf-8"><title>Billing</title>
<link rel="stylesheet" href="/assets/ky-consistency-r9.css">
<script src="/assets/client-billing-bootstrap-20261022-r1.js"></script>
<script type="module" src="%6"></script>
</head><body style="margin:0;font:16px sans-serif">
<div id="account-panel" style="height:60px;background:#1f7a4d;color:#fff">%5</div>
<div id="billing-plans" style="height:120px;background:#e8eef8">ky_12m <img src="/assets/%1" width="16" height="16"></div>
<a href="/fr/privacy/">Datenschutz</a>
<script>
window.kyFixture = { ready: %2, expired: %3, after: function () { %4 } };
</script>
</body></html>)")
        .arg(image, ready ? QStringLiteral("true") : QStringLiteral("false"),
             kind == Page::Expired ? QStringLiteral("true") : QStringLiteral("false"), after, locale,
             BillingSite::billingModule(locale))
        .toUtf8();
}

// Runs after the document was parsed, as module scripts do; it imports a
// module of its own, as the site's bundles do.
const QByteArray kModule = R"(
import { shared } from "./billing-shared-r1.js";
const stages = window.kyBillingTiming.stages;
stages.module_evaluated = performance.now();
stages.handoff_requested = performance.now();
stages.handoff_verified = performance.now();
stages.session_ready = performance.now();
stages.content_layout_frame = performance.now();
window.kyBillingBoot.ready = window.kyFixture.ready;
window.kyBillingBoot.expired = window.kyFixture.expired;
if (!window.kyFixture.expired)
    window.kyFixture.after();
)";

// A classic script in the head, so it runs before the deferred module. The module writes into both
// objects and would throw if they did not exist yet.
const QByteArray kBootstrap = R"(
window.kyBillingTiming = { contract: "ky.billing.timing.v1", stages: {} };
window.kyBillingBoot = { ready: false, expired: false };
)";

} // namespace

BillingSite::BillingSite() = default;
BillingSite::~BillingSite() = default;

// Each step returns its error text at once, so a later step can rely on the earlier ones.
QString BillingSite::start()
{
    QString error = m_authority.create();
    if (error.isEmpty())
        error = m_otherAuthority.create();
    if (!error.isEmpty())
        return error;
    // Website and provider share the authority that the browser is told to trust; the third
    // server's certificate comes from the other one, so connections to it fail verification.
    m_website = std::make_unique<StubHttpsServer>(m_authority);
    m_provider = std::make_unique<StubHttpsServer>(m_authority);
    m_untrusted = std::make_unique<StubHttpsServer>(m_otherAuthority);
    for (StubHttpsServer *server : { m_website.get(), m_provider.get(), m_untrusted.get() }) {
        error = server->start();
        if (!error.isEmpty())
            return error;
    }
    // The website stub stands for two origins, api and website, as %1 appears twice. The provider
    // becomes checkout and the untrusted stub payments.
    corvel::BackendOrigins origins;
    if (!corvel::BackendOrigins::parseTestRun(QStringLiteral("api=%1,website=%1,checkout=%2,payments=%3")
                                                  .arg(m_website->origin(), m_provider->origin(), m_untrusted->origin()),
                                              &origins, &error))
        return error;
    corvel::BackendOrigins::replaceForRun(origins);
    // These two answers are set once here. serve() clears the website's script only, so they last
    // through every change of page.
    m_provider->script("GET", kProviderPath,
                       { StubAnswer::withBody("<!doctype html><title>Pay</title><p>Hosted checkout</p>", "text/html") });
    m_untrusted->script("GET", QStringLiteral("/pay"), { StubAnswer::withBody("<p>never</p>", "text/html") });
    serve(Page::Ready);
    return trustInBrowser();
}

// Needs the servers that start() creates. It clears every website answer first, so an answer a
// test scripted itself has to be added again after this call.
void BillingSite::serve(Page kind)
{
    m_website->clearScript();
    // The billing page in every language the checkout asks for, each with
    // its own module, as the site builds them.
    for (const QString &locale : corvel::supportedCheckoutLocales()) {
        m_website->script("GET", billingPath(locale),
                          { StubAnswer::withBody(page(kind, locale, m_provider->origin(), m_untrusted->origin()),
                                                 "text/html") });
        // The module's text is the same for every language and only its path differs: "de" gives
        // /assets/billing-accounts-20261024-r17-de.js.
        m_website->script("GET", BillingSite::billingModule(locale), { StubAnswer::withBody(kModule, "text/javascript") });
    }
    m_website->script("GET", QStringLiteral("/assets/client-billing-bootstrap-20261022-r1.js"),
                      { StubAnswer::withBody(kBootstrap, "text/javascript") });
    m_website->script("GET", QStringLiteral("/assets/billing-shared-r1.js"),
                      { StubAnswer::withBody("export const shared = 1;", "text/javascript") });
    m_website->script("GET", QStringLiteral("/assets/ky-consistency-r9.css"),
                      { StubAnswer::withBody("body { color: #111; }", "text/css") });
    m_website->script("GET", QStringLiteral("/assets/plan.png"), { StubAnswer::withBody(pngImage(), "image/png") });
    // Scripted for every kind, but only the ImageMissing page refers to it.
    m_website->script("GET", QStringLiteral("/assets/missing.png"), { StubAnswer::withStatus(404) });
    m_website->script("GET", QStringLiteral("/fr/privacy/"),
                      { StubAnswer::withBody("<!doctype html><title>Datenschutz</title>", "text/html") });
    m_website->script("GET", QStringLiteral("/blog/"), { StubAnswer::withBody("<p>blog</p>", "text/html") });
}

// Takes only the path from the client's own URL, so the stub answers where the client will look,
// whatever host that URL names.
QString BillingSite::billingPath(const QString &locale)
{
    return corvel::publicPreparationUrl(locale).path();
}

QString BillingSite::billingModule(const QString &locale)
{
    return QStringLiteral("/assets/billing-accounts-20261024-r17-%1.js").arg(assetLocale(locale));
}

// The token sits in the fragment, which a browser keeps to itself, so the stub never receives it
// in a request. Call it only after start(), as the origin comes from the running website stub.
QUrl BillingSite::checkoutUrl(const QString &locale) const
{
    return QUrl(m_website->origin() + billingPath(locale) + QStringLiteral("?ky_locale=%1#ky_handoff=").arg(locale)
                + kToken);
}

QString BillingSite::trustInBrowser() const
{
    // An existing cert9.db ends the function before certutil runs. The CA is thus added only to a
    // database created here, which is why each run needs a fresh HOME.
    const QString database = QDir::home().filePath(QStringLiteral(".pki/nssdb"));
    if (QFile::exists(QDir(database).filePath(QStringLiteral("cert9.db"))))
        return {};
    QDir().mkpath(database);
    // The empty password keeps certutil from prompting. The second call then adds the first
    // authority as an issuer of server certificates; the other authority is left out on purpose of
    // the untrusted stub.
    QString error = run(QStringLiteral("certutil"),
                        { "-N", "-d", "sql:" + database, "--empty-password" });
    if (error.isEmpty())
        error = run(QStringLiteral("certutil"), { "-A", "-d", "sql:" + database, "-n", "ky-test-ca", "-t", "C,,", "-i",
                                                  m_authority.certificateFile() });
    return error;
}

// Test mode redirects QStandardPaths but not QDir::home(), so the certificate database still
// follows HOME.
QString startBillingSiteForBrowser(BillingSite &site)
{
    QStandardPaths::setTestModeEnabled(true);
    corvel::setInteractiveSessionForTests(true);
    return site.start();
}

QString checkoutScreenshotPath(const QString &name)
{
    const QString build = qEnvironmentVariable("KY_BUILD_DIR", QDir::currentPath());
    const QString folder = QDir(build).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// Each channel may differ by up to 8 inclusive: red 51 matches 59 but not 60. Alpha is not
// compared.
bool nearColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

// The condition is called repeatedly, so it must bear that. The deadline is looked at only on a
// timer tick, so a long-running event handler can stretch the wait.
bool waitInEventLoop(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.hasExpired(timeoutMs))
            loop.quit();
    });
    check.start(2);
    loop.exec();
    // Asked once more, so a condition that came true just at the deadline still counts.
    return done();
}

// Sorts its own copy. An even count gives the upper middle value: 10, 20, 30, 40 has index 2 and
// yields 30. A -1 for a missing figure is sorted in like any other value.
qint64 medianMs(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

QString machineLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QStringLiteral("unknown");
}

// Runs in two passes: the first sets up the environment and replaces the process with xvfb-run,
// the second finds the variable set and runs the program.
int runOnVirtualDisplay(int argc, char **argv, const std::function<int(int, char **)> &program)
{
    if (!qEnvironmentVariableIsSet("KY_ON_VIRTUAL_DISPLAY")) {
        // The whole program again, on a display of its own that goes with it.
        qputenv("KY_ON_VIRTUAL_DISPLAY", "1");
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QTemporaryDir home;
        home.setAutoRemove(false); // the program below ends this one
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("KY_VIRTUAL_DISPLAY_HOME", home.path().toLocal8Bit());
        // With -a xvfb-run picks a free display number. The original arguments follow, program
        // name included, and execvp needs the closing null pointer.
        std::vector<char *> arguments { const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                        const_cast<char *>("-s"), const_cast<char *>("-nolisten tcp -screen 0 1024x768x24") };
        for (int i = 0; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        ::execvp("xvfb-run", arguments.data());
        // Reached only when execvp failed, as on success it does not return.
        qCritical("xvfb-run cannot start: %s", strerror(errno));
        return 1;
    }
    // Qt wants this attribute before the application object exists, and the program creates that
    // object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const int code = program(argc, argv);
    QDir(qEnvironmentVariable("KY_VIRTUAL_DISPLAY_HOME")).removeRecursively();
    return code;
}

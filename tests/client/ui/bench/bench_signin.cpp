/*
 * Times repeated sign-ins through the main window against a local HTTPS stub. The set-up starts
 * the stub, points the run's origins at it, scripts the login, capabilities and logout routes, and
 * loads the window with one mock server. Each round fills in the form, activates the submit button
 * and lets two window signals settle the result: one notes that the home is ready, the other stops
 * the clock at the next swapped frame. A logout ends the round, so the next starts from the
 * signed-out form.
 */
#include <QElapsedTimer>
#include <QQmlExpression>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

#include "client/account/origins/backendorigins.h"
#include "client/ui/windowcontext.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "tests/client/ui/account/support/backendstubs.h"
#include "tests/client/ui/shell/shellmocks.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

// From the sign-in click to the first frame of the signed-in home whose
// connect button is enabled, offscreen, with the stub answering at once over
// loopback TLS; 20 sign-ins, each after a sign-out. Prints the median and the
// 95th percentile (the goal is a median within 300 ms).
class BenchSignIn : public QObject
{
    Q_OBJECT

    static constexpr int kSignIns = 20;
    // Limit of a single wait, so that a stuck sign-in fails instead of hanging. It does not affect
    // the figures, which are taken inside the frame handler.
    static constexpr int kWaitMs = 30000;

    ContainerProps m_containerProps;
    ProtocolProps m_protocolProps;
    BackendStubs m_stubs;
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_mocks;
    std::unique_ptr<QQuickWindow> m_window;
    // Borrowed from the window's object tree; it dangles once the window is deleted.
    QObject *m_account = nullptr;

    QQuickItem *item(const char *name) const { return m_window->findChild<QQuickItem *>(QLatin1String(name)); }

    // Asked before each frame while a round runs. The button may not exist yet, so the null check
    // has to precede the property reads.
    bool homeReady() const
    {
        QQuickItem *button = item("homeConnectButton");
        return m_window->property("kySignedIn").toBool() && button && button->isVisible()
            && button->property("available").toBool() && button->property("interactive").toBool();
    }

    // Failure text for the frame wait, built after the wait has ended, so it shows the state at
    // the timeout. It copes with a missing button, which then reads as 0 in the three button
    // fields.
    QString describe() const
    {
        QQuickItem *button = item("homeConnectButton");
        return QStringLiteral("signed in %1, button %2 available %3 interactive %4, error \"%5\", requests %6")
            .arg(m_window->property("kySignedIn").toBool())
            .arg(button && button->isVisible())
            .arg(button && button->property("available").toBool())
            .arg(button && button->property("interactive").toBool())
            .arg(m_window->property("kyError").toString())
            .arg(m_stubs.requests("api").size());
    }

private slots:
    void initTestCase()
    {
        // The stubs start first because the origins parsed below are theirs.
        const QString reason = m_stubs.start();
        if (!reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the backend stubs cannot start: ") + reason);
        BackendOrigins origins;
        QString error;
        QVERIFY2(BackendOrigins::parseTestRun(QStringLiteral("api=%1,website=%2")
                                                  .arg(m_stubs.apiOrigin(), m_stubs.websiteOrigin()),
                                              &origins, &error),
                 qPrintable(error));
        // Done before the window is created, so that the account script's requests go to the stubs
        // from the start.
        BackendOrigins::replaceForRun(origins);
        // Makes a list of one answer that sets only the body. The login route is scripted once but
        // used in each round, so the benchmark relies on the stub giving the same answer again.
        const auto answer = [](const char *body) { return QVariantList { QVariantMap { { "body", body } } }; };
        m_stubs.script("api", "POST", "/api/login",
                       answer(R"({"token":"bench-token","user":{"email":"bench@example.org"}})"));
        m_stubs.script("api", "GET", "/api/client-capabilities", answer(R"({"logout":true,"feedback":true})"));
        m_stubs.script("api", "POST", "/api/logout", answer("{}"));

        registerWindowTypes(&m_containerProps, &m_protocolProps);
        QString mocksError;
        m_mocks = publishShellMocks(&m_engine, {}, &mocksError);
        QVERIFY2(m_mocks, qPrintable(mocksError));
        // One stored server, so the connect button is available once signed in.
        QQmlExpression addServer(m_engine.rootContext(), nullptr,
                                 QStringLiteral("ShellMocks.serversModel.append({ name: \"Bench\", "
                                                "serverDescription: \"OpenVPN\", serverId: \"bench\", "
                                                "isDefault: true })"));
        // A script error does not throw into C++; it is kept in the expression, hence the
        // hasError() check.
        addServer.evaluate();
        QVERIFY2(!addServer.hasError(), qPrintable(addServer.error().toString()));
        QQmlComponent window(&m_engine, QUrl(QStringLiteral("qrc:/ui/qml/main2.qml")));
        m_window.reset(qobject_cast<QQuickWindow *>(window.create()));
        QVERIFY2(m_window, qPrintable(window.errorString()));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The surface is made beside the first frame.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->property("kySurfaceReady").toBool(), kWaitMs);
        m_account = m_window->findChild<QObject *>(QStringLiteral("kyAccount"));
        QVERIFY(m_account);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_mocks.reset();
    }

    void signInToHome()
    {
        QList<double> times;
        for (int i = 0; i < kSignIns; ++i) {
            // The logout of the round before may still be under way, and the form must be back
            // before it is filled in.
            QTRY_VERIFY_WITH_TIMEOUT(!m_window->property("kySignedIn").toBool(), kWaitMs);
            m_account->setProperty("kyLoginInput", QStringLiteral("bench@example.org"));
            m_account->setProperty("kyPasswordInput", QStringLiteral("bench-password"));
            QQuickItem *submit = item("signInSubmit");
            QVERIFY(submit && submit->isVisible());
            // Two flags keep the order right: a swapped frame counts only after the home was seen
            // ready, and only the first such frame sets the time. Later swaps leave it unchanged.
            bool ready = false;
            bool framed = false;
            QElapsedTimer timer;
            double elapsed = 0;
            const QMetaObject::Connection frames =
                connect(m_window.get(), &QQuickWindow::frameSwapped, this, [&] {
                    if (ready && !framed) {
                        framed = true;
                        elapsed = double(timer.nsecsElapsed()) / 1e6;
                    }
                });
            // afterAnimating comes on the GUI thread before the scene is synchronised for
            // rendering, so a home found ready here is in the frame about to be drawn.
            const QMetaObject::Connection states =
                connect(m_window.get(), &QQuickWindow::afterAnimating, this, [&] { ready = ready || homeReady(); });
            // Started after both connections are made, so that their cost is not counted.
            timer.start();
            // The button's own signal: a synthesised click could land before
            // the form is laid out again after the sign-out.
            QVERIFY(QMetaObject::invokeMethod(submit, "activated"));
            QTRY_VERIFY2_WITH_TIMEOUT(framed, qPrintable(describe()), kWaitMs);
            // The handlers hold references to this round's locals, so both must be gone before the
            // next round begins.
            disconnect(frames);
            disconnect(states);
            times << elapsed;
            // The argument is wrapped in a QVariant because untyped parameters of QML functions
            // are exposed as QVariant. The time is already recorded, so the logout is not
            // measured.
            QVERIFY(QMetaObject::invokeMethod(m_account, "kyStop", Q_ARG(QVariant, QStringLiteral("logout"))));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->property("kySignedIn").toBool(), kWaitMs);
        std::sort(times.begin(), times.end());
        // The mean of the two middle values, indexes 9 and 10 of 20, which needs an even number of
        // runs. The 95th percentile falls on index 19, so with 20 runs it equals the slowest.
        const double median = (times.at(kSignIns / 2 - 1) + times.at(kSignIns / 2)) / 2;
        const double p95 = times.at(qMin(times.size() - 1, qsizetype(times.size() * 0.95)));
        qInfo("sign-in to the signed-in home, %d runs: median %.1f ms, 95th percentile %.1f ms, slowest %.1f ms",
              kSignIns, median, p95, times.last());
        // An exact count shows that no login was sent twice and no round passed without one.
        QCOMPARE(m_stubs.requestCount("api", "POST", "/api/login"), kSignIns);
    }
};

QTEST_MAIN(BenchSignIn)
#include "bench_signin.moc"

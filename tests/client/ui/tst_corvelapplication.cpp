/*
 * Tests the client's application object and the code around its main window against one real QML
 * window. main builds the application before the test object, initTestCase creates the window and
 * attaches it, and the mask and close tests then share it. Qt Test runs the private slots in the
 * order they are declared, so each test has to leave the window usable for the next, and the
 * force-quit flag has to stay off until the last test. The table-driven tests use no window: they
 * pass arguments and a build description to free functions and compare the results.
 */
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "client/account/checkout/checkout.h"
#include "client/ui/closerequestfilter.h"
#include "client/ui/corvelapplication.h"
#include "client/ui/privateprobes.h"
#include "client/ui/singleinstance.h"
#include "client/ui/windowcontext.h"
#include "client/ui/windowregion.h"
#include "common/logging/logger.h"
#include "platform/checkout/checkoutruntime.h"

using namespace corvel;

namespace {

// The window refuses every close and records it in closedByQml, so it survives the close tests and
// they can tell whether the event reached QML. It does not set visible, which is false by default
// for a Window, so it appears only once attachMainWindow shows it.
const QByteArray kWindowQml = "import QtQuick\n"
                              "import QtQuick.Window\n"
                              "Window {\n"
                              "    width: 200\n"
                              "    height: 100\n"
                              "    property bool closedByQml: false\n"
                              "    onClosing: (close) => { closedByQml = true; close.accepted = false }\n"
                              "}\n";

// Gives null if the running application object is of another class; main constructs a
// CorvelApplication first, so callers use the result unchecked.
CorvelApplication *application()
{
    return qobject_cast<CorvelApplication *>(QCoreApplication::instance());
}

} // namespace

// Runs inside the client's application object. The force-quit flag only ever
// goes on, so the tests that set it come last.
class TestCorvelApplication : public QObject
{
    Q_OBJECT

private:
    // Declared before the window so that it is destroyed after it: the window's QML object lives
    // in a context of this engine.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    bool closedByQml() const { return window->property("closedByQml").toBool(); }

    // Delivers the event directly, not through the queue, so closedByQml can be read as soon as it
    // returns. The result says whether a handler or filter took the event, not whether the close
    // was accepted.
    bool sendClose()
    {
        QCloseEvent close;
        return QCoreApplication::sendEvent(window.get(), &close);
    }

private slots:
    // A component that fails to compile, or whose root is not a window, leaves the pointer null.
    // The failed check then makes Qt Test skip the remaining tests, which all could otherwise use
    // a null window.
    void initTestCase()
    {
        QQmlComponent component(&engine);
        component.setData(kWindowQml, QUrl());
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        application()->attachMainWindow(window.get());
        QVERIFY(window->isVisible());
    }

    void maskFollowsTheWindow()
    {
        const QRegion rounded = roundedWindowRegion(QSize(200, 100), CorvelApplication::kWindowCornerRadius);
        QCOMPARE(window->mask(), rounded);

        // A maximised window must have no mask at all: an empty region means unclipped, so the
        // corners reach the screen edges.
        window->showMaximized();
        QCOMPARE(window->visibility(), QWindow::Maximized);
        QVERIFY(window->mask().isEmpty());

        window->showNormal();
        QCOMPARE(window->visibility(), QWindow::Windowed);
        // Sets the size explicitly, so the expected region does not depend on the size the restore
        // brings back. The new size may arrive later from the window system, hence the polling
        // comparison.
        window->resize(200, 100);
        QTRY_COMPARE(window->mask(), rounded);

        // A second size shows that the region is computed anew with the same radius, not kept from
        // 200 by 100. The last resize puts the first size back for later tests.
        window->resize(40, 30);
        QTRY_COMPARE(window->mask(), roundedWindowRegion(QSize(40, 30), CorvelApplication::kWindowCornerRadius));
        window->resize(200, 100);
    }

    void closeWithoutForceQuitReachesTheWindow()
    {
        // Precondition: with the flag on, a close takes the other route and never reaches QML, as
        // the last test shows.
        QVERIFY(!CorvelApplication::forceQuitRequested());
        window->setProperty("closedByQml", false);
        sendClose();
        QVERIFY(closedByQml());
    }

    void windowRootProperties_data()
    {
        QTest::addColumn<bool>("acceptanceHooks");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("openVpnUdpTest");

        // The property is true only when the build has acceptance hooks and an argument equals
        // this text exactly. The upper-cased form and the form with "=1" therefore both give false
        // even in a test build.
        const QString option = QStringLiteral("--ky-private-openvpn-udp-test");
        QTest::newRow("test build with the option") << true << QStringList { "KestrelYard", option } << true;
        QTest::newRow("product with the option") << false << QStringList { "KestrelYard", option } << false;
        QTest::newRow("test build without") << true << QStringList { "KestrelYard" } << false;
        QTest::newRow("other case") << true << QStringList { "KestrelYard", option.toUpper() } << false;
        QTest::newRow("with a value") << true << QStringList { "KestrelYard", option + "=1" } << false;
    }

    void windowRootProperties()
    {
        QFETCH(bool, acceptanceHooks);
        QFETCH(QStringList, arguments);
        QFETCH(bool, openVpnUdpTest);

        // A new engine for each row, so no property set for an earlier row can satisfy a check.
        QQmlEngine windowEngine;
        QQmlContext *context = windowEngine.rootContext();
        setWindowRootProperties(context, arguments, ClientBuild { acceptanceHooks });
        QCOMPARE(context->contextProperty("Debug").value<QObject *>(), &Logger::instance());
        QCOMPARE(context->contextProperty("KyPrivateOpenVpnUdpTest"), QVariant(openVpnUdpTest));
        // No row here passes the delays option, so the list is empty whatever the build.
        QCOMPARE(context->contextProperty("KyPrivateRestoreDelaysMs").toList(), QVariantList());
        QCOMPARE(context->contextProperty("IsMacOsNeBuild"), QVariant(false));
        QCOMPARE(context->contextProperty("IsPlayBuild"), QVariant(false));
    }

    // A test build takes the waits between the window's restore tries from
    // its command line; the product, or a value that is no list of positive
    // milliseconds, leaves the window its own.
    void restoreDelays_data()
    {
        QTest::addColumn<bool>("acceptanceHooks");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QVariantList>("delays");
        const QString option = QStringLiteral("--ky-private-restore-delays");
        QTest::newRow("test build, joined") << true << QStringList { "KestrelYard", option + "=45000,60000" }
                                            << QVariantList { 45000, 60000 };
        // The value may also be the argument that follows the option, not only the text after "=".
        QTest::newRow("test build, apart") << true << QStringList { "KestrelYard", option, "45000" }
                                           << QVariantList { 45000 };
        QTest::newRow("product") << false << QStringList { "KestrelYard", option + "=45000" } << QVariantList();
        QTest::newRow("not a number") << true << QStringList { "KestrelYard", option + "=soon" } << QVariantList();
        // One bad entry voids the whole list: 45000 is valid, but the 0 beside it leaves the
        // result empty.
        QTest::newRow("no wait") << true << QStringList { "KestrelYard", option + "=45000,0" } << QVariantList();
    }
    void restoreDelays()
    {
        QFETCH(bool, acceptanceHooks);
        QFETCH(QStringList, arguments);
        QFETCH(QVariantList, delays);
        QQmlEngine windowEngine;
        setWindowRootProperties(windowEngine.rootContext(), arguments, ClientBuild { acceptanceHooks });
        QCOMPARE(windowEngine.rootContext()->contextProperty("KyPrivateRestoreDelaysMs").toList(), delays);
    }

    void probeRecognition_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<bool>("acceptanceHooks");
        QTest::addColumn<int>("probe"); // -1: none

        const int checkout = int(PrivateProbe::CheckoutEnvironment);
        const int serviceReady = int(PrivateProbe::ServiceReady);
        QTest::newRow("checkout") << QByteArrayList { "--ky-private-checkout-environment" } << true << checkout;
        QTest::newRow("service ready") << QByteArrayList { "--ky-private-service-ready" } << true << serviceReady;
        QTest::newRow("cancel prepare") << QByteArrayList { "--ky-private-owned-tap-cancel-prepare" } << true
                                        << int(PrivateProbe::OwnedTapCancelPrepare);
        QTest::newRow("cancel prepare, product")
            << QByteArrayList { "--ky-private-owned-tap-cancel-prepare" } << false << -1;
        QTest::newRow("product") << QByteArrayList { "--ky-private-service-ready" } << false << -1;
        // The probe has to be the only argument. This row makes a count of 3 with the program
        // name, and gives none even though the first argument matches.
        QTest::newRow("second argument") << QByteArrayList { "--ky-private-service-ready", "x" } << true << -1;
        QTest::newRow("byte for byte") << QByteArrayList { "--ky-private-service-ready " } << true << -1;
        QTest::newRow("single dash") << QByteArrayList { "-ky-private-service-ready" } << true << -1;
        QTest::newRow("nothing") << QByteArrayList {} << true << -1;
    }

    void probeRecognition()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(bool, acceptanceHooks);
        QFETCH(int, probe);

        // The program name takes index 0, as in main. The pointers borrow from arguments, which
        // must stay unchanged until the call, and no null pointer closes the array, so only the
        // count bounds it.
        std::vector<const char *> argv { "KestrelYard" };
        for (const QByteArray &argument : arguments)
            argv.push_back(argument.constData());
        const std::optional<PrivateProbe> recognised =
            privateProbeFor(int(argv.size()), argv.data(), ClientBuild { acceptanceHooks });
        QCOMPARE(recognised ? int(*recognised) : -1, probe);
    }

    void probeLines_data()
    {
        QTest::addColumn<int>("runtime");
        QTest::addColumn<QString>("line");
        QTest::newRow("unsupported host") << int(CheckoutRuntime::UnsupportedHost)
                                          << QStringLiteral("{\"checkoutEnvironment\":\"unsupported-host\",\"accountOrPaymentActions\":false}");
        QTest::newRow("available") << int(CheckoutRuntime::Available)
                                   << QStringLiteral("{\"checkoutEnvironment\":\"available\",\"accountOrPaymentActions\":false}");
        QTest::newRow("missing") << int(CheckoutRuntime::Missing)
                                 << QStringLiteral("{\"checkoutEnvironment\":\"runtime-missing\",\"accountOrPaymentActions\":false}");
    }

    void probeLines()
    {
        QFETCH(int, runtime);
        QFETCH(QString, line);
        setCheckoutRuntimeForTests(CheckoutRuntime(runtime));
        QCOMPARE(checkoutEnvironmentLine(secureCheckoutEnvironmentStatus()), line);
        // Lifts the forced state again. The check below passes its status text directly and needs
        // no runtime.
        setCheckoutRuntimeForTests(std::nullopt);
        // The line is JSON, so a quote inside the status must come out escaped: a"b is written as
        // a\"b.
        QCOMPARE(checkoutEnvironmentLine(QStringLiteral("a\"b")),
                 QStringLiteral("{\"checkoutEnvironment\":\"a\\\"b\",\"accountOrPaymentActions\":false}"));
    }

    void instanceServerAnswersItsUser()
    {
        QVERIFY(!isAnotherInstanceRunning());
        InstanceServer server;
        QVERIFY(server.listen());
        // Has to exist before the contact is made. The server lives in this thread, so it handles
        // the contact only while wait runs the event loop.
        QSignalSpy contacted(&server, &InstanceServer::anotherStartContacted);
        QVERIFY(isAnotherInstanceRunning());
        QVERIFY(contacted.wait(20000));
        // A stale socket is replaced by the next server.
        InstanceServer next;
        QVERIFY(next.listen());
    }

    // Last: sets the process-wide force-quit flag.
    void closeRequestAwayFromTheActiveWindowForcesQuit()
    {
        CloseRequestFilter filter;
        const quintptr active = quintptr(window->winId());
        // Equal ids are left alone: the filter returns false and the flag stays off. Below, 0 and
        // the window's id differ, so the filter takes the request itself.
        QVERIFY(!filter.handleCloseRequest({ active, active }));
        QVERIFY(!CorvelApplication::forceQuitRequested());

        QVERIFY(filter.handleCloseRequest({ 0, active }));
        // Turns a missing quit into exit code 99 instead of a hang. The timer is not cancelled, so
        // it also bounds the second exec. A return of 0 shows that the quit requested before the
        // loop started still took effect.
        QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
        QCOMPARE(application()->exec(), 0);
        QVERIFY(CorvelApplication::forceQuitRequested());

        // With the flag a close quits and never reaches the window's QML.
        window->setProperty("closedByQml", false);
        // Sent from inside the loop, since a plain quit has no effect before exec runs.
        QTimer::singleShot(0, this, [this] { QVERIFY(sendClose()); });
        QCOMPARE(application()->exec(), 0);
        QVERIFY(!closedByQml());
    }

    void cleanupTestCase()
    {
        // Destroys the window while the engine and the application still exist.
        window.reset();
    }
};

// The application must come first: the test object holds a QML engine and reaches the application
// through the global instance.
int main(int argc, char **argv)
{
    CorvelApplication application(argc, argv, ClientBuild { true });
    TestCorvelApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_corvelapplication.moc"

#pragma once

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "client/account/checkout/checkout.h"
#include "tests/client/account/checkout/support/billingsite.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"

// What every test and benchmark of the checkout on the real browser shares.

// Starts the stub site for the browser and loads the browser plugin built
// with the tests; returns from the calling test function when either fails.
#define KY_START_CHECKOUT_BROWSER(site)                                                                                \
    do {                                                                                                               \
        const QString kySiteError = startBillingSiteForBrowser(site);                                                  \
        if (!kySiteError.isEmpty())                                                                                    \
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("billing site: ") + kySiteError);                                    \
        QVERIFY2(corvel::loadCheckoutBrowserPlugin(ky::test::buildPath("KY_CHECKOUT_PLUGIN")),                         \
                 "the browser plugin does not load");                                                                  \
    } while (false)

// The client's window as a checkout meets it: 900×700, shown, with a host
// item of 860×640 at (20, 40). Returns the host item, which the window owns.
inline QQuickItem *showCheckoutHost(QQuickWindow &window)
{
    window.resize(900, 700);
    auto *host = new QQuickItem(window.contentItem());
    host->setPosition({ 20, 40 });
    host->setSize({ 860, 640 });
    window.show();
    return host;
}

// The test object runs on a virtual display of its own, as QTEST_MAIN would
// run it.
#define KY_CHECKOUT_BROWSER_TEST_MAIN(TestObject)                                                                      \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return runOnVirtualDisplay(argc, argv, [](int argc, char **argv) {                                             \
            QGuiApplication application(argc, argv);                                                                   \
            TestObject test;                                                                                           \
            return QTest::qExec(&test, argc, argv);                                                                    \
        });                                                                                                            \
    }

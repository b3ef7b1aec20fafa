/*
 * Checks the set of backend origins: the built-in product values, the text that replaces them for
 * a test run, the comparison of a URL with an origin, and the values QML sees. Parsing fills an
 * object the caller owns, and it takes effect for the process only when that object is handed to
 * replaceForRun(). The tables for parsing and comparing mostly start from a valid case and change
 * one thing per row, so a failing row points to the rule concerned.
 */
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include "client/account/origins/backendorigins.h"

using corvel::BackendOrigins;

// Qt Test runs the slots in the order they are declared. qmlSingleton(), the one test here that
// replaces the origins of the process, comes last.
class TestBackendOrigins : public QObject
{
    Q_OBJECT

private slots:
    // The product's origins are https on the default port, the example
    // domains unless the build names others.
    void productOrigins()
    {
        const BackendOrigins origins = BackendOrigins::product();
        for (const QUrl &origin : { origins.api, origins.website }) {
            QCOMPARE(origin.scheme(), QStringLiteral("https"));
            // QUrl::port() gives -1 when the URL names no port; defaultPort() then supplies 443
            // for https.
            QCOMPARE(origin.port(), -1);
            QVERIFY(!origin.host().isEmpty());
            QCOMPARE(BackendOrigins::defaultPort(origin), 443);
        }
        QCOMPARE(origins.payments.size(), 5);
        QCOMPARE(BackendOrigins::originText(origins.api), "https://" + origins.api.host());
    }

    void testRun_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // A text is a comma-separated list of role=origin entries. The refused rows keep this
        // valid website entry where they can, so that the other entry is what fails.
        const QString api = QStringLiteral("api=https://127.0.0.1:4431");
        const QString website = QStringLiteral("website=https://127.0.0.2:4432");
        QTest::newRow("both origins") << api + ',' + website << true;
        QTest::newRow("with payment roles") << api + ',' + website + ",invoice=https://127.0.0.3:4433,script=https://[::1]:4434"
                                            << true;
        QTest::newRow("api only") << api << false;
        QTest::newRow("website only") << website << false;
        // A repeated role is refused even though both entries hold the same value.
        QTest::newRow("a role twice") << api + ',' + website + ',' + api << false;
        QTest::newRow("an unknown role") << api + ',' + website + ",mail=https://127.0.0.1:1" << false;
        QTest::newRow("plain http") << "api=http://127.0.0.1:4431," + website << false;
        QTest::newRow("no port") << "api=https://127.0.0.1," + website << false;
        QTest::newRow("not loopback") << "api=https://192.0.2.1:4431," + website << false;
        // Only literal loopback addresses pass. A host name is refused, even one that normally
        // resolves to loopback.
        QTest::newRow("a name") << "api=https://localhost:4431," + website << false;
        QTest::newRow("a path") << "api=https://127.0.0.1:4431/api," + website << false;
        QTest::newRow("user information") << "api=https://u@127.0.0.1:4431," + website << false;
        QTest::newRow("a query") << "api=https://127.0.0.1:4431?x," + website << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("no equals sign") << "https://127.0.0.1:4431," + website << false;
        // Besides being refused, this long text shows that the error message does not repeat its
        // input in full: testRun() requires it to stay under 300 characters.
        QTest::newRow("64 KiB") << QString(65536, u'a') << false;
    }

    // A test run names loopback https origins with a port, and nothing else.
    void testRun()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // Starting from the product values makes it visible whether a refused text has changed the
        // api origin.
        BackendOrigins origins = BackendOrigins::product();
        const BackendOrigins before = origins;
        QString error;
        QCOMPARE(BackendOrigins::parseTestRun(text, &origins, &error), accepted);
        // The error is filled exactly when the text is refused, so callers can show it without a
        // further check.
        QCOMPARE(error.isEmpty(), accepted);
        QVERIFY(error.size() < 300);
        if (!accepted) {
            QCOMPARE(origins.api, before.api);
            return;
        }
        QCOMPARE(BackendOrigins::originText(origins.api), QStringLiteral("https://127.0.0.1:4431"));
        QCOMPARE(BackendOrigins::originText(origins.website), QStringLiteral("https://127.0.0.2:4432"));
        // An origin that names a port has that port as its default, here 4432 and not 443.
        QCOMPARE(BackendOrigins::defaultPort(origins.website), 4432);
    }

    // "Port absent or 443" is the configured origin's port.
    void sameHostAndPort_data()
    {
        QTest::addColumn<QUrl>("origin");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("same");
        const QUrl product(QStringLiteral("https://www.kestrelyard.example"));
        const QUrl test(QStringLiteral("https://127.0.0.2:4432"));
        QTest::newRow("product, no port") << product << QUrl("https://www.kestrelyard.example/billing/") << true;
        QTest::newRow("product, 443") << product << QUrl("https://www.kestrelyard.example:443/x") << true;
        QTest::newRow("product, 8443") << product << QUrl("https://www.kestrelyard.example:8443/x") << false;
        // Hosts are compared whole: the name without "www" is a different host.
        QTest::newRow("product, other host") << product << QUrl("https://kestrelyard.example/x") << false;
        QTest::newRow("test, its port") << test << QUrl("https://127.0.0.2:4432/x") << true;
        // 443 is not accepted as a general https default here, because the origin's own port is
        // 4432.
        QTest::newRow("test, 443") << test << QUrl("https://127.0.0.2:443/x") << false;
    }

    void sameHostAndPort()
    {
        QFETCH(QUrl, origin);
        QFETCH(QUrl, url);
        QFETCH(bool, same);
        // The URL comes first and the origin second. Both are QUrl, so a swapped call would still
        // compile.
        QCOMPARE(BackendOrigins::sameHostAndPort(url, origin), same);
    }

    // QML reads the same origins, those of the run once replaced.
    void qmlSingleton()
    {
        // The type must be registered before the component below is compiled, or its import of
        // KyBackendOrigins fails.
        corvel::registerBackendOriginsType();
        BackendOrigins origins;
        QString error;
        QVERIFY(BackendOrigins::parseTestRun(QStringLiteral("api=https://127.0.0.1:4431,website=https://127.0.0.1:4432"),
                                             &origins, &error));
        BackendOrigins::replaceForRun(origins);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport KyBackendOrigins 1.0\n"
                          "QtObject { property string api: KyBackendOrigins.api; "
                          "property string website: KyBackendOrigins.website }",
                          QUrl());
        // create() hands ownership to the caller. Declared after the engine, the object is
        // destroyed before it. A null result means the QML did not load, and the check below
        // prints the reason.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("api").toString(), QStringLiteral("https://127.0.0.1:4431"));
        QCOMPARE(object->property("website").toString(), QStringLiteral("https://127.0.0.1:4432"));
    }
};

QTEST_GUILESS_MAIN(TestBackendOrigins)
#include "tst_backendorigins.moc"

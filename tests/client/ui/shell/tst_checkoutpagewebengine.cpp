#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "client/account/checkout/checkout.h"
#include "client/account/checkout/checkoutrecords.h"
#include "client/ui/windowcontext.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "shellmocks.h"
#include "tests/client/account/checkout/support/checkoutbrowsertest.h"

using namespace corvel;

namespace {

// Chromium under a loaded machine: generous, and only ever a bound.
constexpr int kPageWaitMs = 90000;

// A point of the billing page's account panel, clear of its text, from the
// host item's corner.
const QPoint kInsidePanel(200, 30);
const QColor kPanelColour(0x1f, 0x7a, 0x4d);
const QColor kLoadingSurface(0xF4, 0xF7, 0xF5);

QJsonObject readinessFlags()
{
    QFile file(QDir(checkoutRecordFolder()).filePath(kCheckoutReadinessFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("flags")).toObject();
}

} // namespace

// Opens checkouts over the window's host item and hands their state to the
// window through the controller stand-in's signals, as the window's checkout
// bridge does; the window's close reaches it through the stand-in.
class TestBridge : public QObject
{
    Q_OBJECT

public:
    explicit TestBridge(QObject *connection) : m_connection(connection) {}

    bool open(QQuickItem *host, const QUrl &url)
    {
        Checkout::Callbacks callbacks;
        callbacks.onState = [this](const QString &state) {
            QMetaObject::invokeMethod(m_connection, "kySecureCheckoutState", Q_ARG(QString, state));
        };
        callbacks.onClosed = [this] {
            // Gone before the window hears of it: its reaction may close again.
            m_checkout = nullptr;
            ++closed;
            QMetaObject::invokeMethod(m_connection, "kySecureCheckoutClosed");
        };
        m_checkout = createSecureCheckout(host, url, callbacks);
        return m_checkout;
    }
    Checkout *checkout() const { return m_checkout; }
    Q_INVOKABLE void close() { delete std::exchange(m_checkout, nullptr).data(); }

    int closed = 0;

private:
    QObject *m_connection;
    QPointer<Checkout> m_checkout;
};

class TestCheckoutPageWebEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        KY_START_CHECKOUT_BROWSER(m_site);
        registerWindowTypes(&m_containerProps, &m_protocolProps);
        QString mocksError;
        m_mocks = publishShellMocks(&m_engine, {}, &mocksError);
        QVERIFY2(m_mocks, qPrintable(mocksError));
        QObject *connection = m_mocks->property("connection").value<QObject *>();
        m_bridge = std::make_unique<TestBridge>(connection);
        connection->setProperty("checkoutBridge", QVariant::fromValue<QObject *>(m_bridge.get()));
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/ui/qml/main2.qml")));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        m_window->setWidth(600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The surface is made beside the first frame.
        QTRY_VERIFY(m_window->property("kySurfaceReady").toBool());
        m_page = m_window->findChild<QQuickItem *>(QStringLiteral("checkoutPage"));
        m_host = m_window->findChild<QQuickItem *>(QStringLiteral("checkoutHost"));
        QVERIFY(m_page && m_host);
    }
    void cleanupTestCase()
    {
        m_bridge->close();
        m_window.reset();
    }
    void init()
    {
        QDir(checkoutRecordFolder()).removeRecursively();
        m_bridge->closed = 0;
        QVERIFY(QMetaObject::invokeMethod(m_window.get(), "kyOpenPage", Q_ARG(QVariant, QStringLiteral("checkout"))));
        QTRY_VERIFY(m_host->isVisible() && m_host->height() > 300);
    }
    void cleanup() { m_bridge->close(); }

    // While the page loads, the host item shows the loading surface and the
    // browser stays hidden; going back closes the checkout.
    void loadingSurfaceUntilReady()
    {
        m_site.serve(BillingSite::Page::ImageMissing);
        QVERIFY(m_bridge->open(m_host, m_site.checkoutUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(readinessFlags().value("missingImages"), QJsonValue(1), kPageWaitMs);
        QCOMPARE(pageState(), QStringLiteral("loading"));
        QVERIFY(!m_bridge->checkout()->isShown());
        const QImage shot = m_window->grabWindow();
        QVERIFY(shot.save(checkoutScreenshotPath(QStringLiteral("checkout-page-loading.png"))));
        QVERIFY(nearColour(shot.pixelColor(hostPoint(kInsidePanel)), kLoadingSurface));

        QVERIFY(QMetaObject::invokeMethod(m_window.get(), "kyGoBack"));
        QVERIFY(!m_bridge->checkout());
        QCOMPARE(m_bridge->closed, 1);
        QCOMPARE(m_window->property("kyPage").toString(), QStringLiteral("plan"));
        QCOMPARE(pageState(), QStringLiteral("closed"));
    }

    // The ready page lies exactly over the host item; a dialog hides it and
    // closing the dialog shows it again.
    void readyPageOverTheHostItem()
    {
        openReady();
        QImage shot;
        const bool shown = QTest::qWaitFor(
            [&] {
                shot = m_window->grabWindow();
                return nearColour(shot.pixelColor(hostPoint(kInsidePanel)), kPanelColour);
            },
            kPageWaitMs);
        QVERIFY(shot.save(checkoutScreenshotPath(QStringLiteral("checkout-page-ready.png"))));
        QVERIFY2(shown, "the page is not over the host item; see checkout-page-ready.png");
        // Above the host item is the window's header, not the page.
        QVERIFY(!nearColour(shot.pixelColor(hostPoint(kInsidePanel - QPoint(0, 40))), kPanelColour));

        QVERIFY(QMetaObject::invokeMethod(m_window.get(), "kyConfirm", Q_ARG(QVariant, QStringLiteral("quit")),
                                          Q_ARG(QVariant, QStringLiteral("title")),
                                          Q_ARG(QVariant, QStringLiteral("message"))));
        QTRY_VERIFY(!m_host->isVisible());
        QVERIFY(!m_bridge->checkout()->isShown());
        QObject *dialog = m_window->findChild<QObject *>(QStringLiteral("confirmDialog"));
        QVERIFY(dialog && QMetaObject::invokeMethod(dialog, "reject"));
        QTRY_VERIFY(m_bridge->checkout()->isShown());
        QCOMPARE(pageState(), QStringLiteral("ready"));
    }

    // Tab reaches the host item, which hands focus into the page; Escape
    // there closes the checkout and the window returns to the plans.
    void tabIntoThePageAndEscape()
    {
        openReady();
        QQuickItem *header = m_window->findChild<QQuickItem *>(QStringLiteral("headerButton"));
        QVERIFY(header);
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        header->forceActiveFocus(Qt::TabFocusReason);
        const auto inPage = [&] {
            QQuickItem *focused = m_window->activeFocusItem();
            return focused && focused != m_host && m_host->isAncestorOf(focused);
        };
        for (int step = 0; step < 10 && !inPage() && !m_host->hasActiveFocus(); ++step)
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(inPage(), kPageWaitMs);

        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!m_bridge->checkout(), kPageWaitMs);
        QCOMPARE(m_bridge->closed, 1);
        QCOMPARE(m_window->property("kyPage").toString(), QStringLiteral("plan"));
        QCOMPARE(pageState(), QStringLiteral("closed"));
    }

private:
    void openReady()
    {
        m_site.serve(BillingSite::Page::Ready);
        QVERIFY(m_bridge->open(m_host, m_site.checkoutUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(pageState() == "ready" || pageState() == "error", kPageWaitMs);
        QCOMPARE(pageState(), QStringLiteral("ready"));
        QVERIFY(m_bridge->checkout()->isShown());
    }
    QString pageState() const { return m_page->property("checkoutState").toString(); }
    QPoint hostPoint(const QPoint &offset) const
    {
        const qreal ratio = m_window->effectiveDevicePixelRatio();
        return ((m_host->mapToScene(QPointF(0, 0)) + QPointF(offset)) * ratio).toPoint();
    }

    BillingSite m_site;
    ContainerProps m_containerProps;
    ProtocolProps m_protocolProps;
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_mocks;
    std::unique_ptr<TestBridge> m_bridge;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_page = nullptr;
    QQuickItem *m_host = nullptr;
};

KY_CHECKOUT_BROWSER_TEST_MAIN(TestCheckoutPageWebEngine)

#include "tst_checkoutpagewebengine.moc"

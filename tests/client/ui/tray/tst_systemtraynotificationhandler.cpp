/*
 * Feeds connection states, clicks and menu triggers to the tray handler and its base class, and
 * checks the icon's pixels, the enabled entries, the emitted signals and the balloons. Each slot
 * that needs a handler builds its own, so no connection state carries over between slots. Menu
 * entries are addressed by their position with separators counted, so a changed menu order affects
 * several slots at once. Balloon contents are read through a recording subclass of the base, while
 * the real tray is observed through its signals.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTranslator>
#include <QTest>

#include "client/ui/controllers/languageuicontroller.h"
#include "client/ui/tray/notificationhandler.h"
#include "client/ui/tray/systemtraynotificationhandler.h"
#include "client/ui/tray/traydot.h"
#include "desktopurlrecorder.h"

using namespace corvel;

namespace {

// The base's balloons as the platform part would get them.
class RecordingNotificationHandler : public NotificationHandler
{
public:
    QStringList shown;

protected:
    // Takes the place of the platform output and flattens a balloon to
    // "kind|title|message|milliseconds", so that a whole run can be compared as one list of
    // strings.
    void notifyInternal(MessageKind kind, const QString &title, const QString &message, int timeMs) override
    {
        shown << QStringLiteral("%1|%2|%3|%4").arg(int(kind)).arg(title, message).arg(timeMs);
    }
};

// Puts a marker before every text of one context.
class MarkingTranslator : public QTranslator
{
public:
    explicit MarkingTranslator(const char *context) : m_context(context) {}
    // A QTranslator without a loaded file reports itself empty, and installTranslator() then
    // returns false and sends no LanguageChange event.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // The comparison is by content, not by pointer. A null string for other contexts lets Qt
        // fall back to the next translator or the source text.
        return m_context == context ? QStringLiteral("T:") + QString::fromUtf8(sourceText) : QString();
    }

private:
    QByteArray m_context;
};

// Reads the pixel in the middle of the dot, away from its blended edge. The icon is requested at
// kIconSize because the dot's origin and size are given on that scale.
QColor dotCentre(SystemTrayNotificationHandler &tray)
{
    const int centre = tray_dot::kDotOrigin + tray_dot::kDotSize / 2;
    return tray.trayIcon()->icon().pixmap(tray_dot::kIconSize, tray_dot::kIconSize).toImage().pixelColor(centre, centre);
}

// Separators are kept as "-", so an index in this list is also the index in the menu's actions().
QStringList menuTexts(SystemTrayNotificationHandler &tray)
{
    QStringList texts;
    for (const QAction *action : tray.menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Written as QColor::name() returns them, in lower case and without alpha, since the tests compare
// strings.
const QString kGreen = QStringLiteral("#009f88");
const QString kRed = QStringLiteral("#d94040");
const QString kGrey = QStringLiteral("#718997");

} // namespace

// The tray: its state table, the dot, the balloons of a connected period,
// the clicks, the menu and its retranslation, the web site entry.
class TestSystemTrayNotificationHandler : public QObject
{
    Q_OBJECT

private slots:
    // The expected menu texts and balloon titles below contain this name.
    void initTestCase() { QGuiApplication::setApplicationDisplayName(QStringLiteral("KYVPN")); }

    // A handler that has not been given a state must look disconnected. The list also fixes the
    // positions other slots rely on: 0 show, 2 connect, 3 disconnect, 5 web site, 6 quit, with
    // separators at 1 and 4.
    void startsDisconnectedWithTheMenu()
    {
        SystemTrayNotificationHandler tray;
        QCOMPARE(menuTexts(tray), (QStringList{"Show KYVPN", "-", "Connect", "Disconnect", "-", "Visit Website",
                                               "Quit KYVPN"}));
        QVERIFY(tray.trayIcon()->isVisible());
        QCOMPARE(tray.trayIcon()->contextMenu(), tray.menu());
        QCOMPARE(dotCentre(tray).name(), kGrey);
        const QList<QAction *> actions = tray.menu()->actions();
        QVERIFY(actions.at(2)->isEnabled());
        QVERIFY(!actions.at(3)->isEnabled());
        // None of the three menu images is compiled in.
        for (const QAction *action : actions)
            QVERIFY(action->icon().isNull());
    }

    // Connect and Disconnect are opposites in every row: only Disconnected and Error allow
    // connecting. Green belongs to Connected and red to Error; the other six states share grey.
    void stateTable_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<bool>("connectEnabled");
        QTest::addColumn<bool>("disconnectEnabled");
        QTest::newRow("Unknown") << 0 << kGrey << false << true;
        QTest::newRow("Disconnected") << 1 << kGrey << true << false;
        QTest::newRow("Preparing") << 2 << kGrey << false << true;
        QTest::newRow("Connecting") << 3 << kGrey << false << true;
        QTest::newRow("Connected") << 4 << kGreen << false << true;
        QTest::newRow("Disconnecting") << 5 << kGrey << false << true;
        QTest::newRow("Reconnecting") << 6 << kGrey << false << true;
        QTest::newRow("Error") << 7 << kRed << true << false;
    }

    // Sets two states on one handler, and the first always differs from the one under test: the
    // Error row starts at Connected, every other row at Error.
    void stateTable()
    {
        QFETCH(int, state);
        QFETCH(QString, dot);
        QFETCH(bool, connectEnabled);
        QFETCH(bool, disconnectEnabled);
        SystemTrayNotificationHandler tray;
        // From the other end of the table, so every flag has to change.
        tray.setConnectionState(state == Vpn::Error ? Vpn::Connected : Vpn::Error);
        tray.setConnectionState(Vpn::ConnectionState(state));
        const QList<QAction *> actions = tray.menu()->actions();
        QCOMPARE(dotCentre(tray).name(), dot);
        QCOMPARE(actions.at(2)->isEnabled(), connectEnabled);
        QCOMPARE(actions.at(3)->isEnabled(), disconnectEnabled);
    }

    // With no base image to load, the result must still have full size, with the dot at (53, 53)
    // and transparency at (10, 10). The colour follows the state image's name: "x/error.png" gives
    // red even with a folder in front, while upper-case "ACTIVE.PNG" gives grey.
    void dotWithoutTheApplicationImage()
    {
        const QImage icon = tray_dot::iconImage(QStringLiteral(":/no/such/image.png"), QStringLiteral("x/error.png"));
        QCOMPARE(icon.size(), QSize(tray_dot::kIconSize, tray_dot::kIconSize));
        QCOMPARE(icon.pixelColor(53, 53).name(), kRed);
        QCOMPARE(icon.pixelColor(10, 10).alpha(), 0);
        QCOMPARE(tray_dot::colourFor(QStringLiteral("ACTIVE.PNG")).name(), kGrey);
    }

    void balloons_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QStringList>("shown");
        const QString up = QStringLiteral("0|KYVPN|VPN Connected|2000");
        const QString down = QStringLiteral("0|KYVPN|VPN Disconnected|2000");
        // States 5 and 1 together bring a single "down" balloon. The next two rows never reach 4,
        // so their way back to 1 stays silent.
        QTest::newRow("connected period") << QList<int>{2, 3, 4, 5, 1} << QStringList{up, down};
        QTest::newRow("failed attempt") << QList<int>{2, 3, 7, 1} << QStringList{};
        QTest::newRow("cancelled attempt") << QList<int>{2, 3, 5, 1} << QStringList{};
        // Traced: 4 up, 1 down, the repeated 1 nothing, 4 up, 6 nothing, 4 up again, 1 down.
        // Coming back from Reconnecting is thus announced, but leaving for it is not.
        QTest::newRow("two periods") << QList<int>{4, 1, 1, 4, 6, 4, 1} << QStringList{up, down, up, up, down};
        QTest::newRow("error after connected") << QList<int>{4, 7, 1} << QStringList{up, down};
    }

    void balloons()
    {
        QFETCH(QList<int>, states);
        QFETCH(QStringList, shown);
        RecordingNotificationHandler handler;
        QSignalSpy announced(&handler, &NotificationHandler::notificationShown);
        for (const int state : states)
            handler.setConnectionState(Vpn::ConnectionState(state));
        QCOMPARE(handler.shown, shown);
        // The signal must be emitted once for each balloon, and not at all for the silent rows.
        QCOMPARE(announced.count(), shown.count());
    }

    // The signal carries only title and message, so kind and display time are left to balloons().
    void trayBalloonsFollowTheBase()
    {
        SystemTrayNotificationHandler tray;
        QSignalSpy announced(&tray, &NotificationHandler::notificationShown);
        tray.setConnectionState(Vpn::Connected);
        tray.setConnectionState(Vpn::Disconnected);
        QCOMPARE(announced.count(), 2);
        QCOMPARE(announced.at(0), (QVariantList{"KYVPN", "VPN Connected"}));
        QCOMPARE(announced.at(1), (QVariantList{"KYVPN", "VPN Disconnected"}));
    }

    void clicks_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("raises");
        QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << true;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
        QTest::newRow("context click") << int(QSystemTrayIcon::Context) << false;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
    }

    void clicks()
    {
        QFETCH(int, reason);
        QFETCH(bool, raises);
        SystemTrayNotificationHandler tray;
        QSignalSpy raised(&tray, &NotificationHandler::raiseRequested);
        // Emitting the icon's own signal stands in for a real click, so no desktop tray has to
        // deliver one.
        emit tray.trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(raised.count(), raises ? 1 : 0);
    }

    // A disabled action ignores trigger(), so each row names a state that enables its entry:
    // Connect needs Disconnected, Disconnect works while Connecting. The signals are kept as
    // SIGNAL() strings so that they can be column data, which means their names are checked only
    // at run time.
    void menuEntries_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("state"); // one in which the entry is enabled
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("show") << 0 << int(Vpn::Connected) << QByteArray(SIGNAL(raiseRequested()));
        QTest::newRow("connect") << 2 << int(Vpn::Disconnected) << QByteArray(SIGNAL(connectRequested()));
        QTest::newRow("disconnect") << 3 << int(Vpn::Connecting) << QByteArray(SIGNAL(disconnectRequested()));
        QTest::newRow("quit") << 6 << int(Vpn::Error) << QByteArray(SIGNAL(quitRequested()));
    }

    void menuEntries()
    {
        QFETCH(int, entry);
        QFETCH(int, state);
        QFETCH(QByteArray, signal);
        SystemTrayNotificationHandler tray;
        tray.setConnectionState(Vpn::ConnectionState(state));
        QSignalSpy requested(&tray, signal.constData());
        QSignalSpy raised(&tray, &NotificationHandler::raiseRequested);
        QSignalSpy quit(&tray, &NotificationHandler::quitRequested);
        tray.menu()->actions().at(entry)->trigger();
        QCOMPARE(requested.count(), 1);
        // Guards against an entry setting off a second request. For show and quit, one of these
        // spies watches the same signal as requested, so the sum is 1; for connect and disconnect
        // it must be 0.
        QCOMPARE(raised.count() + quit.count(), entry == 0 || entry == 6 ? 1 : 0);
    }

    // Compares the action pointers, so rebuilding the menu with equal texts would fail. The
    // translator is gone before the texts are read, so the marker can only come from texts already
    // stored in the actions.
    void retranslationKeepsTheActions()
    {
        SystemTrayNotificationHandler tray;
        const QList<QAction *> before = tray.menu()->actions();
        MarkingTranslator translator("SystemTrayNotificationHandler");
        QCoreApplication::installTranslator(&translator);
        tray.onTranslationsUpdated();
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(tray.menu()->actions(), before);
        QCOMPARE(menuTexts(tray), (QStringList{"T:Show KYVPN", "-", "T:Connect", "T:Disconnect", "-",
                                               "T:Visit Website", "T:Quit KYVPN"}));
    }

    // The handler exists before the translator is installed and gets no update call, so the
    // message must be looked up when the balloon is made. The context is the base class's name,
    // and the title carries no marker.
    void balloonTextsAreTranslated()
    {
        RecordingNotificationHandler handler;
        MarkingTranslator translator("NotificationHandler");
        QCoreApplication::installTranslator(&translator);
        handler.setConnectionState(Vpn::Connected);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(handler.shown, QStringList{"0|KYVPN|T:VPN Connected|2000"});
    }

    // The first trigger comes before any address is set and must open the site origin. Two updates
    // follow without a click between them, so "/de/" must never be opened and the second trigger
    // opens "/fr/".
    void visitWebsiteOpensTheLastAddress()
    {
        DesktopUrlRecorder recorder;
        SystemTrayNotificationHandler tray;
        QAction *visit = tray.menu()->actions().at(5);
        visit->trigger();
        tray.updateWebsiteUrl(QStringLiteral("https://www.kestrelyard.example/de/"));
        tray.updateWebsiteUrl(QStringLiteral("https://www.kestrelyard.example/fr/"));
        visit->trigger();
        QCOMPARE(recorder.opened, (QList<QUrl>{QUrl(LanguageUiController::siteOrigin()),
                                               QUrl("https://www.kestrelyard.example/fr/")}));
    }
};

// Tray icon and menu come from Qt Widgets and need a full QApplication, which the guiless main
// would not create.
QTEST_MAIN(TestSystemTrayNotificationHandler)
#include "tst_systemtraynotificationhandler.moc"

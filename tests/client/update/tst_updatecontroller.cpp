/*
 * Drives the update controller and the window-side object on top of it through scripted scenarios,
 * to pin down when an automatic check starts and what the window gets to see. Time and the
 * application's active state come from lambdas handed to the controller, so minutes pass by adding
 * to a number, while the updater talks to a stub host over real requests. A status change travels
 * from the updater's callback to the controller's signal and from there to the window object,
 * where the tests count and read it. The host and the settings are created once and shared, so
 * each test function or row first clears the host's script.
 */
#include <QTest>

#include <QSignalSpy>

#include "client/update/controllers/updatecontroller.h"
#include "client/update/controllers/updateuicontroller.h"
#include "client/update/kyupdater.h"
#include "common/settings/secureappsettingsrepository.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"
#include "updatetestkit.h"

using namespace corvel;
using namespace updatetest;

// The automatic update check and the window's face of the updater, on a
// clock and an application state of the test's own, with the real updater
// against the stub update host.
class TestUpdateController : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test. The order matters: the settings repository is built on the key
    // store, so the store's availability is asked first.
    void initTestCase()
    {
        m_settings = std::make_unique<KeyringSettings>();
        if (!m_settings->available())
            KY_FIXTURE_UNAVAILABLE(m_settings->unavailableReason());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
        const QString error = m_host.start();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE("the stub update host: " + error);
    }

    // Qt Test calls this before each test function and each data row. Without it, an answer
    // scripted for one row, such as the status 500, could still be waiting when the next row asks
    // for the manifest.
    void init()
    {
        m_host.stub().clearScript();
        m_host.stub().clearRequests();
    }

    // Steps: "poll", "manual", "active", "inactive", "advance <ms>",
    // "settle" (until the updater is not busy), "checks <n>" (checks started
    // so far), "state <word>".
    void poll_data()
    {
        // Each row holds the saved setting, the kind of answer the host gives and the steps to
        // replay in order. A "checks" step states the total since the row began, not the number
        // since the last such step.
        QTest::addColumn<bool>("autoCheck");
        QTest::addColumn<QString>("manifest"); // current, error, available, hang
        QTest::addColumn<QStringList>("steps");

        // With the setting off, two polls 600 s apart start nothing. The manual request is then
        // the one check counted, and a poll another 600 s later leaves the total at 1.
        QTest::newRow("off: nothing starts, the status still follows")
            << false << "current"
            << QStringList { "poll", "advance 600000", "poll", "checks 0", "manual", "settle", "state current",
                             "checks 1", "advance 600000", "poll", "checks 1" };
        // No "poll" step stands between "active" and "checks 1", so the change of application
        // state has to start the check itself, and before the call returns.
        QTest::newRow("inactive: none; becoming active polls at once")
            << true << "current"
            << QStringList { "inactive", "poll", "advance 600000", "poll", "checks 0", "active", "checks 1",
                             "settle", "state current" };
        // The boundary is exact: at 59999 ms after the failed check a poll does nothing, and 1 ms
        // later it starts the second check.
        QTest::newRow("check-error: again after 60 s")
            << true << "error"
            << QStringList { "poll", "checks 1", "settle", "state check-error", "advance 59999", "poll", "checks 1",
                             "advance 1", "poll", "checks 2" };
        // The polls fall at 60000, 299999 and 300000 ms after the first. The one at 60000 shows
        // that the shorter delay after an error does not apply here, and only the last starts a
        // check.
        QTest::newRow("current: again after 300 s")
            << true << "current"
            << QStringList { "poll", "settle", "state current", "advance 60000", "poll", "advance 239999", "poll",
                             "checks 1", "advance 1", "poll", "checks 2" };
        // 600 s is longer than both retry delays, so it is the waiting update, not an interval
        // still running, that holds back the second check.
        QTest::newRow("available: none while it waits")
            << true << "available"
            << QStringList { "poll", "settle", "state available", "advance 600000", "poll", "checks 1" };
        // The manifest request gets no complete answer here, so the updater stays in "checking"
        // while the test's clock moves on. This row starts that check by hand, the next one by a
        // poll.
        QTest::newRow("busy: none while a check runs")
            << true << "hang"
            << QStringList { "manual", "state checking", "advance 600000", "poll", "checks 1" };
        QTest::newRow("pending: one automatic check at a time")
            << true << "hang"
            << QStringList { "poll", "checks 1", "advance 600000", "poll", "checks 1" };
    }

    void poll()
    {
        QFETCH(bool, autoCheck);
        QFETCH(QString, manifest);
        QFETCH(QStringList, steps);

        // The setting and the host's answer are put in place before the controller exists, so it
        // meets them from its first poll.
        m_appSettings->setAutoUpdateCheck(autoCheck);
        serve(manifest);
        // Both variables are captured by reference below. Changing them in a step is what the
        // controller sees the next time it asks, and real time never moves this clock.
        qint64 now = 5000;
        Qt::ApplicationState applicationState = Qt::ApplicationActive;
        auto *updater = new KyUpdater(kCurrentVersion, m_host.sources());
        UpdateController controller(m_appSettings.get(), updater,
                                    { [&] { return now; }, [&] { return applicationState; }, false });
        UpdateUiController ui(&controller);
        QSignalSpy statusChanges(&ui, &UpdateUiController::kyStatusChanged);
        int checks = 0;
        int callbacks = 0;
        QString lastState;
        // The capture copies the present callback before the assignment replaces it, so the
        // wrapper counts a change and then passes it on. It has to be installed after the
        // controller is built and must keep forwarding, or nothing further up hears of changes.
        updater->statusCallback = [&, forward = updater->statusCallback] {
            ++callbacks;
            forward();
        };
        // A check is counted on entry into "checking" from another state. Several status changes
        // within one check, for example with the state still "checking", therefore count once.
        connect(&controller, &UpdateController::kyStatusChanged, this, [&] {
            const QString state = ui.kyStatus().value("state").toString();
            if (state == "checking" && lastState != "checking")
                ++checks;
            lastState = state;
        });

        for (const QString &step : steps) {
            // The verb is the text before the first space and the value is all that follows:
            // "advance 59999" gives "advance" and "59999", while "poll" gives an empty value.
            const QString verb = step.section(' ', 0, 0);
            const QString value = step.section(' ', 1);
            if (verb == "poll") {
                controller.poll();
            } else if (verb == "manual") {
                ui.checkForUpdates();
                QVERIFY(ui.kyStatus().value("manual").toBool());
            } else if (verb == "active" || verb == "inactive") {
                // The variable changes before the notification, so the state passed in and the
                // state the controller can ask for agree.
                applicationState = verb == "active" ? Qt::ApplicationActive : Qt::ApplicationInactive;
                controller.onApplicationStateChanged(applicationState);
            } else if (verb == "advance") {
                now += value.toLongLong();
            } else if (verb == "settle") {
                // This waits in real time, up to 30 s, with the event loop running so that the
                // network answer can arrive. The controller's clock stands still meanwhile, which
                // keeps the interval rows exact.
                QVERIFY2(QTest::qWaitFor([&] { return !ui.kyStatus().value("busy").toBool(); }, 30000),
                         qPrintable(step));
            } else if (verb == "checks") {
                // The message carries the step and the actual count, so "checks 2: 1" means that
                // two were expected and one had started.
                QVERIFY2(checks == value.toInt(), qPrintable(QStringLiteral("%1: %2").arg(step).arg(checks)));
            } else if (verb == "state") {
                QCOMPARE(ui.kyStatus().value("state").toString(), value);
            } else {
                // A misspelt step fails the row instead of being passed over.
                QFAIL(qPrintable("unknown step " + step));
            }
        }
        // Every change of the updater's status reached the window.
        QVERIFY(callbacks > 0);
        QCOMPARE(statusChanges.count(), callbacks);
    }

    // Checks the window object's values before any check has run, then the signals it passes on.
    void theWindowsFace()
    {
        auto *updater = new KyUpdater(kCurrentVersion, m_host.sources());
        UpdateController controller(m_appSettings.get(), updater,
                                    { [] { return qint64(0); }, [] { return Qt::ApplicationActive; }, false });
        UpdateUiController ui(&controller);
        QCOMPARE(ui.version(), QString());
        QCOMPARE(ui.releaseInfoText(), QString()); // the version alone: no release date in this product
        QVERIFY(!ui.isStoreUpdate());
        QVERIFY(!ui.isCheckRunning());
        QCOMPARE(ui.updateState(), 0);
        QCOMPARE(ui.kyStatus().value("state").toString(), controller.status().value("state").toString());
        QVERIFY(!ui.launchKyUpdate("en")); // nothing is ready to hand over

        // Pairs each controller signal with the one the window object must emit for it. The names
        // match except for updateCheckRunningChanged, which comes out as isCheckRunningChanged.
        const QList<std::pair<void (UpdateController::*)(), void (UpdateUiController::*)()>> forwarded {
            { &UpdateController::updateFound, &UpdateUiController::updateFound },
            { &UpdateController::updateNotFound, &UpdateUiController::updateNotFound },
            { &UpdateController::updateCheckFailed, &UpdateUiController::updateCheckFailed },
            { &UpdateController::updateStateChanged, &UpdateUiController::updateStateChanged },
            { &UpdateController::updateCheckRunningChanged, &UpdateUiController::isCheckRunningChanged },
            { &UpdateController::kyStatusChanged, &UpdateUiController::kyStatusChanged },
        };
        for (const auto &[source, target] : forwarded) {
            // A fresh spy for each pair keeps the counts apart. Emitting a Qt signal is an
            // ordinary member call, so the source can be fired through its pointer, and a count of
            // 2 would reveal a double connection.
            QSignalSpy spy(&ui, target);
            (controller.*source)();
            QCOMPARE(spy.count(), 1);
        }
    }

    // A null controller is a permitted state: the getters return empty or zero values. The last
    // four calls have no result to compare, and the test passes if they return.
    void withoutAController()
    {
        UpdateUiController ui(nullptr);
        QCOMPARE(ui.version(), QString());
        QCOMPARE(ui.releaseInfoText(), QString());
        QCOMPARE(ui.kyStatus(), QVariantMap());
        QVERIFY(ui.tags().isEmpty());
        QCOMPARE(ui.updateState(), 0);
        QVERIFY(!ui.launchKyUpdate("en"));
        ui.checkForUpdates();
        ui.update();
        ui.install();
        ui.retry();
    }

private:
    // Sets the host's answer to the manifest request. A word other than "error", "hang" or
    // "current" gets the unaltered manifest, which is how "available" works.
    void serve(const QString &manifest)
    {
        if (manifest == "error") {
            m_host.stub().script("GET", kManifestPath, { StubAnswer::withStatus(500) });
        } else if (manifest == "hang") {
            StubAnswer hang;
            hang.ending = StubAnswer::Ending::Hang;
            m_host.stub().script("GET", kManifestPath, { hang });
        } else {
            // The digest only needs the right form, 64 hexadecimal characters, because no step
            // here asks for an install.
            QJsonObject document = m_host.manifest(1048576, QString(64, 'a'));
            if (manifest == "current") {
                // toObject() returns a copy, so the changed object has to be written back into the
                // document to take effect.
                QJsonObject latest = document.value("latest").toObject();
                latest["version"] = "4.9.9.999"; // older than this client
                document["latest"] = latest;
            }
            m_host.serveManifest(toJson(document));
        }
    }

    // Members are destroyed in reverse order, so the repository goes before the key store it was
    // built on.
    std::unique_ptr<KeyringSettings> m_settings;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;
    UpdateHost m_host;
};

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// here, after the definition.
QTEST_MAIN(TestUpdateController)
#include "tst_updatecontroller.moc"

/*
 * Times two things: refilling a list model while a QML ListView shows it, and marking news read
 * while the settings already hold many read ids. The first takes each model from makeFedModel but
 * replaces its feed with a bare update call, then forces the view to lay out, so the view's work
 * is counted with the model's. The second runs against a real settings store, and storeWriteAlone
 * times the write by itself so that the two figures can be compared. Both storage benchmarks
 * depend on a usable keyring and bail out through KY_FIXTURE_UNAVAILABLE without one.
 */
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "accountmodelset.h"
#include "common/settings/secureappsettingsrepository.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"

using namespace corvel;
using namespace accountfixtures;

// Refilling a list of 1,000 rows, with a list view showing it, and marking
// an announcement read with 1,000 read ones stored: each is meant to fit in
// one frame at 60 Hz (16 ms).
class BenchAccountModels : public QObject
{
    Q_OBJECT

private slots:
    // Rows are named after the models, so a single one can be run by its name.
    void updateWithListView_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"ApiServicesModel", "ApiSubscriptionPlansModel", "ApiCountryModel", "ApiDevicesModel",
                                 "NewsModel"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void updateWithListView()
    {
        QFETCH(QString, name);
        // Declared before the engine and the window, so the model is destroyed after the view that
        // reads from it.
        FedModel fed = makeFedModel(name);
        QAbstractItemModel *model = fed.model.get();
        const QJsonArray entries = wellFormedEntries(1000);
        QJsonObject reply{{"services", entries}};
        // Only the update itself, as its caller makes it.
        std::function<void()> update;
        // feed is passed over because it also builds a reply and sets indexes or read marks, which
        // would be timed too. The casts find the concrete type; the QVERIFY below stops a model
        // that none of them matches.
        if (auto *services = qobject_cast<ApiServicesModel *>(model))
            update = [services, reply] { services->updateModel(reply); };
        else if (auto *plans = qobject_cast<ApiSubscriptionPlansModel *>(model))
            update = [plans, entries] { plans->updateModel(entries); };
        else if (auto *countries = qobject_cast<ApiCountryModel *>(model))
            update = [countries, entries] { countries->updateModel(entries, "c500"); };
        else if (auto *devices = qobject_cast<ApiDevicesModel *>(model))
            update = [devices, entries] { devices->updateModel(entries, "uuid-1"); };
        else if (auto *news = qobject_cast<NewsModel *>(model))
            update = [news, entries] { news->updateModel(entries); };
        QVERIFY(update);

        QQmlEngine engine;
        // Has to be set before the component is created, since the ListView binds to testModel at
        // that moment.
        engine.rootContext()->setContextProperty("testModel", model);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Window { width: 300; height: 600; visible: true\n"
                          "  property alias view: list\n"
                          "  ListView { id: list; anchors.fill: parent; model: testModel\n"
                          "    delegate: Text { width: 300; height: 24; text: index } } }",
                          QUrl());
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        // The view must have its size and be on screen first, or the timing would leave out the
        // delegates.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *view = window->property("view").value<QQuickItem *>();

        // The first refill also pays for the view's first delegates.
        update();
        // A ListView puts off its reaction to model changes until the next frame; forceLayout
        // makes it happen now, inside the measured time.
        QMetaObject::invokeMethod(view, "forceLayout");
        QBENCHMARK {
            update();
            QMetaObject::invokeMethod(view, "forceLayout");
        }
        // The bound is 500 and not 1000 because the devices model lists only gateway_account
        // entries, which are the odd half of the 1,000.
        QVERIFY(model->rowCount() >= 500);
    }

    void markAsReadWithThousandStored()
    {
        KeyringSettings settings;
        if (!settings.available())
            KY_FIXTURE_UNAVAILABLE(settings.unavailableReason());
        SecureAppSettingsRepository repository(settings.store());
        QStringList stored;
        for (int i = 0; i < 1000; ++i)
            stored << QStringLiteral("read-%1").arg(i);
        // Stored before the NewsModel is built on this repository, so it starts out with 1,000
        // read ids.
        repository.setReadNewsIds(stored);
        NewsModel model(&repository);
        // QBENCHMARK runs its body as often as it sees fit, and every pass needs a row not yet
        // read, so there are far more rows than one pass would use.
        model.updateModel(wellFormedEntries(4000));

        int row = 0;
        QBENCHMARK {
            model.markAsRead(row++);
        }
        // row has counted the passes. Had it gone beyond the rows, later marks would have hit
        // nothing. The ids news-N and read-N never coincide, so each pass adds exactly one: 25
        // passes leave 1,025 ids.
        QVERIFY(row <= model.rowCount());
        QCOMPARE(repository.getReadNewsIds().size(), 1000 + row);
    }

    // The settings store's share: writing the same list of 1,001 ids alone.
    void storeWriteAlone()
    {
        KeyringSettings settings;
        if (!settings.available())
            KY_FIXTURE_UNAVAILABLE(settings.unavailableReason());
        SecureAppSettingsRepository repository(settings.store());
        QStringList ids;
        // The bound is inclusive, which gives the length the list has after one mark on top of
        // 1,000.
        for (int i = 0; i <= 1000; ++i)
            ids << QStringLiteral("read-%1").arg(i);
        QBENCHMARK {
            repository.setReadNewsIds(ids);
        }
        QCOMPARE(repository.getReadNewsIds().size(), 1001);
    }
};

// Showing a window needs a GUI application object, which QTEST_MAIN creates. The moc file is
// included because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(BenchAccountModels)
#include "bench_accountmodels.moc"

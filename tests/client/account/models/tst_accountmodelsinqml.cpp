/*
 * Puts each model that accountModelNames() lists through two trials: a real ListView that reads
 * its roles by name, and a flood of malformed JSON. In the first, listViewSource() writes QML
 * whose delegates hand what they read to a RowRecorder, and the test compares that with direct
 * data() calls. In the second, hostileEntries() builds the input, and readEverything() and
 * callGetters() then touch the roles and getters after a feed. Both trials fix the time zone
 * before they make the model, since date texts can depend on it.
 */
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "accountmodelset.h"
#include "modelfixtures.h"

using namespace corvel;
using namespace accountfixtures;

namespace {

// What each delegate saw of its row, by role name.
class RowRecorder : public QObject
{
    Q_OBJECT
public:
    // Keyed by row, so a delegate that reports twice, on completion and again on a change,
    // replaces its earlier values instead of adding a second entry.
    QMap<int, QVariantMap> rows;
    Q_INVOKABLE void record(int row, const QVariantMap &values) { rows.insert(row, values); }
};

// A window with a list over the model whose delegates read every role by
// name, as the account pages do.
QByteArray listViewSource(const QAbstractItemModel &model)
{
    // Each role becomes one member of a JavaScript object: a role called name gives "name":
    // model.name. The order of the role hash doesn't matter, since values are looked up by name
    // later.
    QStringList reads;
    const auto roles = model.roleNames();
    for (const QByteArray &name : roles)
        reads << QStringLiteral("\"%1\": model.%1").arg(QString::fromLatin1(name));
    // The parentheses around the braces make QML take them as an object literal and not as a block
    // of statements. The view is 400 high and a delegate 20, so 20 rows fit, and the 6 rows the
    // test feeds at most all get a delegate without scrolling.
    return QStringLiteral("import QtQuick\n"
                          "Window {\n"
                          "    width: 200; height: 400; visible: true\n"
                          "    property alias view: list\n"
                          "    ListView {\n"
                          "        id: list\n"
                          "        anchors.fill: parent\n"
                          "        model: testModel\n"
                          "        delegate: Item {\n"
                          "            width: 200; height: 20\n"
                          "            property var values: ({ %1 })\n"
                          "            onValuesChanged: recorder.record(index, values)\n"
                          "            Component.onCompleted: recorder.record(index, values)\n"
                          "        }\n"
                          "    }\n"
                          "}\n")
        .arg(reads.join(QStringLiteral(", ")))
        .toUtf8();
}

// Every odd value a key can hold: wrong JSON types, extremes, huge texts
// and date-times of every strange form.
QList<QJsonValue> oddValues()
{
    // There are 35 values, and the helpers below take the count from the list, so it can grow
    // freely. 2147483648 is one more than a 32-bit int holds, and 30 February is a day that
    // doesn't exist. The known service types are here too, so that odd fields also land in rows of
    // a type the models treat specially.
    return {QJsonValue(QJsonValue::Null),
            true,
            false,
            0,
            -1,
            2147483648.0,
            -1e308,
            0.5,
            QString(),
            "false",
            "true",
            QString(64 * 1024, QLatin1Char('x')),
            QString(64 * 1024, QChar(0xD800)), // lone surrogates
            QJsonArray{1, "a", QJsonObject()},
            QJsonObject{{"a", 1}},
            "2026-02-30T00:00:00Z",
            "2026-05-01T24:00:00Z",
            "2026-03-29T02:30:00",
            "Sun Mar 29 02:30:00 2026",
            "Fri May 1 10:00:00 2026",
            "+275760-09-13T00:00:00Z",
            "-0001-01-01T00:00:00Z",
            "2026-05-01T10:00:00+25:00",
            "9999-12-31T23:59:59.999Z",
            "0000-00-00",
            "2026-05-01T10:00:00.123456789Z",
            "2026-05-01",
            "10:00",
            QString(QChar(0)),
            "corvel-free",
            "corvel-premium",
            "gateway_account",
            "country_config",
            "qrc:",
            "   "};
}

// One list serves all the models, so a hostile entry carries the keys of services, plans, news and
// the rest at once. A key that is left out here is not tried with odd values.
const QStringList kKeys{
    "id", "title", "content", "body", "icon", "link", "timestamp", "server_country_name", "server_country_code",
    "server_country_code_l10n", "source_type", "installation_uuid", "os_version", "last_downloaded",
    "worker_last_updated", "service_type", "service_protocol", "store_endpoint", "is_available",
    "service_description", "subscription", "service_info", "support_info", "available_countries",
    "service_name", "description", "card_description", "terms_of_use_url", "privacy_policy_url", "end_date",
    "subscription_plans", "benefits", "min_price_label", "billing_period", "price_label", "price_amount",
    "subtitle", "recommended", "checkout_url", "store_product_id", "has_free_trial", "trial_days",
    "subscription_end_date", "subscription_description", "is_renewal_available", "active_device_count",
    "max_device_count", "issued_configs", "services", "user_country_code", "config_version", "api_config",
    "is_in_app_purchase", "telegram", "email", "billing_email", "website_name", "website"};

// The i-th hostile entry: every key holds an odd value, shifted per key, and
// the nested objects hold hostile entries of their own.
QJsonObject hostileEntry(int i, int depth = 1)
{
    const QList<QJsonValue> odd = oddValues();
    QJsonObject entry;
    for (int k = 0; k < kKeys.size(); ++k) {
        // With 35 odd values there are 36 picks, and the last one stands for a nested entry. In
        // entry 16, service_description is key 19, so 16 + 19 = 35 and it becomes an object made
        // by hostileEntry(17, 0). At depth 0 the same pick wraps round to value 0, JSON null,
        // which ends the recursion.
        const int pick = (i + k) % (odd.size() + 1);
        entry.insert(kKeys.at(k), pick == odd.size() && depth > 0 ? QJsonValue(hostileEntry(i + 1, depth - 1))
                                                                  : odd.at(pick % odd.size()));
    }
    return entry;
}

QJsonArray hostileEntries()
{
    QJsonArray entries;
    // One entry for each pick, 36 in all, so over the whole array every key takes each odd value
    // once and is a nested object once.
    const int count = int(oddValues().size()) + 1;
    for (int i = 0; i < count; ++i)
        entries.append(hostileEntry(i));
    // The bare values follow as array elements, since an element need not be an object at all.
    for (const QJsonValue &value : oddValues())
        entries.append(value);
    return entries;
}

// Every role of every row, and one row and one role past the end.
void readEverything(const QAbstractItemModel &model)
{
    const auto roles = model.roleNames();
    // The bound is inclusive on purpose: the last pass asks for a row that doesn't exist. On an
    // empty model that is the only pass.
    for (int row = 0; row <= model.rowCount(); ++row) {
        // The range starts one below the first role of the services and plans models and runs past
        // their last ones, so numbers without a role are asked for too.
        for (int role = Qt::UserRole; role <= Qt::UserRole + 14; ++role) {
            const QVariant value = model.data(model.index(row, 0), role);
            // The order role is the one exception to the rule that a known role has a value: a
            // service that is neither free nor premium has no order, and its data is an invalid
            // QVariant.
            const bool isOrder = qobject_cast<const ApiServicesModel *>(&model) && role == ApiServicesModel::OrderRole;
            if (row < model.rowCount() && roles.contains(role) && !isOrder)
                QVERIFY2(value.isValid(), qPrintable(QStringLiteral("row %1 role %2").arg(row).arg(role)));
            if (row == model.rowCount() || !roles.contains(role))
                QVERIFY(!value.isValid());
        }
    }
}

// The small getters the pages call beside the roles.
void callGetters(QAbstractItemModel &model)
{
    // Results are dropped here; a call fails the test by crashing or, under failOnWarning(), by
    // printing a warning.
    if (auto *account = qobject_cast<ApiAccountInfoModel *>(&model)) {
        for (const QByteArray &name : account->roleNames())
            account->data(QString::fromLatin1(name));
        account->getTelegramBotLink();
        account->getFullSiteLink();
    } else if (auto *services = qobject_cast<ApiServicesModel *>(&model)) {
        services->getSelectedServiceData("endDate");
        services->selectedService();
        services->serviceIndexForType("corvel-free");
    } else if (auto *plans = qobject_cast<ApiSubscriptionPlansModel *>(&model)) {
        for (int row = -1; row <= plans->rowCount(); ++row)
            plans->planAt(row);
        plans->recommendedRowIndex();
        plans->hasAnyFreeTrial();
        plans->rowForStoreProductId(QString());
    } else if (auto *news = qobject_cast<NewsModel *>(&model)) {
        // Covers both ends and one row beyond each. With no rows the list becomes -1, 0, 1, -1, 0,
        // none of which exists.
        for (int row : {-1, 0, 1, news->rowCount() - 1, news->rowCount()})
            news->markAsRead(row);
        news->hasUnread();
    }
}

} // namespace

class TestAccountModelsInQml : public QObject
{
    Q_OBJECT

    void modelNames()
    {
        // Shared by both data functions. It is not in the private slots section, so Qt Test
        // doesn't run it as a test of its own.
        QTest::addColumn<QString>("name");
        for (const QString &name : accountModelNames())
            QTest::newRow(qPrintable(name)) << name;
    }

private slots:
    void listViewReadsRolesByName_data() { modelNames(); }

    void listViewReadsRolesByName()
    {
        QFETCH(QString, name);
        const TimeZoneGuard zone("JST-9");
        FedModel fed = makeFedModel(name);
        QAbstractItemModel &model = *fed.model;
        const auto tester = watch(&model);
        QQmlEngine engine;
        RowRecorder recorder;
        // Both names must be in the context before create(), because the bindings and the
        // onCompleted handlers look them up while the delegates are built. The recorder and the
        // model are declared before the window, so they outlive the delegates that use them.
        engine.rootContext()->setContextProperty("recorder", &recorder);
        engine.rootContext()->setContextProperty("testModel", &model);
        // Only the rows of the last reset count.
        connect(&model, &QAbstractItemModel::modelAboutToBeReset, &recorder, [&recorder] { recorder.rows.clear(); });
        QQmlComponent component(&engine);
        component.setData(listViewSource(model), QUrl());
        // create() gives null when the QML doesn't compile, and the cast gives null when the root
        // is no window; the next check prints the component's errors.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *view = window->property("view").value<QQuickItem *>();
        QVERIFY(view);

        // A catalogue that grows, then shrinks.
        for (int rows : {6, 3}) {
            fed.feed(wellFormedEntries(rows));
            // A view normally lays out later, from the event loop. Forcing it now builds the
            // delegates for the new rows before the recorder is read.
            QVERIFY(QMetaObject::invokeMethod(view, "forceLayout"));
            QCOMPARE(recorder.rows.size(), model.rowCount());
            // Without this an empty model would pass, since the loops below would have nothing to
            // compare.
            QVERIFY(model.rowCount() > 0);
            const auto roles = model.roleNames();
            for (int row = 0; row < model.rowCount(); ++row) {
                const QVariantMap seen = recorder.rows.value(row);
                for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
                    const QVariant expected = model.data(model.index(row, 0), it.key());
                    const QVariant shown = seen.value(QString::fromLatin1(it.value()));
                    const QByteArray where = name.toLatin1() + " row " + QByteArray::number(row) + " " + it.value();
                    // Validity is compared apart from the text, because an invalid QVariant and an
                    // empty string both turn into an empty text.
                    QVERIFY2(shown.isValid() == expected.isValid(), where.constData());
                    QVERIFY2(shown.toString() == expected.toString(),
                             (where + ": " + shown.toString().toUtf8() + " != " + expected.toString().toUtf8())
                                 .constData());
                }
            }
        }
    }

    // Nothing the gateway sends makes a model crash, warn or answer an
    // undefined value.
    void hostileInput_data() { modelNames(); }

    void hostileInput()
    {
        QFETCH(QString, name);
        // Qt's own checks of a model speak in warnings; none is allowed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // Here the clock jumps from 02:00 to 03:00 on 29 March 2026, so the odd value
        // 2026-03-29T02:30:00 names a local time that never happens.
        const TimeZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
        FedModel fed = makeFedModel(name);
        const auto tester = watch(fed.model.get());

        fed.feed(hostileEntries());
        readEverything(*fed.model);
        callGetters(*fed.model);

        QJsonArray many;
        // Every third element is a bare number: 3334 numbers among 6666 proper entries.
        for (int i = 0; i < 10000; ++i)
            many.append(i % 3 == 0 ? QJsonValue(i) : QJsonValue(wellFormedEntry(i)));
        fed.feed(many);
        // Only an upper bound holds for all models: some keep a row for an element that is no
        // object, others drop it.
        QVERIFY(fed.model->rowCount() <= 10000);
        readEverything(*fed.model);
        callGetters(*fed.model);

        QJsonArray texts;
        for (int i = 0; i < 16; ++i)
            texts.append(QString(64 * 1024, QLatin1Char('a' + i)));
        fed.feed(texts);
        readEverything(*fed.model);

        // Going from filled to empty must leave no stale row behind for the getters to reach.
        fed.feed(QJsonArray());
        readEverything(*fed.model);
        callGetters(*fed.model);
    }
};

// A window needs a GUI application object, which this macro creates before it runs the tests.
QTEST_MAIN(TestAccountModelsInQml)
#include "tst_accountmodelsinqml.moc"

/*
 * Pins down how the services and the subscription plans models turn a gateway reply into rows,
 * roles and a selection. service() and catalogue() build replies whose texts derive from a short
 * name, updateModel() takes them in, and the tests read the result back through roles, getters and
 * parseService(). The services tests also follow the selected row across updates, since the
 * getters for the selected service depend on it. The plans tests cover filtering, defaults for
 * fields of the wrong type, and lookups by row and product id.
 */
#include <QSignalSpy>
#include <QTest>

#include "client/account/models/apiservicesmodel.h"
#include "client/account/models/apisubscriptionplansmodel.h"
#include "modelfixtures.h"

using namespace corvel;
using namespace accountfixtures;

namespace {

// Compared character by character, markup included, so a change to the notice in the model has to
// be made here too.
const QString kRegionNotice = QStringLiteral(
    "<p><a style=\"color: #EB5757;\">Not available in your region. If you have VPN enabled, disable it, return to "
    "the previous screen, and try again.</a>");

QJsonObject service(const QString &type, const QString &name, const QJsonValue &available = QJsonValue::Undefined,
                    const QJsonArray &plans = QJsonArray())
{
    // Two values are meant to change on their way to a role: the price label loses its outer
    // spaces, and the end date becomes a local day.
    QJsonObject entry{{"service_type", type},
                      {"service_protocol", "xray-" + name},
                      {"store_endpoint", "https://store.test/" + name},
                      {"service_info", QJsonObject{{"name", name}}},
                      {"support_info", QJsonObject{{"email", name + "@ky.test"}}},
                      {"available_countries", QJsonArray{QJsonObject{{"server_country_code", name}}}},
                      {"subscription", QJsonObject{{"end_date", "2026-05-01T23:30:00Z"}}},
                      {"service_description",
                       QJsonObject{{"service_name", name},
                                   {"description", name + " description"},
                                   {"card_description", name + " card"},
                                   {"terms_of_use_url", "https://ky.test/terms/" + name},
                                   {"privacy_policy_url", "https://ky.test/privacy/" + name},
                                   {"min_price_label", "  from $1  "},
                                   {"subscription_plans", plans},
                                   {"benefits", QJsonArray{QJsonObject{{"title", name}}}}}}};
    if (!available.isUndefined())
        entry.insert("is_available", available);
    return entry;
}

QJsonObject catalogue(const QJsonArray &services)
{
    // The country code sits beside the services and not inside one, so it belongs to the reply as
    // a whole.
    return QJsonObject{{"user_country_code", "DE"}, {"services", services}};
}

} // namespace

class TestCatalogModels : public QObject
{
    Q_OBJECT

private slots:
    void serviceRoles_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QVariant>("order");
        // Only the first row gets plans, so it is the one case where HasSubscriptionPlansRole must
        // be true.
        const QJsonArray plans{QJsonObject{{"billing_period", "month"}}};
        QTest::newRow("premium") << service("corvel-premium", "p", QJsonValue::Undefined, plans) << "p card" << true
                                 << true << QVariant(0);
        // The flag has no effect on a premium service: it stays available and its card carries no
        // notice.
        QTest::newRow("premium not available") << service("corvel-premium", "p", false) << "p card" << true << true
                                               << QVariant(0);
        QTest::newRow("free") << service("corvel-free", "f", true) << "f card" << true << false << QVariant(1);
        // This is the one combination that makes a service unavailable: the free type together
        // with a real JSON false. The notice is then appended to the card text.
        QTest::newRow("free not available") << service("corvel-free", "f", false) << "f card" + kRegionNotice << false
                                            << false << QVariant(1);
        // A text, a number or null in the flag is not a JSON false, so this row and the next two
        // stay available.
        QTest::newRow("free, \"false\" as text") << service("corvel-free", "f", "false") << "f card" << true << false
                                                 << QVariant(1);
        QTest::newRow("free, 0") << service("corvel-free", "f", 0) << "f card" << true << false << QVariant(1);
        QTest::newRow("free, null") << service("corvel-free", "f", QJsonValue::Null) << "f card" << true << false
                                    << QVariant(1);
        // A type that is neither free nor premium shows its description in place of the card text,
        // ignores the flag and has no order. The word premium inside the type doesn't count; the
        // whole text must match.
        QTest::newRow("third type") << service("external-premium", "x", false) << "x description" << true << false
                                    << QVariant();
        QTest::newRow("type case matters") << service("Corvel-Premium", "c") << "c description" << true << false
                                           << QVariant();
    }

    void serviceRoles()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QVariant, order);
        // The end date 2026-05-01T23:30:00Z is 08:30 on 2 May at nine hours ahead of UTC, so a
        // model that formatted the UTC day would show 1 May and fail.
        const TimeZoneGuard zone("JST-9");
        ApiServicesModel model;
        const auto tester = watch(&model);
        model.updateModel(catalogue(QJsonArray{entry}));

        using R = ApiServicesModel;
        const QJsonObject description = entry.value("service_description").toObject();
        const QString name = description.value("service_name").toString();
        QCOMPARE(role(model, 0, R::NameRole).toString(), name);
        QTEST(role(model, 0, R::CardDescriptionRole).toString(), "card");
        QCOMPARE(role(model, 0, R::ServiceDescriptionRole).toString(), name + " description");
        QTEST(role(model, 0, R::IsServiceAvailableRole).toBool(), "available");
        QTEST(role(model, 0, R::IsPremiumRole).toBool(), "premium");
        // Checked against the premium column, because the recommended mark follows the service
        // type alone.
        QTEST(role(model, 0, R::ShowRecommendedRole).toBool(), "premium");
        QCOMPARE(role(model, 0, R::HasSubscriptionPlansRole).toBool(),
                 !description.value("subscription_plans").toArray().isEmpty());
        QCOMPARE(role(model, 0, R::PriceRole).toString(), "from $1");
        QCOMPARE(role(model, 0, R::EndDateRole).toString(), "2 May 2026"); // local day in Tokyo
        QCOMPARE(role(model, 0, R::TermsOfUseUrlRole).toString(), "https://ky.test/terms/" + name);
        QCOMPARE(role(model, 0, R::PrivacyPolicyUrlRole).toString(), "https://ky.test/privacy/" + name);
        QCOMPARE(role(model, 0, R::OrderRole), order);
        // Order 0 is a real value, the premium one, while an invalid QVariant means no order at
        // all. Checking validity by itself keeps the two apart.
        QCOMPARE(role(model, 0, R::OrderRole).isValid(), order.isValid());
        // The order role is the last one, so the next number must have no data.
        QVERIFY(!role(model, 0, R::OrderRole + 1).isValid());
        QVERIFY(!role(model, 1, R::NameRole).isValid());

        // No index was set, so this also shows that a new model has row 0 selected. The getter
        // takes a role name with exact case, which is why "Name" finds nothing.
        QCOMPARE(model.getSelectedServiceData("cardDescription"), role(model, 0, R::CardDescriptionRole));
        QVERIFY(!model.getSelectedServiceData("Name").isValid());
    }

    void parseServiceReadsEveryField()
    {
        // The record holds what the gateway sent before any role shapes it: the end date is still
        // the UTC text and the card text has no notice. The price label is the exception, as it is
        // trimmed during parsing.
        const ServiceRecord record = ApiServicesModel::parseService(service("corvel-free", "f"));
        QVERIFY(record.available);
        QCOMPARE(record.serviceType, "corvel-free");
        QCOMPARE(record.serviceProtocol, "xray-f");
        QCOMPARE(record.storeEndpoint, "https://store.test/f");
        QCOMPARE(record.serviceName, "f");
        QCOMPARE(record.description, "f description");
        QCOMPARE(record.cardDescription, "f card");
        QCOMPARE(record.termsOfUseUrl, "https://ky.test/terms/f");
        QCOMPARE(record.privacyPolicyUrl, "https://ky.test/privacy/f");
        QCOMPARE(record.serviceInfo, QJsonObject({{"name", "f"}}));
        QCOMPARE(record.supportInfo, QJsonObject({{"email", "f@ky.test"}}));
        QCOMPARE(record.endDate, "2026-05-01T23:30:00Z");
        QCOMPARE(record.availableCountries.size(), 1);
        QCOMPARE(record.subscriptionPlans, QJsonArray());
        QCOMPARE(record.benefits.size(), 1);
        QCOMPARE(record.minPriceLabel, "from $1");

        // An empty object still parses to an available service, since only an explicit false can
        // take that away. The record that selectedService() returns when no row is selected is the
        // opposite case: it is not available.
        const ServiceRecord empty = ApiServicesModel::parseService(QJsonObject());
        QVERIFY(empty.available);
        QVERIFY(empty.serviceType.isEmpty() && empty.serviceInfo.isEmpty() && empty.benefits.isEmpty());
    }

    // A reply that is itself the service.
    void replyWithoutServicesIsTheService_data()
    {
        // Three replies without a usable list of services: no key, an empty array and a value of
        // another type. In each the reply itself has to become the single row.
        QTest::addColumn<QJsonValue>("services");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty array") << QJsonValue(QJsonArray());
        QTest::newRow("not an array") << QJsonValue("services");
    }

    void replyWithoutServicesIsTheService()
    {
        QFETCH(QJsonValue, services);
        ApiServicesModel model;
        const auto tester = watch(&model);
        model.updateModel(catalogue({service("corvel-premium", "a"), service("corvel-free", "b"),
                                     service("corvel-free", "c")}));
        // Selects the last of three rows, so the one-row reply leaves the selection out of range.
        // The call comes before the spy is made, so its own signal isn't counted.
        model.setServiceIndex(2);
        QJsonObject reply = service("corvel-premium", "only");
        reply.insert("user_country_code", "AT");
        if (!services.isUndefined())
            reply.insert("services", services);
        QSignalSpy selection(&model, &ApiServicesModel::serviceSelectionChanged);

        model.updateModel(reply);

        // One update gives one signal. Index 2 doesn't fit one row, so the selection falls back to
        // row 0, and the getters below read the new service.
        QCOMPARE(selection.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.getSelectedServiceName(), "only");
        QCOMPARE(model.getSelectedServiceType(), "corvel-premium");
        QCOMPARE(model.getCountryCode(), "AT");
        QCOMPARE(model.selectedService().serviceProtocol, "xray-only");
    }

    void selectionAcrossUpdates_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("newRows");
        QTest::addColumn<int>("expected");
        // An index survives while it is below the new row count, otherwise it becomes 0. Selecting
        // 1 and shrinking to 1 row is the edge: the only row left is 0, so 1 is already out of
        // range.
        QTest::newRow("shrinks below the selection") << 2 << 2 << 0;
        QTest::newRow("shrinks to the selection") << 1 << 1 << 0;
        QTest::newRow("keeps it inside") << 1 << 2 << 1;
        QTest::newRow("grows") << 2 << 4 << 2;
        // A negative index means nothing is selected, and an update must not turn that into row 0.
        QTest::newRow("negative stays") << -1 << 2 << -1;
    }

    void selectionAcrossUpdates()
    {
        QFETCH(int, selected);
        QFETCH(int, newRows);
        QFETCH(int, expected);
        ApiServicesModel model;
        const auto tester = watch(&model);
        model.updateModel(catalogue({service("corvel-premium", "a"), service("corvel-free", "b"),
                                     service("other", "c")}));
        model.setServiceIndex(selected);
        QJsonArray next;
        // The names n0, n1 and so on carry the row number, so the selected name reveals the
        // selected index.
        for (int i = 0; i < newRows; ++i)
            next.append(service(i == 0 ? "corvel-free" : "other", "n" + QString::number(i)));
        QList<int> rowsSeen;
        // Records the row count at the moment of the signal. The new count proves that a listener
        // already sees the new rows, and the length of the list proves that the signal came once.
        connect(&model, &ApiServicesModel::serviceSelectionChanged, this, [&] { rowsSeen << model.rowCount(); });

        model.updateModel(catalogue(next));

        QCOMPARE(rowsSeen, QList<int>{newRows}); // announced after the reset, once
        QCOMPARE(model.getSelectedServiceName(), expected >= 0 ? "n" + QString::number(expected) : QString());
    }

    void selectionOutsideTheRows()
    {
        ApiServicesModel model;
        // With no rows there is no selected service, and the stand-alone record says so by being
        // unavailable.
        QCOMPARE(model.selectedService().available, false);
        model.updateModel(catalogue({service("corvel-premium", "a"), service("corvel-free", "b")}));
        QSignalSpy selection(&model, &ApiServicesModel::serviceSelectionChanged);

        // An index beyond the rows is accepted as it is, and setting the same index again still
        // emits the signal, hence the count of 2.
        model.setServiceIndex(5);
        model.setServiceIndex(5);

        QCOMPARE(selection.count(), 2);
        // Out of range, each getter for the selected service answers an empty value of its type.
        // The country code still answers, because it comes from the reply and not from a row.
        QCOMPARE(model.getSelectedServiceInfo(), QJsonObject());
        QCOMPARE(model.getSelectedServiceType(), QString());
        QCOMPARE(model.getSelectedServiceProtocol(), QString());
        QCOMPARE(model.getSelectedServiceName(), QString());
        QCOMPARE(model.getSelectedServiceCountries(), QJsonArray());
        QCOMPARE(model.getStoreEndpoint(), QString());
        QCOMPARE(model.getCountryCode(), "DE");
        QVERIFY(!model.getSelectedServiceData("name").isValid());
        const ServiceRecord none = model.selectedService();
        QVERIFY(!none.available);
        QVERIFY(none.serviceType.isEmpty() && none.subscriptionPlans.isEmpty() && none.benefits.isEmpty());

        // A valid index brings the getters back without another update, so the bad index did no
        // harm to the rows.
        model.setServiceIndex(1);
        QCOMPARE(model.getSelectedServiceType(), "corvel-free");
        QCOMPARE(model.getSelectedServiceProtocol(), "xray-b");
        QCOMPARE(model.getStoreEndpoint(), "https://store.test/b");
        QCOMPARE(model.getSelectedServiceInfo(), QJsonObject({{"name", "b"}}));
        QCOMPARE(model.getSelectedServiceCountries().size(), 1);
    }

    void serviceIndexForType()
    {
        ApiServicesModel model;
        // No match gives -1, and so does a model that was never filled.
        QCOMPARE(model.serviceIndexForType("corvel-free"), -1);
        model.updateModel(catalogue({service("corvel-premium", "a"), service("corvel-free", "b"),
                                     service("corvel-free", "c")}));
        // Rows 1 and 2 are both free, and the first one wins.
        QCOMPARE(model.serviceIndexForType("corvel-free"), 1);
        QCOMPARE(model.serviceIndexForType("corvel-premium"), 0);
        QCOMPARE(model.serviceIndexForType("Corvel-Free"), -1);
        // After the update the free rows are gone, so the search must run over the present rows
        // and not over an index kept from before.
        model.updateModel(catalogue({service("corvel-premium", "a")}));
        QCOMPARE(model.serviceIndexForType("corvel-free"), -1);
    }

    void nonObjectServiceIsAnEmptyAvailableRow()
    {
        ApiServicesModel model;
        const auto tester = watch(&model);
        // The number 7 still takes row 0, with the same defaults as an empty object, so the
        // service after it keeps the index it had in the array. The plans model does the reverse
        // and drops such elements.
        model.updateModel(catalogue(QJsonArray{7, service("corvel-free", "b")}));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(role(model, 0, ApiServicesModel::NameRole).toString(), QString());
        QCOMPARE(role(model, 0, ApiServicesModel::IsServiceAvailableRole).toBool(), true);
        QVERIFY(model.selectedService().available);
    }

    void plans_data()
    {
        QTest::addColumn<QJsonArray>("plans");
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<int>("recommended");
        QTest::addColumn<bool>("anyTrial");
        // The number in the middle is dropped and the plans close up: year moves from array
        // position 2 to row 1.
        QTest::newRow("plan, number, plan") << array("[{\"billing_period\":\"month\"},7,{\"billing_period\":\"year\"}]")
                                            << QStringList{"month", "year"} << 0 << false;
        // With several recommended plans the first one is reported.
        QTest::newRow("rows 1 and 2 recommended")
            << array("[{\"billing_period\":\"a\"},{\"billing_period\":\"b\",\"recommended\":true}, {\"billing_period\":\"c\",\"recommended\":true}]")
            << QStringList{"a", "b", "c"} << 1 << false;
        // Only a JSON true counts as recommended, so the text "true" leaves the row at the default
        // 0.
        QTest::newRow("recommended as text is not") << array("[{\"billing_period\":\"a\",\"recommended\":\"true\"}]")
                                                    << QStringList{"a"} << 0 << false;
        QTest::newRow("one trial among others")
            << array("[{\"billing_period\":\"a\"},{\"billing_period\":\"b\",\"has_free_trial\":true,\"trial_days\":7}, {\"billing_period\":\"c\"}]")
            << QStringList{"a", "b", "c"} << 0 << true;
        // The recommended row is 0 even when there are no rows, so a caller has to check the row
        // count before using it.
        QTest::newRow("empty") << QJsonArray() << QStringList() << 0 << false;
        QTest::newRow("only non-objects") << array("[1,\"a\",null,[],true]") << QStringList() << 0 << false;
    }

    void plans()
    {
        QFETCH(QJsonArray, plans);
        QFETCH(QStringList, periods);
        ApiSubscriptionPlansModel model;
        const auto tester = watch(&model);
        // Filled once beforehand, so an update that appended instead of replacing would leave
        // "stale" in the list of periods.
        model.updateModel(array("[{\"billing_period\":\"stale\"}]"));
        model.updateModel(plans);
        QStringList got;
        for (int row = 0; row < model.rowCount(); ++row)
            got << role(model, row, ApiSubscriptionPlansModel::BillingPeriodRole).toString();
        QCOMPARE(got, periods);
        QTEST(model.recommendedRowIndex(), "recommended");
        QTEST(model.hasAnyFreeTrial(), "anyTrial");
        // Rows just outside both ends give an empty map, which is how a caller can tell that there
        // is no such plan.
        QVERIFY(model.planAt(-1).isEmpty());
        QVERIFY(model.planAt(model.rowCount()).isEmpty());
    }

    void planFields()
    {
        ApiSubscriptionPlansModel model;
        // The first plan fills every field with its proper type, the second sends its numbers as
        // texts and leaves fields out, and the third gives the product id search a later row to
        // find.
        model.updateModel(QJsonArray{
            QJsonObject{{"billing_period", "month"}, {"price_label", "$5"}, {"price_amount", 4.99},
                        {"subtitle", "Monthly"}, {"recommended", true}, {"checkout_url", "https://pay.test/m"},
                        {"store_product_id", "ky.month"}, {"has_free_trial", true}, {"trial_days", 7}},
            QJsonObject{{"billing_period", "year"}, {"price_amount", "49.99"}, {"trial_days", "3"},
                        {"store_product_id", ""}},
            QJsonObject{{"billing_period", "week"}, {"price_amount", 2}, {"store_product_id", "ky.week"}}});

        const QVariantMap first = model.planAt(0);
        // One entry for each role, under the role's name.
        QCOMPARE(first.size(), 9);
        QCOMPARE(first.value("billingPeriod").toString(), "month");
        QCOMPARE(first.value("priceLabel").toString(), "$5");
        // The types are pinned as well as the values: the amount reaches QML as a double and the
        // trial days as an int.
        QCOMPARE(first.value("priceAmount").typeId(), QMetaType::Double);
        QCOMPARE(first.value("priceAmount").toDouble(), 4.99);
        QCOMPARE(first.value("subtitle").toString(), "Monthly");
        QCOMPARE(first.value("recommended").toBool(), true);
        QCOMPARE(first.value("checkoutUrl").toString(), "https://pay.test/m");
        QCOMPARE(first.value("storeProductId").toString(), "ky.month");
        QCOMPARE(first.value("hasFreeTrial").toBool(), true);
        QCOMPARE(first.value("trialDays").typeId(), QMetaType::Int);
        QCOMPARE(first.value("trialDays").toInt(), 7);

        const QVariantMap second = model.planAt(1);
        QCOMPARE(second.value("priceAmount").toDouble(), 0.0); // a text is no amount
        // Texts are not converted to numbers, so "3" gives 0 days just as "49.99" gives an amount
        // of 0.
        QCOMPARE(second.value("trialDays").toInt(), 0);
        QCOMPARE(second.value("recommended").toBool(), false);

        // The search compares product ids with exact case and answers -1 when no plan has the id.
        QCOMPARE(model.rowForStoreProductId("ky.week"), 2);
        QCOMPARE(model.rowForStoreProductId("KY.WEEK"), -1);
        QCOMPARE(model.rowForStoreProductId(""), 1);
        QCOMPARE(model.rowForStoreProductId("ky.none"), -1);
        QVERIFY(!role(model, 0, Qt::UserRole + 7).isValid()); // 263 is not a role
        QVERIFY(!model.roleNames().contains(Qt::UserRole + 7));
    }

    void roleTables()
    {
        ApiServicesModel services;
        ApiSubscriptionPlansModel plans;
        // Lists the names by role number, starting one above Qt::UserRole, which is 256. A number
        // without a role gives an empty name, so a gap stays visible in the list instead of
        // shifting the names after it.
        auto names = [](const QAbstractItemModel &model, int last) {
            QStringList list;
            const auto roles = model.roleNames();
            for (int role = Qt::UserRole + 1; role <= last; ++role)
                list << QString::fromLatin1(roles.value(role));
            return list;
        };
        // The twelve roles run from 257 to 268 without a gap. The size check adds what the name
        // list can't show: that there is no role outside this range.
        QCOMPARE(services.roleNames().size(), 12);
        QCOMPARE(names(services, 268),
                 QStringList({"name", "cardDescription", "serviceDescription", "isServiceAvailable", "isPremium",
                              "hasSubscriptionPlans", "price", "endDate", "termsOfUseUrl", "privacyPolicyUrl",
                              "showRecommended", "order"}));
        // Nine roles spread over the ten numbers from 257 to 266. The empty name in seventh place
        // is 263, the unused number, so storeProductId must stay at 264.
        QCOMPARE(plans.roleNames().size(), 9);
        QCOMPARE(names(plans, 266), QStringList({"billingPeriod", "priceLabel", "priceAmount", "subtitle",
                                                 "recommended", "checkoutUrl", "", "storeProductId", "hasFreeTrial",
                                                 "trialDays"}));
    }

    void noticeIsTranslatedInItsContext()
    {
        // Puts the translation context in brackets before the source text, so the result shows
        // under which context the model looked the notice up.
        ContextMarkingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        ApiServicesModel model;
        model.updateModel(catalogue({service("corvel-free", "f", false)}));
        // The update and the read both happen while the translator is installed, so the test holds
        // whether the notice is translated when the row is parsed or when it is read.
        const QString card = role(model, 0, ApiServicesModel::CardDescriptionRole).toString();
        QCoreApplication::removeTranslator(&translator);
        // The mark stands between the two parts: the card text from the gateway is passed through
        // untranslated, and only the notice goes through the translator.
        QCOMPARE(card, "f card[ApiServicesModel]" + kRegionNotice);
    }
};

// The models are exercised without a window, so a core application is enough and the tests need no
// display.
QTEST_GUILESS_MAIN(TestCatalogModels)
#include "tst_catalogmodels.moc"

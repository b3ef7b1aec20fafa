/*
 * Checks the account, country, device and benefit models by feeding them JSON replies and reading
 * back roles, signals and getters. Most cases are tables: a _data function lists inputs with
 * expected values, and the function of the same name builds a new model, updates it and compares.
 * Time is pinned in two ways, by a clock handed to the account model and by a guard that sets the
 * process's time zone, so that expiry and displayed days do not depend on the machine. Malformed
 * input has rows of its own, which fix whether an entry is dropped, kept as a blank row or read as
 * empty text.
 */
#include <QSignalSpy>
#include <QTest>

#include "client/account/models/apiaccountinfomodel.h"
#include "client/account/models/apibenefitsmodel.h"
#include "client/account/models/apicountrymodel.h"
#include "client/account/models/apidevicesmodel.h"
#include "modelfixtures.h"

using namespace corvel;
using namespace accountfixtures;

namespace {

// The moment the account tests take as the present; the end dates in accountRoles_data are chosen
// relative to it.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
// Status is compared as the complete rich text, so a change of colour or markup in the model fails
// these tests as well as a change of word.
const QString kGreenActive = QStringLiteral("<p><a style=\"color: #28c840;\">Active</a>");
const QString kRedInactive = QStringLiteral("<p><a style=\"color: #EB5757;\">Inactive</a>");

// The service type decides how the account model treats a subscription. A kind outside the table
// yields an empty service type, since QHash::value returns a default string.
QJsonObject serverRecord(int kind, bool inAppPurchase = false)
{
    static const QHash<int, QString> serviceTypes{
        {1, "corvel-free"}, {3, "corvel-premium"}, {5, "external-premium"}};
    return QJsonObject{{"config_version", 2},
                       {"api_config", QJsonObject{{"service_type", serviceTypes.value(kind)},
                                                  {"is_in_app_purchase", inAppPurchase}}}};
}

// One issued configuration with the fields of both readers: country_config entries matter to the
// country model, gateway_account entries to the device model. The OS version is derived from the
// code, so a device row can be traced back to its entry: "it" gives "os-it".
QJsonObject issued(const QString &source, const QString &code, const QString &lastDownloaded,
                   const QString &workerLastUpdated, const QString &uuid = QString())
{
    return QJsonObject{{"source_type", source},          {"server_country_code", code},
                       {"server_country_name", code.toUpper()}, {"last_downloaded", lastDownloaded},
                       {"worker_last_updated", workerLastUpdated}, {"installation_uuid", uuid},
                       {"os_version", "os-" + code}};
}

} // namespace

// No state is kept between tests: each slot builds its own models, so they can run alone or in any
// order.
class TestAccountInfoModels : public QObject
{
    Q_OBJECT

private slots:
    // The first three columns are input and the rest are expected role values, which accountRoles
    // picks up by column name through QTEST.
    void accountRoles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("endDate");
        QTest::addColumn<bool>("inAppPurchase");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QString>("endDay");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("expiringSoon");
        QTest::addColumn<bool>("visible");

        // Five months before kNow, and below it exactly ten days after, which the model is
        // expected to count as expiring soon.
        const QString past = "2026-01-01T00:00:00Z";
        const QString tenDaysAhead = "2026-06-11T12:00:00Z";
        // A free account ignores its end date: active, with no device count and no end day, and
        // the component hidden, although this date has passed.
        QTest::newRow("free, past end") << 1 << past << false << kGreenActive << "" << "" << false << false << false;
        QTest::newRow("free, ending soon") << 1 << tenDaysAhead << false << kGreenActive << "" << "" << false << false
                                           << false;
        QTest::newRow("premium, past end") << 3 << past << false << kRedInactive << "2 out of 5" << "1 Jan 2026"
                                           << true << false << true;
        QTest::newRow("external, past end") << 5 << past << false << kRedInactive << "2 out of 5" << "1 Jan 2026"
                                            << true << false << true;
        QTest::newRow("premium, 10 days ahead") << 3 << tenDaysAhead << false << kGreenActive << "2 out of 5"
                                                << "11 Jun 2026" << false << true << true;
        // Also covers milliseconds in the date text; a year ahead is active but not expiring soon.
        QTest::newRow("external, a year ahead") << 5 << "2027-06-01T00:00:00.000Z" << false << kGreenActive
                                                << "2 out of 5" << "1 Jun 2027" << false << false << true;
        // Without a date there is nothing to expire, so the subscription is active with a blank
        // end day. The next row expects the same of a text that is no date.
        QTest::newRow("premium, no end date") << 3 << "" << false << kGreenActive << "2 out of 5" << "" << false
                                              << false << true;
        QTest::newRow("premium, unparsable end") << 3 << "soon" << false << kGreenActive << "2 out of 5" << ""
                                                 << false << false << true;
        // The store keeps an in-app purchase going: never expired, never
        // expiring, whatever the gateway's date says.
        QTest::newRow("in-app, past end") << 3 << past << true << kRedInactive << "2 out of 5" << "1 Jan 2026"
                                          << false << false << true;
        // The same date makes the premium row above expire soon, but not this one. Only the two
        // flags are held back for in-app purchases: the row before still shows the word Inactive
        // for a past date.
        QTest::newRow("in-app, ending soon") << 5 << tenDaysAhead << true << kGreenActive << "2 out of 5"
                                             << "11 Jun 2026" << false << false << true;
    }

    void accountRoles()
    {
        QFETCH(int, kind);
        QFETCH(QString, endDate);
        QFETCH(bool, inAppPurchase);
        // The end day is shown in local time. Without the guard, midnight UTC on 1 January would
        // read as 31 December on a machine west of UTC.
        const TimeZoneGuard utc("UTC0");
        ApiAccountInfoModel model;
        // Set before the update, so nothing is worked out from the machine's real time.
        model.setClock([] { return kNow; });
        // Follows every model signal from here on and fails the test if the model breaks the rules
        // of QAbstractItemModel. Declared after the model, it is destroyed before it.
        const auto tester = watch(&model);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        model.updateModel(QJsonObject{{"subscription_end_date", endDate},
                                      {"active_device_count", 2},
                                      {"max_device_count", 5},
                                      {"subscription_description", "Two devices"},
                                      {"is_renewal_available", true}},
                          serverRecord(kind, inAppPurchase));

        // One update must cause exactly one reset, or a view would rebuild itself twice.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        // A list has no rows beneath a row.
        QCOMPARE(model.rowCount(model.index(0)), 0);
        using R = ApiAccountInfoModel;
        QTEST(role(model, 0, R::SubscriptionStatusRole).toString(), "status");
        QTEST(role(model, 0, R::ConnectedDevicesRole).toString(), "devices");
        QCOMPARE(role(model, 0, R::ServiceDescriptionRole).toString(), "Two devices");
        QTEST(role(model, 0, R::EndDateRole).toString(), "endDay");
        QTEST(role(model, 0, R::IsComponentVisibleRole).toBool(), "visible");
        QCOMPARE(role(model, 0, R::IsSubscriptionRenewalAvailableRole).toBool(), true);
        QTEST(role(model, 0, R::IsSubscriptionExpiredRole).toBool(), "expired");
        QTEST(role(model, 0, R::IsSubscriptionExpiringSoonRole).toBool(), "expiringSoon");
        QCOMPARE(role(model, 0, R::IsInAppPurchaseRole).toBool(), inAppPurchase);
        // This is the highest role, so the next number is unknown and must give an invalid value,
        // as must row 1 of a one-row model.
        QVERIFY(!role(model, 0, R::IsInAppPurchaseRole + 1).isValid());
        QVERIFY(!role(model, 1, R::SubscriptionStatusRole).isValid());
        // The overload that takes a role name has to agree with the ordinary role lookup on row 0.
        QCOMPARE(model.data("endDate"), role(model, 0, R::EndDateRole));
        QCOMPARE(model.data("isSubscriptionExpired"), role(model, 0, R::IsSubscriptionExpiredRole));
    }

    // Expiry has to be worked out on each read. The clock lambda holds now by reference, so moving
    // now changes what the model sees without another updateModel.
    void accountRolesFollowTheClock()
    {
        ApiAccountInfoModel model;
        QDateTime now = kNow;
        model.setClock([&now] { return now; });
        // The end is three and a half days after kNow, close enough to count as expiring soon.
        model.updateModel(QJsonObject{{"subscription_end_date", "2026-06-05T00:00:00Z"}}, serverRecord(3));
        QCOMPARE(role(model, 0, ApiAccountInfoModel::IsSubscriptionExpiringSoonRole).toBool(), true);
        // Now 11 June, six and a half days past the end: the same row must turn expired and
        // Inactive.
        now = kNow.addDays(10);
        QCOMPARE(role(model, 0, ApiAccountInfoModel::IsSubscriptionExpiredRole).toBool(), true);
        QCOMPARE(role(model, 0, ApiAccountInfoModel::SubscriptionStatusRole).toString(), kRedInactive);
    }

    // Names must match exactly, including case, and an unknown or empty name gives an invalid
    // QVariant.
    void roleByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("endDate") << "endDate" << true;
        QTest::newRow("connectedDevices") << "connectedDevices" << true;
        QTest::newRow("unknown") << "nope" << false;
        QTest::newRow("other case") << "EndDate" << false;
        QTest::newRow("empty") << "" << false;
    }

    void roleByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        ApiAccountInfoModel model;
        model.updateModel(QJsonObject{{"subscription_end_date", "2026-05-02T10:00:00Z"}}, serverRecord(3));
        QCOMPARE(model.data(name).isValid(), valid);
    }

    // A worker counts as expired when it was updated strictly later than the configuration was
    // last downloaded; equal moments do not count.
    void hasExpiredWorker_data()
    {
        QTest::addColumn<QJsonArray>("issuedConfigs");
        QTest::addColumn<bool>("expired");
        // Written in Qt's text date form, the one this check parses.
        const QString earlier = "Fri May 1 10:00:00 2026";
        const QString later = "Fri May 1 11:00:00 2026";
        auto one = [](const QString &last, const QString &worker) {
            return QJsonArray{issued("country_config", "de", last, worker)};
        };
        QTest::newRow("downloaded before the worker changed") << one(earlier, later) << true;
        QTest::newRow("downloaded after") << one(later, earlier) << false;
        QTest::newRow("same moment") << one(earlier, earlier) << false;
        // A download that does not parse ranks before any valid worker date, so an empty one
        // counts as outdated.
        QTest::newRow("never downloaded, worker changed") << one("", later) << true;
        QTest::newRow("unparsable download, valid worker") << one("yesterday", later) << true;
        // The other way round, an unparsable worker date is never later than a valid download, and
        // two unparsable dates count as equal.
        QTest::newRow("valid download, unparsable worker") << one(earlier, "yesterday") << false;
        QTest::newRow("both unparsable") << one("a", "b") << false;
        // Read as text dates, ISO texts do not parse: only the valid one counts.
        QTest::newRow("ISO download, text-date worker") << one("2026-05-01T12:00:00Z", earlier) << true;
        // The worker is an hour later here, yet neither text parses, so the two compare as equal
        // and nothing is expired.
        QTest::newRow("both ISO") << one("2026-05-01T10:00:00Z", "2026-05-01T11:00:00Z") << false;
        // One outdated entry is enough wherever it stands. The number between the objects must not
        // end the search, and the entry that decides is a gateway_account, so the source type
        // plays no part.
        QTest::newRow("second entry counts")
            << QJsonArray{issued("country_config", "de", later, earlier), QJsonValue(7),
                          issued("gateway_account", "at", earlier, later)}
            << true;
        QTest::newRow("none") << QJsonArray() << false;
    }

    void hasExpiredWorker()
    {
        QFETCH(QJsonArray, issuedConfigs);
        ApiAccountInfoModel model;
        model.updateModel(QJsonObject{{"issued_configs", issuedConfigs}}, serverRecord(3));
        QTEST(role(model, 0, ApiAccountInfoModel::HasExpiredWorkerRole).toBool(), "expired");
        // The list must come back as it was received, including the element that is not an object.
        QCOMPARE(model.getIssuedConfigsInfo(), issuedConfigs);
    }

    void supportLinks_data()
    {
        QTest::addColumn<QJsonObject>("support");
        QTest::addColumn<QStringList>("links"); // telegram, email, billing, site, full site
        QTest::newRow("all texts") << object("{\"telegram\":\"https://t.me/ky\",\"email\":\"help@ky.test\", \"billing_email\":\"billing@ky.test\",\"website_name\":\"ky.test\",\"website\":\"https://ky.test/\"}")
                                   << QStringList{"https://t.me/ky", "help@ky.test", "billing@ky.test", "ky.test",
                                                  "https://ky.test/"};
        // A value of another JSON type is treated like a missing one and gives empty text;
        // website_name is the key left out here.
        QTest::newRow("missing and not texts")
            << object("{\"telegram\":5,\"email\":null,\"billing_email\":true,\"website\":{\"a\":1}}")
            << QStringList{"", "", "", "", ""};
    }

    void supportLinks()
    {
        QFETCH(QJsonObject, support);
        ApiAccountInfoModel model;
        model.updateModel(QJsonObject{{"support_info", support}}, serverRecord(3));
        // The order must follow the links column: telegram, email, billing, site, full site.
        const QStringList links{model.getTelegramBotLink(), model.getEmailLink(), model.getBillingEmailLink(),
                                model.getSiteLink(), model.getFullSiteLink()};
        QTEST(links, "links");
    }

    // Only the words may go through translation, not the markup around them. The translator puts
    // the context in brackets before each text it is asked for, so the expected strings show where
    // the translated part begins.
    void accountWordsAreTranslatedInTheirContext()
    {
        ContextMarkingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        ApiAccountInfoModel model;
        model.setClock([] { return kNow; });
        model.updateModel(QJsonObject{{"subscription_end_date", "2026-01-01T00:00:00Z"},
                                      {"active_device_count", 1},
                                      {"max_device_count", 3}},
                          serverRecord(5));
        const QString status = role(model, 0, ApiAccountInfoModel::SubscriptionStatusRole).toString();
        const QString devices = role(model, 0, ApiAccountInfoModel::ConnectedDevicesRole).toString();
        model.updateModel(QJsonObject(), serverRecord(1));
        const QString freeStatus = role(model, 0, ApiAccountInfoModel::SubscriptionStatusRole).toString();
        // All three texts are read before this point and compared after it, because a failing
        // QCOMPARE returns at once and would skip the removal.
        QCoreApplication::removeTranslator(&translator);

        QCOMPARE(status, "<p><a style=\"color: #EB5757;\">[ApiAccountInfoModel]Inactive</a>");
        QCOMPARE(devices, "[ApiAccountInfoModel]1 out of 3");
        QCOMPARE(freeStatus, "<p><a style=\"color: #28c840;\">[ApiAccountInfoModel]Active</a>");
    }

    // The day a date falls on is the local one.
    void daysAreLocal_data()
    {
        // POSIX zone strings count westward, so the sign is the reverse of the usual one: JST-9 is
        // nine hours ahead of UTC and EST5 is five behind.
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("day");
        QTest::newRow("UTC") << QByteArray("UTC0") << "2026-05-01T23:30:00Z" << "1 May 2026";
        // 23:30 UTC plus nine hours is 08:30 on the next day.
        QTest::newRow("east of UTC, next day") << QByteArray("JST-9") << "2026-05-01T23:30:00Z" << "2 May 2026";
        // 02:00 UTC minus five hours is 21:00 on the day before, which here also crosses into the
        // previous month.
        QTest::newRow("west of UTC, day before") << QByteArray("EST5") << "2026-05-01T02:00:00Z" << "30 Apr 2026";
        // An offset of -02:00 puts 23:30 at 01:30 UTC on 2 May.
        QTest::newRow("offset in the text") << QByteArray("UTC0") << "2026-05-01T23:30:00-02:00" << "2 May 2026";
        QTest::newRow("milliseconds") << QByteArray("JST-9") << "2026-12-31T20:00:00.250Z" << "1 Jan 2027";
        // Read as UTC, 20:00 becomes 05:00 on 2 May in this zone; read as local time it would have
        // stayed on 1 May.
        QTest::newRow("no offset reads as UTC") << QByteArray("JST-9") << "2026-05-01T20:00:00" << "2 May 2026";
        QTest::newRow("not a date") << QByteArray("UTC0") << "2026-13-45" << "";
    }

    void daysAreLocal()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QString, dateTime);
        // Must be in force before the roles are read, since the days are formatted for the zone of
        // the process.
        const TimeZoneGuard zone(tz);
        ApiAccountInfoModel account;
        account.updateModel(QJsonObject{{"subscription_end_date", dateTime}}, serverRecord(3));
        ApiDevicesModel devices;
        // The date goes in as last_downloaded, and the source type has to be gateway_account for
        // the entry to become a row at all. Both models must then show the same day.
        devices.updateModel(QJsonArray{issued("gateway_account", "de", dateTime, "", "u1")}, "u1");
        QTEST(role(account, 0, ApiAccountInfoModel::EndDateRole).toString(), "day");
        QTEST(role(devices, 0, ApiDevicesModel::LastUpdateRole).toString(), "day");
    }

    // Every array element keeps its row, even the 7 that is not an object, so row numbers go on
    // matching the positions in the reply. Missing or non-text values read as empty.
    void countryRows()
    {
        ApiCountryModel model;
        const auto tester = watch(&model);
        model.updateModel(array("[ {\"server_country_name\":\"Germany\",\"server_country_code\":\"de\",\"server_country_code_l10n\":\"de-x\"}, {\"server_country_name\":\"Austria\",\"server_country_code\":\"at-vie\"}, {\"server_country_name\":\"Nowhere\"}, 7, {\"server_country_name\":[\"not text\"],\"server_country_code\":5}]"),
                          "none");
        QCOMPARE(model.rowCount(), 5);
        using R = ApiCountryModel;
        const QStringList names{"Germany", "Austria", "Nowhere", "", ""};
        const QStringList codes{"de", "at-vie", "", "", ""};
        // The image code is the localized code in upper case if there is one, de-x giving DE-X.
        // Otherwise it is the part of the plain code before the dash, so at-vie gives AT.
        const QStringList images{"DE-X", "AT", "", "", ""};
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(role(model, row, R::CountryNameRole).toString(), names.at(row));
            QCOMPARE(role(model, row, R::CountryCodeRole).toString(), codes.at(row));
            QCOMPARE(role(model, row, R::CountryImageCodeRole).toString(), images.at(row));
            // No issued configurations were handed in, so no country may be flagged.
            QCOMPARE(role(model, row, R::IsIssuedRole).toBool(), false);
        }
        QVERIFY(!role(model, 5, R::CountryNameRole).isValid());
        QVERIFY(!role(model, 0, R::IsWorkerExpiredRole + 1).isValid());
        // An invalid index has to be turned away before it is used to find a row.
        QVERIFY(!model.data(QModelIndex(), R::CountryNameRole).isValid());
    }

    void currentCountry_data()
    {
        QTest::addColumn<QJsonArray>("countries");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("index");
        // Builds one country per code; "!" stands for an element that is not an object.
        auto codes = [](const QStringList &list) {
            QJsonArray countries;
            for (const QString &code : list)
                countries.append(code == "!" ? QJsonValue(7) : QJsonValue(QJsonObject{{"server_country_code", code}}));
            return countries;
        };
        // Before each update the index is 1.
        QTest::newRow("one match") << codes({"de", "at", "ch"}) << "ch" << QStringList{"begin", "2", "end"} << 2;
        // Every matching row announces itself, so 0 comes before 2 and the last one stays. The
        // signals fall between the begin and the end of the reset.
        QTest::newRow("last match wins") << codes({"de", "at", "de"}) << "de" << QStringList{"begin", "0", "2", "end"}
                                         << 2;
        // Without a match the index is neither changed nor announced, even where it no longer fits
        // the rows, as in the empty list below.
        QTest::newRow("no match keeps the index") << codes({"de", "at"}) << "fr" << QStringList{"begin", "end"} << 1;
        QTest::newRow("empty code keeps the index") << codes({"de", "at", "ch"}) << "" << QStringList{"begin", "end"}
                                                    << 1;
        // An empty code is compared like any other, so it finds a row whose code is empty, and
        // also the element in the next case that has no code at all.
        QTest::newRow("empty code finds an empty row") << codes({"de", "at", ""}) << "" << QStringList{"begin", "2", "end"}
                                                       << 2;
        QTest::newRow("a non-object is a row without code") << codes({"!", "de"}) << ""
                                                            << QStringList{"begin", "0", "end"} << 0;
        QTest::newRow("exact case") << codes({"DE", "de"}) << "de" << QStringList{"begin", "1", "end"} << 1;
        QTest::newRow("no rows") << QJsonArray() << "" << QStringList{"begin", "end"} << 1;
    }

    void currentCountry()
    {
        QFETCH(QJsonArray, countries);
        QFETCH(QString, current);
        ApiCountryModel model;
        const auto tester = watch(&model);
        // Done before the connections, so its own signal does not show up in events.
        model.setCurrentIndex(1);
        QStringList events;
        connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [&] { events << "begin"; });
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { events << "end"; });
        connect(&model, &ApiCountryModel::currentIndexChanged, this, [&](int i) { events << QString::number(i); });

        model.updateModel(countries, current);

        QTEST(events, "events");
        QTEST(model.getCurrentIndex(), "index");
        // The property that QML reads must give the same value as the getter.
        QTEST(model.property("currentIndex").toInt(), "index");
    }

    // The setter checks neither for an equal value nor for the range, so a repeated 1, then 99 and
    // -5 on an empty model are all stored and announced: four calls, four signals.
    void setCurrentIndexAlwaysAnnounces()
    {
        ApiCountryModel model;
        QSignalSpy changed(&model, &ApiCountryModel::currentIndexChanged);
        model.setCurrentIndex(1);
        model.setCurrentIndex(1);
        model.setCurrentIndex(99);
        QVERIFY(model.setProperty("currentIndex", -5));
        QCOMPARE(changed.count(), 4);
        QCOMPARE(changed.at(2).first().toInt(), 99);
        QCOMPARE(model.getCurrentIndex(), -5);
    }

    // One list of issued configurations feeds both tables: country entries
    // only the countries, device entries only the devices.
    void issuedConfigurations()
    {
        // The country model compares the two dates as plain text, and a worker is expired when the
        // download text sorts first. So "a" before "b" counts as expired and equal texts do not,
        // unlike the account model, which parses dates.
        const QJsonArray configs{
            issued("country_config", "de", "2026-05-01T10:00:00Z", "2026-05-02T10:00:00Z"),
            issued("country_config", "at", "b", "a"),
            issued("country_config", "at", "a", "b"), // the later entry decides
            issued("country_config", "ch", "a", "b"),
            issued("country_config", "ch", "b", "a"),
            issued("country_config", "nl", "same", "same"),
            // As texts 09 sorts before 10, though as moments it is later.
            issued("country_config", "be", "2026-05-01T09:00:00Z", "2026-05-01T10:00:00+02:00"),
            issued("Country_Config", "fr", "a", "b"),
            issued("gateway_account", "it", "2026-04-30T10:00:00Z", "", "device-1"),
            issued("gateway_account", "es", "", "", "DEVICE-2"),
            QJsonValue("gateway_account"),
            issued("gateway_account", "pt", "x", "", "device-2"),
        };
        ApiCountryModel countries;
        const auto countryTester = watch(&countries);
        QJsonArray countryRows;
        for (const char *code : {"de", "at", "ch", "nl", "be", "fr", "it"})
            countryRows.append(QJsonObject{{"server_country_code", code}});
        // The rows come first and the configurations after them, so the flags must reach rows that
        // already exist.
        countries.updateModel(countryRows, "");
        // Created after the rows were filled, so it counts only the reset that the configurations
        // cause.
        QSignalSpy reset(&countries, &QAbstractItemModel::modelReset);
        countries.updateIssuedConfigsInfo(configs);
        QCOMPARE(reset.count(), 1);

        // Both lists follow the row order. "fr" is not issued because its source type differs in
        // case, and "it" is not because its entry is a device's.
        const QList<bool> issuedFlags{true, true, true, true, true, false, false};
        // "at" and "ch" hold the same two entries in opposite order, so they end up different: the
        // last pair is a, b for "at" and b, a for "ch".
        const QList<bool> workerExpired{true, true, false, false, true, false, false};
        for (int row = 0; row < countryRows.size(); ++row) {
            QCOMPARE(role(countries, row, ApiCountryModel::IsIssuedRole).toBool(), issuedFlags.at(row));
            QCOMPARE(role(countries, row, ApiCountryModel::IsWorkerExpiredRole).toBool(), workerExpired.at(row));
        }
        // The table is replaced whole, and it survives a refill of the rows.
        countries.updateIssuedConfigsInfo(QJsonArray{issued("country_config", "it", "a", "b")});
        // A refill must leave the flags alone: "de" has lost its entry to the new table, and "it"
        // in row 6 now has one.
        countries.updateModel(countryRows, "");
        QCOMPARE(role(countries, 0, ApiCountryModel::IsIssuedRole).toBool(), false);
        QCOMPARE(role(countries, 6, ApiCountryModel::IsIssuedRole).toBool(), true);

        // Needed only from here on, since the device rows are what show a day.
        const TimeZoneGuard utc("UTC0");
        ApiDevicesModel devices;
        const auto deviceTester = watch(&devices);
        devices.updateModel(configs, "device-2");
        // Three objects are of type gateway_account: "it", "es" and "pt". The bare string with the
        // same text is no object and adds no row.
        QCOMPARE(devices.rowCount(), 3);
        using D = ApiDevicesModel;
        QCOMPARE(role(devices, 0, D::OsVersionRole).toString(), "os-it");
        // The support tag is the installation_uuid, which is also what the current device is
        // recognised by.
        QCOMPARE(role(devices, 0, D::SupportTagRole).toString(), "device-1");
        QCOMPARE(role(devices, 0, D::CountryCodeRole).toString(), "it");
        QCOMPARE(role(devices, 0, D::LastUpdateRole).toString(), "30 Apr 2026");
        // "x" is not a date, so the day is blank but the row stays.
        QCOMPARE(role(devices, 2, D::LastUpdateRole).toString(), "");
        const QList<bool> current{false, false, true}; // exact, case-sensitive
        for (int row = 0; row < 3; ++row)
            QCOMPARE(role(devices, row, D::IsCurrentDeviceRole).toBool(), current.at(row));
        QVERIFY(!role(devices, 3, D::OsVersionRole).isValid());

        devices.updateModel(QJsonArray(), "device-2");
        // An empty list must clear the rows of the update before.
        QCOMPARE(devices.rowCount(), 0);
    }

    void benefits_data()
    {
        QTest::addColumn<QJsonArray>("benefits");
        QTest::addColumn<QStringList>("icons");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<QList<bool>>("links");
        // A known icon name becomes an image URL, and anything that starts with "qrc:" is kept as
        // sent, even if it is unknown. All else, such as the differently cased "Gauge" or a
        // missing icon, falls back to the info image.
        QTest::newRow("icons") << array("[{\"icon\":\"gauge\",\"title\":\"Fast\"}, {\"icon\":\"qrc:/own/x.svg\",\"title\":\"Own\"}, {\"icon\":\"qrc:unknown\",\"title\":\"Kept\"}, {\"icon\":\"Gauge\",\"title\":\"Case\"}, {\"icon\":\"rocket\",\"title\":\"Unknown\"}, {\"title\":\"No icon\"}]")
                               << QStringList{"qrc:/images/controls/gauge.svg", "qrc:/own/x.svg", "qrc:unknown",
                                              "qrc:/images/controls/info.svg", "qrc:/images/controls/info.svg",
                                              "qrc:/images/controls/info.svg"}
                               << QStringList{"Fast", "Own", "Kept", "Case", "Unknown", "No icon"}
                               << QStringList{"", "", "", "", "", ""} << QList<bool>{false, false, false, false, false, false};
        // Nine elements leave four rows. An entry is dropped if title and body are both empty, or
        // if it is no object. A link's body is trimmed first, so three spaces become nothing and
        // the entry goes, while the two spaces with "yes" stay: "yes" is not a boolean, so that
        // entry is no link. The title 7 reads as empty, but the body keeps its row.
        QTest::newRow("bodies and links")
            << array("[{\"icon\":\"help-circle\",\"title\":\"Help\",\"body\":\"  https://ky.test/help \\n\",\"link\":true}, {\"icon\":\"info\",\"body\":\"  kept as sent  \",\"link\":false}, {\"title\":\"\",\"body\":\"\"}, {\"title\":\"\",\"body\":\"   \",\"link\":true}, {\"body\":\"  \",\"link\":\"yes\"}, 3, \"text\", null, {\"title\":7,\"body\":\"Only body\"}]")
            << QStringList{"qrc:/images/controls/help-circle.svg", "qrc:/images/controls/info.svg",
                           "qrc:/images/controls/info.svg", "qrc:/images/controls/info.svg"}
            << QStringList{"Help", "", "", ""} << QStringList{"https://ky.test/help", "  kept as sent  ", "  ", "Only body"}
            << QList<bool>{true, false, false, false};
    }

    void benefits()
    {
        QFETCH(QJsonArray, benefits);
        QFETCH(QStringList, icons);
        ApiBenefitsModel model;
        const auto tester = watch(&model);
        // Leaves a row behind on purpose, so the row count below shows whether an update replaces
        // the list or appends to it.
        model.updateModel(QJsonArray{QJsonObject{{"title", "stale"}}});
        model.updateModel(benefits);
        QCOMPARE(model.rowCount(), icons.size());
        QStringList gotIcons, titles, bodies;
        QList<bool> links;
        for (int row = 0; row < model.rowCount(); ++row) {
            gotIcons << role(model, row, ApiBenefitsModel::IconRole).toString();
            titles << role(model, row, ApiBenefitsModel::TitleRole).toString();
            bodies << role(model, row, ApiBenefitsModel::BodyRole).toString();
            links << role(model, row, ApiBenefitsModel::LinkRole).toBool();
        }
        // Whole columns are compared, so a failure names the first row that differs.
        QCOMPARE(gotIcons, icons);
        QTEST(titles, "titles");
        QTEST(bodies, "bodies");
        QTEST(links, "links");
    }

    void everyIconHasItsImage()
    {
        // iconUrl is static and is asked directly; each of these names must map to a file of the
        // same name and not to the fallback.
        for (const char *name : {"globe-2", "smartphone", "gauge", "infinity", "tag", "history", "info", "app",
                                 "download", "help-circle"})
            QCOMPARE(ApiBenefitsModel::iconUrl(name), QStringLiteral("qrc:/images/controls/%1.svg").arg(name));
    }

    // The names are what QML delegates bind to, and their order fixes the role numbers. Inserting
    // a role in the middle fails here, as does renaming one.
    void roleTables()
    {
        ApiAccountInfoModel account;
        ApiCountryModel countries;
        ApiDevicesModel devices;
        ApiBenefitsModel benefits;
        // Numbered from 257 without gaps: a gap shows as an empty name.
        auto names = [](const QAbstractItemModel &model) {
            QStringList list;
            const auto roles = model.roleNames();
            // The loop ends at the number of roles. If one were numbered past that, its place
            // would read as an empty name, because QHash::value returns an empty array for a
            // missing key.
            for (int role = Qt::UserRole + 1; role <= Qt::UserRole + roles.size(); ++role)
                list << QString::fromLatin1(roles.value(role));
            return list;
        };
        QCOMPARE(names(account), QStringList({"subscriptionStatus", "connectedDevices", "serviceDescription", "endDate",
                                              "isComponentVisible", "isSubscriptionRenewalAvailable",
                                              "hasExpiredWorker", "isSubscriptionExpired", "isSubscriptionExpiringSoon",
                                              "isInAppPurchase"}));
        QCOMPARE(names(countries),
                 QStringList({"countryName", "countryCode", "countryImageCode", "isIssued", "isWorkerExpired"}));
        QCOMPARE(names(devices), QStringList({"osVersion", "supportTag", "countryCode", "lastUpdate", "isCurrentDevice"}));
        QCOMPARE(names(benefits), QStringList({"icon", "title", "body", "link"}));
    }
};

// The models need no window, so a core application is enough; the translation test relies on it
// for installing its translator.
QTEST_GUILESS_MAIN(TestAccountInfoModels)
#include "tst_accountinfomodels.moc"

/*
 * Builds an account model from its class name and pairs it with a closure that feeds it a JSON
 * array, so a caller needs to know only QAbstractItemModel and the closure. makeFedModel picks the
 * concrete class, and its feed turns the array into the arguments that class's own update calls
 * take, followed by an index or read mark where the model has one. wellFormedEntries supplies such
 * arrays: each object carries the keys of all the models at once, with values that vary by index,
 * so one array suits them all.
 */
#pragma once

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>

#include "client/account/models/apiaccountinfomodel.h"
#include "client/account/models/apibenefitsmodel.h"
#include "client/account/models/apicountrymodel.h"
#include "client/account/models/apidevicesmodel.h"
#include "client/account/models/apiservicesmodel.h"
#include "client/account/models/apisubscriptionplansmodel.h"
#include "client/account/models/newsmodel.h"

// The seven account models behind one face: each is fed with the same kind
// of payload its caller hands it (an array of entries, or an object), so one
// test can walk all of them.
namespace accountfixtures {

// The closure holds a raw pointer to the object that model owns, so feed must not be called once
// model is reset or destroyed. Moving a FedModel is fine, because the pointed-to object stays
// where it is on the heap.
struct FedModel
{
    std::unique_ptr<QAbstractItemModel> model;
    // Hands the model a payload the way its caller does.
    std::function<void(const QJsonArray &entries)> feed;
};

// Each name here must match a branch of makeFedModel letter for letter; a model added to one has
// to be added to the other.
inline QStringList accountModelNames()
{
    return {"ApiAccountInfoModel", "ApiCountryModel", "ApiDevicesModel", "ApiBenefitsModel",
            "ApiServicesModel", "ApiSubscriptionPlansModel", "NewsModel"};
}

// The entries arrive as the array the model lists; the account and services
// models get them inside the reply object too, and the first entry as the
// reply itself, so both shapes are exercised.
inline FedModel makeFedModel(const QString &name, SecureAppSettingsRepository *settings = nullptr)
{
    using namespace corvel;
    // For a name that no branch knows, both members stay empty; calling the empty feed would then
    // throw std::bad_function_call.
    FedModel fed;
    if (name == "ApiAccountInfoModel") {
        auto *model = new ApiAccountInfoModel;
        fed.feed = [model](const QJsonArray &entries) {
            // first() must not be called on an empty array, hence the test before it. An entry
            // that is not an object turns into an empty reply.
            QJsonObject reply = entries.isEmpty() ? QJsonObject() : entries.first().toObject();
            reply.insert("issued_configs", entries);
            reply.insert("available_countries", entries);
            // The last entry serves as the second argument, the server record; wellFormedEntry
            // gives it an api_config for that purpose.
            model->updateModel(reply, entries.isEmpty() ? QJsonObject() : entries.last().toObject());
        };
        fed.model.reset(model);
    } else if (name == "ApiCountryModel") {
        auto *model = new ApiCountryModel;
        fed.feed = [model](const QJsonArray &entries) {
            // The same entries serve as issued configurations and as country rows, and the first
            // row's code becomes the current one.
            model->updateIssuedConfigsInfo(entries);
            model->updateModel(entries, entries.isEmpty() ? QString() : entries.first()["server_country_code"].toString());
        };
        fed.model.reset(model);
    } else if (name == "ApiDevicesModel") {
        auto *model = new ApiDevicesModel;
        fed.feed = [model](const QJsonArray &entries) {
            model->updateModel(entries, entries.isEmpty() ? QString() : entries.first()["installation_uuid"].toString());
        };
        fed.model.reset(model);
    } else if (name == "ApiBenefitsModel") {
        auto *model = new ApiBenefitsModel;
        fed.feed = [model](const QJsonArray &entries) { model->updateModel(entries); };
        fed.model.reset(model);
    } else if (name == "ApiServicesModel") {
        auto *model = new ApiServicesModel;
        fed.feed = [model](const QJsonArray &entries) {
            QJsonObject reply = entries.isEmpty() ? QJsonObject() : entries.first().toObject();
            reply.insert("services", entries);
            model->updateModel(reply);
            // Selects the last entry, so 3 entries give index 2; an empty array gives -1.
            model->setServiceIndex(int(entries.size()) - 1);
        };
        fed.model.reset(model);
    } else if (name == "ApiSubscriptionPlansModel") {
        auto *model = new ApiSubscriptionPlansModel;
        fed.feed = [model](const QJsonArray &entries) { model->updateModel(entries); };
        fed.model.reset(model);
    } else if (name == "NewsModel") {
        // Only this model takes the settings pointer; FedModel does not own it, so it stays the
        // caller's to keep alive.
        auto *model = new NewsModel(settings);
        fed.feed = [model](const QJsonArray &entries) {
            model->updateModel(entries);
            // Row 0 is marked even after an empty array, so the model also meets a row it does not
            // have.
            model->markAsRead(0);
            model->setProcessedIndex(int(entries.size()) - 1);
        };
        fed.model.reset(model);
    }
    return fed;
}

// A well-formed entry that every model reads rows from.
inline QJsonObject wellFormedEntry(int i)
{
    const QString n = QString::number(i);
    // The remainders mix the cases within a few rows: odd entries are gateway_account and even
    // ones country_config, while every third is a link. The day is 1 + i % 28, so it is valid in
    // any month: i = 27 gives 28 and i = 28 gives 01 again.
    return QJsonObject{
        {"id", "news-" + n},
        {"title", "Title " + n},
        {"content", "Content " + n},
        {"body", "Body " + n},
        {"icon", i % 2 ? "gauge" : "qrc:/own.svg"},
        {"link", i % 3 == 0},
        {"timestamp", QStringLiteral("2026-05-%1T10:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
        {"server_country_name", "Country " + n},
        {"server_country_code", "c" + n},
        {"server_country_code_l10n", i % 2 ? "" : "l" + n},
        {"source_type", i % 2 ? "gateway_account" : "country_config"},
        {"installation_uuid", "uuid-" + n},
        {"os_version", "os " + n},
        {"last_downloaded", "2026-05-01T10:00:00Z"},
        {"worker_last_updated", "2026-05-02T10:00:00Z"},
        {"service_type", i % 3 == 0 ? "corvel-premium" : i % 3 == 1 ? "corvel-free" : "other"},
        {"is_available", i % 4 != 1},
        {"service_description",
         QJsonObject{{"service_name", "Service " + n}, {"card_description", "Card " + n},
                     {"description", "Description " + n}, {"min_price_label", " $" + n + " "}}},
        {"subscription", QJsonObject{{"end_date", "2026-07-01T00:00:00Z"}}},
        {"billing_period", "period " + n},
        {"price_amount", i + 0.99},
        {"recommended", i == 2},
        {"has_free_trial", i == 1},
        {"trial_days", i},
        {"store_product_id", "product-" + n},
        {"subscription_end_date", "2026-07-01T00:00:00Z"},
        {"active_device_count", i},
        {"max_device_count", 5},
        {"config_version", 2},
        {"api_config", QJsonObject{{"service_type", "corvel-premium"}}},
    };
}

inline QJsonArray wellFormedEntries(int count)
{
    QJsonArray entries;
    for (int i = 0; i < count; ++i)
        entries.append(wellFormedEntry(i));
    return entries;
}

} // namespace accountfixtures

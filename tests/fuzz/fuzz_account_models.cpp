// The backend's account replies as the window's models read them, each
// model read twice (an update replaces the rows) and every row's roles read.
#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "client/account/models/apiaccountinfomodel.h"
#include "client/account/models/apibenefitsmodel.h"
#include "client/account/models/apicountrymodel.h"
#include "client/account/models/apidevicesmodel.h"
#include "client/account/models/apiservicesmodel.h"
#include "client/account/models/apisubscriptionplansmodel.h"
#include "fuzzsupport.h"

using namespace corvel;

namespace {

void readEveryRow(const QAbstractListModel &model)
{
    const QList<int> roles = model.roleNames().keys();
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int role : roles)
            model.data(model.index(row), role);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QJsonDocument document = QJsonDocument::fromJson(kyfuzz::bytes(data, size));
    const QJsonObject object = document.object();
    const QJsonArray array = document.isArray() ? document.array() : object.value(QStringLiteral("items")).toArray();
    for (int pass = 0; pass < 2; ++pass) {
        ApiAccountInfoModel account;
        account.updateModel(object, object.value(QStringLiteral("config")).toObject());
        readEveryRow(account);
        ApiBenefitsModel benefits;
        benefits.updateModel(array);
        readEveryRow(benefits);
        ApiCountryModel countries;
        countries.updateModel(array, object.value(QStringLiteral("current")).toString());
        countries.updateIssuedConfigsInfo(array);
        readEveryRow(countries);
        ApiDevicesModel devices;
        devices.updateModel(array, object.value(QStringLiteral("installation")).toString());
        readEveryRow(devices);
        ApiServicesModel services;
        services.updateModel(object);
        readEveryRow(services);
        ApiSubscriptionPlansModel plans;
        plans.updateModel(array);
        readEveryRow(plans);
    }
    return 0;
}

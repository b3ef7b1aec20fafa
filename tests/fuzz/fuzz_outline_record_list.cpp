// A stored server list as the outline reader splits and summarises it,
// against QJsonDocument: a text the reader takes, QJsonDocument takes too, as
// an array of as many elements, each object summarised as the whole record
// is and its text the same object.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

#include "common/model/recordoutline.h"
#include "fuzzsupport.h"

using namespace corvel;

namespace {

bool sameSummary(const RecordSummary &a, const RecordSummary &b)
{
    return a.configVersion == b.configVersion && a.serviceType == b.serviceType
        && a.thirdPartyContainer == b.thirdPartyContainer && a.userName == b.userName && a.password == b.password
        && a.port == b.port && a.description == b.description && a.name == b.name && a.hostName == b.hostName
        && a.crc == b.crc && a.storageServerId == b.storageServerId;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray json = kyfuzz::bytes(data, size);
    const std::optional<QList<OutlinedRecord>> outlined = outlineRecordList(json);
    if (!outlined)
        return 0;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray())
        std::abort();
    const QJsonArray elements = document.array();
    if (elements.size() != outlined->size())
        std::abort();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const OutlinedRecord &record = outlined->at(i);
        if (record.isObject != elements.at(i).isObject())
            std::abort();
        if (!record.isObject)
            continue;
        const QJsonObject object = elements.at(i).toObject();
        if (!sameSummary(record.summary, RecordSummary::of(object))
            || QJsonDocument::fromJson(record.text.toByteArray()).object() != object)
            std::abort();
    }
    return 0;
}

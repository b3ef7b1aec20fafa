// The owned adapter tool's one-line JSON answer, as the service and the
// OpenVPN protocol validate it.
#include <QJsonDocument>
#include <QJsonObject>

#include "common/ownedadapter/ownedadapterstate.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray bytes = kyfuzz::bytes(data, size);
    const QJsonObject reply = QJsonDocument::fromJson(bytes).object();
    readyOwnedAdapterGuid(reply);
    readyOwnedAdapterLink(reply);
    validateOwnedAdapterReply(reply.toVariantMap());
    const QString text = kyfuzz::text(data, size);
    isBracedAdapterGuid(text);
    isOwnedAdapterLeaseId(text);
    isOwnedAdapterLinkName(text);
    return 0;
}

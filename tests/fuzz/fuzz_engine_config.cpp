// A client document from outside, through the service's checks and into the
// proxy engine's form: a document they accept names no file or outside list
// for the engine, and every listener of the engine's document is on the
// loopback.
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

#include "common/enginedocument/engineconfig.h"
#include "fuzzsupport.h"
#include "service/xray/inboundcheck.h"

namespace {

bool listensOnLoopbackOnly(const QJsonObject &engineDocument)
{
    for (const QJsonValue &inbound : engineDocument.value(QLatin1String("inbounds")).toArray()) {
        // An inbound without an address listens on every one.
        const QJsonValue listen = inbound.toObject().value(QLatin1String("listen"));
        if (!listen.isString() || !QHostAddress(listen.toString()).isLoopback())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QJsonObject document = QJsonDocument::fromJson(kyfuzz::bytes(data, size)).object();
    const corvel::EngineTranslation translation = corvel::translateForEngine(document, [] { return quint16(10808); });
    if (translation.refused() || !corvel::hasOnlyClientInbounds(document) || !corvel::fieldNamingAFile(document).isEmpty())
        return 0;
    if (!corvel::fieldNamingAFile(*translation.document).isEmpty() || !listensOnLoopbackOnly(*translation.document))
        std::abort();
    return 0;
}

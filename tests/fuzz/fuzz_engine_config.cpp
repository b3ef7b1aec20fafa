// A client document from outside, translated to the proxy engine's form.
#include <QJsonDocument>

#include "fuzzsupport.h"
#include "common/enginedocument/engineconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    corvel::translateForEngine(QJsonDocument::fromJson(bytes).object());
    return 0;
}

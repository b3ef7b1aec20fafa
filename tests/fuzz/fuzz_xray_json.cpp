// An Xray client document from outside, read as an Xray or a Shadowsocks
// import.
#include "client/config/import/xrayimport.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QString text = kyfuzz::text(data, size);
    corvel::processXrayConfig(text, corvel::ConfigFormat::Xray, QString(), &kyfuzz::nextName);
    corvel::processXrayConfig(text, corvel::ConfigFormat::ShadowSocks, QString(), &kyfuzz::nextName);
    return 0;
}

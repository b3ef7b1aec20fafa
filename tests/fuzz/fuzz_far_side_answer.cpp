// What the proxy core's SOCKS inbound sends back to the liveness watch's
// question, in the chunks it arrives in: the first byte sets where the input
// is cut, the second whether the question goes with an account.
#include "client/connection/xrayprotocol/farsidequestion.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    if (size < 2)
        return 0;
    const qsizetype chunk = qsizetype(data[0] % 64) + 1;
    const QString user = data[1] % 2 == 0 ? QString() : QStringLiteral("user");
    const QByteArray bytes = kyfuzz::bytes(data + 2, size - 2);
    FarSideConversation conversation(user, QStringLiteral("password"), QHostAddress(QStringLiteral("1.1.1.1")), 0x4b59,
                                     QByteArrayLiteral("abc.invalid"));
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        if (conversation.feed(bytes.mid(at, chunk)).state != FarSideConversation::State::Going)
            break;
    }
    return 0;
}

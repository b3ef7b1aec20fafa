// A client's message as the service's connection reads it for a quick
// question, after the gate: a call is taken only in the one form a direct
// caller writes, so what is taken written again is the message itself.
#include "common/ipc/directcall.h"
#include "common/ipc/messageframing.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray body = kyfuzz::bytes(data, size);
    for (const QStringView object : { QStringView(u"IpcInterface"), QStringView(u"") }) {
        const std::optional<DirectCall::Call> call = DirectCall::readCall(body, object);
        if (call && (call->slotNumber < 0 || DirectCall::message(object, call->slotNumber, call->serial).mid(kLengthFieldBytes) != body))
            __builtin_trap();
    }
    return 0;
}

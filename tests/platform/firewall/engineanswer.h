#pragma once

#include <QByteArray>

#include "platform/faults/result.h"

namespace corvel {

// What a filter engine's call answered, for a test to compare: "ok", the
// errno's name ("ENOENT"), or "refused" for a peer's words (the kernel's).
template<typename T>
QByteArray engineAnswer(const platform::Result<T> &answer)
{
    if (answer.ok())
        return QByteArrayLiteral("ok");
    if (answer.failure().errorNumber() == 0)
        return QByteArrayLiteral("refused");
    return QByteArray::fromStdString(platform::errorName(answer.failure().errorNumber()));
}

} // namespace corvel

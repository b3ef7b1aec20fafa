#pragma once

#include <QByteArray>

#include "platform/faults/result.h"

namespace corvel {

// The code by which the checkout's failure record ("hresult") and the
// checkout probe's answer name what happened, as support's tools and the
// installer parse it: eight lower-case hexadecimal digits in the numbering
// those readers know. The browser answers Failures; they are numbered here
// and nowhere else.
namespace checkout_failure_code {

// "00000000".
QByteArray success();
// By the failure's errno; a refusal in words, or an errno without a number
// of its own, is the general failure.
QByteArray of(const platform::Failure &failure);
QByteArray of(const platform::Status &status);

} // namespace checkout_failure_code

} // namespace corvel

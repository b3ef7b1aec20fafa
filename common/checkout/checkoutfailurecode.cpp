#include "common/checkout/checkoutfailurecode.h"

#include <cerrno>
#include <cstdint>

namespace corvel::checkout_failure_code {

namespace {

constexpr std::uint32_t kGeneralFailure = 0x80004005;

std::uint32_t numberOf(int errorNumber)
{
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return 0x80070005; // access denied
    case ENOENT:
        return 0x80070002; // not found
    case ENOMEM:
        return 0x8007000E; // out of memory
    case EBUSY:
        return 0x80070020; // in use
    case EINVAL:
        return 0x80070057; // invalid argument
    case ETIMEDOUT:
        return 0x800705B4; // timed out
    case ECANCELED:
        return 0x80004004; // aborted
    case ENOTSUP:
        return 0x80004002; // not offered
    case EFAULT:
        return 0x80004003; // an answer without its object
    default:
        return kGeneralFailure;
    }
}

QByteArray hex(std::uint32_t number)
{
    return QByteArray::number(number, 16).rightJustified(8, '0');
}

} // namespace

QByteArray success()
{
    return hex(0);
}

QByteArray of(const platform::Failure &failure)
{
    return hex(numberOf(failure.errorNumber()));
}

QByteArray of(const platform::Status &status)
{
    return status ? success() : of(status.failure());
}

} // namespace corvel::checkout_failure_code
